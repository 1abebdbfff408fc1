#pragma once
// The side bar of a connection window: an NSideBarView in the address-book
// drawer, rebuilt whenever the window asks for it, the drawer opens or the
// selected pane changes its folder or kind; its requests go to the window's
// document.
#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include "window/NSideBarView.h"

class NWindowDocument;
class WndController;

class NWindowSideBar : public QObject, public NSideBarHost {
    Q_OBJECT
public:
    NWindowSideBar(NWindowDocument* document, WndController* window);
    ~NWindowSideBar() override;

    NSideBarView* View() const { return iView; }
    // The pane buttons open their menus (NWindowButtonMenus.cpp).
    static void InstallButtonMenus();
    // Every connection window's side bar is rebuilt.
    static void RefreshEverySideBar();

    NFileBrowser* SideBarPane() const override;
    bool SideBarPaneIsLeft() const override;
    void ShowLocalPath(NFileBrowser* pane, const QString& path, bool folder) override;
    void ChooseRemoteFavor(NFileBrowser* pane, const QString& title, const QString& typedPath) override;
    void QuickConnectTo(const QString& address) override;
    void FocusPane(NFileBrowser* pane) override;
    void RefreshAllSideBars() override;
    bool RemoteFavors(NFileBrowser* pane, std::vector<NSideBarNode>* favors) override;
    void AddFavorFolder(NFileBrowser* pane) override;
    void ArrangeFavors() override;
    void RemoveLocalFavor(const QString& name, const QString& path) override;
    void RemoveRemoteFavor(const QString& path, NFileBrowser* pane) override;
    bool DropFavors(NFileBrowser* pane, const QStringList& paths) override;
    bool FavorButtonEnabled(NFileBrowser* pane) const override;

private:
    void Refresh();
    void RdvChanged();
    void DrawersChanged(int state);
    // The selected pane's folder and kind changes rebuild the bar.
    void FollowPane(NFileBrowser* pane);

    NWindowDocument* iDocument;
    QPointer<WndController> iWindow;
    QPointer<NSideBarView> iView;
    QPointer<NFileBrowser> iFollowed;
    QMetaObject::Connection iFolder, iKind;
    bool iShown = false; // the drawer is open
    int iRdvObserver = 0;
};
