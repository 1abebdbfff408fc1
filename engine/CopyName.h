#pragma once
// The names a copy beside an item takes on a server (Duplicate): the name
// followed by " copy", then " copy 2", " copy 3", ... The first of them that
// no item holds is the copy's name.
#include <string>

constexpr int kCopyNameTries = 23;

// attempt: 1 to kCopyNameTries.
inline std::string CopyName(const std::string& name, int attempt)
{
    return name + (attempt == 1 ? " copy" : " copy " + std::to_string(attempt));
}
