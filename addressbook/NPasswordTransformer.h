#pragma once
// The address book's stored form of passwords, key references and proxy
// texts: the scrambler's marker byte, the scrambled bytes (no base64) and a
// zero byte. Scrambling is not a safe store: the address book keeps secrets in
// the secret store and only their references in this form.
#include <cstdint>
#include <string>

class NPasswordTransformer {
public:
    // Trims white space and line ends; the empty text gives the marker and the zero byte.
    static std::string EncodedPassword(const std::string& text);
    // Empty data gives the empty text.
    static std::string DecodedPassword(const std::string& data);
};

// The address book's side of the key-login password form ("mokt.ssh_key|"
// and a key id), in the address book's own strings; the engine reads the
// same form with NSshKeyTransformer.
class NSshKeyPassword {
public:
    inline static constexpr const char* kPrefix = "mokt.ssh_key|";
    static bool PasswordIsSshKey(const std::string& text);
    static std::string SshKeyWithId(long id);
    static std::string SshKeyForPasswordSave(long id)
    {
        return NPasswordTransformer::EncodedPassword(SshKeyWithId(id));
    }
    static long DecodedSshKeyId(const std::string& text);
};
