/*
 * Lists the stored SSH keys in a one-column table and passes additions, renames and removals on to
 * the key store. iNodes is the copy of the store's list behind the table: row n shows iNodes[n],
 * and RefreshKeys rebuilds both together. Adding runs through two sheets, the file chooser and
 * then the pass phrase, and the key is stored when the second is confirmed. The sheets answer
 * later through callbacks, so these hold a guarded pointer to the pane and do nothing to it once
 * it is gone.
 */
#include "NPrefsSshKeys.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "NFormat.h"
#include "platform/ui/PAlert.h"
#include "services/NSheet.h"

NPrefsSshKeys::NPrefsSshKeys(NSshKeys& keys, QWidget* window, QWidget* parent)
    : QWidget(parent), iKeys(keys), iWindow(window)
{
    iKeysTable = new QTableWidget(0, 1, this);
    iKeysTable->setObjectName("iKeysTable");
    iKeysTable->setHorizontalHeaderLabels({L("SshKeyName")});
    iKeysTable->horizontalHeader()->setStretchLastSection(true);
    iKeysTable->verticalHeader()->hide();
    iKeysTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    iKeysTable->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    // This signal comes for changes made by code as well as for the user's edits, so code that
    // sets item texts blocks the table's signals meanwhile.
    connect(iKeysTable, &QTableWidget::itemChanged, this,
            [this](QTableWidgetItem* item) { SshKeyRenamed(item); });
    connect(iKeysTable, &QTableWidget::itemSelectionChanged, this, [this] { SelectionChanged(); });

    iAddSshKeyBtn = new QPushButton(QStringLiteral("+"), this);
    iAddSshKeyBtn->setObjectName("iAddSshKeyBtn");
    connect(iAddSshKeyBtn, &QPushButton::clicked, this, [this] { AddSshKey(); });
    iDeleteSshKeyBtn = new QPushButton(QStringLiteral("\u2212"), this);
    iDeleteSshKeyBtn->setObjectName("iDeleteSshKeyBtn");
    connect(iDeleteSshKeyBtn, &QPushButton::clicked, this, [this] { DeleteSshKey(); });

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(iAddSshKeyBtn);
    buttons->addWidget(iDeleteSshKeyBtn);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(iKeysTable, 1);
    layout->addLayout(buttons);
    // The table is still empty here, so this disables the delete button. The call needs the button
    // to exist and therefore comes last.
    SelectionChanged();
}

void NPrefsSshKeys::InitSshKeys()
{
    RefreshKeys();
    SelectionChanged();
}

void NPrefsSshKeys::RefreshKeys()
{
    iNodes = iKeys.KeyList();
    // Filling the table would otherwise report the new items to SshKeyRenamed as if they had been
    // edited.
    const QSignalBlocker quiet(iKeysTable);
    iKeysTable->clearSelection();
    iKeysTable->setRowCount(0);
    for (const NSshKeys::SKeyEntry& node : iNodes) {
        const int row = iKeysTable->rowCount();
        iKeysTable->insertRow(row);
        iKeysTable->setItem(row, 0, new QTableWidgetItem(QString::fromStdString(node.name)));
    }
    // The blocked table has not announced the lost selection, so the delete button is updated by
    // hand.
    SelectionChanged();
}

void NPrefsSshKeys::SelectionChanged()
{
    iDeleteSshKeyBtn->setEnabled(iKeysTable->selectionModel()->hasSelection());
}

