// The folder scan: listings, recursion, folder sizes, access errors and the
// end of a run.
#include <QFile>
#include <QLocale>
#include <QPointer>
#include <QThread>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "PLStrings.h"
#include "PallonModule.h"

namespace {

QString Join(const QString& folder, const QString& name)
{
    // The root "/" already ends with a slash: "/" and "etc" give "/etc", while "/a" and "b" give
    // "/a/b".
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

bool IsDot(const char* n)
{
    // True for "." and ".." alone: ".a" fails at its second character and "..." at its third.
    return n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0));
}

bool IsFolder(const QString& path)
{
    struct stat st;
    // stat follows links, so a link to a folder passes here, although the same link inside a
    // listing counts as a file. A path that cannot be read is no folder.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

PLDate DateOf(const struct stat& st)
{
    // Nanoseconds since the epoch: 5 s and 250 ns become 5000000250. The cast comes first so that
    // the product is made in 64 bits.
    return int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

// One entry of a listing: its name and its own metadata (links not followed).
struct Entry {
    QString name;
    bool statOk;
    // Points at a buffer local to the loop in ListEntries, so it must not be kept after the
    // callback returns. Its contents mean nothing when statOk is false.
    const struct stat* st;
};

// Calls `each` for the direct entries of a folder, less ".", "..",
// ".DS_Store" and, unless `hidden`, names with a leading ".". false when
// `each` asked to stop; `error` gets the text of a folder that cannot be read.
template <typename Each>
bool ListEntries(const QString& folder, bool hidden, QString* error, Each each, bool* skippedHidden = nullptr)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // On success the DIR owns the descriptor and closedir closes it; on failure the descriptor is
    // still ours to close.
    DIR* dir = fd >= 0 ? ::fdopendir(fd) : nullptr;
    if (!dir) {
        // Saved before close, which may change errno itself.
        const int code = errno;
        if (fd >= 0) ::close(fd);
        if (error) *error = QStringLiteral("%1: %2").arg(folder, QString::fromLocal8Bit(std::strerror(code)));
        if (skippedHidden) *skippedHidden = true; // nothing is known of its entries
        // An unreadable folder is not a stop: the caller learns of it from `error` and goes on.
        return true;
    }
    bool go = true;
    while (go) {
        const dirent* d = ::readdir(dir);
        if (!d) break;
        const char* n = d->d_name;
        // Skipped without setting skippedHidden: FolderSize leaves ".DS_Store" out as well, so a
        // tally without it still matches the full total.
        if (IsDot(n) || std::strcmp(n, ".DS_Store") == 0) continue;
        if (!hidden && n[0] == '.') {
            if (skippedHidden) *skippedHidden = true;
            continue;
        }
        struct stat st;
        const bool ok = ::fstatat(::dirfd(dir), n, &st, AT_SYMLINK_NOFOLLOW) == 0;
        go = each(Entry{QFile::decodeName(n), ok, &st});
    }
    ::closedir(dir);
    return go;
}

// "folder/name" in a string of its own size: the tree keeps one per entry,
// and a sum grown by appends keeps room it never uses.
QString ChildPath(const QString& folder, const QString& name)
{
    QString path;
    // The 1 is for the slash: "ab" and "c" reserve 4 characters.
    path.reserve(folder.size() + 1 + name.size());
    path.append(folder).append(QLatin1Char('/')).append(name);
    return path;
}

// Makes a node with the fields of one side set. Without metadata the size stays unset and the
// entry counts as no folder. Where relative paths apply, an entry directly below the root gets "a"
// and one below that "a/b"; otherwise NItem::Item receives the joined path.
std::unique_ptr<NItem> ItemOf(const QString& folder, const Entry& e, int side, NRootItem* root,
                              const NItem* parent)
{
    const bool ok = e.statOk;
    const std::optional<uint64_t> size = ok ? std::optional<uint64_t>(uint64_t(e.st->st_size)) : std::nullopt;
    const PLDate date = ok ? DateOf(*e.st) : PLDate();
    const bool dir = ok && S_ISDIR(e.st->st_mode);
    // Below a node with a path relative to the roots, the entry's path follows from it.
    if (!root || !parent || (parent != root && parent->iPath.startsWith(QLatin1Char('/'))))
        return NItem::Item(Join(folder, e.name), size, date, dir, side, root);
    auto item = std::make_unique<NItem>();
    (side == SideLeft ? item->iSize1 : item->iSize2) = size;
    (side == SideLeft ? item->iDate1 : item->iDate2) = date;
    (side == SideLeft ? item->iDir1 : item->iDir2) = dir;
    item->iName = e.name;
    item->iPath = parent == root ? e.name : ChildPath(parent->iPath, e.name);
    item->iRoot = root;
    return item;
}

NRootItem* RootOf(NItem* item)
{
    // A node without iRoot is taken for the root itself; the cast gives null if it is something
    // else.
    return item->iRoot ? item->iRoot : dynamic_cast<NRootItem*>(item);
}

} // namespace

