#pragma once
// NExtEditorData: one copy watched by the external editor: its record (owned)
// and the editor application it was opened in.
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

private:
    std::unique_ptr<BBEditInfo> iEditorInfo;
    std::string iAppPath;
};
