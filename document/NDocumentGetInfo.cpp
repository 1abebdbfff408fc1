// Get Info of the panes' items: the windows it opens, and the commands their
// remote tasks run on the pane's client (16 folder sizes, 18 and 40
// permissions, 19 owner and group, 43 cloud information) with the answers
// passed back to the windows.
#include <QPointer>

#include <cstdio>
#include <cstdlib>

#include "EFtpErrors.h"
#include "ProtocolTable.h"
#include "Localization.h"
#include "NDocument.h"
#include "NGetInfo.h"
#include "NGetInfoHost.h"
#include "PropertyList.h"

using tarvo::foundation::PropertyValue;

namespace {

// Opens Get Info windows and runs the commands they ask for on the pane's client. A request first
// needs an idle remote pane, then starts one asynchronous command and notes the asking window in
// the pane; size requests are queued before the start. GetInfoCompletion uses these notes to pass
// each result to its window, and AnswerGetInfoStopped releases the waiting size and permission
// requests after a stop.
bool HasLineBreakOrNul(const QString& text)
{
    return text.contains('\r') || text.contains('\n') || text.contains(QChar(0));
}

// The permission text command 18 sends: an S3 access word as it stands,
// otherwise "%03o" of the octal mode read from the text (none above 07777).
std::optional<std::string> PermissionText(const std::string& text, bool s3)
{
    if (s3) {
        if (text == "private" || text == "authenticated" || text == "public") return text;
        return std::nullopt;
    }
    // Five characters allow a leading zero before four digits, as in "04755". Checking the digits
    // first means strtol can't stop early or meet a sign.
    if (text.empty() || text.size() > 5 || text.find_first_not_of("01234567") != std::string::npos)
        return std::nullopt;
    const long mode = std::strtol(text.c_str(), nullptr, 8);
    // Five digits can still be too large: "17777" is 8191, above the limit of 4095.
    if (mode < 0 || mode > 07777) return std::nullopt;
    char octal[8];
    // Short modes are padded to three digits and leading zeros dropped: "7" becomes "007", "0755"
    // becomes "755", "04755" becomes "4755".
    std::snprintf(octal, sizeof octal, "%03lo", mode);
    return std::string(octal);
}

// The row's entry is dereferenced, so callers must have checked it.
SGetInfoItem GetInfoItemOf(const SPaneItem& row)
{
    return SGetInfoItem{row.relativePath, *row.entry};
}

} // namespace

// Made on first use and owned by the pane; callers get a plain pointer that must not be deleted.
IGetInfoHost* NDocument::GetInfoHostOf(NDocumentPane* brws)
{
    if (brws == nullptr) return nullptr;
    if (!brws->iGetInfoHost) brws->iGetInfoHost = std::make_unique<NGetInfoHost>(*this, brws);
    return brws->iGetInfoHost.get();
}

void NDocument::GetInfo(NDocumentPane* brws, const SPaneItems& rows)
{
    if (brws == nullptr) brws = SelectedBrowser();
    if (brws == nullptr) return;
    std::vector<SGetInfoItem> items;
    for (const SPaneItem& row : rows)
        if (row.entry && !row.IsUpDir()) items.push_back(GetInfoItemOf(row));
    if (items.empty()) return;
    QPoint position(0, 0);
    const bool remote = brws->Type() == BT_REMOTE;
    // Several items share one window. For a local pane it gets no host, and so no way to run
    // commands.
    if (items.size() > 1) {
        (new NGetInfo)->InitWithBrowser(items, remote ? GetInfoHostOf(brws) : nullptr, &position);
        return;
    }
    const SGetInfoItem& item = items.front();
    if (remote) {
        (new NGetInfo)->InitWithFileInfo(item, GetInfoHostOf(brws), &position);
    } else if ((item.entry.iAttrib & WENX_ATTR_PACKED) != 0) {
        // A member of an archive shown in a local pane: only shown.
        (new NGetInfo)->InitWithFileInfo(item, nullptr, &position);
    } else {
        (new NGetInfo)->InitWithFile(item.entry, true, &position);
    }
}

// ------------------------------------------------------------ commands

bool NDocument::RemoteAndIdle(const NDocumentPane* brws) const
{
    // The order matters: HasPane confirms the pointer belongs to this document before any field of
    // the pane is read.
    return brws != nullptr && HasPane(brws) && brws->Type() == BT_REMOTE && brws->iFtp &&
           brws->iAsyncCommand == 0 && !brws->iLocked;
}

