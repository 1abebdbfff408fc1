#include "NPrefs.h"

#include <algorithm>
#include <sys/stat.h>

#include "GDriveExtension.h"
#include "Localization.h"
#include "PasswordScrambler.h"
#include "SecretStore.h"

using tarvo::foundation::PropertyValue;
using tarvo::foundation::SecretStore;
using tarvo::foundation::UserDefaults;

namespace {

// The object built last; it is not owned here. A second NPrefs replaces the first, and the
// destructor clears the pointer only when it still refers to the dying object.
NPrefs* gPrefs = nullptr;
std::mutex gPrefsGlobalMutex;

const char* const kDefaultAsText = "txt, htm, html, php, shtml, phtml, pl, dhtml, jhtml, vbs, log, c, cpp, "
                                   "h, hpp, m, js, cgi, cfm, css, csv, tsv, "
                                   "text, conf, def, list, wri, rb, ruby, rtx, rt, rtf, sgml, sgm, s, asm, "
                                   "cc, hh, dic, mm, f, for, f77, f90, java, "
                                   "opml, p, pas, vcs, vcf, as, md, asp, rss, swift, xsl, xslt, dtd, xhtml, "
                                   "xht, xspf, xml, xsl, sql, sh, atom, "
                                   "atomcat, ecma, es6, es7, js, json, webapp";

// One row per yes/no setting: def applies when the key is missing, mask holds the bits SetB adds
// to iRefresh on a change, and written tells SaveLocked to put the value into "Prefs".
struct BoolEntry {
    const char* key;
    bool def;
    uint32_t mask;
    bool written;
};
struct IntEntry {
    const char* key;
    int32_t def;
    bool written;
};
// A null def leaves the setting without a value when its key is missing, which callers can tell
// apart from an empty string.
struct StringEntry {
    const char* key;
    const char* def; // null: none
    bool written;
};

// The row position is the numeric value of the B enumerator, so both must change together. The two
// rows at the end are stored in the "Synchro" dictionary instead: the loops of ReadLocked and
// SaveLocked stop at kIgnoreDate, so a setting meant for "Prefs" has to be inserted before it.
const BoolEntry kBools[] = {
    {"ResolveLinks44", false, 0x2, true}, {"QuitOnLast", true, 0x0, true},
    {"ForceAscii", false, 0x0, true},     {"FollowLinks", false, 0x0, true},
    {"LocalLinks", true, 0x0, true},      {"MacNewsAdded", false, 0x0, true},
    {"ShowQuick", false, 0x0, true},      {"ShowAlias42", true, 0x3, true},
    {"ShowHidden", true, 0x3, true},      {"DispGroup", true, 0x3, true},
    {"CaseComp", false, 0x3, true},       {"Offline44", true, 0x0, true},
    {"MoveToTrash", true, 0x0, true},     {"BeepWhenDone", true, 0x0, true},
    {"MouseConf", false, 0x0, true},      {"ColSize", true, 0x4, true},
    {"ColDate", true, 0x4, true},         {"ColKind", false, 0x4, true},
    {"ColAttr", false, 0x4, true},        {"ColDDate", true, 0x4, true},
    {"ColDTime", true, 0x4, true},        {"TimeSec", false, 0x4, true},
    {"ColSizeR", true, 0x8, true},        {"ColDateR", false, 0x8, true},
    {"ColKindR", false, 0x8, true},       {"ColAttrR", false, 0x8, true},
    {"ColDDateR", false, 0x8, true},      {"ColDTimeR", false, 0x8, true},
    {"TimeSecR", false, 0x8, true},       {"CFU40", true, 0x0, true},
    {"PreserveDate", true, 0x0, true},    {"DefPerm", false, 0x0, true},
    {"SetTxt", false, 0x0, true},         {"OptTextFiles4", false, 0x0, true},
    {"EnableSD", true, 0x0, true},        {"SegmentsInTM6", false, 0x0, true},
    {"ABAdvanced", false, 0x0, true},     {"SortAB", false, 0x0, true},
    {"ABCDOpen", false, 0x0, true},       {"FavorPrefStatic", false, 0x0, true},
    {"ShowCtC", false, 0x0, true},        {"MakeDefAct", false, 0x0, true},
    {"v3Started", false, 0x0, true},      {"RemoveFromTM", false, 0x0, true},
    {"TMAuto", false, 0x0, true},         {"TMCron", true, 0x0, true},
    {"TMSOT", false, 0x0, true},          {"CacheLimit", true, 0x0, true},
    {"AutoClose", false, 0x0, true},      {"QOWCheck", true, 0x0, true},
    {"TMUploadAgain", true, 0x0, true},   {"DownDefFolder", true, 0x0, true},
    {"AltSound", false, 0x0, true},       {"AutoMacB", true, 0x0, true},
    {"SideBarDisc", true, 0x0, true},     {"SideBarFavor", true, 0x0, true},
    {"ZembFavor", true, 0x0, true},       {"DSStore", false, 0x0, true},
    {"LeoFileSelect", true, 0x0, true},   {"PathTabName", false, 0x0, true},
    {"FullSynchro", false, 0x0, true},    {"CtCSSL", false, 0x0, true},
    {"CtCChroot", false, 0x0, true},      {"CtCAllow", false, 0x800, true},
    {"IgnoreDate", true, 0, false},       {"SubDirs", true, 0, false},
};
// Rows follow the order of the enum I. The defaults for OnStartup and NumOfTMAuto6 are replaced in
// ReadLocked when the key is missing, so changing them here alone has no effect on what is read.
const IntEntry kInts[] = {
    {"StartWith", 2, true},       {"FileAction", 2, true},      {"RemFileAction32", 2, true},
    {"NewConn", 2, true},         {"ToolSelect", 1, true},      {"NumOfTMAuto6", 5, true},
    {"SplitState", 0, true},      {"SynchroCombo1SL", 1, true}, {"SynchroCombo2SL", 1, true},
    {"SynchroCombo3SL", 0, true}, {"SynchroCombo4SL", 0, true}, {"SynchroCombo1SR", 0, true},
    {"SynchroCombo2SR", 0, true}, {"SynchroCombo3SR", 1, true}, {"SynchroCombo4SR", 1, true},
    {"SynchroCombo1M", 1, true},  {"SynchroCombo2M", 1, true},  {"SynchroCombo3M", 1, true},
    {"SynchroCombo4M", 1, true},  {"SynchroType", 1, true},     {"ConnRetry", 3, true},
    {"ConnRetryDelay", 20, true}, {"PxMethod", 1, true},        {"OnStartup", 2, true},
    {"CtCPort", 3822, true},      {"PABPort", 3823, true},      {"CtC1Port", 0, true},
    {"FontSize", 12, true},       {"Font2Size", 12, true},
};
// Files written before these settings took effect hold, for every key
// below, the value each exit wrote back whether or not the person chose it.
// Such a value is taken as untouched (the program's long-standing answer
// stands); any other stored value could only come from the preferences
// window and is kept as the person's choice. Files carrying kSettingsLiveKey
// are read as they stand.
const char* const kSettingsLiveKey = "SettingsLive";
struct EarlierDefault {
    const char* key;
    int32_t written; // what an earlier exit wrote for an untouched setting
};
// OnStartup is listed although 2 is also its default in kInts: once the key is taken out,
// ReadLocked lets "saveConn" decide between 1 and 2.
const EarlierDefault kEarlierDefaults[] = {
    {"RemoveFromTM", 1}, {"AutoClose", 1},       {"ToolSelect", 0}, {"NumOfTMAuto6", 6},
    {"ConnRetry", 30},   {"ConnRetryDelay", 15}, {"OnStartup", 2},
};

// TakeDesktopFont treats this name at size 12 as not chosen by the person; at any other size it is
// kept.
const char* const kEarlierFontName = "Lucida Grande";

// Rows follow the order of the enum S. The "*" of DefDownPath is a placeholder that ReadLocked
// replaces with a real directory.
const StringEntry kStrings[] = {
    {"FontName", nullptr, true},
    {"Font2Name", nullptr, true},
    {"DownAsTxt34", kDefaultAsText, true},
    {"LastSel", "*", true},
    {"DefDownPath", "*", true},
    {"LastSelAB", "", true},
    {"Sound", "", true},
    {"EditorPath", "", true},
    {"TMUploadPath", "", true},
    {"DefActionFor", "*.sit *.dmg", true},
    {"CurrDirLn", nullptr, true},
    {"CurrDirRn", nullptr, true},
    {"PxHost", "", true},
    {"PxUser", "", true},
    {"CtCIP", "", true},
    {"CtCHome", "", true},
    {"CtCUser", "", true},
};

// Packs four characters into one number, the first in the highest byte: "TEXT" becomes 0x54455854.
// The step through uint8_t keeps a character above 0x7F from being sign-extended over the other
// bytes.
constexpr uint32_t FourCC(const char s[5])
{
    return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) |
           (uint32_t(uint8_t(s[2])) << 8) | uint32_t(uint8_t(s[3]));
}

