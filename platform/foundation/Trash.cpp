/*
 * Hands one path at a time to GIO's trash call and turns a GError into a plain message for the
 * caller.
 */
#include "Trash.h"

#include <gio/gio.h>

namespace tarvo::foundation {

bool MoveToTrash(const std::string& path, std::string* error)
{
    // c_str() ends at the first NUL, so a path such as "a", NUL, "b" would otherwise name and
    // trash the item "a".
    if (path.empty() || path.find('\0') != std::string::npos) {
        if (error != nullptr) *error = "No item to move to the Trash";
        return false;
    }
    GFile* file = g_file_new_for_path(path.c_str());
    GError* failure = nullptr;
    const bool ok = g_file_trash(file, nullptr, &failure) != FALSE;
    if (!ok && error != nullptr)
        *error = failure != nullptr && failure->message != nullptr ? failure->message
                                                                   : "The Trash refused the item";
    if (failure != nullptr) g_error_free(failure);
    g_object_unref(file);
    return ok;
}

std::string HomeTrashFolder()
{
    return std::string(g_get_user_data_dir()) + "/Trash";
}

} // namespace tarvo::foundation
