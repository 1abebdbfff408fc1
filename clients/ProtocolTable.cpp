/*
 * Holds the per-protocol data in one table and answers lookups on it by number or by address
 * scheme. ProtocolRow puts kOther in place of a missing row, so CapabilitiesOf and FixUpRecord
 * need no null check. The rows also carry function pointers: maker creates the client, and fixUp
 * adapts a record before that client connects. The table and kOther do not change once built, so
 * the references and pointers handed out stay valid while the program runs.
 */
#include "ProtocolTable.h"

#include <cstring>

#include "dropbox/CDropboxClient.h"
#include "dropbox/DropboxSettings.h"
#include "google/GoogleSettings.h"
#include "google/CGDrive.h"
#include "google/CYouTube.h"
#include "s3/CAmazonS3.h"
#include "sftp/SCFtpClient.h"
#include "webdav/WebDav.h"

#include "CServerInfo.h"
#include "DavAddress.h"
#include "EClientKind.h"
#include "EServerProtocol.h"
#include "ftp/ROzoClient.h"

namespace {

// Each instantiation is an ordinary function, so its address fits a row's ClientMakerFn. Client
// must derive from ROzoClient and have a constructor without arguments.
template <class Client> std::unique_ptr<ROzoClient> Make()
{
    return std::make_unique<Client>();
}

constexpr SEditorTraits kFtpEditor{.passive = true, .chmod = true};
// Shared by the WebDAV and iDisk rows, so an edit here changes both. Fields not named keep the
// defaults of SEditorTraits: choosable and folders stay true, chmod stays false.
constexpr SEditorTraits kDavEditor{
    .serverOptions = false, .clearTextOnHttp = true, .proxy = false, .quickConnectProxy = false};
// The drives sign in through a browser, which the editor cannot start.
constexpr SEditorTraits DriveEditor(const char* clientIdKey)
{
    // The Google Drive and Dropbox rows differ here just in clientIdKey. The pointer is stored,
    // not the text, so the key must outlive the table, as a string constant does. The YouTube row
    // spells out its own traits: it turns folders off and stays choosable.
    return {.choosable = false,
            .serverOptions = false,
            .proxy = false,
            .quickConnectProxy = false,
            .signIn = true,
            .fixedAddress = true,
            .clientIdKey = clientIdKey};
}

// Used by the FTP row. The FTPS row repeats these three values and adds connectOption, so a change
// here must be made there too if both are to stay alike.
constexpr SCapabilities kFtpCan{
    .changesOwner = true, .ownerByName = true, .permissions = EPermissions::Posix};

// A WebDAV server's own address, or the service's; no upload permissions.
void FixUpDav(CServerInfo& record)
{
    record.iSetPerm = false;
    CorrectWebDavAddress(&record);
}
void FixUpIDisk(CServerInfo& record)
{
    record.iSetPerm = false;
    CorrectiDiskAddress(&record);
}

// Any number without a row: a server the FTP client serves.
const SProtocol kOther{.number = -1,
                       .kind = CLIENT_KIND_FTP,
                       .name = "FTP",
                       .title = "Server",
                       .defaultPort = 21,
                       .maker = &Make<ROzoClient>,
                       .editable = true,
                       .badge = {"srv", 200, 60, 90, "♥"}};

} // namespace