PropertyValue Num(int64_t v)
{
    return PropertyValue::Integer(v);
}
PropertyValue Flag(bool v)
{
    return PropertyValue::Bool(v);
}

// stat follows symbolic links, so a link to a folder counts as a folder; a path that cannot be
// examined counts as missing.
bool FolderExists(const std::string& p)
{
    struct stat st;
    return !p.empty() && ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Returns a single UTF-16 unit, so a character outside the basic plane would yield just its first
// surrogate. The fallback is used for empty text.
char16_t FirstUnit(const std::string& utf8, char16_t fallback)
{
    std::u16string u = PUTF8ToUTF16Lossy(utf8);
    return u.empty() ? fallback : u[0];
}

std::string Localized(const char* key)
{
    return PLocalization::LookupUTF8(key);
}

} // namespace

// ------------------------------------------------------------ registration

NPrefs::Dictionary NPrefs::RegisteredDefaults()
{
    // These are top-level keys of the user defaults. "OnStartup" and "showDemo" also exist inside
    // the "Prefs" dictionary, and it is those inner ones that ReadLocked and SaveLocked use.
    return {
        {"OnStartup", Num(2)},
        {"historyLog", Flag(false)},
        {"transferType", Num(1)},
        {"retSelect", Flag(false)},
        {"showSI", Flag(true)},
        {"statBarProg", Flag(true)},
        {"showProgView", Flag(false)},
        {"lockProgView", Flag(false)},
        {"saveConn", Flag(true)},
        // Existing files are asked about unless the person turns it off.
        {"warnExisting", Flag(true)},
        {"tqNotify", Flag(false)},
        {"notifyOnce", Flag(true)},
        {"notifLogged", Flag(false)},
        {"notifTransfer2", Flag(true)},
        {"notifTransferErr", Flag(true)},
        {"closeAllLocked", Flag(false)},
        {"showDemo", PropertyValue::UInteger(4294967295ULL)},
        {"sorvLaunchedAlready", Flag(false)},
        {"dontCheckCrashes", Flag(false)},
        {"mtmGroupItems", Flag(true)},
        {"mtmDontGroupBig", Flag(true)},
        {"mtmDontGroupFolders", Flag(true)},
        {"mtmGroupSize", Num(1)},
        {"dragPopup", Num(0)},
        {"showFileExt", Flag(true)},
        {"picturePreview", Num(2)},
        {"colorTags", Num(2)},
        {"dontShowObsMsg", Flag(false)},
        {"adjustWindow", Flag(true)},
        {"tbColor", Num(1)},
        {"hlMode", Num(2)},
        {"tarvoTheme", Num(0)},
        {"autoPreviewPV", Flag(true)},
        {"geoDisplay", PropertyValue::String("country_code")},
        {"useGeoIP", Flag(true)},
        {"blueTab", Num(1)},
        {"closeBtnForActive", Flag(true)},
        {"opCmpSubfolders", Flag(true)},
        {"optCmpContents", Flag(true)},
        {"optIgnoreDates", Flag(false)},
        {"optInclEmptyDirs", Flag(true)},
        {"shIdent", Flag(true)},
        {"shDiff", Flag(true)},
        {"shLeft", Flag(true)},
        {"shRight", Flag(true)},
        {"colorBcg", Flag(false)},
        {"sideBarRdv", Flag(true)},
        {"brwsCollLines", Flag(false)},
        {"brwsRowLines", Flag(false)},
        {"brwsAlternateRows", Flag(true)},
        {"brwsRelativeDates", Flag(false)},
        {"brwsSmallFonts", Flag(false)},
        {"synchroBrowsing", Flag(false)},
        {"zipAction", Num(0)},
        {"showTitlebar", Flag(true)},
    };
}

