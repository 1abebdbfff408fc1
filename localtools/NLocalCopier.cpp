/*
 * Runs one copy, move, link or duplicate operation at a time on a worker thread. MoveOrCopy stores
 * the settings and starts Run, which sums the sizes, clears the remembered answers, works through
 * the items and sends the finish. For each item the destination is worked out, checked for overlap
 * and, if taken, put to the person before the work starts. New trees and links are made under a
 * temporary sibling name and then put in place. The stop flag ends the loop, and iProgressLock
 * guards the byte counts while the worker changes them.
 */
#include "NLocalCopier.h"

#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <QFile>

#include "ItemOverlap.h"
#include "LocalTree.h"
#include "NAppHelp.h"
#include "NAppRights.h"
#include "NMacFS.h"
#include "OverwriteQuestion.h"
#include "foundation/Localization.h"
#include "foundation/SafeRename.h"
#include "foundation/Trash.h"
#include "foundation/UserDefaults.h"

using namespace tarvo::localtools;

namespace {

// Uses lstat, so a dangling link counts as existing. On failure *out is all zeros, and its mode
// then matches neither a folder nor a link.
bool Exists(const std::string& path, struct stat* out = nullptr)
{
    struct stat st {};
    const bool found = ::lstat(path.c_str(), &st) == 0;
    if (out != nullptr) *out = st;
    return found;
}

std::string PathJoin(const std::string& folder, const std::string& name)
{
    // The root already ends in a slash: "/" and "etc" give "/etc", not "//etc".
    return folder == "/" ? "/" + name : folder + "/" + name;
}

std::string Format(const char* format, const std::string& a, const std::string& b = std::string())
{
    std::string text = format;
    const size_t first = text.find("%@");
    if (first != std::string::npos) text.replace(first, 2, a);
    // The search resumes behind the inserted text, so a "%@" inside a file name is not taken for
    // the second placeholder. With "copy" put in at position 6 it goes on from 10.
    const size_t second = text.find("%@", first == std::string::npos ? 0 : first + a.size());
    if (second != std::string::npos) text.replace(second, 2, b);
    return text;
}

const char* Verb(uint64_t type)
{
    return type == NLocalCopier::kMove ? "move" : type == NLocalCopier::kLink ? "link" : "copy";
}

const char* ErrorPrefix(uint64_t type)
{
    return type == NLocalCopier::kMove   ? "Move error\n"
           : type == NLocalCopier::kLink ? "Link create error\n"
                                         : "Copy error\n";
}

// Decides the wording of a failed copy, and whether a failed move is tried again with
// administrator rights.
bool AccessDenied(int error)
{
    return error == EACCES || error == EPERM;
}

} // namespace

NLocalCopier::NLocalCopier()
{
    iThreadShouldStop.Set(false);
    iPort = std::make_unique<CLocalCopierPC>(&iThreadShouldStop);
}

NLocalCopier::~NLocalCopier()
{
    // The order matters: the stop request releases a worker that waits for an answer, the join
    // waits until it no longer uses the port, and only then may the port go.
    Abort();
    Join();
    CPortComm::RemoveLiveObject(this);
    iPort.reset();
}

void NLocalCopier::Join()
{
    if (iWorker.joinable()) iWorker.join();
}

bool NLocalCopier::MoveOrCopy(const std::vector<std::string>& paths, const std::optional<std::string>& to,
                              uint64_t type)
{
    if (CopyInProgress()) return false;
    // A finished worker is still joinable, and assigning a new thread over a joinable one would
    // terminate the program.
    Join();
    iToFolder = to;
    iDragOperation = type;
    iThreadShouldStop.Set(false);
    iCopyToParentItself = !to.has_value();
    iFailed = false;
    std::vector<std::string> items;
    // Paths that are gone are dropped silently. With none left the worker still runs and sends its
    // finish message.
    for (const std::string& path : paths)
        if (Exists(path)) items.push_back(path);
    // Set before the thread starts, so a second call is refused from this point on and the
    // worker's own reset cannot be overwritten.
    iInProgress = true;
    iWorker = std::thread([this, items = std::move(items)]() mutable { Run(std::move(items)); });
    return true;
}

void NLocalCopier::Abort()
{
    iThreadShouldStop.Set(true);
}

bool NLocalCopier::AllCopied() const
{
    // Skipped items count as done, so leaving some out does not by itself make this false.
    return !iFailed && iPort->iBytesDone >= iPort->iBytesTotal;
}

