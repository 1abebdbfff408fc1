#pragma once
// NMainToolbar: the toolbar of a connection window ("mokttoolbar4"): icon
// buttons for the window's main commands, the show-hidden and synchronised
// browsing toggles, a name filter for the selected pane, the
// connect/disconnect button that follows it, the drawer switch, the share
// button and one button per chosen address-book server. An action's tag
// (its data) names the command; its identifier (property "tbIdent") names
// the item. The user chooses the items (Customize); the list is kept in
// the user defaults under the toolbar's name. Items are enabled by the
// selected pane when a command starts or ends and when the selection changes.
#include <QHash>
#include <QStringList>
#include <QToolBar>

#include <vector>

class NFileBrowser;
struct NServerNode;
class QAction;
class QButtonGroup;
class QToolButton;
class NSearchBrowser;
class NWindowDocument;
class WndController;

class NMainToolbar : public QToolBar {
public:
    // Tags of the items.
    static constexpr int kAddressBook = 0;
    static constexpr int kStop = 1;
    static constexpr int kRefresh = 2;
    static constexpr int kCopy = 3;
    static constexpr int kNewFolder = 4;
    static constexpr int kCalc = 5;
    static constexpr int kView = 6;
    static constexpr int kDelete = 7;
    static constexpr int kFind = 8;
    static constexpr int kEdit = 9;
    static constexpr int kInfo = 10;
    static constexpr int kQuickConnect = 12;
    static constexpr int kDisconnect = 15;
    static constexpr int kMail = 16;
    static constexpr int kQueue = 17;
    static constexpr int kUpload = 18;
    static constexpr int kConnDisc = 20;
    static constexpr int kShare = 21;
    static constexpr int kFilter = 22;
    static constexpr int kHidden = 24;
    static constexpr int kSynchro = 25;
    static constexpr int kPanelSwitch = 99;
    static constexpr int kServer = -2;

    // Identifiers of the spaces between items.
    static constexpr const char* kFlexibleSpace = "flexible-space";
    static constexpr const char* kSpace = "space";
    static constexpr const char* kSeparator = "separator";
    // Where the chosen items are kept.
    static constexpr const char* kDefaultsKey = "mokttoolbar4";

    explicit NMainToolbar(WndController* window);

    // Runs the command of the item with the tag (sender: a server button's
    // identifier for tag -2).
    void tact(int tag, const QString& identifier = QString());
    // Enables the items by the selected pane and sets the toggles.
    void RefreshToolbar();
    // Whether the item of the tag is enabled now.
    bool validateToolbarItem(int tag);
    // The filter field shows (and from now on sets) the filter of pane.
    void SetFilterBrowser(NFileBrowser* pane);
    QAction* Item(int tag) const;
    QAction* ItemWithIdentifier(const QString& identifier) const;
    NSearchBrowser* iFilter = nullptr;
    // Coloured icons while the user default "tbColor" is on and the
    // appearance is light.
    void SetButtonColor();
    bool ColoredIcons() const { return iColoredIcons; }
    // The items take their icons again: as they are when coloured, else in
    // the neutral tint.
    void RefreshToolbarItems();

    // ---- the items ----
    static QStringList DefaultItemIdentifiers();
    // The table's items offered to the user, then one per address-book
    // server (duplicates once), then the spaces.
    QStringList AllowedItemIdentifiers() const;
    QStringList ItemIdentifiers() const;
    // The toolbar shows these items in this order; store: the user chose
    // them, and they are kept for the next start.
    void SetItemIdentifiers(const QStringList& identifiers, bool store);
    // The customising dialog (modal to the window).
    void Customize();
    // The text and icon the dialog shows for an identifier.
    QString LabelFor(const QString& identifier) const;

    // ---- address-book server buttons ----
    void ABServerRemoving(const QString& uri);
    void ABServerMoved(const QStringList& uris, const QStringList& previous);
    // Whether a server of pairs is the same server as entry: the same
    // protocol and, for YouTube and Google Drive, the same password data,
    // else the same user and address.
    static bool ArrayContainsServer(const std::vector<NServerNode>& pairs, const NServerNode& entry);
    // Server buttons are narrower on a high-resolution screen.
    bool iRetina = false;
    void SetRetina(bool retina);

    // ---- drawers and sharing ----
    void SelectPanelSwitchSegment(int segment, bool select);
    void PanelSwitchPressed(int segment);
    // The connect item follows the pane (none: the selected pane).
    void SetConnDisToolbarIcon(NFileBrowser* pane = nullptr);
    // The share menu of the links text at the button (none: the share item's).
    void ShowShareMenu(const QString& links, QWidget* button = nullptr);
    bool iWaitingForShare = false;

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QAction* MakeItem(const QString& identifier);
    QAction* MakeServerItem(const QString& uri);
    void ShareBtn();
    NWindowDocument* Document() const;
    void ServerButton(const QString& uri);
    QIcon IconFor(int tag) const;

    WndController* iWindow;
    bool iColoredIcons = true;
    QStringList iIdentifiers;
    QHash<QString, QAction*> iPool; // made items by identifier (and space number)
    QToolButton* iSegments[3] = {nullptr, nullptr, nullptr};
    QWidget* iPanelSwitch = nullptr;
    bool iWatchingScreen = false;
};
