// Server-to-server copy: the target and source sides of a paired copy.
//
// Two clients run one command each on their own workers: the target (command
// 36) stores what the source (command 37) retrieves, chunk by chunk through
// the source's transfer buffer. The two workers talk through a strict
// exchange: the source posts one message (an item announcement, the end of a
// folder's list, a data chunk, or its byte total) and waits for the target's
// answer (go on, skip, stop); the target takes each message and answers it.
// Every read or write of the other client's fields happens under one lock,
// and only while that client is still paired: a side that ends its command
// always unpairs first, so the other one never touches a client whose worker
// is gone. Every wait ends on the waiting side's own stop or abort, and when
// the partner stopped the copy or went away.
#include <sys/stat.h>

#include <cstring>
#include <map>
#include <mutex>

#include "EngineUtils.h"
#include "CUserAnswers.h"
#include "DBOfflineBrowser.h"
#include "EngineBridges.h"
#include "PortOwner.h"
#include "ftp/ROzoClient.h"
#include "TextConversion.h"
#include "TraceStyles.h"
#include "TransferList.h"
#include "TransferTypeChoice.h"

namespace {

// Guards the pairing (iPartner of both clients) and every access of one
// paired client to the other's copy fields and transfer buffer.
std::mutex gPairLock;

// The clients a target may name as its source, by pairing token (under
// gPairLock). The owner's answer carries a token, never an address.
std::map<uint64_t, ROzoClient*>& CopyClients()
{
    static std::map<uint64_t, ROzoClient*> clients;
    return clients;
}
uint64_t gNextPairToken = 1;

// The client of a token, or null (under gPairLock).
ROzoClient* CopyClientOf(uint64_t token)
{
    auto it = CopyClients().find(token);
    return it == CopyClients().end() ? nullptr : it->second;
}

// Messages of the source for the target (iCopyMessage).
constexpr int32_t kMsgNone = 0;
constexpr int32_t kMsgItem = 1;    // iCopyInfo announces a file or a folder
constexpr int32_t kMsgListEnd = 2; // no more items in the current folder
constexpr int32_t kMsgChunk = 3;   // iChunkLength bytes in iTransferBuffer; 0 end of file
constexpr int32_t kMsgTotal = 4;   // the byte total of the copy is in iBytesTotal

// Chunk lengths below 0: the source gave up the current file.
constexpr int32_t kChunkSkipped = -2; // the user passed over it; the copy goes on

// Answers of the target (written into the source's iCopyState).
constexpr uint32_t kCopyGo = 0;
constexpr uint32_t kCopySkip = 2;
constexpr uint32_t kCopyStop = 3;

// A source started by the owner waits this long for its target.
constexpr int kPairingWaitRounds = 300; // of 100 ms
constexpr unsigned kWaitRoundMs = 100;
// The target waits this long for a named source to start its command.
constexpr int kStartWaitRounds = 50; // of 100 ms

enum class WaitResult { Done, Stopped, Aborted };

bool IsAnswerForAll(uint32_t answer)
{
    return answer == WENX_ANSWER_REPLACE_ALL || answer == WENX_ANSWER_SKIP_ALL ||
           answer == WENX_ANSWER_CANCEL_ALL || answer == WENX_ANSWER_RESUME_ALL;
}

// Ends the pairing from this side: the partner is told to stop (when
// stopPartner) and woken, and neither client refers to the other any more.
void Unpair(ROzoClient& self, bool stopPartner)
{
    std::lock_guard<std::mutex> guard(gPairLock);
    ROzoClient* partner = self.iPartner;
    self.iPartner = nullptr;
    self.iCopyPairable = false;
    if (partner == nullptr) return;
    if (partner->iPartner == &self) {
        if (stopPartner) partner->iCopyInfo.iCopyState = kCopyStop;
        partner->iPartner = nullptr;
        partner->iPairSignal.Release();
    }
}

// Waits, in rounds, until ready(partner) (called under the pair lock; the
// partner may be null when it has unpaired) is true. The wait ends early when
// this client is stopped or aborted, or when the partner stopped the copy or
// went away.
template <class Ready> WaitResult WaitForPartner(ROzoClient& self, Ready ready)
{
    for (;;) {
        {
            std::lock_guard<std::mutex> guard(gPairLock);
            if (ready(self.iPartner)) return WaitResult::Done;
            if (self.iPartner == nullptr || self.iCopyInfo.iCopyState == kCopyStop)
                return WaitResult::Stopped;
        }
        if (self.IsAborted() || self.IsStopping()) return WaitResult::Aborted;
        self.iPairSignal.TakeWithin(kWaitRoundMs);
    }
}

// Sets the error for a wait that did not end normally: a user's abort is
// this side's own stop (FtpDiscErr); a partner that stopped or went away
// ends this side with FtpAbortErr. The partner is stopped either way.
bool EndWait(ROzoClient& self, WaitResult result)
{
    if (result == WaitResult::Aborted) {
        self.iLastError = FtpDiscErr;
        self.Trace("Server to server copy: stopped.\r", WENX_TRACE_FAILURE);
    } else {
        self.iLastError = FtpAbortErr;
        self.Trace("Server to server copy: the other side stopped the copy.\r", WENX_TRACE_FAILURE);
    }
    Unpair(self, true);
    return false;
}

// Source: posts a message for the target and waits for its answer, go on
// or skip (a stop ends the wait as Stopped).
WaitResult PostAndWait(ROzoClient& self, int32_t message, uint32_t* answer)
{
    {
        std::lock_guard<std::mutex> guard(gPairLock);
        if (self.iPartner == nullptr || self.iCopyInfo.iCopyState == kCopyStop) return WaitResult::Stopped;
        self.iCopyReplied = false;
        self.iCopyMessage = message;
        self.iPartner->iPairSignal.Release();
    }
    uint32_t state = kCopyGo;
    // An answer that arrived counts even when the target unpaired after it.
    const WaitResult result = WaitForPartner(self, [&self, &state](ROzoClient*) {
        if (!self.iCopyReplied || self.iCopyInfo.iCopyState == kCopyStop) return false;
        state = self.iCopyInfo.iCopyState;
        self.iCopyInfo.iCopyState = kCopyGo;
        return true;
    });
    *answer = state;
    return result;
}

// The partner's last word on the copy, read under the pair lock.
bool CopyStopped(ROzoClient& self)
{
    std::lock_guard<std::mutex> guard(gPairLock);
    return self.iCopyInfo.iCopyState == kCopyStop;
}

// Target: waits for the source's next message and copies it (announcement,
// or chunk into the own transfer buffer). *message receives its kind.
WaitResult TakeMessage(ROzoClient& self, int32_t* message)
{
    return WaitForPartner(self, [&self, message](ROzoClient* partner) {
        if (partner == nullptr || partner->iCopyMessage == kMsgNone) return false;
        ROzoClient& source = *partner;
        *message = source.iCopyMessage;
        if (*message == kMsgItem || *message == kMsgListEnd)
            self.iCopyInfo = STS_Info{self.iCopyInfo.iCopyState,      source.iCopyInfo.iItemSize,
                                      source.iCopyInfo.iItemTime,     source.iCopyInfo.iItemName,
                                      source.iCopyInfo.iItemIsFolder, source.iCopyInfo.iMoreItems,
                                      source.iCopyInfo.iListEnd};
        if (*message == kMsgChunk) {
            self.iChunkLength = source.iChunkLength;
            if (self.iChunkLength > 0) {
                const int32_t length = self.iChunkLength > ROzoConnection::kTransferSize
                                           ? ROzoConnection::kTransferSize
                                           : self.iChunkLength;
                self.iChunkLength = length;
                std::memcpy(self.iTransferBuffer, source.iTransferBuffer, static_cast<size_t>(length));
            }
        }
        if (*message == kMsgTotal) self.iBytesTotal = source.iBytesTotal;
        source.iCopyMessage = kMsgNone;
        return true;
    });
}

// Target: answers the message just taken. False when the source is gone.
bool Answer(ROzoClient& self, uint32_t state)
{
    std::lock_guard<std::mutex> guard(gPairLock);
    ROzoClient* source = self.iPartner;
    if (source == nullptr) return false;
    source->iCopyInfo.iCopyState = state;
    source->iCopyReplied = true;
    source->iPairSignal.Release();
    return true;
}

// The transfer type letter of a header's type code; 0 for an unknown code.
char CopyTypeOf(uint64_t code)
{
    return TransferTypeFor({code, true, PrefOptTextFiles(), false});
}

// The copy's header, the first entry of the command's list, when it names a
// known copy type; otherwise null (FtpUnknownErr for a missing or empty list).
FileInfoClass* CopyHeaderOf(ROzoClient& self)
{
    if (self.iParamList == nullptr || self.iParamList->GetCount() == 0) {
        self.iLastError = FtpUnknownErr;
        return nullptr;
    }
    FileInfoClass* header = nullptr;
    int32_t index = 0;
    self.iParamList->GetNext(&header, &index);
    if (header == nullptr || CopyTypeOf(header->iSize) == 0) return nullptr;
    return header;
}

// The sizes question (FtpSetSize of the target, FtpSetSize2 of the source)
// with the list; false, the pair undone, when the user cancelled.
bool AskCopySizes(ROzoClient& self, EFtpErrors question)
{
    const uint32_t sizes = self.Ask({question, self.iQuestionButtons, self.iParamList.get()});
    self.iLastError = FtpNoErr;
    if (sizes == WENX_ANSWER_CANCEL) {
        self.iLastError = FtpAbortErr;
        Unpair(self, true);
        return false;
    }
    return true;
}

// Sets the command's transfer type: automatic loads the text masks.
bool PrepareCopyType(ROzoClient& self)
{
    if (self.iCopyType == 'X') {
        const XString masks = PrefAsText();
        ROzoClient::SetTextExtensions(&self.iTextMasks, masks.Value);
        return true;
    }
    return self.SetTransferType(self.iCopyType == 'A');
}

// Sets the type of one file (automatic: by the name masks).
bool PrepareFileType(ROzoClient& self, const char* name)
{
    const bool nameIsText = self.iCopyType == 'X' && ROzoClient::IsTextFile(self.iTextMasks, name);
    return self.SetTransferType(IsTextTransfer(self.iCopyType, nameIsText));
}

// Ends a transfer that is given up: the data connection is closed first,
// so that a server blocked on it answers the abort at once.
void AbandonTransfer(ROzoClient& self)
{
    self.CloseDataConnection();
    self.FinishTransfer(true, 5, true);
}

// Restarts the progress clock of the port.
void RestartProgress(ROzoClient& self)
{
    const double now = self.Now();
    self.iBytesDone = 0;
    self.iItemBytesDone = 0;
    self.iStartTime = now;
    self.iEstimateStart = now;
    self.iLastCheck = 0;
}

// Asks about a failed item. Returns true to pass over the item, false to
// stop the copy. A remembered answer for all items is used without asking.
bool AskPassOver(ROzoClient& self, EFtpErrors code, const std::string& detail, bool moreItems)
{
    CUserAnswers& answers = CUserAnswers::Shared();
    const int32_t remembered = answers.GetAnswer(code, &self);
    if (IsEndingAnswer(remembered)) return false;
    uint32_t answer = static_cast<uint32_t>(remembered);
    if (remembered == 0) {
        self.iLastError = code;
        answer = self.Ask({code, moreItems ? WENX_BUTTONS_FOR_ALL : WENX_BUTTON_YES, detail});
        if (IsAnswerForAll(answer)) answers.SetAnswer(code, static_cast<int32_t>(answer), &self);
    }
    if (IsEndingAnswer(static_cast<int32_t>(answer))) return false;
    self.iLastError = FtpNoErr;
    return true;
}

} // namespace

