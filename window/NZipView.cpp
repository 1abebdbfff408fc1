/*
 * Builds the controls of the dialog and keeps them in step with the chosen kind of archive. A
 * change of the kind, the password switch or the slider arrives as a signal and goes to ZipActions
 * with the tag of its control; SetType takes the same path by moving the combo box. Type and
 * Params read straight from the controls, so no second copy of the choice has to be kept equal.
 * PackName and Extension are static and work without a dialog.
 */
#include "window/NZipView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>

#include "NZIP.h"
#include "platform/foundation/Localization.h"
#include "NFormat.h"

NZipView::NZipView(QWidget* parent) : QDialog(parent)
{
    setObjectName("ZipView");
    setWindowTitle(L("BtnPack"));
    iZipType = new QComboBox;
    iZipType->setObjectName("iZipType");
    for (int type : {NZIP::kZip, NZIP::kTarGzip, NZIP::kTarBzip2, NZIP::kTar})
        iZipType->addItem(Extension(type), type);
    iZipComprLevel = new QSlider(Qt::Horizontal);
    iZipComprLevel->setObjectName("iZipComprLevel");
    iZipComprLevel->setRange(0, 9);
    iZipComprLevel->setValue(6);
    iZipComprLevelValue = new QLabel;
    iZipComprLevelValue->setObjectName("iZipComprLevelValue");
    // The label is emptied for kinds without a level; the minimum width holds its place so that
    // the slider does not stretch then.
    iZipComprLevelValue->setMinimumWidth(fontMetrics().horizontalAdvance("00"));
    iZipPassSwitch = new QCheckBox(L("ZipPassword"));
    iZipPassSwitch->setObjectName("iZipPassSwitch");
    iZipPassword = new QLineEdit;
    iZipPassword->setObjectName("iZipPassword");
    iZipPassword->setEchoMode(QLineEdit::Password);

    auto* level = new QHBoxLayout;
    level->addWidget(iZipComprLevel);
    level->addWidget(iZipComprLevelValue);
    auto* password = new QHBoxLayout;
    password->addWidget(iZipPassSwitch);
    password->addWidget(iZipPassword);
    auto* form = new QFormLayout;
    form->addRow(L("ZipKind"), iZipType);
    form->addRow(L("ZipLevel"), level);
    form->addRow(password);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    box->button(QDialogButtonBox::Ok)->setText(L("BtnPack"));
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(box);
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Connected after the items and the level are set, so filling the controls calls nothing. The
    // direct call below brings them in line once for the first item, zip.
    connect(iZipType, &QComboBox::currentIndexChanged, this, [this] { ZipActions(kTypeTag); });
    connect(iZipPassSwitch, &QCheckBox::toggled, this, [this] { ZipActions(kPassSwitchTag); });
    connect(iZipComprLevel, &QSlider::valueChanged, this, [this] { ZipActions(kLevelTag); });
    ZipActions(kTypeTag);
}

void NZipView::ZipActions(int tag)
{
    const bool zip = Type() == NZIP::kZip;
    const QString value = QString::number(iZipComprLevel->value());
    if (tag == kTypeTag) {
        iZipComprLevel->setEnabled(zip);
        iZipPassSwitch->setEnabled(zip);
        iZipPassword->setEnabled(zip);
        iZipPassword->clear();
        // Only the number shown goes, not the slider's value: level 6 is back after a change to
        // tar and then to zip again.
        iZipComprLevelValue->setText(zip ? value : QString());
    } else if (tag == kPassSwitchTag) {
        iZipPassword->setEnabled(iZipPassSwitch->isChecked());
    } else if (tag == kLevelTag) {
        iZipComprLevelValue->setText(value);
    }
    // Packing from here never sets a password.
    iZipPassword->setEnabled(false);
    // Unchecking a checked switch would emit toggled and enter ZipActions again from inside
    // itself. The former blocking state is put back, not simply false.
    const bool blocked = iZipPassSwitch->blockSignals(true);
    iZipPassSwitch->setChecked(false);
    iZipPassSwitch->blockSignals(blocked);
    iZipPassSwitch->setEnabled(false);
}

int NZipView::Type() const
{
    return iZipType->currentData().toInt();
}

void NZipView::SetType(int tag)
{
    // A tag that is not in the list gives index -1: no item is selected and Type() returns 0.
    iZipType->setCurrentIndex(iZipType->findData(tag));
}

std::vector<std::string> NZipView::Params() const
{
    // Level 6 of a zip gives the single string "6"; the other kinds give an empty list.
    if (Type() != NZIP::kZip) return {};
    return {std::to_string(iZipComprLevel->value())};
}

QString NZipView::Extension(int type)
{
    switch (type) {
    case NZIP::kTar:
        return "tar";
    case NZIP::kTarGzip:
        return "tgz";
    case NZIP::kTarBzip2:
        return "tbz";
    default:
        return "zip";
    }
}

QString NZipView::PackName(const QString& displayName, int type)
{
    // For a zip, "photo.jpg" becomes "photo.zip", "a.tar.gz" loses just its last suffix and
    // becomes "a.tar.zip", and ".profile" becomes ".profile.zip".
    const QFileInfo info(displayName);
    // A name that only starts with a dot has no extension.
    const QString base =
        info.suffix().isEmpty() || info.completeBaseName().isEmpty() ? displayName : info.completeBaseName();
    return base + "." + Extension(type);
}
