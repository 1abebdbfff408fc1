/*
 * Moves a whole address book out to a ZIP archive and in from the old settings file. Export copies
 * the open book into a private temporary folder and archives that folder, which is removed when
 * the function returns. ConvertFrom650 turns the old file's entries into servers under My Servers,
 * then stores their passwords and favourite folders under the new ids. Its outcome goes into the
 * kConvertedKey default, which ConversionDue reads to decide whether a run is needed.
 */
#include "NABExchange.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDebug>
#include <QString>

#include "addressbook/NFavorites.h"
#include "addressbook/NNewAddrBook.h"
#include "engine/PasswordScrambler.h"
#include "localtools/LocalTree.h"
#include "localtools/NMacFS.h"
#include "localtools/NZIP.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/XdgFolders.h"
#include "services/NAppHelp.h"

using tarvo::foundation::PropertyValue;
using tarvo::foundation::UserDefaults;
namespace XdgFolders = tarvo::foundation::XdgFolders;

namespace {

// A private folder (0700) of the cache's temporary folder, removed with the object.
class PrivateFolder {
public:
    PrivateFolder()
    {
        // mkdtemp replaces the X's in place, so it needs the string's own buffer. iPath is set
        // only on success, and an empty Path() tells Export that no folder was made.
        std::string pattern = NMacFS::TempFolder() + "/TarvoExport-XXXXXX";
        if (::mkdtemp(pattern.data()) != nullptr) iPath = pattern;
    }
    ~PrivateFolder()
    {
        if (!iPath.empty()) tarvo::localtools::RemoveTree(iPath);
    }
    const std::string& Path() const { return iPath; }

private:
    std::string iPath;
};

// Null for a missing key; Text and Number accept that, so a lookup can be passed to them
// unchecked.
const PropertyValue* Find(const PropertyValue::Dictionary& d, const char* key)
{
    auto it = d.find(key);
    return it == d.end() ? nullptr : &it->second;
}

std::string Text(const PropertyValue* v)
{
    if (v == nullptr) return {};
    if (v->IsString()) return v->AsString();
    if (v->IsNumber()) return std::to_string(v->AsInt64());
    return {};
}

int64_t Number(const PropertyValue* v, int64_t fallback)
{
    if (v == nullptr) return fallback;
    if (v->IsNumber()) return v->AsInt64();
    // A string with no leading digits gives 0 here, not the fallback, which covers missing values
    // and other types.
    if (v->IsString()) return std::strtoll(v->AsString().c_str(), nullptr, 10);
    return fallback;
}

// The entry of one old server's settings.
NServerNode OldServer(const std::string& name, const PropertyValue::Dictionary& d)
{
    // The fresh node's defaults serve as fallbacks: without KeepSec, keepAliveVal stays 90. The
    // password is not read here, because ConvertFrom650 stores it separately once the server has
    // an id.
    NServerNode s;
    s.name = name;
    s.address = Text(Find(d, "Addr"));
    s.http = Text(Find(d, "HttpUrl"));
    s.keepAlive = Number(Find(d, "KeepAlive"), s.keepAlive) != 0;
    s.keepAliveVal = static_cast<int>(Number(Find(d, "KeepSec"), s.keepAliveVal));
    const std::string local = Text(Find(d, "Local"));
    s.lfolder = local == "Computer" ? std::string() : local;
    s.osType = static_cast<int>(Number(Find(d, "OSType"), s.osType));
    s.protocol = static_cast<int>(Number(Find(d, "SFTP"), s.protocol));
    s.getFilePath = Text(Find(d, "GetFile"));
    s.passive = Number(Find(d, "Passive"), s.passive) != 0;
    s.convertNN = Number(Find(d, "Percent"), s.convertNN) != 0;
    s.chmodVal = static_cast<int>(Number(Find(d, "PermVal"), s.chmodVal));
    s.protC = Number(Find(d, "ProtC"), s.protC) != 0;
    s.rfolder = Text(Find(d, "Remote"));
    s.chmod = Number(Find(d, "SetPerm"), s.chmod) != 0;
    s.encoding = Number(Find(d, "Unicode"), s.encoding);
    s.proxy = static_cast<int>(Number(Find(d, "UseProxy"), s.proxy));
    s.user = Text(Find(d, "User"));
    return s;
}

// The old password: the scrambler's "$" form, at most 512 bytes of it.
std::string OldPassword(const PropertyValue* v)
{
    std::string text = Text(v).substr(0, 512);
    if (text.empty()) return {};
    XString value(text.c_str());
    UnscramblePassword(value);
    return value.Value ? value.Value : "";
}

} // namespace