// ================================================================ registry

void ROzoClient::RegisterCopyClient(ROzoClient* client)
{
    std::lock_guard<std::mutex> guard(gPairLock);
    client->iPairToken = gNextPairToken++;
    CopyClients()[client->iPairToken] = client;
}

void ROzoClient::UnregisterCopyClient(ROzoClient* client)
{
    std::lock_guard<std::mutex> guard(gPairLock);
    CopyClients().erase(client->iPairToken);
}

// ================================================================ target

bool ROzoClient::ServerCopyAsTarget()
{
    if (CopyHeaderOf(*this) == nullptr) return false;

    // Pairing: ask the owner for the source client.
    iPairSignal.TryTake();
    iCopyInfo.iCopyState = kCopyGo;
    iCopyMessage = kMsgNone;
    StoreCommand();

    ROzoClient* source = nullptr;
    const int questions = PrefConnRetry() + 1;
    for (int asked = 0; asked < questions && source == nullptr; ++asked) {
        iLastError = FtpGetCLT;
        iQuestionButtons = WENX_BUTTONS_YES_CANCEL;
        uint32_t length = 0;
        char* bytes = nullptr;
        const uint32_t answer =
            ForwardMsgAndWait({FtpGetCLT, WENX_BUTTONS_YES_CANCEL, iParamList.get()}, &length, &bytes);
        if (answer != WENX_ANSWER_REPLACE) {
            iLastError = FtpAbortErr;
            return false;
        }
        // The answer names the source by its pairing token.
        uint64_t token = 0;
        if (bytes != nullptr && length == sizeof token) std::memcpy(&token, bytes, sizeof token);
        // The named client may still be starting its command: wait a
        // little while it holds the source command.
        for (int round = 0; token != 0 && token != iPairToken && round < kStartWaitRounds; ++round) {
            {
                std::lock_guard<std::mutex> guard(gPairLock);
                ROzoClient* named = CopyClientOf(token);
                if (named == nullptr) break; // gone
                if (named->iCopyPairable && named->iPartner == nullptr) {
                    named->iCopyPairable = false;
                    named->iPartner = this;
                    named->iCopyInfo.iCopyState = kCopyGo;
                    named->iCopyMessage = kMsgNone;
                    iPartner = named;
                    source = named;
                    named->iPairSignal.Release();
                    break;
                }
                if (named->iCommand.Get() != WENX_CMD_SERVER_COPY_SOURCE) break;
            }
            if (IsAborted() || IsStopping()) {
                iLastError = FtpDiscErr;
                return false;
            }
            iPairSignal.TakeWithin(kWaitRoundMs);
        }
        if (source == nullptr && asked + 1 < questions) {
            if (SleepUnlessAborted(static_cast<uint32_t>(PrefConnRetryDelay())) != 0) {
                iLastError = FtpDiscErr;
                return false;
            }
        }
    }
    if (source == nullptr) {
        iLastError = FtpGetCLT;
        return false;
    }
    iLastError = FtpNoErr;

    ServerCopyStoreItems();
    Unpair(*this, iLastError != FtpNoErr);
    iPairSignal.Release();
    return iLastError == FtpNoErr;
}

