/*
 * Makes desktop launchers tied to a remote folder and turns what is dropped on them into uploads.
 * CreateDroplet writes the launcher and then its record in the droplet list; a later drop carries
 * the launcher's path and tag, by which ABIdForDroplet finds that record again. SharedDataReceiver
 * reads the drop, lets StartTasks queue the files or open the folder, and clears it. The object
 * keeps only its options, so the property-list files are the shared state and are read afresh by
 * each operation.
 */
#include "NDroplets.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#pragma push_macro("signals")
#undef signals
#include <gio/gio.h>
#pragma pop_macro("signals")

#include <QCoreApplication>
#include <QFileInfo>

#include <fstream>
#include <random>
#include <sstream>

#include "CFileInfoList.h"
#include "FileInfoClass.h"
#include "Localization.h"
#include "NAppHelp.h"
#include "NMacFS.h"
#include "PString.h"
#include "PropertyList.h"
#include "UTCDateTime.h"
#include "addressbook/NNewAddrBook.h"
#include "document/NDocument.h"
#include "transfers/NMTMRow.h"
#include "transfers/RowStates.h"

using tarvo::foundation::PropertyValue;
namespace PL = tarvo::foundation::PropertyList;

namespace {

constexpr double kDropAge = 10.0;                 // seconds a drop counts as new
constexpr double kPlistEpoch = 978307200.0;       // 2001-01-01 in seconds since 1970
constexpr uint32_t kDropTargetAttributes = 0x104; // whole remote path, folder
constexpr uint64_t kAutomaticMode = 1;

PropertyValue::Bytes BytesOf(const std::string& text)
{
    return PropertyValue::Bytes(text.begin(), text.end());
}

// A missing value and one that is not data both give an empty text, so callers need a single
// check.
std::string TextOf(const PropertyValue* value)
{
    if (value == nullptr || !value->IsData()) return std::string();
    return std::string(value->AsData().begin(), value->AsData().end());
}

// The path a record's "url" bookmark names, when it still exists.
std::string ResolvedPath(const PropertyValue* bookmark)
{
    // The bookmark's bytes are the plain path that CreateDroplet stored. When stat fails the
    // result is empty, and ABIdForDroplet turns to the record's "path".
    const std::string path = TextOf(bookmark);
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 ? path : std::string();
}

// The tag is "d" and 16 hex digits, 17 characters. None of them needs quoting, so DropletText can
// put the tag into the Exec line as it is.
std::string NewTag()
{
    std::random_device random;
    char text[24];
    std::snprintf(text, sizeof text, "d%08x%08x", random(), random());
    return text;
}

// A value as a desktop entry writes it: the backslash, line breaks, tabs and
// a leading space escaped, so that no value reaches a line of its own.
std::string EntryValue(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Only a space at the start is escaped, as readers would strip it: " a b" becomes "\sa b".
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\t')
            out += "\\t";
        else if (c == '\r')
            out += "\\r";
        else if (c == ' ' && i == 0)
            out += "\\s";
        else
            out += c;
    }
    return out;
}

