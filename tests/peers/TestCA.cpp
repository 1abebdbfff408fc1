/*
 * Generates a certificate authority and four server certificates with OpenSSL and writes them as
 * PEM files. The constructor runs Make once, which stops at the first failure, leaves the reason
 * in error_ and so keeps ok_ false. All four server certificates share one key, so they differ
 * only in names, dates, serial and issuer.
 */
#include "TestCA.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <memory>

namespace tarvo::test {

namespace {

using KeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using CertPtr = std::unique_ptr<X509, decltype(&X509_free)>;

KeyPtr NewKey()
{
    return KeyPtr(EVP_RSA_gen(2048), &EVP_PKEY_free);
}

bool AddExtension(X509* cert, X509* issuer, int nid, const char* value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // The context tells OpenSSL whose keys a value refers to: "hash" is computed from the
    // subject's public key, "keyid" is taken from the issuer. The public key must therefore be set
    // before extensions are added.
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!ext) return false;
    // X509_add_ext stores a copy, at the end for position -1, so the extension made here is freed
    // whether or not it was added.
    bool ok = X509_add_ext(cert, ext, -1) == 1;
    X509_EXTENSION_free(ext);
    return ok;
}

// Makes a certificate for `key` named `cn`, signed by issuerKey (issuer == nullptr:
// self-signed). Validity runs from notBeforeSecs to notAfterSecs relative to now.
CertPtr MakeCert(EVP_PKEY* key, const char* cn, const char* san, bool isCA, X509* issuer, EVP_PKEY* issuerKey,
                 long notBeforeSecs, long notAfterSecs, long serial)
{
    CertPtr cert(X509_new(), &X509_free);
    if (!cert) return cert;
    // The field counts from zero, so 2 stands for X.509 version 3, the one that allows extensions.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), notBeforeSecs);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), notAfterSecs);
    X509_set_pubkey(cert.get(), key);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Tarvo Test"),
                               -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn), -1, -1,
                               0);
    // A self-signed certificate is its own issuer. Its subject name has to be complete by now,
    // since it is copied as the issuer name.
    X509* signer = issuer ? issuer : cert.get();
    X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
    bool ok = true;
    // Only a certificate with CA:TRUE and keyCertSign is accepted as an issuer. san is read in the
    // other branch alone, so it may be null for a CA.
    if (isCA) {
        ok = ok && AddExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
        ok = ok && AddExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        ok = ok && AddExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
        ok = ok &&
             AddExtension(cert.get(), signer, NID_key_usage, "critical,digitalSignature,keyEncipherment");
        ok = ok && AddExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
        ok = ok && AddExtension(cert.get(), signer, NID_subject_alt_name, san);
    }
    // The CA needs this identifier because "keyid:always" below copies it from the issuer and
    // fails if it is absent.
    ok = ok && AddExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
    if (issuer) ok = ok && AddExtension(cert.get(), signer, NID_authority_key_identifier, "keyid:always");
    // Signing comes last, as the signature covers every field and extension. X509_sign returns the
    // signature's length, or 0 on failure, hence the test for more than 0.
    ok = ok && X509_sign(cert.get(), issuerKey ? issuerKey : key, EVP_sha256()) > 0;
    if (!ok) cert.reset();
    return cert;
}

bool WritePem(const std::string& path, X509* cert, X509* second)
{
    FILE* f = fopen(path.c_str(), "w");
    if (!f) return false;
    // The server's certificate goes first and its issuer second, the order in which TLS servers
    // expect a chain.
    bool ok = PEM_write_X509(f, cert) == 1 && (!second || PEM_write_X509(f, second) == 1);
    // fclose stands first so that the file is closed even after a failed write; its own result
    // counts because buffered data may only reach the disk here.
    return fclose(f) == 0 && ok;
}

bool WriteKey(const std::string& path, EVP_PKEY* key)
{
    FILE* f = fopen(path.c_str(), "w");
    if (!f) return false;
    // No cipher is given, so the key is stored unencrypted and a server can load it without asking
    // for a pass phrase.
    bool ok = PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
    return fclose(f) == 0 && ok;
}

} // namespace

TestCA::TestCA()
{
    ok_ = Make();
}

const TestCA& TestCA::Shared()
{
    // Built on the first call, once even with several threads. A failed Make is not repeated, so
    // callers check ok().
    static TestCA shared;
    return shared;
}

bool TestCA::Make()
{
    if (!dir_.ok()) {
        error_ = "cannot make a temporary folder";
        return false;
    }
    constexpr long kDay = 24 * 3600;
    // Clients that connect to an address compare it with the IP entries, not the DNS ones, so both
    // forms are listed.
    const char* rightNames = "IP:127.0.0.1,DNS:localhost";
    KeyPtr caKey = NewKey(), serverKey = NewKey();
    if (!caKey || !serverKey) {
        error_ = "cannot generate RSA keys";
        return false;
    }
    CertPtr ca = MakeCert(caKey.get(), "Tarvo Test CA", nullptr, true, nullptr, nullptr, -kDay, 30 * kDay, 1);
    if (!ca) {
        error_ = "cannot make the CA certificate";
        return false;
    }
    caFile_ = dir_.File("ca.pem");
    std::string serverKeyFile = dir_.File("server-key.pem");
    if (!WritePem(caFile_, ca.get(), nullptr) || !WriteKey(serverKeyFile, serverKey.get())) {
        error_ = "cannot write the CA files";
        return false;
    }

    // One row per server certificate; from and to are seconds relative to now.
    struct Item {
        TestCertificate* out;
        const char* file;
        const char* cn;
        const char* san;
        bool selfSigned;
        long from, to;
    };
    // Each row after the first departs from the good one in a single respect, so a client's
    // refusal points to that cause. The expired one was valid from 30 days ago until yesterday.
    const Item items[] = {
        {&good_, "good", "127.0.0.1", rightNames, false, -kDay, 30 * kDay},
        {&wrongName_, "wrong-name", "wrong-name.invalid", "DNS:wrong-name.invalid", false, -kDay, 30 * kDay},
        {&selfSigned_, "self-signed", "127.0.0.1", rightNames, true, -kDay, 30 * kDay},
        {&expired_, "expired", "127.0.0.1", rightNames, false, -30 * kDay, -kDay},
    };
    // Serials must be unique per issuer. The CA has 1, so the rows get 2 to 5; only one branch
    // below runs per row, so serial rises by one each time.
    long serial = 2;
    for (const Item& it : items) {
        CertPtr cert = it.selfSigned ? MakeCert(serverKey.get(), it.cn, it.san, false, nullptr, nullptr,
                                                it.from, it.to, serial++)
                                     : MakeCert(serverKey.get(), it.cn, it.san, false, ca.get(), caKey.get(),
                                                it.from, it.to, serial++);
        if (!cert) {
            error_ = std::string("cannot make the certificate ") + it.file;
            return false;
        }
        it.out->certFile = dir_.File(std::string(it.file) + ".pem");
        it.out->chainFile = it.selfSigned ? it.out->certFile : dir_.File(std::string(it.file) + "-chain.pem");
        it.out->keyFile = serverKeyFile;
        if (!WritePem(it.out->certFile, cert.get(), nullptr) ||
            (!it.selfSigned && !WritePem(it.out->chainFile, cert.get(), ca.get()))) {
            error_ = std::string("cannot write the certificate ") + it.file;
            return false;
        }
    }
    return true;
}

} // namespace tarvo::test