bool ROzoClient::ServerCopyStoreItems()
{
    FileInfoClass* header = nullptr;
    int32_t index = 0;
    iParamList->GetNext(&header, &index);
    const bool link = (header->iAttrib & WENX_ATTR_LINK) != 0;
    iCopyType = CopyTypeOf(header->iSize);

    XString folder = header->iName;
    if (!link) {
        const int slash = folder.ReverseFind('/');
        if (slash == 0)
            folder = "/";
        else if (slash > 0)
            folder = folder.Left(slash);
        else
            folder = "";
    }
    XString before("");
    if (!GetCurrentDir(&before)) before = "";
    iLastError = FtpNoErr;

    QuietCommand quiet(*this); // the copy runs quietly at trace level 1
    if (!PrepareCopyType(*this)) {
        Unpair(*this, true);
        return false;
    }

    // The target folder, and its listing for the conflict checks.
    CFileInfoList listing;
    CFileInfoList* checks = &listing;
    bool ready = true;
    if (folder.GetLength() > 0 && !ChangeDir(folder.Value)) ready = false;
    if (ready && link) {
        checks = nullptr;
    } else if (ready && !GetListingWithOptions(&listing, 1, 1, 0, nullptr, false)) {
        ready = false;
    }
    if (!ready) {
        if (iLastError == FtpNoErr) iLastError = FtpCdListErr;
        Unpair(*this, true);
        return false;
    }

    if (PrefPreCalcSize()) {
        int32_t message = kMsgNone;
        const WaitResult waited = TakeMessage(*this, &message);
        if (waited != WaitResult::Done) return EndWait(*this, waited);
        if (!Answer(*this, kCopyGo)) return EndWait(*this, WaitResult::Stopped);
    }
    if (IsAborted()) return EndWait(*this, WaitResult::Aborted);

    if (!AskCopySizes(*this, FtpSetSize2)) return false;
    RestartProgress(*this);

    const bool ok = ServerCopyStoreFolderItems(checks);

    iUploadBuffer = std::vector<char>();
    if (ok && iLastError == FtpNoErr) ClearCommandParameters();
    if (iOffline != nullptr)
        iOffline->RemoveFolders(TextOrEmpty(iHostName.Value), TextOrEmpty(iUserName.Value),
                                TextOrEmpty(iCurrentDir.Value));
    if (iLastError != FtpDiscErr && before.GetLength() > 0) {
        const EFtpErrors kept = iLastError;
        ChangeDir(before.Value);
        iLastError = kept;
    }
    if (!ok && iLastError == FtpNoErr) iLastError = FtpAbortErr;
    return ok;
}

