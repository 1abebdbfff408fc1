/*
 * Reads the answers of the services without letting a bad one throw: each typed getter goes
 * through Member, which yields a shared null for a missing key or a non-object, so one type check
 * decides between value and empty default.
 */
#include "CloudJson.h"

namespace cloud_json {

bool ParseObject(const std::string& text, Json& out)
{
    out = Json::parse(text, nullptr, false);
    if (out.is_discarded() || !out.is_object()) {
        out = nullptr;
        return false;
    }
    return true;
}

// The result refers into object or to the static null, so object must outlive it.
const Json& Member(const Json& object, const char* key)
{
    static const Json kNull;
    if (!object.is_object()) return kNull;
    auto found = object.find(key);
    return found == object.end() ? kNull : *found;
}

std::string Text(const Json& object, const char* key)
{
    const Json& value = Member(object, key);
    return value.is_string() ? value.get<std::string>() : std::string();
}

int64_t Integer(const Json& object, const char* key)
{
    const Json& value = Member(object, key);
    if (value.is_number_integer() || value.is_number_unsigned()) return value.get<int64_t>();
    // A fraction is cut toward zero: 12.9 reads as 12.
    if (value.is_number_float()) return static_cast<int64_t>(value.get<double>());
    return 0;
}

bool Bool(const Json& object, const char* key)
{
    const Json& value = Member(object, key);
    return value.is_boolean() && value.get<bool>();
}

std::string Tag(const Json& object)
{
    return Text(object, ".tag");
}

std::string AsciiDump(const Json& value)
{
    // With replace, invalid UTF-8 becomes U+FFFD instead of making dump throw.
    return value.dump(-1, ' ', true, Json::error_handler_t::replace);
}

} // namespace cloud_json
