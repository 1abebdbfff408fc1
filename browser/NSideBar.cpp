/*
 * Reads the bookmarks file into parallel lists of names, paths and icons, where one index means
 * one place. Reading, on the start thread or by a direct call, replaces all three under the lock,
 * and icons are left null until GetIcon makes them. The table of well-known folders is filled in
 * the constructor and not changed afterwards.
 */
#include "browser/NSideBar.h"

#include <QDir>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QUrl>

#include <fstream>

#include "platform/foundation/XdgFolders.h"

namespace XdgFolders = tarvo::foundation::XdgFolders;

namespace {

NSideBar* gShared = nullptr;

QString WithoutTrailingSlash(QString path)
{
    // The length test keeps the root: "/a//" becomes "/a", but "/" stays.
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

QString Folder(const std::string& path)
{
    return WithoutTrailingSlash(QString::fromStdString(path));
}

// One bookmarks line: "URI" or "URI label". Only local places count.
bool ParseBookmark(const std::string& line, QString* name, QString* path)
{
    const size_t space = line.find(' ');
    const QUrl url(QString::fromStdString(line.substr(0, space)));
    if (!url.isValid() || !url.isLocalFile()) return false;
    *path = WithoutTrailingSlash(url.toLocalFile());
    if (path->isEmpty()) return false;
    *name = space == std::string::npos ? QString() : QString::fromStdString(line.substr(space + 1)).trimmed();
    // Without a label the last part of the path is the name; the root has no such part and is
    // named "/".
    if (name->isEmpty()) name->append(path->section(QLatin1Char('/'), -1));
    if (name->isEmpty()) *name = *path;
    return true;
}

} // namespace

NSideBar::NSideBar()
{
    const QString home = Folder(XdgFolders::Home());
    iFolderPaths = {
        {Folder(XdgFolders::DataHome()) + QStringLiteral("/applications"), "folder"},
        {Folder(XdgFolders::UserFolder("DOCUMENTS")), "folder-documents"},
        {Folder(XdgFolders::UserFolder("DESKTOP")), "user-desktop"},
        {home + QStringLiteral("/.local/share/favorites"), "folder-favorites"},
        {Folder(XdgFolders::UserFolder("DOWNLOAD")), "folder-download"},
    };
    if (gShared == nullptr) gShared = this;
}

NSideBar::~NSideBar()
{
    // The thread writes to this object's members, so it must end before they go; destroying a
    // joinable std::thread would also end the process.
    if (iReader.joinable()) iReader.join();
    if (gShared == this) gShared = nullptr;
}

NSideBar* NSideBar::Shared()
{
    return gShared;
}

std::string NSideBar::BookmarksFile()
{
    return XdgFolders::ConfigHome() + "/gtk-3.0/bookmarks";
}

void NSideBar::InitializeSideBaritems()
{
    // A finished thread stays joinable until it is joined, so one object starts at most one
    // reader.
    if (iReader.joinable()) return;
    iReader = std::thread([this] { ReadSideBarItems(); });
}

bool NSideBar::ReadSideBarItems(bool)
{
    // The mutex is not recursive: a caller must not hold Lock() when it calls this.
    const std::lock_guard<std::mutex> locked(iLock);
    std::ifstream file(BookmarksFile());
    // No bookmarks file is no places; one that cannot be read keeps them.
    if (!file && QFileInfo::exists(QString::fromStdString(BookmarksFile()))) return false;
    iSideBarNames.clear();
    iSideBarPaths.clear();
    iSideBarIcons.clear();
    std::string line;
    while (std::getline(file, line)) {
        QString name;
        QString path;
        if (!ParseBookmark(line, &name, &path)) continue;
        iSideBarNames.append(name);
        iSideBarPaths.append(path);
    }
    // Null icons, one for each place, make GetIcon build them anew after a read.
    iSideBarIcons.resize(static_cast<size_t>(iSideBarPaths.size()));
    return true;
}

QString NSideBar::GetAliasHandleForIndex(int index) const
{
    return index >= 0 && index < iSideBarPaths.size() ? iSideBarPaths[index] : QString();
}

QIcon NSideBar::GetIcon(int index)
{
    if (index < 0 || static_cast<size_t>(index) >= iSideBarIcons.size() || index >= iSideBarPaths.size())
        return QIcon();
    if (iSideBarIcons[static_cast<size_t>(index)].isNull()) {
        QIcon icon = PathIsWellKnown(iSideBarPaths[index]);
        if (icon.isNull()) icon = QFileIconProvider().icon(QFileIconProvider::Folder);
        iSideBarIcons[static_cast<size_t>(index)] = icon;
    }
    return iSideBarIcons[static_cast<size_t>(index)];
}

void NSideBar::UpdateIcon(int index)
{
    const QString path = GetAliasHandleForIndex(index);
    // An index outside the list gives an empty path, so a negative one never reaches the cast.
    if (path.isEmpty() || !QFileInfo::exists(path) || static_cast<size_t>(index) >= iSideBarIcons.size())
        return;
    QIcon icon = PathIsWellKnown(path);
    if (icon.isNull()) icon = QFileIconProvider().icon(QFileInfo(path));
    iSideBarIcons[static_cast<size_t>(index)] = icon;
}

QIcon NSideBar::PathIsWellKnown(const QString& path) const
{
    const QString folder = WithoutTrailingSlash(path);
    for (const WellKnown& known : iFolderPaths) {
        // Paths are compared as text, without resolving links. Callers take a null icon as "not
        // well known" and fall back to a file icon.
        if (known.path != folder) continue;
        const QIcon themed = QIcon::fromTheme(QString::fromLatin1(known.iconName));
        const QIcon icon = themed.isNull() ? QFileIconProvider().icon(QFileIconProvider::Folder) : themed;
        return QIcon(icon.pixmap(16, 16));
    }
    return QIcon();
}