bool ROzoClient::ServerCopyStoreFolder()
{
    return ServerCopyStoreFolderItems(nullptr);
}

bool ROzoClient::ServerCopyStoreFolderItems(CFileInfoList* listing)
{
    for (;;) {
        int32_t message = kMsgNone;
        const WaitResult waited = TakeMessage(*this, &message);
        if (waited != WaitResult::Done) return EndWait(*this, waited);
        if (message == kMsgListEnd || iCopyInfo.iListEnd)
            return Answer(*this, kCopyGo) || EndWait(*this, WaitResult::Stopped);
        if (message != kMsgItem || !iCopyInfo.iItemName.HasString()) {
            if (!Answer(*this, kCopyGo)) return EndWait(*this, WaitResult::Stopped);
            continue;
        }
        const bool isFolder = iCopyInfo.iItemIsFolder;
        const bool moreItems = iCopyInfo.iMoreItems;
        const uint64_t size = iCopyInfo.iItemSize;

        char remoteName[4097] = {0};
        if (!ConvertCFStringToText(iCopyInfo.iItemName, remoteName, 4096, iNames.Writer()))
            remoteName[0] = '\0';
        const XString announced(remoteName);
        if (announced == "." || announced == "..") {
            if (!Answer(*this, kCopySkip)) return EndWait(*this, WaitResult::Stopped);
            continue;
        }
        if (listing != nullptr) {
            bool createFolder = true;
            uint64_t offset = 0;
            int32_t decision = 1;
            if (listing->FindByName(remoteName) != nullptr)
                decision = TransferEntry(listing, remoteName, isFolder, &createFolder, size,
                                         iCopyInfo.iItemTime, &offset, moreItems, true);
            if (decision < 0) {
                if (iLastError == FtpNoErr) iLastError = FtpAbortErr;
                Unpair(*this, true);
                return false;
            }
            if (decision == 0) {
                if (!Answer(*this, kCopySkip)) return EndWait(*this, WaitResult::Stopped);
                continue;
            }
        }

        if (isFolder) {
            XString name(remoteName);
            bool passOver = false;
            if (!ServerCopyMakeDir(name, moreItems, &passOver)) {
                if (!passOver) {
                    if (iLastError == FtpNoErr) iLastError = FtpAbortErr;
                    Unpair(*this, true);
                    return false;
                }
                if (!Answer(*this, kCopySkip)) return EndWait(*this, WaitResult::Stopped);
                continue;
            }
            if (!Answer(*this, kCopyGo)) return EndWait(*this, WaitResult::Stopped);
            const bool inner = ServerCopyStoreFolder();
            if (!inner) return false;
            if (!ChangeDirUp()) {
                Unpair(*this, true);
                return false;
            }
            continue;
        }

        if (!ServerCopyStoreFile(remoteName, moreItems)) return false;
        if (CopyStopped(*this)) return EndWait(*this, WaitResult::Stopped);
    }
}

