/*
 * Keeps a property-list note on disk for an edited copy that was not uploaded, and asks the person
 * what to do with such a copy. WriteNote and RemoveNote find the note's place from the copy's
 * path; ReadNote goes the other way, from the note's name to the folder the copy must lie in, and
 * rebuilds the record. WriteNote and ReadNote share the keys path, server, folder, name, mode and
 * why, so a key must change in both. Nothing is held in memory between calls.
 */
#include "NUnsentCopies.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>

#include <sys/stat.h>
#include <unistd.h>

#include "CServerInfo.h"
#include "Localization.h"
#include "NFormat.h"
#include "PropertyList.h"
#include "QuestionRules.h"
#include "SecretStore.h"

using tarvo::foundation::PropertyValue;
using tarvo::foundation::SecretStore;
namespace PropertyList = tarvo::foundation::PropertyList;

namespace {

constexpr const char* kCopyFolderPrefix = "MOKT.";

std::string TextOf(const XString& text)
{
    return text.Value ? text.Value : "";
}

// The private folder of a copy: its outermost "MOKT." folder, "" outside one.
std::string CopyFolderOf(const std::string& path)
{
    // Looks at each step that follows a slash and stops at the first match:
    // "/tmp/MOKT.a/MOKT.b/f.txt" gives "/tmp/MOKT.a". A last step such as "/tmp/MOKT.txt" has no
    // slash after it, so it is taken as a file and the answer is "".
    for (size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        // The 5 is the length of kCopyFolderPrefix and must change with it.
        if (path.compare(slash + 1, 5, kCopyFolderPrefix) != 0) continue;
        const size_t end = path.find('/', slash + 1);
        if (end != std::string::npos) return path.substr(0, end);
    }
    return {};
}

// The server record as it may be written down: no password, account or
// proxy password, only a secret store's reference.
PropertyValue ServerWithoutSecrets(const CServerInfo& server)
{
    // The blanking is done on a copy, so the live record keeps its password for the next upload.
    CServerInfo kept = server;
    // A reference only points to the secret store, so it may be written; a password in plain text
    // is replaced by "".
    if (!SecretStore::IsReference(TextOf(kept.iPass))) kept.iPass = "";
    kept.iAcct = "";
    XString host, user, password;
    // The proxy is set again with the same host and user but an empty password, and only when the
    // record has one.
    if (kept.GetProxy(host, user, password)) kept.SetProxy(host.Value, user.Value, "");
    return kept.CreateDictionary();
}

std::string StringIn(const PropertyValue& note, const char* key)
{
    const PropertyValue* value = note.Find(key);
    return value != nullptr ? value->AsString() : std::string();
}

// A plain file under folder, named without "." or ".." steps.
bool IsCopyIn(const std::string& path, const std::string& folder)
{
    // The slash is part of the comparison, so the folder "/t/MOKT.a" does not accept
    // "/t/MOKT.ab/f.txt".
    if (folder.empty() || path.compare(0, folder.size() + 1, folder + "/") != 0) return false;
    if (path.find("/../") != std::string::npos || path.find("/./") != std::string::npos) return false;
    struct stat info {};
    // lstat looks at the last step itself and does not follow it, so a symbolic link is refused
    // just as a folder or a missing file is.
    return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string ServerText(const CServerInfo* server)
{
    if (server == nullptr) return {};
    const std::string user = TextOf(server->iUser);
    return user.empty() ? TextOf(server->iAddr) : user + "@" + TextOf(server->iAddr);
}

// The file name comes from the local copy, not from iRemoteName. Folder "/www" with the copy
// "/tmp/MOKT.a/index.html" gives "/www/index.html"; an empty folder gives just "index.html".
std::string RemotePathOf(const BBEditInfo& record)
{
    const size_t slash = record.iLocalPath.rfind('/');
    const std::string name =
        slash == std::string::npos ? record.iLocalPath : record.iLocalPath.substr(slash + 1);
    std::string folder = record.iRemoteFolder;
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder + name;
}

} // namespace

namespace NUnsentCopies {

std::string NoteFor(const std::string& copyPath)
{
    const std::string folder = CopyFolderOf(copyPath);
    return folder.empty() ? std::string() : NoteOfFolder(folder);
}

bool WriteNote(const NExtEditorData& data)
{
    const BBEditInfo* record = data.EditorInfo();
    // Without a server the note could not say where the copy belongs, so none is written.
    if (record == nullptr || !record->iServer) return false;
    const std::string note = NoteFor(record->iLocalPath);
    if (note.empty()) return false;
    PropertyValue value = PropertyValue::MakeDictionary();
    value.Set("path", PropertyValue::String(record->iLocalPath));
    value.Set("server", ServerWithoutSecrets(*record->iServer));
    value.Set("folder", PropertyValue::String(record->iRemoteFolder));
    value.Set("name", PropertyValue::String(record->iRemoteName));
    value.Set("mode", PropertyValue::Integer(record->iMode));
    value.Set("why", PropertyValue::String(data.iFailure));
    return PropertyList::WriteFile(note, value, PropertyList::Format::Xml);
}

void RemoveNote(const std::string& copyPath)
{
    const std::string note = NoteFor(copyPath);
    // A copy outside a private folder has no note. The result of unlink is ignored, so removing a
    // note that is already gone does no harm.
    if (!note.empty()) ::unlink(note.c_str());
}

std::unique_ptr<NExtEditorData> ReadNote(const std::string& notePath)
{
    const size_t suffix = std::char_traits<char>::length(kNoteSuffix);
    // Using <= also refuses a path that is nothing but the suffix, which would leave an empty
    // folder name.
    if (notePath.size() <= suffix || notePath.compare(notePath.size() - suffix, suffix, kNoteSuffix) != 0)
        return nullptr;
    PropertyValue note;
    if (!PropertyList::ReadFile(notePath, note) || !note.IsDictionary()) return nullptr;
    const std::string path = StringIn(note, "path");
    const PropertyValue* server = note.Find("server");
    // The allowed folder is taken from the note's own name, not from its contents:
    // "/t/MOKT.a.unsent" may only name a copy below "/t/MOKT.a/".
    if (!IsCopyIn(path, notePath.substr(0, notePath.size() - suffix)) || server == nullptr ||
        !server->IsDictionary())
        return nullptr;
    const CServerInfo record(*server);
    const PropertyValue* mode = note.Find("mode");
    // A note without a mode is read as mode 0, and a missing folder or name as "". Only the path
    // and the server are required.
    auto data = std::make_unique<NExtEditorData>(
        std::make_unique<BBEditInfo>(path, &record, StringIn(note, "folder"), StringIn(note, "name"),
                                     static_cast<int16_t>(mode != nullptr ? mode->AsInt64() : 0)),
        std::string());
    data->iUnsent = true;
    data->iFailure = StringIn(note, "why");
    // Gives the notice a general reason when the note holds none, since Tell shows iFailure as it
    // stands.
    if (data->iFailure.empty()) data->iFailure = PLocalization::LookupUTF8("EdUnsentLeft");
    return data;
}

// Without a record the answer is null and chosen is not called. Otherwise chosen must hold a
// function, because it is called untested when the box finishes.
QWidget* Tell(const NExtEditorData& data, std::function<void(EChoice)> chosen)
{
    const BBEditInfo* record = data.EditorInfo();
    if (record == nullptr) return nullptr;
    const std::string message = FormatWithArguments(PLocalization::LookupUTF8("EdUnsent"),
                                                    RemotePathOf(*record), ServerText(record->iServer.get()));
    const std::string kept =
        FormatWithArguments(PLocalization::LookupUTF8("EdUnsentKept"), record->iLocalPath);
    auto* box = new QMessageBox(QMessageBox::Warning, QGuiApplication::applicationDisplayName(),
                                QString::fromStdString(message), QMessageBox::NoButton);
    box->setObjectName("UnsentCopyNotice");
    box->setInformativeText(QString::fromStdString(data.iFailure + "\n\n" + kept));
    QPushButton* again = box->addButton(L("EdUploadAgain"), QMessageBox::AcceptRole);
    again->setObjectName("UploadAgain");
    QPushButton* reveal = box->addButton(L("EdReveal"), QMessageBox::ActionRole);
    reveal->setObjectName("Reveal");
    QPushButton* later = box->addButton(L("EdLater"), QMessageBox::RejectRole);
    later->setObjectName("Later");
    // Escape is tied to Later, so dismissing the notice starts neither an upload nor a reveal.
    box->setEscapeButton(later);
    box->setDefaultButton(again);
    // The box deletes itself on closing, so the caller must not delete it or rely on the returned
    // pointer after that.
    box->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(box, &QMessageBox::finished, box, [box, again, reveal, chosen = std::move(chosen)] {
        const QAbstractButton* pressed = box->clickedButton();
        // Anything but the first two buttons counts as kLater, including a box that finished with
        // no button clicked.
        chosen(pressed == again    ? EChoice::kUploadAgain
               : pressed == reveal ? EChoice::kReveal
                                   : EChoice::kLater);
    });
    box->show();
    return box;
}

} // namespace NUnsentCopies
