#pragma once
// Moving local items to the user's Trash, the freedesktop way (GIO's
// g_file_trash: the home trash, or a volume's own trash folder). An item
// that cannot go to a trash stays where it is; nothing is ever unlinked.
#include <string>

namespace tarvo::foundation {

// True when the item at path is now in a trash; otherwise error says why.
bool MoveToTrash(const std::string& path, std::string* error = nullptr);

}  // namespace tarvo::foundation