// What one listing saw of a folder, so that its size needs no second
// enumeration: its files' bytes and count, and its subfolders.
struct PallonModule::Tally {
    bool complete = true; // every entry was seen and read
    uint64_t fileBytes = 0;
    uint64_t files = 0;
    QStringList folders;

    void Add(const Entry& e)
    {
        // An entry without metadata adds to no sum, and clearing the flag keeps the short total
        // out of iSizes.
        if (!e.statOk) {
            complete = false;
        } else if (S_ISDIR(e.st->st_mode)) {
            folders << e.name;
        } else {
            // Links land here with their own size, since the metadata is not that of their target.
            fileBytes += uint64_t(e.st->st_size);
            ++files;
        }
    }
};

void PallonModule::CompareThread()
{
    iFilesCompared = 0;
    iFoldersCompared = 0;
    NRootItem* root = iRootItem.get();
    root->iState = CompareFolder(iLeftPathValue, iRightPathValue, root);
    uint64_t files = 0, folders = 0;
    // The left total can come straight from iSizes, where the tally of CompareFolder puts it. The
    // right one is set on the root by ListSide or FinishTally.
    root->iSize1 = FolderSize(iLeftPathValue, &files, &folders);
    root->iFilesFolders1 = PLFilesFolders{files, folders};
    // Queued, so that the finish runs on the module's thread, which then joins this one. The root
    // goes along so that the result of a replaced tree can be told apart.
    QMetaObject::invokeMethod(
        this, [this, root] { CompareThreadFinished(root); }, Qt::QueuedConnection);
}

