/*
 * Asks for a remote item name and a local folder in one sheet. The name is copied out of its field
 * only when a button ends the sheet, whereas the folder is stored the moment it is set, by the
 * caller or by the chooser that Browse opens. A folder picked before Cancel therefore stays in
 * iDst.
 */
#include "NDownloadItem.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

#include "NFormat.h"

NDownloadItem::NDownloadItem(QWidget* parent) : NSheet(parent)
{
    setObjectName("DownFile");
    auto* form = new QFormLayout;
    iSrcItem = new QLineEdit;
    iSrcItem->setObjectName("iSrcItem");
    iSrcItem->setMinimumWidth(320);
    form->addRow(L("DownItemName"), iSrcItem);
    auto* row = new QHBoxLayout;
    iDstItem = new QLabel;
    iDstItem->setObjectName("iDstItem");
    iBrowse = new QPushButton(L("BtnBrowse"));
    iBrowse->setProperty("tag", 32);
    row->addWidget(iDstItem, 1);
    row->addWidget(iBrowse);
    form->addRow(L("DownItemTo"), row);
    static_cast<QVBoxLayout*>(layout())->addLayout(form);
    auto* box = new QDialogButtonBox;
    QPushButton* ok = box->addButton(L("BtnOK"), QDialogButtonBox::AcceptRole);
    box->addButton(L("BtnCancel"), QDialogButtonBox::RejectRole);
    ok->setDefault(true);
    connect(box, &QDialogButtonBox::accepted, this, [this] {
        iNameText = iSrcItem->text();
        EndSheet(1);
    });
    // Cancel stores the name as well, so iName() does not tell whether the user agreed; the code 1
    // or 2 passed to EndSheet does.
    connect(box, &QDialogButtonBox::rejected, this, [this] {
        iNameText = iSrcItem->text();
        EndSheet(2);
    });
    connect(iBrowse, &QPushButton::clicked, this, &NDownloadItem::Browse);
    layout()->addWidget(box);
}

void NDownloadItem::SetSrcItem(const QString& name)
{
    iSrcItem->setText(name);
}

void NDownloadItem::setIDstPath(const QString& folder)
{
    // Label and iDst must change together: the user sees the label, but the chooser and iDstPath()
    // read iDst.
    iDst = folder;
    iDstItem->setText(folder);
}

void NDownloadItem::Browse()
{
    auto* chooser = new QFileDialog(this);
    chooser->setObjectName("DownFileBrowse");
    chooser->setFileMode(QFileDialog::Directory);
    chooser->setOption(QFileDialog::ShowDirsOnly, true);
    chooser->setDirectory(iDst);
    chooser->setWindowModality(Qt::WindowModal);
    QPointer<QFileDialog> alive(chooser);
    connect(chooser, &QFileDialog::finished, this, [this, alive](int code) {
        if (!alive) return;
        const QStringList chosen = alive->selectedFiles();
        alive->deleteLater();
        if (code == QDialog::Accepted && !chosen.isEmpty()) setIDstPath(chosen.front());
        raise();
    });
    // open() returns at once, so Browse ends before a folder is chosen; the result arrives in the
    // handler above.
    chooser->open();
}
