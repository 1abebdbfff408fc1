/*
 * Judges a server's host key against a stored list of known hosts, adds keys to that list, and
 * turns hashes and key types into text. Check and Add each load the whole file afresh into a
 * libssh2 collection, so an object holds no state but the path. Check asks libssh2 first and then
 * scans the entries itself; Add puts the new key into the loaded collection and writes all of it
 * back. The two share the form of an entry's name, which must stay the same on both sides.
 */
#include "sftp/SshKnownHosts.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <mutex>
#include <vector>

#include "PropertyList.h"
#include "XdgFolders.h"

namespace {

// One writer at a time for the whole process.
std::mutex gWriteLock;

struct KnownHostsFree {
    void operator()(LIBSSH2_KNOWNHOSTS* hosts) const { libssh2_knownhost_free(hosts); }
};
using KnownHostsPtr = std::unique_ptr<LIBSSH2_KNOWNHOSTS, KnownHostsFree>;

// The guarded cases exist only where the libssh2 headers define these key types; elsewhere such a
// key falls to KEY_UNKNOWN. KeyTypeName has the same guards, so a new type belongs in both
// switches.
int KnownHostKeyBits(int hostKeyType)
{
    switch (hostKeyType) {
    case LIBSSH2_HOSTKEY_TYPE_RSA:
        return LIBSSH2_KNOWNHOST_KEY_SSHRSA;
    case LIBSSH2_HOSTKEY_TYPE_DSS:
        return LIBSSH2_KNOWNHOST_KEY_SSHDSS;
#ifdef LIBSSH2_HOSTKEY_TYPE_ECDSA_256
    case LIBSSH2_HOSTKEY_TYPE_ECDSA_256:
        return LIBSSH2_KNOWNHOST_KEY_ECDSA_256;
    case LIBSSH2_HOSTKEY_TYPE_ECDSA_384:
        return LIBSSH2_KNOWNHOST_KEY_ECDSA_384;
    case LIBSSH2_HOSTKEY_TYPE_ECDSA_521:
        return LIBSSH2_KNOWNHOST_KEY_ECDSA_521;
#endif
#ifdef LIBSSH2_HOSTKEY_TYPE_ED25519
    case LIBSSH2_HOSTKEY_TYPE_ED25519:
        return LIBSSH2_KNOWNHOST_KEY_ED25519;
#endif
    default:
        return LIBSSH2_KNOWNHOST_KEY_UNKNOWN;
    }
}

std::string EntryName(const std::string& host, int port)
{
    return port == 22 ? host : "[" + host + "]:" + std::to_string(port);
}

// Reads the file into a new collection; false when it exists but cannot be read.
bool Load(LIBSSH2_SESSION* session, const std::string& path, KnownHostsPtr& hosts)
{
    hosts.reset(libssh2_knownhost_init(session));
    if (!hosts) return false;
    // The first use has no file yet, which leaves an empty collection and counts as success.
    // readfile returns the number of entries or a negative error, so an empty file passes too,
    // while an unreadable one makes Check answer Failed and not Unknown.
    if (access(path.c_str(), F_OK) != 0) return true;
    return libssh2_knownhost_readfile(hosts.get(), path.c_str(), LIBSSH2_KNOWNHOST_FILE_OPENSSH) >= 0;
}

} // namespace

SshKnownHosts::EVerdict SshKnownHosts::Check(LIBSSH2_SESSION* session, const std::string& host, int port,
                                             const char* key, size_t length, int keyType) const
{
    KnownHostsPtr hosts;
    if (!Load(session, iPath, hosts)) return EVerdict::Failed;
    const int typeMask =
        LIBSSH2_KNOWNHOST_TYPE_PLAIN | LIBSSH2_KNOWNHOST_KEYENC_RAW | KnownHostKeyBits(keyType);
    struct libssh2_knownhost* found = nullptr;
    const int result =
        libssh2_knownhost_checkp(hosts.get(), host.c_str(), port, key, length, typeMask, &found);
    switch (result) {
    case LIBSSH2_KNOWNHOST_CHECK_MATCH:
        return EVerdict::Match;
    case LIBSSH2_KNOWNHOST_CHECK_MISMATCH:
        return EVerdict::Changed;
    case LIBSSH2_KNOWNHOST_CHECK_NOTFOUND:
        break;
    default:
        return EVerdict::Failed;
    }
    // A remembered key of another type for this host counts as a change too.
    const std::string name = EntryName(host, port);
    struct libssh2_knownhost* entry = nullptr;
    // libssh2 can answer NOTFOUND when the host is listed only with a key of another type, such as
    // a stored ssh-rsa key against an offered ssh-ed25519 one. The walk starts from a null entry
    // and ends when get returns nonzero. An entry whose host is stored only as a hash has a null
    // name, hence the test before comparing.
    while (libssh2_knownhost_get(hosts.get(), &entry, entry) == 0) {
        if (entry->name != nullptr && name == entry->name) return EVerdict::Changed;
    }
    return EVerdict::Unknown;
}

