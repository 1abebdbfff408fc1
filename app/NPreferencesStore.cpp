// Closing the preferences window: every control into the store, the bound
// defaults committed, the store written, and the fan-out.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QTimer>

#include "GDriveExtension.h"
#include "MyDocumentController.h"
#include "NMain.h"
#include "NPreferences.h"
#include "NPreferencesParts.h"
#include "NPrefs.h"
#include "NPrefsEditors.h"
#include "NPrefsReportMail.h"
#include "NPrefsTextExt.h"
#include "NPrefsUploadTarget.h"
#include "UserDefaults.h"
#include "platform/ui/WyBlkWindow.h"
#include "ui_Preferences.h"
#include "NFormat.h"

using namespace prefs_parts;

namespace {

// The boxes are looked up by object name. A check whose box the window does not have is skipped,
// and its stored value stays as it was.
template <size_t N> void StoreChecks(const QWidget* window, NPrefs& prefs, const StoreCheck (&checks)[N])
{
    for (const StoreCheck& check : checks)
        if (auto* box = window->findChild<QAbstractButton*>(QString::fromLatin1(check.name)))
            check.set(prefs, box->isChecked());
}

std::string FieldText(const QLineEdit* field)
{
    return field->text().toStdString();
}

} // namespace

// Gathers everything while the widgets still exist, saves, and only then schedules
// PreferencesSaved, which works on the saved values and touches no control of this window.
void NPreferences::ClosePanel()
{
    NPrefs& p = iPrefs;
    // Comes before the first setter, so the mask PreferencesSaved reads later starts from this
    // close.
    p.ClearRefresh();
    // Has to come before the first read, as the text of a table cell still being edited reaches
    // its item only when editing ends.
    setFocus(); // ends editing
    CommitBoundDefaults();
    StoreChecks(this, p, kDisplayChecks);
    StoreChecks(this, p, kLinkChecks);
    iEditors->StoreTable();
    if (iUploadTarget) iUploadTarget->StoreServer();
    // A stored value no radio button shows stays as it is.
    auto tagOr = [](const QWidget* group, int stored) {
        // With nothing checked SelectedTag gives -1, so a stored 7 is written back as 7; with the
        // button of tag 2 checked, 2 is stored.
        const int tag = SelectedTag(group);
        return tag < 0 ? stored : tag;
    };
    p.SetOnStartup(tagOr(iUi->iDefSiteSwitch, p.Stored(NPrefs::I::kOnStartup)));
    p.SetShowPer(iUi->iShowHidden->isChecked());
    p.SetStartWith(tagOr(iUi->iStartWith, p.Stored(NPrefs::I::kStartWith)));
    p.SetToolSelect(tagOr(iUi->iToolSelect, p.Stored(NPrefs::I::kToolSelect)));
    // Without the fallback used above: any tag other than 1, and no checked button too, stores
    // false.
    p.SetDownDefFolder(SelectedTag(iUi->iDoubleDef) == 1);
    StoreChecks(this, p, kFavouriteChecks);
    StoreCtCParams();
    if (iUploadTarget) iUploadTarget->StorePath();
    StoreControls();
    p.Save();

    // The fan-out outlives this window (deleted 0.1 s after closing).
    tarvo::foundation::UserDefaults* defaults = &iDefaults;
    // The lambda holds no pointer to this window, only to the defaults, which must therefore
    // outlive it by half a second. The store is asked for afresh and the step is dropped when
    // there is none.
    QTimer::singleShot(500, &MyDocumentController::Shared(), [defaults] {
        if (NPrefs* prefs = NPrefs::Shared()) PreferencesSaved(*prefs, *defaults);
    });
    // A changed sharing permission would start or stop the sharing server,
    // which never runs here (CtCAllow answers NO).
}

