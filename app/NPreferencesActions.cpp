// The controls of the preferences window that act at once: enabling rules,
// explanations, number fields, font marks, sounds, sharing and folders.
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "NAppHelp.h"
#include "NPreferences.h"
#include "NPreferencesParts.h"
#include "NPrefs.h"
#include "UserDefaults.h"
#include "ui_Preferences.h"
#include "NFormat.h"

using namespace prefs_parts;

namespace {

// Handles the controls that react while the preferences window is open. ConnectActions ties each
// signal to a small method that enables dependent controls, changes an explanation, colours a
// number field or opens a chooser. FillControls calls several of the same methods after loading
// the values, so the enabling rules must give the right result from the current state and not from
// a change. Choosers open without blocking: their results arrive later through signals, with
// iPanel and iFontPanel pointing to the open one. Ring tone choices go straight to the defaults,
// whereas the chosen sound, fonts and folders stay in members or fields.
constexpr int kLocalPopupTag = 21;
constexpr int kRemotePopupTag = 22;

QFileDialog* MakePanel(QWidget* parent, QFileDialog::FileMode mode, const QString& folder)
{
    auto* panel = new QFileDialog(parent, QString(), folder);
    // The dialog deletes itself on closing, so callers keep it in the QPointer iPanel, which then
    // turns null.
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setOption(QFileDialog::DontUseNativeDialog);
    panel->setFileMode(mode);
    // Qt honours ShowDirsOnly in Directory mode, hence the test.
    if (mode == QFileDialog::Directory) panel->setOption(QFileDialog::ShowDirsOnly);
    panel->setWindowModality(Qt::WindowModal);
    return panel;
}

} // namespace

void NPreferences::ConnectActions()
{
    connect(iUi->iLocAct, &QComboBox::currentIndexChanged, this,
            [this] { DoubleActionSelection(iUi->iLocAct); });
    connect(iUi->iRemAct, &QComboBox::currentIndexChanged, this, [this] {
        DoubleActionSelection(iUi->iRemAct);
        DoubleRemoteClick();
    });
    connect(iUi->iMakeDefAct, &QCheckBox::toggled, this, [this] { MakeDefAction(); });
    connect(iUi->iOffline, &QCheckBox::toggled, this, [this] { CacheFolders(); });
    connect(iUi->iShResUser, &QCheckBox::toggled, this, [this] { ShReqUser(); });
    // clicked, unlike toggled, is not emitted by setChecked, so loading the stored state does not
    // run this; FillControls calls ShAllow itself.
    connect(iUi->iShAllow, &QCheckBox::clicked, this, [this] { ShAllow(iUi->iShAllow); });
    connect(iUi->iShSetBtn, &QPushButton::clicked, this, [this] { RstCtCSrv(); });
    connect(iUi->iTMDefDownFoldBtn, &QPushButton::clicked, this, [this] { SetFolder(1); });
    connect(iUi->iShLogFoldBtn, &QPushButton::clicked, this, [this] { SetFolder(0); });
    connect(iUi->iFont1Btn, &QPushButton::clicked, this, [this] { ChooseFont(1); });
    connect(iUi->iFont2Btn, &QPushButton::clicked, this, [this] { ChooseFont(2); });
    connect(iUi->iBeep, &QCheckBox::toggled, this, [this] { SetSound(0); });
    connect(iUi->iAltSound, &QCheckBox::toggled, this, [this] { SetSound(2); });
    connect(iUi->iSoundBtn, &QPushButton::clicked, this, [this] { SetSound(1); });
    // activated comes from a choice by the user, so selecting an item in code neither stores a
    // tone nor opens the chooser.
    connect(iUi->iRingTone, &QComboBox::activated, this, [this](int index) { SoundAction(index); });
    // textChanged also follows setText, so a stored value outside the range is coloured as soon as
    // the window is filled.
    connect(iUi->iSegSize, &QLineEdit::textChanged, this,
            [this] { NumberFieldChanged(iUi->iSegSize, 0, 9999); });
    connect(iUi->iTMMaxFiles, &QLineEdit::textChanged, this,
            [this] { NumberFieldChanged(iUi->iTMMaxFiles, 1, 99); });
    connect(iUi->iResetTutorial, &QPushButton::clicked, this, [this] { ResetTutorial(); });
    // DoubleActionSelection tells the popups apart by this property; without it toInt gives 0 and
    // the local popup would be handled as the remote one.
    iUi->iLocAct->setProperty("tag", kLocalPopupTag);
    iUi->iRemAct->setProperty("tag", kRemotePopupTag);
    iUi->iFont1->setReadOnly(true);
    iUi->iFont2->setReadOnly(true);
    iUi->iCuttentHelper->setText(L("PrNotSet"));
}