// Lists the right folder first, as children marked right-only, then walks the left folder and
// looks for a partner to each entry. Folders recurse, files go to CompareWithNodes, and what finds
// no partner is appended as left-only. The result is the folder's state for its parent: identical,
// different or cancelled.
int PallonModule::CompareFolder(const QString& left, const QString& right, NItem* parent)
{
    NRootItem* root = RootOf(parent);
    if (root->IsCancelled()) return ITEM_CANCELLED;
    // Folder sizes come from the listings themselves, once the subfolders are done.
    const bool tallied = iCalFoldersSize && !iIgnoreSubfolders;
    Tally rightTally, leftTally;
    ListSide(parent, right, ITEM_RIGHT_ONLY, tallied ? &rightTally : nullptr);
    // With no left folder the right-only children are already the whole answer; just their sizes
    // remain to be filled in.
    if (!IsFolder(left)) {
        if (tallied) FinishTally(right, rightTally, parent, SideRight);
        return ITEM_CONTENT_DIFFERS;
    }
    // Taken after ListSide, which replaces the child list; a reference from before that call could
    // dangle.
    NItemList& children = parent->EnsureChildren();
    // 0 means that no left entry has decided anything yet. ITEM_IDENTICAL is set only from 0, so a
    // difference, once found, stays.
    int result = 0;
    QString error;
    bool skippedHidden = false;
    const bool finished = ListEntries(
        left, iIncludeHidden, &error,
        [&](const Entry& e) {
            if (root->IsCancelled()) return false;
            if (tallied) leftTally.Add(e);
            std::unique_ptr<NItem> w = ItemOf(left, e, SideLeft, root, parent);
            w->iParent = parent;
            NItem* r = children.ObjectWithName(e.name, false);
            int m;
            // A folder on either side is enough: a file facing a folder also goes through
            // CompareFolder, which lists the side that is a folder and reports a difference for
            // the other.
            if (w->iDir1 || (r && (r->iDir1 || r->iDir2))) {
                if (iIgnoreSubfolders) return true;
                const QString rightPath = Join(right, e.name);
                if (!r) {
                    // Made from the right path, so that its path stays relative to the roots.
                    if (auto made = NItem::ItemWithFolder(rightPath, SideRight, root))
                        r = children.Append(std::move(made));
                }
                if (r) {
                    r->iParent = parent;
                    const QString leftPath = Join(left, e.name);
                    // Fills r's children from both paths. The left total is read after this call,
                    // so that FolderSize can answer from the cache.
                    m = CompareFolder(leftPath, rightPath, r);
                    r->iDir1 = w->iDir1;
                    if (w->iDir1) {
                        uint64_t files = 0, folders = 0;
                        r->iSize1 = FolderSize(leftPath, &files, &folders);
                        r->iFilesFolders1 = PLFilesFolders{files, folders};
                    } else {
                        r->iSize1 = w->iSize1;
                        r->iFilesFolders1.reset();
                    }
                    r->iDate1 = w->iDate1;
                    r->iName2 = w->iName;
                    r->iCompared = true;
                    r->iState = m;
                    // Only the node's own state is refined here. m stays ITEM_CONTENT_DIFFERS, so
                    // the switch below still marks the parent as different.
                    if (m == ITEM_CONTENT_DIFFERS && r->iDir1 != r->iDir2) {
                        // A folder facing a file: judged by size and date.
                        const bool sameSize = r->iSize1.value_or(0) == r->iSize2.value_or(0);
                        const bool sameDate = PLWholeSeconds(r->iDate1) == PLWholeSeconds(r->iDate2);
                        r->iState = sameSize ? (sameDate ? ITEM_CONTENT_DIFFERS : ITEM_BOTH_DIFFER)
                                             : (sameDate ? ITEM_SIZE_DIFFERS : ITEM_BOTH_DIFFER);
                    }
                    // A half-compared pair is taken out of the tree; r must not be used after
                    // this.
                    if (m == ITEM_CANCELLED) children.Remove(r);
                } else {
                    // A left file enters this branch only when r exists, so this entry is a left
                    // folder for which no node could be made. It goes on as left-only.
                    m = ITEM_NO_MATCH;
                    w->iCompared = true;
                }
            } else {
                m = w->CompareWithNodes(children, SideLeft);
                if (!iIgnoreDate && m == ITEM_DATE_DIFFERS && iCmpFileContents) {
                    // Same contents, other date: the pair keeps its state, the folder counts it equal.
                    if (result == 0) result = ITEM_IDENTICAL;
                    // Counted here because the early return skips the counter at the end.
                    ++iFilesCompared;
                    return true;
                }
            }
            switch (m) {
            case ITEM_IDENTICAL:
                if (result == 0) result = ITEM_IDENTICAL;
                break;
            case ITEM_SIZE_DIFFERS:
            case ITEM_DATE_DIFFERS:
            case ITEM_BOTH_DIFFER:
            case ITEM_CONTENT_DIFFERS:
                result = ITEM_CONTENT_DIFFERS;
                break;
            case ITEM_NO_MATCH: {
                w->iState = ITEM_LEFT_ONLY;
                if (w->iDir1) {
                    uint64_t files = 0, folders = 0;
                    w->iSize1 = FolderSize(Join(left, e.name), &files, &folders);
                    w->iFilesFolders1 = PLFilesFolders{files, folders};
                }
                // Gives up w, so its state and sizes have to be set before this.
                children.Append(std::move(w));
                result = ITEM_CONTENT_DIFFERS;
                break;
            }
            case ITEM_CANCELLED:
                // Returning false ends the listing, and `finished` then turns into ITEM_CANCELLED
                // for the caller.
                if (root->IsCancelled()) return false;
                [[fallthrough]];
            default:
                qWarning("%d Shouldn't be called: %s", m, qPrintable(e.name));
            }
            ++iFilesCompared;
            return true;
        },
        &skippedHidden);
    if (!error.isEmpty()) ReportFolderError(error, true);
    if (!finished) return ITEM_CANCELLED;
    if (tallied && !root->IsCancelled()) {
        // FolderSize counts hidden entries, so a listing that left some out must not pass as the
        // folder's total.
        leftTally.complete = leftTally.complete && !skippedHidden;
        FinishTally(right, rightTally, parent, SideRight);
        // The null parent makes this fill the cache alone; the caller reads the left total from
        // there through FolderSize.
        FinishTally(left, leftTally, nullptr, SideLeft);
    }
    // Comes after FinishTally, which still looks children up by name.
    children.ReleaseIndex();
    if (!root->IsCancelled()) {
        const QString status = PLFormat(iStatusLabel, {QString::number(iFoldersCompared.load())});
        // The text is built on the worker and travels by value; iStatus itself is written on the
        // module's thread.
        QMetaObject::invokeMethod(
            this,
            [this, status] {
                iStatus = status;
                emit TextsChanged();
            },
            Qt::QueuedConnection);
        // Counted after the text was made, so the first folder done shows 0 and the second 1.
        ++iFoldersCompared;
    }
    if (result == ITEM_CONTENT_DIFFERS) return ITEM_CONTENT_DIFFERS;
    // No left entry decided anything, so whatever children there are stand on the right alone. Two
    // empty folders are identical, and so are two that hold nothing but subfolders while those are
    // ignored.
    if (result == 0) return children.empty() ? ITEM_IDENTICAL : ITEM_CONTENT_DIFFERS;
    // The left entries all matched, but a right one may have no partner: with "a" on the left and
    // "a" and "b" on the right, "b" was not compared and the folder differs.
    for (size_t i = 0; i < children.size(); ++i)
        if (!children.at(i)->iCompared) return ITEM_CONTENT_DIFFERS;
    return ITEM_IDENTICAL;
}

