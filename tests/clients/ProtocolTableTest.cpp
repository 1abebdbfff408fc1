// The protocol table: each number's kind, names, port and client.
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include "EClientKind.h"
#include "EServerProtocol.h"
#include "NClientFactory.h"
#include "PString.h"
#include "ProtocolTable.h"
#include "CServerInfo.h"
#include "ftp/ROzoClient.h"

namespace {

// What the table must hold for one protocol. madeFromStart says whether CreateClientForProtocol
// can make the client before a maker has been registered for that number.
struct SRow {
    int32_t number;
    int32_t kind;
    const char* name;
    const char* title;
    int32_t port;
    bool madeFromStart;
};

// Rows are looked up by number, so their order here is free. The sizes are compared as well, so a
// protocol added to the table fails the test until it has a row here.
const SRow kRows[] = {
    {PROTOCOL_FTP, CLIENT_KIND_FTP, "FTP", "FTP", 21, true},
    {PROTOCOL_FTPS, CLIENT_KIND_FTP, "FTPS", "FTP with TLS", 21, true},
    {PROTOCOL_SFTP, CLIENT_KIND_SFTP, "SFTP", "SFTP", 22, true},
    {PROTOCOL_WEBDAV, CLIENT_KIND_WEBDAV, "WebDAV", "WebDAV", 80, true},
    {PROTOCOL_IDISK, CLIENT_KIND_WEBDAV, "iDisk", "Box (WebDAV)", 443, true},
    {PROTOCOL_S3, CLIENT_KIND_S3, "S3", "Amazon S3", 443, true},
    {PROTOCOL_YOUTUBE, CLIENT_KIND_YOUTUBE, "YouTube", "YouTube", 443, false},
    {PROTOCOL_GDRIVE, CLIENT_KIND_GDRIVE, "Google Drive", "Google Drive", 443, false},
    {PROTOCOL_DROPBOX, CLIENT_KIND_DROPBOX, "Dropbox", "Dropbox", 443, false},
};

} // namespace

TEST(ProtocolTable, EachNumberHasItsKindNamesPortAndClient)
{
    // Without this check a protocol present in the table but absent from kRows would go unnoticed,
    // since the loop walks kRows alone.
    ASSERT_EQ(Protocols().size(), std::size(kRows));
    for (const SRow& want : kRows) {
        SCOPED_TRACE(want.name);
        const SProtocol* row = FindProtocol(want.number);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->kind, want.kind);
        EXPECT_STREQ(row->name, want.name);
        EXPECT_STREQ(ProtocolName(want.number), want.name);
        EXPECT_STREQ(row->title, want.title);
        EXPECT_EQ(row->defaultPort, want.port);
        // The row's own maker is called directly and must work for each protocol, including those
        // CreateClientForProtocol refuses until a maker is registered.
        std::unique_ptr<ROzoClient> made = row->maker();
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->GetProtocolKind(), want.kind);
        std::string error;
        std::unique_ptr<ROzoClient> client = CreateClientForProtocol(want.number, error);
        // For YouTube, Google Drive and Dropbox this expects no client, so a maker left registered
        // by another test in the same process would break it. The refusal must name the protocol
        // in its error text.
        EXPECT_EQ(client != nullptr, want.madeFromStart) << error;
        if (client)
            EXPECT_EQ(client->GetProtocolKind(), want.kind);
        else
            EXPECT_NE(error.find(want.name), std::string::npos) << error;
    }
}

TEST(ProtocolTable, OnlyTheFtpFamilyHasAnAddressScheme)
{
    EXPECT_STREQ(FindProtocol(PROTOCOL_FTP)->scheme, "ftp");
    EXPECT_STREQ(FindProtocol(PROTOCOL_FTPS)->scheme, "ftps");
    EXPECT_STREQ(FindProtocol(PROTOCOL_SFTP)->scheme, "sftp");
    // No scheme is a null pointer, not an empty string, so callers have to test for it before
    // using the text.
    for (int32_t number : {PROTOCOL_WEBDAV, PROTOCOL_IDISK, PROTOCOL_S3, PROTOCOL_DROPBOX})
        EXPECT_EQ(FindProtocol(number)->scheme, nullptr) << number;
}

