/*
 * Runs Apache, lighttpd or nginx as a WebDAV server on 127.0.0.1. Start checks the options,
 * prepares the folders and passes SpawnOnFreePort to StartOnFreePort. A try picks a port, writes
 * the password file and the configuration for the chosen server, spawns it and waits until it
 * listens. The configuration writers read port_ and tls_, so both must be set before them. The
 * servers work as www-data, which is why folders and served files are handed over to that account.
 */
#include "WebDavPeer.h"

#include <openssl/evp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

namespace tarvo::test {
namespace {

const char* const kApache = "/usr/sbin/apache2";
const char* const kApacheModules = "/usr/lib/apache2/modules";
const char* const kLighttpd = "/usr/sbin/lighttpd";
const char* const kLighttpdModules = "/usr/lib/lighttpd";
const char* const kNginx = "/usr/sbin/nginx";
const char* const kNginxDavExt = "/usr/lib/nginx/modules/ngx_http_dav_ext_module.so";
const char* const kServerUser = "www-data";

std::string Hex(const unsigned char* data, unsigned length)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    for (unsigned i = 0; i < length; ++i) {
        // High half first, then low: the byte 167 gives 167 >> 4 = 10 and 167 & 15 = 7, so "a7".
        out += kDigits[data[i] >> 4];
        out += kDigits[data[i] & 15];
    }
    return out;
}

std::string Md5Hex(const std::string& text)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr);
    return Hex(digest, length);
}

std::string Sha1Base64(const std::string& text)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha1(), nullptr);
    // Base64 turns each 3 bytes, or a remainder, into 4 characters: SHA-1's 20 bytes make 7
    // groups, 28 characters, and with the closing zero byte they fit well into 64.
    unsigned char encoded[64] = {0};
    EVP_EncodeBlock(encoded, digest, static_cast<int>(length));
    return reinterpret_cast<const char*>(encoded);
}

bool ServerAccount(uid_t* uid, gid_t* gid)
{
    // getpwnam returns storage that a later call may overwrite, so the ids are copied out at once.
    // uid and gid stay untouched when the account does not exist.
    const passwd* pw = getpwnam(kServerUser);
    if (pw == nullptr) return false;
    *uid = pw->pw_uid;
    *gid = pw->pw_gid;
    return true;
}

} // namespace

WebDavPeer::WebDavPeer(WebDavPeerKind kind) : kind_(kind) {}

WebDavPeer::~WebDavPeer()
{
    Stop();
}

const char* WebDavPeer::KindName(WebDavPeerKind kind)
{
    switch (kind) {
    case WebDavPeerKind::Apache:
        return "apache";
    case WebDavPeerKind::Lighttpd:
        return "lighttpd";
    case WebDavPeerKind::Nginx:
        break;
    }
    return "nginx";
}

bool WebDavPeer::Available(WebDavPeerKind kind, std::string* why)
{
    // nginx is the starting choice and the other two replace it. The program and the module that
    // adds WebDAV are checked separately, since they can be installed apart.
    std::string program = kNginx;
    std::string module = kNginxDavExt;
    if (kind == WebDavPeerKind::Apache) {
        program = kApache;
        module = std::string(kApacheModules) + "/mod_dav_fs.so";
    } else if (kind == WebDavPeerKind::Lighttpd) {
        program = kLighttpd;
        module = std::string(kLighttpdModules) + "/mod_webdav.so";
    }
    uid_t uid = 0;
    gid_t gid = 0;
    if (access(program.c_str(), X_OK) != 0) {
        *why = program + " is not installed";
        return false;
    }
    if (access(module.c_str(), R_OK) != 0) {
        *why = module + " is not installed";
        return false;
    }
    // Root is needed twice: to give files to www-data, and for the server to switch its workers to
    // that account.
    if (geteuid() != 0 || !ServerAccount(&uid, &gid)) {
        *why = "the WebDAV servers need root and the www-data account";
        return false;
    }
    return true;
}

std::string WebDavPeer::Url() const
{
    // Both parts come from the latest Start, which picks a new port, so a URL kept from before a
    // restart is out of date.
    return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}

std::string WebDavPeer::LogText() const
{
    // The three configurations all name this file as their error log, so one path serves every
    // kind.
    return ReadTextFile(work_.File("run/error.log"));
}

