#pragma once
// One row per protocol number (EServerProtocol): its client kind, names,
// default port, client maker and what the server editor and quick connect
// offer for it. Adding a protocol means its client folder and one row here.
#include <cstdint>
#include <memory>
#include <vector>

class ROzoClient;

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
};

// The address book's badge of a protocol.
struct SProtocolBadge {
    const char* key = nullptr;
    uint8_t red = 0, green = 0, blue = 0;
    const char* text = nullptr;
};

using ClientMakerFn = std::unique_ptr<ROzoClient> (*)();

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
};

// Every row, in the order the protocol menus list them.
const std::vector<SProtocol>& Protocols();
// The row of a number, or null for a number without one.
const SProtocol* FindProtocol(int32_t number);
// The row of a number, or for a number without one the row of "any other
// server": served by the FTP client on port 21, titled "Server".
const SProtocol& ProtocolRow(int32_t number);
