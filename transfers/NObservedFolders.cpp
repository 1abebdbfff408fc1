/*
 * Keeps the list of observed folders, saves it with passwords replaced by secret-store references,
 * and turns new files into uploads. UpdateFolders() hands the watched paths to the event source
 * and the scanners; an event goes through pathWatcher() to the scanners, whose notices reach
 * FolderHasChanged(). From there TryOffer() gives the queue one batch per ready server and tries
 * again while the queue is busy. Rows report back through SetOFile(), and an item that reached its
 * servers goes on to PerformAfterTransferAction(). The scanners' log entries, matched by file and
 * trigger number, tie these steps together.
 */
#include "NObservedFolders.h"

#include <QCoreApplication>
#include <QThread>

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "FileInfoClass.h"
#include "KeyedArchive.h"
#include "Localization.h"
#include "NAppHelp.h"
#include "NMTMRow.h"
#include "platform/ui/PDelayedCalls.h"
#include "PropertyList.h"
#include "SafeRename.h"
#include "SecretStore.h"
#include "ServiceInterfaces.h"
#include "Trash.h"
#include "UserDefaults.h"
#include "XdgFolders.h"

using tarvo::foundation::KeyedValue;
using tarvo::foundation::PropertyValue;
using tarvo::foundation::SecretStore;
namespace KeyedArchive = tarvo::foundation::KeyedArchive;

namespace {

constexpr const char* kSwitchKey = "isObserverActive";
constexpr const char* kSecretService = "Tarvo FTP observed folders";
constexpr const char* kSshKeyPrefix = "mokt.ssh_key|";

// Together with ToProperty() this carries a server's property dictionary into the archive and
// back. A date is written as its number and therefore comes back as a real.
KeyedValue FromProperty(const PropertyValue& value)
{
    switch (value.GetType()) {
    case PropertyValue::Type::Bool:
        return KeyedValue::Bool(value.AsBool());
    case PropertyValue::Type::Integer:
        return KeyedValue::Integer(value.AsInt64());
    case PropertyValue::Type::Real:
    case PropertyValue::Type::Date:
        return KeyedValue::Real(value.AsReal());
    case PropertyValue::Type::String:
        return KeyedValue::String(value.AsString());
    case PropertyValue::Type::Data:
        return KeyedValue::Data(std::string(value.AsData().begin(), value.AsData().end()));
    case PropertyValue::Type::Array: {
        KeyedValue::Items items;
        for (const PropertyValue& item : value.AsArray())
            items.push_back(FromProperty(item));
        return KeyedValue::MakeArray(std::move(items));
    }
    case PropertyValue::Type::Dictionary: {
        KeyedValue::Fields fields;
        for (const auto& [key, item] : value.AsDictionary())
            fields.emplace_back(key, FromProperty(item));
        return KeyedValue::MakeDictionary(std::move(fields));
    }
    case PropertyValue::Type::Null:
        break;
    }
    return KeyedValue();
}

// A URL turns into a plain string here, and a type without a case of its own, such as an object,
// into a null value.
PropertyValue ToProperty(const KeyedValue& value)
{
    switch (value.GetType()) {
    case KeyedValue::Type::Bool:
        return PropertyValue::Bool(value.AsBool());
    case KeyedValue::Type::Integer:
        return PropertyValue::Integer(value.AsInt64());
    case KeyedValue::Type::Real:
        return PropertyValue::Real(value.AsReal());
    case KeyedValue::Type::String:
    case KeyedValue::Type::Url:
        return PropertyValue::String(value.AsString());
    case KeyedValue::Type::Data:
        return PropertyValue::Data(PropertyValue::Bytes(value.AsString().begin(), value.AsString().end()));
    case KeyedValue::Type::Array: {
        PropertyValue::Array items;
        for (const KeyedValue& item : value.AsItems())
            items.push_back(ToProperty(item));
        return PropertyValue::MakeArray(std::move(items));
    }
    case KeyedValue::Type::Dictionary: {
        PropertyValue::Dictionary fields;
        for (const auto& [key, item] : value.AsFields())
            fields[key] = ToProperty(item);
        return PropertyValue::MakeDictionary(std::move(fields));
    }
    default:
        return PropertyValue();
    }
}

bool ReadWhole(const std::string& path, std::string& bytes, size_t limit)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream text;
    text << in.rdbuf();
    bytes = text.str();
    return bytes.size() <= limit;
}

