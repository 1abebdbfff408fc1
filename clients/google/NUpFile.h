#pragma once
// The model of the video upload sheet: one NUpFile per local video, the
// list of a sheet, the service's video categories and their names. The
// sheet's window (in the user interface) edits these objects; each NUpFile
// is attached to its transfer entry and reaches the YouTube upload as the
// video's metadata. Plain C++; the window lives elsewhere.
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "FileInfoClass.h"
#include "GoogleJson.h"

class CFileInfoList;

// One video: its local file and the details sent with it. Texts are UTF-8.
class NUpFile {
public:
    // A video of the local file: title = the file name without its
    // extension, caption = the file name, description "My movie", keywords
    // "movie", the first category (empty when none is known) and privacy
    // "private".
    static std::shared_ptr<NUpFile> InitWithPath(const std::string& path);
    // A new video of the same file with the initial details.
    std::shared_ptr<NUpFile> Copy() const { return InitWithPath(path); }
    bool IsEqual(const NUpFile& other) const { return path == other.path; }
    std::string Description() const { return "Path: " + path; }

    // The NUpFile attached to an entry, or null when the entry carries
    // none (or some other object).
    static std::shared_ptr<NUpFile> FromObject(const PObjectRef& object);

    std::string path;
    std::string title;
    std::string desc;
    std::string keywords;
    std::string category;
    std::string caption;
    std::string privacy;
};

// The videos of one sheet and the class-wide category list.
class NUploadFilesModel {
public:
    // Keeps a copy of the categories (the YouTube partner fetches them).
    static void SetCategories(const std::vector<google::SVideoCategory>& categories);
    static std::vector<google::SVideoCategory> Categories();

    // One NUpFile for every entry after the first (the transfer list's
    // header) that is not a folder and has a local path; each entry keeps
    // its NUpFile as its attached object.
    void InitWithFiles(CFileInfoList* files);
    const std::vector<std::shared_ptr<NUpFile>>& upFiles() const { return iUpFiles; }

    // The upload button's state: the three fields hold text and every video
    // has a title, a description and keywords.
    bool CanUpload(const std::string& name, const std::string& desc, const std::string& keys) const;
    // Removes the attached object of every entry after the first (after a
    // cancelled sheet no metadata remains).
    static void ReleaseDatasIn(CFileInfoList* files);

private:
    std::vector<std::shared_ptr<NUpFile>> iUpFiles;
};

// Category identifiers shown as their titles.
class NCategoryTransformer {
public:
    // The title of the category; the first category's title for an empty or
    // unknown identifier; empty without categories.
    static std::string TransformedValue(const std::string& id);
    // The identifier of the first category of that title; none for an empty
    // or unknown title.
    static std::optional<std::string> ReverseTransformedValue(const std::string& title);
};
