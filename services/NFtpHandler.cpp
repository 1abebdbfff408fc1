/*
 * Hands the ftp scheme to this program and back, remembering the previous handler in one user
 * defaults entry. Set turns on or off into an id for duti_handler_set, which converts the strings
 * and picks SwitchOn or SwitchOff; these end in SetURLSchemeHandler, or in a reset when no
 * application is left to name. Current reads the other way, through ShowHandlersFor. The 1 and -1
 * of SetURLSchemeHandler are folded into 2 on the way up, so the finer reason appears only on
 * standard error.
 */
#include "NFtpHandler.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

#include "NAppHelp.h"
#include "UserDefaults.h"

using tarvo::foundation::DesktopApps;
using tarvo::foundation::SDesktopApp;
using tarvo::foundation::UserDefaults;

namespace {

constexpr const char* kScheme = "ftp";

UserDefaults& DefaultsOr(UserDefaults* defaults)
{
    return defaults ? *defaults : UserDefaults::Standard();
}

std::string Utf8(const PStringRef& text)
{
    // A null string comes out empty, which callers treat like an empty id or scheme.
    std::string out;
    if (text) PUTF16ToUTF8(*text, out);
    return out;
}

bool WeHandle(const std::string& scheme)
{
    const std::optional<SDesktopApp> now = DesktopApps::DefaultForUriScheme(scheme);
    return now && NFtpHandler::IsOurs(now->id);
}

// Us on: the handler before us is kept, unless it is us.
int SwitchOn(const PStringRef& id, const PStringRef& scheme, UserDefaults& defaults)
{
    const std::optional<SDesktopApp> before = DesktopApps::DefaultForUriScheme(Utf8(scheme));
    // With no handler before us, an entry left from an earlier switch is removed, or switching off
    // would bring back the wrong application. If we are the handler already, the entry stays:
    // storing our own id would make switching off choose us again.
    if (!before)
        defaults.Remove(NFtpHandler::kEarlierHandlerKey);
    else if (!NFtpHandler::IsOurs(before->id))
        defaults.SetString(NFtpHandler::kEarlierHandlerKey, before->id);
    // Written out before the desktop changes, so the earlier handler is on record by the time it
    // is replaced.
    defaults.Synchronize();
    return SetURLSchemeHandler(id, scheme) == 0 ? 0 : 2;
}

// Us off, in favour of the kept handler, else of the one named, else of the
// desktop's default.
int SwitchOff(const std::string& named, const PStringRef& scheme, UserDefaults& defaults)
{
    const std::string type = Utf8(scheme);
    // When another application holds the scheme there is nothing to give back; this counts as
    // success and leaves the kept entry alone.
    if (!WeHandle(type)) return 0;
    std::string next = defaults.String(NFtpHandler::kEarlierHandlerKey);
    defaults.Remove(NFtpHandler::kEarlierHandlerKey);
    defaults.Synchronize();
    // A kept handler that has since been uninstalled is passed over for the named id. Set(false)
    // names the empty id, so in that case the scheme is reset.
    if (next.empty() || !DesktopApps::Find(next)) next = named;
    if (next.empty()) {
        DesktopApps::ResetUriScheme(type);
        return 0;
    }
    PStringRef id;
    if (c2cf(next.c_str(), &id) != 0) return 2;
    return SetURLSchemeHandler(id, scheme) == 0 ? 0 : 2;
}

} // namespace

std::optional<SDesktopApp> NFtpHandler::Current()
{
    // ShowHandlersFor takes no size, so the buffer must have kHandlerBufferSize bytes.
    char id[kHandlerBufferSize] = {};
    if (ShowHandlersFor(kScheme, false, id) != 0) return std::nullopt;
    std::optional<SDesktopApp> app = DesktopApps::Find(id);
    if (!app) app = SDesktopApp{id, id, {}, false, {}}; // named by its id only
    return app;
}

bool NFtpHandler::IsOurs(const std::string& id)
{
    return strcasecmp(id.c_str(), NAppHelp::BoundleInfoFor("CFBundleIdentifier").c_str()) == 0;
}

