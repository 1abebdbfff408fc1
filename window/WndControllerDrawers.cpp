// The drawers of a connection window and their grips.
#include <QFrame>
#include <QSplitter>
#include <QTextEdit>
#include <QVBoxLayout>

#include "platform/foundation/UserDefaults.h"
#include "platform/ui/PDelayedCalls.h"
#include "platform/ui/ScreenPlacement.h"
#include "services/NDemo.h"
#include "services/NPrefs.h"
#include "viewers/NRawTextView.h"
#include "window/NDrawerContent.h"
#include "window/WndController.h"

using tarvo::foundation::UserDefaults;

namespace {
// How the views follow a resize of the window.
constexpr int kSplitResting = NDrawerContent::kWidthSizable | NDrawerContent::kHeightSizable;  // 18
// Frees the room to the right, so the address book stays at the left edge with its width and
// follows the height.
constexpr int kABResting = NDrawerContent::kMaxXMargin | NDrawerContent::kHeightSizable;       // 20
// The mirror image: the room to the left is free, so the preview stays at the right edge.
constexpr int kPreviewResting = NDrawerContent::kMinXMargin | NDrawerContent::kHeightSizable;  // 17
// The margin names count y upwards, while frames here count it downwards. kMaxYMargin therefore
// frees the room above, and the transfers drawer stays at the bottom.
constexpr int kTransfersResting = NDrawerContent::kWidthSizable | NDrawerContent::kMaxYMargin; // 34
// kMinYMargin frees the room below, so the view keeps its top and height and only its width
// follows.
constexpr int kKeepTopAndHeight = NDrawerContent::kWidthSizable | NDrawerContent::kMinYMargin; // 10
constexpr int kABKeepsHeight = NDrawerContent::kMaxXMargin | NDrawerContent::kMinYMargin;      // 12
constexpr int kPreviewKeepsHeight = NDrawerContent::kMinXMargin | NDrawerContent::kMinYMargin; // 9
constexpr int kAllSizable = kSplitResting;                                                     // 18

// The least height left for the panes; an open transfers drawer comes on top of it.
constexpr int kMinContentHeight = 220;
// Also the threshold in RestoreDrawers: a saved width not above it is ignored.
constexpr int kMinPreviewWidth = 180;
constexpr int kMinTransfersHeight = 180;
constexpr int kMinABWidth = 150;

// The format must hold exactly one number: "PVDrawer%d" with 3 gives "PVDrawer3". Text beyond 63
// characters is cut off.
std::string Key(const char* format, uint32_t n)
{
    char buffer[64];
    snprintf(buffer, sizeof buffer, format, n);
    return buffer;
}

// Tells the delayed calls of one drawer apart from the other drawers'.
const void* DrawerKey(int id)
{
    // Only the addresses matter, not the values. The array is static so that scheduling and
    // cancelling get the same address for the same drawer.
    static const int keys[5] = {};
    return &keys[id & 4 ? 4 : id & 2 ? 2 : 1];
}

QFrame* DrawerFrame(const char* name, QWidget* parent, const QSize& size)
{
    auto* frame = new QFrame(parent);
    frame->setObjectName(QString::fromLatin1(name));
    frame->setFrameShape(QFrame::StyledPanel);
    frame->resize(size);
    // A drawer stays hidden until ToggleDrawer opens it.
    frame->hide();
    return frame;
}
} // namespace