void PallonModule::SetFolderContent(NItem* parent, const QString& folder, int state)
{
    // Without a tally the folder entries get their totals during the listing itself.
    ListSide(parent, folder, state, nullptr);
}

// With a tally, folder entries get their sizes later (FinishTally).
void PallonModule::ListSide(NItem* parent, const QString& folder, int state, Tally* tally)
{
    // ITEM_LEFT_ONLY selects the left fields, and whatever other state is given selects the right
    // ones.
    const int side = state == ITEM_LEFT_ONLY ? SideLeft : SideRight;
    NRootItem* root = RootOf(parent);
    auto list = std::make_unique<NItemList>();
    // A folder that is gone gets an empty list, so it is not listed again and again.
    if (IsFolder(folder)) {
        QString error;
        bool skippedHidden = false;
        ListEntries(
            folder, iIncludeHidden, &error,
            [&](const Entry& e) {
                if (tally) tally->Add(e);
                std::unique_ptr<NItem> item = ItemOf(folder, e, side, root, parent);
                item->iParent = parent;
                item->iState = state;
                if (side == SideLeft ? item->iDir1 : item->iDir2) {
                    if (tally) {
                        (side == SideLeft ? item->iSize1 : item->iSize2).reset(); // its total comes later
                    } else {
                        uint64_t files = 0, folders = 0;
                        const uint64_t size = FolderSize(Join(folder, e.name), &files, &folders);
                        (side == SideLeft ? item->iSize1 : item->iSize2) = size;
                        (side == SideLeft ? item->iFilesFolders1 : item->iFilesFolders2) =
                            PLFilesFolders{files, folders};
                    }
                    // An ignored subfolder is dropped from the list, yet it still counts in the
                    // parent's own total below.
                    if (!iIgnoreSubfolders) list->Append(std::move(item));
                } else {
                    list->Append(std::move(item));
                }
                return true;
            },
            &skippedHidden);
        if (tally) tally->complete = tally->complete && !skippedHidden;
        // Only the worker may wait for an open alert. On the module's thread a wait would block
        // the very alert it waits for.
        if (!error.isEmpty()) ReportFolderError(error, QThread::currentThread() != thread());
        std::optional<uint64_t>& own = side == SideLeft ? parent->iSize1 : parent->iSize2;
        // A total that is already there is kept; a missing one and 0 both lead to a new sum.
        if (!tally && own.value_or(0) == 0) {
            uint64_t files = 0, folders = 0;
            own = FolderSize(folder, &files, &folders);
            (side == SideLeft ? parent->iFilesFolders1 : parent->iFilesFolders2) =
                PLFilesFolders{files, folders};
        }
    }
    // Replaces the children and takes ownership of the new list, even an empty one.
    parent->setIChildren(std::move(list));
}

