#pragma once
// Small helpers over nlohmann-json for the answers of the cloud services:
// parsing never throws, and a missing or mistyped member reads as empty.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

namespace cloud_json {

using Json = nlohmann::json;

// The text parsed as a JSON object; false (out null) for anything else.
bool ParseObject(const std::string& text, Json& out);
// Member key of an object as text, number, bool or object ("", 0, false or
// null when absent or of another type).
std::string Text(const Json& object, const char* key);
int64_t Integer(const Json& object, const char* key);
bool Bool(const Json& object, const char* key);
const Json& Member(const Json& object, const char* key);
// The ".tag" of a tagged union ("" when absent).
std::string Tag(const Json& object);
// Compact text with every non-ASCII character escaped (\uXXXX), as HTTP
// header values need it.
std::string AsciiDump(const Json& value);

} // namespace cloud_json
