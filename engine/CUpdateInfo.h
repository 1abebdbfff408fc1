#pragma once
// CUpdateInfo: the version file of the update folder, "<version>:<installer
// name>:<installer SHA-256 in hex>[:<installer length in bytes>]", and the
// checks before anything in it is used: the file's Ed25519 signature against
// the maker's public key, the installer's name as one plain file name, and
// the version comparison. Files without the length stay readable.
#include <cstdint>
#include <string>
#include <string_view>

struct SUpdateInfo {
    std::string iVersion;  // at most 11 characters
    std::string iFileName; // at most 255 characters, one plain file name
    std::string iSha256;   // 64 lower-case hex digits
    int64_t iSize = -1;    // the installer's length in bytes, -1 when the file does not give it
};

namespace CUpdateInfo {

constexpr size_t kMaxFile = 1023;
constexpr size_t kMaxVersion = 11;
constexpr size_t kMaxName = 255;

// Parses the file's first kMaxFile bytes. False when a field is missing, the
// name is no plain file name, the checksum is no SHA-256 or a length is
// given that is no decimal number of at most 18 digits.
bool Parse(std::string_view text, SUpdateInfo& info);
// One path component: not empty, no "/", no control characters, no leading ".".
bool IsPlainFileName(std::string_view name);
// The first five characters of each version read as a signed integer
// (leading digits, none gives 0); true when the server's is greater.
bool IsNewer(std::string_view serverVersion, std::string_view installedVersion);
int VersionNumber(std::string_view version);
// True when signature is a valid Ed25519 signature of data by the key in
// publicKeyPem ("-----BEGIN PUBLIC KEY-----").
bool VerifySignature(std::string_view data, std::string_view signature, std::string_view publicKeyPem);

} // namespace CUpdateInfo
