#pragma once
// Walking, copying and removing local trees without following links: plain
// POSIX, shared by the local copier and the privileged helper.
#include <cstdint>
#include <functional>
#include <string>

namespace tarvo::localtools {

struct STreeHooks {
    std::function<bool()> stop;                   // asked before every entry and chunk
    std::function<void(uint64_t)> progress;       // bytes just copied
    std::function<void(const std::string&)> item; // the file being copied
};

// The sum of the sizes of the regular files at and below path (a link counts
// as its own size); stops early when hooks.stop answers true.
uint64_t TreeSize(const std::string& path, const STreeHooks& hooks);

// Copies path to dest, which must not exist: files with copy_file_range
// (read and write where that is refused), folders entry by entry, links as
// links; mode and times kept. 0 on success, ECANCELED when stopped, else
// the errno of the first failure (its path in *failed). A failed copy
// leaves what was made at dest for the caller to remove.
int CopyTree(const std::string& path, const std::string& dest, const STreeHooks& hooks,
             std::string* failed = nullptr);

// Removes path and everything below it, never following a link. 0 or the
// first errno.
int RemoveTree(const std::string& path);
// The same below an open folder.
int RemoveTreeAt(int dirFd, const char* name);

// A name in folder that nothing uses, made from base (".base.XXXXXX").
std::string TemporarySibling(const std::string& folder, const std::string& base);

// The last component of path and the folder that holds it.
std::string LastComponent(const std::string& path);
std::string ParentFolder(const std::string& path);

} // namespace tarvo::localtools
