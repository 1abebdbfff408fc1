// NZIP: set-up, the job runner and the listing.
#include "NZIP.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "MainDispatcher.h"
#include "NMacFS.h"
#include "QuestionRules.h"
#include "ZipArchive.h"
#include "foundation/Localization.h"

using tarvo::foundation::MainDispatcher;

NZIP::NZIP() : iServer(std::make_unique<CServerInfo>()), iPort(std::make_unique<CZipComm>())
{
    // Without a temporary name iRawListing stays empty, and ReadTree then skips the raw copy of
    // the listing.
    const QString raw = NMacFS::TempFileName(QStringLiteral("zip-"));
    if (!raw.isNull()) iRawListing = raw.toStdString();
}

// The order matters: clearing iAlive drops calls still queued for the main thread, Cancel lets the
// worker leave its loop early, and iPort must outlive Join because the worker sends its finished
// message through it.
NZIP::~NZIP()
{
    *iAlive = false;
    Cancel();
    // First out of the live owners: a question still open is answered 2, so
    // the worker can end.
    CPortComm::RemoveLiveObject(this);
    Join();
    iPort.reset();
    if (!iRawListing.empty()) ::unlink(iRawListing.c_str());
}

void NZIP::InitWithBrowser(CPortOwner* pane, SZipPaneHooks hooks)
{
    iBrowser = pane;
    iHooks = std::move(hooks);
}

void NZIP::SetDelegate(CPortTarget* document)
{
    iDelegate = document;
    iPort->SetTarget(document, this);
}

void NZIP::SetFile(const std::optional<std::string>& path)
{
    if (path) {
        // Paths are cut to 1023 bytes. The folder part keeps a lone root slash: "/home/me/a.zip"
        // gives "/home/me", "/a.zip" gives "/", and a bare name gives an empty folder.
        iFilePath = path->size() > 1023 ? path->substr(0, 1023) : *path;
        const size_t slash = iFilePath.rfind('/');
        iFileFolder =
            slash == std::string::npos ? std::string() : iFilePath.substr(0, slash == 0 ? 1 : slash);
        iFolder.clear();
    }
    iType = ZipType(QString::fromStdString(iFilePath));
}

void NZIP::SetServer(const CServerInfo* server, const std::optional<std::string>& uploadFolder)
{
    iServer = std::make_unique<CServerInfo>(server != nullptr ? *server : CServerInfo());
    iUploadFolder = uploadFolder;
}

void NZIP::SetFolderToRootBrowser()
{
    std::string folder = iHooks.paneArchiveFolder ? iHooks.paneArchiveFolder() : std::string();
    // The pane reports its folder without a final "/", while iFolder carries one everywhere but at
    // the root, where it is empty.
    if (!folder.empty() && folder.back() != '/') folder += '/';
    iFolder = folder;
}

std::string NZIP::ArchiveName() const
{
    const size_t slash = iFilePath.rfind('/');
    return slash == std::string::npos ? iFilePath : iFilePath.substr(slash + 1);
}

void NZIP::Join()
{
    if (iWorker.joinable()) iWorker.join();
}

// Just raises the flag; the worker notices it between entries, so a job may still be running when
// this returns. Join waits for the end.
void NZIP::Cancel()
{
    iCanceled = true;
}

bool NZIP::Start(std::function<bool()> body)
{
    // The exchange tests and claims the handler in one step. The previous worker may have finished
    // but is still joinable, and assigning over a joinable std::thread would terminate the
    // program, hence the Join before the new thread.
    if (iBusy.exchange(true)) return false;
    Join();
    iCanceled = false;
    iWorker = std::thread([this, body = std::move(body)] {
        const bool finish = body();
        // Cleared before the finished message goes out, so whoever receives that message can start
        // the next job without being turned away as busy.
        iBusy = false;
        if (finish) iPort->SendFinished();
    });
    return true;
}

void NZIP::PostToMain(std::function<void()> call)
{
    MainDispatcher* main = MainDispatcher::Installed();
    if (main == nullptr) return;
    // The queued call holds a weak reference, not the handler itself: it runs only if the flag
    // still exists and is still true, so a call that outlives the handler touches nothing of it.
    std::weak_ptr<bool> alive = iAlive;
    main->Post([alive, call = std::move(call)] {
        const std::shared_ptr<bool> live = alive.lock();
        if (live && *live) call();
    });
}