void NPreferences::ResetTutorial()
{
    // Saved at once, so the reset does not wait for the window to close.
    iPrefs.ShowAllDemos();
    iPrefs.Save();
}

// Sets the explanation beside a double-click popup. The local one has two texts, for tag 0 and for
// the rest; the remote one has a text for tags 1 and 4 and another for 2, and any other tag leaves
// the label as it was.
void NPreferences::DoubleActionSelection(QComboBox* popup)
{
    const int tag = CurrentTag(popup);
    if (popup->property("tag").toInt() == kLocalPopupTag) {
        iUi->iActionLabel1->setText(L(tag != 0 ? "Alt11" : "Alt10"));
    } else if (tag == 1 || tag == 4) {
        iUi->iActionLabel2->setText(L("Alt21"));
    } else if (tag == 2) {
        iUi->iActionLabel2->setText(L("Alt22"));
    }
}

void NPreferences::DoubleRemoteClick()
{
    // The radio group applies to remote action 2 alone.
    iUi->iDoubleDef->setEnabled(CurrentTag(iUi->iRemAct) == 2);
}

void NPreferences::EnableSD()
{
    // Read from the store and not from a control, so this is called when the window is filled and
    // has no signal of its own.
    iUi->iSD1->setEnabled(iPrefs.EnableSD());
    iUi->iSegSize->setEnabled(iPrefs.EnableSD());
}

void NPreferences::MakeDefAction()
{
    iUi->iDefActionFor->setEnabled(iUi->iMakeDefAct->isChecked());
}

void NPreferences::CacheFolders()
{
    iUi->iCacheLimit->setEnabled(iUi->iOffline->isChecked());
}

// User and password while a user is required of an allowed server.
void NPreferences::ShReqUser()
{
    const bool on = iUi->iShResUser->isChecked() && iUi->iShAllow->isChecked();
    for (QWidget* w : {static_cast<QWidget*>(iUi->iShUser), static_cast<QWidget*>(iUi->iShPass),
                       static_cast<QWidget*>(iUi->iShUserLabel), static_cast<QWidget*>(iUi->iShPassLabel)})
        w->setEnabled(on);
}

void NPreferences::ShAllow(QObject* sender)
{
    const bool on = iUi->iShAllow->isChecked();
    for (QWidget* w : {static_cast<QWidget*>(iUi->iShSetBtn), static_cast<QWidget*>(iUi->iShIP),
                       static_cast<QWidget*>(iUi->iShLogFold), static_cast<QWidget*>(iUi->iShLogFoldBtn),
                       static_cast<QWidget*>(iUi->iShChroot), static_cast<QWidget*>(iUi->iShResUser)})
        w->setEnabled(on);
    // Runs after the loop because the user fields depend on both boxes: with iShAllow off they are
    // disabled even if iShResUser is still checked.
    ShReqUser();
    // FillControls passes null, having set the port labels already.
    if (!sender) return;
    // Starting the sharing server (SenseStartCtCServer) does nothing here,
    // and none runs to be stopped.
    PortLabels();
}

