/*
 * Builds the nodes of a folder comparison from file metadata, matches an entry of one side with
 * its namesake on the other and, when asked, compares the two files byte by byte. A node below a
 * root keeps its path relative to the root's folder of its side, and PathForSide puts the full
 * path together again, so the root's folders must be set before such nodes are made.
 * CompareWithNodes grades a pair by size and date first and calls CompareFile1 only for equal
 * sizes. The root also supplies the options, the cancel flag and the module that progress is
 * posted to.
 */
#include "NItem.h"

#include <QFile>
#include <QLocale>
#include <QMetaObject>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "NItemList.h"
#include "PLStrings.h"
#include "PallonModule.h"

namespace {

PLDate DateOf(const struct stat& st)
{
    // A time before 1970 has a negative tv_sec while tv_nsec still counts forward: -1 s and
    // 500000000 ns give -500000000, half a second before the epoch.
    return int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

QString RootFolder(const NRootItem* root, int side)
{
    if (!root) return {};
    return side == SideLeft ? root->iLeftPath : root->iRightPath;
}

// The path less its side's root folder and the "/" after it.
QString RelativePath(const QString& path, const QString& rootFolder, bool hasRoot)
{
    if (!hasRoot) return path;
    // The prefix carries its "/", so with the root /a the path /a/b/c becomes b/c, while /ab/c,
    // which only shares the first letters, stays whole. The root folder itself stays whole too.
    const QString prefix = rootFolder.endsWith(QLatin1Char('/')) ? rootFolder : rootFolder + QLatin1Char('/');
    if (path.size() > prefix.size() && path.startsWith(prefix)) return path.mid(prefix.size());
    return path;
}

QString Join(const QString& folder, const QString& rest)
{
    if (folder.endsWith(QLatin1Char('/'))) return folder + rest;
    return folder + QLatin1Char('/') + rest;
}

bool ContainsFilter(const QString& name, const std::optional<QString>& filter)
{
    return !filter || name.contains(*filter, Qt::CaseInsensitive);
}

// Reads up to `size` bytes; -1 on an error. A regular file's short read is
// its end; anything else is read on until the block is full or it ends.
ssize_t ReadBlock(int fd, char* buffer, size_t size, bool regular)
{
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, buffer + done, size - done);
        if (n < 0) {
            // A signal that arrives before any data is no error, so the same read is made again.
            if (errno == EINTR) continue;
            return -1;
        }
        done += size_t(n);
        // Without the test for 0, the end of a pipe would keep this loop running for ever.
        if (n == 0 || regular) break;
    }
    return ssize_t(done);
}

struct Fd {
    int fd = -1;
    ~Fd()
    {
        if (fd >= 0) ::close(fd);
    }
};

} // namespace

int64_t PLWholeSeconds(const PLDate& date)
{
    if (!date) return 0;
    const int64_t ns = *date;
    // Plain division would round a negative time towards zero. For -500000000 the sum is
    // 1499999999, which divides to 1 and gives second -1, the floor.
    return ns >= 0 ? ns / 1000000000 : -((-ns + 999999999) / 1000000000);
}

NItem::NItem() = default;
NItem::~NItem() = default;

std::unique_ptr<NItem> NItem::Item(const QString& path, std::optional<uint64_t> size, PLDate date, bool dir,
                                   int side, NRootItem* root)
{
    auto item = std::make_unique<NItem>();
    // Any side but SideLeft fills the second set of fields; the other set keeps its empty values
    // until a match copies them in.
    if (side == SideLeft) {
        item->iSize1 = size;
        item->iDate1 = date;
        item->iDir1 = dir;
    } else {
        item->iSize2 = size;
        item->iDate2 = date;
        item->iDir2 = dir;
    }
    // Without a "/" lastIndexOf gives -1, so mid(0) takes the whole path as the name.
    item->iName = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    item->iRoot = root;
    item->iPath = RelativePath(path, RootFolder(root, side), root != nullptr);
    return item;
}

std::unique_ptr<NItem> NItem::ItemWithURL(const QString& path, int side, NRootItem* root)
{
    struct stat st;
    // lstat describes a link itself, so a link to a folder becomes a node without the folder flag.
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return Item(path, {}, {}, false, side, root);
    return Item(path, uint64_t(st.st_size), DateOf(st), S_ISDIR(st.st_mode), side, root);
}

std::unique_ptr<NItem> NItem::ItemWithFolder(const QString& path, int side, NRootItem* root)
{
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return nullptr;
    return Item(path, {}, DateOf(st), true, side, root);
}

