#pragma once
// NLocalCopier: copies, moves or links local items into a folder, or
// duplicates them next to themselves, on a worker of its own. Progress, the
// replace question (37 folder, 38 file), refusals (62) and the end reach the
// pane's document through the port (owner kind 1).
//
//   copier.iBrowser = pane;
//   copier.iPortComm()->SetTarget(document, &copier);
//   if (!copier.MoveOrCopy(paths, "/home/me/dest", NLocalCopier::kMove)) ... // one is running
//   ... WENX_MSG_FINISHED arrives; copier.AllCopied() tells whether all went over
//
// Public calls are for the main thread; the worker ends before the copier
// and its port go.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "CPortComm.h"
#include "CProtected.h"

class CLocalCopierPC : public CPortComm {
public:
    explicit CLocalCopierPC(CProtected<bool>* stop) : CPortComm(WENX_PORT_LOCAL), iStop(stop) {}
    // A worker waiting for an answer stops waiting once the copy is stopped.
    bool IsAborted() override { return iStop != nullptr && iStop->Get(); }

private:
    CProtected<bool>* iStop;
};

// The copier is its port's owner: its messages name it, and it names its
// pane (iBrowser).
class NLocalCopier : public CPortOwner {
public:
    static constexpr uint64_t kCopy = 1;
    static constexpr uint64_t kLink = 2;
    static constexpr uint64_t kMove = 16;

    NLocalCopier();
    ~NLocalCopier() override;
    NLocalCopier(const NLocalCopier&) = delete;
    NLocalCopier& operator=(const NLocalCopier&) = delete;

    // Starts an operation on the existing paths (done last to first); no
    // destination duplicates each item in its own folder under a free name.
    // False, with nothing done, while one runs.
    bool MoveOrCopy(const std::vector<std::string>& paths, const std::optional<std::string>& to,
                    uint64_t type);
    // Raises the stop request; the operation ends at the next item boundary
    // (a file copy in work stops at its next chunk).
    void Abort();
    bool CopyInProgress() const { return iInProgress.load(); }
    // True when the bytes done reached the bytes expected and nothing failed.
    bool AllCopied() const;
    uint64_t DragOperation() const { return iDragOperation; }
    void StopSendingMessages() { iSendMessages = false; }
    // Main thread: waits for a finished operation's worker.
    void Join();

    CLocalCopierPC* iPortComm() { return iPort.get(); }
    const std::optional<std::string>& iTo() const { return iToFolder; }
    // The pane the copier works for (its owner's side; opaque here).
    CPortOwner* iBrowser = nullptr;

    // Moves path into the Trash of the user with administrator rights, under
    // a free name; auth is set once rights were asked for.
    static bool TrashByTerminal(const std::string& path, bool& auth);
    // Moves src to dst with administrator rights; never replaces a link's
    // target.
    static bool MoveByTerminal(const std::string& src, const std::string& dst);
    // Renames the item at path to newName (one component) without replacing
    // anything; the system's text in *error on failure.
    static bool RenameByFinderThread(const std::string& path, const std::string& newName, std::string* error);
    // A link at dest, made under a temporary name and renamed into place,
    // pointing at the resolved target of the link at source. False when
    // source is not a link or the link cannot be made.
    static bool TryCopyIfSymLink(const std::string& source, const std::string& dest);

    // The item's destination folder and path.
    std::string DestParentPath(const std::string& source) const;
    std::string DestItemPath(const std::string& source) const;

private:
    void Run(std::vector<std::string> items);
    void PrepareForCopy(const std::vector<std::string>& items);
    void BeginOfCopy();
    void CopyOrMoveFiles(std::vector<std::string>& items);
    // True, with the person told, when dest is the item itself or (for a
    // copy or move) lies in the folder at source: the item is left alone.
    bool RefusedOntoItself(const std::string& source, const std::string& dest);
    // The destination to use after the replace question; none skips.
    std::optional<std::string> ItemExistsMessage(const std::string& source, const std::string& dest);
    bool ReplaceMsgDidEnd(const std::string& source, const std::string& dest);
    bool ReplaceMsgDidEnd2(const std::string& source, const std::string& dest);
    // Copies the tree at source into place at dest (replacing what is
    // there only once the copy is complete). 0 or the errno.
    int CopyItem(const std::string& source, const std::string& dest);
    // Puts tree made at temp in place of dest.
    int PutInPlace(const std::string& temp, const std::string& dest);
    static bool SameVolume(const std::string& a, const std::string& b);
    // Question 62 with OK and Cancel; false when the operation is to stop.
    bool Refused(const std::string& text);
    uint32_t Ask(const SQuestion& question, std::string* answerText = nullptr);
    void EndOfCopy();
    void SendFinish();
    void SkipItem(const std::string& source);
    bool ThreadShouldStop() const { return iThreadShouldStop.Get(); }

    mutable CProtected<bool> iThreadShouldStop;
    std::unique_ptr<CLocalCopierPC> iPort;
    std::thread iWorker;
    std::atomic<bool> iInProgress{false};
    std::atomic<bool> iSendMessages{true};
    std::atomic<bool> iFailed{false};
    std::optional<std::string> iToFolder;
    bool iCopyToParentItself = false;
    uint64_t iDragOperation = 0;
    uint32_t iUserAnswer[69] = {};
    std::mutex iProgressLock;
    double iLastStatus = 0;
    uint64_t iUnreported = 0;
};