// A path as one argument of an Exec line, before the value's own escapes:
// quoted when it holds a reserved character, with '"', '`', '$' and '\'
// escaped inside the quotes, and '%' doubled (not a field code).
std::string ExecArgument(const std::string& path)
{
    // Percent signs are doubled first, then the whole word is quoted if need be: /a b/50% becomes
    // "/a b/50%%" with its quotes. The backslashes added here are doubled later by EntryValue, so
    // /a$b ends up in the file as "/a\\$b".
    std::string word;
    for (char c : path)
        word += c == '%' ? std::string("%%") : std::string(1, c);
    if (word.find_first_of(" \t\n\r\"'\\><~|&;$*?#()`=") == std::string::npos) return word;
    std::string quoted = "\"";
    for (char c : word) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

// Whether a text can stand in a desktop entry at all: UTF-8 without control
// characters other than those the format escapes.
bool Writable(const std::string& text)
{
    for (unsigned char c : text)
        if ((c < 0x20 && c != '\n' && c != '\t' && c != '\r') || c == 0x7F) return false;
    // Bytes that are not valid UTF-8 turn into replacement characters, so the round trip no longer
    // equals the input.
    return QString::fromUtf8(text.data(), qsizetype(text.size())).toUtf8() ==
           QByteArray(text.data(), qsizetype(text.size()));
}

// The folder two paths share (at '/' boundaries); a path's own folder first.
std::string CommonSuperPath(const std::string& common, const std::string& path)
{
    // Called once per file with the result so far; an empty common marks the first file. With
    // common /home/u/docs and path /home/u/data/x, the folder is /home/u/data, the texts agree up
    // to "/home/u/d", the last shared slash is at index 7 and the result is /home/u.
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash);
    if (common.empty()) return folder.empty() ? "/" : folder;
    size_t length = 0;
    for (size_t i = 0; i < common.size() && i < folder.size() && common[i] == folder[i]; ++i)
        if (common[i] == '/') length = i;
    // The character after the shared part must be a slash, or /a/b would wrongly count as holding
    // /a/bc.
    const bool whole = folder.compare(0, common.size(), common) == 0 &&
                       (folder.size() == common.size() || folder[common.size()] == '/');
    if (whole) return common;
    return length == 0 ? "/" : common.substr(0, length);
}

void SetTrusted(const std::string& path)
{
    // A GFile is only a handle on the path, so the launcher must already be written when the
    // attribute is set. A failure is dropped and does not fail the droplet.
    GFile* file = g_file_new_for_path(path.c_str());
    GError* error = nullptr;
    if (!g_file_set_attribute_string(file, "metadata::trusted", "true", G_FILE_QUERY_INFO_NONE, nullptr,
                                     &error))
        g_clear_error(&error); // without a metadata store the desktop asks once
    g_object_unref(file);
}

// Rows of a droplet that overwrites: every row and every child of a parent row.
void SetOverwrite(const NMTMRowList& rows)
{
    constexpr int32_t kOverwriteAll = 4;
    for (NMTMRow* row : rows) {
        row->iAllowOverwrite = kOverwriteAll;
        // Only parent rows are looked into, and only one level down.
        if (row->iItemKind != MTM_ITEM_PARENT) continue;
        for (const std::unique_ptr<NMTMRow>& child : row->Children())
            child->iAllowOverwrite = kOverwriteAll;
    }
}

} // namespace

NDroplets::NDroplets(Options options) : iOptions(std::move(options)) {}

std::string NDroplets::FilePath(const char* name) const
{
    // With no folder known the path is empty, which makes Read give a null value and Write give
    // false.
    const std::string folder = iOptions.folder.empty() ? NAppHelp::MainAppSuppFolder() : iOptions.folder;
    return folder.empty() ? std::string() : folder + "/" + name;
}

PropertyValue NDroplets::Read(const char* name) const
{
    // A missing file and an unreadable one look the same to callers, who test the type of the
    // value before they use it.
    PropertyValue value;
    const std::string path = FilePath(name);
    if (path.empty() || !PL::ReadFile(path, value)) return PropertyValue();
    return value;
}

bool NDroplets::Write(const char* name, const PropertyValue& value) const
{
    const std::string path = FilePath(name);
    return !path.empty() && PL::WriteFile(path, value, PL::Format::Binary);
}

double NDroplets::Now() const
{
    return iOptions.now ? iOptions.now() : double(std::time(nullptr));
}

// Returns the first match, still escaped as it stands in the file. The key is compared together
// with its "=", so "Name" does not pick up "Name[de]=..." and a key in another group is passed
// over.
std::string NDroplets::DesktopEntryValue(const std::string& text, const std::string& key)
{
    std::istringstream lines(text);
    std::string line;
    bool inEntry = false;
    while (std::getline(lines, line)) {
        if (!line.empty() && line[0] == '[') {
            inEntry = line == "[Desktop Entry]";
            continue;
        }
        if (inEntry && line.compare(0, key.size() + 1, key + "=") == 0) return line.substr(key.size() + 1);
    }
    return std::string();
}