void NPreferences::RstCtCSrv()
{
    StoreCtCParams();
    PortLabels();
}

void NPreferences::PortLabels()
{
    const QString off = L("coff");
    // -1 stands for a port that is off, and here it turns off both labels. Otherwise a second port
    // of 0 shows the "cdyn" text: ports 5000 and 0 give "5000" and that text.
    if (CurrentCtCPort() == -1) {
        iUi->iCTCPort0->setText(off);
        iUi->iCTC1Port0->setText(off);
    } else {
        iUi->iCTCPort0->setText(QString::number(CurrentCtCPort()));
        iUi->iCTC1Port0->setText(CurrentCtC1Port() == 0 ? L("cdyn") : QString::number(CurrentCtC1Port()));
    }
    iUi->iPABPort0->setText(CurrentPABPort() == -1 ? off : QString::number(CurrentPABPort()));
}

void NPreferences::NumberFieldChanged(QLineEdit* field, int min, int max)
{
    long long value = 0;
    // This only colours the field and leaves the text alone, so half-typed numbers are possible.
    // With the range 1 to 99, "42" is white, while "0", "100" and an empty field are red.
    const bool valid = FieldInteger(field, value) && value >= min && value <= max;
    QPalette palette = field->palette();
    palette.setColor(QPalette::Base, valid ? QColor(Qt::white) : QColor(255, 110, 110));
    field->setPalette(palette);
}

// ----------------------------------------------------------------- fonts

QLineEdit* NPreferences::TextFieldForId(int n) const
{
    return n == 1 ? iUi->iFont1 : n == 2 ? iUi->iFont2 : nullptr;
}

void NPreferences::SetActiveFont(int n)
{
    for (int id : {1, 2}) {
        QLineEdit* field = TextFieldForId(id);
        const QString text = field->text();
        if (id == n) {
            // The test for the bracket keeps a second call with the same n from adding another
            // pair.
            if (!text.startsWith(QLatin1Char('[')))
                field->setText(QLatin1Char('[') + text + QLatin1Char(']'));
        } else if (text.startsWith(QLatin1Char('['))) {
            // Drops the first and last character: "[Mono 12]" has 9, so mid(1, 7) gives "Mono 12".
            field->setText(text.mid(1, text.size() - 2));
        }
    }
}

void NPreferences::ChooseFont(int n)
{
    // Must come before SetActiveFont(n): the old panel's finished handler unmarks both fields and
    // would wipe the new mark.
    if (iFontPanel) iFontPanel->close();
    // These refer to members of the window, so the lambda below can still use them after this
    // method has returned.
    std::string& name = n == 1 ? iLeftFont : iRightFont;
    double& size = n == 1 ? iLeftSize : iRightSize;
    SetActiveFont(n);
    // The dialog is opened with a whole size, so 12.5 starts as 12; the member keeps 12.5 unless a
    // font is accepted.
    auto* panel = new QFontDialog(QFont(QString::fromStdString(name), static_cast<int>(size)), this);
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setOption(QFontDialog::DontUseNativeDialog);
    iFontPanel = panel;
    connect(panel, &QFontDialog::fontSelected, this, [this, n, &name, &size](const QFont& font) {
        name = font.family().toStdString();
        // pointSizeF is -1 for a font whose size is set in pixels; the previous size is then kept.
        size = font.pointSizeF() > 0 ? font.pointSizeF() : size;
        // Written without brackets, which SetActiveFont(0) leaves alone.
        TextFieldForId(n)->setText(QStringLiteral("%1 %2").arg(QString::fromStdString(name)).arg(size));
    });
    connect(panel, &QDialog::finished, this, [this] { SetActiveFont(0); });
    panel->open();
}

// ---------------------------------------------------------------- sounds