std::string NLocalCopier::DestParentPath(const std::string& source) const
{
    return iCopyToParentItself || !iToFolder ? ParentFolder(source) : *iToFolder;
}

std::string NLocalCopier::DestItemPath(const std::string& source) const
{
    const std::string parent = DestParentPath(source);
    const std::string name = LastComponent(source);
    if (!iCopyToParentItself) return PathJoin(parent, name);
    // Duplicating "a.txt" next to itself gives "a 1.txt", or "a 2.txt" if that is taken. When no
    // number is free the item's own name is used, so the destination is the source path.
    const QString free = NMacFS::GetNewUniqueDirNameIn(QFile::decodeName(parent.c_str()),
                                                       QFile::decodeName(name.c_str()), true);
    return PathJoin(parent, free.isEmpty() ? name : QFile::encodeName(free).toStdString());
}

// ------------------------------------------------------------ the worker

void NLocalCopier::Run(std::vector<std::string> items)
{
    // The total has to be known before the first item reports progress, and the finish message has
    // to come last.
    PrepareForCopy(items);
    BeginOfCopy();
    CopyOrMoveFiles(items);
    EndOfCopy();
}

void NLocalCopier::PrepareForCopy(const std::vector<std::string>& items)
{
    STreeHooks hooks;
    hooks.stop = [this] { return ThreadShouldStop(); };
    uint64_t total = 0;
    for (const std::string& item : items) {
        total += TreeSize(item, hooks);
        // Sizing large trees can take long, so a stop is noticed between items too; the partial
        // total does no harm, as nothing is copied afterwards.
        if (ThreadShouldStop()) break;
    }
    iPort->iBytesDone = 0;
    iPort->iStartTime = iPort->iLastCheck = iPort->Now();
    iPort->iBytesTotal = static_cast<double>(total);
}

void NLocalCopier::BeginOfCopy()
{
    // "Replace all" and "skip all" hold for one operation only; without this they would silently
    // decide the next one.
    std::memset(iUserAnswer, 0, sizeof iUserAnswer);
    iLastStatus = 0;
    iUnreported = 0;
}

void NLocalCopier::CopyOrMoveFiles(std::vector<std::string>& items)
{
    const bool warn = tarvo::foundation::UserDefaults::Standard().Bool("warnExisting", true);
    while (!items.empty() && !ThreadShouldStop()) {
        // Items are taken from the back, which is why the last path given is handled first.
        const std::string source = items.back();
        items.pop_back();
        std::optional<std::string> dest = DestItemPath(source);
        if (RefusedOntoItself(source, *dest)) continue;
        // With the warnExisting setting off no question is asked, and an existing item is
        // replaced.
        if (warn && Exists(*dest)) dest = ItemExistsMessage(source, *dest);
        // No destination means skipped or cancelled. After a cancel the stop flag is set, so the
        // loop condition ends the work.
        if (!dest) continue;
        const bool goOn =
            iDragOperation == kCopy ? ReplaceMsgDidEnd(source, *dest) : ReplaceMsgDidEnd2(source, *dest);
        if (!goOn) Abort();
    }
}

bool NLocalCopier::RefusedOntoItself(const std::string& source, const std::string& dest)
{
    // Replacing an item with itself would swap it with itself and then
    // remove "the old one"; a folder copied or moved into itself never ends.
    const EOverlap overlap = ItemOverlap(source, dest);
    // A link placed inside the folder it points to copies nothing and so cannot recurse; that case
    // is allowed for links.
    const bool inside = overlap == EOverlap::kInside && iDragOperation != kLink;
    if (overlap != EOverlap::kSame && !inside) return false;
    iFailed = true;
    SkipItem(source);
    const std::string text = PLocalization::LookupUTF8(inside ? "MsgDirSubDir" : "MsgItemOntoItself");
    // True is returned even when the person cancels: the item counts as handled, and the stop flag
    // ends the loop.
    if (!Refused(Format(text.c_str(), LastComponent(source)))) Abort();
    return true;
}

// Blocks the worker until an answer comes or the operation is stopped. The callers do not hold
// iProgressLock here.
uint32_t NLocalCopier::Ask(const SQuestion& question, std::string* answerText)
{
    return iPort->ForwardMsgAndWait(question, answerText);
}

