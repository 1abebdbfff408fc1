/*
 * Shows the transfer queue's progress in a tray icon with a menu and in a small frameless panel.
 * Totals enter through SetIleCzego, which fills the panel's labels and bar and hands the whole
 * percentage to iView; the view then asks its owner to Refresh, which paints the icon anew. iView
 * exists while the tray item does, so drawing, progress and the panel do nothing without it. The
 * hidden flag of the progress bar marks the idle state, and the delayed calls "HideProgress" and
 * "ClosePanel" end a run's display, so a new run has to cancel them.
 */
#include "NStatusIcon.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QSystemTrayIcon>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "NFormat.h"
#include "NMTM.h"
#include "PDelayedCalls.h"
#include "UserDefaults.h"
#include "ui_StatusIcon.h"

using tarvo::foundation::UserDefaults;

namespace {

// Used when the options bring no tray. Only the Trigger reason, a plain click, is passed on; the
// context menu is opened by Qt itself through setContextMenu.
class NSystemTray : public IStatusTray {
public:
    NSystemTray()
    {
        // The lambda holds a bare this. That is sound because the sender iIcon is a member: the
        // connection ends with it.
        QObject::connect(&iIcon, &QSystemTrayIcon::activated, [this](QSystemTrayIcon::ActivationReason why) {
            if (why == QSystemTrayIcon::Trigger && iClicked) iClicked();
        });
    }
    bool Available() const override { return QSystemTrayIcon::isSystemTrayAvailable(); }
    void SetVisible(bool visible) override { iIcon.setVisible(visible); }
    void SetIcon(const QIcon& icon) override { iIcon.setIcon(icon); }
    void SetToolTip(const QString& text) override { iIcon.setToolTip(text); }
    void SetMenu(QMenu* menu) override { iIcon.setContextMenu(menu); }
    QRect Geometry() const override { return iIcon.geometry(); }

private:
    QSystemTrayIcon iIcon;
};

QPixmap AppImage(int side)
{
    // Loaded at the first call and kept, so repainting the icon does not read the file again.
    static const QIcon icon(QStringLiteral(TARVO_RESOURCES_DIR "/icons/tarvo-ftp.png"));
    return icon.pixmap(side, side);
}

} // namespace

// ------------------------------------------------------------ the clock

NStatusClock::~NStatusClock()
{
    // Pending calls hold pointers to the clock's user, so none may outlive the clock.
    PDelayedCalls::Cancel(this);
}

void NStatusClock::Perform(const std::string& name, double seconds, std::function<void()> call)
{
    // At most one call per name is pending: asking again restarts the wait instead of adding a
    // second call.
    PDelayedCalls::Cancel(this, name);
    PDelayedCalls::Perform(this, name, seconds, std::move(call));
}

void NStatusClock::Cancel(const std::string& name)
{
    PDelayedCalls::Cancel(this, name);
}

bool NStatusClock::Pending(const std::string& name) const
{
    return PDelayedCalls::PendingCount(this, name) > 0;
}

// ------------------------------------------------------------ the view

void NStatusView::setIProgress(bool on)
{
    _iProgress = on;
    setNeedsDisplay();
}

// With a side of 32 and progress on, the program's image is 16 wide and starts at x 8, the band
// fills y 16 to 31 and the figure is 10 pixels high. An odd side gives its spare pixel to the
// band. The side must be at least 13, or the font size falls to zero or below.
QPixmap NStatusView::Image(bool dark, bool highlighted) const
{
    // Trays give an icon a square place: the image with the figure is as
    // high as it is wide, the figure large across its lower half.
    const int side = Length();
    QPixmap image(side, side);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!_iProgress) {
        painter.drawPixmap(2, 2, AppImage(side - 4));
        return image;
    }
    const int icon = side / 2;
    painter.drawPixmap((side - icon) / 2, 0, AppImage(icon));
    const QRect band(0, icon, side, side - icon);
    painter.setPen(Qt::NoPen);
    // The figure is white in either case, so a light theme needs the dark band behind it; on a
    // dark one a faint white tint is enough.
    painter.setBrush(dark || highlighted ? QColor(255, 255, 255, 40) : QColor(0, 0, 0, 170));
    painter.drawRoundedRect(band, 6, 6);
    QFont font = QApplication::font();
    font.setBold(true);
    font.setPixelSize(band.height() - 6);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(band, Qt::AlignCenter, QStringLiteral("%1%").arg(iProgressValue));
    return image;
}

