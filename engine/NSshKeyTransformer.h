#pragma once
// The password form that selects an SSH key login: "mokt.ssh_key|" followed
// by the decimal id of a key in the key store.
#include <string>

#include "foundation/PString.h"

class NSshKeyTransformer {
public:
    static constexpr const char* kPrefix = "mokt.ssh_key|";

    // True when the text begins with "mokt.ssh_key|".
    static bool PasswordIsSshKey(const PStringRef& password);
    static bool PasswordIsSshKey(const std::string& passwordUtf8);
    // The integer after the prefix (leading spaces and a sign accepted, digits
    // up to the first other character; out-of-range values saturate); 0 when
    // there are no digits or the text is not a key password.
    static long DecodedSshKeyId(const PStringRef& password);
    static long DecodedSshKeyId(const std::string& passwordUtf8);
    // "mokt.ssh_key|" followed by the id in decimal.
    static PStringRef SshKeyWithId(long keyId);
};
