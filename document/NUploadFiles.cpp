/*
 * Lets the person describe several videos in one dialog, with a single set of fields shared by all
 * of them. Choosing a row makes ShowSelected load that file into the fields; each edit makes
 * StoreFields write them back to the same file in iModel. The flag iLoading keeps the loading from
 * being taken for editing. Either button ends in Action, which closes the dialog with 0 for Cancel
 * or 1 for Upload.
 */
#include "NUploadFiles.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}

// Each word serves twice: translated as the visible text, and unchanged as the item data that is
// stored in the file.
const char* kPrivacy[] = {"private", "unlisted", "public"};

} // namespace

NUploadFiles::NUploadFiles(CFileInfoList* files, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("UploadFiles"));
    setWindowTitle(tr("Upload to YouTube"));
    iModel.InitWithFiles(files);

    auto* layout = new QVBoxLayout(this);
    iTitle = new QLabel(tr("Describe the videos to upload:"), this);
    layout->addWidget(iTitle);
    iList = new QListWidget(this);
    QFileIconProvider icons;
    // Rows are added in the order of upFiles(), and Selected() uses the row number as an index
    // into it. Sorting or filtering the list would make the fields edit the wrong file.
    for (const auto& file : iModel.upFiles())
        iList->addItem(new QListWidgetItem(icons.icon(QFileInfo(Q(file->path))), Q(file->caption)));
    layout->addWidget(iList);

    auto* form = new QFormLayout();
    iName = new QLineEdit(this);
    iDesc = new QLineEdit(this);
    iKeys = new QLineEdit(this);
    iCategoryPopup = new QComboBox(this);
    for (const auto& category : NUploadFilesModel::Categories())
        iCategoryPopup->addItem(Q(category.title), Q(category.id));
    iPrivacy = new QComboBox(this);
    for (const char* privacy : kPrivacy)
        iPrivacy->addItem(tr(privacy), QString::fromLatin1(privacy));
    form->addRow(tr("Title:"), iName);
    form->addRow(tr("Description:"), iDesc);
    form->addRow(tr("Keywords:"), iKeys);
    form->addRow(tr("Category:"), iCategoryPopup);
    form->addRow(tr("Privacy:"), iPrivacy);
    layout->addLayout(form);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* cancel = buttons->addButton(QDialogButtonBox::Cancel);
    cancel->setProperty("tag", 0);
    iUpload = buttons->addButton(tr("Upload"), QDialogButtonBox::AcceptRole);
    iUpload->setProperty("tag", 1);
    iUpload->setDefault(true);
    layout->addWidget(buttons);

    connect(cancel, &QPushButton::clicked, this, [this] { Action(0); });
    connect(iUpload, &QPushButton::clicked, this, [this] { Action(1); });
    connect(iList, &QListWidget::currentRowChanged, this, [this] { ShowSelected(); });
    for (QLineEdit* field : {iName, iDesc, iKeys})
        connect(field, &QLineEdit::textChanged, this, [this] {
            // The edit is stored before the button is judged, so the model already holds the new
            // text when CanUpload is asked.
            StoreFields();
            controlTextDidChange();
        });
    connect(iCategoryPopup, &QComboBox::currentIndexChanged, this, [this] { StoreFields(); });
    connect(iPrivacy, &QComboBox::currentIndexChanged, this, [this] { StoreFields(); });

    iUpload->setEnabled(false);
    // This must come after the connections above: the row change it causes is what loads the first
    // file into the fields.
    if (iList->count() > 0) iList->setCurrentRow(0);
    // With an empty list no row change happens, so the button's state is settled here.
    controlTextDidChange();
}

// Null when no row is chosen (row -1) or the row has no file. The model keeps ownership of the
// file returned.
NUpFile* NUploadFiles::Selected() const
{
    const int row = iList->currentRow();
    if (row < 0 || static_cast<size_t>(row) >= iModel.upFiles().size()) return nullptr;
    return iModel.upFiles()[static_cast<size_t>(row)].get();
}

void NUploadFiles::ShowSelected()
{
    NUpFile* file = Selected();
    if (!file) return;
    // Each setText fires textChanged, which calls StoreFields. Without the flag, setting the title
    // would at once write the previous file's description and keywords over those of the newly
    // chosen file.
    iLoading = true;
    iName->setText(Q(file->title));
    iDesc->setText(Q(file->desc));
    iKeys->setText(Q(file->keywords));
    const int category = iCategoryPopup->findData(Q(file->category));
    // findData gives -1 for an unknown category; the first one is then shown, or none if the list
    // is empty.
    iCategoryPopup->setCurrentIndex(category >= 0 ? category : (iCategoryPopup->count() > 0 ? 0 : -1));
    const int privacy = iPrivacy->findData(Q(file->privacy));
    iPrivacy->setCurrentIndex(privacy >= 0 ? privacy : 0);
    iLoading = false;
    // Writes the fallbacks back: a file whose category was not found now carries the first
    // category, as the dialog shows.
    StoreFields();
    controlTextDidChange();
}

void NUploadFiles::StoreFields()
{
    NUpFile* file = Selected();
    if (!file || iLoading) return;
    file->title = iName->text().toStdString();
    file->desc = iDesc->text().toStdString();
    file->keywords = iKeys->text().toStdString();
    // With no category chosen, the file keeps the one it had.
    if (iCategoryPopup->currentIndex() >= 0)
        file->category = iCategoryPopup->currentData().toString().toStdString();
    if (iPrivacy->currentIndex() >= 0) file->privacy = iPrivacy->currentData().toString().toStdString();
}

void NUploadFiles::controlTextDidChange()
{
    iUpload->setEnabled(iModel.CanUpload(iName->text().toStdString(), iDesc->text().toStdString(),
                                         iKeys->text().toStdString()));
}

void NUploadFiles::Action(int tag)
{
    // The fields are stored for Cancel too, so the caller must go by the dialog's result and not
    // by whether the model changed.
    StoreFields();
    done(tag);
}
