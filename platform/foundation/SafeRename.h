#pragma once
// Renaming local items without ever replacing another, and the names an
// item may be given.
#include <string>

namespace tarvo::foundation {

// True when name can be the name of one item in a folder, here or on a
// server: not empty, not "." or "..", and without "/", NUL, CR or LF.
bool IsSafeItemName(const std::string& name);

// Renames from to to unless something already exists at to. Answers 0 on
// success, else the errno value (EEXIST when to is taken).
int RenameNoReplace(const std::string& from, const std::string& to);

} // namespace tarvo::foundation
