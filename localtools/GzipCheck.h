#pragma once
// The check a gzip stream carries (CRC-32 and length of each member), which
// the archive library does not verify: a gzip tar with a damaged byte in a
// member's data otherwise reads as whole.
#include <atomic>
#include <optional>
#include <string>

// None when every member of the gzip file at path passes its check; else
// the reason. Stops, with none, when canceled is raised.
std::optional<std::string> GzipDamage(const std::string& path, const std::atomic<bool>& canceled);