// Copies the template line by line and swaps the values of the name, command and tag lines. Keys
// are replaced but never added, so the template must bring all three. An empty result means
// failure, and CreateDroplet then writes no launcher.
std::string NDroplets::DropletText(const std::string& templateText, const std::string& path,
                                   const std::string& tag) const
{
    if (templateText.find(NDocument::TemplateMarker()) == std::string::npos) return std::string();
    std::string client = iOptions.scriptClient;
    if (client.empty()) client = QCoreApplication::applicationDirPath().toStdString() + "/tarvo-ftp-script";
    if (!Writable(path) || !Writable(client)) return std::string();
    std::istringstream lines(templateText);
    std::ostringstream out;
    std::string line;
    while (std::getline(lines, line)) {
        // The name drops only the last suffix: /d/my.pub.desktop gives "my.pub". In the command,
        // each path is quoted as an argument first and the whole line is escaped afterwards; %F
        // stays outside the quoting so that it remains a field code.
        if (line.compare(0, 5, "Name=") == 0)
            line = "Name=" +
                   EntryValue(QFileInfo(QString::fromStdString(path)).completeBaseName().toStdString());
        else if (line.compare(0, 5, "Exec=") == 0)
            // The launcher and its tag written out: desktops differ in what %k gives.
            line = "Exec=" + EntryValue(ExecArgument(client) + " drop --launcher " + ExecArgument(path) +
                                        " --tag " + tag + " %F");
        else if (line.compare(0, std::string(kTagKey).size() + 1, std::string(kTagKey) + "=") == 0)
            line = std::string(kTagKey) + "=" + tag;
        out << line << '\n';
    }
    return out.str();
}

// Works in a fixed order: write the launcher, gather the records to keep, append the new one,
// write the list. The lookup by path needs the launcher to exist already, since ResolvedPath
// checks with stat.
bool NDroplets::CreateDroplet(const std::string& chosen, ABObjectID server, const std::string& item,
                              bool overwrite)
{
    // Zero stands for no object, as in ABIdForDroplet.
    if (server == 0) return false;
    const std::string uri = NNewAddrBook::URIForObjectID(server);
    if (chosen.empty() || item.empty()) return false;
    std::string path = chosen;
    if (QFileInfo(QString::fromStdString(path)).suffix() != QStringLiteral("desktop")) path += ".desktop";

    // The launcher, from the template that carries the marker.
    const std::string templatePath = iOptions.templatePath.empty()
                                         ? PLocalization::ResourcesDir() + "/" + kTemplateFile
                                         : iOptions.templatePath;
    bool copied = false;
    const std::string tag = NewTag();
    const int fd = ::open(templatePath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        std::string text;
        // Check and copy share one descriptor, so both see the same file; the seek makes the copy
        // start at the beginning wherever the check left the offset.
        if (NDocument::IsTemplateInFile(fd) && ::lseek(fd, 0, SEEK_SET) == 0) {
            char buffer[4096];
            ssize_t got;
            while ((got = ::read(fd, buffer, sizeof buffer)) > 0)
                text.append(buffer, size_t(got));
        }
        ::close(fd);
        const std::string entry = DropletText(text, path, tag);
        // Mode 0700 lets the owner run the launcher and gives others no access.
        copied = !entry.empty() && PL::WriteFileAtomically(path, entry, 0700);
    }
    if (copied) SetTrusted(path);

    // Records of other droplets stay; one of the same path is replaced.
    PropertyValue::Array records;
    (void)ABIdForDroplet(PropertyValue::MakeDictionary(
                             {{"rfPath", PropertyValue::String(path)}, {"tag", PropertyValue::String(tag)}}),
                         nullptr, nullptr, &records);
    if (!copied) return false;
    // "abid" and "url" are stored as data because TextOf, which reads them back, gives an empty
    // text for other types.
    PropertyValue record = PropertyValue::MakeDictionary({{"abid", PropertyValue::Data(BytesOf(uri))},
                                                          {"item", PropertyValue::String(item)},
                                                          {"overwrite", PropertyValue::Bool(overwrite)},
                                                          {"url", PropertyValue::Data(BytesOf(path))},
                                                          {"tag", PropertyValue::String(tag)}});
    // If there was no list yet, the gathered records are empty and the new list holds just this
    // one.
    records.push_back(std::move(record));
    return Write(kDropletsFile, PropertyValue::MakeArray(std::move(records)));
}