void WndController::BuildDrawers()
{
    iABDrawer = DrawerFrame("ABDrawerView", iContent, QSize(200, 400));
    iPVQLNew = DrawerFrame("PreviewView", iContent, QSize(260, 400));
    iMTMDrawer = DrawerFrame("MTMDrawerView", iContent, QSize(iContent->ContentSize().width(), 200));
    auto* layout = new QVBoxLayout(iMTMDrawer);
    layout->setContentsMargins(2, 2, 2, 2);
    iTextView = new QTextEdit(iMTMDrawer);
    iTextView->setObjectName(QStringLiteral("TraceDrawerText"));
    iTextView->setReadOnly(true);
    iTextView->setLineWrapMode(QTextEdit::NoWrap);
    iTextView->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    iConsole = new NRawTextView(iMTMDrawer);
    iConsole->setObjectName(QStringLiteral("RawConsoleText"));
    auto* split = new QSplitter(Qt::Horizontal, iMTMDrawer);
    split->addWidget(iTextView);
    split->addWidget(iConsole);
    layout->addWidget(split);
    BuildPreview();
    // The grips are centred on the split view or the content, so they are placed again when the
    // split view's frame changes. The test keeps frame changes of other views, the grips included,
    // from starting this.
    connect(iContent, &NDrawerContent::FrameChanged, this, [this](QWidget* view) {
        if (view == iSplit) FrameDidChangeNotification();
    });
}

QWidget* WndController::DrawerView(int id) const
{
    switch (id) {
    case WndDrawerPreview:
        // The preview drawer can hold different views, so the current one is asked for; the other
        // two drawers are fixed.
        return CurrentPVViewObject();
    case WndDrawerAddressBook:
        return iABDrawer;
    case WndDrawerTransfers:
        return iMTMDrawer;
    default:
        return nullptr;
    }
}

NResizeImageView* WndController::ResizeMarker(int id) const
{
    const auto it = iResizeMarkers.find(id);
    return it == iResizeMarkers.end() ? nullptr : it->second.data();
}

// Adds the widths of the open side drawers to the width the panes need. With 600 for the panes, a
// preview of 260 and an address book of 200, the result is 1060.
int WndController::MinWndSizeFor(int width) const
{
    if (iDrawerState & WndDrawerPreview) width += iContent->Frame(CurrentPVViewObject()).width();
    if (iDrawerState & WndDrawerAddressBook) width += iContent->Frame(iABDrawer).width();
    return width;
}

void WndController::SetMinContentSize()
{
    // Two visible sides need 600, one alone 470.
    const int width = MinWndSizeFor(CollapsedSide() == WndCollapsedNone ? 600 : 470);
    int height = kMinContentHeight;
    // With a transfers drawer 200 high the minimum height is 220 + 200 = 420.
    if (iDrawerState & WndDrawerTransfers) height += iContent->Frame(iMTMDrawer).height();
    iContent->setMinimumSize(width, height);
}

// Tells whether the window itself changes its size for the drawer (true) or the split view gives
// or takes the room (false).
bool WndController::WindowModeFor(int id, bool opening, bool resizeWnd) const
{
    if (!resizeWnd) return false;
    // A maximized window cannot change its size either: like a full-screen
    // one it gives the drawer room inside.
    const bool fixed = isFullScreen() || isMaximized();
    // An unset default counts as on.
    if (UserDefaults::Standard().Bool("adjustWindow", true) && !fixed) return true;
    // From here on, closing leaves the window's size alone.
    if (!opening) return false;
    // Otherwise only a window too small for the drawer grows.
    const QSize content = iContent->ContentSize();
    if (id == WndDrawerTransfers)
        return content.height() < iContent->Frame(iMTMDrawer).height() + kMinContentHeight;
    const int panes = CollapsedSide() == WndCollapsedNone ? 600 : 470;
    const QWidget* view = id == WndDrawerPreview ? iPVQLNew : iABDrawer;
    // With both sides shown and a preview of 260 the limit is 860: a content width of 700 makes
    // the window grow, one of 900 does not.
    return content.width() < panes + iContent->Frame(view).width();
}

