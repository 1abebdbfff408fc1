#pragma once
// A stub of the Dropbox HTTP interface and its OAuth addresses on loopback:
// an in-memory tree of folders and files, access and refresh tokens that
// the test can expire or revoke, listing pages with cursors, batch jobs
// that stay "in_progress" for a set number of checks, upload sessions that
// check their offsets, shared links, a rate limit on demand and stalls for
// the stop tests. Point the client at it with UseSettings().
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "HttpStub.h"
#include "cloud/CloudJson.h"

namespace tarvo::test {

class DropboxStub {
public:
    DropboxStub();
    bool Start() { return iHttp.Start(); }
    std::string Url() const { return iHttp.Url(); }
    // The Dropbox settings of the process point here (restored by ~DropboxStub).
    void UseSettings();
    ~DropboxStub();

    void AddFolder(const std::string& path);
    void AddFile(const std::string& path, const std::string& data,
                 const std::string& modified = "2024-01-05T12:34:56Z");
    bool Exists(const std::string& path);
    bool IsFolder(const std::string& path);
    std::string Data(const std::string& path);
    void AddLink(const std::string& path, const std::string& url, const std::string& visibility = "public");

    // Every access token given so far stops working (401 expired_access_token).
    void ExpireAccessTokens();
    std::vector<std::string> Calls();     // "<endpoint>" per request, in order
    std::vector<std::string> UploadLog(); // "start <n>", "append <n>@<offset>", "finish @<offset>"
    int CallCount(const std::string& endpoint);
    std::string LastBody(const std::string& endpoint);

    // Knobs (set before the calls they affect).
    std::mutex lock;
    int pageSize = 1000;
    int batchInProgressChecks = 0;
    int rateLimitedListings = 0;
    bool refuseSignIn = false;
    bool refuseRefresh = false;
    std::string stallOn;  // an endpoint that never answers ("" none)
    std::string failPath; // a batch entry of this path fails (path/not_found)
    std::string refreshToken = "refresh-1";
    std::string accountId = "dbid:AAH4f99";

private:
    using Json = cloud_json::Json;
    struct Node {
        std::string name;
        bool folder = false;
        std::string data;
        std::string id;
        std::string modified;
    };
    struct Job {
        std::vector<std::string> from, to; // to empty for deletes
        int checksLeft = 0;
    };
    StubAnswer Answer(const StubRequest& request);
    StubAnswer Json200(const Json& body, const std::vector<std::string>& headers = {});
    StubAnswer Error409(const std::string& summary);
    StubAnswer Oauth(const StubRequest& request);
    StubAnswer Api(const std::string& endpoint, const Json& arg, const StubRequest& request);
    StubAnswer ListFrom(const std::string& folder, size_t offset);
    Json Metadata(const std::string& key);
    Json RunJob(Job& job);
    static std::string Key(const std::string& path);
    static std::string Parent(const std::string& key);

    std::map<std::string, Node> iNodes; // by lower-case path
    std::set<std::string> iAccess;
    std::map<std::string, Job> iJobs;
    std::map<std::string, std::string> iSessions; // id -> data
    struct Link {
        std::string path, url, visibility;
    };
    std::vector<Link> iLinks;
    std::string iChallenge;
    std::vector<std::string> iCalls;
    std::map<std::string, std::string> iLastBodies;
    std::vector<std::string> iUploadLog;
    int iNext = 1;
    HttpStub iHttp;
};

} // namespace tarvo::test
