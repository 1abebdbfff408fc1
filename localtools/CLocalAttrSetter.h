#pragma once
// CLocalAttrSetter: changes the permissions of every item inside a local
// folder (recursively, the folder itself left alone) on a worker thread.
// Start gives every item one mode; StartMasked gives each item its own
// (mode OR set) AND keep, so that the bits of mixed boxes stay as each
// item has them. The owner polls iDone, then reads iSuccess and
// iFailedPaths (the failed items directly inside the folder).
//
//   CLocalAttrSetter setter;
//   setter.Start("/srv/site", 0644, CLocalAttrSetter::kFilesOnly, true);
//   ... once setter.iDone.Get(): if (!setter.iSuccess) Report(*setter.iFailedPaths);
//
// Links are never followed and never changed.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "CLocalCounter.h"

class CLocalAttrSetter : public CLocalCounter {
public:
    // Filters: which items change.
    static constexpr int32_t kEveryItem = 0;
    static constexpr int32_t kFilesOnly = 1;
    static constexpr int32_t kFoldersOnly = 2;

    CLocalAttrSetter();
    ~CLocalAttrSetter() override;

    int Run() override;

    // Replaces the permission bits of every item inside the folder at path
    // with mode. collectFailedPaths makes iFailedPaths an (empty) list.
    bool Start(const char* fileSystemPath, uint16_t mode, int32_t filter, bool collectFailedPaths);
    // The same with each item's mode becoming (mode OR set) AND keep.
    bool StartMasked(const char* fileSystemPath, uint16_t set, uint16_t keep, int32_t filter,
                     bool collectFailedPaths);

    bool iSuccess = false;
    int32_t iFilter = kEveryItem;
    // Paths (file-system bytes) that failed to change, or null when not asked.
    std::unique_ptr<std::vector<std::string>> iFailedPaths;

private:
    bool Begin(const char* fileSystemPath, int32_t filter, bool collectFailedPaths);
    static void PathFailed(void* setter, const char* path);
};
