/*
 * Converts passwords and key references between plain text and the stored bytes. Both directions
 * go through the scrambler: EncodedPassword undoes its base64 step, and DecodedPassword puts a
 * marker in front that lets it take the raw bytes. NSshKeyPassword builds and recognizes key
 * references, which travel as ordinary password text.
 */
#include "NPasswordTransformer.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "Base64.h"
#include "PasswordScrambler.h"
#include "XString.h"

namespace {

std::string Trimmed(const std::string& text)
{
    const char* space = " \t\r\n\v\f";
    size_t b = text.find_first_not_of(space);
    if (b == std::string::npos) return "";
    size_t e = text.find_last_not_of(space);
    return text.substr(b, e - b + 1);
}

} // namespace

std::string NPasswordTransformer::EncodedPassword(const std::string& text)
{
    // The scrambler writes its marker and the base64 form of the scrambled
    // bytes; the stored form keeps the bytes themselves.
    XString scrambled(Trimmed(text).c_str());
    ScramblePassword(scrambled);
    std::string form = scrambled.Value ? scrambled.Value : "$";
    std::string out(1, form.empty() ? '$' : form[0]);
    if (form.size() > 1) {
        // Base64 decodes to fewer bytes than it has characters, so this size is enough. If
        // decoding fails, only the marker and the zero byte are stored.
        std::vector<uint8_t> bytes(form.size());
        int32_t length = static_cast<int32_t>(bytes.size());
        if (Base64Decode(reinterpret_cast<const uint8_t*>(form.data() + 1),
                         static_cast<int32_t>(form.size() - 1), bytes.data(), &length) == 0)
            out.append(reinterpret_cast<const char*>(bytes.data()), static_cast<size_t>(length));
    }
    out.push_back('\0');
    return out;
}

std::string NPasswordTransformer::DecodedPassword(const std::string& data)
{
    if (data.size() < 2) return "";
    size_t end = data.find('\0');
    // Drops the marker and stops before the zero byte: for "$AB" and a zero, end is 3 and two
    // bytes remain.
    std::string bytes = data.substr(1, end == std::string::npos ? std::string::npos : end - 1);
    // The scrambler's older "#" form is the same bytes after a marker.
    XString text(("#" + bytes).c_str());
    UnscramblePassword(text);
    return Trimmed(text.Value ? text.Value : "");
}

bool NSshKeyPassword::PasswordIsSshKey(const std::string& text)
{
    return text.compare(0, std::strlen(kPrefix), kPrefix) == 0;
}

std::string NSshKeyPassword::SshKeyWithId(long id)
{
    return kPrefix + std::to_string(id);
}

// "mokt.ssh_key|12" gives 12; text without the prefix, or without digits after it, gives 0.
long NSshKeyPassword::DecodedSshKeyId(const std::string& text)
{
    if (!PasswordIsSshKey(text)) return 0;
    return std::strtol(text.c_str() + std::strlen(kPrefix), nullptr, 10);
}
