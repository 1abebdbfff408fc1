#pragma once
// The record of one conflicting item for the overwrite question: an ordered
// array of six texts.
//   0 the item's display name
//   1 the size of the item being transferred, 2 the size of the existing item
//   3 and 4 the two dates and times
//   5 the kind letter: "D" download (1), "U" upload (2), "L" local copy (3),
//     "R" copy between servers (4), "A" archive extraction (5, and any other)
#include "CString.h"
#include "UTCDateTime.h"

#include <cstdint>
#include <optional>
#include <vector>

using COverwriteRecord = std::vector<CString>;

// Decimal digits grouped by three with the preferences' thousands separator,
// a space and the byte-unit letter; "? B" when the text cannot be made.
CString FormatByteCount(uint64_t count);
// The local date and time of the value; "?" when the text cannot be made.
CString FormatRecordDate(const UTCDateTime& time);

// The record for one item; absent when it cannot be made.
std::optional<COverwriteRecord> MakeOverwriteRecord(const CString& name, uint64_t size1, uint64_t size2,
                                                    const UTCDateTime& time1, const UTCDateTime& time2,
                                                    uint32_t kind);

// Copies the six texts into the outputs (each may be null; an absent element
// gives "?") and maps the kind letter back into *kind. False when the record
// is null or has fewer than six elements.
bool ReadOverwriteRecord(const COverwriteRecord* record, CString* name, CString* size1, CString* size2,
                         CString* date1, CString* date2, int32_t* kind);
