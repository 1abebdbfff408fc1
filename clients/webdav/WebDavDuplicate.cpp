// Duplicate on a WebDAV server: each file of the current collection is
// copied beside itself with COPY under the first free copy name; the file
// itself stays.
#include <strings.h>

#include <string>
#include <vector>

#include "CopyName.h"
#include "WebDav.h"

namespace {

bool Taken(const std::vector<std::string>& names, const std::string& name)
{
    for (const std::string& other : names)
        if (strcasecmp(other.c_str(), name.c_str()) == 0) return true;
    return false;
}

} // namespace

bool WebDav::CopyResource(const std::string& source, const std::string& destination)
{
    SDavHeaders headers;
    headers.iDestination = destination;
    headers.iOverwrite = "F"; // never over an item that appeared meanwhile
    headers.iDepth = "0";
    return Succeeded(PerformRequest("COPY", iBaseUrl, source, headers, nullptr, nullptr).get());
}

bool WebDav::DuplicateList(int32_t index)
{
    CFileInfoList listing;
    if (!PropFind(&listing)) return false;
    std::vector<std::string> names;
    FileInfoClass* e = nullptr;
    for (int32_t i = 0; listing.GetNext(&e, &i);)
        if (e != nullptr) names.emplace_back(DavText(e->iName.Value));
    const std::string here = iCollectionPath; // ends in "/"
    while (iParamList->GetNext(&e, &index)) {
        if (IsStopRequested()) break;
        if (e == nullptr || (e->iAttrib & (WENX_ATTR_FOLDER | WENX_ATTR_BUCKET)) != 0) continue;
        const std::string name = DavText(e->iName.Value);
        if (name.empty() || name.find('/') != std::string::npos) continue;
        std::string copy;
        for (int attempt = 1; attempt <= kCopyNameTries && copy.empty(); ++attempt)
            if (!Taken(names, CopyName(name, attempt))) copy = CopyName(name, attempt);
        if (copy.empty()) {
            // Every copy name is taken: nothing is copied, the file stays.
            iLastError = FtpFileExistErr;
            return false;
        }
        if (!CopyResource(here + name, MakeUrl(iBaseUrl, here + copy))) return false;
        names.push_back(copy);
    }
    DropCachedFolder(iCollectionPath);
    iLastError = FtpNoErr;
    return true;
}