void NStatusView::setNeedsDisplay()
{
    if (iDelegate != nullptr) iDelegate->Refresh();
}

// ------------------------------------------------------------ the item

NStatusIcon::NStatusIcon(Options options)
    : iMTM(options.manager), iTray(std::move(options.tray)), iClock(std::move(options.clock)),
      iUi(std::make_unique<Ui::StatusIcon>())
{
    if (!iClock) iClock = std::make_unique<NStatusClock>();
    if (!iTray) iTray = std::make_unique<NSystemTray>();
    iTray->iClicked = [this] { StatusIconClicked(); };

    iPanel = new QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint);
    iPanel->setObjectName(QStringLiteral("StatusIconPanel"));
    iUi->setupUi(iPanel);
    iPanel->setWindowOpacity(0.85);
    iPanel->setAutoFillBackground(true);
    QPalette palette = iPanel->palette();
    palette.setColor(QPalette::Window, QColor::fromRgbF(0.22f, 0.28f, 0.39f));
    palette.setColor(QPalette::WindowText, Qt::white);
    iPanel->setPalette(palette);
    iUi->iMessage->setText(L("SIIdle"));
    iUi->iTransfered->clear();
    iUi->iRateLeft->clear();
    iUi->iProgress->setICanBeVisible(true);
    // The code asks this bar isHidden(), not isVisible(): a child of a closed panel is never
    // visible, while the hidden flag keeps telling whether a run is shown.
    iUi->iProgress->hide();
    connect(iUi->iCloseBtn, &QToolButton::clicked, this, [this] { CloseWindow(); });
    connect(iUi->iStopButton, &QToolButton::clicked, this, [this] {
        if (iMTM != nullptr) iMTM->StopAll(nullptr);
    });
    connect(iUi->iShowTMBtn, &QPushButton::clicked, this, [this] {
        if (iMTM != nullptr) iMTM->Show(nullptr);
    });
    connect(iUi->iPrefsBtn, &QPushButton::clicked, this, [this] {
        if (iShowPrefs) iShowPrefs();
    });

    iMenu = new QMenu;
    auto add = [this](int tag, const QString& title) {
        QAction* action = iMenu->addAction(title);
        action->setData(tag);
        return action;
    };
    add(kTagWindow, L("newWindow"));
    add(kTagPanel, L("SIShowPanel"))->setCheckable(true);
    iMenu->addSeparator();
    add(kTagInfo, L("SITransfers"))->setEnabled(false);
    iMenu->addSeparator();
    // The title stays empty until SetToObserver, called below, sets it for the current mode.
    add(kTagQuit, QString());
    connect(iMenu, &QMenu::aboutToShow, this, [this] { MenuWillOpen(); });
    connect(iMenu, &QMenu::aboutToHide, this, [this] {
        iHighlighted = false;
        // Only the progress image depends on the highlight, so the plain icon needs no redraw. The
        // zero delay puts the redraw after the handling of the menu's closing.
        if (iView && iView->iProgress()) iClock->Perform("Refresh", 0, [this] { Refresh(); });
    });
    connect(iMenu, &QMenu::triggered, this, [this](QAction* action) {
        switch (action->data().toInt()) {
        case kTagWindow:
            // The function tested is the one that will be called, since calling an empty
            // std::function throws.
            if (iBackground ? bool(iOpenApp) : bool(iNewWindow)) (iBackground ? iOpenApp : iNewWindow)();
            break;
        case kTagPanel:
            StatusIconClicked();
            break;
        case kTagQuit:
            QApplication::quit();
            break;
        default:
            break;
        }
    });
    SetToObserver(false);
    qApp->installEventFilter(this);
    _iDarkMode = ThemeIsDark();
    // Must stay last: it may create the tray item at once, which uses the menu and paints with the
    // dark mode set above.
    GetSettings();
}