std::optional<std::string> PathOf(const KeyedValue* value)
{
    // Only a URL value counts as a path; a missing value or a plain string gives none.
    if (value == nullptr || !value->Is(KeyedValue::Type::Url)) return std::nullopt;
    return value->AsString();
}

bool IsDirectory(const std::string& path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*)
{
    return ::remove(path);
}

bool RemoveTree(const std::string& path)
{
    // FTW_DEPTH visits the contents before their folder, since remove() needs an empty one.
    // FTW_PHYS keeps the walk from following links, so a link goes and its target stays. A failing
    // remove() ends the walk.
    return ::nftw(path.c_str(), RemoveEntry, 32, FTW_DEPTH | FTW_PHYS) == 0;
}

// A complete copy of the item (file, link or folder tree), never over
// anything that exists.
bool CopyItem(const std::string& from, const std::string& to)
{
    struct stat info;
    // lstat() looks at the item itself, so a link is copied as a link and not as what it points
    // to.
    if (::lstat(from.c_str(), &info) != 0) return false;
    if (S_ISLNK(info.st_mode)) {
        std::string target(static_cast<size_t>(info.st_size) + 1, '\0');
        const ssize_t length = ::readlink(from.c_str(), target.data(), target.size());
        // readlink() adds no terminator, so the text is cut to the length it answered.
        return length >= 0 &&
               ::symlink(target.substr(0, static_cast<size_t>(length)).c_str(), to.c_str()) == 0;
    }
    if (S_ISDIR(info.st_mode)) {
        // mkdir() fails on an existing path, which keeps the copy from mixing into a folder that
        // is already there.
        if (::mkdir(to.c_str(), info.st_mode & 07777) != 0) return false;
        // The names are collected and the folder closed before the recursion, so a deep tree does
        // not hold one open descriptor per level.
        std::vector<std::string> names;
        if (DIR* dir = ::opendir(from.c_str())) {
            while (const dirent* entry = ::readdir(dir))
                if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..")
                    names.emplace_back(entry->d_name);
            ::closedir(dir);
        } else {
            return false;
        }
        for (const std::string& name : names)
            if (!CopyItem(from + "/" + name, to + "/" + name)) return false;
        return true;
    }
    // A pipe, socket or device cannot be copied; one inside a tree makes the copy of the whole
    // tree fail.
    if (!S_ISREG(info.st_mode)) return false;
    const int in = ::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (in < 0) return false;
    // O_EXCL makes the call fail when the name exists, so an existing file is not overwritten.
    const int out =
        ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, info.st_mode & 07777);
    bool ok = out >= 0;
    char buffer[1 << 16];
    while (ok) {
        const ssize_t got = ::read(in, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            ok = got == 0;
            break;
        }
        // write() may take part of the data: of 65536 bytes with 40000 written, the next round
        // starts at offset 40000 with the remaining 25536.
        for (ssize_t done = 0; ok && done < got;) {
            const ssize_t put = ::write(out, buffer + done, static_cast<size_t>(got - done));
            ok = put > 0;
            done += put > 0 ? put : 0;
        }
    }
    ::close(in);
    // Some file systems report a failed write only on close(), and the caller deletes the source
    // when this answers true.
    if (out >= 0 && ::close(out) != 0) ok = false;
    return ok;
}

// Into the folder under the same name; across file systems a complete copy,
// then the source goes. Never replaces anything.
bool MoveItem(const std::string& from, const std::string& to)
{
    const int error = tarvo::foundation::RenameNoReplace(from, to);
    if (error == 0) return true;
    // Only a move between file systems goes on to the copy; another error, such as a name already
    // taken, ends it here.
    if (error != EXDEV) return false;
    struct stat existing;
    // Needed because of the cleanup below: if CopyItem() failed on an item that already existed,
    // RemoveTree() would delete that item.
    if (::lstat(to.c_str(), &existing) == 0) return false;
    if (!CopyItem(from, to)) {
        RemoveTree(to);
        return false;
    }
    // False here means that the copy is complete but the source could not be removed entirely.
    return RemoveTree(from);
}

} // namespace

