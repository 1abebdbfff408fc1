#include "window/NMainToolbar.h"

#include <QAction>
#include <QStyle>
#include <QTimer>

#include "window/NWindowHooks.h"
#include "services/NAppHelp.h"
#include "services/NPrefs.h"
#include "browser/NFileBrowser.h"
#include "browser/NSearchBrowser.h"
#include "browser/NPaneDelegate.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/UserDefaults.h"
#include "window/WndController.h"

namespace {
QString Localized(const char* key)
{
    return QString::fromStdString(PLocalization::LookupUTF8(key));
}
} // namespace

NMainToolbar::NMainToolbar(WndController* window) : QToolBar(window), iWindow(window)
{
    setObjectName("mokttoolbar4");
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    setMovable(false);
    // The way to a server: the address book with its servers and Quick Connect.
    Add(kAddressBook, "ABook", QStyle::SP_DriveNetIcon);
    Add(kStop, "AStop", QStyle::SP_BrowserStop);
    Add(kRefresh, "ARefr", QStyle::SP_BrowserReload);
    auto* spacer = new QWidget(this);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    addWidget(spacer)->setData(-1);
    Add(kHidden, "AUhidden", QStyle::SP_FileDialogContentsView, true);
    Add(kSynchro, "ASynBrws", QStyle::SP_BrowserReload, true)
        ->setIcon(style()->standardIcon(QStyle::SP_ArrowRight));
    iFilter = new NSearchBrowser(this);
    iFilter->setObjectName("filter");
    iFilter->setPlaceholderText(Localized("AFilter"));
    iFilter->setClearButtonEnabled(true);
    iFilter->setMaximumWidth(180);
    iFilter->setIMainWnd(window);
    addWidget(iFilter)->setData(kFilter);
    Add(kConnDisc, "ADisc", QStyle::SP_DialogCloseButton);
    // The selected pane's state changes as its commands end: look again
    // now and then (cheap: a few flags).
    auto* timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, &NMainToolbar::RefreshToolbar);
    timer->start(500);
    RefreshToolbar();
    for (QAction* action : actions())
        if (!action->icon().isNull()) action->setProperty("plainIcon", action->icon());
    SetButtonColor();
    RefreshToolbarItems();
}

QAction* NMainToolbar::Add(int tag, const char* labelKey, int icon, bool toggle)
{
    QAction* action =
        addAction(style()->standardIcon(static_cast<QStyle::StandardPixmap>(icon)), Localized(labelKey));
    action->setData(tag);
    action->setToolTip(Localized(labelKey));
    action->setCheckable(toggle);
    connect(action, &QAction::triggered, this, [this, tag] { tact(tag); });
    return action;
}

QAction* NMainToolbar::Item(int tag) const
{
    for (QAction* action : actions())
        if (action->data().toInt() == tag) return action;
    return nullptr;
}

void NMainToolbar::tact(int tag)
{
    NPaneDelegate* document = iWindow->Document();
    NFileBrowser* pane = iWindow->SelectedBrowser();
    switch (tag) {
    case kAddressBook:
        if (NWindowHooks::Shared().showAddressBook) NWindowHooks::Shared().showAddressBook();
        break;
    case kStop:
        if (document && pane) document->StopFtp(pane);
        break;
    case kRefresh:
        iWindow->RefreshDouble(0);
        break;
    case kHidden:
        if (NPrefs* prefs = NPrefs::Shared()) prefs->SetShowHidden(Item(kHidden)->isChecked());
        iWindow->RefreshDouble(0);
        break;
    case kSynchro:
        if (document) document->SetSynchroBrowsing(Item(kSynchro)->isChecked());
        break;
    case kFilter:
        iFilter->Action();
        break;
    case kConnDisc:
        if (document && pane && pane->Type() == BT_REMOTE) document->DisconnectFtp(pane);
        break;
    default:
        break;
    }
    RefreshToolbar();
}

void NMainToolbar::RefreshToolbar()
{
    NFileBrowser* pane = iWindow->SelectedBrowser();
    const bool remote = pane && pane->Type() == BT_REMOTE;
    for (QAction* action : actions()) {
        switch (action->data().toInt()) {
        case kStop:
            // Only a running command can be stopped.
            action->setEnabled(remote && pane->Locked());
            break;
        case kRefresh:
        case kFilter:
            action->setEnabled(pane != nullptr);
            break;
        case kConnDisc:
            action->setEnabled(remote);
            break;
        default:
            break;
        }
    }
    if (NPrefs* prefs = NPrefs::Shared()) {
        QSignalBlocker block(Item(kHidden));
        Item(kHidden)->setChecked(prefs->ShowHidden());
    }
    if (NPaneDelegate* document = iWindow->Document()) {
        QSignalBlocker block(Item(kSynchro));
        Item(kSynchro)->setChecked(document->SynchroBrowsing());
    }
}

void NMainToolbar::SetFilterBrowser(NFileBrowser* pane)
{
    iFilter->setIBrowser(pane);
    RefreshToolbar();
}

void NMainToolbar::SetButtonColor()
{
    iColoredIcons =
        tarvo::foundation::UserDefaults::Standard().Bool("tbColor", true) && !NAppHelp::DarkModeQuick();
}

void NMainToolbar::RefreshToolbarItems()
{
    for (QAction* action : actions()) {
        const QVariant plain = action->property("plainIcon");
        if (!plain.isValid()) continue;
        const QIcon icon = plain.value<QIcon>();
        if (iColoredIcons || icon.isNull()) {
            action->setIcon(icon);
            continue;
        }
        const QSize size = iconSize().isValid() ? iconSize() : QSize(24, 24);
        action->setIcon(
            QIcon(QPixmap::fromImage(NAppHelp::TintedImage(icon.pixmap(size).toImage(), nullptr))));
    }
}