// Splits at "/" and rebuilds the path from the components worth keeping: "/a//./b/" becomes
// "a/b/", "/" and "./" become empty, and "a/../b" gives none. Callers must treat none and empty as
// different results.
std::optional<std::string> NZIP::SafeEntryPath(const std::string& raw)
{
    std::string out;
    size_t start = 0;
    while (start <= raw.size()) {
        size_t end = raw.find('/', start);
        if (end == std::string::npos) end = raw.size();
        const std::string part = raw.substr(start, end - start);
        if (part == "..") return std::nullopt;
        if (!part.empty() && part != ".") {
            if (!out.empty()) out += '/';
            out += part;
        }
        start = end + 1;
    }
    if (!out.empty() && !raw.empty() && raw.back() == '/') out += '/';
    return out;
}

// ------------------------------------------------------------ listing

bool NZIP::GetListingForFolder(const std::optional<std::string>& folder, const std::string& select)
{
    if (iBusy) return false;
    // GetListing sets kRefresh beforehand, and that code must survive here; otherwise the marker
    // in select decides the action.
    if (iLastAction != kRefresh)
        iLastAction = select == kZipRootMarker     ? kListRoot
                      : select == kZipExpandMarker ? kListExpand
                                                   : kListFolder;
    if (iLastAction != kListExpand) iListing3Parent.clear();
    iSelect = select == kZipRootMarker ? std::string() : select;
    // A folder with a ".." component falls back to the root. From here inner is empty or ends with
    // "/", which FillListing relies on: "docs" becomes "docs/", and "a/b/" gives the display name
    // "b".
    std::string inner = SafeEntryPath(folder.value_or(std::string())).value_or(std::string());
    if (!inner.empty() && inner.back() != '/') inner += '/';
    iFolder = inner;
    if (inner.empty()) {
        iCFolder = ArchiveName();
    } else {
        const std::string bare = inner.substr(0, inner.size() - 1);
        const size_t slash = bare.rfind('/');
        iCFolder = slash == std::string::npos ? bare : bare.substr(slash + 1);
    }
    if (iHooks.jobStarting) iHooks.jobStarting("Zlist", "ListArch", true);
    // Emptied before the worker starts, since the worker fills the same list once it runs.
    iListing.RemoveAll();
    return Start([this, inner] {
        GetListingRun(inner);
        return true;
    });
}

bool NZIP::GetListingForFolderForExpanding(const std::optional<std::string>& folder, const std::string& row)
{
    if (iBusy) return false; // the running job keeps its row
    // Stored before the call below, which keeps the row when the action is kListExpand and clears
    // it otherwise.
    iListing3Parent = row;
    return GetListingForFolder(folder, kZipExpandMarker);
}

bool NZIP::GetListing()
{
    if (iBusy) return false;
    iLastAction = kRefresh;
    const std::string select = iHooks.refreshPrepare ? iHooks.refreshPrepare() : std::string();
    // Forgetting which archive the tree belongs to forces GetListingRun to read the file again
    // instead of serving the cached tree.
    iListingFor.reset();
    std::string folder = iHooks.paneArchiveFolder ? iHooks.paneArchiveFolder() : iFolder;
    return GetListingForFolder(folder, select);
}