// Has two modes. Without notMatching it returns the first matching record whose server still
// resolves. With it, the loop runs through the whole list, collects the others and returns
// nothing. The outputs can be filled from a record whose server does not resolve, so they count
// only when an id comes back.
std::optional<ABObjectID> NDroplets::ABIdForDroplet(const PropertyValue& query, std::string* item,
                                                    bool* overwrite, PropertyValue::Array* notMatching)
{
    const PropertyValue records = Read(kDropletsFile);
    const PropertyValue* rfPath = query.Find("rfPath");
    // The launcher's path is required even when the query has a tag.
    if (!records.IsArray() || records.AsArray().empty() || rfPath == nullptr || rfPath->AsString().empty())
        return std::nullopt;
    const PropertyValue* queryTag = query.Find("tag");
    for (const PropertyValue& record : records.AsArray()) {
        const PropertyValue* abid = record.Find("abid");
        // A record without a server is not gathered either, so the next rewrite of the list drops
        // it.
        if (abid == nullptr) continue;
        const PropertyValue* tag = record.Find("tag");
        // The tag is tried first, so a launcher that was moved or renamed still finds its record.
        // An empty tag matches nothing.
        bool matches = queryTag != nullptr && !queryTag->AsString().empty() && tag != nullptr &&
                       tag->AsString() == queryTag->AsString();
        // The path is the fallback. It is also how CreateDroplet finds the record it replaces,
        // because its freshly made tag is in no record yet.
        if (!matches) {
            std::string location = ResolvedPath(record.Find("url"));
            if (location.empty())
                if (const PropertyValue* p = record.Find("path")) location = p->AsString();
            matches = !location.empty() && location == rfPath->AsString();
        }
        if (notMatching != nullptr) {
            if (!matches) notMatching->push_back(record);
            continue;
        }
        if (!matches) continue;
        const ABObjectID id = NNewAddrBook::ObjectIDForURI(TextOf(abid));
        if (item != nullptr)
            if (const PropertyValue* i = record.Find("item")) *item = i->AsString();
        if (overwrite != nullptr)
            if (const PropertyValue* w = record.Find("overwrite")) *overwrite = w->AsBool();
        // An unresolved server does not end the search; a later record may match too.
        if (id != 0) return id;
    }
    return std::nullopt;
}

void NDroplets::SaveTarvoLocation()
{
    // Reads before writing so that other keys in the file survive; anything that is not a
    // dictionary is replaced by an empty one.
    PropertyValue data = Read(kDataFile);
    if (!data.IsDictionary()) data = PropertyValue::MakeDictionary();
    const std::string program =
        iOptions.program.empty() ? QCoreApplication::applicationFilePath().toStdString() : iOptions.program;
    data.Set("lastLocation", PropertyValue::String(program));
    data.Set("moktBundleId", PropertyValue::String(NAppHelp::BoundleInfoFor("CFBundleIdentifier")));
    if (!program.empty()) data.Set("lastLocationUrl", PropertyValue::Data(BytesOf(program)));
    (void)Write(kDataFile, data);
}

PropertyValue NDroplets::DraggedDropletItems()
{
    PropertyValue drop = Read(kDropFile);
    return drop.IsDictionary() ? drop : PropertyValue();
}