bool SshKnownHosts::Add(LIBSSH2_SESSION* session, const std::string& host, int port, const char* key,
                        size_t length, int keyType) const
{
    // Held from the load to the write. Otherwise two calls could read the same file, and the later
    // write would lose the key the earlier one added.
    std::lock_guard<std::mutex> guard(gWriteLock);
    KnownHostsPtr hosts;
    if (!Load(session, iPath, hosts)) return false;
    const std::string name = EntryName(host, port);
    const int typeMask =
        LIBSSH2_KNOWNHOST_TYPE_PLAIN | LIBSSH2_KNOWNHOST_KEYENC_RAW | KnownHostKeyBits(keyType);
    if (libssh2_knownhost_addc(hosts.get(), name.c_str(), nullptr, key, length, nullptr, 0, typeMask,
                               nullptr) != 0)
        return false;
    // Each entry's line, gathered and written in one atomic step.
    std::string text;
    struct libssh2_knownhost* entry = nullptr;
    std::vector<char> line(16384);
    while (libssh2_knownhost_get(hosts.get(), &entry, entry) == 0) {
        size_t written = 0;
        if (libssh2_knownhost_writeline(hosts.get(), entry, line.data(), line.size(), &written,
                                        LIBSSH2_KNOWNHOST_FILE_OPENSSH) == 0)
            text.append(line.data(), written);
    }
    // "/a/b/hosts" gives "/a/b"; a file directly under "/" gives an empty text, and no folder has
    // to be made.
    const std::string folder = iPath.substr(0, iPath.find_last_of('/'));
    if (!folder.empty() && !tarvo::foundation::XdgFolders::MakeFolders(folder)) return false;
    return tarvo::foundation::PropertyList::WriteFileAtomically(iPath, text, 0600);
}

std::string SshKnownHosts::FingerprintText(const char* sha256)
{
    if (sha256 == nullptr) return "SHA256:?";
    unsigned char encoded[64] = {0};
    // sha256 must point to 32 raw bytes, not to text. They encode to 44 characters and a final
    // zero, which fit the buffer; one of the 44 is the '=' removed below, leaving 43.
    const int n = EVP_EncodeBlock(encoded, reinterpret_cast<const unsigned char*>(sha256), 32);
    std::string text(reinterpret_cast<char*>(encoded), n > 0 ? static_cast<size_t>(n) : 0);
    while (!text.empty() && text.back() == '=')
        text.pop_back();
    return "SHA256:" + text;
}

std::string SshKnownHosts::KeyTypeName(int hostKeyType)
{
    switch (hostKeyType) {
    case LIBSSH2_HOSTKEY_TYPE_RSA:
        return "ssh-rsa";
    case LIBSSH2_HOSTKEY_TYPE_DSS:
        return "ssh-dss";
#ifdef LIBSSH2_HOSTKEY_TYPE_ECDSA_256
    case LIBSSH2_HOSTKEY_TYPE_ECDSA_256:
        return "ecdsa-sha2-nistp256";
    case LIBSSH2_HOSTKEY_TYPE_ECDSA_384:
        return "ecdsa-sha2-nistp384";
    case LIBSSH2_HOSTKEY_TYPE_ECDSA_521:
        return "ecdsa-sha2-nistp521";
#endif
#ifdef LIBSSH2_HOSTKEY_TYPE_ED25519
    case LIBSSH2_HOSTKEY_TYPE_ED25519:
        return "ssh-ed25519";
#endif
    default:
        return "unknown";
    }
}