// Device and inode reveal a file replaced by another, even one of equal size and time; size and
// modification time reveal a change in place. The time is joined into nanoseconds, so 5 s and 7 ns
// give 5000000007.
std::optional<NZIP::SFileStamp> NZIP::StampOf(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return SFileStamp{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino),
                      static_cast<uint64_t>(st.st_size),
                      static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

bool NZIP::ArchiveChanged() const
{
    const std::optional<SFileStamp> now = StampOf(iFilePath);
    // If no stamp could be taken at the last read but the file exists now, that counts as a
    // change.
    return now && now != iListedStamp;
}

void NZIP::GetListingRun(const std::string& folder)
{
    // Moving between folders of an archive already read goes straight to FillListing. After a
    // failed read the person is told, unless the job was cancelled, and the entries gathered so
    // far are still listed.
    if (!iListingFor || *iListingFor != iFilePath) {
        std::string error;
        if (!ReadTree(&error) && !iCanceled)
            Tell(FormatWithArguments(PLocalization::LookupUTF8("MsgArchiveListCut"), ArchiveName(), error));
    }
    FillListing(folder);
}

bool NZIP::ReadTree(std::string* error)
{
    iTreeListing = SZipNodes();
    iFC.Clear();
    iListingFor.reset();
    // Taken before the archive is opened, so a change made while reading leaves a stamp that no
    // longer matches and ArchiveChanged reports it.
    iListedStamp = StampOf(iFilePath);
    tarvo::localtools::ZipReader reader;
    if (!reader.Open(iFilePath)) {
        *error = reader.Error().empty() ? std::strerror(errno) : reader.Error();
        return false;
    }
    FILE* raw = iRawListing.empty() ? nullptr : std::fopen(iRawListing.c_str(), "w");
    SZipEntry entry;
    bool complete = false;
    while (!iCanceled) {
        const int status = reader.Next(&entry);
        if (status == ARCHIVE_EOF) {
            complete = true;
            break;
        }
        // libarchive's codes are negative and grow worse downwards: an entry that comes with a
        // mere warning is still used, while anything below ARCHIVE_WARN ends the read as
        // incomplete.
        if (status < ARCHIVE_WARN) {
            *error = reader.Error();
            break;
        }
        // The raw listing gets each entry read, including those the tree leaves out below because
        // their path holds ".." or reduces to nothing.
        if (raw != nullptr) std::fputs(entry.ListingLine().c_str(), raw);
        const std::optional<std::string> safe = SafeEntryPath(entry.name);
        if (!safe || safe->empty()) continue;
        if (!entry.IsFolder()) iFC.Add(*safe, entry.size);
        AddChild(entry, *safe);
    }
    if (raw != nullptr) std::fclose(raw);
    // A cut-off read leaves no tree behind: the next listing reads again.
    if (complete) iListingFor = iFilePath;
    return complete;
}

// Walks name one component at a time, adding missing nodes. On an empty tree "a/b.txt" makes "a"
// and "b.txt", both holding the record of "a/b.txt"; a later "a/" finds its node and leaves that
// record alone. FillListing therefore has to check whether a record is the node's own.
void NZIP::AddChild(const SZipEntry& entry, const std::string& name)
{
    SZipNodes* level = &iTreeListing;
    size_t start = 0;
    while (start < name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string::npos) end = name.size();
        if (end > start) {
            if (level == nullptr) break;
            std::string part = name.substr(start, end - start);
            SZipNode* node = level->GetObjectForFolder(part);
            if (node == nullptr) {
                // The index takes the position before the push, and copies part before the next
                // line moves it away.
                level->index.emplace(part, level->nodes.size());
                level->nodes.push_back(SZipNode{std::move(part), entry, nullptr});
                node = &level->nodes.back();
            }
            // Children are made only when another component follows, so "docs/" alone leaves its
            // node without any.
            if (end < name.size() && node->children == nullptr &&
                name.find_first_not_of('/', end) != std::string::npos)
                node->children = std::make_unique<SZipNodes>();
            level = node->children.get();
        }
        start = end + 1;
    }
}

const SZipNodes* NZIP::GetChildren(const std::string& folder) const
{
    std::string path = folder;
    if (path.size() >= 2 && path.compare(path.size() - 2, 2, "/*") == 0) path.resize(path.size() - 2);
    while (!path.empty() && path.back() == '/')
        path.pop_back();
    const SZipNodes* level = &iTreeListing;
    size_t start = 0;
    while (start < path.size() && level != nullptr) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        if (end > start) {
            const SZipNode* node = level->GetObjectForFolder(path.substr(start, end - start));
            if (node == nullptr) return nullptr;
            level = node->children.get();
        }
        start = end + 1;
    }
    return level;
}