// Asks until there is a usable destination or a decision to leave the item. An unsafe new name
// repeats the question for the same destination; a new name that is also taken asks about that
// one, and a free name is returned at once.
std::optional<std::string> NLocalCopier::ItemExistsMessage(const std::string& source,
                                                           const std::string& first)
{
    std::string dest = first;
    for (;;) {
        struct stat existing {};
        struct stat from {};
        Exists(dest, &existing);
        Exists(source, &from);
        // Files and folders share this one slot, so "replace all" given for a file also replaces
        // folders that come later.
        const uint32_t remembered = iUserAnswer[FtpFileExistErr];
        if (remembered == WENX_ANSWER_REPLACE_ALL) return dest;
        if (remembered == WENX_ANSWER_SKIP_ALL) {
            SkipItem(source);
            return std::nullopt;
        }
        const auto record = MakeOverwriteRecord(CString(PStringCreateWithUTF8(LastComponent(dest).c_str())),
                                                TreeSize(source, {}), TreeSize(dest, {}),
                                                UTCDateTimeFromUnixSeconds(from.st_mtim.tv_sec),
                                                UTCDateTimeFromUnixSeconds(existing.st_mtim.tv_sec), 3);
        if (!record) {
            // No record to show: the item is kept as it is.
            SkipItem(source);
            return std::nullopt;
        }
        const SQuestion question{S_ISDIR(existing.st_mode) ? FtpDirExistErr : FtpFileExistErr,
                                 WENX_BUTTONS_ALL_CHOICES, *record};
        std::string name;
        const uint32_t answer = Ask(question, &name);
        if (answer == WENX_ANSWER_RENAME) {
            // The answer text may carry trailing NULs; they would otherwise become part of the
            // name.
            while (!name.empty() && name.back() == '\0')
                name.pop_back();
            if (!tarvo::foundation::IsSafeItemName(name)) continue;
            dest = PathJoin(DestParentPath(source), name);
            if (Exists(dest)) continue;
            return dest;
        }
        // A rename never gets here and so is not remembered. A plain replace or skip is stored
        // too, but only the "all" answers are looked at for later items.
        iUserAnswer[FtpFileExistErr] = answer;
        switch (answer) {
        case WENX_ANSWER_REPLACE:
        case WENX_ANSWER_REPLACE_ALL:
            return dest;
        case WENX_ANSWER_CANCEL:
            Abort();
            return std::nullopt;
        default:
            // Skip, skip all, and any answer this question does not offer.
            SkipItem(source);
            return std::nullopt;
        }
    }
}

void NLocalCopier::SkipItem(const std::string& source)
{
    std::lock_guard<std::mutex> hold(iProgressLock);
    // The skipped size is added to the bytes done, so that the progress can still reach the total.
    iPort->iBytesDone += static_cast<double>(TreeSize(source, {}));
}

// Carries out a copy. The result says whether to go on with the next item, not whether this one
// succeeded; failures are kept in iFailed.
bool NLocalCopier::ReplaceMsgDidEnd(const std::string& source, const std::string& dest)
{
    if (TryCopyIfSymLink(source, dest)) return true;
    const int error = CopyItem(source, dest);
    // ECANCELED stands for a stop request, so no error is shown; the loop sees the flag itself.
    if (error == 0 || error == ECANCELED) return true;
    iFailed = true;
    if (AccessDenied(error))
        return Refused(Format("Can't %@ \"%@\" (access denied)\n", Verb(iDragOperation), source));
    return Refused(std::string(ErrorPrefix(iDragOperation)) + std::strerror(error));
}

