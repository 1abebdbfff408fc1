// The preferences window, its panes and its lifetime.
#include "NPreferences.h"

#include <algorithm>

#include <QApplication>
#include <QButtonGroup>
#include <QFileDialog>
#include <QFontDialog>
#include <QIcon>
#include <QScreen>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QtDebug>

#include "NAppHelp.h"
#include "NMain.h"
#include "NPreferencesParts.h"
#include "NPrefs.h"
#include "UserDefaults.h"
#include "ui_Preferences.h"
#include "NFormat.h"

namespace {

// Builds the preferences window, switches between its panes, sizes it and ends its life. Show
// reuses the visible window held in gCurrent or makes a new one, and OpenPanel then fills the
// controls, shows the window, measures the panes and restores the last tab. One number serves as
// button id, stack page index and kPanes index, so tact can take it from a click and change page,
// title, focus and the remembered tab. When the dialog finishes, WindowWillClose stores the
// controls and schedules deletion, so a closed window is replaced by a new one and not shown
// again.
struct SPane {
    const char* identifier;
    const char* label;
    const char* title; // also the tool tip
    const char* image;
    const char* firstResponder; // none: ""
};
// Indexed by pane number, so the rows must stay in the order of the pages in iPanes and of the
// iPaneButtonN buttons.
const SPane kPanes[NPreferences::kPaneCount] = {
    {"PrefsMis", "Misc", "PrMisc", "general", ""},
    {"PrefsBro", "Browser", "PrBrowser", "browser", ""},
    {"PrefsFTP", "FTP", "PrFTP", "ftppref", "iConnRetry"},
    {"PrefsTrans", "Transfer", "PrTrans", "transfer", "iTxtCre"},
    {"PrefsTM", "Actions", "PrActions", "action", ""},
    {"PrefsAct", "PrTM", "EditMgr", "transmgr", "iDefActionFor"},
    {"PrefsFon", "Notif", "PrNotif", "prnotif", "iTMMaxFiles"},
    {"PrefsKeys", "SshKeys", "PrKeys", "prsshkeys", "iShIP"},
};

// Set by OpenPanel when the window opens and cleared by WindowWillClose; as a QPointer it also
// turns null if the window is destroyed another way.
QPointer<NPreferences> gCurrent;

// Controls whose settings nothing in the program reads: the sharing server
// (no server ships with the program; publishing the address book stays),
// quick connect at start, the text type of downloads (file type codes mean
// nothing here) and segments in the queue. They are not shown; their stored
// values are kept as they are.
const char* const kNotOffered[] = {
    "iShowQuick",     "iSetTxt",      "iSegmentsInTM", "iShAllow",      "iShIPLabel", "iShIP",
    "iShFoldLabel",   "iShLogFold",   "iShLogFoldBtn", "iShChroot",     "iShResUser", "iShUserLabel",
    "iShUser",        "iShPassLabel", "iShPass",       "iCTCPortLabel", "iCTCPort",   "iCTCPort0",
    "iCTC1PortLabel", "iCTC1Port",    "iCTC1Port0",    "iShSetBtn",
};

} // namespace

NPreferences::NPreferences(NPrefs& prefs, tarvo::foundation::UserDefaults& defaults, QWidget* parent,
                           NNewAddrBook* book)
    : QDialog(parent), iUi(std::make_unique<Ui::Preferences>()), iPrefs(prefs), iDefaults(defaults)
{
    iUi->setupUi(this);
    setModal(false);
    SetupToolbar();
    SetupBoxes(book);
    // The popups get their items before ConnectActions: adding the first item moves the index from
    // -1 to 0, which would otherwise run the handlers on a half-built form. FillRingTone needs
    // these items too.
    FillPopups();
    FillRingTone();
    ConnectActions();
    HideControlsNotOffered();
    connect(this, &QDialog::finished, this, [this] { WindowWillClose(); });
}

void NPreferences::HideControlsNotOffered()
{
    for (const char* name : kNotOffered)
        if (QWidget* control = findChild<QWidget*>(QString::fromLatin1(name))) control->hide();
}

// Defined here because the unique_ptr needs the complete Ui::Preferences to delete it, and the
// header only forward-declares that class.
NPreferences::~NPreferences()
{
    iSound.Stop();
}

NPreferences* NPreferences::Current()
{
    return gCurrent.data();
}