void NPrefs::Initialize(UserDefaults& defaults)
{
    // Belongs before the first NPrefs is built: ReadLocked asks for "saveConn" and
    // "synchroBrowsing" without a fallback of its own and so relies on the values registered here.
    defaults.RegisterDefaults(RegisteredDefaults());
}

// --------------------------------------------------------------- lifecycle

NPrefs::NPrefs(UserDefaults& defaults, Options options) : iDefaults(defaults), iOptions(std::move(options))
{
    // Reading comes before publishing, so a caller of Shared never meets an object whose settings
    // are still unread.
    Read();
    std::lock_guard<std::mutex> lock(gPrefsGlobalMutex);
    gPrefs = this;
}

NPrefs::~NPrefs()
{
    // Saving writes to iDefaults, so the UserDefaults object passed to the constructor must
    // outlive this one. The same holds for the secret store in iOptions, if one was given.
    Save();
    std::lock_guard<std::mutex> lock(gPrefsGlobalMutex);
    if (gPrefs == this) gPrefs = nullptr;
}

NPrefs* NPrefs::Shared()
{
    // The lock covers the pointer alone. Callers get null before the first object exists and after
    // the published one is gone, and must not keep the pointer beyond the object's life.
    std::lock_guard<std::mutex> lock(gPrefsGlobalMutex);
    return gPrefs;
}

void NPrefs::Read()
{
    // User-defaults changes wait until the lock is released: their observers
    // may read these preferences.
    std::vector<std::pair<std::string, PropertyValue>> pending;
    {
        std::lock_guard<std::mutex> lock(iLock);
        ReadLocked(pending);
    }
    // iLock is not recursive, so an observer calling a getter from inside Set would block forever
    // if the lock were still held here.
    for (auto& [key, value] : pending)
        iDefaults.Set(key, std::move(value));
}

PropertyValue NPrefs::WithoutUntouchedEarlierValues(PropertyValue prefs)
{
    // The marker key, which SaveLocked adds to each file, ends the check at once. Without it, a
    // stored ConnRetry of 30 is removed and later reads as the default 3, while a stored 10 stays.
    // The argument is a copy, so the stored dictionary itself does not change here.
    if (!prefs.IsDictionary() || prefs.Find(kSettingsLiveKey)) return prefs;
    for (const EarlierDefault& e : kEarlierDefaults) {
        const PropertyValue* v = prefs.Find(e.key);
        if (v && v->IsNumber() && v->AsInt64() == e.written) prefs.Remove(e.key);
    }
    return prefs;
}

