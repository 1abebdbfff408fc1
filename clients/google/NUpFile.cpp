/*
 * Creates the editable details of each video in an upload sheet, attaches them to the transfer
 * entries and keeps the class-wide category list. InitWithFiles makes one object per usable entry
 * through InitWithPath, which also records it in a registry; FromObject consults that registry
 * before it casts an entry's untyped object back. The category list and the registry are
 * process-wide and share one mutex, while a model's own iUpFiles has no lock. Categories must be
 * set before a sheet is filled for its videos to get a default category.
 */
#include "NUpFile.h"

#include "CFileInfoList.h"
#include "GDriveNames.h"

#include <set>

namespace {

std::mutex& Lock()
{
    static std::mutex lock;
    return lock;
}

// Hands out the list itself, so callers hold Lock() for as long as they use the reference.
std::vector<google::SVideoCategory>& CategoryList()
{
    static std::vector<google::SVideoCategory> list;
    return list;
}

// Every NUpFile made, so that an attached object can be told to be one.
std::set<std::weak_ptr<void>, std::owner_less<>>& Made()
{
    // Ordering by owner keeps a weak pointer's place in the set unchanged after its object dies.
    static std::set<std::weak_ptr<void>, std::owner_less<>> made;
    return made;
}

std::string FileName(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool HasText(const std::string& text)
{
    return text.find_first_not_of(" \t\r\n") != std::string::npos;
}

} // namespace

std::shared_ptr<NUpFile> NUpFile::InitWithPath(const std::string& path)
{
    auto file = std::make_shared<NUpFile>();
    file->path = path;
    file->caption = FileName(path);
    std::string extension;
    gdrive::SplitExtension(file->caption, file->title, extension);
    file->desc = "My movie";
    file->keywords = "movie";
    file->privacy = "private";
    std::lock_guard<std::mutex> hold(Lock());
    if (!CategoryList().empty()) file->category = CategoryList().front().id;
    // Dead entries are dropped at each creation, so the registry does not grow with every sheet
    // opened.
    std::erase_if(Made(), [](const std::weak_ptr<void>& w) { return w.expired(); });
    Made().insert(std::static_pointer_cast<void>(file));
    return file;
}

std::shared_ptr<NUpFile> NUpFile::FromObject(const PObjectRef& object)
{
    if (!object) return nullptr;
    std::lock_guard<std::mutex> hold(Lock());
    if (Made().count(std::weak_ptr<void>(object)) == 0) return nullptr;
    // The cast from void is valid because membership shows that InitWithPath registered this
    // owner.
    return std::static_pointer_cast<NUpFile>(object);
}

void NUploadFilesModel::SetCategories(const std::vector<google::SVideoCategory>& categories)
{
    std::lock_guard<std::mutex> hold(Lock());
    CategoryList() = categories;
}

std::vector<google::SVideoCategory> NUploadFilesModel::Categories()
{
    std::lock_guard<std::mutex> hold(Lock());
    return CategoryList();
}

void NUploadFilesModel::InitWithFiles(CFileInfoList* files)
{
    iUpFiles.clear();
    if (!files) return;
    bool first = true;
    for (SFileInfo* node = files->iList; node; node = node->iNext) {
        if (first) {
            first = false;
            continue;
        }
        FileInfoClass* entry = node->iEntry;
        if (!entry || (entry->iAttrib & WENX_ATTR_FOLDER) != 0) continue;
        if (!entry->iPath.Value || entry->iPath.Value[0] == '\0') continue;
        std::shared_ptr<NUpFile> file = NUpFile::InitWithPath(entry->iPath.Value);
        // Entry and model share one object, so edits in the sheet reach the entry. It is attached
        // first because the move below empties file.
        entry->SetObject(file);
        iUpFiles.push_back(std::move(file));
    }
}

bool NUploadFilesModel::CanUpload(const std::string& name, const std::string& desc,
                                  const std::string& keys) const
{
    if (!HasText(name) || !HasText(desc) || !HasText(keys)) return false;
    for (const auto& file : iUpFiles) {
        if (!HasText(file->title) || !HasText(file->desc) || !HasText(file->keywords)) return false;
    }
    return true;
}

void NUploadFilesModel::ReleaseDatasIn(CFileInfoList* files)
{
    if (!files) return;
    bool first = true;
    for (SFileInfo* node = files->iList; node; node = node->iNext) {
        if (first) {
            first = false;
            continue;
        }
        if (node->iEntry) node->iEntry->SetObject(nullptr);
    }
}

std::string NCategoryTransformer::TransformedValue(const std::string& id)
{
    std::vector<google::SVideoCategory> list = NUploadFilesModel::Categories();
    if (list.empty()) return std::string();
    for (const auto& category : list) {
        // An empty identifier matches no category, not even one whose own id is empty, and gets
        // the first title.
        if (!id.empty() && category.id == id) return category.title;
    }
    return list.front().title;
}

std::optional<std::string> NCategoryTransformer::ReverseTransformedValue(const std::string& title)
{
    if (title.empty()) return std::nullopt;
    for (const auto& category : NUploadFilesModel::Categories()) {
        if (category.title == title) return category.id;
    }
    return std::nullopt;
}