bool NABExchange::Export(NNewAddrBook& book, const std::string& target, std::string* error)
{
    auto fail = [error](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    if (!book.IsOpen()) return fail("The address book is not open.");
    // Declared before the copy is made, so each later return, failed or not, removes the folder
    // and the copy in it.
    PrivateFolder folder;
    if (folder.Path().empty()) return fail("No private temporary folder could be made.");
    // A consistent copy: a store being written is never archived as it is.
    if (!book.BackupTo(folder.Path() + "/" + NNewAddrBook::kFileName))
        return fail("The address book could not be copied.");
    if (!NZIP::ZZArchiveBookmarks(folder.Path(), target)) return fail("The archive could not be written.");
    return true;
}

std::vector<std::string> NABExchange::OldFileFolders()
{
    return {NAppHelp::MainAppSuppFolder(), XdgFolders::ConfigHome()};
}

bool NABExchange::ConversionDue(const NNewAddrBook& book, const UserDefaults& defaults)
{
    return !defaults.Bool(kConvertedKey, false) || !book.iDBExists;
}

int NABExchange::ConvertFrom650(NNewAddrBook& book, UserDefaults& defaults,
                                const std::vector<std::string>& folders, const std::string& favorsFile)
{
    const std::optional<NGroupNode> my = book.GetEntryFromTable(AB_GROUP_MY_SERVERS);
    if (!my) {
        qWarning("Cannot access Address Book DB.");
        return -1;
    }
    std::string file;
    for (const std::string& folder : folders) {
        struct stat st {};
        const std::string path = folder + "/" + kOldBookmarks;
        // A directory of the same name is passed over; the first folder with a regular file wins.
        if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            file = path;
            break;
        }
    }
    PropertyValue root;
    // With no file found root stays empty, the loop below does not run, and the result is 0 with
    // the flag set to true.
    if (!file.empty() && !tarvo::foundation::PropertyList::ReadFile(file, root)) root = PropertyValue();
    int converted = 0;
    bool ok = true;
    for (const auto& [name, value] : root.AsDictionary()) {
        const PropertyValue::Dictionary& d = value.AsDictionary();
        const ABObjectID id = book.InsertServer(OldServer(name, d), my->id);
        if (id == 0) {
            // One failed insert does not stop the rest, but the run as a whole then returns -1.
            ok = false;
            continue;
        }
        ++converted;
        const std::string password = OldPassword(Find(d, "Pass"));
        if (!password.empty() && !book.SetPass(id, password)) ok = false;
        const int64_t favorId = Number(Find(d, "Favorites"), 0);
        if (favorId < 1) continue;
        for (const SFavorItem& item :
             NFavorites::OldRemoteFavorItems(favorId, false, QString::fromStdString(favorsFile))) {
            const QString typed = item.data.toString();
            // The first character is the type and the rest the path: "D/pub" becomes type "D" and
            // path "/pub". A shorter string has no path to store.
            if (typed.size() < 2) continue;
            book.AddPath(id, typed.mid(1).toStdString(), item.title.toStdString(),
                         typed.left(1).toStdString());
        }
    }
    defaults.SetBool(kConvertedKey, ok);
    defaults.Synchronize();
    return ok ? converted : -1;
}