bool ROzoClient::ServerCopyMakeDir(XString& name, bool moreItems, bool* passOver)
{
    *passOver = false;
    bool create = true;
    XString errorText("");
    if (MakeDirForUpload(&create, name, errorText, false)) return true;
    if (IsAborted()) return false;
    *passOver = AskDirCreateError(moreItems, name, errorText);
    return false;
}

bool ROzoClient::ServerCopyStoreFile(const char* remoteName, bool moreItems)
{
    if (ServerCopyStoreData(remoteName)) return true;
    if (iLastError == FtpDiscErr || iLastError == FtpAbortErr || iPartner == nullptr || IsAborted())
        return false;

    // The file failed on this side: ask whether to pass over it.
    const EFtpErrors code = iLastError;
    const char* detail = code == FtpReplyErr ? iReply.Text() : remoteName;
    bool passOver = false;
    if (code == FtpReplyErr && CUserAnswers::Shared().WasAsked(iReply.iCode, this)) {
        passOver = !IsEndingAnswer(CUserAnswers::Shared().GetAnswer(code, this));
    } else {
        passOver = AskPassOver(*this, code, TextOrEmpty(detail), code == FtpReplyErr || moreItems);
        if (code == FtpReplyErr && CUserAnswers::Shared().GetAnswer(code, this) != 0)
            CUserAnswers::Shared().MarkAsked(iReply.iCode, this);
    }
    if (!passOver) {
        iLastError = code;
        Unpair(*this, true);
        return false;
    }
    // The source passes over the file as well.
    iLastError = FtpNoErr;
    if (!Answer(*this, kCopySkip)) return EndWait(*this, WaitResult::Stopped);
    return true;
}

// One file on the target. When it fails on this side with the pairing
// intact, the source's last message (the announcement or a chunk) is left
// unanswered for the caller, which tells the source to pass over the file or
// stops the copy. Every other failure has ended the pairing already.
bool ROzoClient::ServerCopyStoreData(const char* remoteName)
{
    const uint64_t size = iCopyInfo.iItemSize;
    SendStatusText(WENX_MSG_STATUS, iCopyInfo.iItemName);
    iCurrentItemName = iCopyInfo.iItemName;
    if (!PrepareFileType(*this, remoteName)) return false;

    iIdleItemSize = size;
    iItemBytesDone = 0;
    if (!OpenDataConnection("STOR", remoteName, iPretState == 0, 0)) {
        if (iLastError == FtpNoErr) iLastError = FtpReplyErr;
        return false;
    }
    // Ready: the source may start sending.
    if (!Answer(*this, kCopyGo)) {
        AbandonTransfer(*this);
        DeleteFile(remoteName);
        return EndWait(*this, WaitResult::Stopped);
    }

    for (;;) {
        int32_t message = kMsgNone;
        const WaitResult waited = TakeMessage(*this, &message);
        if (waited != WaitResult::Done) {
            const EFtpErrors kept = waited == WaitResult::Aborted ? FtpDiscErr : FtpAbortErr;
            iLastError = FtpNoErr;
            AbandonTransfer(*this);
            iLastError = FtpNoErr;
            DeleteFile(remoteName);
            EndWait(*this, waited);
            iLastError = kept;
            return false;
        }
        if (message != kMsgChunk) {
            AbandonTransfer(*this);
            iLastError = FtpUnknownErr;
            Unpair(*this, true);
            return false;
        }
        const int32_t length = iChunkLength;
        if (length < 0) {
            // The source gave up the file: drop the partial copy.
            AbandonTransfer(*this);
            iLastError = FtpNoErr;
            DeleteFile(remoteName);
            iLastError = FtpNoErr;
            if (length == kChunkSkipped) return Answer(*this, kCopyGo) || EndWait(*this, WaitResult::Stopped);
            iLastError = FtpFileReadErr;
            Unpair(*this, true);
            return false;
        }
        if (length == 0) {
            if (!FinishTransfer(false, 0, true)) return false;
            ReportProgress(0, size, true);
            iLastError = FtpNoErr;
            return Answer(*this, kCopyGo) || EndWait(*this, WaitResult::Stopped);
        }
        ReportProgress(length, size, true);
        if (SendData(length) <= 0) {
            if (iLastError == FtpNoErr) iLastError = FtpSendDataErr;
            const EFtpErrors kept = iLastError;
            AbandonTransfer(*this);
            iLastError = FtpNoErr;
            DeleteFile(remoteName);
            iLastError = kept == FtpSendDataErr ? FtpFileReadErr : kept;
            if (IsAborted()) {
                EndWait(*this, WaitResult::Aborted);
                return false;
            }
            return false;
        }
        if (!Answer(*this, kCopyGo)) {
            AbandonTransfer(*this);
            iLastError = FtpNoErr;
            DeleteFile(remoteName);
            return EndWait(*this, WaitResult::Stopped);
        }
    }
}