// What one server is to get from one trigger. It holds copies and file numbers instead of pointers
// into the folder list or the log, since both can change between two tries.
struct NObservedFolders::Offer {
    std::string folder;
    CServerInfo server;
    std::string remotePath;
    uint64_t triggerId = 0;
    std::vector<uint64_t> fileIds;
    uint16_t servers = 0;
    int tries = 0;
};

NObservedFolders::NObservedFolders(Options options)
    : iOptions(std::move(options)), iFW([this](const NChangeNotice& notice) { FolderHasChanged(notice); })
{
    ReadOFolders();
    iGqEvents.setDelegate(this);
    iGqEvents.setNotificationLatency(NObserverDelays::Current().latency);
    iGqEvents.setClosedLatency(NObserverDelays::Current().closed);
    iGqEvents.setPollInterval(NObserverDelays::Current().poll);
    // An update queued for the main thread can outlive this object; the weak pointer lets it
    // notice that FreeAll() has released iAlive.
    std::weak_ptr<bool> alive = iAlive;
    iDefaultsObserver =
        tarvo::foundation::UserDefaults::Standard().AddObserver([this, alive](const std::string& key) {
            // The observer hears about other keys too; just the observing switch matters here.
            if (key != kSwitchKey) return;
            auto update = [this, alive] {
                if (alive.lock()) UpdateFolders();
            };
            // The watch set is changed on the application's thread. Without an application, or
            // when already on that thread, the update runs at once; otherwise it is queued there.
            if (QCoreApplication::instance() == nullptr ||
                QThread::currentThread() == QCoreApplication::instance()->thread())
                update();
            else
                QMetaObject::invokeMethod(QCoreApplication::instance(), update, Qt::QueuedConnection);
        });
    // Comes last, because it may start watching and so needs the folders read and the delegate and
    // delays in place.
    UpdateFolders();
}

NObservedFolders::~NObservedFolders()
{
    FreeAll();
}

void NObservedFolders::FreeAll()
{
    // Released first, so that an update still queued does nothing. The callers are then cut off
    // before the folders they would look up are cleared. Setting iDefaultsObserver to 0 keeps a
    // second call from removing the observer again.
    iAlive.reset();
    if (iDefaultsObserver != 0) tarvo::foundation::UserDefaults::Standard().RemoveObserver(iDefaultsObserver);
    iDefaultsObserver = 0;
    PDelayedCalls::Cancel(this);
    iGqEvents.stopWatchingPaths();
    iGqEvents.setDelegate(nullptr);
    iFW.UpdateFolders({});
    iWatched.clear();
    _iFolders.clear();
}

SecretStore& NObservedFolders::Secrets()
{
    return iOptions.secrets ? *iOptions.secrets : SecretStore::Shared();
}

std::string NObservedFolders::FilePath() const
{
    return iOptions.file.empty() ? tarvo::foundation::XdgFolders::ProductDataFolder() + "/ObservedFolders.dat"
                                 : iOptions.file;
}

// ------------------------------------------------------------ the file