// Opens the drawer if it is closed and closes it if it is open. Either the window changes its size
// and the split view keeps its own, or the window stays and the split view pays for the drawer.
// iDrawerState is written only at the end, so the helpers called on the way still see the old
// state.
void WndController::ToggleDrawer(int id, bool resizeWnd)
{
    QWidget* view = DrawerView(id);
    if (!view) return;
    const int state = iDrawerState;
    const bool opening = (state & id) == 0;
    const QRect drawer = iContent->Frame(view);
    bool windowMode = WindowModeFor(id, opening, resizeWnd);
    if (windowMode && opening) {
        // A window with no room on its screen to grow gives the drawer room inside.
        const QSize grown =
            size() + (id == WndDrawerTransfers ? QSize(0, drawer.height()) : QSize(drawer.width(), 0));
        windowMode = ScreenPlacement::Fits(this, grown);
        // Remembered so that closing this drawer later does not shrink the window by room it never
        // added.
        if (!windowMode) iDrawersInside |= id;
    } else if (!opening && (iDrawersInside & id)) {
        windowMode = false;
    }
    // Cleared only after the test above has used it.
    if (!opening) iDrawersInside &= ~id;
    if (opening) {
        if (id == WndDrawerPreview)
            SwitchPVView(view);
        else if (id == WndDrawerAddressBook)
            SwitchABView(view);
        else
            SwitchMTMView(view);
        // The grip comes half a second later, which leaves the window time to take its new size.
        // The drawer's key lets RemoveResizeMarker cancel this call without touching those of the
        // other drawers.
        PDelayedCalls::Perform(
            this, "AddResizeMarker:", 0.5, [this, id] { AddResizeMarker(id); }, DrawerKey(id));
    } else {
        RemoveResizeMarker(id);
    }
    // The transfers drawer is left out: SwitchMTMView shows it, and both branches below remove it
    // on closing.
    if (id != WndDrawerTransfers) view->setVisible(opening);
    // These are the side drawers that were open before this call. A transfers drawer opening or
    // closing below them affects them too.
    QWidget* ab = (state & WndDrawerAddressBook) ? iABDrawer : nullptr;
    QWidget* preview = (state & WndDrawerPreview) ? iCurrentPVviewObject.data() : nullptr;
    if (windowMode) {
        // The window grows or shrinks by the drawer; the split view keeps its size.
        QRect frame = geometry();
        const QSize before = frame.size();
        if (id == WndDrawerTransfers) {
            frame.setHeight(frame.height() + (opening ? drawer.height() : -drawer.height()));
        } else {
            // The address book sits on the left, so the window's left edge moves along and the
            // panes stay where they are on the screen. A window at x 300 and 800 wide, opening a
            // drawer of 200, goes to x 100 and 1000 wide.
            frame.setWidth(frame.width() + (opening ? drawer.width() : -drawer.width()));
            if (id == WndDrawerAddressBook)
                frame.moveLeft(frame.x() + (opening ? -drawer.width() : drawer.width()));
        }
        // The split view keeps its size: it stays at the right edge, the left
        // edge or the top while the window changes.
        const int keep = id == WndDrawerAddressBook ? kPreviewResting
                         : id == WndDrawerPreview   ? kABResting
                                                    : kKeepTopAndHeight;
        // Must be set before the geometry changes, or the split view would stretch with the
        // window. WindowFinishedAnimation puts the resting masks back.
        iContent->SetMask(iSplit, keep);
        if (id == WndDrawerTransfers) {
            if (!opening) iContent->Remove(view);
            iContent->SetMask(ab, kABKeepsHeight);
            iContent->SetMask(preview, kPreviewKeepsHeight);
        }
        // A closing side drawer is taken out of the content only when the window has finished
        // shrinking.
        iFinishingIds |= opening ? 0 : id;
        // The window's change in size is applied to the content's size, which is what
        // WindowFinishedAnimation compares.
        const QSize target = iContent->ContentSize() + (frame.size() - before);
        PDelayedCalls::Perform(this, "WindowFinishedAnimation:", 0.1,
                               [this, target] { WindowFinishedAnimation(target, 0); });
        // It grows on its screen: moved back from an edge it would cross.
        setGeometry(opening ? ScreenPlacement::InsideOnScreen(this, frame) : frame);
    } else {
        // Only the split view gives the drawer its room, or takes it back.
        QRect split = iContent->Frame(iSplit);
        if (id == WndDrawerTransfers) {
            // A split view 600 high shrinks to 400 for a transfers drawer of 200 and gets the 200
            // back on closing. The open side drawers change by the same amount, so their bottoms
            // stay level with it.
            split.setHeight(split.height() + (opening ? -drawer.height() : drawer.height()));
            if (!opening) iContent->Remove(view);
            for (QWidget* side : {ab, preview})
                if (side) MoveView(side, drawer.height(), opening, true);
        } else {
            split.setWidth(split.width() + (opening ? -drawer.width() : drawer.width()));
            if (id == WndDrawerAddressBook)
                split.moveLeft(split.x() + (opening ? drawer.width() : -drawer.width()));
        }
        iContent->SetFrame(iSplit, split);
    }
    // On closing, the bit is known to be set, so the exclusive or clears it. The minimum size is
    // worked out from the new state, and listeners hear of it last.
    iDrawerState = opening ? state | id : state ^ id;
    SetMinContentSize();
    emit DrawersChanged(iDrawerState);
}

