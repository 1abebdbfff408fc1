#pragma once
// CS3Service: the requests of the S3 interface over libcurl, signed with
// signature version 4 by libcurl itself. Requests are queued in a
// CS3RequestContext and run together, one step at a time, by the caller's
// loop (RunOnce), so that the caller can stop them between steps.
//
//     CS3RequestContext context;
//     SS3BucketContext bucket{endpoint, "photos", credentials, "eu-west-1"};
//     CS3Service::HeadObject(context, bucket, "2024/a.jpg", [&](S3Status s) { status = s; });
//     int remaining = 0;
//     do { context.RunOnce(&remaining, 50); } while (remaining > 0 && !stopped);
//
// Every callback runs on the thread that calls RunOnce. A data callback
// returns S3StatusOK to go on, anything else ends its request with that
// status; a send callback returns the bytes it placed, or -1 to end.
#include <curl/curl.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "S3Status.h"

struct SS3Endpoint {
    std::string host; // "s3.amazonaws.com", "127.0.0.1:9000"
    bool https = true;
    bool pathStyle = false; // host/bucket/key instead of bucket.host/key
};

struct SS3Credentials {
    std::string keyId;
    std::string secret;
};

struct SS3BucketContext {
    SS3Endpoint endpoint;
    std::string bucket; // empty for the service (the bucket list)
    SS3Credentials credentials;
    std::string region = "us-east-1";
};

struct SS3ListedBucket {
    std::string name;
    int64_t created = 0; // seconds since 1970 (UTC)
    std::string ownerId;
    std::string ownerDisplayName;
};

struct SS3ListedObject {
    std::string key;
    int64_t lastModified = 0; // seconds since 1970 (UTC)
    uint64_t size = 0;
    std::string ownerDisplayName;
};

struct SS3ListPage {
    bool truncated = false;
    std::string nextMarker;
    std::vector<SS3ListedObject> contents;
    std::vector<std::string> commonPrefixes;
};

enum class ES3Grantee { CanonicalUser, AmazonCustomerByEmail, AllAwsUsers, AllUsers, LogDelivery };
enum class ES3Permission { Read, Write, ReadAcp, WriteAcp, FullControl };

struct SS3Grant {
    ES3Grantee type = ES3Grantee::CanonicalUser;
    std::string id;          // canonical user
    std::string displayName; // canonical user
    std::string email;       // by e-mail
    ES3Permission permission = ES3Permission::Read;
};

struct SS3Acl {
    std::string ownerId;
    std::string ownerDisplayName;
    std::vector<SS3Grant> grants;
};

struct SS3PutProperties {
    std::string contentType; // none when empty
    std::string cannedAcl;   // "private", "public-read", or none when empty
};

using S3Done = std::function<void(S3Status)>;

class CS3Request;

class CS3RequestContext {
public:
    CS3RequestContext();
    ~CS3RequestContext();
    CS3RequestContext(const CS3RequestContext&) = delete;
    CS3RequestContext& operator=(const CS3RequestContext&) = delete;

    // Moves the queued requests on, waiting at most waitMs for the network;
    // finished requests report through their completion callbacks. remaining:
    // the requests still running. S3StatusInternalError when libcurl failed.
    S3Status RunOnce(int* remaining, int waitMs);
    // Ends every request at once; each reports S3StatusInterrupted.
    void Interrupt();
    size_t Count() const { return iRequests.size(); }

    void Add(std::unique_ptr<CS3Request> request);

    std::string iUserAgent = "Tarvo FTP";
    // Called for every handle before it runs (certificate trust, limits).
    std::function<void(CURL*)> iConfigure;

private:
    void Finish(CURL* handle, CURLcode result);

    CURLM* iMulti = nullptr;
    std::vector<std::unique_ptr<CS3Request>> iRequests;
};

class CS3Service {
public:
    static void ListService(CS3RequestContext& context, const SS3BucketContext& account,
                            std::function<S3Status(const SS3ListedBucket&)> onBucket, S3Done done);
    // maxKeys 0: the server's page size; empty texts are left out.
    static void ListBucket(CS3RequestContext& context, const SS3BucketContext& bucket,
                           const std::string& prefix, const std::string& marker, const std::string& delimiter,
                           int maxKeys, std::function<S3Status(const SS3ListPage&)> onPage, S3Done done);
    static void CreateBucket(CS3RequestContext& context, const SS3BucketContext& bucket,
                             const std::string& cannedAcl, S3Done done);
    static void DeleteBucket(CS3RequestContext& context, const SS3BucketContext& bucket, S3Done done);
    static void GetBucketLocation(CS3RequestContext& context, const SS3BucketContext& bucket,
                                  std::function<void(const std::string&)> onLocation, S3Done done);
    static void PutObject(CS3RequestContext& context, const SS3BucketContext& bucket, const std::string& key,
                          uint64_t length, const SS3PutProperties& properties,
                          std::function<int64_t(char*, size_t)> onSend, S3Done done);
    static void CopyObject(CS3RequestContext& context, const SS3BucketContext& source,
                           const std::string& sourceKey, const SS3BucketContext& target,
                           const std::string& targetKey, S3Done done);
    // count 0: to the end. Only the body of a successful reply reaches onData.
    static void GetObject(CS3RequestContext& context, const SS3BucketContext& bucket, const std::string& key,
                          uint64_t offset, uint64_t count,
                          std::function<S3Status(const char*, size_t)> onData, S3Done done);
    static void HeadObject(CS3RequestContext& context, const SS3BucketContext& bucket, const std::string& key,
                           S3Done done);
    static void DeleteObject(CS3RequestContext& context, const SS3BucketContext& bucket,
                             const std::string& key, S3Done done);
    static void GetAcl(CS3RequestContext& context, const SS3BucketContext& bucket, const std::string& key,
                       std::function<void(const SS3Acl&)> onAcl, S3Done done);
    static void SetAcl(CS3RequestContext& context, const SS3BucketContext& bucket, const std::string& key,
                       const SS3Acl& acl, S3Done done);

    // The request address of a bucket and key (key escaped, "/" kept).
    static std::string MakeUrl(const SS3BucketContext& bucket, const std::string& key,
                               const std::string& query);
    // Percent-escapes every byte but the unreserved ones (and "/" when
    // keepSlash), as signature version 4 wants it.
    static std::string Escape(const std::string& text, bool keepSlash);
    // "2024-01-05T12:34:56.000Z" as seconds since 1970; 0 when unreadable.
    static int64_t ParseIsoTime(const std::string& text);
    // The "x-amz-grant-..." headers that set exactly these grants.
    static std::map<std::string, std::string> AclToGrantHeaders(const SS3Acl& acl);
    static bool AclFromXml(const std::string& body, SS3Acl& acl);
    static bool ListPageFromXml(const std::string& body, SS3ListPage& page);
};