// Returns true when the command has started, not when the mode has changed; the outcome reaches
// the window through PermReady. The three permission and owner commands share iPermReceiver, so a
// second one is refused until the first is answered.
bool NDocument::ChangeRemPerm(NGetInfo* window, const std::string& path, const std::string& chmod,
                              bool recurse, int32_t kind, NDocumentPane* brws)
{
    if (!RemoteAndIdle(brws) || brws->iPermReceiver) return false;
    const SCapabilities& can = CapabilitiesOf(brws->iConnectInfo.iProtocol);
    const std::optional<std::string> text = PermissionText(chmod, can.permissions == EPermissions::Grants);
    if (!text) return false;
    // Path, mode, recursion as Y or N, and the kind: 1 sends F, 2 sends D, anything else an empty
    // string.
    const char* args[] = {path.c_str(), text->c_str(), recurse ? "Y" : "N",
                          kind == 1   ? "F"
                          : kind == 2 ? "D"
                                      : ""};
    if (!BeginAsyncCommand(WENX_CMD_CHMOD, args, brws)) return false;
    // Only noted here; GetInfoCompletion refreshes the pane once the command has ended.
    if (can.refreshAfterChange) brws->iNeedRefresh = true;
    // Noted after a successful start, so a refused command doesn't block later requests.
    brws->iPermReceiver = window;
    return true;
}

bool NDocument::ChangeRemPermSet(NGetInfo* window, const SPaneItems& items, uint16_t set, uint16_t clear,
                                 bool recurse, int32_t kind, NDocumentPane* brws)
{
    if (!RemoteAndIdle(brws) || brws->iPermReceiver || items.empty()) return false;
    CFileInfoList list;
    // The parameter entry: the bits to set and to keep, and the recursion.
    auto carrier = std::make_unique<FileInfoClass>();
    // Two 16-bit masks in one field, set above clear: 0x12 and 0x04 give 0x120004. The cast comes
    // before the shift, since a promoted int would overflow for masks with the top bit set.
    carrier->iSize = (static_cast<uint64_t>(set) << 16) | clear;
    // The attributes serve as switches here: the folder bit asks for recursion, the hidden bit
    // stands for kind 1.
    carrier->iAttrib = (recurse ? WENX_ATTR_FOLDER : 0) | (kind == 1 ? WENX_ATTR_HIDDEN : 0);
    list.Add(std::move(carrier));
    for (const SPaneItem& row : items) {
        if (!row.entry || row.IsUpDir()) continue;
        // With kind 2 and no recursion plain files are left out; with recursion they stay in the
        // list.
        if (kind == 2 && (row.entry->iAttrib & WENX_ATTR_FOLDER) == 0 && !recurse) continue;
        auto copy = std::make_unique<FileInfoClass>(*row.entry);
        copy->KeepDisplayName();
        copy->iName = ServerPathOf(brws, row).c_str();
        list.Add(std::move(copy));
    }
    if (!BeginAsyncCommand(WENX_CMD_CHMOD_MASKED, &list, brws)) return false;
    if (CapabilitiesOf(brws->iConnectInfo.iProtocol).refreshAfterChange) brws->iNeedRefresh = true;
    brws->iPermReceiver = window;
    return true;
}

bool NDocument::ChangeUserGroup(NGetInfo* window, const std::string& path, const QString& owner,
                                const QString& group, bool recurse, NDocumentPane* brws)
{
    if (!RemoteAndIdle(brws) || brws->iPermReceiver) return false;
    // Checked before any conversion, because the names become part of a command: a line break
    // would split it and a NUL would cut the C string.
    if (HasLineBreakOrNul(owner) || HasLineBreakOrNul(group)) return false;
    // The FTP clients change owners with SITE CHOWN and SITE CHGRP, the SFTP
    // client with the numeric ids of its listings.
    if (!CapabilitiesOf(brws->iConnectInfo.iProtocol).changesOwner) return false;
    // The recursion letter and the owner travel in one argument, with "-" for a name left empty:
    // "bob" with recursion gives "Ybob", no owner without recursion gives "N-".
    const std::string who = std::string(recurse ? "Y" : "N") +
                            (owner.isEmpty() ? std::string("-") : ServerFromDisplay(brws, owner));
    const std::string grp = group.isEmpty() ? std::string("-") : ServerFromDisplay(brws, group);
    const char* args[] = {path.c_str(), who.c_str(), grp.c_str(), ""};
    if (!BeginAsyncCommand(WENX_CMD_CHOWN, args, brws)) return false;
    if (recurse) brws->iNeedRefresh = true;
    brws->iPermReceiver = window;
    return true;
}

