#pragma once
// NExtEditorData: one copy watched by the external editor: its record (owned),
// the editor application it was opened in, and how its saves were sent.
#include <memory>
#include <string>

#include "viewers/BBEditInfo.h"

class NExtEditorData {
public:
    NExtEditorData(std::unique_ptr<BBEditInfo> record, std::string appPath)
        : iEditorInfo(std::move(record)), iAppPath(std::move(appPath))
    {
    }
    BBEditInfo* EditorInfo() const { return iEditorInfo.get(); }
    const std::string& AppPath() const { return iAppPath; }
    // Both have records naming the same remote file, in the same application.
    bool IsEqualTo(const NExtEditorData& other) const
    {
        return iEditorInfo && other.iEditorInfo && iAppPath == other.iAppPath &&
               iEditorInfo->IsSameFile(other.iEditorInfo.get());
    }

    // The sending of the copy's saves: uploads asked for that have not
    // ended, whether the last save is not known to have arrived, and why.
    int iUploading = 0;
    bool iUnsent = false;
    std::string iFailure;
    bool iPolling = false; // a check for the end of its uploads is due

private:
    std::unique_ptr<BBEditInfo> iEditorInfo;
    std::string iAppPath;
};
