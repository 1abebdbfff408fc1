#pragma once
// The SFTP client's own known-hosts file, in OpenSSH's format, read and
// written through libssh2's known-host interface. An entry names the host as
// OpenSSH does: "host" for port 22, "[host]:port" otherwise.
//
//   SshKnownHosts hosts(path);
//   switch (hosts.Check(session, "example.org", 22, key, length, type)) { ... }
//   hosts.Add(session, "example.org", 22, key, length, type);   // after the user said yes
#include <libssh2.h>

#include <string>

class SshKnownHosts {
public:
    enum class EVerdict { Match, Unknown, Changed, Failed };

    explicit SshKnownHosts(std::string path) : iPath(std::move(path)) {}

    // A missing file knows no host; a file that cannot be read is Failed.
    EVerdict Check(LIBSSH2_SESSION* session, const std::string& host, int port, const char* key,
                   size_t length, int keyType) const;
    // Adds the key and writes the file (mode 0600) atomically.
    bool Add(LIBSSH2_SESSION* session, const std::string& host, int port, const char* key, size_t length,
             int keyType) const;

    // "SHA256:" and the unpadded base64 of the 32 hash bytes, as OpenSSH shows it.
    static std::string FingerprintText(const char* sha256);
    // "ssh-ed25519", "ecdsa-sha2-nistp256", "ssh-rsa", ...
    static std::string KeyTypeName(int hostKeyType);

private:
    std::string iPath;
};