NStatusIcon::~NStatusIcon()
{
    // Another icon may have been registered with the manager since; that one is left in place.
    if (iMTM && iMTM->StatusIcon() == this) iMTM->SetStatusIcon(nullptr);
    if (qApp != nullptr) qApp->removeEventFilter(this);
    // Goes before the panel, because the pending calls it drops would touch the panel and its
    // widgets.
    iClock.reset();
    delete iPanel.data();
    delete iMenu.data();
}

bool NStatusIcon::eventFilter(QObject* watched, QEvent* event)
{
    // The filter only listens: the event goes on to its receiver.
    if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange) setIDarkMode(ThemeIsDark());
    return QObject::eventFilter(watched, event);
}

bool NStatusIcon::ThemeIsDark() const
{
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}

void NStatusIcon::setIDarkMode(bool dark)
{
    _iDarkMode = dark;
    Refresh();
}

void NStatusIcon::GetSettings()
{
    const UserDefaults& d = UserDefaults::Standard();
    const bool show = d.Bool("showSI", true);
    // Hide may refuse while the panel has a dialog; iView then stays, and the next GetSettings
    // tries again.
    if (!iView && show)
        ShowWithState(0);
    else if (iView && !show)
        Hide();
    iStatBarProg = d.Bool("statBarProg", true);
    iShowProgView = d.Bool("showProgView", false);
    const bool lock = d.Bool("lockProgView", false);
    if (lock != iLockProgView) {
        iLockProgView = lock;
        // Changing a window flag hides the window in Qt, so the visibility is read first and
        // restored after. Comparing with the old setting spares an open panel that flicker.
        const bool visible = iPanel->isVisible();
        iPanel->setWindowFlag(Qt::WindowStaysOnTopHint, lock);
        if (visible) iPanel->show();
    }
}

bool NStatusIcon::ShowWithState(int32_t state)
{
    if (state == _iState) return false;
    if (!iView && UserDefaults::Standard().Bool("showSI", true)) CreateItem();
    setIState(state);
    return true;
}

void NStatusIcon::setIState(int32_t state)
{
    // Zero is no state of its own: GetSettings passes it to get the item created while _iState
    // stays as it was and no signal is sent.
    if (state == 0 || state == _iState) return;
    _iState = state;
    emit StateChanged(state);
    Refresh();
}

void NStatusIcon::CreateItem()
{
    if (!iTray->Available()) {
        std::fprintf(stderr, "No system tray: the transfer queue has no tray icon\n");
        return;
    }
    // The view comes first because Refresh returns without one, and the icon is set before the
    // tray item is shown, as Qt warns about an item without an icon.
    iView = std::make_unique<NStatusView>(this);
    iTray->SetMenu(iMenu);
    Refresh();
    iTray->SetVisible(true);
}

void NStatusIcon::Refresh()
{
    if (!iView) return;
    iTray->SetIcon(QIcon(iView->Image(_iDarkMode, iHighlighted)));
    iTray->SetToolTip(iView->iProgress() ? QStringLiteral("Tarvo FTP - %1%").arg(iView->iProgressValue)
                                         : QStringLiteral("Tarvo FTP"));
}

void NStatusIcon::Hide()
{
    // A dialog anywhere below the panel, shown or not, keeps the item, since hiding the panel
    // would take the dialog with it.
    if (iPanel->findChild<QDialog*>() != nullptr) return;
    ClosePanel();
    iTray->SetVisible(false);
    iTray->SetMenu(nullptr);
    iView.reset();
}

bool NStatusIcon::PanelVisible() const
{
    return iPanel && iPanel->isVisible();
}