// Expects iLock to be held. The order matters in several places: special cases come after the
// table loops they correct, and changes to the user defaults go into pending rather than being
// made directly.
void NPrefs::ReadLocked(std::vector<std::pair<std::string, PropertyValue>>& pending)
{
    iAnonPass.clear();
    GDriveExtension::SetSetExtension(iDefaults.Bool("showFileExt", true));
    // SaveLocked leaves the last tab out, so it starts again at -1 with every Read.
    iLastTab = -1;

    // Separators and localised texts.
    iDecSep = FirstUnit(iDefaults.String("NSDecimalSeparator"), u'.');
    iThSep = FirstUnit(iDefaults.String("NSThousandsSeparator"), u' ');
    // 160 is the no-break space, used as thousands separator in some locales; it is turned into a
    // plain space so that the rest of the program meets one kind.
    if (iThSep == 160) iThSep = u' ';
    iLeftStr = Localized("TimeLeft");
    iSecShrt = Localized("SecShortStr");
    iLinkingStr = Localized("LinkingStr");
    iSynchroBrowsing = iDefaults.Bool("synchroBrowsing");

    // Every lookup below uses this filtered copy, so an untouched earlier value looks like a
    // missing key and gets the current default.
    const PropertyValue prefs = WithoutUntouchedEarlierValues(iDefaults.Object("Prefs"));
    using H = NAppHelp;
    // Stops before kIgnoreDate; that row and the one after it are filled from "Synchro" further
    // down.
    for (size_t i = 0; i < std::size(kBools); ++i) {
        if (i == static_cast<size_t>(B::kIgnoreDate)) break;
        iBools[i] = H::GetBoolFromPrefsOrSetDef(prefs, kBools[i].key, kBools[i].def);
    }
    // Carries the older key over to "brwsAlternateRows", the one Alternating reads. SaveLocked
    // removes the older key, so after a save it no longer overrides a newer choice.
    if (const PropertyValue* alt = prefs.Find("AlternatingBrowser"))
        pending.emplace_back("brwsAlternateRows", *alt);
    for (size_t i = 0; i < std::size(kInts); ++i)
        iInts[i] = H::GetIntFromPrefsOrSetDef(prefs, kInts[i].key, kInts[i].def);
    // The file holds a count of kSegmentUnit, 100 if missing, while memory holds bytes. The cast
    // to 64 bits comes before the multiplication so that a large count does not overflow 32 bits.
    iMinSegmentSize = static_cast<int64_t>(H::GetIntFromPrefsOrSetDef(prefs, "SegSize6", 100)) * kSegmentUnit;
    // Until the person chooses, the start-up mode follows "saveConn".
    if (!prefs.Find("OnStartup")) iInts[static_cast<int>(I::kOnStartup)] = iDefaults.Bool("saveConn") ? 1 : 2;
    // A stored 0 is not kept as a start-up mode; it reads as 2.
    if (iInts[static_cast<int>(I::kOnStartup)] == 0) iInts[static_cast<int>(I::kOnStartup)] = 2;
    // Until the person chooses, the transfers at once are the transfer
    // window's stepper.
    if (!prefs.Find("NumOfTMAuto6"))
        iInts[static_cast<int>(I::kNumOfTMAuto6)] =
            static_cast<int32_t>(std::clamp<int64_t>(iDefaults.Integer("mtmTasks", 4), 1, 99));
    // The sizes in use are the two doubles, not the table entries. They must be copied before
    // TakeDesktopFont runs, since it compares and may replace them.
    iFontSize = iInts[static_cast<int>(I::kFontSize)];
    iFont2Size = iInts[static_cast<int>(I::kFont2Size)];
    for (size_t i = 0; i < std::size(kStrings); ++i) {
        std::optional<std::string> def;
        // A null def is not put into the optional, as building a std::string from a null pointer
        // is undefined.
        if (kStrings[i].def) def = kStrings[i].def;
        iStrings[i] = H::GetStringFromPrefsOrSetDef(prefs, kStrings[i].key, def);
    }
    TakeDesktopFont(S::kFontName, iFontSize);
    TakeDesktopFont(S::kFont2Name, iFont2Size);
    // The settings hold a reference to the secret rather than its text, so the secret store from
    // the options is passed along to resolve it.
    iPxPass = H::GetPasswordFromPrefsOrSetDef(prefs, "PxPass", std::string(), iOptions.secrets).value_or("");
    iTxtCre = H::GetUIntFromPrefsOrSetDef(prefs, "TxtCre", FourCC("ttxt"));
    iTxtTyp = H::GetUIntFromPrefsOrSetDef(prefs, "TxtTyp", FourCC("TEXT"));

    // The text-extension list: the one-time clean-up, then the normal form.
    std::string& asText = *(iStrings[static_cast<int>(S::kDownAsTxt34)] =
                                iStrings[static_cast<int>(S::kDownAsTxt34)].value_or(kDefaultAsText));
    // Runs once per set of user defaults: the flag is queued even when nothing was cut. If the cut
    // would leave nothing, the list is kept as it was.
    if (!iDefaults.Bool("DownAsTxtConverted")) {
        std::string cleaned = asText;
        // Each search starts at the front again, so text joined by a cut is examined too: "nnibib"
        // becomes "nib" and then nothing. Commas left behind vanish in SortedAsText.
        for (size_t p; (p = cleaned.find("nib")) != std::string::npos;)
            cleaned.erase(p, 3);
        if (!cleaned.empty()) asText = cleaned;
        pending.emplace_back("DownAsTxtConverted", Flag(true));
    }
    iAsTextSorted = false;
    asText = SortedAsText(asText);
    iAsTextSorted = true;

    // Colours are not part of what SaveLocked writes, so each Read sets them afresh from the
    // appearance given in the options.
    iColors = ColorsFor(iOptions.darkAppearance);

    const PropertyValue* demo = prefs.Find("showDemo");
    // Without a stored number all 32 bits are set, the same state ShowAllDemos restores.
    iShowDemo = demo && demo->IsNumber() ? demo->AsUInt64() : 4294967295ULL;
    iAnonPass = H::GetPasswordFromPrefsOrSetDef(prefs, "AnonPass", iOptions.defaultAnonPass, iOptions.secrets)
                    .value_or("");
    const PropertyValue* upload = prefs.Find("TMUploadServer7");
    // SaveLocked writes a string when there is no archive; as that is not data, it reads back as
    // no archive.
    if (upload && upload->IsData() && !upload->AsData().empty())
        iTMUploadServer = upload->AsData();
    else
        iTMUploadServer.reset();

    const PropertyValue synchro = iDefaults.Object("Synchro");
    // Fills the two rows the first loop left out. Both are true when "Synchro" does not have them.
    iBools[static_cast<int>(B::kIgnoreDate)] = H::GetBoolFromPrefsOrSetDef(synchro, "IgnoreDate", true);
    iBools[static_cast<int>(B::kSubDirs)] = H::GetBoolFromPrefsOrSetDef(synchro, "SubDirs", true);
    // This "LastSel" belongs to the "SrvListOpt" dictionary and is separate from the one in
    // kStrings.
    iABDefItem = H::GetStringFromPrefsOrSetDef(iDefaults.Object("SrvListOpt"), "LastSel", std::nullopt);
    std::optional<std::string>& defDown = iStrings[static_cast<int>(S::kDefDownPath)];
    // The placeholder is resolved in memory, so the next save writes the directory found here
    // instead of "*".
    if (defDown && *defDown == "*") defDown = NAppHelp::RealDirectory(FourCC("issd"));

    // Sharing: TLS is always on; an empty shared folder means the user's
    // shared data folder.
    iBools[static_cast<int>(B::kCtCSSL)] = true;
    iCtCPass =
        H::GetPasswordFromPrefsOrSetDef(prefs, "CtCPass", std::string(), iOptions.secrets).value_or("");
    std::optional<std::string>& home = iStrings[static_cast<int>(S::kCtCHome)];
    if (!home || home->empty()) home = NAppHelp::RealDirectory(FourCC("pubb"));

    std::string byteShort = Localized("ByteShort");
    // Without the key in the localisation, or with an empty text, iByteUnit keeps the letter it
    // already had.
    if (!byteShort.empty() && PLocalization::Contains(u"ByteShort")) iByteUnit = FirstUnit(byteShort, u'B');
}

// Returns what SaveLocked should write for one password, or no value when the key should be
// removed. An empty password also deletes the entry in the secret store. The caller holds iLock,
// so the warning callback must not call back into these preferences.
std::optional<PropertyValue> NPrefs::PasswordForSave(const std::string& key, const std::string& plain,
                                                     const PropertyValue* old)
{
    SecretStore& store = iOptions.secrets ? *iOptions.secrets : SecretStore::Shared();
    if (plain.empty()) {
        store.Remove(kSecretService, key);
        return PropertyValue::String("");
    }
    std::string id;
    // On success the settings receive a reference made from the id, and the password text itself
    // stays out of them.
    if (store.Store(kSecretService, key, plain, &id))
        return PropertyValue::String(SecretStore::MakeReference(id));
    if (iOptions.warning)
        iOptions.warning("The password \"" + key + "\" could not be kept in the secret store");
    // When the store refuses, the previous entry is written again, so that one failure does not
    // wipe out what was saved before.
    if (old) return *old;
    return std::nullopt;
}

bool NPrefs::Save()
{
    std::vector<std::pair<std::string, PropertyValue>> pending;
    {
        std::lock_guard<std::mutex> lock(iLock);
        SaveLocked(pending);
    }
    for (auto& [key, value] : pending)
        iDefaults.Set(key, std::move(value));
    // The result tells whether the user defaults were written out. A password the secret store
    // refused does not show up here, only through the warning callback.
    return iDefaults.Synchronize();
}

