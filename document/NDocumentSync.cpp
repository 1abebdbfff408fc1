// Synchronised browsing: a move of one pane is made again in the opposite
// pane, mapped by the components the move added or left behind.
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>

#include "NDocument.h"

namespace {

// "/" is one empty component; "/a/b" is "", "a", "b".
QStringList Components(const QString& path)
{
    // Trailing slashes go first, so "/a/b/" gives the same parts as "/a/b"; the size test keeps a
    // lone "/" from being cut to nothing.
    QString p = path;
    while (p.size() > 1 && p.endsWith('/'))
        p.chop(1);
    // Splitting "/" would give two empty strings. With one, the list size is the depth that
    // MapSynchroPath compares: 1 for "/", 2 for "/a".
    if (p == "/") return {QString()};
    return p.split('/');
}

QString Joined(const QStringList& components)
{
    // The root's single empty component would join to an empty string, so it is spelled out; with
    // more parts, the leading empty one gives the first slash back.
    if (components.isEmpty() || (components.size() == 1 && components[0].isEmpty()))
        return QStringLiteral("/");
    return components.join('/');
}

QString LastComponent(const QString& path)
{
    const QStringList parts = Components(path);
    return parts.isEmpty() ? QString() : parts.back();
}

bool IsFolder(const QString& path)
{
    // A link to a folder counts as a folder, because isDir follows links.
    return !path.isEmpty() && QFileInfo(path).isDir();
}

} // namespace

// Only depths are compared to tell up from down. Going from "/a" to "/a/c" with "/x" opposite
// gives "/x/c"; an equal depth appends nothing and returns the opposite path. No value means that
// the opposite pane stays where it is.
std::optional<QString> NDocument::MapSynchroPath(const QString& oldPath, const QString& newPath,
                                                 const QString& opposite)
{
    if (newPath.isEmpty() || opposite.isEmpty()) return std::nullopt;
    const QStringList from = Components(oldPath);
    const QStringList to = Components(newPath);
    QStringList target = Components(opposite);
    if (to.size() < from.size()) {
        // Up by k levels: only when the opposite path ends with the
        // components being left.
        const int k = static_cast<int>(from.size() - to.size());
        // Leaving "/a/b/c" for "/a" makes k 2. With "/x/b/c" opposite, "c" and "b" match and "/x"
        // remains; with "/x/c" opposite, "b" meets "x" and the move is not mirrored.
        for (int i = 0; i < k && i < target.size(); ++i)
            if (from[from.size() - 1 - i] != target[target.size() - 1 - i]) return std::nullopt;
        for (int i = 0; i < k && target.size() > 1; ++i)
            target.removeLast();
    } else {
        for (qsizetype i = from.size(); i < to.size(); ++i)
            target.append(to[i]);
    }
    return Joined(target);
}

bool NDocument::SynchroBrowsing() const
{
    // Two local panes do not follow each other: at least one has to be remote. The lock makes this
    // false while a mirrored move is being started.
    if (!iSynchroBrowsing || iSynchroBrowsingLocked || iLBrws == nullptr || iRBrws == nullptr) return false;
    return iLBrws->Type() == BT_REMOTE || iRBrws->Type() == BT_REMOTE;
}

void NDocument::SynchroActionForBrowser(NDocumentPane* brws,
                                        const std::function<bool(NDocumentPane*, QString*)>& test,
                                        const std::function<void(NDocumentPane*, const QString&)>& action)
{
    if (!SynchroBrowsing() || (QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier)) return;
    NDocumentPane* opposite = brws != nullptr ? brws->iOppositeBrowser : nullptr;
    if (opposite == nullptr || !action) return;
    QString path;
    // The test may refuse the move or fill in the path for the action; a path it leaves alone
    // reaches the action empty.
    if (test && !test(opposite, &path)) return;
    // The action navigates the opposite pane, which may try to mirror in turn. The lock stops that
    // call at the SynchroBrowsing check, so the panes do not send each other back and forth.
    iSynchroBrowsingLocked = true;
    action(opposite, path);
    iSynchroBrowsingLocked = false;
}

// A move from oldPath to newPath, local or remote alike.
void NDocument::MirrorLocalMove(NDocumentPane* brws, const QString& oldPath, const QString& newPath)
{
    SynchroActionForBrowser(
        brws,
        [oldPath, newPath](NDocumentPane* opposite, QString* path) {
            const QString from =
                opposite->Type() == BT_REMOTE ? opposite->iRemotePath : opposite->iCurrentPathString;
            const std::optional<QString> mapped = MapSynchroPath(oldPath, newPath, from);
            // A local target must exist as a folder before the pane moves; a remote one is not
            // checked here.
            if (!mapped || (opposite->Type() != BT_REMOTE && !IsFolder(*mapped))) return false;
            *path = *mapped;
            return true;
        },
        [this](NDocumentPane* opposite, const QString& path) {
            if (opposite->Type() == BT_REMOTE)
                SwitchToVisitedRemoteFolder(ServerFromDisplay(opposite, path).c_str(), opposite);
            else
                FillFileListFromDir(opposite, path);
        });
}

void NDocument::MirrorRemoteUp(NDocumentPane* brws, const QString& left)
{
    SynchroActionForBrowser(
        brws,
        [left](NDocumentPane* opposite, QString*) {
            // A remote pane goes up without a name check, while a local one follows only when it
            // stands in a folder of the same name as the one left.
            return opposite->Type() == BT_REMOTE ||
                   (!left.isEmpty() && left == LastComponent(opposite->iCurrentPathString));
        },
        [this](NDocumentPane* opposite, const QString&) {
            if (opposite->Type() == BT_REMOTE) {
                GoRemoteFolderUp(opposite);
                return;
            }
            const QString folder = opposite->iCurrentPathString;
            const int slash = folder.lastIndexOf('/');
            // "/a/b" has its last slash at 2 and gives "/a"; "/a" has it at 0, where left(0) would
            // be empty, so the root is named.
            FillFileListFromDir(opposite, slash <= 0 ? QStringLiteral("/") : folder.left(slash));
        });
}

void NDocument::MirrorRemoteDown(NDocumentPane* brws, const FileInfoClass& entry)
{
    const QString name = DisplayFromServer(brws, entry.iName.Value);
    SynchroActionForBrowser(
        brws,
        [name](NDocumentPane* opposite, QString* path) {
            if (name.isEmpty()) return false;
            if (opposite->Type() == BT_REMOTE) return true;
            *path = QDir(opposite->iCurrentPathString).filePath(name);
            return IsFolder(*path);
        },
        [this, entry](NDocumentPane* opposite, const QString& path) {
            // The captured entry is a copy, so the pointer handed on does not depend on the
            // caller's row.
            if (opposite->Type() == BT_REMOTE)
                GoRemoteFolderDown(opposite, &entry);
            else
                FillFileListFromDir(opposite, path);
        });
}

void NDocument::MirrorRemoteSwitch(NDocumentPane* brws, const QString& path)
{
    // The pane's iRemotePath serves as the old path, so this has to be called before that field
    // takes the new one; brws must not be null.
    MirrorLocalMove(brws, brws->iRemotePath, path);
}