// Carries out links and moves, with the same meaning of the result as ReplaceMsgDidEnd.
bool NLocalCopier::ReplaceMsgDidEnd2(const std::string& source, const std::string& dest)
{
    if (iDragOperation == kLink) {
        const std::string temp = TemporarySibling(ParentFolder(dest), LastComponent(dest));
        int error = ::symlink(source.c_str(), temp.c_str()) == 0 ? 0 : errno;
        // rename replaces an existing file in one step, so the old item stays until the new link
        // is ready.
        if (error == 0) error = ::rename(temp.c_str(), dest.c_str()) == 0 ? 0 : errno;
        if (error == 0) return true;
        ::unlink(temp.c_str());
        iFailed = true;
        return Refused(std::string("Link create error\n") +
                       Format("Failed to %@ object. %@\n", "link", std::strerror(error)));
    }
    // A move.
    struct stat st {};
    Exists(source, &st);
    // A link is moved by making a new one at the destination and then removing the old one,
    // whichever volume it is on.
    if (S_ISLNK(st.st_mode) && TryCopyIfSymLink(source, dest)) {
        bool auth = false;
        // Removal is tried in three steps: plain unlink, then the Trash, then the Trash with
        // administrator rights.
        if (::unlink(source.c_str()) != 0 && !tarvo::foundation::MoveToTrash(source))
            TrashByTerminal(source, auth);
        return true;
    }
    // rename cannot cross file systems, so between volumes the item is copied first and its source
    // removed after the copy is complete.
    if (!SameVolume(source, DestParentPath(source))) {
        const int error = CopyItem(source, dest);
        if (error == ECANCELED) return true;
        if (error != 0) {
            // The source stays: it was not copied completely.
            iFailed = true;
            return Refused(std::string("Move error\n") +
                           Format("Failed to %@ object. %@\n", "move", std::strerror(error)));
        }
        if (RemoveTree(source) != 0) {
            // The normal removal failed, so the helper tries it with administrator rights. If that
            // fails too the item is now in both places, and the operation counts as failed.
            const char* args[] = {"remove", source.c_str(), nullptr};
            if (NAppRights::PerformSuperCommand(args) != 0) iFailed = true;
        }
        return true;
    }
    // Measured before the move, since the source path no longer holds the item afterwards.
    const uint64_t size = TreeSize(source, {});
    // Here the source itself plays the part of the temporary tree: when a folder is replaced, the
    // old one is swapped to the source path and removed there.
    int error = Exists(dest) ? PutInPlace(source, dest) : tarvo::foundation::RenameNoReplace(source, dest);
    if (error != 0 && AccessDenied(error) && MoveByTerminal(source, dest)) error = 0;
    if (error == 0) {
        std::lock_guard<std::mutex> hold(iProgressLock);
        // A rename passes no bytes through the progress hook, so the whole size is added at once
        // and the port is called with 0 new bytes.
        iPort->iBytesDone += static_cast<double>(size);
        iPort->ReportProgress(0, size, true);
        return true;
    }
    iFailed = true;
    return Refused(std::string("Move error\n") +
                   Format("Failed to %@ object. %@\n", "move", std::strerror(error)));
}

int NLocalCopier::CopyItem(const std::string& source, const std::string& dest)
{
    // The temporary name lies in the destination's own folder, so the last step can be a rename
    // and not another copy.
    const std::string temp = TemporarySibling(ParentFolder(dest), LastComponent(dest));
    STreeHooks hooks;
    hooks.stop = [this] { return ThreadShouldStop(); };
    hooks.item = [this](const std::string& path) {
        if (iSendMessages)
            iPort->SendStatusText(WENX_MSG_STATUS, PStringCreateWithUTF8(LastComponent(path).c_str()));
    };
    // With the item's size the port reports the share done of the item and
    // of the whole operation, at its own pace.
    const uint64_t size = std::max<uint64_t>(1, TreeSize(source, {}));
    {
        std::lock_guard<std::mutex> hold(iProgressLock);
        iPort->iItemBytesDone = 0;
    }
    hooks.progress = [this, size](uint64_t bytes) {
        // With messages on the port gets the bytes, limited to INT32_MAX because a larger chunk
        // would not fit its 32-bit parameter. With messages off they are added here, so AllCopied
        // still works.
        std::lock_guard<std::mutex> hold(iProgressLock);
        if (iSendMessages)
            iPort->ReportProgress(static_cast<int32_t>(std::min<uint64_t>(bytes, INT32_MAX)), size, true);
        else
            iPort->iBytesDone += static_cast<double>(bytes);
    };
    int error = CopyTree(source, temp, hooks);
    if (error == 0) error = PutInPlace(temp, dest);
    // Whether the copy or the replacement failed, the temporary tree does not stay behind in the
    // person's folder.
    if (error != 0) RemoveTree(temp);
    return error;
}

int NLocalCopier::PutInPlace(const std::string& temp, const std::string& dest)
{
    struct stat st {};
    // If something appears at dest after the check, this rename fails rather than overwrites it.
    if (!Exists(dest, &st)) return tarvo::foundation::RenameNoReplace(temp, dest);
    if (!S_ISDIR(st.st_mode)) return ::rename(temp.c_str(), dest.c_str()) == 0 ? 0 : errno;
    // A folder is replaced whole: swapped with the new one, then removed.
    if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, dest.c_str(), RENAME_EXCHANGE) != 0) return errno;
    // After the swap temp names the old folder, so this removes what was replaced.
    return RemoveTree(temp);
}