void NPrefs::SaveLocked(std::vector<std::pair<std::string, PropertyValue>>& pending)
{
    PropertyValue stored = iDefaults.Object("Prefs");
    // Starting from the stored dictionary preserves keys that none of the tables mention. Anything
    // other than a dictionary is replaced by an empty one.
    PropertyValue prefs = stored.IsDictionary() ? stored : PropertyValue::MakeDictionary();
    auto put = [&prefs](const char* key, PropertyValue v) { prefs.Set(key, std::move(v)); };

    iBools[static_cast<int>(B::kMacNewsAdded)] = true;
    put("MacNewsAdded", Num(1));
    // Yes/no settings go out as the numbers 1 and 0.
    for (size_t i = 0; i < static_cast<size_t>(B::kIgnoreDate); ++i)
        if (kBools[i].written) put(kBools[i].key, Num(iBools[i] ? 1 : 0));
    // The loop above may just have written 0 for this key, so the put has to follow it to leave a
    // 1.
    iBools[static_cast<int>(B::kv3Started)] = true;
    put("v3Started", Num(1));
    // From now on the file is read as it stands: a ConnRetry of 30 written by this save counts as
    // a choice and is not dropped.
    put(kSettingsLiveKey, Num(1));
    prefs.Remove("AlternatingBrowser");
    // The table entries must take over the sizes before the loop below writes them. The fraction
    // is lost: 12.5 is saved as 12.
    iInts[static_cast<int>(I::kFontSize)] = static_cast<int32_t>(iFontSize);
    iInts[static_cast<int>(I::kFont2Size)] = static_cast<int32_t>(iFont2Size);
    for (size_t i = 0; i < std::size(kInts); ++i)
        if (kInts[i].written) put(kInts[i].key, Num(iInts[i]));
    // Integer division drops any bytes beyond a whole kSegmentUnit, so a size that is not a
    // multiple comes back smaller after the next Read.
    put("SegSize6", Num(iMinSegmentSize / kSegmentUnit));
    put("TxtCre", PropertyValue::UInteger(iTxtCre));
    put("TxtTyp", PropertyValue::UInteger(iTxtTyp));
    // A string without a value is written as an empty one, so that difference does not survive a
    // save.
    for (size_t i = 0; i < std::size(kStrings); ++i)
        if (kStrings[i].written) put(kStrings[i].key, PropertyValue::String(iStrings[i].value_or("")));
    put("showDemo", PropertyValue::UInteger(iShowDemo));
    if (iTMUploadServer)
        put("TMUploadServer7", PropertyValue::Data(*iTMUploadServer));
    else
        put("TMUploadServer7", PropertyValue::String(""));

    // Passwords: a reference into the secret store, never the text.
    // The default anonymous password is no one's secret: it needs no keeping
    // (and no question about where secrets go).
    const bool defaultAnon = iAnonPass == iOptions.defaultAnonPass && !stored.Find("AnonPass");
    // The default is left out only while no "AnonPass" entry is stored. Once there is one, even a
    // password equal to the default goes through PasswordForSave.
    if (auto v = defaultAnon ? std::nullopt : PasswordForSave("AnonPass", iAnonPass, stored.Find("AnonPass")))
        put("AnonPass", *v);
    else
        prefs.Remove("AnonPass");
    if (auto v = PasswordForSave("PxPass", iPxPass, stored.Find("PxPass")))
        put("PxPass", *v);
    else
        prefs.Remove("PxPass");
    if (auto v = PasswordForSave("CtCPass", iCtCPass, stored.Find("CtCPass")))
        put("CtCPass", *v);
    else
        prefs.Remove("CtCPass");
    pending.emplace_back("Prefs", prefs);
    PropertyValue list = iDefaults.Object("SrvListOpt");
    // The dictionary is left alone when there is neither a selection to store nor a list to remove
    // one from. Its other entries are carried over.
    if (iABDefItem || list.IsDictionary()) {
        if (!list.IsDictionary()) list = PropertyValue::MakeDictionary();
        if (iABDefItem)
            list.Set("LastSel", PropertyValue::String(*iABDefItem));
        else
            list.Remove("LastSel");
        pending.emplace_back("SrvListOpt", list);
    }

    PropertyValue mainWnd = iDefaults.Object("MainWnd");
    // The window settings are written back as found; if there are none, an empty dictionary is
    // created.
    pending.emplace_back("MainWnd", mainWnd.IsDictionary() ? mainWnd : PropertyValue::MakeDictionary());
    // Built new at each save, so it holds just these two settings.
    PropertyValue synchro = PropertyValue::MakeDictionary();
    synchro.Set("IgnoreDate", Flag(iBools[static_cast<int>(B::kIgnoreDate)]));
    synchro.Set("SubDirs", Flag(iBools[static_cast<int>(B::kSubDirs)]));
    pending.emplace_back("Synchro", synchro);
}

// ------------------------------------------------------------ plain access

bool NPrefs::GetB(B k) const
{
    std::lock_guard<std::mutex> lock(iLock);
    return iBools[static_cast<int>(k)];
}

void NPrefs::SetB(B k, bool v)
{
    std::lock_guard<std::mutex> lock(iLock);
    bool& member = iBools[static_cast<int>(k)];
    // Bits are added only on a real change and are not taken back: switching ColSize off and on
    // again still leaves 0x4 set. The mask comes from the same row of kBools, which is why the
    // table must follow the enum.
    if (member != v) iRefresh |= kBools[static_cast<int>(k)].mask;
    member = v;
}

int32_t NPrefs::GetI(I k) const
{
    std::lock_guard<std::mutex> lock(iLock);
    return iInts[static_cast<int>(k)];
}

void NPrefs::SetI(I k, int32_t v)
{
    std::lock_guard<std::mutex> lock(iLock);
    // Unlike SetB, this sets no refresh bits; a caller that needs a redraw has to use AddRefresh.
    iInts[static_cast<int>(k)] = v;
}

std::optional<std::string> NPrefs::GetS(S k) const
{
    std::lock_guard<std::mutex> lock(iLock);
    return iStrings[static_cast<int>(k)];
}

void NPrefs::SetS(S k, std::optional<std::string> v)
{
    std::lock_guard<std::mutex> lock(iLock);
    iStrings[static_cast<int>(k)] = std::move(v);
}