// The sizes a tallied listing left open: each subfolder's (known by now
// for those compared), the right entries' fields, the folder's own total
// into the cache and, on the right, into the parent.
void PallonModule::FinishTally(const QString& folder, const Tally& tally, NItem* parent, int side)
{
    PLFolderSize total{tally.fileBytes, tally.files, 0};
    NItemList* children = parent ? parent->Children() : nullptr;
    for (const QString& name : tally.folders) {
        uint64_t files = 0, folders = 0;
        const uint64_t size = FolderSize(Join(folder, name), &files, &folders);
        total.size += size;
        total.files += files;
        // The 1 is the subfolder itself: one with 2 folders inside adds 3.
        total.folders += folders + 1;
        NItem* child = children ? children->ObjectWithName(name, false) : nullptr;
        // Sizes that the recursion has set already are left alone.
        if (child && child->iDir2 && !child->iSize2) {
            child->iSize2 = size;
            child->iFilesFolders2 = PLFilesFolders{files, folders};
        }
    }
    // FolderSize returns a cached total unchecked, so a partial one must not get in.
    if (tally.complete) iSizes.insert(folder, total);
    if (side != SideRight || !parent || parent->iSize2.value_or(0) != 0) return;
    uint64_t files = total.files, folders = total.folders;
    // For an incomplete tally FolderSize enumerates again, hidden entries included, and overwrites
    // both counts.
    parent->iSize2 = tally.complete ? total.size : FolderSize(folder, &files, &folders);
    parent->iFilesFolders2 = PLFilesFolders{files, folders};
}

// Sums a folder recursively and keeps the total of each path in iSizes. A file of 10 bytes beside
// a subfolder holding one of 5 gives 15 bytes, 2 files and 1 folder.
uint64_t PallonModule::FolderSize(const QString& path, uint64_t* files, uint64_t* folders)
{
    if (auto it = iSizes.constFind(path); it != iSizes.constEnd()) {
        *files = it->files;
        *folders = it->folders;
        return it->size;
    }
    *files = *folders = 0;
    PLFolderSize total;
    // With folder sizes switched off the total stays 0 and is cached as such, without reading the
    // disk.
    if (iCalFoldersSize) {
        const NRootItem* root = iRootItem.get();
        bool cancelled = false;
        // Hidden entries count here whatever iIncludeHidden says. With no place for an error, an
        // unreadable folder simply adds nothing.
        ListEntries(path, true, nullptr, [&](const Entry& e) {
            if (root && root->IsCancelled()) {
                cancelled = true;
                return false;
            }
            if (!e.statOk) return true;
            if (S_ISDIR(e.st->st_mode)) {
                uint64_t f = 0, d = 0;
                total.size += FolderSize(Join(path, e.name), &f, &d);
                total.files += f;
                total.folders += d + 1;
            } else {
                total.size += uint64_t(e.st->st_size);
                total.files += 1;
            }
            return true;
        });
        // A sum cut short is not cached, and both counts stay 0.
        if (cancelled) return 0;
    }
    iSizes.insert(path, total);
    *files = total.files;
    *folders = total.folders;
    return total.size;
}

// Takes iLock and leaves it held; EnumeratorError or the answer to its alert gives it back. So one
// alert is open at a time.
void PallonModule::ReportFolderError(const QString& description, bool onWorker)
{
    if (iDontShowErrors) return;
    if (onWorker) {
        // Waits while an earlier alert is open; a cancel ends the wait.
        const NRootItem* root = iRootItem.get();
        // Tries in steps of 50 ms, so that a cancel is noticed between two of them.
        while (!iLock.tryAcquire(1, 50))
            if (!root || root->IsCancelled()) return;
    } else if (!iLock.tryAcquire()) {
        // An alert is already open, and this thread cannot wait, so the message is dropped.
        return;
    }
    // Asked again because the alert just waited for may have switched errors off.
    if (iDontShowErrors) {
        iLock.release();
        return;
    }
    QMetaObject::invokeMethod(
        this, [this, description] { EnumeratorError(description); }, Qt::QueuedConnection);
}