void WndController::SwitchPVView(QWidget* view)
{
    // The top and height come from the split view, so the preview ends above an open transfers
    // drawer.
    const QRect split = iContent->Frame(iSplit);
    const int width = iContent->Frame(view).width();
    const QRect frame(iContent->ContentSize().width() - width, split.y(), width, split.height());
    if (view == iCurrentPVviewObject) {
        // Kept hidden in the window since it closed: it takes the split
        // view's height again, which may have changed meanwhile.
        iContent->SetFrame(view, frame);
        return;
    }
    // Another view was the preview until now; it leaves the content before the new one takes its
    // place.
    if (iCurrentPVviewObject) iContent->Remove(iCurrentPVviewObject);
    iCurrentPVviewObject = view;
    iContent->SetFrame(view, frame);
    iContent->SetMask(view, kPreviewResting);
    // The drawers lie beneath the split view, which covers them where the two overlap.
    view->stackUnder(iSplit);
}

void WndController::SwitchABView(QWidget* view)
{
    const QRect split = iContent->Frame(iSplit);
    // The drawer keeps its own width at the left edge and takes top and height from the split
    // view.
    iContent->SetFrame(view, QRect(0, split.y(), iContent->Frame(view).width(), split.height()));
    iContent->SetMask(view, kABResting);
    view->stackUnder(iSplit);
}

void WndController::SwitchMTMView(QWidget* view)
{
    const QSize content = iContent->ContentSize();
    const int height = iContent->Frame(view).height();
    // With content of 1000 by 800 and a drawer 200 high, the drawer starts at y 600 and spans the
    // full width.
    iContent->SetFrame(view, QRect(0, content.height() - height, content.width(), height));
    iContent->SetMask(view, kTransfersResting);
    view->stackUnder(iSplit);
    view->show();
}

void WndController::MoveView(QWidget* view, int distance, bool opening, bool sizable)
{
    // The view's bottom edge rises by the distance when a drawer opens
    // below it and comes down when it closes; a view that is not sizable
    // moves as a whole.
    QRect frame = iContent->Frame(view);
    // y grows downwards, so a smaller height raises the bottom edge.
    const int d = opening ? -distance : distance;
    if (sizable)
        frame.setHeight(frame.height() + d);
    else
        frame.translate(0, d);
    iContent->SetFrame(view, frame);
}