// Accepted only while no sizes are queued, so the queue holds the requests of one call at a time.
bool NDocument::CalcOneDirSize(NGetInfo* window, const std::string& path, const QString& name,
                               NDocumentPane* brws)
{
    if (!RemoteAndIdle(brws) || !brws->iSizeRequests.empty() || path.empty()) return false;
    brws->iSizeRequests.push_back({window, path, name});
    if (!StartNextGetInfoSize(brws)) {
        // Emptied after a refused start, since a leftover entry would make later size requests
        // fail the test above.
        brws->iSizeRequests.clear();
        return false;
    }
    return true;
}

bool NDocument::CalcMultiDirSize(NGetInfo* window, const SPaneItems& items, NDocumentPane* brws)
{
    if (!RemoteAndIdle(brws) || !brws->iSizeRequests.empty()) return false;
    // Folders and links are counted; plain files are passed over. If nothing is left, the call
    // returns false.
    for (const SPaneItem& row : items)
        if (row.entry && !row.IsUpDir() && (row.entry->iAttrib & (WENX_ATTR_FOLDER | WENX_ATTR_LINK)) != 0)
            brws->iSizeRequests.push_back({window, ServerPathOf(brws, row), row.relativePath});
    if (brws->iSizeRequests.empty() || !StartNextGetInfoSize(brws)) {
        brws->iSizeRequests.clear();
        return false;
    }
    return true;
}

// Marks all queued rows as being calculated but starts just the front one. With three requests it
// runs again for the remaining two as each answer arrives. The queue must not be empty, because
// front() is read unchecked.
bool NDocument::StartNextGetInfoSize(NDocumentPane* brws)
{
    const QString sign = QString::fromStdString(PLocalization::LookupUTF8("CalcIndicator"));
    for (const NDocumentPane::SSizeRequest& request : brws->iSizeRequests)
        brws->ChangeSizeItemSign(request.relativePath, sign);
    return BeginAsyncCommand(WENX_CMD_FOLDER_SIZE, brws->iSizeRequests.front().path.c_str(), brws);
}

bool NDocument::GetGoogleInfo(NGetInfo* window, const SPaneItem& item, NDocumentPane* brws)
{
    return GetGoogleMultipleInfo(window, SPaneItems{item}, brws);
}

bool NDocument::GetGoogleMultipleInfo(NGetInfo* window, const SPaneItems& items, NDocumentPane* brws)
{
    if (!RemoteAndIdle(brws)) return false;
    CFileInfoList list;
    for (const SPaneItem& row : items) {
        if (!row.entry || row.IsUpDir()) continue;
        auto copy = std::make_unique<FileInfoClass>(*row.entry);
        copy->KeepDisplayName();
        copy->iName = ServerPathOf(brws, row).c_str();
        copy->SetPath(nullptr);
        list.Add(std::move(copy));
    }
    // A list without a usable row starts no command.
    if (list.GetCount() == 0 || !BeginAsyncCommand(WENX_CMD_GET_INFO, &list, brws)) return false;
    brws->iInfoReceiver = window;
    return true;
}

// ------------------------------------------------------------ answers

