#include "NUploadPanel.h"

#include <QAbstractItemView>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QPushButton>

NUploadPanel::NUploadPanel(QWidget* parent, const QString& acceptLabel)
    : QFileDialog(parent), iAcceptLabel(acceptLabel)
{
    setObjectName("UploadPanel");
    setOption(QFileDialog::DontUseNativeDialog, true);
    setFileMode(QFileDialog::ExistingFiles);
    setLabelText(QFileDialog::Accept, acceptLabel);
    // The panel calls its button "Open" while a folder is selected; here
    // that button chooses the folder, so it keeps its own label.
    for (QAbstractItemView* view : findChildren<QAbstractItemView*>()) {
        if (view->selectionModel() == nullptr) continue;
        connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
            auto* box = findChild<QDialogButtonBox*>();
            QPushButton* button = box ? box->button(QDialogButtonBox::Open) : nullptr;
            if (button != nullptr) button->setText(iAcceptLabel);
        });
    }
}

void NUploadPanel::accept()
{
    const QStringList chosen = selectedFiles();
    if (chosen.isEmpty()) return;
    for (const QString& path : chosen)
        if (!QFileInfo::exists(path)) return;
    QDialog::accept();
}
