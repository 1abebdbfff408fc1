#pragma once
// NSideBarView: the side bar of a connection window, a one-column table in
// the address-book drawer with a button row under it. For a local pane it
// lists the stored local favourites, the desktop's places, the devices and
// (with "sideBarRdv") the SSH hosts found on the network; for a remote pane
// the favourite folders stored with its server. A click takes the pane
// there. The window gives it its pane and carries out what it asks through
// NSideBarHost.
#include <QColor>
#include <QIcon>
#include <QString>
#include <QTableWidget>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <vector>

#include "addressbook/NBonjour.h"

class NFileBrowser;
class QToolButton;

// One row of the side bar.
struct NSideBarNode {
    NSideBarNode() = default;
    NSideBarNode(QString title_, QIcon image_ = {}, QString path_ = {})
        : title(std::move(title_)), image(std::move(image_)), path(std::move(path_))
    {
    }

    QString title; // "-": separator; "-Name": section title
    QIcon image;
    QString path;    // local path; remote: type letter + path; host: its address; "+": the info row
    bool cf = false; // one of the stored local favourites
    int rdv = 0;     // 1 an SSH host, 2 an AFP host
    QString name;    // the host's service name

    bool IsSeparator() const { return title == QLatin1String("-"); }
    bool IsSectionTitle() const { return title.size() > 1 && title.startsWith(QLatin1Char('-')); }
    bool IsInfo() const { return path == QLatin1String("+"); }
    bool IsHost() const { return rdv != 0 && !path.isEmpty(); }
};

// Descending titles; a node without a title first.
bool CompareRdv(const NSideBarNode& a, const NSideBarNode& b);

class NSideBarHost {
public:
    virtual ~NSideBarHost() = default;
    // The window's selected pane; null without one.
    virtual NFileBrowser* SideBarPane() const = 0;
    virtual bool SideBarPaneIsLeft() const = 0;
    // folder: the folder itself; otherwise its parent with the item selected.
    virtual void ShowLocalPath(NFileBrowser* pane, const QString& path, bool folder) = 0;
    // A remote favourite (its type letter first) chosen for the pane.
    virtual void ChooseRemoteFavor(NFileBrowser* pane, const QString& title, const QString& typedPath) = 0;
    // Quick connect to an SSH host, with the usual host-key check.
    virtual void QuickConnectTo(const QString& address) = 0;
    virtual void FocusPane(NFileBrowser* pane) = 0;
    // The favourite folders of a remote pane's server; false when they
    // cannot be read.
    virtual bool RemoteFavors(NFileBrowser*, std::vector<NSideBarNode>*) { return false; }
    // The favourites button: add the pane's folder, arrange, remove.
    virtual void AddFavorFolder(NFileBrowser*) {}
    virtual void ArrangeFavors() {}
    virtual void RemoveLocalFavor(const QString& /*name*/, const QString& /*path*/) {}
    virtual void RemoveRemoteFavor(const QString& /*path*/, NFileBrowser*) {}
    // Dropped local files become favourites.
    virtual bool DropFavors(NFileBrowser*, const QStringList& /*paths*/) { return false; }
    // A remote pane's rows can be chosen only while its favourites button is enabled.
    virtual bool FavorButtonEnabled(NFileBrowser*) const { return true; }
    // Every window's side bar is rebuilt.
    virtual void RefreshAllSideBars() {}
};

// The side bar's table: rows apart by the spacing, the chosen row in grey
// (a blue selection would compete with the panes').
class NSideBarTableView : public QTableWidget {
    Q_OBJECT
public:
    explicit NSideBarTableView(QWidget* parent = nullptr);

    // Points between the cells, across and down; a row is its height plus
    // the spacing down.
    void SetIntercellSpacing(int across, int down);
    int SpacingAcross() const { return iAcross; }
    int SpacingDown() const { return iDown; }
    // The fill of a chosen row: white 0.3 in the dark appearance, else 0.8.
    static QColor SelectionColor(bool dark);

signals:
    void FilesDropped(const QStringList& paths);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;

private:
    // Fills every chosen row in the clip, its rectangle one point lower.
    void HighlightSelectionInClipRect(const QRect& clip);
    int iAcross = 3;
    int iDown = 3;
};

class NSideBarView : public QWidget, public NBonjourDelegate {
    Q_OBJECT
public:
    // The side-bar tags of SidebarActions.
    static constexpr int kRemoveFavor = 1;
    static constexpr int kArrangeFavors = 4;
    static constexpr int kAddFavor = 5;

    explicit NSideBarView(NSideBarHost* host, QWidget* parent = nullptr);
    ~NSideBarView() override;

    void InitSidebar();
    // Rebuilds the rows for the selected pane and selects its folder.
    void RefreshSidebar();
    // Selects the row of the folder (with or without a trailing separator), or none.
    void SelectSidebarPath(const QString& path);
    void TableClicked();
    void SidebarActions(int tag, bool fromMenu = false, int clickedRow = -1);
    // The selected row can be removed.
    bool FavorSelected() const;

    // Hosts found on the network (while "sideBarRdv" is on).
    void StartRdv();
    void StopRdv();
    void AddFoundHost(const NBonjourHost& host, const std::string& userData) override;
    void AddRdvObjects(const std::vector<NSideBarNode>& hosts, const QString& title);
    static bool SBRDVContains(const std::vector<NSideBarNode>& hosts, const QString& name,
                              const QString& addr);

    const std::vector<NSideBarNode>& Nodes() const { return iABNodes; }
    NSideBarTableView* Table() const { return iABTable; }
    QWidget* ButtonRow() const { return iSidebarToolbar; }
    bool RowSelectable(int row) const;
    // The rows shown while the bar is hidden are not rebuilt.
    void SetShown(bool shown) { iShown = shown; }
    // Seconds before a found host shows (1 s).
    void SetHostDelay(double seconds) { iRebuild.setInterval(static_cast<int>(seconds * 1000)); }

signals:
    void FavorSelectedChanged(bool removable);

private:
    void AddNode(const NSideBarNode& node);
    void FillLocal(NFileBrowser* pane);
    bool FillRemote(NFileBrowser* pane); // false: a server without favourites (YouTube)
    void ShowNodes();
    QString PanePath(NFileBrowser* pane) const;
    void DropFiles(const QStringList& paths);

    NSideBarHost* iHost;
    NSideBarTableView* iABTable = nullptr;
    QWidget* iSidebarToolbar = nullptr;
    QToolButton* iRemoveButton = nullptr;
    std::vector<NSideBarNode> iABNodes;
    bool iInitialised = false;
    bool iShown = true;
    std::unique_ptr<std::vector<NSideBarNode>> iSBRdv, iSBRdv2;
    std::vector<std::unique_ptr<NBonjour>> iBonjour;
    QTimer iRebuild;
};