// Answers 0 for no recent drop, 1 for a recent drop with files and 2 for one without.
int NDroplets::HasNewDrop()
{
    const PropertyValue drop = DraggedDropletItems();
    const PropertyValue* date = drop.Find("date");
    if (date == nullptr || !date->IsDate()) return 0;
    // The stored date counts from 2001 and the clock from 1970. With the clock at 978307300, a
    // date of 95 is 5 seconds old and new; a date of 90 is 10 seconds old and no longer counts.
    const double age = Now() - (date->AsDate() + kPlistEpoch);
    if (age >= kDropAge) return 0;
    const PropertyValue* files = drop.Find("droppedFiles");
    return files != nullptr && !files->AsArray().empty() ? 1 : 2;
}

// Writes an empty dictionary and keeps the file; HasNewDrop then finds no date and answers 0.
void NDroplets::ClearDropInfo()
{
    (void)Write(kDropFile, PropertyValue::MakeDictionary());
}

void NDroplets::SharedDataReceiver()
{
    const PropertyValue drop = DraggedDropletItems();
    // The drop is cleared whether or not tasks were started, so one that cannot be handled is not
    // tried again.
    if (drop.IsDictionary()) StartTasks(drop);
    ClearDropInfo();
}

void NDroplets::StartTasks(const PropertyValue& drop)
{
    std::string item;
    bool overwrite = false;
    const std::optional<ABObjectID> id = ABIdForDroplet(drop, &item, &overwrite);
    // Needs both a server that resolves and a remote folder; otherwise the drop is ignored.
    if (!id || item.empty()) return;
    NNewAddrBook* book = iOptions.book ? iOptions.book() : nullptr;
    // The entry is looked up as well, before its server settings are taken from the book.
    if (book == nullptr || !book->GetEntryForObjectID(*id)) return;
    CServerInfo server = book->CServerInfoOfOryginal(*id);

    const PropertyValue* dropped = drop.Find("droppedFiles");
    // A start of the launcher without files opens the remote folder.
    if (dropped == nullptr || dropped->AsArray().empty()) {
        if (iOptions.connect) iOptions.connect(server, item);
        return;
    }
    CFileInfoList list;
    // The first list item describes the remote target; the dropped files follow it.
    auto target = std::make_unique<FileInfoClass>();
    target->iName = item.c_str();
    target->iSize = kAutomaticMode;
    target->iAttrib = kDropTargetAttributes;
    list.Add(std::move(target));
    std::string common;
    for (const PropertyValue& file : dropped->AsArray()) {
        const std::string path = file.AsString();
        struct stat st {};
        // Paths that are relative or gone are skipped and the rest go on. lstat looks at a link
        // itself, so a link whose target is missing is still taken.
        if (path.empty() || path[0] != '/' || ::lstat(path.c_str(), &st) != 0) continue;
        const QString qpath = QString::fromStdString(path);
        const std::string name = QFileInfo(qpath).fileName().toStdString();
        auto entry = std::make_unique<FileInfoClass>(
            path.c_str(), name.c_str(), S_ISDIR(st.st_mode) ? 0 : uint64_t(st.st_size),
            NMacFS::GetAttributes(qpath), UTCDateTimeFromUnixSeconds(st.st_mtime), nullptr, 0);
        entry->SetDisplayName(CString(name.c_str(), kPStringEncodingUTF8));
        list.Add(std::move(entry));
        common = CommonSuperPath(common, path);
    }
    ITransferManager* queue = iOptions.queue ? iOptions.queue() : nullptr;
    // A count below 2 means that only the target is in the list and no file is left to send.
    if (queue == nullptr || list.GetCount() < 2) return;
    const std::optional<NMTMRowList> rows =
        queue->AddTasks(ITransferManager::kUpload, list, server, item, common, nullptr);
    if (!rows || rows->empty()) return;
    // Must come before the start, so that the rows already carry the overwrite choice when they
    // begin.
    if (overwrite) SetOverwrite(*rows);
    queue->StartAddedTasks(*rows);
}