bool WebDavPeer::HandOver(const std::string& path) const
{
    uid_t uid = 0;
    gid_t gid = 0;
    // lchown changes a symbolic link itself and not what it points to, so a link placed in the
    // served folder cannot pass on the ownership of a file outside.
    return ServerAccount(&uid, &gid) && lchown(path.c_str(), uid, gid) == 0;
}

bool WebDavPeer::WriteFile(const std::string& relPath, const std::string& content) const
{
    const std::string path = RootDir() + "/" + relPath;
    // The file is created by root; www-data must own it before a client can change it through the
    // server.
    return WriteTextFile(path, content) && HandOver(path);
}

bool WebDavPeer::MakeDir(const std::string& relPath) const
{
    const std::string path = RootDir() + "/" + relPath;
    // Makes one level only, and an existing folder counts as a failure.
    return mkdir(path.c_str(), 0755) == 0 && HandOver(path);
}

bool WebDavPeer::Exists(const std::string& relPath) const
{
    struct stat st {};
    // lstat does not follow links, so a link whose target is gone still exists here.
    return lstat((RootDir() + "/" + relPath).c_str(), &st) == 0;
}

bool WebDavPeer::WritePasswordFile(WebDavAuth auth)
{
    std::string line;
    // Digest needs the htdigest form, user:realm:MD5(user:realm:password), and lighttpd is set up
    // to read that form for Basic too. Apache and nginx read {SHA} with a Base64 SHA-1 for Basic.
    // The realm is part of the MD5, so the configuration must announce the same realm_.
    if (auth == WebDavAuth::Digest || kind_ == WebDavPeerKind::Lighttpd)
        line = user_ + ":" + realm_ + ":" + Md5Hex(user_ + ":" + realm_ + ":" + password_) + "\n";
    else
        line = user_ + ":{SHA}" + Sha1Base64(password_) + "\n";
    // Mode 0644 because the workers read the file as www-data while root owns it.
    return WriteTextFile(work_.File("passwords"), line, 0644);
}

bool WebDavPeer::WriteApacheConfig(const WebDavPeerOptions& options)
{
    const std::string mods = kApacheModules;
    std::string conf;
    conf += "ServerRoot \"" + work_.path() + "\"\n";
    conf += "DefaultRuntimeDir \"" + work_.File("run") + "\"\n";
    conf += "PidFile \"" + work_.File("run/httpd.pid") + "\"\n";
    conf += "ErrorLog \"" + work_.File("run/error.log") + "\"\n";
    conf += "LogLevel warn\n";
    conf += "Listen 127.0.0.1:" + std::to_string(port_) + "\n";
    conf += "ServerName 127.0.0.1\n";
    conf += "User " + std::string(kServerUser) + "\nGroup " + std::string(kServerUser) + "\n";
    // The name appears twice in a line: dav_fs gives "LoadModule dav_fs_module" and the file
    // mod_dav_fs.so.
    for (const char* m : {"mpm_event", "authn_core", "authz_core", "authn_file", "authz_user", "auth_basic",
                          "auth_digest", "dav", "dav_fs"})
        conf += std::string("LoadModule ") + m + "_module " + mods + "/mod_" + m + ".so\n";
    // The limits belong together: one process times 8 threads gives the 8 request workers, so no
    // more than 8 requests are handled at a time.
    conf += "StartServers 1\nServerLimit 1\nThreadsPerChild 8\nMaxRequestWorkers 8\n";
    conf += "KeepAlive On\nTimeout 30\n";
    if (tls_) {
        conf += "LoadModule socache_shmcb_module " + mods + "/mod_socache_shmcb.so\n";
        conf += "LoadModule ssl_module " + mods + "/mod_ssl.so\n";
        // "-all" clears the default set first, which leaves TLS 1.2 and 1.3 only.
        conf += "SSLEngine on\nSSLProtocol -all +TLSv1.2 +TLSv1.3\n";
        conf += "SSLCertificateFile \"" + options.certFile + "\"\n";
        conf += "SSLCertificateKeyFile \"" + options.keyFile + "\"\n";
    }
    // This is a base name for lock files that the workers create themselves, so the locks folder
    // must belong to www-data; Start sees to that.
    conf += "DavLockDB \"" + work_.File("locks/DavLock") + "\"\n";
    conf += "DocumentRoot \"" + RootDir() + "\"\n";
    conf += "<Directory \"" + RootDir() + "\">\n  Dav On\n  Options None\n  AllowOverride None\n";
    if (options.auth == WebDavAuth::None) {
        conf += "  Require all granted\n";
    } else {
        conf += std::string("  AuthType ") + (options.auth == WebDavAuth::Digest ? "Digest" : "Basic") + "\n";
        conf += "  AuthName \"" + realm_ + "\"\n";
        if (options.auth == WebDavAuth::Digest)
            conf += "  AuthDigestProvider file\n";
        else
            conf += "  AuthBasicProvider file\n";
        conf += "  AuthUserFile \"" + work_.File("passwords") + "\"\n";
        conf += "  Require valid-user\n";
    }
    conf += "</Directory>\n";
    // Comes after the Directory block, at the level of the whole server, so the text can open
    // sections of its own and add to the settings above.
    conf += options.extraConfig;
    return WriteTextFile(work_.File("httpd.conf"), conf, 0644);
}