// Built on the first call; later calls return the same vector. A row must name its fields in the
// order SProtocol declares them, or it does not compile, and a field left out takes its default.
const std::vector<SProtocol>& Protocols()
{
    // YouTube, Google Drive and Dropbox set madeFromStart to false, which holds their maker back
    // until it is registered; S3 and iDisk name a hosted service too but make clients from the
    // start. Rows may share a client: FTP and FTPS both use ROzoClient on port 21, and
    // connectOption "SSL" marks the second. ProtocolOfScheme can find just the FTP, FTPS and SFTP
    // rows, as the others have no scheme.
    static const std::vector<SProtocol> rows = {
        {.number = PROTOCOL_FTP,
         .kind = CLIENT_KIND_FTP,
         .name = "FTP",
         .title = "FTP",
         .scheme = "ftp",
         .defaultPort = 21,
         .maker = &Make<ROzoClient>,
         .sendsNoop = true,
         .speaksFtp = true,
         .editable = true,
         .badge = {"ftp", 40, 110, 200, "FTP"},
         .editor = {.passive = true, .chmod = true},
         .can = kFtpCan},
        {.number = PROTOCOL_FTPS,
         .kind = CLIENT_KIND_FTP,
         .name = "FTPS",
         .title = "FTP with TLS",
         .scheme = "ftps",
         .defaultPort = 21,
         .maker = &Make<ROzoClient>,
         .sendsNoop = true,
         .speaksFtp = true,
         .editable = true,
         .badge = {"ssl", 20, 80, 160, "TLS"},
         .editor = {.passive = true, .dataProtection = true, .chmod = true},
         .can = {.changesOwner = true,
                 .ownerByName = true,
                 .permissions = EPermissions::Posix,
                 .connectOption = "SSL"}},
        {.number = PROTOCOL_SFTP,
         .kind = CLIENT_KIND_SFTP,
         .name = "SFTP",
         .title = "SFTP",
         .scheme = "sftp",
         .defaultPort = 22,
         .maker = &Make<SCFtpClient>,
         .sendsNoop = true,
         .badge = {"sftp", 30, 140, 90, "SSH"},
         .editor = {.chmod = true, .sshKey = true},
         .can = {.changesOwner = true,
                 .permissions = EPermissions::Posix,
                 .linkScheme = "sftp://",
                 .pastesBetweenServers = false,
                 .speaksSsh = true}},
        {.number = PROTOCOL_WEBDAV,
         .kind = CLIENT_KIND_WEBDAV,
         .name = "WebDAV",
         .title = "WebDAV",
         .defaultPort = 80,
         .maker = &Make<WebDav>,
         .duplicates = true,
         .badge = {"wd", 130, 80, 170, "DAV"},
         .editor = kDavEditor,
         .can = {.linkScheme = "webdav://",
                 .downloadByPath = false,
                 .percentDecode = false,
                 .retriesBareAddress = true},
         .fixUp = &FixUpDav},
        {.number = PROTOCOL_IDISK,
         .kind = CLIENT_KIND_WEBDAV,
         .name = "iDisk",
         .title = "Box (WebDAV)",
         .defaultPort = 443,
         .maker = &Make<WebDav>,
         .duplicates = true,
         .service = {.host = {"boxWebDavHost", "dav.box.com"}},
         .badge = {"box", 20, 120, 210, "BOX"},
         .editor = kDavEditor,
         .fixUp = &FixUpIDisk},
        {.number = PROTOCOL_S3,
         .kind = CLIENT_KIND_S3,
         .name = "S3",
         .title = "Amazon S3",
         .defaultPort = 443,
         .maker = &Make<CAmazonS3>,
         .duplicates = true,
         .service = {.host = {"defaultS3HostName", "s3.amazonaws.com"}, .webIsHost = true},
         .badge = {"s3", 220, 130, 20, "S3"},
         .editor =
             {.serverOptions = false, .quickConnectProxy = false, .accessKeys = true, .fixedAddress = true},
         .can = {.bucketsAtRoot = true,
                 .folderKeys = true,
                 .bucketIsHome = true,
                 .offlineCache = false,
                 .refreshAfterChange = false,
                 .renames = false,
                 .permissions = EPermissions::Grants,
                 .webLink = EWebLink::Signed}},
        {.number = PROTOCOL_YOUTUBE,
         .kind = CLIENT_KIND_YOUTUBE,
         .name = "YouTube",
         .title = "YouTube",
         .defaultPort = 443,
         .maker = &Make<CYouTube>,
         .madeFromStart = false,
         .editable = true,
         .service = {.host = {"youTubeHost", "www.googleapis.com"},
                     .webAddress = {"youTubeWebAddress", "https://www.youtube.com"}},
         .badge = {"yt", 200, 30, 30, "YT"},
         .editor = {.serverOptions = false,
                    .proxy = false,
                    .quickConnectProxy = false,
                    .signIn = true,
                    .folders = false,
                    .fixedAddress = true},
         .can = {.offlineCache = false,
                 .renames = false,
                 .webLink = EWebLink::Video,
                 .videos = true,
                 .downloadByPath = false,
                 .removesFromService = true,
                 .sameAccountByToken = true}},
        {.number = PROTOCOL_GDRIVE,
         .kind = CLIENT_KIND_GDRIVE,
         .name = "Google Drive",
         .title = "Google Drive",
         .defaultPort = 443,
         .maker = &Make<CGDrive>,
         .madeFromStart = false,
         .editable = true,
         .service = {.host = {"googleDriveHost", "www.googleapis.com"},
                     .webAddress = {"googleDriveWebAddress", "https://drive.google.com"}},
         .badge = {"gd", 30, 160, 80, "GD"},
         .editor = DriveEditor(kGoogleClientIdKey),
         .can = {.offlineCache = false,
                 .cacheKeptOverLogin = false,
                 .permissions = EPermissions::Sharing,
                 .webLink = EWebLink::FromInfo,
                 .deletesFound = false,
                 .removesFromService = true,
                 .sameAccountByToken = true}},
        {.number = PROTOCOL_DROPBOX,
         .kind = CLIENT_KIND_DROPBOX,
         .name = "Dropbox",
         .title = "Dropbox",
         .defaultPort = 443,
         .maker = &Make<CDropboxClient>,
         .madeFromStart = false,
         .editable = true,
         .service = {.host = {"dropboxHost", "api.dropboxapi.com"},
                     .webAddress = {"dropboxWebAddress", "https://www.dropbox.com"},
                     .hostRemembered = true},
         .badge = {"db", 0, 97, 254, "DB"},
         .editor = DriveEditor(kDropboxAppKeyKey),
         .can = {.cacheKeptOverLogin = false,
                 .permissions = EPermissions::Sharing,
                 .webLink = EWebLink::Shared,
                 .deletesFound = false}},
    };
    return rows;
}

// Searches in table order, so if two rows had the same number the first would win. Null tells the
// caller that a number has no row, which ProtocolRow hides.
const SProtocol* FindProtocol(int32_t number)
{
    for (const SProtocol& row : Protocols())
        if (row.number == number) return &row;
    return nullptr;
}

const SProtocol& ProtocolRow(int32_t number)
{
    const SProtocol* row = FindProtocol(number);
    return row != nullptr ? *row : kOther;
}

// For a number without a row these are the plain defaults: no permissions and no owner change.
const SCapabilities& CapabilitiesOf(int32_t number)
{
    return ProtocolRow(number).can;
}

// The comparison is exact and case-sensitive: sftp gives PROTOCOL_SFTP, while SFTP gives -1. Rows
// with a null scheme are skipped, since strcmp must not get a null pointer; for the same reason
// the argument must not be null.
int32_t ProtocolOfScheme(const char* scheme)
{
    for (const SProtocol& row : Protocols())
        if (row.scheme != nullptr && std::strcmp(row.scheme, scheme) == 0) return row.number;
    return kOther.number;
}

// Changes the record in place, so a WebDAV address keeps the added path afterwards. Rows without a
// fixUp, and kOther, leave the record as it is.
void FixUpRecord(CServerInfo& record)
{
    if (RecordFixUpFn fixUp = ProtocolRow(record.iProtocol).fixUp) fixUp(record);
}
