#pragma once
// NFavorButton: the favourites button of a pane view. A click opens the
// pane's favourites menu (SetListMenu; the command menu when there is none),
// a right click the command menu of the window (add the pane's folder,
// arrange the favourites); a dropped local folder (text/uri-list, one path) becomes a
// local favourite, one row dragged from its own remote pane a remote one.
// Adding asks for the title with the naming sheet (NFavorEntry); an
// existing favourite is refused with a warning.
#include <QPointer>
#include <QString>
#include <QToolButton>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "browser/NFavorEntry.h"

class NFavorHost;
class NFileBrowser;
class QMenu;
class QMimeData;

class NFavorButton : public QToolButton {
    Q_OBJECT
public:
    // Command tags of the menu's actions.
    enum { kAddFavorFolder = 1, kArrangeFavors = 2 };

    explicit NFavorButton(QWidget* parent = nullptr);
    ~NFavorButton() override;

    // The one host of the program (not owned); null removes it.
    static void SetHost(NFavorHost* host);
    static NFavorHost* Host();

    void SetBrowser(NFileBrowser* brws) { iBrowser = brws; }
    NFileBrowser* Browser() const { return iBrowser; }

    // Commands.
    void AddFavorFolder();
    void ArrangeFavors();
    bool ValidateCommand(int tag) const;
    // Pops up the command menu below the button.
    void ShowCommandMenu();
    // Where a click finds the favourites to go to; the caller owns the menu.
    using ListMenu = std::function<std::unique_ptr<QMenu>()>;
    void SetListMenu(ListMenu listMenu) { iListMenu = std::move(listMenu); }
    // Pops up the favourites menu below the button (the command menu when
    // there is no such menu or it is empty).
    void ShowListMenu();

    // The one dropped local path, else none.
    static std::optional<QString> GetFavorPath(const QMimeData* data);
    // The one remote path dragged from this pane and its attribute bits, else none.
    std::optional<QString> GetPromisedPath(const QMimeData* data, uint32_t* attrib) const;

    // Start the naming sheet; false (after a warning) when the favourite exists.
    bool AddLocalFavor(const QString& path);
    bool AddRemoteFavor(const QString& path, uint32_t attrib);

    // The naming sheet while it is open (tests).
    NFavorEntry* NamingSheet() const { return iSheet; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    bool Usable() const;
    bool Accepts(const QMimeData* data) const;
    void SetDropLook(bool on);
    void FavorName(int code, const QString& path, uint32_t attrib, bool local);

    NFileBrowser* iBrowser = nullptr;
    QPointer<NFavorEntry> iSheet;
    ListMenu iListMenu;
};
