/*
 * Shows the stored history of one server at a time, with a search filter and buttons to clear it.
 * ReloadServers fills the server list from the store and then calls Reload, which filters the
 * selected server's logs and hands them to the table model. A change of server, search text or
 * search kind calls Reload alone, while clearing changes the store first and then goes through
 * ReloadServers. The "historyLog" default, the store and the check box are kept in step by
 * PreferencesSaved and the check box's handler.
 */
#include "addressbook/NHistoryLogWindow.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>

#include <algorithm>

#include "UserDefaults.h"
#include "platform/ui/PWindowPlace.h"
#include "ui_NNewHistoryLog.h"

using tarvo::foundation::UserDefaults;
namespace T = NHistoryTransformers;

// ---- the table ----

void NHistoryTableModel::SetLogs(std::vector<NLog> logs)
{
    // The reset brackets both the swap and the sort, so the view never reads rows in between. The
    // sort is stable: logs with the same start keep the order they were given in.
    beginResetModel();
    iLogs = std::move(logs);
    // The newest first.
    std::stable_sort(iLogs.begin(), iLogs.end(),
                     [](const NLog& a, const NLog& b) { return a.date_b > b.date_b; });
    endResetModel();
}

// The table is flat: a valid parent is a cell, and cells have no children.
int NHistoryTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(iLogs.size());
}
int NHistoryTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kColumns;
}

QVariant NHistoryTableModel::data(const QModelIndex& index, int role) const
{
    // Turns away an invalid index, whose row is -1, and one left over from a longer list.
    if (index.row() < 0 || index.row() >= int(iLogs.size())) return {};
    const NLog& log = iLogs[size_t(index.row())];
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
        case kStart:
            return T::DateText(log.date_b);
        case kEnd:
            return T::DateText(log.date_e);
        case kCommand:
            return T::CommandName(log.cmd);
        case kStatus:
            return T::StatusText(log.status);
        case kName:
            return T::FileNameText(log.name);
        case kAnswer:
            return QString::fromStdString(log.cmd_description);
        default:
            return {};
        }
    }
    // The cell shows the name as FileNameText gives it; the tooltip has the stored name in full.
    if (role == Qt::ToolTipRole && index.column() == kName) return QString::fromStdString(log.name);
    if (role == Qt::ForegroundRole && index.column() == kStatus)
        return T::StatusColour(log.status, log.cmd_description);
    return {};
}

QVariant NHistoryTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    // Indexed by the column constants: the order must follow them and there must be kColumns
    // titles, or a new column would read past the end.
    static const char* titles[] = {"Started", "Ended", "Command", "Status", "File", "Answer"};
    return section >= 0 && section < kColumns ? QString::fromLatin1(titles[section]) : QVariant();
}

// ---- the window ----

NHistoryLogWindow::NHistoryLogWindow(NNewHistoryLog::Options options)
    : iStore(std::make_unique<NNewHistoryLog>(std::move(options))),
      iUi(std::make_unique<Ui::NNewHistoryLog>())
{
    // A store that fails to open is only reported; the window is still built.
    if (!iStore->Open()) std::fprintf(stderr, "%s\n", iStore->LastError().c_str());
    // Without a parent this is a window of its own, and the destructor has to delete it.
    iWindow = new QWidget(nullptr, Qt::Window);
    iUi->setupUi(iWindow);
    iWindow->setObjectName(QStringLiteral("HistoryLogWindow"));
    iModel = new NHistoryTableModel(this);
    iUi->tableView->setModel(iModel);
    iUi->tableView->verticalHeader()->hide();
    iUi->tableView->setWordWrap(false);
    iUi->tableView->horizontalHeader()->setStretchLastSection(true);
    iUi->tableView->setColumnWidth(NHistoryTableModel::kStart, 165);
    iUi->tableView->setColumnWidth(NHistoryTableModel::kEnd, 165);
    iUi->tableView->setColumnWidth(NHistoryTableModel::kCommand, 80);
    iUi->tableView->setColumnWidth(NHistoryTableModel::kStatus, 60);
    iUi->tableView->setColumnWidth(NHistoryTableModel::kName, 160);
    // The order must match T::ESearch, since Reload casts the index to it. Filled before the
    // connections below, so that the first selection doesn't set off a Reload.
    iUi->iSearchKind->addItems(
        {QStringLiteral("All Columns"), QStringLiteral("Command"), QStringLiteral("Status")});
    connect(iUi->serversPopUpButton, &QComboBox::currentTextChanged, this, [this] { Reload(); });
    connect(iUi->iSearch, &QLineEdit::textChanged, this, [this] { Reload(); });
    connect(iUi->iSearchKind, &QComboBox::currentIndexChanged, this, [this] { Reload(); });
    // The intervals are seconds back from now: 86400 is one day, 604800 is 7 days and 2419200 is
    // 28 days.
    connect(iUi->iClearDay, &QPushButton::clicked, this, [this] { clearDate(-86400); });
    connect(iUi->iClearWeek, &QPushButton::clicked, this, [this] { clearDate(-604800); });
    connect(iUi->iClear4Weeks, &QPushButton::clicked, this, [this] { clearDate(-2419200); });
    connect(iUi->iClearServer, &QPushButton::clicked, this, [this] { clearOneServer(); });
    connect(iUi->iClearAll, &QPushButton::clicked, this, [this] { clearAllServers(); });
    connect(iUi->iHL, &QCheckBox::toggled, this, [this](bool on) {
        UserDefaults::Standard().SetBool("historyLog", on);
        iStore->PreferencesSaved(on);
    });
    // A hidden window is left stale, which costs nothing: Show reloads before it appears.
    iStore->iRecorded = [this] {
        if (iWindow && iWindow->isVisible()) ReloadServers();
    };
    PreferencesSaved();
    ReloadServers();
}

