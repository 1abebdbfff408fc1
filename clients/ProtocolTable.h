#pragma once
// One row per protocol number (EServerProtocol): its client kind, names,
// default port, client maker, what the server editor and quick connect
// offer for it and what a pane on it can do. Adding a protocol means its
// client folder and one row here.
#include <cstdint>
#include <memory>
#include <vector>

#include "EServerProtocol.h"

class ROzoClient;
struct CServerInfo;

// The fields the server editor (and quick connect) shows or enables.
struct SEditorTraits {
    bool choosable = true;         // the protocol menu offers it (not a browser sign-in)
    bool passive = false;          // passive mode
    bool serverOptions = true;     // decoding %NN in names, and keep-alive
    bool dataProtection = false;   // protection of the data connection (TLS)
    bool clearTextOnHttp = false;  // a password in clear text (Basic) on an http address
    bool proxy = true;             // the proxy and the upload permissions box
    bool quickConnectProxy = true; // quick connect's proxy box
    bool chmod = false;            // the permissions given to uploads
    bool sshKey = false;           // an SSH key in place of the password
    bool signIn = false;           // signs in through a browser: no user, password or encoding
    bool accessKeys = false;       // access key, secret key and bucket in place of user, password, folder
    bool folders = true;           // a remote folder and favourite folders
    bool fixedAddress = false;     // the address is the service's own
    // A browser sign-in's setting that holds the program's client id there.
    const char* clientIdKey = nullptr;
};

// Where the web link of a pane's item comes from.
enum class EWebLink : uint8_t {
    Address,  // the record's web address and the item's path
    Signed,   // a signed address of the storage service, which expires
    FromInfo, // the item's info, read from the service first
    Shared,   // a shared link the service makes on request
    Video,    // the video's page, kept with its entry
};

// The permissions an item's info window shows and changes.
enum class EPermissions : uint8_t {
    None,    // none
    Posix,   // mode bits, owner and group
    Grants,  // the storage service's access grants
    Sharing, // the drive's sharing
};

// What a pane on the protocol can do; the defaults are those of a server
// the FTP client serves without a row of its own.
struct SCapabilities {
    bool bucketsAtRoot = false;     // the root folder lists buckets
    bool folderKeys = false;        // a folder is a key ending in "/"; no folder is dropped into another
    bool bucketIsHome = false;      // the record's remote folder is the bucket: the account and the home
    bool offlineCache = true;       // a folder change may be answered from the cached listing
    bool cacheKeptOverLogin = true; // cached listings outlive a new login
    bool refreshAfterChange = true; // the listing is read again after a move or a permission change
    bool renames = true;            // items are renamed
    bool changesOwner = false;      // owners and groups change on the server
    bool ownerByName = false;       // the info window offers an owner change by name
    EPermissions permissions = EPermissions::None;
    EWebLink webLink = EWebLink::Address;
    const char* linkScheme = "ftp://"; // the scheme of an item's address in a link
    bool videos = false;               // the entries are videos: no viewing, opening, finding or dragging
    bool downloadByPath = true;        // a file or folder is downloaded by a typed path
    bool pastesBetweenServers = true;  // pastes from or to another server's pane
    bool deletesFound = true;          // items found by a search are deleted from the search
    bool removesFromService = false;   // a delete removes the item from the service (its own question)
    bool sameAccountByToken = false;   // two records are one account when their sign-in tokens match
    bool percentDecode = true;         // %NN in names is decoded after login as the record says
    bool retriesBareAddress = false;   // a refused login on a bare host is tried again with a path
    bool speaksSsh = false;            // SSH: host keys, a new login is a new connection
    const char* connectOption = "";    // the option the connect command is given ("SSL")

    // The service makes the links of the items: they arrive later.
    bool LinksFromService() const { return webLink == EWebLink::FromInfo || webLink == EWebLink::Shared; }
};

// A value of a hosted service that a setting may replace (a UserDefaults
// key and the value without the setting).
struct SServiceSetting {
    const char* key = nullptr;
    const char* fallback = nullptr;
};

// The fixed host and web address of a hosted service.
struct SServiceHost {
    SServiceSetting host{};
    SServiceSetting webAddress{};
    bool hostRemembered = false; // the editor remembers this host as the last typed address
    bool webIsHost = false;      // the web address is https:// and the host
};

// The address book's badge of a protocol.
struct SProtocolBadge {
    const char* key = nullptr;
    uint8_t red = 0, green = 0, blue = 0;
    const char* text = nullptr;
};

using ClientMakerFn = std::unique_ptr<ROzoClient> (*)();
using RecordFixUpFn = void (*)(CServerInfo& record);

struct SProtocol {
    int32_t number = 0;           // EServerProtocol
    int32_t kind = 0;             // EClientKind of its client
    const char* name = nullptr;   // in titles and messages ("FTPS")
    const char* title = nullptr;  // in the address book and the editor ("FTP with TLS")
    const char* scheme = nullptr; // of an address naming it on the command line ("ftps")
    int32_t defaultPort = 0;
    ClientMakerFn maker = nullptr;
    bool madeFromStart = true; // false: no client until start-up switches its maker on
    bool sendsNoop = false;    // an idle connection is kept alive with NOOP
    bool speaksFtp = false;    // FTP on the wire: raw commands, copies from server to server
    bool editable = false;     // the pane edits names in place
    bool duplicates = false;   // Duplicate copies files beside themselves on the server
    SServiceHost service{};
    SProtocolBadge badge{};
    SEditorTraits editor{};
    SCapabilities can{};
    RecordFixUpFn fixUp = nullptr; // what a record needs before its client connects
};

// The protocol of an address-book node naming another computer's published
// address book: no client and no row.
constexpr int32_t kPeerBookProtocol = PROTOCOL_AB_SERVER;

// Every row, in the order the protocol menus list them.
const std::vector<SProtocol>& Protocols();
// The row of a number, or null for a number without one.
const SProtocol* FindProtocol(int32_t number);
// The row of a number, or for a number without one the row of "any other
// server": served by the FTP client on port 21, titled "Server".
const SProtocol& ProtocolRow(int32_t number);
// What a pane on the protocol of a number can do.
const SCapabilities& CapabilitiesOf(int32_t number);
// The number of the row whose address scheme is scheme ("sftp"), or -1.
int32_t ProtocolOfScheme(const char* scheme);
// The record as its protocol's client needs it before connecting (the
// address a WebDAV client connects to, no upload permissions).
void FixUpRecord(CServerInfo& record);