void PallonModule::EnumeratorError(const QString& description)
{
    if (!iAlertPresenter) {
        // With nobody to show the alert the lock goes back at once, or the worker's next report
        // would wait until a cancel.
        iLock.release();
        return;
    }
    QPointer<PallonModule> self(this);
    iAlertPresenter(PLLocalized(QStringLiteral("dirAccessErr")), description, true, [self](bool suppressed) {
        if (!self) return;
        // Set before the release, so that a worker waiting in ReportFolderError sees it at its
        // second test.
        self->iDontShowErrors = suppressed;
        self->iLock.release();
    });
}

void PallonModule::CompareThreadFinished(NRootItem* root)
{
    // Posting this call was the worker's last step, so the join is short.
    if (iThread.joinable()) iThread.join();
    // The pointer is compared before it is read: a root that has been replaced may be gone.
    if (root != iRootItem.get()) return;
    const bool cancelled = root->IsCancelled();
    if (iFilter && root->Children()) {
        FilterResults(*root->Children());
        FilterEmptyFolders(*root->Children());
    }
    iParentItem = root;
    emit OutlineReload();
    iDiffStatus1 = PLLocalized(cancelled                        ? QStringLiteral("TaskAborted")
                               : root->iState == ITEM_IDENTICAL ? QStringLiteral("FoldersEqual")
                                                                : QStringLiteral("FoldersDiff"));
    if (iCalFoldersSize && !cancelled) {
        const auto message = [](const std::optional<uint64_t>& size, const QString& files,
                                const QString& folders) {
            const QString bytes = QLocale().toString(qulonglong(size.value_or(0))) + QStringLiteral(" bytes");
            return QStringLiteral("%1, %2").arg(
                bytes, PLFormat(QStringLiteral("filesAndFolders"), {files, folders}));
        };
        iLeftMsg = message(root->iSize1, root->FilesFolders1(QStringLiteral("files")),
                           root->FilesFolders1(QStringLiteral("folders")));
        iRightMsg = message(root->iSize2, root->FilesFolders2(QStringLiteral("files")),
                            root->FilesFolders2(QStringLiteral("folders")));
    }
    if (cancelled) {
        iStatus.clear();
    } else {
        // The 2 are the compared folders themselves: 3 subfolders on the left and 4 on the right
        // show 9.
        const uint64_t folders = (root->iFilesFolders1 ? root->iFilesFolders1->folders : 0) +
                                 (root->iFilesFolders2 ? root->iFilesFolders2->folders : 0) + 2;
        iStatus = PLFormat(iStatusLabel, {QString::number(folders)});
    }
    // Not running, so ShowProgress hides the bar of the folder page.
    emit ProgressChanged(0, false, 0);
    if (!iCustomCompareBtn) {
        iCompareBtnTitle = iCompareBtn2Title = PLLocalized(QStringLiteral("CmpBtn"));
        iCompareBtnKeyEquivalent = true;
    }
    // Totals hold for one run; the next must measure the disk anew.
    iSizes.clear();
    emit TextsChanged();
    if (iDelegate) iDelegate->CompareThreadFinished(!cancelled);
    // Needs the rows of the reload above. After a cancel the outline stays closed.
    if (!cancelled && iOutline && iOutline->RowCount() > 0) RestoreExpandedItems();
}

void PallonModule::StoreExpandedItems(bool keep)
{
    iExpanded.clear();
    if (!keep || !iOutline) return;
    // Rows run from the top, so a folder's path is stored before those of the folders inside it.
    // RestoreExpandedItems depends on that order.
    for (int row = 0; row < iOutline->RowCount(); ++row) {
        const NItem* item = iOutline->ItemAtRow(row);
        if (item && iOutline->IsExpanded(row) && !item->iPath.isEmpty() && !iExpanded.contains(item->iPath))
            iExpanded.append(item->iPath);
    }
}

void PallonModule::RestoreExpandedItems()
{
    if (!iOutline) return;
    for (const QString& path : iExpanded) {
        // Searched from the top for each path, because expanding adds rows: "a/b" has a row only
        // once "a" is open. A path that is gone finds no row and is passed over.
        for (int row = 0; row < iOutline->RowCount(); ++row) {
            const NItem* item = iOutline->ItemAtRow(row);
            if (item && item->iPath == path) {
                iOutline->Expand(row);
                break;
            }
        }
    }
}