// The source is not followed if it is a link, because the link itself moves; the folder is
// followed, because the item lands behind it. If either cannot be read the answer is false, which
// leads to the copying route.
bool NLocalCopier::SameVolume(const std::string& a, const std::string& b)
{
    struct stat first {};
    struct stat second {};
    return ::lstat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
           first.st_dev == second.st_dev;
}

bool NLocalCopier::Refused(const std::string& text)
{
    // With messages off nobody can answer, so the operation goes on with the next item.
    if (!iSendMessages) return true;
    const SQuestion question{FtpServerText, WENX_BUTTONS_YES_CANCEL, text};
    // The confirming button of this question arrives as the replace answer; any other answer stops
    // the operation.
    return Ask(question) == WENX_ANSWER_REPLACE;
}

void NLocalCopier::EndOfCopy()
{
    {
        std::lock_guard<std::mutex> hold(iProgressLock);
        if (iUnreported > 0 && iSendMessages)
            iPort->ReportProgress(static_cast<int32_t>(std::min<uint64_t>(iUnreported, INT32_MAX)), 0, true);
        iUnreported = 0;
    }
    // A stopped operation is not reported as complete, even if the byte counts happen to match.
    if (ThreadShouldStop()) iFailed = true;
    // Cleared before the message goes out, so whoever receives it can start the next operation at
    // once; MoveOrCopy then joins this thread.
    iInProgress = false;
    SendFinish();
}

void NLocalCopier::SendFinish()
{
    iPort->SendFinished();
}

// ------------------------------------------------------------ single jobs

bool NLocalCopier::TryCopyIfSymLink(const std::string& source, const std::string& dest)
{
    struct stat st {};
    if (!Exists(source, &st) || !S_ISLNK(st.st_mode)) return false;
    std::string target;
    // The new link gets the absolute, fully resolved path: "/a/l" pointing to "../b/f" becomes a
    // link to "/b/f", which holds from any folder. A dangling link cannot be resolved, so its text
    // is copied as it stands.
    if (char* resolved = ::realpath(source.c_str(), nullptr)) {
        target = resolved;
        std::free(resolved);
    } else {
        char buffer[PATH_MAX];
        const ssize_t length = ::readlink(source.c_str(), buffer, sizeof buffer - 1);
        if (length < 0) return false;
        // readlink adds no terminating NUL, so the length has to be given.
        target.assign(buffer, static_cast<size_t>(length));
    }
    const std::string temp = TemporarySibling(ParentFolder(dest), LastComponent(dest));
    if (::symlink(target.c_str(), temp.c_str()) != 0) return false;
    struct stat existing {};
    // rename cannot put a link over a folder, so a folder there is removed first, or sent to the
    // Trash with administrator rights if that fails.
    if (Exists(dest, &existing) && S_ISDIR(existing.st_mode) && RemoveTree(dest) != 0) {
        bool auth = false;
        TrashByTerminal(dest, auth);
    }
    if (::rename(temp.c_str(), dest.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

bool NLocalCopier::MoveByTerminal(const std::string& src, const std::string& dst)
{
    const char* args[] = {"move", src.c_str(), dst.c_str(), nullptr};
    return NAppRights::PerformSuperCommand(args) == 0;
}

bool NLocalCopier::TrashByTerminal(const std::string& path, bool& auth)
{
    // Set before the request, so it tells that rights were asked for, not that they were granted.
    auth = true;
    const std::string trash = NAppHelp::TrashFolderForItem(path);
    const char* args[] = {"trash", path.c_str(), trash.c_str(), nullptr};
    return NAppRights::PerformSuperCommand(args) == 0;
}

bool NLocalCopier::RenameByFinderThread(const std::string& path, const std::string& newName,
                                        std::string* error)
{
    if (!tarvo::foundation::IsSafeItemName(newName)) {
        // The name is refused before the disk is touched, with the system's text for an invalid
        // argument. error may be null, and it is left unchanged on success.
        if (error != nullptr) *error = std::strerror(EINVAL);
        return false;
    }
    const int failure = tarvo::foundation::RenameNoReplace(path, PathJoin(ParentFolder(path), newName));
    if (failure != 0 && error != nullptr) *error = std::strerror(failure);
    return failure == 0;
}