// ================================================================ source

bool ROzoClient::ServerCopyAsSource()
{
    iCopyInfo.iCopyState = kCopyGo;
    iCopyMessage = kMsgNone;
    FileInfoClass* header = CopyHeaderOf(*this);
    if (header == nullptr) return false;

    // Wait for the target to pair with this client.
    if (!WaitForCopyTarget()) {
        iLastError = IsAborted() ? FtpDiscErr : FtpGetCLT;
        Trace("Server to server copy: no target.\r", WENX_TRACE_FAILURE);
        return false;
    }

    XString before("");
    if (!GetCurrentDir(&before)) before = "";
    iLastError = FtpNoErr;
    bool move = (header->iAttrib & WENX_LIST_MOVE) != 0;
    bool ok = EnterCopySource(header, &move);
    iCopyType = CopyTypeOf(header != nullptr ? header->iSize : 0);
    QuietCommand quiet(*this); // the copy runs quietly at trace level 1
    if (ok && iCopyType != 0) ok = PrepareCopyType(*this);
    if (!ok) {
        if (iLastError == FtpNoErr) iLastError = FtpCdListErr;
        Unpair(*this, true);
        iPairSignal.Release();
        return false;
    }

    // The folder the items are in.
    XString itemsFolder("");
    if (!GetCurrentDir(&itemsFolder)) itemsFolder = "";
    iLastError = FtpNoErr;

    if (PrefPreCalcSize() && !CountCopySizes(itemsFolder)) {
        iPairSignal.Release();
        return false;
    }

    if (!AskCopySizes(*this, FtpSetSize)) {
        iPairSignal.Release();
        return false;
    }
    RestartProgress(*this);

    bool complete = true;
    ok = ServerCopySendFolder(iParamList.get(), true, itemsFolder.Value, &complete);
    if (ok && iLastError == FtpNoErr)
        Unpair(*this, false);
    else
        Unpair(*this, true);
    if (ok && iLastError != FtpNoErr) ok = false;

    // A move removes the items whose copy finished completely, and only
    // when the whole copy went through.
    if (ok && move && FindStoredAnswer() == 0) ok = RemoveCopiedSources();

    if (iLastError != FtpAbortErr && iLastError != FtpDiscErr && before.GetLength() > 0) {
        const EFtpErrors kept = iLastError;
        ChangeDir(before.Value);
        iLastError = kept;
    }
    iPairSignal.Release();
    return ok;
}

// Offers this client to a target and waits until one pairs with it, for a
// bounded time; false when none came or the command was stopped.
bool ROzoClient::WaitForCopyTarget()
{
    iPairSignal.Release();
    {
        std::lock_guard<std::mutex> guard(gPairLock);
        iPartner = nullptr;
        iCopyPairable = true;
    }
    bool paired = false;
    for (int round = 0; round < kPairingWaitRounds && !paired; ++round) {
        bool gaveUp = false;
        {
            std::lock_guard<std::mutex> guard(gPairLock);
            paired = iPartner != nullptr;
            if (!paired && (round + 1 == kPairingWaitRounds || IsAborted() || IsStopping())) {
                iCopyPairable = false;
                gaveUp = true;
            }
        }
        if (paired || gaveUp) break;
        iPairSignal.TakeWithin(kWaitRoundMs);
    }
    return paired;
}

// The header's local path must exist; into the source folder, and a linked
// folder expanded into its items (which may make the copy a move).
bool ROzoClient::EnterCopySource(FileInfoClass*& header, bool* move)
{
    if (header->iPath.GetLength() > 0) {
        const CString resolved(ResolveSymlinksAndAliasesOfPath(header->iPath.Value));
        char path[4096] = {0};
        struct stat info {};
        if (!NSPathToUnix(resolved, path, sizeof path) || lstat(path, &info) != 0) return false;
    }
    if ((header->iAttrib & WENX_LIST_SOURCE_FOLDER) != 0 && header->iUser.GetLength() > 0 &&
        !(header->iUser == " ") && !ChangeDir(header->iUser.Get()))
        return false;
    if ((header->iAttrib & WENX_ATTR_LINK) == 0) return true;
    ForgetCurrentDir();
    const bool expanded = ExpandFolderForDownload(iParamList.get());
    int32_t index = 0;
    header = nullptr;
    iParamList->GetNext(&header, &index);
    if (!expanded || header == nullptr) return false;
    *move = *move || (header->iAttrib & WENX_LIST_MOVE) != 0;
    return true;
}

