#pragma once
// How the place an operation would put an item stands to the item itself,
// judged by what the paths name on disk (device and inode), so that two
// spellings of one folder (a link among the parents, a bind mount) count as
// one.
#include <string>

namespace tarvo::localtools {

enum class EOverlap {
    kApart,  // neither is, holds nor lies in the other
    kSame,   // dest names the item at source (a final link is not followed)
    kInside, // dest lies in the folder at source
    kHolds,  // source lies in the folder at dest
};

// dest need not exist; source must.
EOverlap ItemOverlap(const std::string& source, const std::string& dest);

} // namespace tarvo::localtools