void NStatusIcon::ShowPanel()
{
    // The panel belongs to the tray item: without a tray there is neither.
    if (!iView) return;
    // Comes before the size hint is taken, since clearing old label texts can change it.
    WindowWillOpen();
    const QRect at = iTray->Geometry();
    const QSize size = iPanel->sizeHint().expandedTo(iPanel->size());
    QScreen* screen =
        at.isEmpty() ? QGuiApplication::primaryScreen() : QGuiApplication::screenAt(at.center());
    // screenAt gives null for a point that lies on no screen.
    if (screen == nullptr) screen = QGuiApplication::primaryScreen();
    const QRect free = screen != nullptr ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    QPoint place = at.isEmpty() ? QPoint(free.right() - size.width() - 8, free.top() + 8)
                                : QPoint(at.center().x() - size.width() / 2, at.bottom() + 4);
    // An icon at the bottom edge gets the panel above it. With the icon at y 1050 to 1071, a panel
    // 120 high and a free area ending at 1047, y is first 1075, does not fit and becomes 1050 -
    // 120 - 4 = 926.
    if (!at.isEmpty() && place.y() + size.height() > free.bottom()) place.setY(at.top() - size.height() - 4);
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp does
    // not allow; a panel larger than the screen thus sits at the left and top edges.
    place.setX(std::clamp(place.x(), free.left(), std::max(free.left(), free.right() - size.width())));
    place.setY(std::clamp(place.y(), free.top(), std::max(free.top(), free.bottom() - size.height())));
    iPanel->move(place);
    // Keeps the panel from taking the keyboard focus from the window in use.
    iPanel->setAttribute(Qt::WA_ShowWithoutActivating);
    iPanel->show();
    iPanel->raise();
}

void NStatusIcon::ClosePanel()
{
    // A close still pending from the last run would otherwise shut a panel opened again in the
    // meantime.
    iClock->Cancel("ClosePanel");
    if (iPanel) iPanel->hide();
}

void NStatusIcon::WindowWillOpen()
{
    if (iUi->iProgress->isHidden()) {
        iUi->iTransfered->clear();
        iUi->iRateLeft->clear();
    }
}

void NStatusIcon::RefreshTotals()
{
    if (iMTM != nullptr) SetIleCzego(&iMTM->Status().iAll);
}

void NStatusIcon::AppIsActive(bool active)
{
    // Stored before the early return, since ShowForce and TransferStarted read it whatever the
    // progress setting is.
    iActive = active;
    if (!iStatBarProg) return;
    if (iShowProgView && !PanelVisible() && !active) ShowPanel();
    if (!active) RefreshTotals();
}

void NStatusIcon::ShowForce(bool force)
{
    if (!force && iActive) return;
    if (!PanelVisible() && (force || iShowProgView)) ShowPanel();
    RefreshTotals();
}

void NStatusIcon::SetToObserver(bool background)
{
    iBackground = background;
    for (QAction* action : iMenu->actions()) {
        const int tag = action->data().toInt();
        if (tag == kTagWindow) action->setText(background ? L("openMOKT") : L("newWindow"));
        if (tag == kTagQuit)
            action->setText(background ? L("foldObserver")
                                       : QStringLiteral("%1 %2").arg(L("Exit"), QStringLiteral("Tarvo FTP")));
    }
}

void NStatusIcon::MenuWillOpen()
{
    iHighlighted = true;
    if (iView && iView->iProgress()) Refresh();
    // The check mark is set at each opening because the panel also opens and closes without the
    // menu.
    for (QAction* action : iMenu->actions())
        if (action->data().toInt() == kTagPanel) action->setChecked(PanelVisible());
}

void NStatusIcon::StatusIconClicked()
{
    if (PanelVisible()) {
        if (iPanel->findChild<QDialog*>() != nullptr) return;
        CloseWindow();
        return;
    }
    ShowPanel();
    // Follows ShowPanel, which does not fill the labels itself.
    RefreshTotals();
    _iClosedByUser = false;
}

void NStatusIcon::CloseWindow()
{
    // Counts as closed by the user only while a run or its finished line shows; closing an idle
    // panel does not.
    _iClosedByUser = !iUi->iProgress->isHidden();
    ClosePanel();
}

int32_t NStatusIcon::RateLeftTag() const
{
    // Tag 1 means that the finished line shows and "HideProgress" is pending. A label without the
    // property reads as 0.
    return iUi->iRateLeft->property("tag").toInt();
}