void NPreferences::StoreControls()
{
    NPrefs& p = iPrefs;
    StoreChecks(this, p, kOtherChecks);
    // Typed 0...9999 in units of 512 KiB, multiplied in 64 bits.
    p.SetMinSegmentSize(static_cast<int64_t>(ClampedField(iUi->iSegSize, 0, 9999)) * NPrefs::kSegmentUnit);
    // The clamp also settles bad input: 1200 is stored as 999, and text that is no number as 0.
    p.SetConnRetry(ClampedField(iUi->iConnRetry, 0, 999));
    p.SetConnRetryDelay(ClampedField(iUi->iConnRetryDelay, 0, 999));
    p.SetSound(iSndPath);
    iTextExt->Store();
    iReportMail->Store();
    // No editor is stored as an empty string.
    p.SetEditor(iEditors->LastUserEditor().value_or(std::string()));
    p.SetDefActionFor(FieldText(iUi->iDefActionFor));
    // The first item, index 0, is stored as 1 and the second as 2.
    p.SetDblClickFile(iUi->iLocAct->currentIndex() + 1);
    p.SetDblClickRFile(CurrentTag(iUi->iRemAct));
    p.SetDefDownPath(FieldText(iUi->iTMDefDownFold));
    // The lower bound is 1, so an empty field, which counts as 0, stores 1.
    p.SetMaxNumOfAutoTransfer(ClampedField(iUi->iTMMaxFiles, 1, 99));
    StoreChecks(this, p, kColumnChecks);
    // Only font and size come from this window; the colour is read from the store and passed back
    // unchanged.
    p.SetLBrwsFont(iLeftFont, iLeftSize, p.LocalTColor());
    p.SetRBrwsFont(iRightFont, iRightSize, p.RemoteTColor());
}

void NPreferences::StoreCtCParams()
{
    NPrefs& p = iPrefs;
    p.SetCtCIP(FieldText(iUi->iShIP));
    p.SetCtCHomeDir(FieldText(iUi->iShLogFold));
    p.SetCtCChroot(iUi->iShChroot->isChecked());
    p.SetCtCAllow(iUi->iShAllow->isChecked());
    p.SetCtCPort(ClampedField(iUi->iCTCPort, 0, 65535));
    p.SetCtC1Port(ClampedField(iUi->iCTC1Port, 0, 65535));
    p.SetPABPort(ClampedField(iUi->iPABPort, 0, 65535));
    // The two fields count only while the box is checked. Otherwise an empty user is stored
    // whatever the field shows.
    if (iUi->iShResUser->isChecked()) {
        p.SetCtCUser(FieldText(iUi->iShUser));
        p.SetCtCPass(FieldText(iUi->iShPass));
    } else {
        p.SetCtCUser(std::string());
    }
}

// The controls bound to registered defaults reach the user defaults now,
// not while the window is open; a value that did not change is not stored.
void NPreferences::CommitBoundDefaults()
{
    auto setInt = [this](const char* key, int64_t value) {
        if (iDefaults.Integer(key) != value) iDefaults.SetInteger(key, value);
    };
    for (const char* key : kBoundChecks) {
        auto* box = findChild<QAbstractButton*>(QString::fromLatin1(BoundCheckName(key)));
        if (box && iDefaults.Bool(key) != box->isChecked()) iDefaults.SetBool(key, box->isChecked());
    }
    for (const BoundPopup& popup : kBoundPopups)
        setInt(popup.key, CurrentTag(findChild<QComboBox*>(QString::fromLatin1(popup.key))));
    // The box shows whether hints still appear, while the default holds a counter, so it is
    // written only when the two disagree. With 3 stored and the box checked the count stays 3;
    // unchecked, it becomes 6. With 6 stored and the box checked, it starts again at 0.
    const bool hints = iDefaults.Integer("dragPopup") < kDragHintsOff;
    if (iUi->dragPopup->isChecked() != hints) setInt("dragPopup", hints ? kDragHintsOff : 0);
    setInt("mtmGroupSize", iUi->mtmGroupSize->value());
}

// Runs from a timer after the window may be gone, so it takes all it needs from its arguments and
// the shared objects.
void NPreferences::PreferencesSaved(NPrefs& prefs, tarvo::foundation::UserDefaults& defaults)
{
    if (NMain* main = NMain::Shared()) {
        main->HistoryLog().PreferencesSaved();
        main->StatusIcon().GetSettings();
        if (prefs.PAB())
            main->StartPublishingAB(true);
        else
            main->StopPublishingAB(true);
    }
    bool listChanged = GDriveExtension::SetSetExtension(defaults.Bool("showFileExt"));
    if (!listChanged)
        listChanged = defaults.Integer("picturePreview") != prefs.PicturePreview() ||
                      defaults.Integer("colorTags") != prefs.ColorTags();
    const bool titles = defaults.Bool("showTitlebar");
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<WyBlkWindow*>(widget)) window->SetTitleVisibility(titles);
    // The bit must be added before the mask is read on the next line, or the documents would not
    // get it.
    if (listChanged) prefs.AddRefresh(0x1);
    const uint32_t mask = prefs.Refresh();
    for (MyDocument* document : MyDocumentController::Shared().documents())
        document->RefreshBrowsers(mask);
}