NHistoryLogWindow::~NHistoryLogWindow()
{
    // The model belongs to this object and not to the window, so it is still there while the table
    // view is being deleted.
    delete iWindow.data();
}

void NHistoryLogWindow::PreferencesSaved()
{
    const bool on = UserDefaults::Standard().Bool("historyLog", false);
    iStore->PreferencesSaved(on);
    // Without the blocker setChecked would emit toggled, and that handler would write the default
    // and tell the store once more.
    const QSignalBlocker quiet(iUi->iHL);
    iUi->iHL->setChecked(on);
}

void NHistoryLogWindow::AddMenuItems(QMenu* window)
{
    if (!window) return;
    QAction* show = window->addAction(QStringLiteral("History Log"));
    show->setObjectName(QStringLiteral("HistoryLogAction"));
    show->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_H));
    connect(show, &QAction::triggered, this, [this] { Show(true); });
}

void NHistoryLogWindow::Show(bool show)
{
    if (!show) {
        iWindow->close();
        return;
    }
    // Needed each time, as records made while the window was hidden did not reload it.
    ReloadServers();
    // Only a hidden window is placed, so one already open stays where the user put it.
    if (!iWindow->isVisible()) PWindowPlace::PlaceOver(iWindow, QApplication::activeWindow());
    PWindowPlace::BringForward(iWindow);
}

// Rebuilds the list but keeps the chosen server if it is still there; otherwise the first one is
// taken. With no servers the current text is empty and the table becomes empty too.
void NHistoryLogWindow::ReloadServers()
{
    const QString current = iUi->serversPopUpButton->currentText();
    {
        // Clearing and adding change the current text, and each change would run Reload on a
        // half-filled list. The block ends before the single Reload below, which is needed because
        // the signals were held back.
        const QSignalBlocker quiet(iUi->serversPopUpButton);
        iUi->serversPopUpButton->clear();
        for (const std::string& key : iStore->Servers())
            iUi->serversPopUpButton->addItem(QString::fromStdString(key));
        const int again = iUi->serversPopUpButton->findText(current);
        iUi->serversPopUpButton->setCurrentIndex(again >= 0 ? again : 0);
    }
    Reload();
}

bool NHistoryLogWindow::SelectServer(const QString& key)
{
    const int index = iUi->serversPopUpButton->findText(key);
    if (index < 0) return false;
    iUi->serversPopUpButton->setCurrentIndex(index);
    // Setting the index that is already current emits nothing, so the table is reloaded here in
    // any case.
    Reload();
    return true;
}

void NHistoryLogWindow::Reload()
{
    const std::string key = iUi->serversPopUpButton->currentText().toStdString();
    std::vector<NLog> shown;
    // The index is -1 when nothing is selected, which max turns into 0, the search over all
    // columns.
    const auto kind = static_cast<T::ESearch>(std::max(0, iUi->iSearchKind->currentIndex()));
    // The conditional yields a vector of the loop's own, so moving logs out of it doesn't touch
    // the store. An empty key, as with an empty server list, gives no rows without asking the
    // store.
    for (NLog& log : key.empty() ? std::vector<NLog>{} : iStore->LogsOf(key))
        if (T::Matches(log, kind, iUi->iSearch->text())) shown.push_back(std::move(log));
    iModel->SetLogs(std::move(shown));
}

void NHistoryLogWindow::clearOneServer()
{
    iStore->clearOneServer(iUi->serversPopUpButton->currentText().toStdString());
    // The whole list is rebuilt, not just the table, because the server may have dropped out of
    // it.
    ReloadServers();
}

// Applies to the selected server only; interval is negative, counted in seconds.
void NHistoryLogWindow::clearDate(double interval)
{
    iStore->clearDate(iUi->serversPopUpButton->currentText().toStdString(), interval);
    ReloadServers();
}

void NHistoryLogWindow::clearAllServers()
{
    bool yes = false;
    // When set, this answers in place of the message box, so clearing can run without a user.
    if (iConfirmClearAll) {
        yes = iConfirmClearAll();
    } else {
        QMessageBox box(QMessageBox::Question, QStringLiteral("History Log"),
                        QStringLiteral("Clear whole history logs?"), QMessageBox::NoButton, iWindow);
        QPushButton* ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
        box.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
        box.exec();
        // Only OK counts as yes: Cancel, Escape and closing the box all leave the logs alone.
        yes = box.clickedButton() == ok;
    }
    if (!yes) return;
    iStore->clearAllServers();
    ReloadServers();
}