bool WebDavPeer::WriteLighttpdConfig(const WebDavPeerOptions& options)
{
    std::string conf;
    conf += "server.document-root = \"" + RootDir() + "\"\n";
    conf += "server.bind = \"127.0.0.1\"\n";
    conf += "server.port = " + std::to_string(port_) + "\n";
    conf += "server.username = \"" + std::string(kServerUser) + "\"\n";
    conf += "server.groupname = \"" + std::string(kServerUser) + "\"\n";
    conf += "server.pid-file = \"" + work_.File("run/lighttpd.pid") + "\"\n";
    conf += "server.errorlog = \"" + work_.File("run/error.log") + "\"\n";
    conf += "server.modules = ( \"mod_auth\", \"mod_authn_file\", \"mod_webdav\" )\n";
    conf += "webdav.activate = \"enable\"\n";
    conf += "webdav.is-readonly = \"disable\"\n";
    if (options.auth != WebDavAuth::None) {
        // One backend serves both methods, which is why WritePasswordFile uses the htdigest form
        // for lighttpd in either case.
        conf += "auth.backend = \"htdigest\"\n";
        conf += "auth.backend.htdigest.userfile = \"" + work_.File("passwords") + "\"\n";
        conf += std::string("auth.require = ( \"\" => ( \"method\" => \"") +
                (options.auth == WebDavAuth::Digest ? "digest" : "basic") + "\", \"realm\" => \"" + realm_ +
                "\", \"require\" => \"valid-user\" ) )\n";
    }
    return WriteTextFile(work_.File("lighttpd.conf"), conf, 0644);
}