void NObservedFolders::ReadOFolders()
{
    const std::string path = FilePath();
    struct stat info;
    // Without a file the list stays empty and nothing is reported.
    if (::stat(path.c_str(), &info) != 0) return;
    KeyedArchive::Limits limits;
    limits.classes = {"NObsFolder", "NObsFolderServer"};
    std::string bytes, why;
    KeyedValue root;
    bool ok = ReadWhole(path, bytes, limits.maxBytes) && KeyedArchive::Decode(bytes, limits, root, &why) &&
              root.Is(KeyedValue::Type::Array);
    // Read into a list of its own and taken over only when the whole file was good, so a broken
    // record does not leave half a list behind.
    std::vector<std::unique_ptr<NObsFolder>> folders;
    for (const KeyedValue& item : ok ? root.AsItems() : KeyedValue::Items{}) {
        if (!item.Is(KeyedValue::Type::Object) || item.ClassName() != "NObsFolder") {
            ok = false;
            break;
        }
        auto folder = std::make_unique<NObsFolder>();
        folder->iFolder = PathOf(item.Find("folder"));
        folder->iMovetoFolder = PathOf(item.Find("moveTo"));
        const KeyedValue* name = item.Find("name");
        folder->iName =
            name && name->Is(KeyedValue::Type::String) ? std::optional(name->AsString()) : std::nullopt;
        const KeyedValue* active = item.Find("active");
        folder->iActive = active && active->IsNumber() ? std::optional(active->AsBool()) : std::nullopt;
        const KeyedValue* action = item.Find("action");
        folder->iAction = action && action->IsNumber() ? std::optional(action->AsInt64()) : std::nullopt;
        const KeyedValue* servers = item.Find("servers");
        for (const KeyedValue& server : servers ? servers->AsItems() : KeyedValue::Items{}) {
            const KeyedValue* dict = server.Find("server");
            if (!server.Is(KeyedValue::Type::Object) || server.ClassName() != "NObsFolderServer" || !dict ||
                !dict->Is(KeyedValue::Type::Dictionary)) {
                // The break leaves only the loop over the servers. The outer loop may go on, but
                // ok stays false and the whole list is dropped at the end.
                ok = false;
                break;
            }
            CServerInfo record(ToProperty(*dict));
            const std::string stored = record.iPass.Value ? std::string(record.iPass.Value) : std::string();
            bool refused = false;
            const std::string clear = ClearPassword(stored, &refused);
            record.iPass = clear.c_str();
            NObsFolderServer entry;
            entry.SetCServerInfo(&record);
            // Has to follow SetCServerInfo(), which clears this field. With the reference kept,
            // PasswordRefused() can tell a refused password from one that was not given.
            if (refused) entry.iRefusedPassword = stored;
            folder->iServers.push_back(std::move(entry));
        }
        folders.push_back(std::move(folder));
    }
    if (ok) {
        _iFolders = std::move(folders);
        return;
    }
    // Kept aside for a person to look at; the next save starts afresh.
    std::fprintf(stderr, "ObservedFolders.dat could not be read (%s); kept as .bad\n",
                 why.empty() ? "unexpected content" : why.c_str());
    ::rename(path.c_str(), (path + ".bad").c_str());
}

// Text that is not a reference comes back unchanged, so a password stored as plain text still
// works, and the next save moves it to the secret store. A reference the store does not resolve
// gives an empty text and sets refused.
std::string NObservedFolders::ClearPassword(const std::string& stored, bool* refused)
{
    std::string id, secret;
    if (!SecretStore::IdFromReference(stored, id)) return stored;
    if (Secrets().LookupById(id, secret)) return secret;
    if (refused != nullptr) *refused = true;
    return std::string();
}

std::string NObservedFolders::StoredPassword(const NObsFolder& folder, const NObsFolderServer& server,
                                             size_t index)
{
    const std::string& clear = server.iPassword;
    // Tested before the empty password below, since a refused one is empty as well and its
    // reference would be lost with the save.
    if (server.PasswordRefused()) return server.iRefusedPassword;
    // An empty text, a reference and a value starting with the key prefix are written as they are;
    // rfind() from position 0 tests just the start of the text.
    if (clear.empty() || SecretStore::IsReference(clear) || clear.rfind(kSshKeyPrefix, 0) == 0) return clear;
    // For the first server of "/srv/in" this gives "/srv/in|0|user@host". The index keeps two
    // targets with the same user and address apart.
    const std::string account = folder.iFolder.value_or("") + "|" + std::to_string(index) + "|" +
                                server.iUser + "@" + server.iAddress;
    std::string id;
    // Never in the clear: without the store the password is not kept.
    return Secrets().Store(kSecretService, account, clear, &id) ? SecretStore::MakeReference(id)
                                                                : std::string();
}

