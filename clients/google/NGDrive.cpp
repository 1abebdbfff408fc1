/*
 * Carries out Google Drive operations for a client: listing, creating, renaming, moving, trashing,
 * deleting, downloading and uploading. An operation builds a request or a batch, sends it through
 * driveService() with a ticket, and returns; the reply callback turns the response into an outcome
 * and passes it to Finish together with the caller's generation number. Results are stored in
 * iFileList, iFile or iInfos by a step handed to Finish, and the accessors return copies under
 * iResultLock. The two name lookups at the end differ: they wait for each listing and return ids
 * directly.
 */
#include "NGDrive.h"

#include "GDriveExtension.h"
#include "GDriveNames.h"
#include "GoogleBatch.h"
#include "cloud/CBaseClient.h"

#include "EngineBridges.h"

#include <syslog.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>

#include <nlohmann/json.hpp>

using nlohmann::json;

namespace {

// Two OAuth scopes separated by a space: access to Drive and the account's e-mail address.
const char* kDriveScope = "https://www.googleapis.com/auth/drive email";

std::string NowRfc3339()
{
    char text[32];
    std::time_t now = std::time(nullptr);
    struct tm fields {};
    gmtime_r(&now, &fields);
    // The time is UTC, as the Z says, with the milliseconds fixed at zero. The text is 24
    // characters long and fits the buffer with its terminator.
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S.000Z", &fields);
    return text;
}

// A request body. Bytes that are not UTF-8 (a local file name may hold
// any) go as U+FFFD rather than ending the program.
std::string Body(const json& value)
{
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string FilePath(const std::string& id, const std::string& query = std::string())
{
    // Only the id is encoded here. The query is appended as given, so callers must encode any
    // variable values in it themselves.
    std::string path = "/drive/v3/files/" + google::UrlEncode(id);
    return query.empty() ? path : path + "?" + query;
}

SGoogleOutcome Success()
{
    SGoogleOutcome ok;
    ok.ok = true;
    return ok;
}

SGoogleOutcome Failure(const std::string& text, int64_t code = 0)
{
    SGoogleOutcome outcome;
    outcome.error = text;
    outcome.code = code;
    return outcome;
}

// The outcome of a whole batch: its transport, then its replies.
SGoogleOutcome BatchOutcome(const std::vector<google::SBatchReply>& replies, size_t count,
                            const SGoogleOutcome& transport)
{
    // Without a working transport there are no dependable replies to judge, so its own error is
    // reported as it stands.
    if (!transport.ok) return transport;
    SGoogleOutcome outcome;
    outcome.ok = google::CheckBatchReplies(replies, count, outcome.error, outcome.code);
    return outcome;
}

} // namespace

// ------------------------------------------------------------------ sink

bool CDownloadSink::Write(const char* data, size_t size)
{
    std::lock_guard<std::mutex> hold(iLock);
    if (iFd < 0 || iFailed) return false;
    size_t done = 0;
    // write may take fewer bytes than offered, so the loop continues from where it stopped until
    // the chunk is out.
    while (done < size) {
        ssize_t n = write(iFd, data + done, size - done);
        if (n <= 0) {
            // The failure is remembered, so later chunks are refused and the file cannot continue
            // after a gap.
            iFailed = true;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    // Counted only once the whole chunk is written; a chunk that fails halfway adds nothing.
    iBytes += size;
    return true;
}

bool CDownloadSink::Close()
{
    std::lock_guard<std::mutex> hold(iLock);
    if (iFd >= 0) {
        // Some file systems report a delayed write error only at close, so its result counts as a
        // write failure. Clearing iFd lets a repeated Close return the same answer without closing
        // the descriptor twice.
        if (close(iFd) != 0) iFailed = true;
        iFd = -1;
    }
    return !iFailed;
}

uint64_t CDownloadSink::Bytes() const
{
    std::lock_guard<std::mutex> hold(iLock);
    return iBytes;
}

bool CDownloadSink::Failed() const
{
    std::lock_guard<std::mutex> hold(iLock);
    return iFailed;
}

// --------------------------------------------------------------- partner

std::shared_ptr<CGoogleService> NGDrive::driveService()
{
    return ServiceWithScope(kDriveScope);
}

std::shared_ptr<NGDrive> NGDrive::Self()
{
    // The callbacks capture this pointer to keep the object alive until the reply arrives. The
    // object must already be owned by a shared_ptr, or shared_from_this throws.
    return std::static_pointer_cast<NGDrive>(shared_from_this());
}

GoogleTicketRef NGDrive::NewTicket()
{
    auto ticket = std::make_shared<CGoogleTicket>(driveService()->Queue());
    // The ticket is also recorded on the partner, so the one held there belongs to the latest
    // operation. Follow-up requests of one operation reuse its ticket instead of calling this
    // again.
    setITicket(ticket);
    return ticket;
}

google::SGDriveFileList NGDrive::fileList() const
{
    // The lock is held while the copy is made, so a reader cannot see a list that a reply callback
    // is just replacing.
    std::lock_guard<std::mutex> hold(iResultLock);
    return iFileList;
}

google::SGDriveFile NGDrive::file() const
{
    std::lock_guard<std::mutex> hold(iResultLock);
    return iFile;
}

std::vector<google::SGDriveFile> NGDrive::infos() const
{
    std::lock_guard<std::mutex> hold(iResultLock);
    return iInfos;
}

std::string NGDrive::ClientCurrentPath()
{
    CBaseClient* client = iClient();
    return client ? client->iServicePath : std::string("/");
}

std::string NGDrive::ClientAccount()
{
    return SignedInUsername().value_or(std::string());
}

// ----------------------------------------------------------------- lists

struct SListRun {
    // The state of one listing across its pages. It is shared by the successive callbacks, and the
    // list grows in place until done is called once.
    std::string query;
    std::string fields;
    std::string pageToken;
    google::SGDriveFileList list;
    GoogleTicketRef ticket;
    std::function<void(const SGoogleOutcome&, google::SGDriveFileList&)> done;
};

void NGDrive::ListAll(const std::string& query, const std::string& fields, GoogleTicketRef ticket,
                      ListDone done)
{
    auto run = std::make_shared<SListRun>();
    run->query = query;
    run->fields = fields;
    run->ticket = std::move(ticket);
    run->done = std::move(done);
    // Returns once the first page has been requested; the remaining pages are requested from the
    // reply callbacks.
    ListPage(run);
}

void NGDrive::ListPage(std::shared_ptr<SListRun> run)
{
    // With at most 1000 files a page, a folder of 2,500 needs at least three requests.
    std::string query = "q=" + google::UrlEncode(run->query) + "&fields=" + google::UrlEncode(run->fields) +
                        "&pageSize=1000&spaces=drive";
    if (!run->pageToken.empty()) query += "&pageToken=" + google::UrlEncode(run->pageToken);
    SRestRequest request;
    request.url = driveService()->Url("/drive/v3/files?" + query);
    auto self = Self();
    driveService()->Execute(
        std::move(request),
        [self, run](SRestResponse& response) {
            SGoogleOutcome outcome = OutcomeOf(response);
            // The reader appends the page's files to those already gathered and replaces the
            // token, so no merging is needed here.
            if (outcome.ok && !google::ReadDriveFileList(response.body, run->list))
                outcome = Failure("The Drive listing could not be read.");
            // Ends on an error or on the last page. After an error on a later page, done still
            // receives the files gathered so far, so it has to look at the outcome. The token is
            // cleared so that the list does not appear to have more to fetch.
            if (!outcome.ok || run->list.nextPageToken.empty()) {
                run->list.nextPageToken.clear();
                run->done(outcome, run->list);
                return;
            }
            // The token must be copied before the next request, because ListPage builds its query
            // from the run's own field.
            run->pageToken = run->list.nextPageToken;
            self->ListPage(run);
        },
        run->ticket);
}

void NGDrive::GetListingForFolder(uint64_t generation, const std::string& folderId)
{
    {
        std::lock_guard<std::mutex> hold(iResultLock);
        // Emptied before the request goes out, so that fileList() does not show the previous
        // folder's files while this one is being read.
        iFileList = google::SGDriveFileList();
    }
    // The root folder is asked for by its alias "root". The reply gives its real id, and the
    // children are then queried with that id, not the alias.
    const std::string id = GDriveExtension::IsRootFolder(folderId) ? std::string("root") : folderId;
    GoogleTicketRef ticket = NewTicket();
    SRestRequest request;
    request.url = driveService()->Url(FilePath(id, "fields=id"));
    auto self = Self();
    driveService()->Execute(
        std::move(request),
        [self, generation, ticket](SRestResponse& response) {
            SGoogleOutcome outcome = OutcomeOf(response);
            google::SGDriveFile folder;
            // A reply without an id is treated as a failure, since the children query below would
            // have no parent to name.
            if (outcome.ok && (!google::ReadDriveFile(response.body, folder) || folder.id.empty()))
                outcome = Failure("The Drive folder could not be read.");
            if (!outcome.ok) {
                self->Finish(generation, outcome);
                return;
            }
            self->ListAll(google::QueryChildren(folder.id), kListingFields, ticket,
                          [self, generation](const SGoogleOutcome& listed, google::SGDriveFileList& list) {
                              // This step refers to list by reference, so it must have run by the
                              // time Finish returns.
                              self->Finish(generation, listed, [&] {
                                  std::lock_guard<std::mutex> hold(self->iResultLock);
                                  self->iFileList = std::move(list);
                              });
                          });
        },
        ticket);
}

void NGDrive::GetFileIdsWithName(uint64_t generation, const std::string& name, const std::string& folderId)
{
    auto self = Self();
    // The third argument is false, so files as well as folders of that name are asked for, unlike
    // the inner steps of GetFolderIdForName.
    ListAll(google::QueryNamed(name, folderId, false), "nextPageToken,files(id,name,trashed)", NewTicket(),
            [self, generation](const SGoogleOutcome& outcome, google::SGDriveFileList& list) {
                self->Finish(generation, outcome, [&] {
                    std::lock_guard<std::mutex> hold(self->iResultLock);
                    self->iFileList = std::move(list);
                });
            });
}

// ------------------------------------------------------- single requests

void NGDrive::CreateFolder(uint64_t generation, const std::string& name, const std::string& parentId)
{
    {
        std::lock_guard<std::mutex> hold(iResultLock);
        iFile = google::SGDriveFile();
    }
    SRestRequest request;
    request.method = "POST";
    request.url = driveService()->Url("/drive/v3/files?fields=id");
    request.headers = {"Content-Type: application/json; charset=UTF-8"};
    request.body = Body(json({{"name", name},
                              {"mimeType", google::kFolderMimeType},
                              {"parents", json::array({parentId})},
                              {"createdTime", NowRfc3339()}}));
    auto self = Self();
    driveService()->Execute(
        std::move(request),
        [self, generation](SRestResponse& response) {
            SGoogleOutcome outcome = OutcomeOf(response);
            google::SGDriveFile made;
            // The new id is the result that callers need, so a successful status without one is
            // turned into a failure.
            if (outcome.ok && (!google::ReadDriveFile(response.body, made) || made.id.empty()))
                outcome = Failure("The service did not name the new folder.");
            self->Finish(generation, outcome, [&] {
                std::lock_guard<std::mutex> hold(self->iResultLock);
                self->iFile = made;
            });
        },
        NewTicket());
}

void NGDrive::RenameItem(uint64_t generation, const std::string& id, const std::string& newName)
{
    SRestRequest request;
    request.method = "PATCH";
    request.url = driveService()->Url(FilePath(id, "fields=id"));
    request.headers = {"Content-Type: application/json; charset=UTF-8"};
    // PATCH changes only the fields that are sent; the item's parents and content stay as they
    // are.
    request.body = Body(json({{"name", newName}, {"modifiedTime", NowRfc3339()}}));
    auto self = Self();
    driveService()->Execute(
        std::move(request),
        [self, generation](SRestResponse& response) { self->Finish(generation, OutcomeOf(response)); },
        NewTicket());
}

void NGDrive::CheckDownloadable(uint64_t generation, const std::string& id)
{
    SRestRequest request;
    request.url = driveService()->Url(FilePath(id, "fields=id,name,mimeType,size"));
    auto self = Self();
    driveService()->Execute(
        std::move(request),
        [self, generation](SRestResponse& response) {
            SGoogleOutcome outcome = OutcomeOf(response);
            google::SGDriveFile item;
            if (outcome.ok && !google::ReadDriveFile(response.body, item))
                outcome = Failure("The Drive item could not be read.");
            // Each check runs only while the outcome is still good, so the first problem found
            // supplies the message. These refusals carry code 0, because the request itself
            // succeeded.
            if (outcome.ok && item.IsFolder()) outcome = Failure("\"" + item.name + "\" is a folder.");
            if (outcome.ok && item.IsGoogleNative())
                outcome =
                    Failure("\"" + item.name + "\" is a Google document (" + item.mimeType +
                            "); it has no file content to download. Open it in Google Drive on the web.");
            self->Finish(generation, outcome, [&] {
                std::lock_guard<std::mutex> hold(self->iResultLock);
                self->iFile = item;
            });
        },
        NewTicket());
}

void NGDrive::DownloadItem(uint64_t generation, const std::string& id, std::shared_ptr<CDownloadSink> sink,
                           Progress progress)
{
    SRestRequest request;
    request.url = driveService()->Url(FilePath(id, "alt=media"));
    // The content goes to the sink piece by piece as it arrives. The callbacks share ownership of
    // the sink, so it lasts as long as the transfer needs it.
    request.onData = [sink](const char* data, size_t size) { return sink->Write(data, size); };
    request.onProgress = [progress](uint64_t downNow, uint64_t downTotal, uint64_t, uint64_t) {
        if (progress) progress(downNow, downTotal);
    };
    auto self = Self();
    driveService()->Execute(
        std::move(request),
        [self, generation, sink](SRestResponse& response) {
            SGoogleOutcome outcome = OutcomeOf(response);
            // A failed local write replaces whatever outcome the transfer reports, so the user
            // sees the local cause. Nothing here closes the sink, so calling Close and checking
            // its result is left to the caller.
            if (sink->Failed()) outcome = Failure("The local file could not be written.");
            self->Finish(generation, outcome);
        },
        NewTicket());
}

void NGDrive::UploadFile(uint64_t generation, const std::string& localPath, const std::string& folderId,
                         Progress progress)
{
    {
        std::lock_guard<std::mutex> hold(iResultLock);
        iFile = google::SGDriveFile();
    }
    std::string mime = PStringToUTF8(GetMimeTypeForPath(PStringCreateWithUTF8(localPath)));
    // An unknown type is sent under the registered name for arbitrary bytes.
    if (mime.empty() || mime == "binary/octet-stream") mime = "application/octet-stream";
    const std::string metadata =
        Body(json({{"name", gdrive::LastComponent(localPath)}, {"parents", json::array({folderId})}}));
    auto self = Self();
    driveService()->UploadFile(
        driveService()->Url("/upload/drive/v3/files?uploadType=resumable&fields=id,name"), metadata,
        localPath, mime, NewTicket(), progress, [self, generation](SRestResponse& response) {
            SGoogleOutcome outcome = OutcomeOf(response);
            google::SGDriveFile made;
            if (outcome.ok && (!google::ReadDriveFile(response.body, made) || made.id.empty()))
                outcome = Failure("The service did not name the uploaded file.");
            self->Finish(generation, outcome, [&] {
                std::lock_guard<std::mutex> hold(self->iResultLock);
                self->iFile = made;
            });
        });
}

// --------------------------------------------------------------- batches

void NGDrive::RunBatch(uint64_t generation, const std::vector<google::SBatchPart>& parts,
                       std::function<void(std::vector<google::SBatchReply>&)> each)
{
    // A batch without parts has nothing to send, but the caller still waits for a completion, so
    // success is reported at once.
    if (parts.empty()) {
        Finish(generation, Success());
        return;
    }
    auto self = Self();
    // The number of parts is kept for the callback, where the replies are checked against it.
    const size_t count = parts.size();
    driveService()->Batch(parts, NewTicket(),
                          [self, generation, count, each](std::vector<google::SBatchReply>& replies,
                                                          const SGoogleOutcome& transport) {
                              SGoogleOutcome outcome = BatchOutcome(replies, count, transport);
                              self->Finish(generation, outcome, [&] {
                                  // The reply handler is optional: trashing and deleting need only
                                  // the overall outcome.
                                  if (each) each(replies);
                              });
                          });
}

void NGDrive::RemoveItems(uint64_t generation, const std::vector<std::string>& ids)
{
    std::vector<google::SBatchPart> parts;
    for (const std::string& id : ids)
        parts.push_back({"PATCH", FilePath(id, "fields=id"), R"({"trashed":true})"});
    RunBatch(generation, parts);
}

void NGDrive::DeleteItems(uint64_t generation, const std::vector<std::string>& ids)
{
    std::vector<google::SBatchPart> parts;
    for (const std::string& id : ids)
        parts.push_back({"DELETE", FilePath(id), ""});
    RunBatch(generation, parts);
}

void NGDrive::GetInfoOfItems(uint64_t generation, const std::vector<std::string>& ids)
{
    {
        std::lock_guard<std::mutex> hold(iResultLock);
        iInfos.clear();
    }
    std::vector<google::SBatchPart> parts;
    for (const std::string& id : ids)
        parts.push_back({"GET", FilePath(id, "fields=id,webViewLink,thumbnailLink,createdTime,owners"), ""});
    auto self = Self();
    RunBatch(generation, parts, [self](std::vector<google::SBatchReply>& replies) {
        std::vector<google::SGDriveFile> found;
        // Puts the replies back in the order of ids, whatever order they came in.
        std::sort(
            replies.begin(), replies.end(),
            [](const google::SBatchReply& a, const google::SBatchReply& b) { return a.index < b.index; });
        for (const google::SBatchReply& reply : replies) {
            google::SGDriveFile item;
            // Items whose reply failed are left out, so positions need not match ids. If b fails
            // among a, b, c, the result holds a and c; callers should match by id.
            if (reply.status >= 200 && reply.status < 300 && google::ReadDriveFile(reply.body, item))
                found.push_back(item);
        }
        std::lock_guard<std::mutex> hold(self->iResultLock);
        self->iInfos = std::move(found);
    });
}

void NGDrive::MoveItems(uint64_t generation, const std::vector<std::string>& ids, const std::string& folderId)
{
    std::vector<google::SBatchPart> parts;
    // Drive moves an item by adding and removing parents, so the present parents must be read
    // before the second batch can name the ones to remove.
    for (const std::string& id : ids)
        parts.push_back({"GET", FilePath(id, "fields=parents"), ""});
    if (parts.empty()) {
        Finish(generation, Success());
        return;
    }
    auto self = Self();
    GoogleTicketRef ticket = NewTicket();
    driveService()->Batch(
        parts, ticket,
        [self, generation, ids, folderId, ticket](std::vector<google::SBatchReply>& replies,
                                                  const SGoogleOutcome& transport) {
            SGoogleOutcome first = BatchOutcome(replies, ids.size(), transport);
            // Only a failed transport stops here. If single items failed, first keeps their error
            // and the others are still moved.
            if (!transport.ok) {
                self->Finish(generation, first);
                return;
            }
            std::vector<google::SBatchPart> moves;
            const std::string modified = json({{"modifiedTime", NowRfc3339()}}).dump();
            for (const google::SBatchReply& reply : replies) {
                google::SGDriveFile item;
                if (reply.status < 200 || reply.status >= 300 || !google::ReadDriveFile(reply.body, item))
                    continue;
                std::string remove;
                for (const std::string& parent : item.parents)
                    remove += (remove.empty() ? "" : ",") + parent;
                std::string query = "addParents=" + google::UrlEncode(folderId) + "&fields=id,parents";
                if (!remove.empty()) query += "&removeParents=" + google::UrlEncode(remove);
                // Failed reads are skipped, so a reply's position says nothing about its item. Its
                // index leads back to the right id and must be a valid position in ids.
                moves.push_back({"PATCH", FilePath(ids[static_cast<size_t>(reply.index)], query), modified});
            }
            // When no item can be moved, there is no second batch to wait for, and the outcome of
            // the reads is the final one.
            if (moves.empty()) {
                self->Finish(generation, first);
                return;
            }
            const size_t count = moves.size();
            // The second batch runs under the same ticket, so both halves of the move belong to
            // one operation.
            self->driveService()->Batch(
                moves, ticket,
                [self, generation, first, count](std::vector<google::SBatchReply>& moved,
                                                 const SGoogleOutcome& movedTransport) {
                    SGoogleOutcome second = BatchOutcome(moved, count, movedTransport);
                    // Items whose parents could not be read were not moved:
                    // that is reported too.
                    SGoogleOutcome outcome = !first.ok ? first : second;
                    // When both batches had errors, only the first text is shown, with a note
                    // about the rest. The search keeps that note from appearing twice when the
                    // text already contains it.
                    if (!first.ok && !second.ok &&
                        outcome.error.find("\nOther errors not displayed.") == std::string::npos)
                        outcome.error += "\nOther errors not displayed.";
                    self->Finish(generation, outcome);
                });
        });
}

// ------------------------------------------------------- name lookups

std::optional<std::vector<std::string>> NGDrive::GetFolderIdForName(const std::vector<std::string>& names,
                                                                    const std::string& folderId)
{
    CBaseClient* client = iClient();
    if (!client || names.empty()) return std::nullopt;
    std::vector<std::string> result;
    std::string parent = folderId;
    for (size_t i = 0; i < names.size(); ++i) {
        // Only the last name may be a file. For a, b, c.txt the first two lookups accept folders
        // alone and the third accepts either.
        const bool foldersOnly = i + 1 < names.size();
        client->BeginPartnerRequest();
        // Read after BeginPartnerRequest, so the number passed to Finish is the one in force for
        // this lookup and not for the one before it.
        const uint64_t generation = Generation();
        auto self = Self();
        ListAll(google::QueryNamed(names[i], parent, foldersOnly),
                "nextPageToken,files(id,kind,name,trashed)", NewTicket(),
                [self, generation](const SGoogleOutcome& outcome, google::SGDriveFileList& list) {
                    self->Finish(generation, outcome, [&] {
                        std::lock_guard<std::mutex> hold(self->iResultLock);
                        self->iFileList = std::move(list);
                    });
                });
        // Blocks until this listing has finished, because the next lookup needs the id it finds as
        // its parent.
        if (!client->WaitForPartner()) return std::nullopt;
        google::SGDriveFileList list = fileList();
        if (list.files.empty() || list.files.front().id.empty()) return std::nullopt;
        // Drive allows several items of the same name in one folder; the first one listed is
        // taken. If any name is not found, the ids gathered so far are dropped and the result is
        // empty.
        parent = list.files.front().id;
        result.push_back(parent);
    }
    return result;
}

std::optional<std::vector<std::string>> NGDrive::GetPathIdentifier(const std::string& path)
{
    // The names of the path, leading (and trailing) empty ones dropped.
    std::vector<std::string> names;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        std::string part = path.substr(start, end - start);
        // "/a/b/" splits into "", a, b, ""; the first is skipped here and the last removed below,
        // leaving a and b. An empty name in the middle, as in "/a//b", is kept.
        if (!part.empty() || !names.empty()) names.push_back(std::move(part));
        start = end + 1;
    }
    while (!names.empty() && names.back().empty())
        names.pop_back();
    // Handled here because GetFolderIdForName gives no result for an empty list. For other paths
    // the ids start with the first named item, and "root" is not among them.
    if (names.empty()) return std::vector<std::string>{"root"};
    std::optional<std::vector<std::string>> ids = GetFolderIdForName(names, "root");
    if (!ids || ids->size() != names.size())
        syslog(LOG_INFO, "Alternative folder NOT FOUND for %s", path.c_str());
    return ids;
}