bool NItem::CompareFile1(const QString& file1, const QString& file2, NRootItem* root)
{
    constexpr size_t kBlock = 65535;
    constexpr uint64_t kProgressFrom = 200000000;
    Fd a, b;
    // O_NONBLOCK keeps the open of a named pipe that has no writer from hanging the run.
    a.fd = ::open(QFile::encodeName(file1).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat st;
    const bool statA = a.fd >= 0 && ::fstat(a.fd, &st) == 0;
    const uint64_t size = statA ? uint64_t(st.st_size) : 0;
    const bool regularA = statA && S_ISREG(st.st_mode);
    PallonModule* module = root ? root->iModule : nullptr;
    // The size limit also keeps the divisions by size below from dividing by zero.
    const bool progress = module && root->iProgress >= 0 && size >= kProgressFrom;
    if (progress) {
        const int page = root->iProgress;
        const bool status = root->iStatus;
        const QString name = file1.mid(file1.lastIndexOf(QLatin1Char('/')) + 1);
        // The call runs later, in the module's thread, so page, status and name are copied into it
        // and nothing in it reads the root or this method's locals.
        QMetaObject::invokeMethod(
            module,
            [module, page, status, name] {
                emit module->ProgressChanged(page, true, 0.02);
                if (status) {
                    module->iDiffStatus1 = PLFormat(QStringLiteral("comparingF"), {name});
                    emit module->TextsChanged();
                }
            },
            Qt::QueuedConnection);
    }
    b.fd = ::open(QFile::encodeName(file2).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    bool same = a.fd >= 0 && b.fd >= 0;
    // Both sides come from listings of the same kind of entry: the first one's
    // kind stands for both, which spares a system call per pair.
    const bool regularB = regularA;
    if (same) {
        // One pair of buffers per thread, never cleared: only what was read is compared.
        thread_local std::unique_ptr<char[]> bufA(new char[kBlock]), bufB(new char[kBlock]);
        uint64_t done = 0, reported = 0;
        for (;;) {
            // The flag is looked at once per block, so a cancelled run stops after at most 65535
            // more bytes of each file.
            if (root && root->IsCancelled()) {
                same = false;
                break;
            }
            ssize_t na = ReadBlock(a.fd, bufA.get(), kBlock, regularA);
            ssize_t nb = ReadBlock(b.fd, bufB.get(), kBlock, regularB);
            // A short read of one side is read on, so that only a real end counts.
            if (na >= 0 && nb > na && regularA && na < ssize_t(kBlock)) {
                const ssize_t more = ReadBlock(a.fd, bufA.get() + na, size_t(nb - na), false);
                na = more < 0 ? -1 : na + more;
            } else if (nb >= 0 && na > nb && regularB && nb < ssize_t(kBlock)) {
                const ssize_t more = ReadBlock(b.fd, bufB.get() + nb, size_t(na - nb), false);
                nb = more < 0 ? -1 : nb + more;
            }
            // A read error, or one side ending before the other, is a difference.
            if (na < 0 || nb < 0 || na != nb || memcmp(bufA.get(), bufB.get(), size_t(na)) != 0) {
                same = false;
                break;
            }
            // A short block is the end of both files.
            if (na < ssize_t(kBlock)) break;
            // Only full blocks get here. Two equal files of 131070 bytes fill two blocks, and a
            // third round that reads 0 bytes from each ends the loop with same still true.
            done += uint64_t(na);
            // One report per 2% keeps the module's event queue short: at 200000000 bytes that is
            // more than 4000000 bytes, reached after 62 blocks.
            if (progress && double(done - reported) / double(size) > 0.02) {
                reported = done;
                const int page = root->iProgress;
                const double value = double(done) / double(size);
                QMetaObject::invokeMethod(
                    module, [module, page, value] { emit module->ProgressChanged(page, true, value); },
                    Qt::QueuedConnection);
            }
        }
    }
    if (progress && root->iStatus)
        QMetaObject::invokeMethod(
            module,
            [module] {
                module->iDiffStatus1 = PLLocalized(QStringLiteral("comparing"));
                emit module->TextsChanged();
            },
            Qt::QueuedConnection);
    return same;
}

// The result goes to the caller and, for a pair, into the other node, which also takes over this
// side's size and date and so describes both sides afterwards. This node's own iState is not
// written.
int NItem::CompareWithNodes(NItemList& others, int side)
{
    NItem* other = others.ObjectWithName(iName, true);
    if (!other) {
        iCompared = true;
        return ITEM_NO_MATCH;
    }
    const bool left = side == SideLeft;
    const std::optional<uint64_t> size = left ? iSize1 : iSize2;
    const PLDate date = left ? iDate1 : iDate2;
    const bool dir = left ? iDir1 : iDir2;
    const std::optional<uint64_t> otherSize = left ? other->iSize2 : other->iSize1;
    const PLDate otherDate = left ? other->iDate2 : other->iDate1;

    const bool ignoreDate = iRoot && iRoot->iIgnoreDate;
    // A size missing on either side counts as a difference, even when both are missing.
    const bool sameSize = size && otherSize && *size == *otherSize;
    int state;
    if (dir)
        state = ITEM_CONTENT_DIFFERS;
    else if (ignoreDate)
        state = sameSize ? ITEM_IDENTICAL : ITEM_SIZE_DIFFERS;
    else {
        // Fractions of a second are dropped, so 10.1 s and 10.9 s are the same date, but 10.9 s
        // and 11.0 s are not.
        const bool sameDate = PLWholeSeconds(date) == PLWholeSeconds(otherDate);
        if (sameSize)
            state = sameDate ? ITEM_IDENTICAL : ITEM_DATE_DIFFERS;
        else
            state = sameDate ? ITEM_SIZE_DIFFERS : ITEM_BOTH_DIFFER;
    }
    // Marking the other node takes it out of later lookups, so a second entry of the same name
    // gets the next unmatched node.
    other->iCompared = true;
    other->iState = state;
    if (left) {
        other->iSize1 = iSize1;
        other->iDate1 = iDate1;
    } else {
        other->iSize2 = iSize2;
        other->iDate2 = iDate2;
        other->iName2 = iName2;
    }
    iCompared = true;

    // Equal sizes are read when contents count; a pair whose dates alone
    // differ is read too, so that a folder is called equal only when it is.
    const bool readable = state == ITEM_IDENTICAL || (state == ITEM_DATE_DIFFERS && !ignoreDate);
    if (readable && iRoot && iRoot->iCmpFileContents) {
        // A name outside the filter keeps its grade from size and date, which spares reading both
        // files.
        if (!ContainsFilter(iName, iRoot->iFilter)) return state;
        // Reading can only lower the grade: equal bytes leave ITEM_DATE_DIFFERS as it is.
        if (!CompareFile1(PathForSide(side), other->PathForSide(left ? SideRight : SideLeft), iRoot))
            other->iState = state = ITEM_CONTENT_DIFFERS;
    }
    return state;
}

QString NItem::PathForSide(int side) const
{
    // An absolute path, as a root or a node made without a root has, answers for any side, so this
    // test comes before the one on side.
    if (iPath.startsWith(QLatin1Char('/'))) return iPath;
    if (side != SideLeft && side != SideRight) {
        qWarning("Accessing iPath for SideBoth!");
        return {};
    }
    return Join(RootFolder(iRoot, side), iPath);
}

namespace {
QString CountOf(const PLFolderCounts& counts, const QString& key)
{
    if (!counts) return QStringLiteral("-");
    // Any key other than "files" answers the folder count.
    const uint64_t value = key == QLatin1String("files") ? counts->files : counts->folders;
    return QLocale().toString(qulonglong(value));
}
} // namespace

QString NItem::FilesFolders1(const QString& key) const
{
    return CountOf(iFilesFolders1, key);
}
QString NItem::FilesFolders2(const QString& key) const
{
    return CountOf(iFilesFolders2, key);
}

void NItem::setIChildren(std::unique_ptr<NItemList> children)
{
    // Sorting comes before the list is handed over; passing nullptr drops the present children.
    // The children's iParent is not touched here.
    if (children && !children->empty()) children->SortByName();
    iChildren = std::move(children);
}

void NItem::setICopyTo(int action)
{
    // An action on a folder stands for everything below it, so the recursion leaves no descendant
    // with one of its own. Ancestors are not touched; ResetCopyToForParents clears those.
    iCopyTo = action;
    if (iChildren)
        for (size_t i = 0; i < iChildren->size(); ++i)
            iChildren->at(i)->setICopyTo(0);
}

void NItem::ResetCopyToForParents()
{
    for (NItem* node = this; node; node = node->iParent)
        node->iCopyTo = 0;
}

NItemList& NItem::EnsureChildren()
{
    if (!iChildren) iChildren = std::make_unique<NItemList>();
    return *iChildren;
}

std::unique_ptr<NRootItem> NRootItem::ItemWithFolder(const QString& path, int side)
{
    auto root = std::make_unique<NRootItem>();
    root->iPath = path;
    root->iName = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    // Both flags are set, though the date is filled for one side only. A folder that can't be read
    // still gives a root, with no date.
    root->iDir1 = root->iDir2 = true;
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) == 0)
        (side == SideLeft ? root->iDate1 : root->iDate2) = DateOf(st);
    return root;
}

namespace {
QString WithoutTrailingSlash(const QString& path)
{
    // The folder "/" becomes an empty string, which still works: RelativePath and Join put the "/"
    // back, so /etc is kept as etc and read as /etc again.
    return path.endsWith(QLatin1Char('/')) ? path.chopped(1) : path;
}
} // namespace

void NRootItem::setILeftPath(const QString& path)
{
    // Nodes below hold relative paths, so a new folder here changes what PathForSide answers for
    // all of them.
    iLeftPath = WithoutTrailingSlash(path);
}
void NRootItem::setIRightPath(const QString& path)
{
    iRightPath = WithoutTrailingSlash(path);
}
