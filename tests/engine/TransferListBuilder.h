#pragma once
// Builds the transfer lists the windows hand to the transfer commands: the
// header entry first, then the items.
//
//   CFileInfoList list = TransferListBuilder()
//                            .LocalFolder(dir.path())
//                            .Type(WENX_LIST_TYPE_BINARY)
//                            .Bits(WENX_LIST_MOVE)
//                            .RemoteFile("a.bin", 3)
//                            .RemoteFolder("tree")
//                            .Build();
//   f.Run(WENX_CMD_GET, &list);
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "CFileInfoList.h"
#include "FileInfoClass.h"
#include "TransferList.h"

namespace tarvo::test {

class TransferListBuilder {
public:
    // Header fields.
    TransferListBuilder& Remote(const std::string& name) // iName: remote folder or upload target
    {
        iHeaderName = name;
        return *this;
    }
    TransferListBuilder& SourceFolder(const std::string& folder) // iUser, with WENX_LIST_SOURCE_FOLDER
    {
        iSourceFolder = folder;
        iBits |= WENX_LIST_SOURCE_FOLDER;
        return *this;
    }
    TransferListBuilder& LocalFolder(const std::string& path) // iPath
    {
        iLocalFolder = path;
        return *this;
    }
    TransferListBuilder& Type(uint64_t code) // iSize: WENX_LIST_TYPE_*
    {
        iType = code;
        return *this;
    }
    TransferListBuilder& Bits(uint32_t bits) // iAttrib: WENX_LIST_* (added to those set so far)
    {
        iBits |= bits;
        return *this;
    }

    // Items of a download or a server copy: remote entries by their name
    // relative to the header's folder.
    TransferListBuilder& RemoteFile(const std::string& name, uint64_t size, const char* perm = "-rw-r--r--")
    {
        iItems.push_back(
            std::make_unique<FileInfoClass>(name.c_str(), size, 0, UTCDateTime{}, "u", "g", perm));
        return *this;
    }
    TransferListBuilder& RemoteFolder(const std::string& name)
    {
        iItems.push_back(std::make_unique<FileInfoClass>(name.c_str(), 0, WENX_ATTR_FOLDER, UTCDateTime{},
                                                         "u", "g", "drwxr-xr-x"));
        return *this;
    }
    // An item of an upload: a local path, its display name, size and bits.
    TransferListBuilder& LocalItem(const std::string& path, const std::string& name, uint64_t size,
                                   uint32_t attrib)
    {
        iItems.push_back(std::make_unique<FileInfoClass>(path.c_str(), name.c_str(), size, attrib,
                                                         UTCDateTime{}, nullptr, 0));
        return *this;
    }
    // Any item as it stands (adopted).
    TransferListBuilder& Item(FileInfoClass* entry)
    {
        iItems.emplace_back(entry);
        return *this;
    }

    CFileInfoList Build()
    {
        CFileInfoList list;
        auto* header = new FileInfoClass();
        if (iHeaderName) header->iName = iHeaderName->c_str();
        if (!iSourceFolder.empty()) header->iUser = iSourceFolder.c_str();
        if (!iLocalFolder.empty()) header->iPath = iLocalFolder.c_str();
        header->iSize = iType;
        header->iAttrib = iBits;
        list.Add(header);
        for (auto& item : iItems)
            list.Add(item.release());
        iItems.clear();
        return list;
    }

private:
    std::optional<std::string> iHeaderName;
    std::string iSourceFolder;
    std::string iLocalFolder;
    uint64_t iType = WENX_LIST_TYPE_BINARY;
    uint32_t iBits = 0;
    std::vector<std::unique_ptr<FileInfoClass>> iItems;
};

} // namespace tarvo::test