bool NObservedFolders::SaveOFolders()
{
    KeyedValue::Items folders;
    for (const auto& folder : _iFolders) {
        KeyedValue::Fields fields;
        // An empty path is left out of the file, so a folder made by AddEmptyFolder() and saved
        // without a path comes back with none.
        if (folder->iFolder && !folder->iFolder->empty())
            fields.emplace_back("folder", KeyedValue::Url(*folder->iFolder));
        fields.emplace_back("name", folder->iName ? KeyedValue::String(*folder->iName) : KeyedValue());
        if (folder->iMovetoFolder && !folder->iMovetoFolder->empty())
            fields.emplace_back("moveTo", KeyedValue::Url(*folder->iMovetoFolder));
        fields.emplace_back("active", folder->iActive ? KeyedValue::Bool(*folder->iActive) : KeyedValue());
        fields.emplace_back("action", folder->iAction ? KeyedValue::Integer(*folder->iAction) : KeyedValue());
        KeyedValue::Items servers;
        for (size_t i = 0; i < folder->iServers.size(); ++i) {
            NObsFolderServer& server = folder->iServers[i];
            // Brings the edited mirrors into the record before it is copied for the file.
            server.ValuesToCServer();
            // The reference goes into a copy; the live record keeps the clear password, which the
            // uploads need.
            CServerInfo stored = server.ServerInfo();
            const std::string pass = StoredPassword(*folder, server, i);
            stored.iPass = pass.c_str();
            servers.push_back(KeyedValue::MakeObject("NObsFolderServer",
                                                     {{"server", FromProperty(stored.CreateDictionary())}}));
        }
        fields.emplace_back("servers", KeyedValue::MakeArray(std::move(servers)));
        folders.push_back(KeyedValue::MakeObject("NObsFolder", std::move(fields)));
    }
    std::string bytes;
    // A failed encoding returns before anything is written, so the file on disk stays as it was.
    if (!KeyedArchive::Encode(KeyedValue::MakeArray(std::move(folders)), bytes)) return false;
    const std::string path = FilePath();
    tarvo::foundation::XdgFolders::MakeFolders(path.substr(0, path.find_last_of('/')));
    // With mode 0600 the owner alone can read the servers and user names in the file.
    return tarvo::foundation::PropertyList::WriteFileAtomically(path, bytes, 0600);
}

// ------------------------------------------------------------ the list

NObsFolder* NObservedFolders::AddFolder(const std::string& path)
{
    if (path.empty() || !IsDirectory(path)) return nullptr;
    // Paths are compared as text, and a path already listed is refused: two active records for it
    // would make CanWatchFolders() answer false.
    for (const auto& folder : _iFolders)
        if (folder->iFolder == path) return nullptr;
    _iFolders.push_back(NObsFolder::OFWithPath(path));
    // The list owns the record. It holds pointers, so this one stays valid when the list grows.
    NObsFolder* added = _iFolders.back().get();
    // Lets UpdateFolders() switch observing on as soon as the folders can be watched.
    iObserveAdded = true;
    UpdateFolders();
    return added;
}

NObsFolder* NObservedFolders::AddEmptyFolder()
{
    auto folder = std::make_unique<NObsFolder>();
    folder->iFolder = std::string();
    folder->iName = "New Folder";
    _iFolders.push_back(std::move(folder));
    // The watch set is not updated here, as there is no path to watch yet. The flag stays set
    // until a later UpdateFolders() finds folders it can watch.
    iObserveAdded = true;
    return _iFolders.back().get();
}

void NObservedFolders::SetFolderActive(NObsFolder& folder, bool active)
{
    folder.iActive = active;
    UpdateFolders();
}

// ------------------------------------------------------------ watching

bool NObservedFolders::IsActive() const
{
    return tarvo::foundation::UserDefaults::Standard().Bool(kSwitchKey, false);
}

void NObservedFolders::SetActive(bool on)
{
    // Writes just the setting; the observer made in the constructor reacts to the change and
    // updates the watch set.
    tarvo::foundation::UserDefaults::Standard().SetBool(kSwitchKey, on);
}

bool NObservedFolders::CanWatchFolders() const
{
    std::vector<std::string> paths = FolderPaths();
    if (paths.empty()) return false;
    // Sorting puts equal paths side by side: "/b", "/a", "/b" becomes "/a", "/b", "/b", and the
    // answer is false. No path at all gives false too.
    std::sort(paths.begin(), paths.end());
    return std::adjacent_find(paths.begin(), paths.end()) == paths.end();
}