TEST(ProtocolTable, AnUnknownNumberHasNoRowAndIsServedAsFtp)
{
    for (int32_t number : {3, 5, int32_t(PROTOCOL_AB_SERVER), 99, -1}) {
        SCOPED_TRACE(number);
        EXPECT_EQ(FindProtocol(number), nullptr);
        const SProtocol& other = ProtocolRow(number);
        EXPECT_EQ(other.defaultPort, 21);
        EXPECT_STREQ(other.title, "Server");
        EXPECT_STREQ(ProtocolName(number), "FTP");
        EXPECT_FALSE(other.sendsNoop);
        // Being served as FTP does not bring the FTP editor fields: passive mode is on for the
        // real FTP row but off here.
        EXPECT_FALSE(other.editor.passive);
        EXPECT_FALSE(other.editor.chmod);
        EXPECT_TRUE(other.editor.proxy);
        std::string error;
        std::unique_ptr<ROzoClient> client = CreateClientForProtocol(number, error);
        ASSERT_NE(client, nullptr) << error;
        EXPECT_EQ(client->GetProtocolKind(), CLIENT_KIND_FTP);
    }
}

namespace {

// Each capability beside the protocol numbers that answered its question
// before the table did: both must agree for every number, with a row or not.
struct SAnswer {
    // Shown when a comparison fails, together with the protocol number.
    const char* question;
    // Both members are plain function pointers, so the lambdas in kAnswers must not capture
    // anything.
    bool (*capability)(const SCapabilities&);
    bool (*numbers)(int32_t);
};

// Tells whether p is one of the listed numbers.
bool In(int32_t p, std::initializer_list<int32_t> numbers)
{
    return std::find(numbers.begin(), numbers.end(), p) != numbers.end();
}

// The form of each rule decides what a number without a row gets. A rule written as "not in" is
// true for 99, so it has an offline cache and can rename; one written as "in" is false, so it
// cannot change owners even though it is served as FTP. The scheme and option entries build a
// std::string from a pointer, so linkScheme and connectOption must be non-null for each number,
// with a row or not.
const SAnswer kAnswers[] = {
    {"buckets at the root", [](const SCapabilities& c) { return c.bucketsAtRoot; },
     [](int32_t p) { return p == PROTOCOL_S3; }},
    {"folders are keys", [](const SCapabilities& c) { return c.folderKeys; },
     [](int32_t p) { return p == PROTOCOL_S3; }},
    {"the bucket is the home", [](const SCapabilities& c) { return c.bucketIsHome; },
     [](int32_t p) { return p == PROTOCOL_S3; }},
    {"offline cache", [](const SCapabilities& c) { return c.offlineCache; },
     [](int32_t p) {
         return !In(p, {PROTOCOL_S3, PROTOCOL_YOUTUBE, PROTOCOL_GDRIVE});
     }},
    {"cache kept over a login", [](const SCapabilities& c) { return c.cacheKeptOverLogin; },
     [](int32_t p) {
         // A different pair from the offline cache above: Dropbox has a cache but does not keep it
         // over a login, while S3 and YouTube keep it although they have no offline cache.
         return !In(p, {PROTOCOL_GDRIVE, PROTOCOL_DROPBOX});
     }},
    {"refresh after a change", [](const SCapabilities& c) { return c.refreshAfterChange; },
     [](int32_t p) { return p != PROTOCOL_S3; }},
    {"renames", [](const SCapabilities& c) { return c.renames; },
     [](int32_t p) {
         return !In(p, {PROTOCOL_S3, PROTOCOL_YOUTUBE});
     }},
    {"owner change", [](const SCapabilities& c) { return c.changesOwner; },
     [](int32_t p) {
         return In(p, {PROTOCOL_FTP, PROTOCOL_FTPS, PROTOCOL_SFTP});
     }},
    {"owner by name", [](const SCapabilities& c) { return c.ownerByName; },
     [](int32_t p) {
         // SFTP is missing here on purpose: it can change an owner, but not by name.
         return In(p, {PROTOCOL_FTP, PROTOCOL_FTPS});
     }},
    {"POSIX permissions", [](const SCapabilities& c) { return c.permissions == EPermissions::Posix; },
     [](int32_t p) {
         // This entry and the next two read the same enum, so at most one of them can be true for
         // a number. WebDAV, iDisk and YouTube match none of the three.
         return In(p, {PROTOCOL_FTP, PROTOCOL_FTPS, PROTOCOL_SFTP});
     }},
    {"access grants", [](const SCapabilities& c) { return c.permissions == EPermissions::Grants; },
     [](int32_t p) { return p == PROTOCOL_S3; }},
    {"sharing", [](const SCapabilities& c) { return c.permissions == EPermissions::Sharing; },
     [](int32_t p) {
         return In(p, {PROTOCOL_GDRIVE, PROTOCOL_DROPBOX});
     }},
    {"signed links", [](const SCapabilities& c) { return c.webLink == EWebLink::Signed; },
     [](int32_t p) { return p == PROTOCOL_S3; }},
    {"links from the info", [](const SCapabilities& c) { return c.webLink == EWebLink::FromInfo; },
     [](int32_t p) { return p == PROTOCOL_GDRIVE; }},
    {"shared links", [](const SCapabilities& c) { return c.webLink == EWebLink::Shared; },
     [](int32_t p) { return p == PROTOCOL_DROPBOX; }},
    {"links from the service", [](const SCapabilities& c) { return c.LinksFromService(); },
     [](int32_t p) {
         // Covers two webLink values at once, FromInfo for Google Drive and Shared for Dropbox;
         // signed S3 links and video links do not count.
         return In(p, {PROTOCOL_GDRIVE, PROTOCOL_DROPBOX});
     }},
    {"video links", [](const SCapabilities& c) { return c.webLink == EWebLink::Video; },
     [](int32_t p) { return p == PROTOCOL_YOUTUBE; }},
    {"sftp links", [](const SCapabilities& c) { return std::string(c.linkScheme) == "sftp://"; },
     [](int32_t p) { return p == PROTOCOL_SFTP; }},
    {"webdav links", [](const SCapabilities& c) { return std::string(c.linkScheme) == "webdav://"; },
     [](int32_t p) { return p == PROTOCOL_WEBDAV; }},
    {"ftp links", [](const SCapabilities& c) { return std::string(c.linkScheme) == "ftp://"; },
     [](int32_t p) {
         return !In(p, {PROTOCOL_SFTP, PROTOCOL_WEBDAV});
     }},
    {"videos", [](const SCapabilities& c) { return c.videos; },
     [](int32_t p) { return p == PROTOCOL_YOUTUBE; }},
    {"download by path", [](const SCapabilities& c) { return c.downloadByPath; },
     [](int32_t p) {
         return !In(p, {PROTOCOL_WEBDAV, PROTOCOL_YOUTUBE});
     }},
    {"pastes between servers", [](const SCapabilities& c) { return c.pastesBetweenServers; },
     [](int32_t p) { return p != PROTOCOL_SFTP; }},
    {"deletes found items", [](const SCapabilities& c) { return c.deletesFound; },
     [](int32_t p) {
         // Deleting found items and removing from the service are separate questions: YouTube
         // answers yes to both, Google Drive only to the second, and Dropbox to neither.
         return !In(p, {PROTOCOL_GDRIVE, PROTOCOL_DROPBOX});
     }},
    {"removes from the service", [](const SCapabilities& c) { return c.removesFromService; },
     [](int32_t p) {
         return In(p, {PROTOCOL_YOUTUBE, PROTOCOL_GDRIVE});
     }},
    {"same account by token", [](const SCapabilities& c) { return c.sameAccountByToken; },
     [](int32_t p) {
         return In(p, {PROTOCOL_YOUTUBE, PROTOCOL_GDRIVE});
     }},
    {"percent decoding", [](const SCapabilities& c) { return c.percentDecode; },
     [](int32_t p) { return p != PROTOCOL_WEBDAV; }},
    {"retries a bare address", [](const SCapabilities& c) { return c.retriesBareAddress; },
     [](int32_t p) { return p == PROTOCOL_WEBDAV; }},
    {"speaks SSH", [](const SCapabilities& c) { return c.speaksSsh; },
     [](int32_t p) { return p == PROTOCOL_SFTP; }},
    {"connects with TLS", [](const SCapabilities& c) { return std::string(c.connectOption) == "SSL"; },
     [](int32_t p) { return p == PROTOCOL_FTPS; }},
};

} // namespace