int NFtpHandler::Set(bool on, UserDefaults* defaults)
{
    // The empty id is how off is expressed to duti_handler_set.
    const std::string id = on ? NAppHelp::BoundleInfoFor("CFBundleIdentifier") : std::string();
    return duti_handler_set(id.c_str(), kScheme, nullptr, defaults);
}

// On failure *out is left untouched, so the status must be checked before the string is used.
int c2cf(const char* text, PStringRef* out)
{
    if (text == nullptr) {
        std::fprintf(stderr, "%s: null C String\n", "c2cf");
        return -1;
    }
    std::u16string converted;
    if (!PUTF8ToUTF16(text, converted)) {
        std::fprintf(stderr, "Failed to convert C string to CFStringRef\n");
        return -1;
    }
    *out = std::make_shared<const std::u16string>(std::move(converted));
    return 0;
}

int cf2c(const PStringRef& text, char* buffer, size_t size)
{
    if (!text) {
        std::fprintf(stderr, "%s: null CFStringRef\n", "cf2c");
        return -1;
    }
    std::string converted;
    // An equal size is refused too, because the terminator needs a byte: 1023 bytes fit a buffer
    // of 1024, 1024 do not.
    if (!PUTF16ToUTF8(*text, converted) || converted.size() >= size) {
        std::fprintf(stderr, "Failed to convert CFStringRef to C String\n");
        return -1;
    }
    std::memcpy(buffer, converted.c_str(), converted.size() + 1);
    return 0;
}

int SetURLSchemeHandler(const PStringRef& bundleId, const PStringRef& scheme)
{
    const std::string id = Utf8(bundleId);
    const std::string type = Utf8(scheme);
    std::string error;
    if (DesktopApps::SetDefaultForUriScheme(id, type, &error)) return 0;
    // Looked up only after a failure, to tell an application that is not installed (-1) from a
    // change that failed for another reason (1).
    const int status = DesktopApps::Find(id) ? 1 : -1;
    std::fprintf(stderr, "failed to set %s as handler for %s:// (error %d)\n",
                 id.empty() ? "bundle_id" : id.c_str(), type.empty() ? "url_scheme" : type.c_str(), status);
    return status;
}

int duti_handler_set(const char* bundleId, const char* type, const char* role, UserDefaults* defaults)
{
    if (role != nullptr) return 2;
    PStringRef id, scheme;
    if (c2cf(bundleId, &id) != 0) return 2;
    if (c2cf(type, &scheme) != 0) return 1;
    UserDefaults& store = DefaultsOr(defaults);
    // The empty id is kept away from IsOurs, which would match it if the program's own identifier
    // came back empty.
    if (*bundleId != '\0' && NFtpHandler::IsOurs(bundleId)) return SwitchOn(id, scheme, store);
    return SwitchOff(bundleId, scheme, store);
}

int ShowHandlersFor(const char* type, bool /*all*/, char* buffer)
{
    PStringRef converted;
    if (type == nullptr) {
        std::fprintf(stderr, "Invalid UTI.\n");
        return 2;
    }
    if (c2cf(type, &converted) != 0) return 2;
    // A MIME type first; a bare word is a URL scheme only.
    std::optional<SDesktopApp> app;
    if (std::strchr(type, '/') != nullptr) app = DesktopApps::DefaultForContentType(type);
    // Also reached when a type with a slash has no content handler, so it is then tried as a
    // scheme.
    if (!app) app = DesktopApps::DefaultForUriScheme(type);
    if (!app) {
        std::fprintf(stderr, "%s: no default handler\n", type);
        return 1;
    }
    PStringRef id;
    if (c2cf(app->id.c_str(), &id) != 0) return 2;
    if (buffer == nullptr) {
        std::printf("%s\n", app->id.c_str());
        return 0;
    }
    // The id goes through a local buffer first, so one that is too long leaves the caller's buffer
    // as it was.
    char answer[kHandlerBufferSize];
    if (cf2c(id, answer, sizeof answer) != 0) return 2;
    std::memcpy(buffer, answer, std::strlen(answer) + 1);
    return 0;
}