void NObservedFolders::UpdateFolders()
{
    if (iObserveAdded && CanWatchFolders()) {
        // Cleared before SetActive(), whose observer leads back into this method.
        iObserveAdded = false;
        if (!IsActive()) SetActive(true); // its observer updates the watch set too
    }
    if (IsWatchingFolders()) {
        iWatched = FolderPaths();
        iGqEvents.updateWatchingPaths(iWatched);
    } else {
        iGqEvents.stopWatchingPaths();
        iWatched.clear();
    }
    // With watching off iWatched is empty, so the scanners are told to drop their folders as well.
    iFW.UpdateFolders(iWatched);
    // When no folder can be watched, or a path is listed twice, the switch itself goes off, 0.2
    // seconds later.
    if (!CanWatchFolders() && IsActive())
        PDelayedCalls::Perform(this, "SetActive", 0.2, [this] { SetActive(false); });
}

std::string NObservedFolders::StartNotice() const
{
    // An empty text means there is nothing to announce. One watched folder has a text of its own;
    // for more, the number takes the place of "%d".
    if (_iFolders.empty() || iWatched.empty()) return {};
    if (iWatched.size() == 1) return PLocalization::LookupUTF8("GrowlObserver1");
    std::string text = PLocalization::LookupUTF8("GrowlObserver2");
    const size_t at = text.find("%d");
    if (at != std::string::npos) text.replace(at, 2, std::to_string(iWatched.size()));
    return text;
}

void NObservedFolders::pathWatcher(GqEvents*, const GqEvent& eventOccurred)
{
    iFW.CheckFolder(eventOccurred.eventPath);
}

// ------------------------------------------------------------ uploads

NObsFolder* NObservedFolders::ActiveFolderFor(const std::string& path)
{
    // A folder switched off in the meantime is not found, so late notices and after-transfer
    // actions for it come to nothing.
    for (const auto& folder : _iFolders)
        if (folder->iActive.value_or(false) && folder->iFolder == path) return folder.get();
    return nullptr;
}

void NObservedFolders::FolderHasChanged(const NChangeNotice& notice)
{
    if (notice.scanner == nullptr) return;
    const std::string path = notice.scanner->iFolder();
    NObsFolder* folder = ActiveFolderFor(path);
    if (folder == nullptr) {
        std::fprintf(stderr, "Can't find observed folder %s\n", path.c_str());
        return;
    }
    // Only the entries of this trigger that no earlier notice took.
    std::vector<uint64_t> fileIds;
    for (NOFLogFile& entry : notice.scanner->iLogTable())
        if (entry.iTriggerId == notice.dbid && entry.iStatus == OF_LOG_WAITING && !entry.iOffered) {
            // The entry keeps its waiting status while the queue is busy, so this mark is what
            // stops a second notice of the same trigger from queueing it again.
            entry.iOffered = true;
            fileIds.push_back(entry.iFileId);
        }
    if (fileIds.empty()) return;
    // A server whose password the store refused counts: its files wait for it in vain.
    uint16_t servers = folder->NumberOfServers();
    std::vector<const NObsFolderServer*> refused;
    for (const NObsFolderServer& server : folder->iServers)
        if (server.PasswordRefused()) refused.push_back(&server);
    // With two ready servers and one refused, three reports are expected. The refused one counts
    // as an error, so the entry does not finish and its after-transfer action does not run.
    servers = static_cast<uint16_t>(servers + refused.size());
    if (!refused.empty()) {
        std::vector<NOFLogFile*> entries;
        for (NOFLogFile& entry : notice.scanner->iLogTable())
            if (entry.iTriggerId == notice.dbid &&
                std::find(fileIds.begin(), fileIds.end(), entry.iFileId) != fileIds.end())
                entries.push_back(&entry);
        // Comes before the offers: it sets the entries to error, and TryOffer() then leaves that
        // status alone.
        for (const NObsFolderServer* server : refused)
            TellRefusedPassword(*server, entries, servers);
    }
    // Each ready server gets its own offer with the same file numbers, so a busy queue delays one
    // server without repeating the batch for another.
    for (NObsFolderServer& server : folder->iServers) {
        if (!server.Ready()) continue;
        server.ValuesToCServer();
        auto offer = std::make_shared<Offer>();
        offer->folder = path;
        offer->server = server.ServerInfo();
        offer->remotePath = server.iPath;
        offer->triggerId = notice.dbid;
        offer->fileIds = fileIds;
        offer->servers = servers;
        TryOffer(offer);
    }
}

