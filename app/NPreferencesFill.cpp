// Opening the preferences window: every control from the store.
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>

#include "NPreferences.h"
#include "NPreferencesParts.h"
#include "NPrefs.h"
#include "UserDefaults.h"
#include "ui_Preferences.h"
#include "NFormat.h"

using namespace prefs_parts;

namespace prefs_parts {

// Loads the stored preferences into the window's controls and supplies the small helpers that read
// and select tags and numbers. FillPopups adds the items once at construction, and FillControls
// sets values on every opening, so the items must exist before a value is selected. Many controls
// are found by object name through tables of checks and popups; the others are set one by one.
// After setting values FillControls calls the enabling methods itself, because a control that
// already has the right value emits no change signal.
void SelectTag(QWidget* group, int tag)
{
    // A tag that no button carries leaves the selection as it was.
    for (QRadioButton* button : group->findChildren<QRadioButton*>())
        if (button->property("tag").toInt() == tag) button->setChecked(true);
}

int SelectedTag(const QWidget* group)
{
    for (const QRadioButton* button : group->findChildren<QRadioButton*>())
        if (button->isChecked()) return button->property("tag").toInt();
    // -1 means no button is checked.
    return -1;
}

int CurrentTag(const QComboBox* popup)
{
    // -1 means nothing is selected, which keeps that case apart from an item whose value is 0.
    return popup->currentIndex() >= 0 ? popup->currentData().toInt() : -1;
}

bool FieldInteger(const QLineEdit* field, long long& value)
{
    bool ok = false;
    // Spaces around the number are accepted; text that is no number, or too large for long long,
    // gives false and a value of 0.
    value = field->text().trimmed().toLongLong(&ok);
    return ok;
}

int ClampedField(const QLineEdit* field, int min, int max)
{
    long long value = 0;
    if (!FieldInteger(field, value)) value = 0;
    // Clamped before the cast, so a huge number cannot wrap in int. For 1 to 99, "250" gives 99,
    // and an empty field counts as 0 and gives 1.
    return static_cast<int>(std::clamp<long long>(value, min, max));
}

} // namespace prefs_parts

namespace {

template <size_t N> void FillChecks(const QWidget* window, const NPrefs& prefs, const StoreCheck (&checks)[N])
{
    for (const StoreCheck& check : checks)
        SetCheckState(window->findChild<QAbstractButton*>(QString::fromLatin1(check.name)), check.get(prefs));
}

QString FontText(const std::string& name, double size)
{
    // The size is written in its shortest form: 12 gives "Mono 12" and 12.5 gives "Mono 12.5".
    return QStringLiteral("%1 %2").arg(QString::fromStdString(name)).arg(size);
}

void SelectData(QComboBox* popup, int value)
{
    const int index = popup->findData(value);
    // A value without an item selects the first one, so the popup is not left blank.
    popup->setCurrentIndex(index >= 0 ? index : 0);
}

} // namespace

void NPreferences::FillPopups()
{
    for (const BoundItem& item : kLocalActions)
        iUi->iLocAct->addItem(L(item.text), item.value);
    for (const BoundItem& item : kRemoteActions)
        iUi->iRemAct->addItem(L(item.text), item.value);
    for (const BoundPopup& popup : kBoundPopups) {
        // The key of a bound popup is both the object name of its combo box and the name of its
        // default.
        auto* box = findChild<QComboBox*>(QString::fromLatin1(popup.key));
        for (const BoundItem& item : popup.items)
            box->addItem(L(item.text), item.value);
    }
    // The item data are the "ringTone" values: 1 for the default sound, 0 for the chooser; the
    // item for 2 is inserted later, once a file is known.
    iUi->iRingTone->addItem(L("PrRingDefault"), 1);
    iUi->iRingTone->addItem(L("PrRingChoose"), 0);
}

// "ringTone" 2 with its file present: the tag-2 item, titled with the
// file's name, is selected; else the item of the stored tag.
void NPreferences::FillRingTone()
{
    QComboBox* popup = iUi->iRingTone;
    const QSignalBlocker block(popup);
    const int stored = static_cast<int>(iDefaults.Integer("ringTone", 1));
    const std::optional<std::string> file = NPrefs::RingToneName(iDefaults);
    if (stored == 2 && file) {
        // This method runs several times on the same popup, so an earlier tag 2 item is removed to
        // avoid a duplicate.
        const int old = popup->findData(2);
        if (old >= 0) popup->removeItem(old);
        popup->insertItem(1, QString::fromStdString(iDefaults.String("ringToneName")), 2);
        popup->setCurrentIndex(1);
        return;
    }
    // 2 without its file falls back to the default sound, 1.
    SelectData(popup, stored == 2 ? 1 : stored);
    // A stored 0 would select the chooser entry, which is no sound, so the default is selected
    // instead.
    if (CurrentTag(popup) == 0) SelectData(popup, 1);
}