namespace {

// One SharedText per distinct text of a listing.
class TextPool {
public:
    // The reference stays valid while more texts are added, because an unordered_map does not move
    // its elements when it rehashes. FillListing depends on this when it holds owner and group
    // across a further Get.
    const SharedText& Get(const std::string& text)
    {
        auto found = iTexts.find(text);
        if (found == iTexts.end()) found = iTexts.emplace(text, SharedText(text)).first;
        return found->second;
    }

private:
    std::unordered_map<std::string, SharedText> iTexts;
};

bool IsAscii(const std::string& text)
{
    // The cast is needed where char is signed: bytes above 0x7F would otherwise compare as
    // negative.
    for (const char c : text)
        if (static_cast<unsigned char>(c) > 0x7F) return false;
    return true;
}

} // namespace

void NZIP::FillListing(const std::string& folder)
{
    iListing.RemoveAll();
    // The node of the shown folder sits in its parent's level, so the last component is split off:
    // for "a/b/" the parent is "a" and the node "b". It serves only to date the ".." row.
    const SZipNode* own = nullptr;
    if (!folder.empty()) {
        std::string bare = folder.substr(0, folder.size() - 1);
        const size_t slash = bare.rfind('/');
        const SZipNodes* parent =
            GetChildren(slash == std::string::npos ? std::string() : bare.substr(0, slash));
        if (parent != nullptr)
            own = parent->GetObjectForFolder(slash == std::string::npos ? bare : bare.substr(slash + 1));
    }
    // Going up from the root leaves the archive.
    auto up = std::make_unique<FileInfoClass>(
        "..", 0, folder.empty() ? WENX_ATTR_FOLDER : WENX_ATTR_PACKED | WENX_ATTR_FOLDER, UTCDateTime{},
        SharedText::Space(), SharedText::Space(), SharedText::Empty());
    up->SetPath(folder.empty() ? iFilePath.c_str() : folder.c_str());
    // The time is taken only from the folder's own entry. If "docs" was made by "docs/a.txt", the
    // record names that file and the row keeps its empty time.
    if (own != nullptr && SafeEntryPath(own->line.name).value_or("") == folder)
        up->iTime = UTCDateTimeFromUnixSeconds(own->line.mtime);
    iListing.Add(std::move(up));

    const SZipNodes* children = GetChildren(folder);
    // An empty or unknown folder ends here with the ".." row alone.
    if (children == nullptr) return;
    TextPool texts;
    for (const SZipNode& node : children->nodes) {
        const SZipEntry& line = node.line;
        std::string path = folder + node.name;
        std::string linePath = SafeEntryPath(line.name).value_or(std::string());
        if (!linePath.empty() && linePath.back() == '/') linePath.pop_back();
        // A node whose record names a deeper path was implied by that entry, so it must be a
        // folder: "docs" made by "docs/a.txt" compares unequal. A node with children also counts
        // as a folder, whatever its own entry says.
        const bool ownLine = linePath == path;
        const bool isFolder = !ownLine || line.IsFolder() || node.children != nullptr;
        uint32_t attrib = WENX_ATTR_PACKED;
        if (isFolder)
            attrib |= WENX_ATTR_FOLDER;
        else if (line.IsLink())
            attrib |= WENX_ATTR_LINK;
        // Reading the first character is valid because AddChild skips empty components, so a
        // node's name has at least one byte.
        if (node.name[0] == '.') attrib |= WENX_ATTR_HIDDEN;
        std::string perm = line.PermissionText();
        // An implied folder borrows the text of the entry that made it, so "-rw-r--r--" becomes
        // "drw-r--r--".
        if (isFolder) perm[0] = 'd';
        // A folder shows the sum of the files at every depth below it; Total expects the path
        // without a final "/", as path is here.
        const uint64_t size = isFolder ? iFC.Total(path) : line.size;
        const SharedText& owner = line.isZip ? SharedText::Space() : texts.Get(line.owner);
        const SharedText& group = line.isZip ? SharedText::Space() : texts.Get(line.group);
        auto item = std::make_unique<FileInfoClass>(node.name.c_str(), size, attrib,
                                                    UTCDateTimeFromUnixSeconds(line.mtime), owner, group,
                                                    texts.Get(perm));
        if (!IsAscii(node.name)) item->SetDisplayName(CString(PStringCreateWithUTF8(node.name)));
        // Rows at the root of the archive get no path; deeper ones carry their folder with its
        // final "/".
        if (!folder.empty()) item->SetPath(folder.c_str());
        iListing.Add(std::move(item));
    }
}
