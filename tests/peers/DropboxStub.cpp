/*
 * Answers the HTTP calls of a Dropbox client from an in-memory tree of nodes keyed by lower-case
 * path. A request enters through Answer, which logs it, sends sign-in traffic to Oauth, checks the
 * bearer token of API calls and passes those to Api. Tests seed the tree, switch failures on and
 * read the logs back through the public methods, which take the lock themselves. Oauth, Api and
 * the helpers below them expect the lock to be held already, so calling a public accessor from
 * there would deadlock. UseSettings points the client at this stub, and the destructor undoes
 * that.
 */
#include "DropboxStub.h"

#include <algorithm>
#include <cctype>

#include "UserDefaults.h"
#include "cloud/COAuthSignIn.h"

namespace tarvo::test {

namespace {

// Must name each key that UseSettings sets: the destructor walks this list, and a key left out
// would keep pointing later tests at a stub that is gone.
const char* kSettingKeys[] = {"dropboxWebHost",         "dropboxAuthorizeURL", "dropboxTokenURL",
                              "dropboxApiURL",          "dropboxContentURL",   "dropboxSignInSeconds",
                              "dropboxBatchPollSeconds"};

} // namespace

DropboxStub::DropboxStub() : iHttp([this](const StubRequest& r) { return Answer(r); })
{
    // The root lives under the empty key, which is what Key makes of "/" and what Parent gives for
    // "/docs". Without this node, listing the root or creating a top-level folder would answer
    // not_found.
    iNodes[""] = Node{"", true, "", "id:root", ""};
}

DropboxStub::~DropboxStub()
{
    // Removes the values rather than restoring earlier ones, so a value a test had set under one
    // of these keys before is gone too.
    for (const char* key : kSettingKeys)
        foundation::UserDefaults::Standard().Remove(key);
}

void DropboxStub::UseSettings()
{
    auto& defaults = foundation::UserDefaults::Standard();
    defaults.SetString("dropboxWebHost", "127.0.0.1");
    defaults.SetString("dropboxAuthorizeURL", Url() + "/oauth2/authorize");
    defaults.SetString("dropboxTokenURL", Url() + "/oauth2/token");
    // The "/2" and "/content/2" prefixes are the ones Answer strips to find the endpoint, so both
    // places must change together.
    defaults.SetString("dropboxApiURL", Url() + "/2");
    defaults.SetString("dropboxContentURL", Url() + "/content/2");
    defaults.Set("dropboxSignInSeconds", foundation::PropertyValue::Real(10));
    defaults.Set("dropboxBatchPollSeconds", foundation::PropertyValue::Real(0.02));
}

// Gives the form in which paths are compared and stored: "/Docs/A.txt" becomes "/docs/a.txt" and
// "/" becomes "". A trailing slash elsewhere is kept, so "/docs/" and "/docs" are different keys.
// The cast to unsigned char matters because tolower is undefined for negative values, which UTF-8
// bytes can be.
std::string DropboxStub::Key(const std::string& path)
{
    std::string key = path == "/" ? std::string() : path;
    for (char& c : key)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return key;
}

// Cuts at the last slash: "/docs/a.txt" gives "/docs", and "/docs" gives "". The root, having no
// slash, is its own parent, which ListFrom has to allow for.
std::string DropboxStub::Parent(const std::string& key)
{
    const size_t slash = key.find_last_of('/');
    return slash == std::string::npos ? std::string() : key.substr(0, slash);
}

// Does not create missing parents; add those first, or a listing cannot reach this folder. The
// node name keeps the case of the path while the key loses it. Adding a path again replaces the
// node and gives it a new id.
void DropboxStub::AddFolder(const std::string& path)
{
    std::lock_guard<std::mutex> hold(lock);
    iNodes[Key(path)] =
        Node{path.substr(path.find_last_of('/') + 1), true, "", "id:" + std::to_string(iNext++), ""};
}

// Takes the modification time as text and does not parse it; Metadata hands it out unchanged as
// both the client and the server time.
void DropboxStub::AddFile(const std::string& path, const std::string& data, const std::string& modified)
{
    std::lock_guard<std::mutex> hold(lock);
    iNodes[Key(path)] =
        Node{path.substr(path.find_last_of('/') + 1), false, data, "id:" + std::to_string(iNext++), modified};
}

bool DropboxStub::Exists(const std::string& path)
{
    std::lock_guard<std::mutex> hold(lock);
    return iNodes.count(Key(path)) > 0;
}

bool DropboxStub::IsFolder(const std::string& path)
{
    std::lock_guard<std::mutex> hold(lock);
    auto found = iNodes.find(Key(path));
    return found != iNodes.end() && found->second.folder;
}

// Returns an empty string for a missing path, a folder and an empty file alike; use Exists and
// IsFolder to tell them apart.
std::string DropboxStub::Data(const std::string& path)
{
    std::lock_guard<std::mutex> hold(lock);
    auto found = iNodes.find(Key(path));
    return found == iNodes.end() ? std::string() : found->second.data;
}

void DropboxStub::AddLink(const std::string& path, const std::string& url, const std::string& visibility)
{
    std::lock_guard<std::mutex> hold(lock);
    iLinks.push_back(Link{Key(path), url, visibility});
}

// Makes the next API call with an old token answer 401. The refresh token stays valid, so a client
// can recover through the refresh grant unless refuseRefresh is set.
void DropboxStub::ExpireAccessTokens()
{
    std::lock_guard<std::mutex> hold(lock);
    iAccess.clear();
}

std::vector<std::string> DropboxStub::Calls()
{
    std::lock_guard<std::mutex> hold(lock);
    return iCalls;
}

std::vector<std::string> DropboxStub::UploadLog()
{
    std::lock_guard<std::mutex> hold(lock);
    return iUploadLog;
}

// Counts exact matches, so "files/list_folder" does not include "files/list_folder/continue".
// Calls outside the two API prefixes are logged under their full target, such as "/oauth2/token".
int DropboxStub::CallCount(const std::string& endpoint)
{
    std::lock_guard<std::mutex> hold(lock);
    return static_cast<int>(std::count(iCalls.begin(), iCalls.end(), endpoint));
}

// For content endpoints this is the Dropbox-API-Arg header, not the uploaded bytes. It is recorded
// before the token check, so a call refused with 401 shows up here as well. An endpoint not called
// yet gives an empty string.
std::string DropboxStub::LastBody(const std::string& endpoint)
{
    std::lock_guard<std::mutex> hold(lock);
    return iLastBodies[endpoint];
}

StubAnswer DropboxStub::Json200(const Json& body, const std::vector<std::string>& headers)
{
    std::vector<std::string> all = headers;
    all.push_back("Content-Type: application/json");
    return HttpAnswer("200 OK", body.dump(), all);
}

// Derives the error tag from the part before the first slash: "path/not_found/.." gets the tag
// "path". A summary without a slash becomes the tag as a whole.
StubAnswer DropboxStub::Error409(const std::string& summary)
{
    const std::string tag = summary.substr(0, summary.find('/'));
    return HttpAnswer("409 Conflict", Json{{"error_summary", summary}, {"error", {{".tag", tag}}}}.dump(),
                      {"Content-Type: application/json"});
}

StubAnswer DropboxStub::Answer(const StubRequest& request)
{
    const std::string target = request.Target();
    std::string endpoint;
    if (target.rfind("/2/", 0) == 0)
        endpoint = target.substr(3);
    else if (target.rfind("/content/2/", 0) == 0)
        endpoint = target.substr(11);
    {
        // This inner scope must end before the code below locks again, because std::mutex is not
        // recursive. Logging comes first, so stalled and refused calls are counted too.
        std::lock_guard<std::mutex> hold(lock);
        iCalls.push_back(endpoint.empty() ? target : endpoint);
        if (!stallOn.empty() && (endpoint == stallOn || target == stallOn)) return StubAnswer{"\x01stall"};
    }
    if (target.rfind("/oauth2/", 0) == 0) {
        std::lock_guard<std::mutex> hold(lock);
        return Oauth(request);
    }
    if (endpoint.empty()) return HttpAnswer("404 Not Found");
    const bool content = target.rfind("/content/", 0) == 0;
    const std::string argText = content ? request.Header("Dropbox-API-Arg") : request.body;
    // An empty argument is parsed as JSON null so that endpoints without arguments pass. The last
    // parameter turns exceptions off: bad input yields a discarded value, which is answered with
    // 400 once the token has been accepted.
    Json arg = Json::parse(argText.empty() ? "null" : argText, nullptr, false);
    std::lock_guard<std::mutex> hold(lock);
    iLastBodies[endpoint] = argText;
    const std::string authorization = request.Header("Authorization");
    if (authorization.rfind("Bearer ", 0) != 0 || iAccess.count(authorization.substr(7)) == 0)
        return HttpAnswer(
            "401 Unauthorized",
            R"({"error_summary":"expired_access_token/","error":{".tag":"expired_access_token"}})",
            {"Content-Type: application/json"});
    if (arg.is_discarded())
        return HttpAnswer("400 Bad Request", "Error in call: could not decode input as JSON");
    return Api(endpoint, arg, request);
}

// Plays both halves of the sign-in. The authorize call remembers the code challenge and redirects
// back with the state and a code; the token call must then bring the verifier that hashes to that
// challenge. Just one challenge is kept, so a second authorize call invalidates the sign-in begun
// before it.
StubAnswer DropboxStub::Oauth(const StubRequest& request)
{
    if (request.Target() == "/oauth2/authorize") {
        iChallenge = request.Query("code_challenge");
        std::string back = request.Query("redirect_uri") + "?state=" + request.Query("state");
        back += refuseSignIn ? "&error=access_denied&error_description=The+user+chose+not+to+give+access."
                             : "&code=code-" + std::to_string(iNext++);
        if (request.Query("client_id").empty() || request.Query("code_challenge_method") != "S256")
            return HttpAnswer("400 Bad Request", "bad authorize");
        return HttpAnswer("302 Found", "", {"Location: " + back});
    }
    const std::string grant = FormValue(request.body, "grant_type");
    if (grant == "authorization_code") {
        if (FormValue(request.body, "code").rfind("code-", 0) != 0 ||
            COAuthSignIn::ChallengeOf(FormValue(request.body, "code_verifier")) != iChallenge)
            return HttpAnswer("400 Bad Request", R"({"error":"invalid_grant"})",
                              {"Content-Type: application/json"});
        // iNext also numbers nodes, codes, jobs and sessions, so the numbers have gaps and tests
        // should not expect a particular one. The expires_in of 14400 seconds (four hours) is only
        // reported; tokens here stop working through ExpireAccessTokens, not with time.
        const std::string access = "access-" + std::to_string(iNext++);
        iAccess.insert(access);
        return Json200({{"access_token", access},
                        {"token_type", "bearer"},
                        {"expires_in", 14400},
                        {"refresh_token", refreshToken},
                        {"account_id", accountId},
                        {"uid", "12345"}});
    }
    if (grant == "refresh_token") {
        if (refuseRefresh || FormValue(request.body, "refresh_token") != refreshToken)
            return HttpAnswer(
                "400 Bad Request",
                R"({"error":"invalid_grant","error_description":"refresh token is invalid or revoked"})",
                {"Content-Type: application/json"});
        const std::string access = "access-" + std::to_string(iNext++);
        iAccess.insert(access);
        // Carries no refresh_token, so the client has to go on using the one it already holds.
        return Json200({{"access_token", access}, {"token_type", "bearer"}, {"expires_in", 14400}});
    }
    return HttpAnswer("400 Bad Request", R"({"error":"unsupported_grant_type"})");
}

// The key must exist: operator[] would otherwise insert an empty node into the tree. Callers check
// first. path_display is the lower-case key, so the original case survives only in the name.
DropboxStub::Json DropboxStub::Metadata(const std::string& key)
{
    const Node& node = iNodes[key];
    Json record{{".tag", node.folder ? "folder" : "file"},
                {"name", node.name},
                {"id", node.id},
                {"path_lower", key},
                {"path_display", key}};
    if (!node.folder) {
        record["size"] = node.data.size();
        record["client_modified"] = node.modified;
        record["server_modified"] = node.modified;
        record["rev"] = "015f";
    }
    return record;
}

// Collects the direct children in key order and returns up to pageSize of them from offset. The
// position travels in the cursor and nothing is stored between pages: with five children and a
// page size of 2, the cursors for "/docs" end in 2, 4 and 5, and has_more turns false on the third
// page. Changing the tree between pages shifts the positions.
StubAnswer DropboxStub::ListFrom(const std::string& folder, size_t offset)
{
    std::vector<std::string> children;
    // The root must be skipped by hand, since its parent is itself and it would appear in its own
    // listing.
    for (const auto& [key, node] : iNodes)
        if (!key.empty() && Parent(key) == folder) children.push_back(key);
    Json entries = Json::array();
    size_t index = offset;
    for (; index < children.size() && index < offset + static_cast<size_t>(pageSize); ++index)
        entries.push_back(Metadata(children[index]));
    // Adds an entry for a deleted file to the first page of a non-empty folder, on top of
    // pageSize, so that a client has to cope with entries that are neither file nor folder.
    if (offset == 0 && !children.empty())
        entries.push_back(
            Json{{".tag", "deleted"}, {"name", "gone.txt"}, {"path_lower", folder + "/gone.txt"}});
    const bool more = index < children.size();
    return Json200(
        {{"entries", entries}, {"cursor", "c|" + folder + "|" + std::to_string(index)}, {"has_more", more}});
}

// Carries out a whole batch; an empty job.to means delete, otherwise from and to are parallel
// lists. An entry that is missing or equals failPath yields a failure record and the rest still
// run, so one answer can mix both outcomes.
DropboxStub::Json DropboxStub::RunJob(Job& job)
{
    Json entries = Json::array();
    for (size_t i = 0; i < job.from.size(); ++i) {
        const std::string from = Key(job.from[i]);
        if (from == Key(failPath) || iNodes.count(from) == 0) {
            entries.push_back(
                Json{{".tag", "failure"},
                     {"failure",
                      {{".tag", job.to.empty() ? "path_lookup" : "from_lookup"},
                       {job.to.empty() ? "path_lookup" : "from_lookup", {{".tag", "not_found"}}}}}});
            continue;
        }
        // Must be read before the node is erased below. For a move it therefore describes the old
        // path.
        Json metadata = Metadata(from);
        if (job.to.empty()) {
            // Takes the node and everything beneath it. The added slash keeps siblings out:
            // deleting "/a" also removes "/a/x" but leaves "/ab".
            for (auto it = iNodes.begin(); it != iNodes.end();)
                it = (it->first == from || it->first.rfind(from + "/", 0) == 0) ? iNodes.erase(it)
                                                                                : std::next(it);
        } else {
            const std::string to = Key(job.to[i]);
            // Moved nodes are gathered apart and inserted after the loop. Put straight into
            // iNodes, a target beneath the source, such as "/a" to "/a/b", would match the prefix
            // again while iterating. Moving "/a" to "/b" turns "/a/x.txt" into "/b" plus "/x.txt".
            std::map<std::string, Node> moved;
            for (auto it = iNodes.begin(); it != iNodes.end();) {
                if (it->first == from || it->first.rfind(from + "/", 0) == 0) {
                    moved[to + it->first.substr(from.size())] = it->second;
                    it = iNodes.erase(it);
                } else {
                    ++it;
                }
            }
            iNodes.insert(moved.begin(), moved.end());
        }
        entries.push_back(Json{{".tag", "success"}, {"metadata", metadata}});
    }
    return Json{{".tag", "complete"}, {"entries", entries}};
}

StubAnswer DropboxStub::Api(const std::string& endpoint, const Json& arg, const StubRequest& request)
{
    using cloud_json::Text;
    if (endpoint == "users/get_current_account")
        return Json200({{"account_id", accountId},
                        {"email", "user@example.com"},
                        {"name", {{"display_name", "Test User"}}}});
    if (endpoint == "files/list_folder") {
        // Counts down, so that many first-page listings fail with 429 before one succeeds.
        // Continued listings are not affected.
        if (rateLimitedListings > 0) {
            --rateLimitedListings;
            return HttpAnswer(
                "429 Too Many Requests",
                R"({"error_summary":"too_many_requests/..","error":{"reason":{".tag":"too_many_requests"}}})",
                {"Content-Type: application/json", "Retry-After: 1"});
        }
        const std::string folder = Key(Text(arg, "path"));
        if (iNodes.count(folder) == 0 || !iNodes[folder].folder) return Error409("path/not_found/..");
        return ListFrom(folder, 0);
    }
    if (endpoint == "files/list_folder/continue") {
        const std::string cursor = Text(arg, "cursor");
        // Splits at the first and the last bar, so a folder name may itself contain one.
        // "c|/docs|2" gives the folder "/docs" and offset 2; "c||2" is the root.
        const size_t first = cursor.find('|'), last = cursor.rfind('|');
        if (first == std::string::npos || first == last) return Error409("reset/..");
        return ListFrom(cursor.substr(first + 1, last - first - 1), std::stoul(cursor.substr(last + 1)));
    }
    if (endpoint == "files/create_folder_v2") {
        const std::string key = Key(Text(arg, "path"));
        if (iNodes.count(key) > 0) return Error409("path/conflict/folder/..");
        if (iNodes.count(Parent(key)) == 0) return Error409("path/not_found/..");
        const std::string path = Text(arg, "path");
        iNodes[key] =
            Node{path.substr(path.find_last_of('/') + 1), true, "", "id:" + std::to_string(iNext++), ""};
        return Json200({{"metadata", Metadata(key)}});
    }
    if (endpoint == "files/delete_batch" || endpoint == "files/move_batch_v2") {
        Job job;
        for (const Json& entry : cloud_json::Member(arg, "entries")) {
            if (endpoint == "files/delete_batch") {
                job.from.push_back(Text(entry, "path"));
            } else {
                job.from.push_back(Text(entry, "from_path"));
                job.to.push_back(Text(entry, "to_path"));
            }
        }
        // The tree stays unchanged until a check call finds the job due; this call just queues it
        // and hands out the id.
        job.checksLeft = batchInProgressChecks;
        const std::string id = "job-" + std::to_string(iNext++);
        iJobs[id] = job;
        return Json200({{".tag", "async_job_id"}, {"async_job_id", id}});
    }
    if (endpoint == "files/delete_batch/check" || endpoint == "files/move_batch/check_v2") {
        auto found = iJobs.find(Text(arg, "async_job_id"));
        if (found == iJobs.end()) return Error409("invalid_async_job_id/");
        // With batchInProgressChecks at 2, two checks answer in_progress and the third runs the
        // job. The job is then erased, so a further check with the same id gets
        // invalid_async_job_id.
        if (found->second.checksLeft-- > 0) return Json200({{".tag", "in_progress"}});
        Json result = RunJob(found->second);
        iJobs.erase(found);
        return Json200(result);
    }
    if (endpoint == "files/move_v2") {
        const std::string from = Key(Text(arg, "from_path")), to = Key(Text(arg, "to_path"));
        if (iNodes.count(from) == 0) return Error409("from_lookup/not_found/");
        if (iNodes.count(to) > 0) return Error409("to/conflict/file/");
        // Reuses the batch code for a single entry and runs it at once, without the check calls.
        Job job{{from}, {to}, 0};
        RunJob(job);
        const std::string display = Text(arg, "to_path");
        // RunJob moves the node with its old name, so a rename has to set the new one here, in the
        // case the client sent.
        iNodes[to].name = display.substr(display.find_last_of('/') + 1);
        return Json200({{"metadata", Metadata(to)}});
    }
    if (endpoint == "sharing/list_shared_links") {
        const std::string cursor = Text(arg, "cursor");
        // Serves links two at a time, with the next index as cursor. Three links give a page with
        // cursor 2 and has_more true, then one with cursor 3 and has_more false; the cursor is
        // present on the last page too, so has_more marks the end.
        const size_t offset = cursor.empty() ? 0 : std::stoul(cursor);
        Json links = Json::array();
        size_t index = offset;
        for (; index < iLinks.size() && index < offset + 2; ++index)
            links.push_back(
                Json{{".tag", "file"},
                     {"url", iLinks[index].url},
                     {"id", "link:" + std::to_string(index)},
                     {"path_lower", iLinks[index].path},
                     {"link_permissions", {{"resolved_visibility", {{".tag", iLinks[index].visibility}}}}}});
        const bool more = index < iLinks.size();
        return Json200({{"links", links}, {"has_more", more}, {"cursor", std::to_string(index)}});
    }
    if (endpoint == "sharing/create_shared_link_with_settings") {
        const std::string key = Key(Text(arg, "path"));
        if (iNodes.count(key) == 0) return Error409("path/not_found/");
        iLinks.push_back(Link{key, "https://db.example/s/new" + std::to_string(iNext++) + key, "public"});
        return Json200({{".tag", "file"},
                        {"url", iLinks.back().url},
                        {"id", "link:new"},
                        {"path_lower", key},
                        {"link_permissions", {{"resolved_visibility", {{".tag", "public"}}}}}});
    }
    if (endpoint == "files/download") {
        const std::string key = Key(Text(arg, "path"));
        if (iNodes.count(key) == 0 || iNodes[key].folder) return Error409("path/not_found/");
        // The body is the bare file data, so the metadata travels in a header; dump without an
        // indent keeps it on one line.
        return HttpAnswer(
            "200 OK", iNodes[key].data,
            {"Content-Type: application/octet-stream", "Dropbox-API-Result: " + Metadata(key).dump()});
    }
    if (endpoint == "files/upload_session/start") {
        const std::string id = "session-" + std::to_string(iNext++);
        iSessions[id] = request.body;
        iUploadLog.push_back("start " + std::to_string(request.body.size()));
        return Json200({{"session_id", id}});
    }
    if (endpoint == "files/upload_session/append_v2" || endpoint == "files/upload_session/finish") {
        const Json& cursor = cloud_json::Member(arg, "cursor");
        auto found = iSessions.find(Text(cursor, "session_id"));
        if (found == iSessions.end()) return Error409("lookup_failed/not_found/");
        const uint64_t offset = static_cast<uint64_t>(cloud_json::Integer(cursor, "offset"));
        // The offset must equal the bytes received so far, and a mismatch is refused before
        // anything is appended. Four bytes at start, four appended and an empty finish log as
        // "start 4", "append 4@4" and "finish @8".
        if (offset != found->second.size()) return Error409("lookup_failed/incorrect_offset/");
        found->second += request.body;
        if (endpoint == "files/upload_session/append_v2") {
            iUploadLog.push_back("append " + std::to_string(request.body.size()) + "@" +
                                 std::to_string(offset));
            return Json200(nullptr);
        }
        iUploadLog.push_back("finish @" + std::to_string(offset));
        const Json& commit = cloud_json::Member(arg, "commit");
        const std::string path = Text(commit, "path");
        // Any mode other than overwrite refuses an existing path.
        if (Text(commit, "mode") != "overwrite" && iNodes.count(Key(path)) > 0)
            return Error409("path/conflict/file/");
        iNodes[Key(path)] = Node{path.substr(path.find_last_of('/') + 1), false, found->second,
                                 "id:" + std::to_string(iNext++), Text(commit, "client_modified")};
        // Erased only after the node has copied the data, because found refers into iSessions.
        iSessions.erase(found);
        return Json200(Metadata(Key(path)));
    }
    return HttpAnswer("400 Bad Request", "Unknown API function: " + endpoint);
}

} // namespace tarvo::test
