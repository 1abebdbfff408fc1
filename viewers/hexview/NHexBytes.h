#pragma once
// The few byte-array operations the hex view uses, in one place.
#include <memory>
#include <string>

#include "HFTypes.h"

class CByteArray;

namespace NHexBytes {
uint64_t Length(const CByteArray& bytes);
// Copies the range into dst; answers how many bytes could not be read (zeroed).
uint64_t Copy(const CByteArray& bytes, uint8_t* dst, HFRange range);
// A new array holding the bytes of the range (sharing their slices).
std::shared_ptr<CByteArray> Sub(const CByteArray& bytes, HFRange range);
// The range's bytes become those of with.
void Replace(CByteArray& bytes, HFRange range, const CByteArray& with);
// A new array of the given bytes (held in memory).
std::shared_ptr<CByteArray> FromBytes(const std::string& data);
// A new array of the file's bytes; null with a reason when it cannot be
// opened. needsPrivileges: writing the file needs rights the user lacks.
std::shared_ptr<CByteArray> FromFile(const std::string& path, std::string* error, bool* needsPrivileges);
} // namespace NHexBytes