TEST(ProtocolTable, EachCapabilityAnswersAsTheProtocolNumbersDid)
{
    std::vector<int32_t> numbers = {3, 5, int32_t(PROTOCOL_AB_SERVER), 99, -1};
    for (const SProtocol& row : Protocols())
        numbers.push_back(row.number);
    for (const SAnswer& answer : kAnswers)
        for (int32_t number : numbers)
            EXPECT_EQ(answer.capability(CapabilitiesOf(number)), answer.numbers(number))
                << answer.question << ", protocol " << number;
}

TEST(ProtocolTable, TheSignInMenuAndTheObservedFoldersFormReadTheEditorAsTheNumbersDid)
{
    for (const SProtocol& row : Protocols()) {
        const int32_t p = row.number;
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.editor.signIn, In(p, {PROTOCOL_YOUTUBE, PROTOCOL_GDRIVE, PROTOCOL_DROPBOX}));
        EXPECT_EQ(row.editor.passive, In(p, {PROTOCOL_FTP, PROTOCOL_FTPS}));
        EXPECT_EQ(row.editor.sshKey, p == PROTOCOL_SFTP);
        EXPECT_EQ(row.editor.accessKeys, p == PROTOCOL_S3);
        EXPECT_EQ(row.editor.folders, p != PROTOCOL_YOUTUBE);
        // This range test depends on the numeric order of the constants: a new protocol numbered
        // between S3 and Dropbox would be expected to have a fixed address as well.
        EXPECT_EQ(row.editor.fixedAddress, p >= PROTOCOL_S3 && p <= PROTOCOL_DROPBOX);
        // iDisk is named on its own because it has a host entry in its service data without being
        // covered by the fixed-address rule.
        EXPECT_EQ(row.service.host.key != nullptr,
                  p == PROTOCOL_IDISK || (p >= PROTOCOL_S3 && p <= PROTOCOL_DROPBOX));
        EXPECT_EQ(row.service.webIsHost, p == PROTOCOL_S3);
    }
}