void NObservedFolders::TryOffer(std::shared_ptr<Offer> offer)
{
    NFolderScanner* scanner = iFW.ScannerForFolder(offer->folder);
    // On a later try the folder may no longer be watched; the offer is then dropped.
    if (scanner == nullptr || iOptions.queue == nullptr) return;
    CFileInfoList list;
    // The first item stands for the folder pair, with the remote path as its name and the local
    // folder as its path; the files follow it.
    auto* base = new FileInfoClass;
    base->iName = offer->remotePath.c_str();
    base->SetPath(offer->folder.c_str());
    base->iSize = 1;
    base->iAttrib = WENX_ATTR_FOLDER | 0x100;
    list.Add(base);
    std::vector<NOFLogFile*> entries;
    // The entries are looked up anew on each try, because the log may have changed since the last
    // one.
    for (NOFLogFile& entry : scanner->iLogTable()) {
        if (entry.iTriggerId != offer->triggerId ||
            std::find(offer->fileIds.begin(), offer->fileIds.end(), entry.iFileId) == offer->fileIds.end())
            continue;
        const std::string path = offer->folder + "/" + entry.iName;
        struct stat info;
        // An item that has disappeared since the scan is still listed, with size 0 and no
        // attributes. Folders and links get size 0 as well.
        const bool known = ::lstat(path.c_str(), &info) == 0;
        uint32_t attrib = 0;
        if (known && S_ISDIR(info.st_mode)) attrib |= WENX_ATTR_FOLDER;
        if (known && S_ISLNK(info.st_mode)) attrib |= WENX_ATTR_LINK;
        auto* item =
            new FileInfoClass(path.c_str(), entry.iName.c_str(),
                              known && S_ISREG(info.st_mode) ? static_cast<uint64_t>(info.st_size) : 0,
                              attrib, UTCDateTime{}, "", entry.iFileId);
        item->SetDisplayName(PStringCreateWithUTF8(entry.iName));
        // The link travels with the item so that SetOFile() can find this entry again when the row
        // reports.
        item->SetObject(ArchiveOFileLink(
            {static_cast<int64_t>(entry.iFileId), static_cast<int64_t>(entry.iTriggerId), offer->folder}));
        list.Add(item);
        entries.push_back(&entry);
    }
    if (entries.empty()) return;
    // No value means that the queue is busy; an empty list means that it took the batch but has no
    // rows to start.
    const std::optional<NMTMRowList> rows = iOptions.queue->AddTasks(
        ITransferManager::kUpload, list, offer->server, offer->remotePath, offer->folder, nullptr);
    if (!rows) {
        // The queue is busy adding another batch: offered again shortly.
        if (++offer->tries >= kOfferTries) {
            GiveUp(*offer);
            return;
        }
        // The call holds the shared pointer, which keeps the offer alive until the next try.
        PDelayedCalls::Perform(
            this, "TryOffer", kOfferDelay, [this, offer] { TryOffer(offer); }, offer.get());
        return;
    }
    // SetUploading() drops earlier reports, so it must not run again for the second server's batch
    // or on an entry already marked with an error. It comes before the start, so that a row ending
    // quickly finds the expected count set.
    for (NOFLogFile* entry : entries)
        if (entry->iStatus == OF_LOG_WAITING) entry->SetUploading(offer->servers);
    if (!rows->empty()) iOptions.queue->StartAddedTasks(*rows);
}