uint32_t NPrefs::Refresh() const
{
    std::lock_guard<std::mutex> lock(iLock);
    return iRefresh;
}
void NPrefs::AddRefresh(uint32_t bits)
{
    std::lock_guard<std::mutex> lock(iLock);
    iRefresh |= bits;
}
void NPrefs::ClearRefresh()
{
    std::lock_guard<std::mutex> lock(iLock);
    // Drops all gathered bits at once, whichever setter added them.
    iRefresh = 0;
}

// ---------------------------------------------------------------- specials

void NPrefs::SetTMUploadServer(std::optional<PropertyValue::Bytes> archive)
{
    std::lock_guard<std::mutex> lock(iLock);
    iTMUploadServer = std::move(archive);
}

int64_t NPrefs::MinSegmentSize() const
{
    std::lock_guard<std::mutex> lock(iLock);
    return iMinSegmentSize;
}
void NPrefs::SetMinSegmentSize(int64_t bytes)
{
    std::lock_guard<std::mutex> lock(iLock);
    iMinSegmentSize = bytes;
}
uint32_t NPrefs::TxtCre() const
{
    std::lock_guard<std::mutex> lock(iLock);
    return iTxtCre;
}
void NPrefs::SetTxtCre(uint32_t v)
{
    std::lock_guard<std::mutex> lock(iLock);
    iTxtCre = v;
}
uint32_t NPrefs::TxtTyp() const
{
    std::lock_guard<std::mutex> lock(iLock);
    return iTxtTyp;
}
void NPrefs::SetTxtTyp(uint32_t v)
{
    std::lock_guard<std::mutex> lock(iLock);
    iTxtTyp = v;
}

std::string NPrefs::AsText() const
{
    // GetS takes the lock. Taking it here as well would block forever, because the mutex is not
    // recursive.
    return GetS(S::kDownAsTxt34).value_or("");
}

void NPrefs::SetAsText(const std::string& list)
{
    std::lock_guard<std::mutex> lock(iLock);
    iAsTextSorted = false;
    // Stores the same sorted form that ReadLocked produces, so the list looks alike whether it was
    // typed or loaded.
    iStrings[static_cast<int>(S::kDownAsTxt34)] = SortedAsText(list);
    iAsTextSorted = true;
}

// Brings a comma-separated list into one form: "txt, c,, h" is squeezed to "txt,c,,h", split into
// txt, c and h, sorted, and joined as "c, h, txt". Empty parts disappear and duplicates stay.
// Sorting is by byte, so capitals come before small letters. Running it on its own result changes
// nothing.
std::string NPrefs::SortedAsText(const std::string& list)
{
    std::string compact;
    for (char c : list)
        if (c != ' ') compact += c;
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t comma = compact.find(',', start);
        std::string part =
            compact.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (!part.empty()) parts.push_back(part);
        // The part after the last comma has already been added at this point, so a list without
        // commas still yields its one entry.
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    std::sort(parts.begin(), parts.end());
    std::string out;
    for (const auto& p : parts) {
        if (!out.empty()) out += ", ";
        out += p;
    }
    return out;
}

// Not a plain getter: a stored folder that no longer exists is replaced, and the replacement stays
// in memory and is saved later. The directory for "issd" is tried first, then the one for "desk".
// If both come back empty the result has no value, so callers must handle that.
std::optional<std::string> NPrefs::DefDownPath()
{
    std::lock_guard<std::mutex> lock(iLock);
    std::optional<std::string>& member = iStrings[static_cast<int>(S::kDefDownPath)];
    if (member && FolderExists(*member)) return member;
    member.reset();
    std::string downloads = NAppHelp::RealDirectory(FourCC("issd"));
    if (!downloads.empty())
        member = downloads;
    else {
        std::string desktop = NAppHelp::RealDirectory(FourCC("desk"));
        if (!desktop.empty()) member = desktop;
    }
    return member;
}

std::optional<std::string> NPrefs::Editor() const
{
    std::optional<std::string> e = GetS(S::kEditorPath);
    // An empty path means no editor was chosen, and callers see it as no value.
    if (!e || e->empty()) return std::nullopt;
    return e;
}

void NPrefs::SetEditor(const std::string& path)
{
    std::lock_guard<std::mutex> lock(iLock);
    std::optional<std::string>& member = iStrings[static_cast<int>(S::kEditorPath)];
    // A missing value and an empty path compare as equal, so setting an empty path on an unset
    // editor asks for no refresh.
    if (member.value_or("") != path) iRefresh |= 0x10;
    member = path;
}

NFont NPrefs::LBrwsFont() const
{
    std::lock_guard<std::mutex> lock(iLock);
    return {iStrings[static_cast<int>(S::kFontName)].value_or(""), iFontSize};
}
NFont NPrefs::RBrwsFont() const
{
    std::lock_guard<std::mutex> lock(iLock);
    return {iStrings[static_cast<int>(S::kFont2Name)].value_or(""), iFont2Size};
}

void NPrefs::SetLBrwsFont(const std::string& name, double size, const NColor& color)
{
    std::lock_guard<std::mutex> lock(iLock);
    std::optional<std::string>& member = iStrings[static_cast<int>(S::kFontName)];
    // Name, size and text colour are compared together, and one difference is enough to add the
    // bits. The right-hand counterpart uses 0x402. Name and size are saved, while the colour lasts
    // until the next Read or theme change.
    if (iFontSize != size || member.value_or("") != name || iColors.localT != color) iRefresh |= 0x201;
    member = name;
    iFontSize = size;
    iColors.localT = color;
}

void NPrefs::SetRBrwsFont(const std::string& name, double size, const NColor& color)
{
    std::lock_guard<std::mutex> lock(iLock);
    std::optional<std::string>& member = iStrings[static_cast<int>(S::kFont2Name)];
    if (iFont2Size != size || member.value_or("") != name || iColors.remoteT != color) iRefresh |= 0x402;
    member = name;
    iFont2Size = size;
    iColors.remoteT = color;
}