TEST(ProtocolTable, SchemesNameTheirProtocolsAndOthersNone)
{
    EXPECT_EQ(ProtocolOfScheme("ftp"), PROTOCOL_FTP);
    EXPECT_EQ(ProtocolOfScheme("ftps"), PROTOCOL_FTPS);
    EXPECT_EQ(ProtocolOfScheme("sftp"), PROTOCOL_SFTP);
    // ProtocolOfScheme returns a number even for a scheme it does not know. The test asks only
    // that this number has no row, so callers should go through FindProtocol instead of comparing
    // with a particular value.
    EXPECT_EQ(FindProtocol(ProtocolOfScheme("webdav")), nullptr);
    EXPECT_EQ(FindProtocol(ProtocolOfScheme("")), nullptr);
}

TEST(ProtocolTable, TheRecordFixUpGivesTheDavClientsTheirPathAndNoUploadPermissions)
{
    struct SCase {
        int32_t number;
        const char* address;
        const char* fixed;
        bool setPerm;
    };
    // A WebDAV address without a path gets a slash and the remote folder, giving
    // dav.example.org/shared/, but one that already has a path keeps it. iDisk gets the user name
    // instead, giving dav.box.com/ann. Other protocols, and the unknown 99, keep both address and
    // permission flag.
    const SCase cases[] = {
        {PROTOCOL_WEBDAV, "dav.example.org", "dav.example.org/shared/", false},
        {PROTOCOL_WEBDAV, "dav.example.org/own/path", "dav.example.org/own/path", false},
        {PROTOCOL_IDISK, "dav.box.com", "dav.box.com/ann", false},
        {PROTOCOL_FTP, "ftp.example.org", "ftp.example.org", true},
        {PROTOCOL_SFTP, "ssh.example.org", "ssh.example.org", true},
        {PROTOCOL_S3, "s3.example.org", "s3.example.org", true},
        {99, "other.example.org", "other.example.org", true},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.address);
        CServerInfo record;
        record.iProtocol = int16_t(c.number);
        record.iAddr = c.address;
        record.iUser = "ann";
        record.iRemote = PStringCreateWithUTF8("shared/");
        // Starts as true so that a false afterwards can only come from FixUpRecord.
        record.iSetPerm = true;
        FixUpRecord(record);
        EXPECT_STREQ(record.iAddr.Value, c.fixed);
        EXPECT_EQ(record.iSetPerm, c.setPerm);
    }
}
