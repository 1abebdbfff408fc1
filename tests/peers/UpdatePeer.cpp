/*
 * Serves a signed update folder over HTTPS. Start makes two key pairs, starts Apache with the
 * shared CA's good certificate and creates upd; Publish then writes the version file, the notes
 * and the installer and signs the version file last. Start has to succeed first, because signing
 * needs its key files and the served folder.
 */
#include "UpdatePeer.h"

#include <openssl/evp.h>

#include "TestCA.h"

namespace tarvo::test {

UpdatePeer::UpdatePeer() = default;

bool UpdatePeer::Available(std::string* why)
{
    if (FindProgram("openssl").empty()) {
        if (why) *why = "the openssl tool is missing";
        return false;
    }
    return WebDavPeer::Available(WebDavPeerKind::Apache, why);
}

std::string UpdatePeer::CAFile() const
{
    return TestCA::Shared().CAFile();
}

bool UpdatePeer::MakeKey(const std::string& name, std::string* publicPem)
{
    std::string out;
    int code = -1;
    const std::string key = keys_.File(name + ".pem"), pub = keys_.File(name + ".pub");
    // The first run makes the private key, the second derives the public half from it. The key
    // file stays in keys_, where Sign finds it by name.
    if (!RunProgram({FindProgram("openssl"), "genpkey", "-algorithm", "ed25519", "-out", key}, "", &out,
                    &code) ||
        code != 0 ||
        !RunProgram({FindProgram("openssl"), "pkey", "-in", key, "-pubout", "-out", pub}, "", &out, &code) ||
        code != 0) {
        error_ = "openssl: " + out;
        return false;
    }
    *publicPem = ReadTextFile(pub);
    return !publicPem->empty();
}

bool UpdatePeer::Start(const std::string& extraConfig)
{
    const TestCA& ca = TestCA::Shared();
    if (!ca.ok()) {
        error_ = ca.error();
        return false;
    }
    if (!MakeKey("maker", &publicPem_) || !MakeKey("other", &otherPem_)) return false;
    WebDavPeerOptions options;
    options.auth = WebDavAuth::None;
    options.certFile = ca.Good().certFile;
    options.keyFile = ca.Good().keyFile;
    options.extraConfig = extraConfig;
    if (!server_.Start(options)) {
        error_ = server_.Error();
        return false;
    }
    return server_.MakeDir("upd");
}

bool UpdatePeer::Write(const std::string& relPath, const std::string& content) const
{
    return server_.WriteFile(relPath, content);
}

bool UpdatePeer::Sign(const std::string& relPath) const
{
    std::string out;
    int code = -1;
    const std::string sig = keys_.File("last.sig");
    // Ed25519 signs the message itself, so -rawin passes the file undigested. The signature lands
    // in keys_ first and is then written through the server object, which gives it the owner of
    // the other served files.
    if (!RunProgram({FindProgram("openssl"), "pkeyutl", "-sign", "-rawin", "-inkey", keys_.File("maker.pem"),
                     "-in", server_.RootDir() + "/" + relPath, "-out", sig},
                    "", &out, &code) ||
        code != 0)
        return false;
    return server_.WriteFile(relPath + ".sig", ReadTextFile(sig));
}

std::string UpdatePeer::Sha256Hex(const std::string& data)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    EVP_Digest(data.data(), data.size(), digest, &length, EVP_sha256(), nullptr);
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned i = 0; i < length; ++i) {
        hex += digits[digest[i] >> 4];
        hex += digits[digest[i] & 15];
    }
    return hex;
}

bool UpdatePeer::Publish(const UpdateRelease& release)
{
    // A sum given in the release is used as it stands, so a test can announce one that does not
    // match the content.
    const std::string sum = release.sha256.empty() ? Sha256Hex(release.content) : release.sha256;
    // With size 15 the line ends in ":15"; with -1 the colon is left out as well, while 0 is still
    // written.
    const std::string size = release.size >= 0 ? ":" + std::to_string(release.size) : "";
    const std::string text = release.versionFile.empty()
                                 ? release.version + ":" + release.installer + ":" + sum + size + "\n"
                                 : release.versionFile;
    if (!Write("upd/updateDodo.ver", text) || !Write("upd/english.rtf", release.notes)) return false;
    // Installers go to the served root, the parent of upd. A name that is empty or contains a
    // slash appears in the version file, but no file is made for it.
    if (!release.installer.empty() && release.installer.find('/') == std::string::npos &&
        !Write(release.installer, release.content))
        return false;
    // The signature covers the bytes just written, so it comes after them. Without signing, a .sig
    // from an earlier Publish stays where it is.
    return release.sign ? Sign("upd/updateDodo.ver") : true;
}

} // namespace tarvo::test