bool NPrefs::ShowDemo(uint64_t bits) const
{
    std::lock_guard<std::mutex> lock(iLock);
    // Only the low eight bits of the overlap count: asking for 0x1 is true while that bit is set,
    // but asking for 0x100 alone is false in any state.
    return ((iShowDemo & bits) & 0xFF) != 0;
}
void NPrefs::SetDontShowDemo(uint64_t bits)
{
    std::lock_guard<std::mutex> lock(iLock);
    // Clears the given bits and leaves the others, so several hints can be switched off one by
    // one.
    iShowDemo &= ~bits;
}
void NPrefs::ShowAllDemos()
{
    std::lock_guard<std::mutex> lock(iLock);
    iShowDemo = 4294967295ULL;
}

std::string NPrefs::AnonPass() const
{
    std::lock_guard<std::mutex> lock(iLock);
    return iAnonPass;
}
void NPrefs::SetAnonPass(const std::string& v)
{
    std::lock_guard<std::mutex> lock(iLock);
    // Reaches the secret store only at the next Save. An empty value makes that save delete the
    // stored entry.
    iAnonPass = v;
}
std::string NPrefs::CtCPass() const
{
    std::lock_guard<std::mutex> lock(iLock);
    return iCtCPass;
}
void NPrefs::SetCtCPass(const std::string& v)
{
    std::lock_guard<std::mutex> lock(iLock);
    iCtCPass = v;
}

void NPrefs::GetProxy(std::string& host, std::string& user, std::string& pass, int32_t& method) const
{
    // All four values are copied under one lock, so a caller cannot get the host of one proxy with
    // the password of another.
    std::lock_guard<std::mutex> lock(iLock);
    host = iStrings[static_cast<int>(S::kPxHost)].value_or("");
    user = iStrings[static_cast<int>(S::kPxUser)].value_or("");
    pass = iPxPass;
    method = iInts[static_cast<int>(I::kPxMethod)];
}

void NPrefs::SetProxy(const std::string& host, const std::string& user, const std::string& pass,
                      int32_t method)
{
    std::lock_guard<std::mutex> lock(iLock);
    iStrings[static_cast<int>(S::kPxHost)] = host;
    iStrings[static_cast<int>(S::kPxUser)] = user;
    iPxPass = pass;
    iInts[static_cast<int>(I::kPxMethod)] = method;
}

namespace {
// Limits a stored choice to 0, 1 or 2, with 1 for anything else. The unsigned cast catches
// negatives in the same test: -1 becomes 4294967295, which is above 2.
int32_t Combo(int32_t v)
{
    return static_cast<uint32_t>(v) > 2 ? 1 : v;
}
} // namespace

