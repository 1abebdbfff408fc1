/*
 * Recognises a password text that stands for a stored SSH key and converts between that text and
 * the key's number. Parsing is done once, on UTF-8; the PStringRef decoder converts its text and
 * passes it on. A result of 0 can mean no key password, no digits or a written 0, so a caller that
 * must tell these apart tests the prefix first.
 */
#include "NSshKeyTransformer.h"

#include <climits>
#include <cstring>

bool NSshKeyTransformer::PasswordIsSshKey(const std::string& password)
{
    // compare() shortens the range to the text's length, so a text shorter than the prefix is
    // simply unequal.
    return password.compare(0, std::strlen(kPrefix), kPrefix) == 0;
}

bool NSshKeyTransformer::PasswordIsSshKey(const PStringRef& password)
{
    if (!password) return false;
    return PStringHasPrefix(*password, u"mokt.ssh_key|");
}

long NSshKeyTransformer::DecodedSshKeyId(const std::string& password)
{
    if (!PasswordIsSshKey(password)) return 0;
    size_t i = std::strlen(kPrefix);
    while (i < password.size() && (password[i] == ' ' || password[i] == '\t' || password[i] == '\n'))
        ++i;
    bool negative = false;
    if (i < password.size() && (password[i] == '+' || password[i] == '-')) negative = password[i++] == '-';
    unsigned long long v = 0;
    bool overflow = false;
    for (; i < password.size() && password[i] >= '0' && password[i] <= '9'; ++i) {
        // The bound leaves room for any further digit, so v never wraps. Once it is passed, the
        // remaining digits are still consumed but the result saturates.
        if (v > (ULLONG_MAX - 9) / 10)
            overflow = true;
        else
            v = v * 10 + static_cast<unsigned>(password[i] - '0');
    }
    if (negative) {
        // The magnitude of LONG_MIN is one more than LONG_MAX, so it cannot be made by negating a
        // long and is returned by name.
        if (overflow || v > static_cast<unsigned long long>(LONG_MAX) + 1) return LONG_MIN;
        return v == static_cast<unsigned long long>(LONG_MAX) + 1 ? LONG_MIN : -static_cast<long>(v);
    }
    if (overflow || v > static_cast<unsigned long long>(LONG_MAX)) return LONG_MAX;
    return static_cast<long>(v);
}

long NSshKeyTransformer::DecodedSshKeyId(const PStringRef& password)
{
    if (!password) return 0;
    return DecodedSshKeyId(PStringToUTF8(password));
}

PStringRef NSshKeyTransformer::SshKeyWithId(long keyId)
{
    return PStringCreateWithUTF8(std::string(kPrefix) + std::to_string(keyId));
}