// Places a new grip for an open drawer and replaces one that is still there, so a drawer has one
// grip at most.
void WndController::AddResizeMarker(int id)
{
    if (NResizeImageView* old = ResizeMarker(id)) {
        iContent->Remove(old);
        old->deleteLater();
        iResizeMarkers.erase(id);
    }
    if (id != WndDrawerPreview && id != WndDrawerAddressBook && id != WndDrawerTransfers) return;
    auto* grip = new NResizeImageView(
        id == WndDrawerTransfers ? QStringLiteral("resizeMTM") : QStringLiteral("resize"), iContent);
    const QSize content = iContent->ContentSize();
    const QRect split = iContent->Frame(iSplit);
    const QSize size = grip->size();
    QPoint at;
    int mask = 0;
    if (id == WndDrawerTransfers) {
        // Centred at the bottom edge: with content 1000 wide and a grip 40 wide, x is 480.
        at = QPoint((content.width() - size.width()) / 2, content.height() - size.height() - 1);
        mask = NDrawerContent::kMaxYMargin;
        grip->setITV(iTextView);
    } else {
        // Centred on the split view's height, not the content's, so that an open transfers drawer
        // is left out of the reckoning.
        const int y = split.y() + (split.height() - size.height()) / 2;
        at = QPoint(id == WndDrawerPreview ? content.width() - size.width() - 1 : 1, y);
        mask = id == WndDrawerPreview ? NDrawerContent::kMinXMargin : NDrawerContent::kMaxXMargin;
    }
    grip->setIDelegate(this);
    grip->setIResizing(id);
    iContent->SetFrame(grip, QRect(at, size));
    iContent->SetMask(grip, mask);
    // The grip must lie above the split view and the drawer to be seen and to get the mouse.
    grip->raise();
    grip->show();
    iResizeMarkers[id] = grip;
    NPrefs* prefs = NPrefs::Shared();
    if (prefs && prefs->ShowDemo(NDemo::kTipResizeMarker)) ShowDemo(id);
}

void WndController::ShowDemo(int id)
{
    NResizeImageView* grip = ResizeMarker(id);
    if (!grip) return;
    NDemo::ShowDemo(NDemo::kTipResizeMarker, grip);
    // Marks the tip as seen, so AddResizeMarker does not ask for it again with the next grip.
    if (NPrefs* prefs = NPrefs::Shared()) prefs->SetDontShowDemo(NDemo::kTipResizeMarker);
}

void WndController::RemoveResizeMarker(int id)
{
    // A drawer closed within half a second of opening still has its grip pending; without the
    // cancel the grip would appear for a closed drawer.
    PDelayedCalls::CancelWithObject(this, "AddResizeMarker:", DrawerKey(id));
    if (NResizeImageView* grip = ResizeMarker(id)) {
        iContent->Remove(grip);
        grip->deleteLater();
    }
    iResizeMarkers.erase(id);
}

// Centres each grip again along its drawer's edge. The other coordinate is left to the grip's
// mask, which holds it at the window's edge.
void WndController::FrameDidChangeNotification()
{
    const QRect split = iContent->Frame(iSplit);
    const QSize content = iContent->ContentSize();
    for (const auto& [id, grip] : iResizeMarkers) {
        if (!grip) continue;
        QRect frame = iContent->Frame(grip);
        if (id == WndDrawerTransfers)
            frame.moveLeft((content.width() - frame.width()) / 2);
        else
            frame.moveTop(split.y() + (split.height() - frame.height()) / 2);
        iContent->SetFrame(grip, frame);
    }
}

// Gives the window size at which the grip's drawer would be down to its smallest. A window 1000
// wide with a preview of 260 gives 1000 - (260 - 180) = 920. For the transfers drawer the result
// is a height, otherwise a width.
int WndController::MaxWindowSizeFor(NResizeImageView* grip) const
{
    const QSize window = geometry().size();
    switch (grip ? grip->iResizing() : 0) {
    case WndDrawerPreview:
        return window.width() - (iContent->Frame(CurrentPVViewObject()).width() - kMinPreviewWidth);
    case WndDrawerTransfers:
        return window.height() - (iContent->Frame(iMTMDrawer).height() - kMinTransfersHeight);
    case WndDrawerAddressBook:
        return window.width() - (iContent->Frame(iABDrawer).width() - kMinABWidth);
    default:
        return window.width();
    }
}

