#pragma once
// NSideBar: the desktop's places that file managers and file dialogs share
// (the GTK bookmarks file, "file:///path Label" lines) and the well-known
// user folders. One per process; read on a thread at start and again
// whenever a favourites menu is built, under one lock:
//
//   NSideBar* bar = NSideBar::Shared();
//   bar->ReadSideBarItems(false);
//   bar->Lock();
//   for (int i = 0; i < bar->Names().size(); ++i) use(bar->Names()[i], bar->Paths()[i]);
//   bar->Unlock();
#include <QIcon>
#include <QStringList>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "services/ServiceInterfaces.h"

class NSideBar : public ISideBar {
public:
    NSideBar();
    ~NSideBar() override;

    // The one made by the application controller (none before).
    static NSideBar* Shared();

    // Reads the places on a thread of its own.
    void InitializeSideBaritems() override;
    // Reads the places now (the argument is not used). False when the
    // bookmarks cannot be read: the former places stay.
    bool ReadSideBarItems(bool unused = false);
    // The bookmarks file read: gtk-3.0/bookmarks in the config folder.
    static std::string BookmarksFile();

    // Read between Lock and Unlock.
    const QStringList& Names() const { return iSideBarNames; }
    const QStringList& Paths() const { return iSideBarPaths; }
    // The place's icon, made on first use (main thread).
    QIcon GetIcon(int index);
    // The place's path; empty outside the list.
    QString GetAliasHandleForIndex(int index) const;
    // The icon of an existing path replaces the place's icon.
    void UpdateIcon(int index);
    // The 16 x 16 icon of a well-known folder (desktop, documents,
    // downloads, applications, favourites); null for any other path.
    QIcon PathIsWellKnown(const QString& path) const;

    void Lock() { iLock.lock(); }
    void Unlock() { iLock.unlock(); }

private:
    struct WellKnown {
        QString path;
        const char* iconName;
    };

    std::mutex iLock;
    std::vector<QIcon> iSideBarIcons;
    QStringList iSideBarNames;
    QStringList iSideBarPaths;
    std::vector<WellKnown> iFolderPaths;
    std::thread iReader;
};
