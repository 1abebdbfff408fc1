// NMacFS: attributes, sizes, free names and temporary files.
#include "NMacFS.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFileInfo>

#include "NPrefs.h"
#include "NZIP.h"
#include "foundation/Localization.h"
#include "foundation/XdgFolders.h"

namespace XdgFolders = tarvo::foundation::XdgFolders;

namespace {

// The highest number tried for a free name; beyond it the search gives up with a null string.
constexpr int kLastNumber = 96;

// Does not follow links: a dangling link still occupies its name, so that name is not free.
bool Exists(const QString& path)
{
    struct stat st;
    return lstat(QFile::encodeName(path).constData(), &st) == 0;
}

// Follows links, so a link to a folder will do as the place for a new item.
bool IsFolder(const QString& path)
{
    struct stat st;
    return stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

QString LastComponent(const QString& path)
{
    QString p = path;
    // Trailing slashes are dropped first, so "/a/b//" gives "b"; for "/" the result is empty.
    while (p.size() > 1 && p.endsWith('/'))
        p.chop(1);
    return p.mid(p.lastIndexOf('/') + 1);
}

// One component of a name: not empty, no "/" or NUL, not "." or "..".
bool IsSafeComponent(const QString& name)
{
    return !name.isEmpty() && !name.contains('/') && !name.contains(QChar(0)) && name != QLatin1String(".") &&
           name != QLatin1String("..");
}

// Makes the folder (0700) unless a folder stands there already.
bool MakePrivateFolder(const std::string& path)
{
    if (mkdir(path.c_str(), 0700) == 0) return true;
    struct stat st;
    return errno == EEXIST && lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

QString NMacFS::PathExtension(const QString& path)
{
    const QString name = LastComponent(path);
    const qsizetype dot = name.lastIndexOf('.');
    // A leading or a final dot starts no extension: ".profile" and "a." have none, while
    // "a.tar.gz" gives "gz".
    if (dot <= 0 || dot == name.size() - 1) return QString();
    return name.mid(dot + 1);
}

uint32_t NMacFS::GetAttributes(const QString& path)
{
    const NPrefs* prefs = NPrefs::Shared();
    // Without preferences the hidden flag is left out.
    return GetAttributes(path, prefs != nullptr && prefs->ShowHidden(), NZIP::ZipExtensionsArray());
}

// Describes the item itself, so a link to a folder gets the link flag and not the folder flag. 0
// means either a plain file or an item that cannot be read.
uint32_t NMacFS::GetAttributes(const QString& path, bool showHidden, const QStringList& zipTypes)
{
    struct stat st;
    if (path.isEmpty() || lstat(QFile::encodeName(path).constData(), &st) != 0) return 0;
    uint32_t attrib = 0;
    if (S_ISDIR(st.st_mode)) attrib |= WENX_ATTR_FOLDER;
    if (S_ISLNK(st.st_mode)) attrib |= WENX_ATTR_LINK;
    // The flag is given only when hidden items are shown; otherwise a dot name looks like any
    // other.
    if (showHidden && LastComponent(path).startsWith('.')) attrib |= WENX_ATTR_HIDDEN;
    const QString ext = PathExtension(path);
    if (!ext.isEmpty() && zipTypes.contains(ext, Qt::CaseSensitive)) attrib |= WENX_ATTR_ZIPTYPE;
    return attrib;
}

uint64_t NMacFS::GetSize(const QString& path, bool /*total: one fork here*/)
{
    struct stat st;
    if (path.isEmpty() || lstat(QFile::encodeName(path).constData(), &st) != 0) return 0;
    // Folders and special files count as 0. For a link the size is that of its stored target text,
    // not of the file it points to.
    if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) return 0;
    return static_cast<uint64_t>(st.st_size);
}

// Follows links, unlike GetSize. The nanoseconds are turned into 65536ths of a second: 500000000
// becomes 32768. A time that comes out as zero is reported as a failure.
bool NMacFS::GetModTime(UTCDateTime* time, const QString& path)
{
    struct stat st;
    if (time == nullptr || path.isEmpty() || stat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    *time = UTCDateTimeFromUnixSeconds(st.st_mtim.tv_sec,
                                       static_cast<uint16_t>(st.st_mtim.tv_nsec * 65536LL / 1000000000LL));
    return !time->IsZero();
}

bool NMacFS::SetCreator(uint32_t, uint32_t, const QString&)
{
    return false;
}

// Tries the localized base name alone, then with " 1" to " 96". The name is only free at the
// moment of the check, so the caller's creation can still meet an existing item.
QString NMacFS::GetNewUntitledDirName(const QString& folder)
{
    if (!IsFolder(folder)) return QString();
    const QString base = QString::fromStdString(PLocalization::LookupUTF8("NewFold"));
    if (!Exists(folder + '/' + base)) return base;
    for (int n = 1; n <= kLastNumber; ++n) {
        const QString name = QStringLiteral("%1 %2").arg(base).arg(n);
        if (!Exists(folder + '/' + name)) return name;
    }
    return QString();
}

QString NMacFS::GetNewUniqueDirNameIn(const QString& folder, const QString& baseName, bool addSpace)
{
    const QString ext = PathExtension(baseName);
    // The number goes before the extension, so the file keeps its type: "a.txt" is split into "a"
    // and ".txt" and becomes "a 1.txt".
    const QString stem = ext.isEmpty() ? baseName : baseName.left(baseName.size() - ext.size() - 1);
    const QString suffix = ext.isEmpty() ? QString() : '.' + ext;
    if (!IsFolder(folder)) return QString();
    // Only the spaced form may return the name unchanged; without the space numbering starts at
    // once, so "tmp" gives "tmp1" even when "tmp" is free.
    if (addSpace && !Exists(folder + '/' + baseName)) return baseName;
    for (int n = 1; n <= kLastNumber; ++n) {
        const QString name =
            (addSpace ? QStringLiteral("%1 %2") : QStringLiteral("%1%2")).arg(stem).arg(n) + suffix;
        if (!Exists(folder + '/' + name)) return name;
    }
    return QString();
}

// Prefers a private folder in the product's cache and falls back to the general temporary folder
// when none can be made, so a path is returned in each case.
std::string NMacFS::TempFolder()
{
    const std::string cache = XdgFolders::ProductCacheFolder();
    const std::string wanted = cache + "/tmp";
    if (XdgFolders::MakeFolders(cache) && MakePrivateFolder(wanted)) return wanted;
    // If nothing stands at the wanted path, making it failed for another reason, and a different
    // number would not help.
    if (!Exists(QFile::decodeName(wanted.c_str()))) return XdgFolders::TempFolder();
    // Something else stands there: the first free "tmp1", "tmp2" ...
    const QString name =
        GetNewUniqueDirNameIn(QFile::decodeName(cache.c_str()), QStringLiteral("tmp"), false);
    if (name.isNull()) return XdgFolders::TempFolder();
    const std::string other = cache + '/' + QFile::encodeName(name).toStdString();
    return MakePrivateFolder(other) ? other : XdgFolders::TempFolder();
}

// Gives an empty file with exactly the wanted name by putting it in a fresh folder of its own,
// under the given subfolders. All parts are checked before anything is created, so ".." cannot
// lead out of that folder. Failure gives a null string.
QString NMacFS::TempFileForBBEdit(const QString& name, const QString& folder)
{
    if (!IsSafeComponent(name)) return QString();
    const QStringList parts = folder.split('/', Qt::SkipEmptyParts);
    if (folder.contains(QChar(0))) return QString();
    for (const QString& part : parts)
        if (!IsSafeComponent(part)) return QString();
    std::string path = TempFolder() + "/MOKT.XXXXXX";
    // mkdtemp writes the chosen letters over the X's in place, so path holds the real folder name
    // from here on.
    if (mkdtemp(path.data()) == nullptr) return QString();
    for (const QString& part : parts) {
        path += '/' + QFile::encodeName(part).toStdString();
        if (mkdir(path.c_str(), 0700) != 0) return QString();
    }
    path += '/' + QFile::encodeName(name).toStdString();
    // O_EXCL makes the call fail if the name exists, so the file is one created here, readable by
    // its owner only.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return QString();
    close(fd);
    return QFile::decodeName(path.c_str());
}

QString NMacFS::TempFileForBBEdit(const QString& name)
{
    return TempFileForBBEdit(name, QString());
}

// The empty file is left in place to keep the name reserved; the caller writes to it and removes
// it.
QString NMacFS::TempFileName(const QString& prefix)
{
    const QString p = prefix.isEmpty() ? QStringLiteral("tmp") : prefix;
    if (p.contains('/') || p.contains(QChar(0))) return QString();
    std::string path = TempFolder() + '/' + QFile::encodeName(p).toStdString() + ".XXXXXX";
    const int fd = mkostemp(path.data(), O_CLOEXEC);
    if (fd < 0) return QString();
    close(fd);
    return QFile::decodeName(path.c_str());
}

// Returns a path at which no file exists, for callers that create it themselves. The new folder
// around it stays, and an empty string means failure. Prefixes over 56 bytes or with a slash are
// refused.
std::string NMacFS::TempFileName2(const char* prefix)
{
    if (prefix == nullptr) return {};
    const std::string p = prefix;
    if (p.size() > 56 || p.find('/') != std::string::npos || p == "." || p == "..") return {};
    std::string folder = TempFolder() + "/MOKT.XXXXXX";
    if (mkdtemp(folder.data()) == nullptr) return {};
    // Nobody else can create a file in the fresh 0700 folder, so the name
    // stays free after its file is removed.
    std::string path = folder + '/' + p + "-XXXXXX";
    const int fd = mkostemp(path.data(), O_CLOEXEC);
    if (fd < 0) {
        // The folder is still empty here, so rmdir is enough to leave nothing behind.
        rmdir(folder.c_str());
        return {};
    }
    close(fd);
    unlink(path.c_str());
    return path;
}