// The total size of the copy, told to the target; false when the copy ends
// here (the pairing is already undone).
bool ROzoClient::CountCopySizes(const XString& itemsFolder)
{
    bool complete = true;
    const uint64_t total = WalkRemoteTree(iParamList.get(), 1, &complete, nullptr);
    iBytesTotal = static_cast<double>(total);
    if (itemsFolder.GetLength() > 0 && iLastError != FtpClosedErr) {
        const EFtpErrors kept = iLastError;
        ForgetCurrentDir();
        ChangeDir(itemsFolder.Value);
        iLastError = kept;
    }
    if (iLastError == FtpSendErr || iLastError == FtpRecvErr || iLastError == FtpClosedErr) {
        iStoredCommand = WENX_CMD_NONE;
        Unpair(*this, true);
        return false;
    }
    if (IsAborted()) {
        EndWait(*this, WaitResult::Aborted);
        return false;
    }
    iLastError = FtpNoErr;
    uint32_t answer = kCopyGo;
    const WaitResult waited = PostAndWait(*this, kMsgTotal, &answer);
    if (waited != WaitResult::Done) {
        EndWait(*this, waited);
        return false;
    }
    return true;
}

// The end of a move: the items whose copy finished completely are deleted.
bool ROzoClient::RemoveCopiedSources()
{
    bool ok = true;
    CString status;
    status.LoadLocalized("StatRMV");
    SendStatusText(WENX_MSG_STATUS, status);
    auto copied = std::make_unique<CFileInfoList>();
    FileInfoClass* entry = nullptr;
    for (int32_t i = 1; iParamList->GetNext(&entry, &i);)
        if (entry != nullptr && !(entry->iName == "..") && (entry->iAttrib & WENX_ATTR_SKIP) == 0)
            copied->Add(std::make_unique<FileInfoClass>(*entry));
    iParamList = std::move(copied);
    if (iParamList->GetCount() > 0) ok = DeleteList();
    ClearGeneralPasteboard();
    if (iOffline != nullptr)
        iOffline->RemoveFolders(TextOrEmpty(iHostName.Value), TextOrEmpty(iUserName.Value),
                                TextOrEmpty(iCurrentDir.Value));
    return ok;
}

bool ROzoClient::ServerCopySendFolder(CFileInfoList* list, bool topLevel, const char* folder, bool* complete)
{
    FileInfoClass* entry = nullptr;
    const int32_t first = topLevel ? 1 : 0;
    const int32_t count = list->GetCount();
    for (int32_t index = first; list->GetNext(&entry, &index);) {
        if (entry == nullptr || entry->iName == "..") continue;
        const bool isLink = (entry->iAttrib & WENX_ATTR_LINK) != 0;
        if (!topLevel && isLink) continue;
        if (IsAborted()) return EndWait(*this, WaitResult::Aborted);
        const bool moreItems = index < count;
        // Items not copied in full get the skip mark: a move keeps them.
        if (topLevel) entry->iAttrib &= ~WENX_ATTR_SKIP;
        const CString display =
            entry->HasDisplayName() ? entry->DisplayName() : MakeCFString(entry->iName.Value);

        bool asFolder = (entry->iAttrib & (WENX_ATTR_FOLDER | WENX_ATTR_LINK)) != 0 && !(entry->iName == ".");
        CFileInfoList inner;
        XString here(folder);
        if (asFolder) {
            GetCurrentDir(&here);
            if (ChangeDir(entry->iName.Value) && GetListingWithOptions(&inner, 1, 1, 0, nullptr, false)) {
                // entered
            } else if (isLink && (entry->iAttrib & WENX_ATTR_FOLDER) == 0) {
                iLastError = FtpNoErr;
                asFolder = false;
                uint64_t size = 0;
                if (GetFileSize(entry->iName.Value, &size)) entry->iSize = size;
                iLastError = FtpNoErr;
            } else {
                if (IsAborted()) return EndWait(*this, WaitResult::Aborted);
                iLastError = FtpCdListErr;
                if (!AskPassOver(*this, FtpCdListErr, TextOrEmpty(entry->iName.Value), moreItems)) {
                    iLastError = FtpCdListErr;
                    Unpair(*this, true);
                    return false;
                }
                *complete = false;
                if (topLevel) entry->iAttrib |= WENX_ATTR_SKIP;
                if (here.GetLength() > 0) ChangeDir(here.Value);
                continue;
            }
        }

        {
            std::lock_guard<std::mutex> guard(gPairLock);
            iCopyInfo.iItemName = display;
            iCopyInfo.iItemSize = entry->iSize;
            iCopyInfo.iItemTime = entry->iTime;
            iCopyInfo.iItemIsFolder = asFolder;
            iCopyInfo.iMoreItems = moreItems;
            iCopyInfo.iListEnd = false;
        }
        uint32_t answer = kCopyGo;
        const WaitResult waited = PostAndWait(*this, kMsgItem, &answer);
        if (waited != WaitResult::Done) return EndWait(*this, waited);

        bool itemComplete = false;
        if (asFolder) {
            bool innerComplete = true;
            if (answer == kCopySkip) {
                innerComplete = false;
            } else {
                XString inside("");
                GetCurrentDir(&inside);
                if (!ServerCopySendFolder(&inner, false, inside.Value, &innerComplete)) return false;
            }
            const bool returned = here.GetLength() > 0 ? ChangeDir(here.Value) : ChangeDirUp();
            if (!returned) {
                Unpair(*this, true);
                return false;
            }
            itemComplete = innerComplete;
        } else if (answer == kCopySkip) {
            AddTransferredBytes(entry->iSize);
        } else if (!ServerCopyRetrieveFile(entry, moreItems, &itemComplete)) {
            return false;
        }
        if (!itemComplete) {
            *complete = false;
            if (topLevel) entry->iAttrib |= WENX_ATTR_SKIP;
        }
    }

    {
        std::lock_guard<std::mutex> guard(gPairLock);
        iCopyInfo.iItemName = CString();
        iCopyInfo.iItemSize = 0;
        iCopyInfo.iItemIsFolder = false;
        iCopyInfo.iMoreItems = false;
        iCopyInfo.iListEnd = true;
    }
    uint32_t answer = kCopyGo;
    const WaitResult waited = PostAndWait(*this, kMsgListEnd, &answer);
    if (waited != WaitResult::Done) return EndWait(*this, waited);
    return true;
}