bool NDocument::GetInfoCompletion(NDocumentPane* brws, int32_t c, int32_t e)
{
    if (c == WENX_CMD_FOLDER_SIZE) {
        // With no request queued the result belongs to nobody here, and false leaves it to the
        // caller.
        if (brws->iSizeRequests.empty()) return false;
        // Copied, because pop_front destroys the entry while its path and window are still needed.
        const NDocumentPane::SSizeRequest done = brws->iSizeRequests.front();
        brws->iSizeRequests.pop_front();
        // A failed command and an empty result both show as "-".
        const bool counted = e == FtpNoErr && brws->iFtp && brws->iFtp->iResultText.GetLength() > 0;
        const std::string text = counted ? std::string(brws->iFtp->iResultText.Value) : std::string("-");
        brws->ChangeSizeItem(done.relativePath, text.c_str(), true);
        if (done.window) done.window->SizeReady(text.c_str());
        if (!brws->iSizeRequests.empty()) {
            UpdateControlItems(brws);
            // While the queue goes on, the window gets SizeReady for each item, but SizeFinished
            // waits for the last one.
            if (StartNextGetInfoSize(brws)) return true;
            // The next command could not start, so the remaining rows get "-" and the window is
            // still told below that the sizes are finished.
            for (const NDocumentPane::SSizeRequest& left : brws->iSizeRequests) {
                brws->ChangeSizeItem(left.relativePath, "-", false);
                if (left.window) left.window->SizeReady("-");
            }
            brws->iSizeRequests.clear();
        }
        UpdateControlItems(brws);
        if (done.window) done.window->SizeFinished();
        return true;
    }
    if (c == WENX_CMD_CHMOD || c == WENX_CMD_CHOWN || c == WENX_CMD_CHMOD_MASKED) {
        const QPointer<NGetInfo> window = brws->iPermReceiver;
        // Cleared before the window is called, so that a new permission request made from
        // PermReady isn't refused as a second one.
        brws->iPermReceiver = nullptr;
        UpdateControlItems(brws);
        if (window) window->PermReady(e == FtpNoErr, false);
        // Done after failures too, as a recursive change may have altered some items. HasPane is
        // asked again because the window has been called in between.
        if (brws->iNeedRefresh && HasPane(brws)) {
            brws->iNeedRefresh = false;
            RefreshBrowser(brws);
        }
        return true;
    }
    // The waiting window tells this case from the links request below, which can arrive with the
    // same command.
    if (c == WENX_CMD_GET_INFO && brws->iInfoReceiver) {
        const QPointer<NGetInfo> window = brws->iInfoReceiver;
        brws->iInfoReceiver = nullptr;
        UpdateControlItems(brws);
        std::vector<NGetInfo::SCloudInfo> entries;
        const std::shared_ptr<PropertyValue> data = brws->iFtp ? brws->iFtp->iInfoData : nullptr;
        if (e == FtpNoErr && data && data->IsArray()) {
            // Each array item yields one entry, even if fields are missing or of another type, so
            // entries keep the order and number of the answer.
            for (const PropertyValue& item : data->AsArray()) {
                NGetInfo::SCloudInfo info;
                if (const PropertyValue* created = item.Find("created"); created && created->IsDate())
                    info.created = created->AsDate() + 978307200.0; // seconds since 2001 to 1970
                if (const PropertyValue* owners = item.Find("owners"); owners && owners->IsString())
                    info.owners = QString::fromStdString(owners->AsString()).trimmed();
                if (const PropertyValue* link = item.Find("webLink"); link && link->IsString())
                    info.webLink = QString::fromStdString(link->AsString());
                entries.push_back(info);
            }
        }
        // Called after errors as well, with an empty list, so the window doesn't go on waiting.
        if (window) window->InfoReady(entries);
        return true;
    }
    if (c == WENX_CMD_GET_INFO || c == WENX_CMD_GET_LINKS) {
        // Links asked for without a Get Info window: one a line.
        QString links;
        const std::shared_ptr<PropertyValue> data = brws->iFtp ? brws->iFtp->iInfoData : nullptr;
        if (e == FtpNoErr && data && data->IsArray())
            for (const PropertyValue& item : data->AsArray())
                if (const PropertyValue* link = item.Find("webLink"); link && link->IsString())
                    links += QString::fromStdString(link->AsString()) + "\n";
        UpdateControlItems(brws);
        if (iCloudLinks) iCloudLinks(links, brws->iNeedRefresh);
        return true;
    }
    // Any other command isn't handled here, and the caller is told so.
    return false;
}

// Ends the size and permission requests of a stopped pane, so that no window waits for an answer
// that won't come.
void NDocument::AnswerGetInfoStopped(NDocumentPane* brws)
{
    brws->iOpenWebLink = false;
    // The queue is moved out and emptied before any window is called, so the pane already accepts
    // a new size request. The clear is needed because a moved-from deque has no guaranteed
    // contents.
    std::deque<NDocumentPane::SSizeRequest> sizes = std::move(brws->iSizeRequests);
    brws->iSizeRequests.clear();
    QPointer<NGetInfo> last;
    for (const NDocumentPane::SSizeRequest& request : sizes) {
        brws->ChangeSizeItem(request.relativePath, "-", false);
        // A null text marks a stop, while a failed count sends "-".
        if (request.window) request.window->SizeReady(nullptr);
        last = request.window;
    }
    // Told once. The queue is filled by one window per call, so the last request's window stands
    // for all of them.
    if (last) last->SizeFinished();
    const QPointer<NGetInfo> perm = brws->iPermReceiver;
    brws->iPermReceiver = nullptr;
    // The second flag is true here and false in GetInfoCompletion, which lets the window tell a
    // stop from a failure.
    if (perm) perm->PermReady(false, true);
}