void NPreferences::SetSound(int tag)
{
    // Tags 0 and 2 come from check boxes and only set whether the ring tone popup is enabled; tag
    // 1 goes on to the sound chooser.
    if (tag == 0) {
        iUi->iRingTone->setEnabled(iUi->iBeep->isChecked());
        return;
    }
    if (tag == 2) {
        iUi->iRingTone->setEnabled(iUi->iAltSound->isChecked() && iUi->iBeep->isChecked());
        return;
    }
    QFileDialog* panel = MakePanel(this, QFileDialog::ExistingFile,
                                   QFileInfo(QString::fromStdString(iSndPath)).absolutePath());
    iPanel = panel;
    connect(panel, &QFileDialog::currentChanged, this, [this](const QString& path) {
        // Moving through the files plays each one, so the previous sound is stopped first; folders
        // are not played.
        iSound.Stop();
        if (QFileInfo(path).isFile()) iSound.PlayFile(path.toStdString());
    });
    connect(panel, &QFileDialog::fileSelected, this, [this](const QString& path) {
        iSound.Stop();
        iSndPath = path.toStdString();
        // The path is kept even if it cannot be played; the beep is the only sign.
        if (iSndPath.empty() || !iSound.PlayFile(iSndPath)) PSound::Beep();
    });
    connect(panel, &QFileDialog::rejected, this, [this] { iSound.Stop(); });
    panel->open();
}

void NPreferences::SoundAction(int index)
{
    const int tag = iUi->iRingTone->itemData(index).toInt();
    // Item data 0 marks the entry that opens the chooser; other values are stored directly as
    // "ringTone".
    if (tag != 0) {
        iDefaults.SetInteger("ringTone", tag);
        return;
    }
    QFileDialog* panel = MakePanel(this, QFileDialog::ExistingFile, QDir::homePath());
    iPanel = panel;
    connect(panel, &QFileDialog::fileSelected, this, [this](const QString& path) { RingChosen(path); });
    // The popup still shows the chooser entry after a cancel, so the selection is read back from
    // the defaults.
    connect(panel, &QFileDialog::rejected, this, [this] { FillRingTone(); });
    panel->open();
}

// The chosen ring tone is copied into "RingTone" of the data folder (never
// beside the program); a failed copy selects the desktop sound and leaves
// "ringTone" as it was.
void NPreferences::RingChosen(const QString& path)
{
    QComboBox* popup = iUi->iRingTone;
    const QString folder =
        QString::fromStdString(NAppHelp::ApplicationSupportFolder()) + QStringLiteral("/RingTone");
    const QString name = QFileInfo(path).fileName();
    QDir(folder).removeRecursively();
    const bool copied =
        !name.isEmpty() && QDir().mkpath(folder) && QFile::copy(path, folder + QLatin1Char('/') + name);
    // Blocks the popup's signals while its items are changed and selected below.
    const QSignalBlocker block(popup);
    if (!copied) {
        popup->setCurrentIndex(popup->findData(1));
        return;
    }
    // At most one item carries tag 2, so the previous file's entry goes before the new one is
    // inserted at index 1, between the default sound and the chooser entry.
    const int old = popup->findData(2);
    if (old >= 0) popup->removeItem(old);
    popup->insertItem(1, name, 2);
    iDefaults.SetInteger("ringTone", 2);
    iDefaults.SetString("ringToneName", name.toStdString());
    popup->setCurrentIndex(1);
}

// --------------------------------------------------------------- folders

void NPreferences::SetFolder(int tag)
{
    QLineEdit* field = tag == 1 ? iUi->iTMDefDownFold : iUi->iShLogFold;
    QFileDialog* panel = MakePanel(this, QFileDialog::Directory, field->text());
    panel->setLabelText(QFileDialog::Accept, L("BtnAttrSet"));
    iPanel = panel;
    // The path only goes into the field here; the preference store is not touched until the window
    // closes.
    connect(panel, &QFileDialog::fileSelected, this, [field](const QString& path) { field->setText(path); });
    panel->open();
}
