/*
 * Runs the one-time work of program start, with the user defaults store as the state its steps
 * share. InitializeMain renames the old product folders, records the start, installs signal
 * handlers, upgrades stored values and makes the product folders; then it creates the application
 * controller and writes the store out. The upgrades are chosen by the stored version number, and
 * the new number is written after them. The order matters, since a folder is renamed only while
 * its new name is still unused.
 */
#include "NInitializer.h"

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <set>
#include <vector>

#include "NMain.h"
#include "UserDefaults.h"
#include "XdgFolders.h"

using tarvo::foundation::PropertyValue;
using tarvo::foundation::UserDefaults;
namespace Xdg = tarvo::foundation::XdgFolders;

namespace {

constexpr const char* kOldProductFolder = "Sorvel";
constexpr double kSecondsFrom1970To2001 = 978307200.0;

const char* const kBuiltInTextExtensions =
    "txt, htm, html, php, shtml, phtml, pl, dhtml, jhtml, vbs, log, c, cpp, h, hpp, m, js, cgi, cfm, css, "
    "csv, "
    "tsv, text, conf, def, list, wri, rb, ruby, rtx, rt, rtf, sgml, sgm, s, asm, cc, hh, dic, mm, f, for, "
    "f77, "
    "f90, java, opml, p, pas, vcs, vcf, as, md, asp, rss, swift, xsl, xslt, dtd, xhtml, xht, xspf, xml, xsl, "
    "sql, sh, atom, atomcat, ecma, es6, es7, js, json, webapp";

bool IsFolder(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// lstat does not follow links, so even a dangling link under the new name counts as present and
// keeps MoveOldFolder from replacing it.
bool Exists(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

void MoveOldFolder(const std::string& base)
{
    const std::string oldPath = base + "/" + kOldProductFolder;
    const std::string newPath = base + "/" + Xdg::kProductFolderName;
    if (IsFolder(oldPath) && !Exists(newPath))
        (void)std::rename(oldPath.c_str(), newPath.c_str()); // a failed move leaves both as they were
}

// Any character of separators ends a part, and empty parts are dropped: "a, ;b" split at " ,;"
// gives "a" and "b".
std::vector<std::string> Split(const std::string& text, const std::string& separators)
{
    std::vector<std::string> parts;
    std::string part;
    for (char c : text) {
        if (separators.find(c) != std::string::npos) {
            if (!part.empty()) parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    if (!part.empty()) parts.push_back(part);
    return parts;
}

// With this handler a write to a closed connection fails with EPIPE instead of ending the process.
// Unlike SIG_IGN, a handler is not inherited through exec, so child programs get the default
// action back.
void IgnoreSignal(int) {}

} // namespace

bool NInitializer::InitializeMain(int argc, char** argv, const std::function<NMainServices()>& makeServices)
{
    // The folders move before the user defaults are first read.
    ConvertFromSorvel20();
    // Must follow the move: its last step makes the product folders, and a folder already there
    // under the new name would make MoveOldFolder leave the old one behind.
    RunStartSteps(argc, argv, UserDefaults::Standard());
    NMain::CreateShared(UserDefaults::Standard(), makeServices ? makeServices() : NMainServices{});
    UserDefaults::Standard().Synchronize();
    return true;
}

void NInitializer::RunStartSteps(int argc, char** argv, UserDefaults& defaults)
{
    defaults.SetString("LastStartPath", argc > 0 && argv && argv[0] ? argv[0] : "");
    defaults.Set("LastStartDate", PropertyValue::Date(double(std::time(nullptr)) - kSecondsFrom1970To2001));
    InstallSignalHandlers();
    UpgradeStoredValues(defaults);
    CheckTransferQueueLayout(defaults);
    CreareBDFolder();
}

void NInitializer::ConvertFromSorvel20()
{
    for (const std::string& base : {Xdg::DataHome(), Xdg::CacheHome(), Xdg::ConfigHome()}) {
        if (base.empty()) return;
        MoveOldFolder(base);
    }
}

void NInitializer::InstallSignalHandlers()
{
    struct sigaction action {};
    action.sa_handler = IgnoreSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    sigaction(SIGPIPE, &action, nullptr);
    sigaction(SIGUSR1, &action, nullptr);
}

// A stored 339 runs both upgrades, 400 only the second and 423 neither. A group size other than 0
// or 100 is kept.
void NInitializer::UpgradeStoredValues(UserDefaults& defaults)
{
    const int64_t v = defaults.Integer("Version");
    if (v <= 339) ConvertTxtExt(defaults);
    if (v <= 422) {
        const int64_t group = defaults.Integer("mtmGroupSize");
        if (group == 0 || group == 100) defaults.SetInteger("mtmGroupSize", 1);
    }
    defaults.SetInteger("Version", kVersion);
}

// Writes the built-in extensions followed by the old entries not yet among them; the old key
// stays. An old "*.foo; txt" adds just "foo": the text up to the last dot is cut, and "txt" is
// built in.
void NInitializer::ConvertTxtExt(UserDefaults& defaults)
{
    PropertyValue::Dictionary prefs = defaults.Dictionary("Prefs");
    auto old = prefs.find("DownAsTxt");
    if (old == prefs.end() || !old->second.IsString() || old->second.AsString().empty()) return;

    std::string builtIn = kBuiltInTextExtensions;
    builtIn.erase(std::remove(builtIn.begin(), builtIn.end(), ' '), builtIn.end());
    std::vector<std::string> list = Split(builtIn, ",");
    for (const std::string& token : Split(old->second.AsString(), " ,;")) {
        std::string ext = token;
        const size_t dot = token.rfind('.');
        if (dot != std::string::npos && dot + 1 < token.size()) ext = token.substr(dot + 1);
        if (std::find(list.begin(), list.end(), ext) == list.end()) list.push_back(ext);
    }
    std::string joined;
    for (size_t i = 0; i < list.size(); ++i)
        joined += (i ? ", " : "") + list[i];
    prefs["DownAsTxt34"] = PropertyValue::String(joined);
    defaults.Set("Prefs", PropertyValue::MakeDictionary(std::move(prefs)));
}

void NInitializer::CheckTransferQueueLayout(UserDefaults& defaults)
{
    const PropertyValue layout = defaults.Object("TMBrowser");
    if (!layout.IsDictionary() || !layout.AsDictionary().count("XCol8Id")) {
        defaults.Remove("TMBrowser");
        return;
    }
    const PropertyValue::Dictionary& dict = layout.AsDictionary();
    std::vector<PropertyValue> seen;
    // Walks XCol0Id, XCol1Id and so on up to the first missing number; getting there without a
    // repeated id keeps the layout. If XCol0Id and XCol3Id are equal, the pass with i = 3 removes
    // it.
    for (int i = 0;; ++i) {
        auto found = dict.find("XCol" + std::to_string(i) + "Id");
        if (found == dict.end()) return;
        if (std::find(seen.begin(), seen.end(), found->second) != seen.end()) {
            defaults.Remove("TMBrowser");
            return;
        }
        seen.push_back(found->second);
    }
}

void NInitializer::CreareBDFolder()
{
    // A folder that cannot be made is skipped without a message.
    Xdg::MakeFolders(Xdg::ProductDataFolder());
    Xdg::MakeFolders(Xdg::ProductCacheFolder() + "/SORVELDB");
}