NPreferences* NPreferences::Show()
{
    if (gCurrent && gCurrent->isVisible()) {
        // With no pane given, OpenPanel on a visible window skips the filling, so edits not yet
        // stored survive; it is just brought to the front.
        gCurrent->OpenPanel(std::nullopt);
        return gCurrent;
    }
    NPrefs* prefs = NPrefs::Shared();
    if (!prefs) {
        qWarning("Failed to load Preferences: no preference store");
        PSound::Beep();
        return nullptr;
    }
    NMain* main = NMain::Shared();
    auto* window =
        new NPreferences(*prefs, main ? main->Defaults() : tarvo::foundation::UserDefaults::Standard());
    window->OpenPanel(std::nullopt);
    return window;
}

NPreferences* NPreferences::ShowPanel(int pane)
{
    NPreferences* window = Show();
    // The window is the timer's context object, so the call is dropped if the window is destroyed
    // before the 0.1 s are over.
    if (window) QTimer::singleShot(100, window, [window, pane] { window->SelectTab(pane); });
    return window;
}

QWidget* NPreferences::PaneView(int pane) const
{
    return pane >= 0 && pane < kPaneCount ? iUi->iPanes->widget(pane) : nullptr;
}

int NPreferences::ShownPane() const
{
    return iUi->iPanes->currentIndex();
}

void NPreferences::SetupToolbar()
{
    iPaneButtons = new QButtonGroup(this);
    iPaneButtons->setExclusive(true);
    for (int i = 0; i < kPaneCount; ++i) {
        // The form has to hold iPaneButton0 to iPaneButton7, since the pointer is used at once.
        auto* button = findChild<QToolButton*>(QStringLiteral("iPaneButton%1").arg(i));
        const SPane& pane = kPanes[i];
        button->setText(L(pane.label));
        button->setToolTip(L(pane.title));
        button->setIcon(prefs_parts::PaneIcon(NAppHelp::ThemeButtonFileName(pane.image, true)));
        button->setIconSize(QSize(32, 32));
        button->setProperty("identifier", QString::fromLatin1(pane.identifier));
        iPaneButtons->addButton(button, i);
    }
    // idClicked reports clicks and not setChecked, so tact can check a button without calling
    // itself again.
    connect(iPaneButtons, &QButtonGroup::idClicked, this, [this](int pane) { tact(pane); });
}

void NPreferences::OpenPanel(std::optional<int> pane)
{
    if (!isVisible()) {
        gCurrent = this;
        iPrefs.SetPicturePreview(iDefaults.Integer("picturePreview"));
        iPrefs.SetColorTags(iDefaults.Integer("colorTags"));
        iSndPath = iPrefs.Sound().value_or(std::string());
        FillControls();
        FillBoxes();
        // As unsigned, a negative tab becomes a huge number, so one comparison catches both ends:
        // -1 and 8 are both reset to 0, while 7 stays.
        if (static_cast<unsigned>(iPrefs.LastTab()) >= static_cast<unsigned>(kPaneCount))
            iPrefs.SetLastTab(0);
        iUi->iPanes->setCurrentIndex(0);
        show();
        SizeToFitEveryPane();
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect room = screen->availableGeometry();
            const QPoint corner = room.center() - QPoint(width() / 2, height() / 2);
            // Centred, but never above the usable area: with room from y = 30 and 700 high, a
            // window 760 high would start at 379 - 380 = -1 and is moved to 30.
            move(corner.x(), std::max(corner.y(), room.top()));
        }
        const int last = iPrefs.LastTab();
        if (last != 0) {
            tact(last);
        } else {
            // The stack already shows pane 0, so tact(0) would return before setting the title;
            // title and button are set here instead.
            SetTitleFor(0);
            iPaneButtons->button(0)->setChecked(true);
        }
    }
    raise();
    activateWindow();
    if (pane) QTimer::singleShot(100, this, [this, p = *pane] { SelectTab(p); });
}

void NPreferences::SelectTab(int pane)
{
    tact(pane);
    if (QAbstractButton* button = iPaneButtons->button(pane)) button->setChecked(true);
}

