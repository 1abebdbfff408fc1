#pragma once
// CMacFSFinder: the local folder walker of uploads, local counting, finding
// and permission changes. Used by one thread at a time.
//
// Walks never follow symbolic links (a link is an item of its own, never a
// folder to enter), so a link loop cannot make them run for ever. There are
// no package folders here: no item is a package.

#include <dirent.h>
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "CString.h"
#include "FileSystemHelpers.h"
#include "foundation/PString.h"

class CMacFSFinder {
public:
    // Called with a null item to ask whether to stop, and with each matching
    // item (its path) and whether it is a folder; true stops the walk.
    using Callback = bool (*)(void* context, const char* item, bool isFolder);
    // Asked before each item; true stops the walk.
    using StopCallback = bool (*)(void* context);
    // Told of an item whose permissions could not be set.
    using ErrorCallback = void (*)(void* context, const char* item);

    // Option flags of Init.
    static constexpr uint8_t kRecursive = 0x1;
    static constexpr uint8_t kIncludeHidden = 0x2;
    static constexpr uint8_t kIntoPackages = 0x4;

    CMacFSFinder();
    ~CMacFSFinder();
    CMacFSFinder(const CMacFSFinder&) = delete;
    CMacFSFinder& operator=(const CMacFSFinder&) = delete;

    // Stores the callback, the context and the options (recursive,
    // includeHidden, intoPackages), zeroes the counters and the byte total,
    // then SetPattern(pattern).
    void Init(const CString& pattern, Callback callback, void* context, bool recursive, bool includeHidden,
              bool intoPackages);
    // Keeps the pattern, notes a leading and a trailing '*' and splits it at
    // every '*' (empty pieces included). A pattern without a string has no
    // pieces and matches every name.
    void SetPattern(const CString& pattern);
    // The search form: the pieces may stand anywhere in a name, in order,
    // each after the end of the one before ("ab*b" does not match "ab").
    void SetPatternAnywhere(const CString& pattern);
    void ResetCounters(uint32_t files, uint32_t folders);
    // The mode that SetPermissionsRecursive gives every item.
    void SetPermissionMode(uint16_t newMode);
    // Instead, each item's own mode becomes (mode OR set) AND keep.
    void SetPermissionMask(uint16_t set, uint16_t keep);

    // Walks the items below path (pre-order) and reports the matching ones
    // to the callback; the others add to the counters. True when the walk
    // reached the end; false without a callback, when the folder cannot be
    // read or when the callback stopped it.
    bool EnumerateFolder(const char* path);
    // Pieces found in order, ignoring case; the first at 0 unless the
    // pattern begins with '*', the last at the end unless it ends with '*'.
    bool MatchesPattern(const PStringRef& name) const;
    // The same for a name as a folder listing gives it (UTF-8, else Latin-1).
    bool MatchesEntryName(const char* name);
    // Counts the tree below path (links not followed): folders and files in
    // the counters, the regular files' bytes as the result (also kept in
    // bytes). 0 for a null or empty path or a folder that cannot be read; -1
    // when stop said so. flag is handed down unchanged.
    int64_t CountTree(const char* path, StopCallback stop, void* context, int32_t flag);
    // Sets the stored mode (or mask) on the items inside the folder ref
    // (recursively, each subfolder's contents before the subfolder); which 1
    // changes files only, 2 folders only, 0 both. An item fails when the
    // change fails or its nine bits, read again, are not the wanted ones.
    // True when every item was set; onError hears of the failed items
    // directly inside ref.
    // Symbolic links carry no permissions here and are left alone (never
    // followed to their targets).
    bool SetPermissionsRecursive(const FSRef* ref, StopCallback stop, void* context, int which,
                                 ErrorCallback onError);

    uint32_t folders = 0;
    uint32_t files = 0;
    uint16_t mode = 0;
    bool recursive = false;
    bool includeHidden = false;
    bool intoPackages = false;
    CString pattern;
    Callback callback = nullptr;
    void* context = nullptr;
    int64_t pieceCount = 0;
    std::vector<std::u16string> pieces;
    bool leadingStar = false;
    bool trailingStar = false;
    // Set by SetPatternAnywhere: pieces never overlap.
    bool piecesApart = false;
    uint64_t bytes = 0;
    // The mask form of SetPermissionsRecursive: mode holds the bits to set.
    bool masked = false;
    uint16_t keepBits = 0xFFFF;

private:
    bool MatchesFolded(const std::u16string& folded) const;
    std::u16string foldedName; // MatchesEntryName's buffer

    enum class EWalk { kEnd, kStopped };
    struct SFolderId {
        dev_t device;
        ino_t inode;
    };
    EWalk Walk(const std::string& folder, std::vector<SFolderId>& ancestors);
    // Both take over the listing and close it.
    int64_t Count(DIR* listing, StopCallback stop, void* stopContext, int32_t flag);
    enum class EPermissions { kAllSet, kSomeFailed, kStopped };
    // folder: the listing's path, for onError only.
    EPermissions SetPermissionsIn(DIR* listing, const std::string& folder, StopCallback stop,
                                  void* stopContext, int which, ErrorCallback onError);
};