// Swaps the masks for a resize by the grip: the drawer takes up the change in window size while
// the split view keeps its own. NResizeImageViewExited has to follow to restore them.
void WndController::NResizeImageViewEntered(NResizeImageView* grip)
{
    switch (grip->iResizing()) {
    case WndDrawerPreview:
        iContent->SetMask(iSplit, kABResting);
        iContent->SetMask(iCurrentPVviewObject, kAllSizable);
        break;
    case WndDrawerTransfers:
        iContent->SetMask(iSplit, kKeepTopAndHeight);
        // The side drawers stand beside the split view, so they must keep their height together
        // with it.
        if (iDrawerState & WndDrawerAddressBook) iContent->SetMask(iABDrawer, kABKeepsHeight);
        if (iDrawerState & WndDrawerPreview) iContent->SetMask(iCurrentPVviewObject, kPreviewKeepsHeight);
        iContent->SetMask(iMTMDrawer, kAllSizable);
        break;
    case WndDrawerAddressBook:
        iContent->SetMask(iSplit, kPreviewResting);
        iContent->SetMask(iABDrawer, kAllSizable);
        break;
    default:
        break;
    }
}

void WndController::NResizeImageViewExited(NResizeImageView* grip)
{
    iContent->SetMask(iSplit, kSplitResting);
    switch (grip->iResizing()) {
    case WndDrawerPreview:
        iContent->SetMask(iCurrentPVviewObject, kPreviewResting);
        break;
    case WndDrawerTransfers:
        iContent->SetMask(iMTMDrawer, kTransfersResting);
        iContent->SetMask(iABDrawer, kABResting);
        iContent->SetMask(iCurrentPVviewObject, kPreviewResting);
        break;
    case WndDrawerAddressBook:
        iContent->SetMask(iABDrawer, kABResting);
        break;
    default:
        break;
    }
    // The drawer may have a new size, and the minimum content size is made up of the drawers'
    // sizes.
    SetMinContentSize();
}

// Ends a toggle that resized the window. It calls itself again every 0.1 s until the content has
// the expected size, at most 20 times, which is about two seconds.
void WndController::WindowFinishedAnimation(QSize content, int tries)
{
    // The masks stay until the window has taken its new size (a window
    // manager may take a moment), but not for ever.
    if (iContent->ContentSize() != content && tries < 20) {
        PDelayedCalls::Perform(this, "WindowFinishedAnimation:", 0.1,
                               [this, content, tries] { WindowFinishedAnimation(content, tries + 1); });
        return;
    }
    iContent->SetMask(iSplit, kSplitResting);
    iContent->SetMask(iABDrawer, kABResting);
    iContent->SetMask(iCurrentPVviewObject, kPreviewResting);
    // Reached with the wrong size only once the tries are used up.
    if (iContent->ContentSize() != content) FitDrawersToContent();
    const int closed = iFinishingIds;
    iFinishingIds = 0;
    // The drawer may have been opened again while the window was shrinking, so its state bit is
    // tested before the view is removed. Clearing the pointer makes the next opening place the
    // view and its mask anew.
    if ((closed & WndDrawerPreview) && !(iDrawerState & WndDrawerPreview) && iCurrentPVviewObject) {
        iContent->Remove(iCurrentPVviewObject);
        iCurrentPVviewObject = nullptr;
    }
    if ((closed & WndDrawerAddressBook) && !(iDrawerState & WndDrawerAddressBook))
        iContent->Remove(iABDrawer);
}

