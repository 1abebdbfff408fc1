#pragma once
// The preferences window: eight panes chosen in a row of buttons
// ("wenxprefstool") over a stack sized to the pane shown. Opening fills every
// control from the preference store; a few controls act at once (sounds,
// sharing, folder and font choosers); closing stores every control back
// (with the clamps of the number fields), commits the controls bound to
// registered defaults, writes the store, and half a second later the
// fan-out brings the open documents in line (RefreshBrowsers with the
// change mask). The controller deletes itself 0.1 s after its window closes.
//
// One window at a time: Show and ShowPanel bring an open one to the front.
#include <QDialog>
#include <QPointer>

#include <memory>
#include <optional>
#include <string>

#include "platform/ui/PSound.h"

class NNewAddrBook;
class NPrefs;
class NPrefsEditors;
class NPrefsLanguage;
class NPrefsReportMail;
class NPrefsSshKeys;
class NPrefsTextExt;
class NPrefsUploadTarget;
class QAbstractButton;
class QButtonGroup;
class QComboBox;
class QFileDialog;
class QFontDialog;
class QLineEdit;
class QWidget;

namespace Ui {
class Preferences;
}
namespace tarvo::foundation {
class UserDefaults;
}

class NPreferences : public QDialog {
public:
    enum { kPaneCount = 8, kKeysPane = 7 };

    // book: the address book whose servers and paths the upload target
    // offers; null: the running program's.
    NPreferences(NPrefs& prefs, tarvo::foundation::UserDefaults& defaults, QWidget* parent = nullptr,
                 NNewAddrBook* book = nullptr);
    ~NPreferences() override;

    // Class forms (the menu command and the key choosers): the one window,
    // opened when needed, on the pane given (after 0.1 s).
    static NPreferences* Show();
    static NPreferences* ShowPanel(int pane);
    // The window open now, or null.
    static NPreferences* Current();

    // Opens the window (fills every control); a pane is selected 0.1 s later.
    void OpenPanel(std::optional<int> pane);
    void SelectTab(int pane);
    // Switches panes; a pane outside 0...7 or the one shown changes nothing.
    void tact(int pane);
    int ShownPane() const;
    // The size the window needs to show view (the other panes take no room).
    QSize SizeToContain(QWidget* view);
    // Room for the largest pane: going from pane to pane moves nothing.
    void SizeToFitEveryPane();

    // Stores every control, commits the bound defaults, writes the store and
    // schedules the fan-out (0.5 s).
    void ClosePanel();
    // The fan-out after a close: the history log, the extension switch, the
    // change mask to every document.
    static void PreferencesSaved(NPrefs& prefs, tarvo::foundation::UserDefaults& defaults);

    // Font marks: field n (1 left, 2 right) bracketed, the other plain; 0
    // unmarks both.
    void SetActiveFont(int n);
    QLineEdit* TextFieldForId(int n) const;

    // Chooses the folder for the download field (tag 1) or the shared folder.
    void SetFolder(int tag);
    // The desktop's ftp handler shown in pane 0; answers its desktop id
    // (empty when none).
    std::string ShowHelper();
    // On: this program handles ftp links; off: the file manager (or the
    // handler we replaced).
    void SetHelper(bool on);
    // "Show the Tips Again": the first-time tips show again, and are saved so.
    void ResetTutorial();

    Ui::Preferences* Form() const { return iUi.get(); }
    QWidget* PaneView(int pane) const;

    // The application controller's ports (NMainRdv.cpp); the sharing server
    // never starts here.
    static int CurrentCtCPort();
    static int CurrentCtC1Port();
    static int CurrentPABPort();

private:
    // NPreferences.cpp: the window, its panes and its lifetime.
    void SetupToolbar();
    void SetTitleFor(int pane);
    void HideControlsNotOffered();
    void WindowWillClose();
    // NPreferencesFill.cpp: opening.
    void FillControls();
    void FillPopups();
    void FillBoundDefaults();
    void FillRingTone();
    // NPreferencesStore.cpp: closing.
    void StoreControls();
    void CommitBoundDefaults();
    void StoreCtCParams();
    // NPreferencesBoxes.cpp: the boxes that keep their own state.
    void SetupBoxes(NNewAddrBook* book);
    void FillBoxes();
    // NPreferencesActions.cpp: controls that act at once.
    void ConnectActions();
    void DoubleActionSelection(QComboBox* popup);
    void DoubleRemoteClick();
    void EnableSD();
    void MakeDefAction();
    void CacheFolders();
    void ShReqUser();
    void ShAllow(QObject* sender);
    void RstCtCSrv();
    void PortLabels();
    void SetSound(int tag);
    void SoundAction(int index);
    void RingChosen(const QString& path);
    void ChooseFont(int n);
    void NumberFieldChanged(QLineEdit* field, int min, int max);

    std::unique_ptr<Ui::Preferences> iUi;
    NPrefs& iPrefs;
    tarvo::foundation::UserDefaults& iDefaults;
    NPrefsEditors* iEditors = nullptr;
    NPrefsLanguage* iLanguage = nullptr;
    NPrefsUploadTarget* iUploadTarget = nullptr; // none without an address book
    NPrefsTextExt* iTextExt = nullptr;
    NPrefsSshKeys* iSshKeys = nullptr;
    NPrefsReportMail* iReportMail = nullptr;
    std::string iSndPath;
    PSound iSound;
    std::string iLeftFont, iRightFont;
    double iLeftSize = 12, iRightSize = 12;
    QButtonGroup* iPaneButtons = nullptr;
    QPointer<QFontDialog> iFontPanel;
    QPointer<QFileDialog> iPanel;
    bool iClosed = false;
};
