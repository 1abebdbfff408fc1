// The droplet index: index names to address-book objects and folders.
#include "NAppHelp.h"

#include "PString.h"

using tarvo::foundation::PropertyValue;
namespace PL = tarvo::foundation::PropertyList;

namespace {

// An empty folderPath means the main support folder. If that is empty as well, the result stays
// empty instead of becoming "/" plus the file name, and both callers stop on it.
std::string IndexPath(const std::string& folderPath)
{
    const std::string folder = folderPath.empty() ? NAppHelp::MainAppSuppFolder() : folderPath;
    return folder.empty() ? std::string() : folder + "/" + NAppHelp::kDropletIndexFile;
}

} // namespace

void NAppHelp::SaveDroplet(const std::string& name, const std::string& objectId, const std::string& folder,
                           const std::string& folderPath)
{
    const std::string path = IndexPath(folderPath);
    if (path.empty()) return;
    PropertyValue index;
    // A first save finds no file to read, so it starts from an empty dictionary.
    if (!PL::ReadFile(path, index) || !index.IsDictionary()) index = PropertyValue::MakeDictionary();
    index.Set(name, PropertyValue::MakeDictionary({{"objectId", PropertyValue::String(objectId)},
                                                   {"folder", PropertyValue::String(folder)}}));
    (void)PL::WriteFile(path, index, PL::Format::Binary);
}

// The index holds only an object id and a folder, so the server itself comes from lookup. *server
// is written only after lookup has succeeded; on false the caller's object is unchanged.
bool NAppHelp::LoadDroplet(const std::string& name, CServerInfo* server, const DropletLookup& lookup,
                           const std::string& folderPath)
{
    const std::string path = IndexPath(folderPath);
    PropertyValue index;
    if (server == nullptr || !lookup || path.empty() || !PL::ReadFile(path, index)) return false;
    const PropertyValue* entry = index.Find(name);
    const PropertyValue* object = entry ? entry->Find("objectId") : nullptr;
    if (object == nullptr || object->AsString().empty()) return false;
    std::optional<CServerInfo> found = lookup(object->AsString());
    if (!found) return false;
    *server = *found;
    // This replaces the iRemote that came with the found server, using an empty string if the
    // entry has no folder.
    const PropertyValue* folder = entry->Find("folder");
    server->iRemote = CString(folder ? folder->AsString().c_str() : "", kPStringEncodingUTF8);
    return true;
}
