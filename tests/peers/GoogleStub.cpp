/*
 * Answers HTTP requests from memory in place of Google's sign-in, Drive v3 and YouTube v3
 * services, so client code can be tested against known data. Tests first add accounts, files and
 * playlists; later requests read and change those same maps, and the tests then inspect the
 * result. Handle receives each request and picks the handler by path; apart from the sign-in pages
 * and running upload sessions, a request must carry an access token that leads to an account. One
 * non-recursive mutex guards the shared state: Authorize and Token lock it themselves, while the
 * other handlers run under the lock Handle holds and must not call the public methods that lock.
 */
#include "GoogleStub.h"

#include "cloud/COAuthSignIn.h"
#include "cloud/CRestQueue.h"
#include "google/GoogleSettings.h"

#include "UserDefaults.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace tarvo::test {

namespace {

using nlohmann::json;

// The type that makes an entry a folder: it selects the "dir-" id prefix, leaves out the size and
// refuses a content download.
const char* kFolder = "application/vnd.google-apps.folder";

// The headers come in by value, so adding the content type leaves the caller's list alone.
StubAnswer Json(const std::string& status, const json& body, std::vector<std::string> headers = {})
{
    headers.push_back("Content-Type: application/json; charset=UTF-8");
    return HttpAnswer(status, body.dump(), headers);
}

// Builds an error in the shape Drive clients parse: the code stands both in the status line and in
// the body, and the reason is the machine-readable part. Code 404 with status "Not Found" gives
// the line "404 Not Found" and "code": 404 in the JSON.
StubAnswer Error(int code, const std::string& status, const std::string& message, const std::string& reason)
{
    json error = {
        {"error",
         {{"code", code},
          {"message", message},
          {"errors", json::array({{{"message", message}, {"reason", reason}, {"domain", "global"}}})}}}};
    return Json(std::to_string(code) + " " + status, error);
}

std::string Lower(std::string text)
{
    // tolower is undefined for negative values, which a plain char may hold for bytes above 127,
    // hence the cast to unsigned char first.
    for (char& ch : text)
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return text;
}

// A query parameter of a path ("" when absent).
std::string Param(const std::string& path, const std::string& name)
{
    size_t mark = path.find('?');
    return mark == std::string::npos ? std::string() : FormValue(path.substr(mark + 1), name);
}

// The path without its query. With no '?' find returns npos, and substr then keeps the whole path.
std::string TargetOf(const std::string& path)
{
    return path.substr(0, path.find('?'));
}

// Keeps empty parts: "a,,b" gives "a", "" and "b", and an empty text gives one empty part, so the
// result has at least one element.
std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    size_t start = 0;
    // The test is <= so that a separator at the very end still yields its last empty part: for
    // "a," start becomes 2, equal to the size, and "" is added before the loop ends.
    while (start <= text.size()) {
        size_t end = text.find(separator, start);
        if (end == std::string::npos) end = text.size();
        parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// The Drive query texts the clients send: terms joined by "and", each one
// of 'X' in parents, name = 'X', mimeType = 'X', trashed = false,
// trashed != true.
struct SQuery {
    // Turns false on a text outside the grammar above; DriveList then answers 400 instead of
    // guessing.
    bool ok = true;
    std::string parent;
    // Tells a search for an empty name from a query with no name term; for the parent and mimeType
    // fields an empty string simply means the term was not given.
    bool hasName = false;
    std::string name;
    std::string mimeType;
    bool notTrashed = false;
};

// Cuts the query into words, operators and quoted values. A quoted value keeps its opening quote
// as a marker, so that ParseQuery can tell the value 'name' from the word name: name = 'a b'
// becomes the three tokens name, = and 'a b (without the closing quote).
std::vector<std::string> Tokens(const std::string& q, bool& ok)
{
    std::vector<std::string> tokens;
    size_t i = 0;
    while (i < q.size()) {
        char ch = q[i];
        if (ch == ' ') {
            ++i;
        } else if (ch == '\'') {
            std::string value = "'";
            ++i;
            while (i < q.size() && q[i] != '\'') {
                // Inside quotes a backslash may stand only before a backslash or a quote; it is
                // dropped and the next character is taken literally, so 'it\'s' yields it's. Other
                // escapes make the query invalid.
                if (q[i] == '\\') {
                    if (i + 1 >= q.size() || (q[i + 1] != '\\' && q[i + 1] != '\'')) {
                        ok = false;
                        return tokens;
                    }
                    ++i;
                }
                value += q[i++];
            }
            // The text ended before the closing quote.
            if (i >= q.size()) {
                ok = false;
                return tokens;
            }
            ++i;
            tokens.push_back(value);
        } else if (ch == '!' && i + 1 < q.size() && q[i + 1] == '=') {
            tokens.push_back("!=");
            i += 2;
        } else if (ch == '=') {
            tokens.push_back("=");
            ++i;
        } else {
            size_t start = i;
            while (i < q.size() && q[i] != ' ' && q[i] != '=' && q[i] != '!' && q[i] != '\'')
                ++i;
            tokens.push_back(q.substr(start, i - start));
        }
    }
    return tokens;
}

// Reads the tokens in groups of three, with an "and" between groups. For 'root' in parents and
// trashed = false, tokens 0 to 2 set the parent, token 3 is the "and", and tokens 4 to 6 set
// notTrashed. When a term is repeated, the last one wins.
SQuery ParseQuery(const std::string& q)
{
    SQuery query;
    std::vector<std::string> t = Tokens(q, query.ok);
    // Relies on the opening quote that Tokens leaves on quoted values; the substr(1) calls below
    // take it off again.
    auto quoted = [](const std::string& s) { return !s.empty() && s[0] == '\''; };
    size_t i = 0;
    while (query.ok && i < t.size()) {
        if (i + 2 < t.size() + 0 && quoted(t[i]) && Lower(t[i + 1]) == "in" && t[i + 2] == "parents") {
            query.parent = t[i].substr(1);
        } else if (i + 2 < t.size() && t[i] == "name" && t[i + 1] == "=" && quoted(t[i + 2])) {
            query.hasName = true;
            query.name = t[i + 2].substr(1);
        } else if (i + 2 < t.size() && t[i] == "mimeType" && t[i + 1] == "=" && quoted(t[i + 2])) {
            query.mimeType = t[i + 2].substr(1);
        } else if (i + 2 < t.size() && t[i] == "trashed" &&
                   ((t[i + 1] == "=" && t[i + 2] == "false") || (t[i + 1] == "!=" && t[i + 2] == "true"))) {
            // Both spellings, = false and != true, mean the same filter.
            query.notTrashed = true;
        } else {
            query.ok = false;
            break;
        }
        i += 3;
        if (i < t.size()) {
            // The joining word is accepted in either case, as is "in" above; the field names must
            // match exactly. Setting ok to false also ends the loop.
            if (Lower(t[i]) != "and") query.ok = false;
            ++i;
        }
    }
    return query;
}

} // namespace

// The callback holds a pointer to this object, so the stub must stay at the same address for as
// long as iHttp can call it.
GoogleStub::GoogleStub() : iHttp([this](const StubRequest& request) { return Handle(request); }) {}

// Matches the text anywhere in the path, query included, so a test can look for a file id as well
// as for an address. It reads only what iHttp recorded and does not take iLock.
std::vector<StubRequest> GoogleStub::RequestsTo(const std::string& text) const
{
    std::vector<StubRequest> out;
    for (const StubRequest& r : iHttp.Requests())
        if (r.path.find(text) != std::string::npos) out.push_back(r);
    return out;
}

// One counter serves all prefixes, so a number is not used twice: if iNext is 7, a new file is
// "file-7" and the folder after it "dir-8". The caller must hold iLock.
std::string GoogleStub::NewId(const std::string& prefix)
{
    return prefix + std::to_string(iNext++);
}

// Must run before the calls that look the account up with at(), such as AddFile, Children and
// SetPlaylists, which throw std::out_of_range for an unknown email.
void GoogleStub::AddAccount(const std::string& email)
{
    std::lock_guard<std::mutex> hold(iLock);
    SAccount& account = iAccounts[email];
    account.rootId = NewId("root-");
    StubDriveFile root;
    root.id = account.rootId;
    root.name = "My Drive";
    root.mimeType = kFolder;
    // The root goes into files but not into order: it can be fetched by id and serves as a parent,
    // yet no listing returns it.
    account.files[root.id] = root;
    // The first account added becomes the one that signs in, unless a test has already chosen one.
    if (iSigningIn.empty()) iSigningIn = email;
}

// Chooses who the next authorization is for; an empty email makes Authorize answer access_denied.
// Codes already handed out keep the account they were made for.
void GoogleStub::SetSigningIn(const std::string& email)
{
    std::lock_guard<std::mutex> hold(iLock);
    iSigningIn = email;
}

// Access tokens stay valid, so a client notices only when it next asks for a new one with its
// refresh token and gets invalid_grant.
void GoogleStub::RevokeRefreshTokens()
{
    std::lock_guard<std::mutex> hold(iLock);
    iRefreshTokens.clear();
}

// Places a file directly, without the checks of the HTTP route: the parent id is stored even if no
// such folder exists. "root" is replaced by the account's real root id, because listings compare
// real ids. Returns the new id for later calls.
std::string GoogleStub::AddFile(const std::string& email, const std::string& parent, const std::string& name,
                                const std::string& content, const std::string& mimeType)
{
    std::lock_guard<std::mutex> hold(iLock);
    SAccount& account = iAccounts.at(email);
    StubDriveFile file;
    file.id = NewId(mimeType == kFolder ? "dir-" : "file-");
    file.name = name;
    file.mimeType = mimeType;
    file.parents = {parent == "root" ? account.rootId : parent};
    file.content = content;
    account.files[file.id] = file;
    // The order list keeps creation order, which the file map does not; listings and their page
    // tokens depend on it.
    account.order.push_back(file.id);
    return file.id;
}

std::string GoogleStub::AddFolder(const std::string& email, const std::string& parent,
                                  const std::string& name)
{
    // No lock here: AddFile takes iLock, and locking it twice on one thread would be undefined
    // behaviour.
    return AddFile(email, parent, name, "", kFolder);
}

// A trashed file still counts as present; only Remove or an HTTP DELETE makes this false. An
// unknown email gives false rather than an exception.
bool GoogleStub::Has(const std::string& email, const std::string& id) const
{
    std::lock_guard<std::mutex> hold(iLock);
    auto account = iAccounts.find(email);
    return account != iAccounts.end() && account->second.files.count(id) != 0;
}

void GoogleStub::Remove(const std::string& email, const std::string& id)
{
    std::lock_guard<std::mutex> hold(iLock);
    // The id stays behind in order, which is why Children and DriveList skip ids they cannot find
    // in files. Entries inside a removed folder are not removed with it.
    iAccounts.at(email).files.erase(id);
}

// Returns a copy, so later requests do not change what the test holds. An unknown account or id
// gives a default-constructed file.
StubDriveFile GoogleStub::File(const std::string& email, const std::string& id) const
{
    std::lock_guard<std::mutex> hold(iLock);
    auto account = iAccounts.find(email);
    if (account == iAccounts.end()) return {};
    auto found = account->second.files.find(id);
    return found == account->second.files.end() ? StubDriveFile() : found->second;
}

// Lists direct children in creation order, trashed ones included, so a test can see what a client
// moved to the trash.
std::vector<StubDriveFile> GoogleStub::Children(const std::string& email, const std::string& parent) const
{
    std::lock_guard<std::mutex> hold(iLock);
    std::vector<StubDriveFile> out;
    const SAccount& account = iAccounts.at(email);
    const std::string parentId = parent == "root" ? account.rootId : parent;
    for (const std::string& id : account.order) {
        auto found = account.files.find(id);
        if (found == account.files.end()) continue;
        const auto& parents = found->second.parents;
        if (std::find(parents.begin(), parents.end(), parentId) != parents.end())
            out.push_back(found->second);
    }
    return out;
}

// From now on PATCH and DELETE on this id fail, while GET still works. The set is shared by the
// accounts and applies inside batches too.
void GoogleStub::Refuse(const std::string& id)
{
    std::lock_guard<std::mutex> hold(iLock);
    iRefused.insert(id);
}

// Chooses how a refused change looks: a 403 with a JSON reason, or, when bare, a 500 with an empty
// body for clients that must cope without an error text.
void GoogleStub::SetBareRefusals(bool bare)
{
    std::lock_guard<std::mutex> hold(iLock);
    iBareRefusals = bare;
}

// Applies to Drive listings only; playlist pages follow the request's maxResults. The size must be
// above 0, since each page token moves on by this amount.
void GoogleStub::SetPageSize(size_t size)
{
    std::lock_guard<std::mutex> hold(iLock);
    iPageSize = size;
}

// The position of an id gives its role, in the order of kNames in YouTube; an empty string leaves
// that role out. Even an empty list gives the account a channel.
void GoogleStub::SetPlaylists(const std::string& email, const std::vector<std::string>& ids)
{
    std::lock_guard<std::mutex> hold(iLock);
    SAccount& account = iAccounts.at(email);
    account.hasChannel = true;
    account.playlists = ids;
    // operator[] creates an empty list for a new playlist, so a request for its items gets an
    // empty page and not a 404. Videos added earlier are kept.
    for (const std::string& id : ids)
        if (!id.empty()) account.playlistItems[id];
}

// Creates the playlist if needed, so its items can be requested even when the channel does not
// list it.
void GoogleStub::AddVideo(const std::string& email, const std::string& playlist, const StubVideo& video)
{
    std::lock_guard<std::mutex> hold(iLock);
    iAccounts.at(email).playlistItems[playlist].push_back(video);
}

// Holds finished YouTube uploads only; a finished Drive upload becomes a file of the account
// instead.
std::vector<StubUpload> GoogleStub::Uploads() const
{
    std::lock_guard<std::mutex> hold(iLock);
    return iUploads;
}

// ------------------------------------------------------------------ serving

StubAnswer GoogleStub::Handle(const StubRequest& request)
{
    const std::string target = request.Target();
    // These two come before the lock because they take iLock themselves; calling them below it
    // would lock the mutex twice.
    if (target == "/o/oauth2/auth") return Authorize(request);
    if (target == "/token") return Token(request);
    std::lock_guard<std::mutex> hold(iLock);
    // An upload session is known by its id alone, so this test stands before the token check: the
    // PUT needs no Authorization header.
    if (target.rfind("/upload/session/", 0) == 0) return UploadFinish(request);
    std::string email;
    if (!AccountOfToken(request.Header("Authorization"), email))
        return Error(401, "Unauthorized", "Request had invalid authentication credentials.", "authError");
    if (target == "/batch/drive/v3") return Batch(email, request);
    if (target == "/upload/drive/v3/files") return UploadStart(email, request, "drive");
    if (target == "/upload/youtube/v3/videos") return UploadStart(email, request, "youtube");
    if (target.rfind("/drive/v3/", 0) == 0) return Drive(email, request.method, request.path, request.body);
    if (target.rfind("/youtube/v3/", 0) == 0) return YouTube(email, request);
    return Error(404, "Not Found", "No such address: " + target, "notFound");
}

// Finds the account behind an "Authorization: Bearer ..." value and sets email on the way. Null
// means a missing or malformed header, an unknown token or an unknown account; Handle turns each
// into a 401. The caller must hold iLock.
GoogleStub::SAccount* GoogleStub::AccountOfToken(const std::string& header, std::string& email)
{
    const std::string prefix = "Bearer ";
    if (header.compare(0, prefix.size(), prefix) != 0) return nullptr;
    auto found = iAccessTokens.find(header.substr(prefix.size()));
    if (found == iAccessTokens.end()) return nullptr;
    email = found->second;
    auto account = iAccounts.find(email);
    return account == iAccounts.end() ? nullptr : &account->second;
}

// Plays the browser page of the sign-in: with no user to ask, it redirects at once. The request
// must use the code flow with an S256 challenge and a loopback redirect address, or it gets a
// plain 400.
StubAnswer GoogleStub::Authorize(const StubRequest& request)
{
    const std::string redirect = request.Query("redirect_uri");
    if (request.Query("client_id") != kClientId || request.Query("response_type") != "code" ||
        request.Query("code_challenge_method") != "S256" || request.Query("code_challenge").empty() ||
        redirect.rfind("http://127.0.0.1:", 0) != 0)
        return HttpAnswer("400 Bad Request", "invalid_request");
    // The state goes back to the client inside a URL, so it is escaped again after being read from
    // the query.
    const std::string state = CRestQueue::Escape(request.Query("state"));
    std::lock_guard<std::mutex> hold(iLock);
    // No account chosen stands for a user who declines.
    if (iSigningIn.empty())
        return HttpAnswer("302 Found", "", {"Location: " + redirect + "?error=access_denied&state=" + state});
    const std::string code = NewId("code-");
    // Remembers what Token must check later: the account, the challenge and the exact redirect
    // address.
    iCodes[code] = {iSigningIn, request.Query("code_challenge"), redirect};
    return HttpAnswer("302 Found", "",
                      {"Location: " + redirect + "?state=" + state + "&code=" + code +
                       "&scope=" + CRestQueue::Escape(request.Query("scope"))});
}

// Builds the three dot-separated parts of a JWT. The last part is a fixed text and not a computed
// signature, so the token serves clients that read the email claim without verifying it.
std::string GoogleStub::IdTokenFor(const std::string& email) const
{
    auto part = [](const std::string& text) {
        return COAuthSignIn::Base64Url(reinterpret_cast<const unsigned char*>(text.data()), text.size());
    };
    return part(R"({"alg":"RS256","typ":"JWT"})") + "." +
           part(json({{"iss", "stub"}, {"email", email}, {"email_verified", true}}).dump()) + ".c2ln";
}

// Trades a code or a refresh token for a new access token. The client id and secret are checked
// first; after that both grants only determine the email, and the common end issues the tokens.
StubAnswer GoogleStub::Token(const StubRequest& request)
{
    const std::string& body = request.body;
    if (FormValue(body, "client_id") != kClientId || FormValue(body, "client_secret") != kClientSecret)
        return Json("401 Unauthorized", {{"error", "invalid_client"}, {"error_description", "Unauthorized"}});
    std::lock_guard<std::mutex> hold(iLock);
    std::string email;
    // The lifetime is only reported; the stub does not expire the tokens it issues.
    json answer = {{"token_type", "Bearer"}, {"expires_in", 3599}};
    const std::string grant = FormValue(body, "grant_type");
    if (grant == "authorization_code") {
        auto found = iCodes.find(FormValue(body, "code"));
        // The client proves it began the sign-in: the hash of its verifier must equal the
        // challenge stored by Authorize, and the redirect address must be the same text. A failed
        // attempt leaves the code in place.
        if (found == iCodes.end() ||
            COAuthSignIn::ChallengeOf(FormValue(body, "code_verifier")) != found->second.challenge ||
            FormValue(body, "redirect_uri") != found->second.redirectUri)
            return Json("400 Bad Request", {{"error", "invalid_grant"}, {"error_description", "Bad code."}});
        email = found->second.email;
        // A code works once; using it again ends in invalid_grant. The email is copied out first
        // because erasing ends the life of the entry.
        iCodes.erase(found);
        const std::string refresh = NewId("refresh-");
        iRefreshTokens[refresh] = email;
        answer["refresh_token"] = refresh;
    } else if (grant == "refresh_token") {
        auto found = iRefreshTokens.find(FormValue(body, "refresh_token"));
        if (found == iRefreshTokens.end())
            return Json("400 Bad Request", {{"error", "invalid_grant"},
                                            {"error_description", "Token has been expired or revoked."}});
        // This grant returns no new refresh token, so the client has to keep the one it has.
        email = found->second;
    } else {
        return Json("400 Bad Request", {{"error", "unsupported_grant_type"}});
    }
    const std::string access = NewId("access-");
    iAccessTokens[access] = email;
    answer["access_token"] = access;
    answer["id_token"] = IdTokenFor(email);
    answer["scope"] = "email https://www.googleapis.com/auth/drive";
    return Json("200 OK", answer);
}

// Gives the file's metadata as JSON text, which callers parse again to embed it in an answer.
std::string GoogleStub::FileJson(const StubDriveFile& file) const
{
    json out = {{"kind", "drive#file"},
                {"id", file.id},
                {"name", file.name},
                {"mimeType", file.mimeType},
                {"trashed", file.trashed},
                {"parents", file.parents},
                {"createdTime", file.createdTime},
                {"modifiedTime", file.modifiedTime},
                {"webViewLink", "https://drive.example/file/" + file.id + "/view"},
                {"thumbnailLink", "https://drive.example/thumb/" + file.id},
                {"owners", json::array({{{"displayName", "Owner"}, {"emailAddress", "owner@example.com"}}})}};
    // Folders and Google's own document types have no size. For other files it is a string, as
    // Drive sends 64-bit numbers: 5 bytes of content give "size": "5".
    if (file.mimeType != kFolder && file.mimeType.rfind("application/vnd.google-apps.", 0) != 0)
        out["size"] = std::to_string(file.content.size());
    return out.dump();
}

// Serves one file request, whether it came alone or as a part of a batch; that is why it takes
// method, path and body separately. The caller must hold iLock, and the account must exist.
StubAnswer GoogleStub::Drive(const std::string& email, const std::string& method, const std::string& path,
                             const std::string& body)
{
    SAccount& account = iAccounts.at(email);
    const std::string target = TargetOf(path);
    const std::string prefix = "/drive/v3/files";
    if (target == prefix && method == "GET") return DriveList(account, path);
    if (target == prefix && method == "POST") {
        // With exceptions off, bad JSON gives a discarded value, which is not an object and so
        // ends in the 400 below.
        json meta = json::parse(body, nullptr, false);
        if (!meta.is_object() || !meta.contains("name"))
            return Error(400, "Bad Request", "A file needs a name.", "required");
        StubDriveFile file;
        file.mimeType = meta.value("mimeType", std::string("application/octet-stream"));
        file.id = NewId(file.mimeType == kFolder ? "dir-" : "file-");
        file.name = meta.value("name", std::string());
        // Without a parent the file goes into the root; of several parents only the first is used.
        std::string parent = account.rootId;
        if (meta.contains("parents") && meta["parents"].is_array() && !meta["parents"].empty())
            parent = meta["parents"][0].get<std::string>();
        if (parent == "root") parent = account.rootId;
        if (account.files.count(parent) == 0)
            return Error(404, "Not Found", "File not found: " + parent, "notFound");
        file.parents = {parent};
        account.files[file.id] = file;
        account.order.push_back(file.id);
        return Json("200 OK", json::parse(FileJson(file)));
    }
    if (target.rfind(prefix + "/", 0) != 0) return Error(404, "Not Found", "No such address.", "notFound");
    // The id is unescaped before the lookup, and the alias "root" is accepted in place of the
    // root's real id.
    std::string id = UnescapeForm(target.substr(prefix.size() + 1));
    if (id == "root") id = account.rootId;
    auto found = account.files.find(id);
    if (found == account.files.end())
        return Error(404, "Not Found", "File not found: " + id + ".", "notFound");
    if (method == "GET") {
        // The same address serves both: metadata by default, the content only with alt=media.
        if (Param(path, "alt") != "media") return Json("200 OK", json::parse(FileJson(found->second)));
        if (found->second.mimeType == kFolder ||
            found->second.mimeType.rfind("application/vnd.google-apps.", 0) == 0)
            return Error(
                403, "Forbidden",
                "Only files with binary content can be downloaded. Use Export with Docs Editors files.",
                "fileNotDownloadable");
        return HttpAnswer("200 OK", found->second.content, {"Content-Type: application/octet-stream"});
    }
    // Stands after the lookup and the GET branch, so a refused file can still be read and a
    // missing one gives 404 rather than 403.
    if (iRefused.count(id) != 0) {
        if (iBareRefusals) return HttpAnswer("500 Internal Server Error", "");
        return Error(403, "Forbidden", "The user does not have sufficient permissions for file " + id + ".",
                     "insufficientFilePermissions");
    }
    if (method == "PATCH") return DriveUpdate(account, id, path, body);
    if (method == "DELETE") {
        // Removes the file at once, unlike a PATCH that sets trashed. Its id stays in order and is
        // skipped by the listings.
        account.files.erase(found);
        return HttpAnswer("204 No Content", "");
    }
    return Error(405, "Method Not Allowed", "Method not allowed.", "badMethod");
}

// Lists one folder, filtered and in pages. The query must name a parent; a search across the whole
// drive is answered with 400.
StubAnswer GoogleStub::DriveList(SAccount& account, const std::string& path)
{
    SQuery query = ParseQuery(Param(path, "q"));
    if (!query.ok || query.parent.empty()) return Error(400, "Bad Request", "Invalid Value", "invalid");
    std::string parent = query.parent == "root" ? account.rootId : query.parent;
    // The pointers lead into account.files and stay valid because nothing changes the map before
    // the answer is built, under the lock Handle holds.
    std::vector<const StubDriveFile*> matches;
    for (const std::string& id : account.order) {
        auto found = account.files.find(id);
        if (found == account.files.end()) continue;
        const StubDriveFile& f = found->second;
        if (std::find(f.parents.begin(), f.parents.end(), parent) == f.parents.end()) continue;
        if (query.notTrashed && f.trashed) continue;
        if (query.hasName && f.name != query.name) continue;
        if (!query.mimeType.empty() && f.mimeType != query.mimeType) continue;
        matches.push_back(&f);
    }
    // The page token is simply the index of the first match to send. With 5 matches and a page
    // size of 2 the tokens are "2" and "4", and the third page has none. The matches are worked
    // out anew for each page, so changes between pages shift the positions.
    size_t start = Param(path, "pageToken").empty() ? 0 : std::stoul(Param(path, "pageToken"));
    size_t size = iPageSize;
    json files = json::array();
    for (size_t i = start; i < matches.size() && i < start + size; ++i)
        files.push_back(json::parse(FileJson(*matches[i])));
    json answer = {{"kind", "drive#fileList"}, {"files", files}};
    if (start + size < matches.size()) answer["nextPageToken"] = std::to_string(start + size);
    return Json("200 OK", answer);
}

// Moves by query parameters and changes fields by the JSON body, possibly in one request. Moving a
// file from dir-3 to dir-4 sends removeParents=dir-3 and addParents=dir-4; its parents go from
// {dir-3} through {} to {dir-4}.
StubAnswer GoogleStub::DriveUpdate(SAccount& account, const std::string& id, const std::string& path,
                                   const std::string& body)
{
    StubDriveFile& file = account.files.at(id);
    // A pure move has no body, so an empty one counts as an empty object and not as bad JSON.
    json meta = body.empty() ? json::object() : json::parse(body, nullptr, false);
    if (!meta.is_object()) return Error(400, "Bad Request", "Invalid JSON.", "parseError");
    const std::string remove = Param(path, "removeParents");
    if (!remove.empty()) {
        for (const std::string& parent : Split(remove, ',')) {
            auto at = std::find(file.parents.begin(), file.parents.end(), parent);
            // Naming a folder the file is not in is an error, which exposes a client working with
            // outdated parents.
            if (at == file.parents.end())
                return Error(400, "Bad Request", "Invalid removeParents: '" + parent + "'", "invalidParent");
            file.parents.erase(at);
        }
    }
    const std::string add = Param(path, "addParents");
    if (!add.empty()) {
        // Taken as one id, whereas removeParents may be a comma-separated list.
        std::string parent = add == "root" ? account.rootId : add;
        if (account.files.count(parent) == 0)
            return Error(404, "Not Found", "File not found: " + add, "notFound");
        file.parents.push_back(parent);
    }
    // Fields that are absent or of the wrong type are left as they were.
    if (meta.contains("name") && meta["name"].is_string()) file.name = meta["name"].get<std::string>();
    if (meta.contains("trashed") && meta["trashed"].is_boolean()) file.trashed = meta["trashed"].get<bool>();
    if (meta.contains("modifiedTime") && meta["modifiedTime"].is_string())
        file.modifiedTime = meta["modifiedTime"].get<std::string>();
    return Json("200 OK", json::parse(FileJson(file)));
}

// Unpacks a multipart body of small HTTP requests, runs each through Drive in order and packs the
// answers the same way. The batch itself answers 200 even if parts fail; each part carries its own
// status. Later parts see the changes of earlier ones.
StubAnswer GoogleStub::Batch(const std::string& account, const StubRequest& request)
{
    const std::string type = request.Header("Content-Type");
    size_t at = type.find("boundary=");
    if (type.rfind("multipart/mixed", 0) != 0 || at == std::string::npos)
        return Error(400, "Bad Request", "A batch is multipart/mixed.", "badContent");
    // 9 is the length of "boundary=". Everything after it is taken as the boundary, so it must be
    // the last parameter and written without quotes.
    const std::string delimiter = "--" + type.substr(at + 9);
    std::vector<std::string> parts;
    size_t pos = request.body.find(delimiter);
    while (pos != std::string::npos) {
        pos += delimiter.size();
        // Two dashes after the delimiter mark the end of the batch. A last part with no delimiter
        // after it is dropped by the next check.
        if (request.body.compare(pos, 2, "--") == 0) break;
        size_t next = request.body.find(delimiter, pos);
        if (next == std::string::npos) break;
        parts.push_back(request.body.substr(pos, next - pos));
        pos = next;
    }
    if (parts.size() > 100)
        return Error(400, "Bad Request", "Too many requests in one batch.", "batchSizeTooLarge");
    std::string out;
    for (const std::string& part : parts) {
        size_t idAt = part.find("Content-ID: <");
        // 13 is the length of "Content-ID: <". For "Content-ID: <a1>" the text up to '>' is "a1",
        // and the answer is labelled <response-a1>, by which the client matches it to its request.
        std::string contentId =
            idAt == std::string::npos ? "" : part.substr(idAt + 13, part.find('>', idAt) - idAt - 13);
        // The first blank line ends the part's own headers; after it comes the inner request,
        // whose body starts behind a second blank line.
        size_t inner = part.find("\r\n\r\n");
        std::string http = inner == std::string::npos ? "" : part.substr(inner + 4);
        size_t lineEnd = http.find("\r\n");
        std::vector<std::string> line = Split(http.substr(0, lineEnd), ' ');
        size_t headEnd = http.find("\r\n\r\n");
        std::string body = headEnd == std::string::npos ? "" : http.substr(headEnd + 4);
        // The line break before the next delimiter belongs to the multipart format. Without this
        // trimming an empty body would reach DriveUpdate as bad JSON.
        while (!body.empty() && (body.back() == '\n' || body.back() == '\r'))
            body.pop_back();
        // Splitting "DELETE /drive/v3/files/file-3 HTTP/1.1" at the spaces gives the method and
        // the path as the first two fields; a part with fewer gets its own 400.
        StubAnswer answer = line.size() >= 2 ? Drive(account, line[0], line[1], body)
                                             : Error(400, "Bad Request", "Bad part.", "badRequest");
        std::string text;
        for (const std::string& piece : answer)
            text += piece;
        out += delimiter + "\r\nContent-Type: application/http\r\nContent-ID: <response-" + contentId +
               ">\r\n\r\n" + text + "\r\n";
    }
    out += delimiter + "--\r\n";
    return HttpAnswer("200 OK", out, {"Content-Type: multipart/mixed; boundary=" + type.substr(at + 9)});
}

// Opens a resumable upload: stores the metadata under a new session id and returns the session's
// address in Location. No file or video exists until UploadFinish has all the bytes.
StubAnswer GoogleStub::UploadStart(const std::string& account, const StubRequest& request,
                                   const std::string& kind)
{
    if (request.Query("uploadType") != "resumable")
        return Error(400, "Bad Request", "Only resumable uploads here.", "badUploadType");
    json meta = json::parse(request.body.empty() ? "{}" : request.body, nullptr, false);
    if (!meta.is_object()) return Error(400, "Bad Request", "Invalid JSON.", "parseError");
    const std::string session = NewId("upload-");
    // The last field collects the received bytes and starts empty.
    iSessions[session] = {
        account, kind, request.body, request.Query("part"), request.Header("X-Upload-Content-Type"), ""};
    return HttpAnswer("200 OK", "", {"Location: " + Url() + "/upload/session/" + session});
}

// Takes the bytes of a session, either whole in one PUT or in chunks with Content-Range, and
// creates the file or records the video once they are complete.
StubAnswer GoogleStub::UploadFinish(const StubRequest& request)
{
    auto found = iSessions.find(request.Target().substr(std::string("/upload/session/").size()));
    if (found == iSessions.end() || request.method != "PUT")
        return Error(404, "Not Found", "No such upload.", "notFound");
    const std::string range = request.Header("Content-Range");
    if (!range.empty()) {
        // "bytes a-b/total": a chunk, which must follow what came before.
        unsigned long long first = 0, last = 0, total = 0;
        // A chunk must start where the last one ended and be as long as it claims. For 10 bytes,
        // "bytes 0-5/10" with 6 bytes is followed by "bytes 6-9/10" with 4; a gap, a repeat or a
        // wrong length gives 400.
        if (std::sscanf(range.c_str(), "bytes %llu-%llu/%llu", &first, &last, &total) != 3 ||
            first != found->second.received.size() || last - first + 1 != request.body.size())
            return Error(400, "Bad Request", "Bad Content-Range: " + range, "badRange");
        found->second.received += request.body;
        // last is inclusive, hence the + 1: after 0-5/10, 6 < 10 asks for more with 308, and after
        // 6-9/10 the upload is complete.
        if (last + 1 < total)
            return HttpAnswer("308 Resume Incomplete", "", {"Range: bytes=0-" + std::to_string(last)});
    } else {
        found->second.received = request.body;
    }
    // Copied before the erase, which destroys the stored session. From here on another PUT to the
    // same address gets 404.
    SUploadSession session = found->second;
    iSessions.erase(found);
    if (session.kind == "youtube") {
        StubUpload upload{session.account, session.metadata, session.part, session.contentType,
                          session.received};
        // The video is only recorded for Uploads; it does not appear in a playlist. The answer
        // repeats the client's metadata with a new id.
        iUploads.push_back(upload);
        json meta = json::parse(session.metadata, nullptr, false);
        meta["id"] = NewId("video-");
        meta["kind"] = "youtube#video";
        return Json("200 OK", meta);
    }
    SAccount& account = iAccounts.at(session.account);
    json meta = json::parse(session.metadata, nullptr, false);
    StubDriveFile file;
    file.id = NewId("file-");
    file.name = meta.value("name", std::string("Untitled"));
    // The type comes from the X-Upload-Content-Type header of the opening request, not from the
    // metadata.
    file.mimeType = session.contentType.empty() ? "application/octet-stream" : session.contentType;
    std::string parent = account.rootId;
    if (meta.contains("parents") && meta["parents"].is_array() && !meta["parents"].empty())
        parent = meta["parents"][0].get<std::string>();
    if (parent == "root") parent = account.rootId;
    // The parent is checked only now, after the bytes have arrived, so a bad one is not reported
    // when the upload is opened.
    if (account.files.count(parent) == 0)
        return Error(404, "Not Found", "File not found: " + parent, "notFound");
    file.parents = {parent};
    file.content = session.received;
    account.files[file.id] = file;
    account.order.push_back(file.id);
    return Json("200 OK", json::parse(FileJson(file)));
}

// Answers the four read addresses below from the account's playlists. The caller must hold iLock,
// and the account must exist.
StubAnswer GoogleStub::YouTube(const std::string& email, const StubRequest& request)
{
    SAccount& account = iAccounts.at(email);
    const std::string target = request.Target();
    if (target == "/youtube/v3/channels") {
        if (request.Query("mine") != "true" || request.Query("part") != "contentDetails")
            return Error(400, "Bad Request", "Bad channels request.", "invalid");
        json items = json::array();
        // An account without SetPlaylists has no channel and gets an empty list, not an error.
        if (account.hasChannel) {
            // Index i names the role of playlists[i]: the ids {"A", "", "B"} give uploads = "A"
            // and favorites = "B", with likes left out.
            static const char* kNames[] = {"uploads", "likes", "favorites", "watchHistory", "watchLater"};
            json related = json::object();
            for (size_t i = 0; i < account.playlists.size() && i < 5; ++i)
                if (!account.playlists[i].empty()) related[kNames[i]] = account.playlists[i];
            items.push_back({{"id", "UC-" + email}, {"contentDetails", {{"relatedPlaylists", related}}}});
        }
        return Json("200 OK", {{"kind", "youtube#channelListResponse"}, {"items", items}});
    }
    if (target == "/youtube/v3/playlistItems") {
        auto found = account.playlistItems.find(request.Query("playlistId"));
        if (found == account.playlistItems.end())
            return Error(404, "Not Found",
                         "The playlist identified with the request's playlistId parameter cannot be found.",
                         "playlistNotFound");
        // As in DriveList, the token is the index of the first item on the page.
        size_t start = request.Query("pageToken").empty() ? 0 : std::stoul(request.Query("pageToken"));
        // Limits a page to between 1 and 20 items: a missing maxResults reads as 0 and becomes 1,
        // and 50 becomes 20, so a client asking for more has to follow nextPageToken.
        size_t size =
            std::min<size_t>(20, std::max<size_t>(1, std::atoi(request.Query("maxResults").c_str())));
        json items = json::array();
        for (size_t i = start; i < found->second.size() && i < start + size; ++i) {
            const StubVideo& v = found->second[i];
            items.push_back(
                {{"snippet",
                  {{"title", v.title},
                   {"publishedAt", v.publishedAt},
                   {"thumbnails", {{"default", {{"url", "https://img.example/" + v.id + "/default.jpg"}}}}}}},
                 {"contentDetails", {{"videoId", v.id}}}});
        }
        json answer = {{"items", items}};
        if (start + size < found->second.size()) answer["nextPageToken"] = std::to_string(start + size);
        return Json("200 OK", answer);
    }
    if (target == "/youtube/v3/videos") {
        std::vector<std::string> ids = Split(request.Query("id"), ',');
        // The client has to split longer id lists into several requests.
        if (ids.size() > 50)
            return Error(400, "Bad Request", "No more than 50 video identifiers in one request.",
                         "tooManyIds");
        json items = json::array();
        // Results follow the order of the ids asked for. An unknown id is left out without an
        // error, so the answer can be shorter than the request.
        for (const std::string& id : ids) {
            for (const auto& [playlist, videos] : account.playlistItems) {
                auto v = std::find_if(videos.begin(), videos.end(),
                                      [&](const StubVideo& x) { return x.id == id; });
                if (v == videos.end()) continue;
                items.push_back(
                    {{"id", v->id},
                     {"contentDetails", {{"duration", v->duration}}},
                     {"statistics",
                      {{"viewCount", std::to_string(v->views)}, {"likeCount", std::to_string(v->likes)}}}});
                // A video found in several playlists is returned once, from the first playlist
                // that has it.
                break;
            }
        }
        return Json("200 OK", {{"items", items}});
    }
    if (target == "/youtube/v3/videoCategories") {
        // A fixed answer, whatever region or language the query asks for.
        json items = json::array({{{"id", "1"}, {"snippet", {{"title", "Film & Animation"}}}},
                                  {{"id", "10"}, {"snippet", {{"title", "Music"}}}}});
        return Json("200 OK", {{"items", items}});
    }
    return Error(404, "Not Found", "No such address.", "notFound");
}

// Sends the client code to the stub by writing its addresses and client credentials into the
// standard defaults. These are shared, so with several stubs the last call wins; call it before
// the code under test reads the settings.
void PointGoogleSettingsAt(const GoogleStub& stub)
{
    auto& defaults = foundation::UserDefaults::Standard();
    defaults.SetString(kGoogleAuthorizeUrlKey, stub.Url() + "/o/oauth2/auth");
    defaults.SetString(kGoogleTokenUrlKey, stub.Url() + "/token");
    // The API address has no path, because Handle matches full paths that begin with /drive/v3/,
    // /youtube/v3/, /upload/ or /batch/.
    defaults.SetString(kGoogleApiUrlKey, stub.Url());
    // Authorize and Token compare against these same constants, so a client using other values is
    // turned away.
    defaults.SetString(kGoogleClientIdKey, GoogleStub::kClientId);
    defaults.SetString(kGoogleClientSecretKey, GoogleStub::kClientSecret);
}

} // namespace tarvo::test
