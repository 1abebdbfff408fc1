#pragma once
// The desktop's handler of ftp links, through GIO: which application opens
// them, and making this program that application or giving the choice back.
//
//   std::optional<SDesktopApp> now = NFtpHandler::Current(); // id, name, icon
//   NFtpHandler::Set(true);  // this program opens ftp links
//   NFtpHandler::Set(false); // the handler before us again
//
// Below it the plain functions of the shell, with UTF-8 C strings at the
// interface; failures go to standard error and come back as a status.
#include <cstddef>
#include <optional>
#include <string>

#include "DesktopApps.h"
#include "PString.h"

namespace tarvo::foundation {
class UserDefaults;
}

class NFtpHandler {
public:
    // Where the handler before us is kept while we are the handler.
    static constexpr const char* kEarlierHandlerKey = "ftpHandlerBefore";

    // The application that opens ftp links now; none when no application does.
    static std::optional<tarvo::foundation::SDesktopApp> Current();
    // Whether the desktop id is this program's (compared ignoring case).
    static bool IsOurs(const std::string& id);
    // On: this program opens ftp links, and the handler before it is kept.
    // Off (only while this program is the handler): the kept handler again
    // when it is still installed, else our choice is taken away and the
    // desktop's default applies. 0 when the desktop took it or nothing had
    // to change, else 2. defaults null: the program's user defaults.
    static int Set(bool on, tarvo::foundation::UserDefaults* defaults = nullptr);
};

// The size of the buffer ShowHandlersFor writes into.
constexpr size_t kHandlerBufferSize = 1024;

// UTF-8 into a platform string; 0, or -1 (and a message) for a null or
// ill-formed string.
int c2cf(const char* text, PStringRef* out);
// A platform string as UTF-8 with its terminator into the buffer; 0, or -1
// (and a message) for a null string or one that does not fit.
int cf2c(const PStringRef& text, char* buffer, size_t size);
// Makes the application of the desktop id the default of the URL scheme;
// the desktop's status (0 success; -1 the application is not installed).
int SetURLSchemeHandler(const PStringRef& bundleId, const PStringRef& scheme);
// With no role the type is a URL scheme. Our own id switches us on (see
// NFtpHandler::Set); any other id switches us off, and while we are the
// handler the kept handler comes back, else the application of that id,
// else (the empty id) the desktop's default. 0 when the desktop took it or
// nothing had to change; 2 for a bad id, an unknown application or a role
// (roles are not kept here); 1 for a bad scheme.
int duti_handler_set(const char* bundleId, const char* type, const char* role,
                     tarvo::foundation::UserDefaults* defaults = nullptr);
// The desktop id of the default handler of the type (a MIME type, else a URL
// scheme) into the buffer of kHandlerBufferSize bytes, or on standard output
// with no buffer. 0 found; 1 none (the buffer is left as it was); 2 a null
// type or an id that does not fit. all is not used.
int ShowHandlersFor(const char* type, bool all, char* buffer);
