#pragma once
// Moving local items to the user's Trash (the freedesktop Trash, with its
// per-volume folders), through GIO. An item that already has a namesake in
// the Trash gets a free name there; both stay.
//
//   std::string error;
//   if (!tarvo::foundation::MoveToTrash("/home/me/old.txt", &error))
//       report(error);   // "Error trashing file ...: Permission denied"
#include <string>

namespace tarvo::foundation {

// True when the item at path (file, folder or link, not followed) is now in
// a Trash folder. On failure error (when given) receives the system's own
// account of it; nothing is removed.
bool MoveToTrash(const std::string& path, std::string* error = nullptr);

// The Trash folder of the user's home volume ("<data home>/Trash").
std::string HomeTrashFolder();

} // namespace tarvo::foundation