void NPrefsSshKeys::AddSshKey()
{
    auto* chooser = new QFileDialog(iWindow);
    chooser->setObjectName("SshKeyChooser");
    chooser->setOption(QFileDialog::DontUseNativeDialog, true);
    chooser->setFileMode(QFileDialog::ExistingFile);
    // Hidden entries are included because keys are often kept in folders or files whose names
    // begin with a dot.
    chooser->setFilter(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    chooser->setDirectory(QDir::homePath() + QStringLiteral("/.ssh"));
    QPointer<QFileDialog> alive(chooser);
    QPointer<NPrefsSshKeys> self(this);
    // Both the chooser and the pane can be destroyed while the sheet is open, so each is checked
    // separately. The path is copied out before the chooser is released; on cancel it stays empty
    // and the pass phrase is not asked for.
    PSheetQueue::Begin(iWindow, chooser, [alive, self](int code) {
        QString path;
        if (code == QDialog::Accepted && alive && !alive->selectedFiles().isEmpty())
            path = alive->selectedFiles().front();
        if (alive) alive->deleteLater();
        if (self && !path.isEmpty()) self->StoreSshKey(path.toStdString());
    });
}

void NPrefsSshKeys::StoreSshKey(const std::string& path)
{
    auto* sheet = new NNewEntry(L("EnterPassph"), true, iWindow);
    sheet->setObjectName("SshKeyPassphrase");
    QPointer<NPrefsSshKeys> self(this);
    sheet->Begin(iWindow, [self, sheet, path](int code) {
        // Any code but 1 drops the file without storing it.
        if (code != 1 || !self) return;
        if (!self->iKeys.StoreKey(path, sheet->Text().toStdString(), "")) {
            auto* alert = new PAlert(self->iWindow);
            alert->setObjectName("SshKeyStoreFailed");
            alert->SetStyle(PAlert::kWarning);
            alert->SetMessageText(QString::fromUtf8(NSshKeys::kStoreFailedMessage));
            alert->SetInformativeText(QString::fromUtf8(NSshKeys::kStoreFailedInfo));
            alert->AddButton(L("OK"), kAnswerOK);
            alert->BeginSheet(self->iWindow, [alert](int) { alert->deleteLater(); });
        }
        // Runs after a failure too, so the table shows what the store holds in either case.
        self->RefreshKeys();
    });
}

void NPrefsSshKeys::DeleteSshKey()
{
    std::vector<int> rows;
    for (const QModelIndex& index : iKeysTable->selectionModel()->selectedRows())
        rows.push_back(index.row());
    if (rows.empty()) return;
    // The selection need not come in table order: rows 2 and 0 become 0 and 2, and the keys are
    // later removed in that order.
    std::sort(rows.begin(), rows.end());
    // The callback gets ids instead of row numbers, because the table may have been rebuilt before
    // the question is answered and a row could then stand for another key.
    std::vector<long> ids;
    for (int row : rows)
        if (row < static_cast<int>(iNodes.size())) ids.push_back(iNodes[row].id);

    auto* alert = new PAlert(iWindow);
    alert->setObjectName("RemoveSshKeyAlert");
    alert->SetMessageText(L("RemoveSshKey"));
    alert->AddButton(L("MBtnDele"), kAnswerOK);
    alert->AddButton(L("BtnCancel"), kAnswerCancel);
    alert->SetEscapeCode(kAnswerCancel);
    QPointer<NPrefsSshKeys> self(this);
    alert->BeginSheet(iWindow, [self, alert, ids](int code) {
        alert->deleteLater();
        if (code != kAnswerOK || !self) return;
        for (long id : ids)
            self->iKeys.RemoveKey(id);
        self->RefreshKeys();
    });
}

void NPrefsSshKeys::SshKeyRenamed(QTableWidgetItem* item)
{
    const int row = item->row();
    // Besides rows without an entry in iNodes, this passes over changes to items that are not
    // selected.
    if (row < 0 || row >= static_cast<int>(iNodes.size()) || !item->isSelected()) return;
    const std::string name = item->text().toStdString();
    if (item->text().trimmed().isEmpty()) {
        // A key without a name would leave the list: the old name stays.
        const QSignalBlocker quiet(iKeysTable);
        // With signals on, putting the old name back would call this method again.
        item->setText(QString::fromStdString(iNodes[row].name));
        return;
    }
    // Closing the editor without a new name does not reach the store.
    if (name == iNodes[row].name) return;
    iKeys.RenameKey(iNodes[row].id, name);
    // The copy has to follow, as the next edit is compared with it and an emptied name is restored
    // from it.
    iNodes[row].name = name;
}