void NPreferences::tact(int pane)
{
    // The font panel goes with pane 4; closing it also removes the bracket mark through its
    // finished handler.
    if (pane != 4 && iFontPanel) iFontPanel->close();
    QWidget* view = PaneView(pane);
    if (!view || pane == ShownPane()) {
        // Clicking the shown pane changes no page but keeps its button checked; a number outside
        // the range has no view and does nothing.
        if (view) iPaneButtons->button(pane)->setChecked(true);
        return;
    }
    iPrefs.SetLastTab(pane);
    iUi->iPanes->setCurrentIndex(pane);
    SizeToContain(view);
    QWidget* first = view->findChild<QWidget*>(QString::fromLatin1(kPanes[pane].firstResponder));
    // A control hidden by HideControlsNotOffered must not take the focus: pane 7 names iShIP,
    // which is in that list.
    if (first && first->isVisibleTo(view)) first->setFocus();
    if (pane == 4) SetActiveFont(0);
    SetTitleFor(pane);
    iPaneButtons->button(pane)->setChecked(true);
}

void NPreferences::SetTitleFor(int pane)
{
    setWindowTitle(L(kPanes[pane].title));
}

QSize NPreferences::SizeToContain(QWidget* view)
{
    for (int i = 0; i < kPaneCount; ++i) {
        QWidget* page = PaneView(i);
        // The stacked layout counts an Ignored page as zero in its size hint, so only the page of
        // view decides the size.
        page->setSizePolicy(page == view ? QSizePolicy::Preferred : QSizePolicy::Ignored,
                            page == view ? QSizePolicy::Preferred : QSizePolicy::Ignored);
    }
    iUi->iPanes->layout()->invalidate();
    iUi->iPanes->updateGeometry();
    layout()->invalidate();
    layout()->activate();
    QSize size = layout()->sizeHint().expandedTo(layout()->minimumSize());
    // Wrapped labels (the text-extension list) ask for their height at the
    // width the pane gets, not at their own narrow guess.
    if (view && view->hasHeightForWidth()) {
        const QMargins margins = layout()->contentsMargins();
        // Everything in the height that is not the stack. With a hint of 500 and a stack of 420,
        // chrome is 80; a pane needing 450 at this width gives 530.
        const int chrome = size.height() - iUi->iPanes->sizeHint().height();
        const int pane = view->heightForWidth(size.width() - margins.left() - margins.right());
        size.setHeight(std::max(chrome + pane, layout()->minimumSize().height()));
    }
    return size;
}

void NPreferences::SizeToFitEveryPane()
{
    // Each pane measured as it shows, with the style's fonts and margins.
    const int shown = ShownPane();
    // Both start at (-1, -1), so the first pane's size is taken whole; after that width and height
    // grow separately: 600x400 and 500x450 give 600x450.
    QSize size, least;
    for (int i = 0; i < kPaneCount; ++i) {
        iUi->iPanes->setCurrentIndex(i);
        size = size.expandedTo(SizeToContain(PaneView(i)));
        least = least.expandedTo(layout()->minimumSize());
    }
    // The loop moved the stack directly, without tact, so the remembered tab is untouched; the
    // page and its size policies are now put back.
    iUi->iPanes->setCurrentIndex(shown);
    SizeToContain(PaneView(shown));
    setMinimumSize(layout()->minimumSize());
    // Never more than the screen has room for (the title bar's height
    // allowed for, window managers place the frame differently).
    if (QScreen* screen = this->screen()) {
        const QRect room = screen->availableGeometry();
        // The frame may not be known yet, which makes the difference 0; 32 is then assumed.
        const int frame = std::max(frameGeometry().height() - geometry().height(), 32);
        size = size.boundedTo(QSize(room.width(), room.height() - 2 * frame));
    }
    // A screen smaller than a pane's least size: the window still fits every pane.
    resize(size.expandedTo(least));
}

void NPreferences::WindowWillClose()
{
    // Keeps a second finished signal from storing the controls twice.
    if (iClosed) return;
    iClosed = true;
    // Closed before ClosePanel, so that SetActiveFont(0) has taken the brackets off the font
    // fields when the controls are stored.
    if (iFontPanel) iFontPanel->close();
    if (iPanel) iPanel->close();
    iSound.Stop();
    ClosePanel();
    // Another window may have become current meanwhile; its pointer must stay.
    if (gCurrent == this) gCurrent = nullptr;
    QTimer::singleShot(100, this, [this] { deleteLater(); });
}