void NObservedFolders::GiveUp(const Offer& offer)
{
    std::fprintf(stderr, "Adding rows to MTM conflict! Gave up after %d tries\n", offer.tries);
    NFolderScanner* scanner = iFW.ScannerForFolder(offer.folder);
    if (scanner == nullptr) return;
    for (NOFLogFile& entry : scanner->iLogTable()) {
        if (entry.iTriggerId != offer.triggerId ||
            std::find(offer.fileIds.begin(), offer.fileIds.end(), entry.iFileId) == offer.fileIds.end())
            continue;
        // Sets the expected count first; a waiting entry would otherwise take the error with 0
        // servers expected.
        if (entry.iStatus == OF_LOG_WAITING) entry.SetUploading(offer.servers);
        // No row exists for this server, so the address of the offer stands in as the reporter and
        // counts once.
        entry.SetStatusFromState(MTM_ROW_ERROR, &offer);
    }
}

void NObservedFolders::TellRefusedPassword(const NObsFolderServer& server,
                                           const std::vector<NOFLogFile*>& entries, uint16_t servers)
{
    const std::string who = server.iUser + "@" + server.iAddress;
    std::string text = PLocalization::LookupUTF8("obsFoldPassRefused");
    const size_t at = text.find("%@");
    if (at != std::string::npos) text.replace(at, 2, who);
    for (NOFLogFile* entry : entries) {
        // Uploading from the start, so that the reports of the other servers count.
        if (entry->iStatus == OF_LOG_WAITING) entry->SetUploading(servers);
        // The server's address serves as the reporter, so several refused servers count
        // separately.
        entry->SetStatusFromState(MTM_ROW_ERROR, &server);
        entry->iProblem = text;
    }
    if (iFW.iLogUpdated) iFW.iLogUpdated();
    // The entries are marked with each trigger, but the notice for a given user and address is
    // shown once in this object's lifetime.
    if (std::find(iToldRefused.begin(), iToldRefused.end(), who) != iToldRefused.end()) return;
    iToldRefused.push_back(who);
    std::fprintf(stderr, "Observed folders: the secret store refused the password of %s\n", who.c_str());
    const std::string title = PLocalization::LookupUTF8("obsFoldPassRefusedTitle");
    // A handler set in iNotify takes the place of the application's own notification.
    if (iNotify)
        iNotify(title, text);
    else
        NAppHelp::NotifyWithTitle(QString::fromStdString(title), QString::fromStdString(text));
}

void NObservedFolders::SetOFile(NMTMRow* row, int32_t state)
{
    if (row == nullptr || !row->iOFFile) return;
    const NOFileLink link = *row->iOFFile;
    // Cleared after the copy is taken, so the row reports once and later calls for it return at
    // the top.
    row->iOFFile.reset();
    NFolderScanner* scanner = iFW.ScannerForFolder(link.folder);
    if (scanner == nullptr) return;
    for (NOFLogFile& entry : scanner->iLogTable()) {
        if (entry.iFileId != static_cast<uint64_t>(link.fileId) ||
            entry.iTriggerId != static_cast<uint64_t>(link.triggerId))
            continue;
        // True comes with the report that completes the entry, so the action waits until the
        // expected servers all have the item.
        if (entry.SetStatusFromState(state, row)) PerformAfterTransferAction(entry.iName, scanner->iFolder());
        return;
    }
}

void NObservedFolders::PerformAfterTransferAction(const std::string& name, const std::string& folderPath)
{
    NObsFolder* folder = ActiveFolderFor(folderPath);
    // The name becomes part of a path to move or trash, so one that the check refuses leads to no
    // action.
    if (folder == nullptr || !tarvo::foundation::IsSafeItemName(name)) return;
    const std::string path = folderPath + "/" + name;
    struct stat info;
    // The item may already be gone; lstat() also accepts a link whose target is missing.
    if (::lstat(path.c_str(), &info) != 0) return;
    switch (folder->iAction.value_or(OF_ACTION_NONE)) {
    case OF_ACTION_MOVE:
        // Without an existing target folder the item stays where it is, and so does one whose name
        // is already taken there, since MoveItem() replaces nothing.
        if (folder->iMovetoFolder && IsDirectory(*folder->iMovetoFolder))
            MoveItem(path, *folder->iMovetoFolder + "/" + name);
        break;
    case OF_ACTION_TRASH:
        tarvo::foundation::MoveToTrash(path);
        break;
    default:
        break;
    }
}