void NPreferences::FillControls()
{
    NPrefs& p = iPrefs;
    FillChecks(this, p, kDisplayChecks);
    SelectTag(iUi->iDefSiteSwitch, p.Stored(NPrefs::I::kOnStartup));
    FillChecks(this, p, kFavouriteChecks);

    // Sharing.
    iUi->iShIP->setText(QString::fromStdString(p.CtCIP().value_or("")));
    iUi->iShLogFold->setText(QString::fromStdString(p.CtCHomeDir().value_or("")));
    SetCheckState(iUi->iShChroot, p.CtCChroot());
    SetCheckState(iUi->iShAllow, p.Stored(NPrefs::B::kCtCAllow));
    iUi->iCTCPort->setText(QString::number(p.CtCPort()));
    iUi->iCTC1Port->setText(QString::number(p.CtC1Port()));
    iUi->iPABPort->setText(QString::number(p.PABPort()));
    PortLabels();
    const std::string user = p.CtCUser().value_or("");
    // The box is not stored by itself: a user name that is not empty means a user is required.
    // Without one, name and password are both shown empty.
    SetCheckState(iUi->iShResUser, !user.empty());
    iUi->iShUser->setText(user.empty() ? QString() : QString::fromStdString(user));
    iUi->iShPass->setText(user.empty() ? QString() : QString::fromStdString(p.CtCPass()));

    SelectTag(iUi->iStartWith, p.Stored(NPrefs::I::kStartWith));
    SelectTag(iUi->iToolSelect, p.Stored(NPrefs::I::kToolSelect));
    // The stored flag becomes a radio tag: true selects 1, false 2.
    SelectTag(iUi->iDoubleDef, p.Stored(NPrefs::B::kDownDefFolder) ? 1 : 2);
    DoubleRemoteClick();
    ShReqUser();
    ShAllow(nullptr);
    // The default-handler box stays as the layout has it.
    FillRingTone();

    // The transfer check boxes and fields.
    FillChecks(this, p, kLinkChecks);
    FillChecks(this, p, kOtherChecks);
    // The field counts in kSegmentUnit, so the stored size is divided for display.
    iUi->iSegSize->setText(QString::number(p.MinSegmentSize() / NPrefs::kSegmentUnit));
    iUi->iConnRetry->setText(QString::number(p.Stored(NPrefs::I::kConnRetry)));
    iUi->iConnRetryDelay->setText(QString::number(p.Stored(NPrefs::I::kConnRetryDelay)));
    SetSound(0);
    // Runs after SetSound(0), so the popup ends up enabled only if both boxes are checked.
    SetSound(2);
    iUi->iDefActionFor->setText(QString::fromStdString(p.DefActionFor().value_or("")));

    const int local = p.DblClickFile();
    // The stored action counts from 1 and the popup from 0: 3 selects index 2, 0 or less selects
    // index 0, and a number past the end selects the last item.
    iUi->iLocAct->setCurrentIndex(std::clamp(local > 0 ? local - 1 : 0, 0, iUi->iLocAct->count() - 1));
    DoubleActionSelection(iUi->iLocAct);
    // Unlike the local action, this one is matched by item value and not by position.
    SelectData(iUi->iRemAct, p.DblClickRFile());
    DoubleActionSelection(iUi->iRemAct);

    iUi->iTMDefDownFold->setText(QString::fromStdString(p.DefDownPath().value_or("")));
    iUi->iTMMaxFiles->setText(QString::number(p.Stored(NPrefs::I::kNumOfTMAuto6)));
    EnableSD();
    MakeDefAction();
    CacheFolders();

    // The pane columns and fonts.
    FillChecks(this, p, kColumnChecks);
    const NFont left = p.LBrwsFont(), right = p.RBrwsFont();
    // The members keep name and size apart, as ChooseFont needs them; the fields only show them
    // joined.
    iLeftFont = left.iName;
    iLeftSize = left.iSize;
    iRightFont = right.iName;
    iRightSize = right.iSize;
    iUi->iFont1->setText(FontText(iLeftFont, iLeftSize));
    iUi->iFont2->setText(FontText(iRightFont, iRightSize));
    FillBoundDefaults();
}

void NPreferences::FillBoundDefaults()
{
    for (const char* key : kBoundChecks)
        SetCheckState(findChild<QAbstractButton*>(QString::fromLatin1(BoundCheckName(key))),
                      iDefaults.Bool(key));
    for (const BoundPopup& popup : kBoundPopups)
        SelectData(findChild<QComboBox*>(QString::fromLatin1(popup.key)),
                   static_cast<int>(iDefaults.Integer(popup.key)));
    // The default is a number and the box shows on or off: values below kDragHintsOff count as on.
    SetCheckState(iUi->dragPopup, iDefaults.Integer("dragPopup") < kDragHintsOff);
    // The spin box holds the value within its own range.
    iUi->mtmGroupSize->setValue(static_cast<int>(iDefaults.Integer("mtmGroupSize", 1)));
}