// Writes a getter and a setter for one group of four choices. The suffix is pasted into both the
// method names and the enumerators, so SL needs I::kSynchroCombo1SL to 4SL to exist. The getter
// limits values through Combo, whereas the setter stores them as given.
#define NPREFS_COMBOS(Suffix)                                                                                \
    void NPrefs::SynchroCombos##Suffix(int32_t& c1, int32_t& c2, int32_t& c3, int32_t& c4) const             \
    {                                                                                                        \
        std::lock_guard<std::mutex> lock(iLock);                                                             \
        c1 = Combo(iInts[static_cast<int>(I::kSynchroCombo1##Suffix)]);                                      \
        c2 = Combo(iInts[static_cast<int>(I::kSynchroCombo2##Suffix)]);                                      \
        c3 = Combo(iInts[static_cast<int>(I::kSynchroCombo3##Suffix)]);                                      \
        c4 = Combo(iInts[static_cast<int>(I::kSynchroCombo4##Suffix)]);                                      \
    }                                                                                                        \
    void NPrefs::SetSynchroCombos##Suffix(int32_t c1, int32_t c2, int32_t c3, int32_t c4)                    \
    {                                                                                                        \
        std::lock_guard<std::mutex> lock(iLock);                                                             \
        iInts[static_cast<int>(I::kSynchroCombo1##Suffix)] = c1;                                             \
        iInts[static_cast<int>(I::kSynchroCombo2##Suffix)] = c2;                                             \
        iInts[static_cast<int>(I::kSynchroCombo3##Suffix)] = c3;                                             \
        iInts[static_cast<int>(I::kSynchroCombo4##Suffix)] = c4;                                             \
    }
NPREFS_COMBOS(SL)
NPREFS_COMBOS(SR)
NPREFS_COMBOS(M)
#undef NPREFS_COMBOS

std::optional<std::string> NPrefs::ABDefItem() const
{
    std::lock_guard<std::mutex> lock(iLock);
    return iABDefItem;
}
void NPrefs::SetABDefItem(std::optional<std::string> v)
{
    std::lock_guard<std::mutex> lock(iLock);
    iABDefItem = std::move(v);
}

bool NPrefs::SynchroBrowsing() const
{
    std::lock_guard<std::mutex> lock(iLock);
    return iSynchroBrowsing;
}
void NPrefs::SetSynchroBrowsing(bool v)
{
    {
        std::lock_guard<std::mutex> lock(iLock);
        iSynchroBrowsing = v;
    }
    // Stored at once instead of waiting for Save, and outside the lock, since an observer of the
    // change may call a getter here.
    iDefaults.SetBool("synchroBrowsing", v);
}

bool NPrefs::Alternating() const
{
    // Asked from the user defaults on every call, with no copy in memory, so a change there shows
    // immediately and iLock is not needed.
    return iDefaults.Bool("brwsAlternateRows");
}
bool NPrefs::PAB() const
{
    return iDefaults.Bool("pAB");
}

// Turns the stored name into a full path, or gives no value when the name is unusable or nothing
// exists at that path. It reads only the defaults passed in, so no NPrefs object is involved.
std::optional<std::string> NPrefs::RingToneName(const UserDefaults& defaults)
{
    std::string name = defaults.String("ringToneName");
    // A slash, "." or ".." could lead out of the RingTone folder, so only a plain entry name is
    // accepted.
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..")
        return std::nullopt;
    std::string path = NAppHelp::ApplicationSupportFolder() + "/RingTone/" + name;
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return path;
}

// ----------------------------------------------------- not stored members

char16_t NPrefs::DecSep() const
{
    std::lock_guard<std::mutex> lock(iLock);
    return iDecSep;
}
char16_t NPrefs::ThSep() const
{
    std::lock_guard<std::mutex> lock(iLock);
    return iThSep;
}
char16_t NPrefs::ByteUnitLetter() const
{
    std::lock_guard<std::mutex> lock(iLock);
    return iByteUnit;
}
std::string NPrefs::LeftStr() const
{
    std::lock_guard<std::mutex> lock(iLock);
    return iLeftStr;
}
void NPrefs::SetLeftStr(const std::string& v)
{
    std::lock_guard<std::mutex> lock(iLock);
    // Lasts until the next Read, which loads the localised text again.
    iLeftStr = v;
}
std::string NPrefs::SecShrt() const
{
    std::lock_guard<std::mutex> lock(iLock);
    return iSecShrt;
}
void NPrefs::SetSecShrt(const std::string& v)
{
    std::lock_guard<std::mutex> lock(iLock);
    iSecShrt = v;
}
std::string NPrefs::LinkingStr() const
{
    std::lock_guard<std::mutex> lock(iLock);
    return iLinkingStr;
}
int32_t NPrefs::LastTab() const
{
    std::lock_guard<std::mutex> lock(iLock);
    return iLastTab;
}
void NPrefs::SetLastTab(int32_t v)
{
    std::lock_guard<std::mutex> lock(iLock);
    iLastTab = v;
}
// Neither Read nor Save touches this value or the colour tags below, so both keep what their
// setters gave them for the life of the object.
int64_t NPrefs::PicturePreview() const
{
    std::lock_guard<std::mutex> lock(iLock);
    return iPicturePreview;
}
void NPrefs::SetPicturePreview(int64_t v)
{
    std::lock_guard<std::mutex> lock(iLock);
    iPicturePreview = v;
}
int64_t NPrefs::ColorTags() const
{
    std::lock_guard<std::mutex> lock(iLock);
    return iColorTags;
}
void NPrefs::SetColorTags(int64_t v)
{
    std::lock_guard<std::mutex> lock(iLock);
    iColorTags = v;
}

// ------------------------------------------------------------------ colours

NPrefs::Colors NPrefs::ColorsFor(bool dark)
{
    // Builds the whole set for a light or dark appearance. Only the grey is the same in both.
    const NColor label = dark ? NColor{1, 1, 1, 1} : NColor{0, 0, 0, 1};
    const NColor grey{0.56, 0.56, 0.58, 1};
    const NColor link = dark ? NColor{0.99, 0.56, 0.25, 1} : NColor{0.64, 0, 0, 1};
    const NColor zip = dark ? NColor{0.42, 0.59, 0.8, 1} : NColor{0.11, 0, 0.81, 1};
    // The values are matched to the fields of Colors by position, so reordering that struct means
    // reordering this line.
    return {label, label, label, label, grey, link, zip, zip};
}

void NPrefs::GetDefFontsAndColors(NFont& font, NColor& brwsLTColor, NColor& brwsRTColor, NColor& brwsLColor,
                                  NColor& brwsRColor, NColor& hiddenColor, NColor& aliasColor, bool dark)
{
    // Works out the defaults without reading or changing any member, so it needs no lock and
    // leaves the current choices alone. It asks DesktopFont directly and ignores the font given in
    // the options.
    Colors c = ColorsFor(dark);
    font = DesktopFont();
    brwsLTColor = c.localT;
    brwsRTColor = c.remoteT;
    brwsLColor = c.localB;
    brwsRColor = c.remoteB;
    hiddenColor = c.hidden;
    aliasColor = c.link;
}

// Expects iLock to be held. A font that was really chosen keeps both name and size; otherwise both
// are replaced together, so a desktop font never ends up with a size left over from another font.
void NPrefs::TakeDesktopFont(S name, double& size)
{
    std::optional<std::string>& family = iStrings[static_cast<int>(name)];
    // Every exit once wrote this font back, chosen or not; no desktop here
    // has it.
    const bool earlierDefault = family == kEarlierFontName && size == 12;
    if (family && !family->empty() && !earlierDefault) return;
    // A font given in the options takes precedence over the one the desktop reports.
    const NFont desktop = iOptions.desktopFont.value_or(DesktopFont());
    family = desktop.iName;
    size = desktop.iSize;
}

void NPrefs::ThemeHasChanged(bool dark)
{
    std::lock_guard<std::mutex> lock(iLock);
    // Replaces the whole set, including colours given through the setters. No refresh bits are
    // added, so redrawing is up to the caller.
    iColors = ColorsFor(dark);
}

// Each getter returns a copy made under the lock, so a theme change in another thread cannot alter
// a colour halfway through its use.
#define NPREFS_COLOR_GETTER(Name, member)                                                                    \
    NColor NPrefs::Name() const                                                                              \
    {                                                                                                        \
        std::lock_guard<std::mutex> lock(iLock);                                                             \
        return iColors.member;                                                                               \
    }
NPREFS_COLOR_GETTER(LocalTColor, localT)
NPREFS_COLOR_GETTER(LocalBColor, localB)
NPREFS_COLOR_GETTER(RemoteTColor, remoteT)
NPREFS_COLOR_GETTER(RemoteBColor, remoteB)
NPREFS_COLOR_GETTER(HiddenColor, hidden)
NPREFS_COLOR_GETTER(LinkColor, link)
NPREFS_COLOR_GETTER(ZipColor, zip)
NPREFS_COLOR_GETTER(PackedColor, packed)
#undef NPREFS_COLOR_GETTER

void NPrefs::SetColor(NColor& member, const NColor& c, uint32_t mask)
{
    // The callers pass a reference to a field of iColors without reading it; the comparison and
    // the change both happen here under the lock. Setting an equal colour adds no bits.
    std::lock_guard<std::mutex> lock(iLock);
    if (member != c) iRefresh |= mask;
    member = c;
}
void NPrefs::SetHiddenColor(const NColor& c)
{
    // 0x3 joins the 0x1 used for the local colours with the 0x2 used for the remote ones.
    SetColor(iColors.hidden, c, 0x3);
}
void NPrefs::SetLinkColor(const NColor& c)
{
    SetColor(iColors.link, c, 0x3);
}
void NPrefs::SetZipColor(const NColor& c)
{
    SetColor(iColors.zip, c, 0x1);
}
void NPrefs::SetPackedColor(const NColor& c)
{
    SetColor(iColors.packed, c, 0x1);
}
void NPrefs::SetLocalBColor(const NColor& c)
{
    SetColor(iColors.localB, c, 0x1);
}
void NPrefs::SetRemoteBColor(const NColor& c)
{
    SetColor(iColors.remoteB, c, 0x2);
}
