#include "PLTrash.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>
#include <QUrl>

// GIO names a field "signals", a macro of Qt.
#pragma push_macro("signals")
#undef signals
#include <gio/gio.h>
#pragma pop_macro("signals")
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The Trash folders an item of this path can go to: the home Trash, and the
// two forms of a Trash at the top of the item's own file system.
QStringList CandidateTrashes(const QString& path)
{
    QStringList trashes{QString::fromLocal8Bit(g_get_user_data_dir()) + QStringLiteral("/Trash")};
    struct stat st {};
    QString top = QFileInfo(path).absolutePath();
    if (::stat(QFile::encodeName(top).constData(), &st) != 0) return trashes;
    const dev_t device = st.st_dev;
    while (top != QStringLiteral("/")) {
        const QString up = QFileInfo(top).absolutePath();
        if (::stat(QFile::encodeName(up).constData(), &st) != 0 || st.st_dev != device) break;
        top = up;
    }
    const QString base = top == QStringLiteral("/") ? QString() : top;
    const QString uid = QString::number(::getuid());
    trashes << base + QStringLiteral("/.Trash/") + uid << base + QStringLiteral("/.Trash-") + uid;
    return trashes;
}

QSet<QString> InfoNames(const QString& trash)
{
    const QStringList names = QDir(trash + QStringLiteral("/info")).entryList(QDir::Files | QDir::Hidden);
    return QSet<QString>(names.begin(), names.end());
}

// The original path an info file records: absolute for the home Trash,
// relative to the file system's top for the others.
QString OriginalPath(const QString& infoFile, const QString& trash)
{
    QFile file(infoFile);
    if (!file.open(QIODevice::ReadOnly)) return {};
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (!line.startsWith("Path=")) continue;
        const QString recorded = QUrl::fromPercentEncoding(line.mid(5).trimmed());
        if (recorded.startsWith(QLatin1Char('/'))) return recorded;
        const QString top = QFileInfo(trash).absolutePath();
        return (top == QStringLiteral("/") ? QString() : top) + QLatin1Char('/') + recorded;
    }
    return {};
}

// The item's URI; *infoFile (when given) receives the info file that names it.
QString FindTrashed(const QString& path, const QStringList& trashes, const QList<QSet<QString>>& before,
                    QString* infoFile = nullptr)
{
    for (qsizetype i = 0; i < trashes.size(); ++i) {
        const QSet<QString> after = InfoNames(trashes[i]);
        for (const QString& name : after) {
            if (before[i].contains(name) || !name.endsWith(QStringLiteral(".trashinfo"))) continue;
            if (OriginalPath(trashes[i] + QStringLiteral("/info/") + name, trashes[i]) != path) continue;
            const QString item = trashes[i] + QStringLiteral("/files/") + name.chopped(10);
            if (!QFileInfo(item).exists() && !QFileInfo(item).isSymLink()) continue;
            if (infoFile) *infoFile = trashes[i] + QStringLiteral("/info/") + name;
            return QString::fromLatin1(QUrl::fromLocalFile(item).toEncoded());
        }
    }
    return {};
}

// Rewrites the info file's Path line to name place (absolute, escaped).
bool RecordPlace(const QString& infoFile, const QString& place)
{
    QFile file(infoFile);
    if (!file.open(QIODevice::ReadOnly)) return false;
    QList<QByteArray> lines = file.readAll().split('\n');
    file.close();
    const QByteArray path = "Path=" + QUrl::toPercentEncoding(QDir::cleanPath(place), "/");
    for (QByteArray& line : lines)
        if (line.startsWith("Path=")) line = path;
    QSaveFile out(infoFile);
    return out.open(QIODevice::WriteOnly) && out.write(lines.join('\n')) >= 0 && out.commit();
}

bool Trash(const QString& path, const QString& place, QString* trashedUri, QString* error)
{
    if (trashedUri) trashedUri->clear();
    if (path.isEmpty() || path.contains(QChar(0))) {
        if (error) *error = QStringLiteral("No item to move to the Trash");
        return false;
    }
    const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    QStringList trashes;
    QList<QSet<QString>> before;
    if (trashedUri || !place.isEmpty()) {
        trashes = CandidateTrashes(absolute);
        for (const QString& trash : trashes)
            before << InfoNames(trash);
    }
    GFile* file = g_file_new_for_path(QFile::encodeName(absolute).constData());
    GError* failure = nullptr;
    const bool ok = g_file_trash(file, nullptr, &failure) != FALSE;
    if (!ok && error)
        *error = failure && failure->message ? QString::fromUtf8(failure->message)
                                             : QStringLiteral("The Trash refused the item");
    if (failure) g_error_free(failure);
    g_object_unref(file);
    if (!ok || trashes.isEmpty()) return ok;
    // GIO does not say where the item went: the new info file that names it does.
    QString infoFile;
    const QString uri = FindTrashed(absolute, trashes, before, &infoFile);
    if (trashedUri) *trashedUri = uri;
    if (!place.isEmpty() && (infoFile.isEmpty() || !RecordPlace(infoFile, place))) {
        // Trashed, but it would be restored where it lay: say so.
        if (error) *error = QStringLiteral("The Trash does not record where %1 came from").arg(place);
        return false;
    }
    return true;
}

} // namespace

bool PLTrash::MoveToTrash(const QString& path, QString* trashedUri, QString* error)
{
    return Trash(path, QString(), trashedUri, error);
}

bool PLTrash::MoveToTrashFrom(const QString& path, const QString& place, QString* trashedUri, QString* error)
{
    return Trash(path, place, trashedUri, error);
}