bool ROzoClient::ServerCopyRetrieveFile(FileInfoClass* entry, bool moreItems, bool* copied)
{
    *copied = false;
    const char* name = entry->iName.Value;
    const uint64_t size = entry->iSize;
    const CString display = entry->HasDisplayName() ? entry->DisplayName() : MakeCFString(name);
    SendStatusText(WENX_MSG_STATUS, display);
    iCurrentItemName = display;
    iIdleItemSize = size;
    iItemBytesDone = 0;

    // Gives the file up on this side: the target drops its partial copy.
    auto passOver = [this, size]() {
        iChunkLength = kChunkSkipped;
        uint32_t answer = kCopyGo;
        const WaitResult waited = PostAndWait(*this, kMsgChunk, &answer);
        if (waited != WaitResult::Done) return EndWait(*this, waited);
        AddTransferredBytes(size);
        return true;
    };
    // A failed retrieval: ask, then pass over the file or stop the copy.
    auto failed = [this, name, moreItems, &passOver]() {
        if (IsAborted()) return EndWait(*this, WaitResult::Aborted);
        const EFtpErrors code = iLastError == FtpNoErr ? FtpRecvDataErr : iLastError;
        bool goOn = false;
        if (code == FtpReplyErr) {
            CUserAnswers& answers = CUserAnswers::Shared();
            if (answers.WasAsked(iReply.iCode, this)) {
                goOn = !IsEndingAnswer(answers.GetAnswer(code, this));
            } else {
                goOn = AskPassOver(*this, code, TextOrEmpty(iReply.Text()), moreItems);
                if (answers.GetAnswer(code, this) != 0) answers.MarkAsked(iReply.iCode, this);
            }
        } else if (code != FtpFileExistErr && code != FtpFileIncompl && code != FtpDiskFullErr) {
            goOn = AskPassOver(*this, code, TextOrEmpty(name), moreItems);
        }
        if (!goOn) {
            iLastError = code;
            Unpair(*this, true);
            return false;
        }
        iLastError = FtpNoErr;
        return passOver();
    };

    if (!PrepareFileType(*this, name) || !OpenDataConnection("RETR", name, iPretState == 0, 0))
        return failed();

    for (;;) {
        const int received = ReceiveData(0);
        if (received < 0) {
            const bool aborted = IsAborted();
            const EFtpErrors kept = iLastError == FtpNoErr ? FtpRecvDataErr : iLastError;
            AbandonTransfer(*this);
            iLastError = kept;
            if (aborted) return EndWait(*this, WaitResult::Aborted);
            return failed();
        }
        if (received == 0) {
            if (!FinishTransfer(false, 0, true)) return failed();
            iLastError = FtpNoErr;
            iChunkLength = 0;
            uint32_t answer = kCopyGo;
            const WaitResult waited = PostAndWait(*this, kMsgChunk, &answer);
            if (waited != WaitResult::Done) return EndWait(*this, waited);
            if (answer == kCopySkip) return true;
            ReportProgress(0, size, true);
            *copied = true;
            return true;
        }
        iChunkLength = received;
        uint32_t answer = kCopyGo;
        const WaitResult waited = PostAndWait(*this, kMsgChunk, &answer);
        if (waited != WaitResult::Done) {
            iLastError = FtpNoErr;
            AbandonTransfer(*this);
            return EndWait(*this, waited);
        }
        if (answer == kCopySkip) {
            // The target passed over the file.
            iLastError = FtpNoErr;
            AbandonTransfer(*this);
            iLastError = FtpNoErr;
            AddTransferredBytes(size > iItemBytesDone ? size - static_cast<uint64_t>(iItemBytesDone) : 0);
            return true;
        }
        ReportProgress(received, size, true);
    }
}
