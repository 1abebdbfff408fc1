#pragma once
// Real WebDAV servers started on 127.0.0.1 for the tests: Apache 2 with mod_dav
// (Basic or Digest, optionally HTTPS through mod_ssl), lighttpd with
// mod_webdav, and nginx with its dav module and the dav-ext module (Basic
// only; it answers MKCOL of a path without a trailing "/" with 409).
//
// Each WebDavPeer runs its own server process on a free port with its own
// configuration, password file, lock database and data folder in temporary
// folders, and stops it by its process id at the end. The servers run their
// workers as www-data, so the files the helpers below make are handed to that
// account. Starting a server needs root (it drops to www-data); Available()
// says why a server cannot run, for GTEST_SKIP.
//
//   WebDavPeer peer(WebDavPeerKind::Apache);
//   std::string why;
//   if (!WebDavPeer::Available(peer.kind(), &why)) GTEST_SKIP() << why;
//   ASSERT_TRUE(peer.Start()) << peer.Error();
//   peer.WriteFile("a.txt", "hello");                  // appears as /a.txt
//   client connects to peer.Url() with peer.User() and peer.Password()

#include <sys/types.h>

#include <string>

#include "PeerUtil.h"

namespace tarvo::test {

enum class WebDavPeerKind { Apache, Lighttpd, Nginx };
enum class WebDavAuth { None, Basic, Digest };

struct WebDavPeerOptions {
    WebDavAuth auth = WebDavAuth::Basic;
    // HTTPS with this certificate chain and key (Apache only).
    std::string certFile;
    std::string keyFile;
    // Appended to the server's configuration (Apache only).
    std::string extraConfig;
};

class WebDavPeer {
public:
    explicit WebDavPeer(WebDavPeerKind kind);
    ~WebDavPeer(); // Stop()
    WebDavPeer(const WebDavPeer&) = delete;
    WebDavPeer& operator=(const WebDavPeer&) = delete;

    static const char* KindName(WebDavPeerKind kind);
    static bool Available(WebDavPeerKind kind, std::string* why);

    // Starts the server and waits (polling, bounded) until it answers on its port.
    bool Start(const WebDavPeerOptions& options = {});
    void Stop();

    WebDavPeerKind kind() const { return kind_; }
    const std::string& Error() const { return error_; }
    int Port() const { return port_; }
    // "http://127.0.0.1:<port>" (https with a certificate).
    std::string Url() const;
    const std::string& User() const { return user_; }
    const std::string& Password() const { return password_; }
    const std::string& Realm() const { return realm_; }
    std::string LogText() const;

    // The folder the server shows as "/".
    const std::string& RootDir() const { return root_.path(); }
    bool WriteFile(const std::string& relPath, const std::string& content) const;
    bool MakeDir(const std::string& relPath) const;
    std::string ReadFile(const std::string& relPath) const { return ReadTextFile(RootDir() + "/" + relPath); }
    bool Exists(const std::string& relPath) const;

private:
    bool SpawnOnFreePort(const WebDavPeerOptions& options, bool* died);
    bool WriteApacheConfig(const WebDavPeerOptions& options);
    bool WriteLighttpdConfig(const WebDavPeerOptions& options);
    bool WriteNginxConfig(const WebDavPeerOptions& options);
    bool WritePasswordFile(WebDavAuth auth);
    bool HandOver(const std::string& path) const;

    WebDavPeerKind kind_;
    TempDir work_{"tarvo-dav"};     // configuration, logs, pid, locks
    TempDir root_{"tarvo-davroot"}; // the served folder
    std::string error_;
    std::string user_ = "davtester";
    std::string password_ = "Dav-loopback-1";
    std::string realm_ = "tarvo-dav";
    bool tls_ = false;
    pid_t pid_ = -1;
    int port_ = 0;
};

} // namespace tarvo::test
