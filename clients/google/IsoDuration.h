#pragma once
// Durations and times in the forms the Google services write.
#include <cstdint>
#include <string>

namespace google {

// An ISO 8601 duration in whole seconds: "PT1H2M3S" is 3723, "P1DT1S" is
// 86401, "PT45.6S" is 45. Weeks count 7 days, days 24 hours; years (365
// days) and months (30 days) are taken at their nominal length. An empty
// or malformed text gives 0.
uint64_t ParseIsoDurationSeconds(const std::string& text);

// An RFC 3339 time ("2024-03-01T10:20:30.5Z", "...+01:00") as seconds since
// 1970 (UTC) with the fraction in 1/65536 s; false when it is not one.
bool ParseRfc3339(const std::string& text, int64_t& unixSeconds, uint16_t& fraction);

} // namespace google