void WndController::FitDrawersToContent()
{
    // The window did not take the size asked for (a window manager kept it
    // on the screen): the open drawers keep their sizes at their edges and
    // the split view takes the room that is left.
    const QSize content = iContent->ContentSize();
    const int left = (iDrawerState & WndDrawerAddressBook) ? iContent->Frame(iABDrawer).width() : 0;
    const int right = (iDrawerState & WndDrawerPreview) ? iContent->Frame(CurrentPVViewObject()).width() : 0;
    const int bottom = (iDrawerState & WndDrawerTransfers) ? iContent->Frame(iMTMDrawer).height() : 0;
    // With content of 1000 by 800, an address book of 200, a preview of 260 and transfers of 200,
    // the split view starts at x 200 and is 540 wide and 600 high.
    const QRect split(left, 0, content.width() - left - right, content.height() - bottom);
    iContent->SetFrame(iSplit, split);
    if (left) iContent->SetFrame(iABDrawer, QRect(0, 0, left, split.height()));
    if (right && iCurrentPVviewObject)
        iContent->SetFrame(iCurrentPVviewObject, QRect(content.width() - right, 0, right, split.height()));
    if (bottom) iContent->SetFrame(iMTMDrawer, QRect(0, split.height(), content.width(), bottom));
}

// ---- settings ----

void WndController::SaveDrawers(uint32_t n)
{
    // The sizes are saved for closed drawers too, so that a drawer opened later can come back as
    // it was.
    UserDefaults& defaults = UserDefaults::Standard();
    defaults.SetBool(Key("PVDrawer%d", n), iDrawerState & WndDrawerPreview);
    defaults.SetInteger(Key("PVDrawerWidth%d", n), iContent->Frame(CurrentPVViewObject()).width());
    defaults.SetBool(Key("ABDrawer%d", n), iDrawerState & WndDrawerAddressBook);
    defaults.SetInteger(Key("ABDrawerWidth%d", n), iContent->Frame(iABDrawer).width());
    defaults.SetBool(Key("MTMDrawer%d", n), iDrawerState & WndDrawerTransfers);
    defaults.SetInteger(Key("MTMDrawerHeight%d", n), iContent->Frame(iMTMDrawer).height());
}

void WndController::RestoreDrawers(uint32_t n)
{
    // Each open drawer comes back without resizing the window.
    const UserDefaults& defaults = UserDefaults::Standard();
    // A view already in the content must change through SetFrame, which keeps its place; one
    // outside it is simply resized.
    auto resize = [this](QWidget* view, int width, int height) {
        const QRect frame = iContent->Frame(view);
        if (iContent->Contains(view))
            iContent->SetFrame(view, QRect(frame.topLeft(), QSize(width, height)));
        else
            view->resize(width, height);
    };
    const int64_t preview = defaults.Integer(Key("PVDrawerWidth%d", n));
    // The size is set before the toggle, because ToggleDrawer takes the drawer's room from its
    // frame. A saved 180 or less leaves the size the drawer was built with.
    if (preview > kMinPreviewWidth) resize(iPVQLNew, static_cast<int>(preview), iPVQLNew->height());
    if (defaults.Bool(Key("PVDrawer%d", n))) ToggleDrawer(WndDrawerPreview, false);
    const int64_t book = defaults.Integer(Key("ABDrawerWidth%d", n));
    if (book > kMinABWidth) resize(iABDrawer, static_cast<int>(book), iABDrawer->height());
    if (defaults.Bool(Key("ABDrawer%d", n))) ToggleDrawer(WndDrawerAddressBook, false);
    const int64_t transfers = defaults.Integer(Key("MTMDrawerHeight%d", n));
    if (transfers > 0) resize(iMTMDrawer, iMTMDrawer->width(), static_cast<int>(transfers));
    // The transfers drawer opens last, and MoveView then shortens the side drawers restored above.
    if (defaults.Bool(Key("MTMDrawer%d", n))) ToggleDrawer(WndDrawerTransfers, false);
}
