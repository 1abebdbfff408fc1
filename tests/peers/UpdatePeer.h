#pragma once
// An update folder served over HTTPS by Apache (WebDavPeer without
// authentication, a certificate of the shared TestCA), with an Ed25519 key
// pair made by the openssl tool; the version file is signed with
// "openssl pkeyutl -sign -rawin".
//
//   UpdatePeer peer;
//   if (!peer.Available(&why)) GTEST_SKIP() << why;
//   ASSERT_TRUE(peer.Start()) << peer.Error();
//   ASSERT_TRUE(peer.Publish(UpdateRelease()));      // version 42000, signed
//   fetch peer.FolderUrl() + "updateDodo.ver", trusting peer.CAFile(), checking with peer.PublicKeyPem()
#include <cstdint>
#include <string>

#include "PeerUtil.h"
#include "WebDavPeer.h"

namespace tarvo::test {

struct UpdateRelease {
    std::string version = "42000";
    std::string installer = "tarvo-ftp-42000.tar.gz";
    std::string content = "the new version";
    std::string notes = "{\\rtf1\\ansi {\\fonttbl\\f0 Helvetica;}\\f0 Faster uploads.\\par Fewer clicks.}";
    std::string sha256; // empty: the content's
    int64_t size = -1;  // the installer's length as the version file gives it; -1: not given
    bool sign = true;
    std::string versionFile; // empty: "<version>:<installer>:<sha256>[:<size>]\n"
};

class UpdatePeer {
public:
    UpdatePeer();
    static bool Available(std::string* why);
    bool Start(const std::string& extraConfig = "");
    const std::string& Error() const { return error_; }

    // "https://127.0.0.1:<port>/upd/"; installers live in its parent.
    std::string FolderUrl() const { return server_.Url() + "/upd/"; }
    std::string BaseUrl() const { return server_.Url(); }
    std::string CAFile() const;
    const std::string& PublicKeyPem() const { return publicPem_; }
    // A second key pair's public key, which signed nothing.
    const std::string& OtherPublicKeyPem() const { return otherPem_; }

    bool Publish(const UpdateRelease& release);
    // Writes a file below the served root.
    bool Write(const std::string& relPath, const std::string& content) const;
    // Signs relPath with the key into relPath + ".sig".
    bool Sign(const std::string& relPath) const;
    static std::string Sha256Hex(const std::string& data);

    WebDavPeer& Server() { return server_; }

private:
    bool MakeKey(const std::string& name, std::string* publicPem);
    WebDavPeer server_{WebDavPeerKind::Apache};
    TempDir keys_{"tarvo-updkeys"};
    std::string publicPem_, otherPem_;
    std::string error_;
};

} // namespace tarvo::test
