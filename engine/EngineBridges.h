#pragma once
// The engine's bridges to the application: preferences, a few application
// services and the platform folders it needs.
//
// The engine never links to the application. It asks everything through the
// plain functions below; they forward to the one installed IEngineProvider.
// The application installs its provider at start-up
// (InstallEngineProvider); tests install a fake one. With no provider
// installed the functions answer the defaults of IEngineProvider, which are
// the answers of a program with untouched preferences.
//
// All functions may be called from any thread. A provider must outlive its
// installation, and its answers must be safe to give from worker threads.

#include <netinet/in.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "foundation/PString.h"
#include "XString.h"

// Answers the engine's questions to the application. Every member has a
// default body: a provider overrides what it actually knows. Texts and paths
// are UTF-8 (a path's UTF-8 form is its file-system representation).
class IEngineProvider {
public:
    virtual ~IEngineProvider() = default;

    // --- Preferences (switches of the same names) ---
    virtual bool ShowHidden() const { return false; }
    virtual bool ShowAlias() const { return false; }
    virtual bool ResolveLinks() const { return false; }
    virtual bool DefPerm() const { return false; }
    virtual bool PresDate() const { return false; }
    virtual bool ForceAscii() const { return false; }
    virtual bool FollowLinks() const { return false; }
    virtual bool LocalLinks() const { return false; }
    virtual bool DSStore() const { return false; }
    // Fixed in this program; overridable so that tests can shorten retries.
    virtual bool PreCalcSize() const { return true; }
    virtual bool MakeDefAct() const { return false; }
    virtual bool OptTextFiles() const { return false; }
    virtual int ConnRetry() const { return 3; }
    virtual int ConnRetryDelay() const { return 20; } // seconds
    virtual int LineEnd() const { return 2; }         // 2: CR LF
    // Thousands separator of byte counts (one UTF-16 unit).
    virtual char16_t ThSep() const { return u' '; }
    // Name extensions transferred as text, and those opened after download.
    virtual std::string AsText() const { return {}; }
    virtual std::string DefActionFor() const { return {}; }
    // Four-character codes for downloaded text files.
    virtual uint32_t TxtCre() const { return 0; }
    virtual uint32_t TxtTyp() const { return 0; }
    // First character of the localised "ByteShort"; 'B' until it is known.
    virtual char16_t ByteUnitLetter() const { return u'B'; }

    // --- User defaults read by the engine ---
    virtual bool LinkErrors() const { return false; }                   // "linkErrors"
    virtual std::string DefaultS3HostNameSetting() const { return {}; } // "defaultS3HostName"
    // The storage service's own endpoint, used when the setting is empty.
    virtual std::string DefaultS3Endpoint() const { return "s3.amazonaws.com"; }

    // --- Application services ---
    // The path with symbolic links resolved (aliases do not exist here).
    // Default: the longest existing prefix resolved, the rest kept.
    virtual std::string ResolveSymlinksAndAliases(const std::string& path) const;
    // IPv4 address of the interface "en0", else "eth0". Default: none.
    virtual bool GetMyIPAddress(in_addr* address) const;
    // The user's own e-mail address. Default: none (empty).
    virtual std::string UserEmail() const { return {}; }
    // Mode bits of a ten-character permission text (see PermCodeOfText).
    virtual uint16_t PermCode(const char* text) const;
    // Ten-character permission text of a mode (see PermTextOfMode).
    virtual std::string PermString(uint16_t mode) const;
    // MIME type registered for the path's extension; "binary/octet-stream"
    // when there is none. Default: always "binary/octet-stream".
    virtual std::string MimeTypeForPath(const std::string& path) const;

    // --- Platform ---
    // The user's caches folder ($XDG_CACHE_HOME, else ~/.cache), created when
    // missing; empty when there is none.
    virtual std::string CachesFolder() const;
    // Empties the general pasteboard. Default: nothing (no desktop).
    virtual void ClearGeneralPasteboard() {}
};

// Installs the provider (nullptr restores the defaults) and returns the one
// installed before. The caller keeps ownership.
IEngineProvider* InstallEngineProvider(IEngineProvider* provider);
// The installed provider, or the built-in default one; never null.
IEngineProvider& GetEngineProvider();

// Pure helpers behind the default permission answers.
// A text shorter than 9 characters gives 0; otherwise the nine characters
// after the type character set the bits 0400 down to 0001 where they are one
// of r, w, x, e (any case).
uint16_t PermCodeOfText(const char* text);
// The type letter ('d' folder, 'l' link, 'c', 'b', 'p', 's', '-' otherwise)
// followed by three rwx triples, '-' for clear bits.
std::string PermTextOfMode(uint16_t mode);

// --- Preference bridges ---
bool PrefShowHidden();
bool PrefShowAlias();
bool PrefResolveLinks();
bool PrefDefPerm();
bool PrefPresDate();
bool PrefPreCalcSize();
bool PrefMakeDefAct();
bool PrefForceAscii();
int PrefConnRetry();
int PrefConnRetryDelay();
char16_t PrefThSep();
bool PrefFollowLinks();
bool PrefLocalLinks();
bool PrefDSStore();
bool PrefLinkErrors();
bool PrefLineEndIsCRLF();
XString PrefAsText();
XString PrefDefActionFor();
uint32_t PrefTxtCre();
uint32_t PrefTxtTyp();
bool PrefOptTextFiles();
char16_t GetByteUnitLetter();
// Fixed answers.
bool PrefFalse();
int GetFolderTransferMode(); // always 2

// --- Application service bridges ---
// Platform strings (PStringRef) are null when there is no answer.
PStringRef ResolveSymlinksAndAliasesOfPath(const char* path);
bool GetMyIPAddress(in_addr* address);
PStringRef GetUserEmail();
uint16_t GetPermCode(const char* text);
// Ten-character permission text; a value of its own, nothing shared.
XString GetPermString(uint16_t mode);
// The path's file-system representation into the buffer of maxLen bytes
// (terminator included); false for no path or when it does not fit.
bool NSPathToUnix(const PStringRef& path, char* buffer, size_t maxLen);
PStringRef GetMimeTypeForPath(const PStringRef& path);

// --- Platform bridges ---
// Our private temporary folder: "<caches>/Tarvo FTP/Temporary", mode 0700,
// created when missing; the empty text when it cannot be made. Make files in
// it with mkstemp or mkdtemp.
XString GetTemporaryFolderPath();
void ClearGeneralPasteboard();
// Local path rules: '/tmp/a.txt' -> 'a.txt' and '/tmp'; '/tmp/' -> 'tmp';
// '/' -> '/' and '/'; 'a.txt' -> 'a.txt' and ''. Null for a null path.
PStringRef CopyLastPathComponent(const PStringRef& path);
PStringRef CopyPathByDeletingLastComponent(const PStringRef& path);
// "<caches>/Tarvo FTP/Offline". With newTemp a new private folder
// "moktXXXXXX" inside it (the offline folder must exist already); without,
// the offline folder itself, created with its parents when missing. The empty
// text on any failure.
XString GetOfflineCacheFolder(bool newTemp);
// False for a null or empty path; true when nothing is there; otherwise
// removes the item (a folder with its contents) and tells whether it went.
bool RemovePathIfExists(const char* path);
// The user default "defaultS3HostName", or the service's default endpoint
// when that is missing or empty.
XString GetDefaultS3HostName();