bool WebDavPeer::WriteNginxConfig(const WebDavPeerOptions& options)
{
    const std::string run = work_.File("run");
    std::string conf;
    // With "daemon off" the master stays in the foreground, so the spawned process is the one that
    // is watched and stopped.
    conf += "daemon off;\nmaster_process on;\nworker_processes 1;\n";
    conf += "user " + std::string(kServerUser) + " " + kServerUser + ";\n";
    conf += "pid " + run + "/nginx.pid;\n";
    conf += "error_log " + run + "/error.log warn;\n";
    conf += "load_module " + std::string(kNginxDavExt) + ";\n";
    conf += "events { worker_connections 64; }\n";
    // A body size of 0 lifts nginx's limit, which would otherwise refuse uploads above 1 MB.
    conf += "http {\n  access_log off;\n  client_max_body_size 0;\n";
    // The built-in temporary paths belong to the installed system service. These lie in the run
    // folder, which www-data owns, so upload bodies can be buffered there.
    for (const char* temp : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"})
        conf += std::string("  ") + temp + "_temp_path " + run + "/" + temp + ";\n";
    conf += "  server {\n    listen 127.0.0.1:" + std::to_string(port_) + ";\n";
    conf += "    root " + RootDir() + ";\n";
    conf += "    location / {\n";
    // nginx's own DAV module knows these five methods only; PROPFIND and OPTIONS come from the
    // module loaded above.
    conf += "      dav_methods PUT DELETE MKCOL COPY MOVE;\n";
    conf += "      dav_ext_methods PROPFIND OPTIONS;\n";
    conf += "      dav_access user:rw group:r all:r;\n";
    // Digest never gets here, because Start turns it down for nginx.
    if (options.auth == WebDavAuth::Basic) {
        conf += "      auth_basic \"" + realm_ + "\";\n";
        conf += "      auth_basic_user_file " + work_.File("passwords") + ";\n";
    }
    conf += "    }\n  }\n}\n";
    return WriteTextFile(work_.File("nginx.conf"), conf, 0644);
}

bool WebDavPeer::Start(const WebDavPeerOptions& options)
{
    // A second Start must not leave the earlier server running with its process id lost.
    Stop();
    if (!work_.ok() || !root_.ok()) {
        error_ = "no temporary folders";
        return false;
    }
    // A certificate alone switches HTTPS on. This is settled before any configuration is written,
    // and Url() follows it too.
    tls_ = !options.certFile.empty();
    if (tls_ && kind_ != WebDavPeerKind::Apache) {
        error_ = "HTTPS is set up for Apache only";
        return false;
    }
    if (options.auth == WebDavAuth::Digest && kind_ == WebDavPeerKind::Nginx) {
        error_ = "nginx has no Digest authentication";
        return false;
    }
    // The workers run as www-data: they pass through the work folder into the
    // lock folder, and own the served folder.
    chmod(work_.path().c_str(), 0711);
    chmod(root_.path().c_str(), 0755);
    // The results are not looked at because the folders exist already on a second Start; if one is
    // really missing, HandOver below fails. Only www-data and root get into locks.
    mkdir(work_.File("run").c_str(), 0755);
    mkdir(work_.File("locks").c_str(), 0700);
    if (!HandOver(work_.File("locks")) || !HandOver(work_.File("run")) || !HandOver(root_.path())) {
        error_ = "cannot hand the folders to www-data";
        return false;
    }
    return StartOnFreePort([&](bool* died) { return SpawnOnFreePort(options, died); });
}

bool WebDavPeer::SpawnOnFreePort(const WebDavPeerOptions& options, bool* died)
{
    // Each call takes a new port, so everything that contains the port number is written again.
    port_ = FreePort();
    if (port_ <= 0 || !WritePasswordFile(options.auth)) {
        error_ = "no port or password file";
        return false;
    }
    std::vector<std::string> argv;
    if (kind_ == WebDavPeerKind::Apache) {
        if (!WriteApacheConfig(options)) {
            error_ = "cannot write the configuration";
            return false;
        }
        // -DFOREGROUND here, -D for lighttpd and "daemon off" for nginx serve one purpose: pid_
        // stays the process that listens.
        argv = {kApache, "-f", work_.File("httpd.conf"), "-DFOREGROUND"};
    } else if (kind_ == WebDavPeerKind::Lighttpd) {
        if (!WriteLighttpdConfig(options)) {
            error_ = "cannot write the configuration";
            return false;
        }
        argv = {kLighttpd, "-D", "-m", kLighttpdModules, "-f", work_.File("lighttpd.conf")};
    } else {
        if (!WriteNginxConfig(options)) {
            error_ = "cannot write the configuration";
            return false;
        }
        // -e names the error log for the time before nginx has read its configuration, so early
        // messages go to the peer's own file.
        argv = {
            kNginx, "-p", work_.path(), "-c", work_.File("nginx.conf"), "-e", work_.File("run/error.log")};
    }
    pid_ = SpawnProgram(argv, work_.File("output.log"));
    if (pid_ <= 0) {
        error_ = "cannot start the server";
        pid_ = -1;
        return false;
    }
    // The wait also ends with true when the process dies, so a failed start is noticed at once and
    // not after 20 seconds.
    const bool up = WaitUntil(
        [&] {
            if (!ProcessAlive(pid_)) return true;
            return ProcessListensOn(pid_, port_);
        },
        20000);
    // Here up being true means that the process ended, for instance because the port was taken;
    // false means it ran for 20 seconds without listening. died hands that difference to
    // StartOnFreePort.
    if (!up || !ProcessAlive(pid_)) {
        *died = up;
        // output.log has what the server printed before it opened its error log, so a mistake in
        // the configuration shows up there.
        error_ = std::string(KindName(kind_)) + " did not start: " + ReadTextFile(work_.File("output.log")) +
                 LogText();
        // Ends a process that is alive but not listening, and resets pid_ in both cases.
        Stop();
        return false;
    }
    return true;
}

void WebDavPeer::Stop()
{
    // pid_ is -1 while nothing runs, so repeated calls, the one in Start and the destructor's do
    // nothing then.
    if (pid_ > 0) StopProcess(pid_, 5000);
    pid_ = -1;
}

} // namespace tarvo::test