void NStatusIcon::SetRateLeftTag(int32_t tag)
{
    iUi->iRateLeft->setProperty("tag", tag);
}

// ------------------------------------------------------------ progress

void NStatusIcon::TransferStarted(bool running)
{
    // With statBarProg off the icon stays plain even during a run.
    if (iView && running != iView->iProgress()) iView->setIProgress(running && iStatBarProg);
    if (running) {
        iClock->Cancel("ClosePanel");
        if (iShowProgView && !PanelVisible() && !iActive) ShowPanel();
    } else if (PanelVisible()) {
        iClock->Perform("ClosePanel", kHideDelay, [this] { ClosePanel(); });
    }
}

void NStatusIcon::SetIleCzego(const NStatusForObject* totals)
{
    if (!iView || totals == nullptr) return;
    const auto& v = totals->iValues;
    KtProgressBar* bar = iUi->iProgress;
    iUi->iStopButton->setEnabled(v[NStatusForObject::kActiveItems] > 0);
    if (v[NStatusForObject::kActiveItems] > 0) {
        iUi->iTransfered->setText(ConvertBytesStatus(v.data(), nullptr));
        QString rate;
        // Capped before the narrowing to 32 bits: 5,000,000,000 would otherwise wrap to
        // 705,032,704.
        if (v[NStatusForObject::kBytesPerSecond] > 0)
            rate = ConvertTransRate(
                static_cast<uint32_t>(std::min<uint64_t>(v[NStatusForObject::kBytesPerSecond], 0xFFFFFFF0u)));
        const uint64_t left = v[NStatusForObject::kSecondsLeft] + v[NStatusForObject::kEstimated];
        // The same for 16 bits: 70,000 would show as 4,464 and is held at 65,535.
        if (left > 0)
            rate += (rate.isEmpty() ? QString() : QStringLiteral(" - ")) +
                    ConvertTimeLeft(static_cast<uint16_t>(std::min<uint64_t>(left, 65535)));
        iUi->iRateLeft->setText(rate);
        if (RateLeftTag() == 1) iClock->Cancel("HideProgress");
        if (bar->isHidden()) {
            iUi->iMessage->hide();
            TransferStarted(true);
            bar->show();
        } else if (!iView->iProgress() && iStatBarProg) {
            // A run that starts while the last one's finished line shows.
            TransferStarted(true);
        }
        SetRateLeftTag(0);
    } else {
        bar->setValue(0);
        // A bar still shown means that a run has just ended or its finished line is up. Idle
        // totals that arrive during the wait start it anew.
        if (!bar->isHidden()) {
            TransferStarted(false);
            iClock->Cancel("HideProgress");
            // A run that ended short of its total keeps its last rate text instead of the finished
            // word.
            if (v[NStatusForObject::kTransferred] == v[NStatusForObject::kTotalBytes]) {
                bar->setValue(bar->maximum());
                iUi->iRateLeft->setText(L("Finished"));
            }
            SetRateLeftTag(1);
            iClock->Perform("HideProgress", kHideDelay, [this] { HideProgress(); });
        }
    }
    const uint64_t total = v[NStatusForObject::kTotalBytes];
    const double fraction = total == 0 ? 0.0 : double(v[NStatusForObject::kBytesDone]) / double(total);
    bar->setValue(static_cast<int>(std::lround(std::min(fraction, 1.0) * bar->maximum())));
    // Rounded down, so 100 appears only when everything is done: 999 of 1000 gives 99, while a bar
    // with a maximum of 100 already rounds to full.
    const int percent = static_cast<int>(std::floor(std::min(fraction, 1.0) * 100.0));
    if (iView->iProgress() && percent != iView->iProgressValue) {
        iView->iProgressValue = percent;
        iView->setNeedsDisplay();
    }
}

void NStatusIcon::HideProgress()
{
    iUi->iTransfered->clear();
    iUi->iRateLeft->clear();
    // Hiding the bar restores the idle state, so the next active totals count as a new start.
    iUi->iProgress->hide();
    iUi->iMessage->show();
    SetRateLeftTag(0);
}
