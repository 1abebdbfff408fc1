#pragma once
// The one preferences object of the application.
//
// It holds the settings that the engine and the windows read while the
// program runs. Created once at start from the user defaults (three layers:
// the registered defaults, the "Prefs" dictionary and a few small top-level
// dictionaries), written back by Save (when the preferences window closes
// and when it is destroyed). Setters change memory only, except
// SetSynchroBrowsing, which writes at once.
//
// Every getter may be called from any thread (one mutex guards the members).
//
// Passwords ("AnonPass", "PxPass", "CtCPass") never reach the preferences
// file: their text goes to the secret store and the dictionary keeps a
// reference "mokt.secret|<id>". Older files with scrambled or clear values are
// read as before and stored through the secret store at the next save.
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "NAppHelp.h"
#include "PropertyList.h"
#include "UserDefaults.h"

namespace tarvo::foundation {
class SecretStore;
}

struct NFont {
    std::string iName;
    double iSize = 12;
    bool operator==(const NFont& o) const { return iName == o.iName && iSize == o.iSize; }
};

struct NPrefsOptions {
    // The password of anonymous logins when none is stored.
    std::string defaultAnonPass = "guest@example.com";
    // Where passwords go; null: the shared secret store.
    tarvo::foundation::SecretStore* secrets = nullptr;
    // The appearance the colours start with.
    bool darkAppearance = false;
    // Told when a password could not be kept in the secret store.
    std::function<void(const std::string&)> warning;
    // The list font until the person chooses one; none: the desktop's own.
    std::optional<NFont> desktopFont;
};

class NPrefs {
public:
    using Dictionary = tarvo::foundation::PropertyValue::Dictionary;

    using Options = NPrefsOptions;

    // Service name under which the preferences' passwords are kept in the
    // secret store; the account is the preference key.
    static constexpr const char* kSecretService = "Tarvo FTP preferences";
    static constexpr uint32_t kSegmentUnit = 524288; // "SegSize6" counts 512 KiB

    // The registered defaults (55 keys), and their registration.
    static Dictionary RegisteredDefaults();
    static void Initialize(tarvo::foundation::UserDefaults& defaults);

    // Reads everything (the registered defaults must be in place). The new
    // object becomes the global one.
    explicit NPrefs(tarvo::foundation::UserDefaults& defaults, Options options = Options());
    // Saves, then clears the global when it is this object.
    ~NPrefs();
    NPrefs(const NPrefs&) = delete;
    NPrefs& operator=(const NPrefs&) = delete;

    // The global object, or null.
    static NPrefs* Shared();

    // Writes everything back and synchronises the user defaults. Saving twice
    // writes the same dictionaries.
    bool Save();

    // --- the change mask ---
    uint32_t Refresh() const;
    void AddRefresh(uint32_t bits);
    void ClearRefresh();

    // --- fixed answers and keys without storage ---
    bool PreCalcSize() const { return true; }
    int32_t LineEnd() const { return 2; }
    void SetLineEnd(int32_t) {}
    bool ShowPer() const { return ShowHidden(); }
    void SetShowPer(bool v) { SetShowHidden(v); }
    std::optional<tarvo::foundation::PropertyValue::Bytes> TMUploadServer() const { return std::nullopt; }
    void SetTMUploadServer(std::optional<tarvo::foundation::PropertyValue::Bytes> archive);

    // --- special members ---
    int64_t MinSegmentSize() const; // bytes
    void SetMinSegmentSize(int64_t bytes);
    uint32_t TxtCre() const;
    void SetTxtCre(uint32_t v);
    uint32_t TxtTyp() const;
    void SetTxtTyp(uint32_t v);
    std::string AsText() const;
    void SetAsText(const std::string& list);
    // Spaces removed, split at ",", sorted, empty parts dropped, joined with
    // ", "; duplicates stay.
    static std::string SortedAsText(const std::string& list);
    // The default download folder (see the .cpp for the fallbacks); none when
    // neither Downloads nor Desktop exists.
    std::optional<std::string> DefDownPath();
    std::optional<std::string> Editor() const; // none for an empty path
    void SetEditor(const std::string& path);
    NFont LBrwsFont() const;
    NFont RBrwsFont() const;
    void SetLBrwsFont(const std::string& name, double size, const NColor& color);
    void SetRBrwsFont(const std::string& name, double size, const NColor& color);
    bool ShowDemo(uint64_t bits) const;
    void SetDontShowDemo(uint64_t bits);
    // Every tip shows again at its first chance.
    void ShowAllDemos();
    std::string AnonPass() const;
    void SetAnonPass(const std::string& v);
    void GetProxy(std::string& host, std::string& user, std::string& pass, int32_t& method) const;
    void SetProxy(const std::string& host, const std::string& user, const std::string& pass, int32_t method);
    std::string CtCPass() const;
    void SetCtCPass(const std::string& v);
    void SynchroCombosSL(int32_t& c1, int32_t& c2, int32_t& c3, int32_t& c4) const;
    void SetSynchroCombosSL(int32_t c1, int32_t c2, int32_t c3, int32_t c4);
    void SynchroCombosSR(int32_t& c1, int32_t& c2, int32_t& c3, int32_t& c4) const;
    void SetSynchroCombosSR(int32_t c1, int32_t c2, int32_t c3, int32_t c4);
    void SynchroCombosM(int32_t& c1, int32_t& c2, int32_t& c3, int32_t& c4) const;
    void SetSynchroCombosM(int32_t c1, int32_t c2, int32_t c3, int32_t c4);
    bool IgnoreDate() const { return GetB(B::kIgnoreDate); }
    void SetIgnoreDate(bool v) { SetB(B::kIgnoreDate, v); }
    bool SubDirs() const { return GetB(B::kSubDirs); }
    void SetSubDirs(bool v) { SetB(B::kSubDirs, v); }
    std::optional<std::string> ABDefItem() const;
    void SetABDefItem(std::optional<std::string> v);
    bool SynchroBrowsing() const;
    void SetSynchroBrowsing(bool v);
    // Live reads of the user defaults.
    bool Alternating() const;
    bool PAB() const;
    // The ring tone named by "ringToneName" in the "RingTone" folder of the
    // data folder; none when missing.
    static std::optional<std::string> RingToneName(
        const tarvo::foundation::UserDefaults& defaults = tarvo::foundation::UserDefaults::Standard());

    // --- members that are not stored ---
    char16_t DecSep() const;
    char16_t ThSep() const;
    char16_t ByteUnitLetter() const;
    std::string LeftStr() const;
    void SetLeftStr(const std::string& v);
    std::string SecShrt() const;
    void SetSecShrt(const std::string& v);
    std::string LinkingStr() const;
    int32_t LastTab() const;
    void SetLastTab(int32_t v);
    int64_t PicturePreview() const;
    void SetPicturePreview(int64_t v);
    int64_t ColorTags() const;
    void SetColorTags(int64_t v);

    // --- colours ---
    NColor LocalTColor() const;
    NColor LocalBColor() const;
    NColor RemoteTColor() const;
    NColor RemoteBColor() const;
    NColor HiddenColor() const;
    NColor LinkColor() const;
    NColor ZipColor() const;
    NColor PackedColor() const;
    void SetHiddenColor(const NColor& c);
    void SetLinkColor(const NColor& c);
    void SetZipColor(const NColor& c);
    void SetPackedColor(const NColor& c);
    void SetLocalBColor(const NColor& c);
    void SetRemoteBColor(const NColor& c);
    // The desktop's general font (a plain sans font without a running
    // application).
    static NFont DesktopFont();
    static void GetDefFontsAndColors(NFont& font, NColor& brwsLTColor, NColor& brwsRTColor,
                                     NColor& brwsLColor, NColor& brwsRColor, NColor& hiddenColor,
                                     NColor& aliasColor, bool dark = false);
    // Recomputes the eight colours for the appearance.
    void ThemeHasChanged(bool dark);

    // --- generated accessor block: plain members of the "Prefs" dictionary ---
    enum class B : int {
        kResolveLinks44,
        kQuitOnLast,
        kForceAscii,
        kFollowLinks,
        kLocalLinks,
        kMacNewsAdded,
        kShowQuick,
        kShowAlias42,
        kShowHidden,
        kDispGroup,
        kCaseComp,
        kOffline44,
        kMoveToTrash,
        kBeepWhenDone,
        kMouseConf,
        kColSize,
        kColDate,
        kColKind,
        kColAttr,
        kColDDate,
        kColDTime,
        kTimeSec,
        kColSizeR,
        kColDateR,
        kColKindR,
        kColAttrR,
        kColDDateR,
        kColDTimeR,
        kTimeSecR,
        kCFU40,
        kPreserveDate,
        kDefPerm,
        kSetTxt,
        kOptTextFiles4,
        kEnableSD,
        kSegmentsInTM6,
        kABAdvanced,
        kSortAB,
        kABCDOpen,
        kFavorPrefStatic,
        kShowCtC,
        kMakeDefAct,
        kv3Started,
        kRemoveFromTM,
        kTMAuto,
        kTMCron,
        kTMSOT,
        kCacheLimit,
        kAutoClose,
        kQOWCheck,
        kTMUploadAgain,
        kDownDefFolder,
        kAltSound,
        kAutoMacB,
        kSideBarDisc,
        kSideBarFavor,
        kZembFavor,
        kDSStore,
        kLeoFileSelect,
        kPathTabName,
        kFullSynchro,
        kCtCSSL,
        kCtCChroot,
        kCtCAllow,
        kIgnoreDate,
        kSubDirs,
        kCount
    };
    enum class I : int {
        kStartWith,
        kFileAction,
        kRemFileAction32,
        kNewConn,
        kToolSelect,
        kNumOfTMAuto6,
        kSplitState,
        kSynchroCombo1SL,
        kSynchroCombo2SL,
        kSynchroCombo3SL,
        kSynchroCombo4SL,
        kSynchroCombo1SR,
        kSynchroCombo2SR,
        kSynchroCombo3SR,
        kSynchroCombo4SR,
        kSynchroCombo1M,
        kSynchroCombo2M,
        kSynchroCombo3M,
        kSynchroCombo4M,
        kSynchroType,
        kConnRetry,
        kConnRetryDelay,
        kPxMethod,
        kOnStartup,
        kCtCPort,
        kPABPort,
        kCtC1Port,
        kFontSize,
        kFont2Size,
        kCount
    };
    enum class S : int {
        kFontName,
        kFont2Name,
        kDownAsTxt34,
        kLastSel,
        kDefDownPath,
        kLastSelAB,
        kSound,
        kEditorPath,
        kTMUploadPath,
        kDefActionFor,
        kCurrDirLn,
        kCurrDirRn,
        kPxHost,
        kPxUser,
        kCtCIP,
        kCtCHome,
        kCtCUser,
        kCount
    };

    bool ResolveLinks() const { return GetB(B::kResolveLinks44); }
    void SetResolveLinks(bool v) { SetB(B::kResolveLinks44, v); }
    bool QuitOnLast() const { return GetB(B::kQuitOnLast); }
    void SetQuitOnLast(bool v) { SetB(B::kQuitOnLast, v); }
    bool ForceAscii() const { return GetB(B::kForceAscii); }
    void SetForceAscii(bool v) { SetB(B::kForceAscii, v); }
    bool FollowLinks() const { return GetB(B::kFollowLinks); }
    void SetFollowLinks(bool v) { SetB(B::kFollowLinks, v); }
    bool LocalLinks() const { return GetB(B::kLocalLinks); }
    void SetLocalLinks(bool v) { SetB(B::kLocalLinks, v); }
    bool MacNewsAdded() const { return GetB(B::kMacNewsAdded); }
    bool ShowQuick() const { return GetB(B::kShowQuick); }
    void SetShowQuick(bool v) { SetB(B::kShowQuick, v); }
    bool ShowAlias() const { return GetB(B::kShowAlias42); }
    void SetShowAlias(bool v) { SetB(B::kShowAlias42, v); }
    bool ShowHidden() const { return GetB(B::kShowHidden); }
    void SetShowHidden(bool v) { SetB(B::kShowHidden, v); }
    bool FolderFirst() const { return GetB(B::kDispGroup); }
    void SetFolderFirst(bool v) { SetB(B::kDispGroup, v); }
    bool CaseComp() const { return GetB(B::kCaseComp); }
    void SetCaseComp(bool v) { SetB(B::kCaseComp, v); }
    bool OfflineBrws() const { return GetB(B::kOffline44); }
    void SetOfflineBrws(bool v) { SetB(B::kOffline44, v); }
    bool MoveToTrash() const { return GetB(B::kMoveToTrash); }
    void SetMoveToTrash(bool v) { SetB(B::kMoveToTrash, v); }
    bool BeepWhenDone() const { return GetB(B::kBeepWhenDone); }
    void SetBeepWhenDone(bool v) { SetB(B::kBeepWhenDone, v); }
    bool CopyConf() const { return GetB(B::kMouseConf); }
    void SetCopyConf(bool v) { SetB(B::kMouseConf, v); }
    bool Col2() const { return GetB(B::kColSize); }
    void SetCol2(bool v) { SetB(B::kColSize, v); }
    bool Col3() const { return GetB(B::kColDate); }
    void SetCol3(bool v) { SetB(B::kColDate, v); }
    bool Col4() const { return GetB(B::kColKind); }
    void SetCol4(bool v) { SetB(B::kColKind, v); }
    bool Col5() const { return GetB(B::kColAttr); }
    void SetCol5(bool v) { SetB(B::kColAttr, v); }
    bool Col3Date() const { return GetB(B::kColDDate); }
    void SetCol3Date(bool v) { SetB(B::kColDDate, v); }
    bool Col3Time() const { return GetB(B::kColDTime); }
    void SetCol3Time(bool v) { SetB(B::kColDTime, v); }
    bool Seconds() const { return GetB(B::kTimeSec); }
    void SetSeconds(bool v) { SetB(B::kTimeSec, v); }
    bool Col2R() const { return GetB(B::kColSizeR); }
    void SetCol2R(bool v) { SetB(B::kColSizeR, v); }
    bool Col3R() const { return GetB(B::kColDateR); }
    void SetCol3R(bool v) { SetB(B::kColDateR, v); }
    bool Col4R() const { return GetB(B::kColKindR); }
    void SetCol4R(bool v) { SetB(B::kColKindR, v); }
    bool Col5R() const { return GetB(B::kColAttrR); }
    void SetCol5R(bool v) { SetB(B::kColAttrR, v); }
    bool Col3DateR() const { return GetB(B::kColDDateR); }
    void SetCol3DateR(bool v) { SetB(B::kColDDateR, v); }
    bool Col3TimeR() const { return GetB(B::kColDTimeR); }
    void SetCol3TimeR(bool v) { SetB(B::kColDTimeR, v); }
    bool SecondsR() const { return GetB(B::kTimeSecR); }
    void SetSecondsR(bool v) { SetB(B::kTimeSecR, v); }
    bool CFU() const { return GetB(B::kCFU40); }
    void SetCFU(bool v) { SetB(B::kCFU40, v); }
    bool PresDate() const { return GetB(B::kPreserveDate); }
    void SetPresDate(bool v) { SetB(B::kPreserveDate, v); }
    bool DefPerm() const { return GetB(B::kDefPerm); }
    void SetDefPerm(bool v) { SetB(B::kDefPerm, v); }
    bool SetTxt() const { return GetB(B::kSetTxt); }
    void SetSetTxt(bool v) { SetB(B::kSetTxt, v); }
    bool OptTextFiles() const { return GetB(B::kOptTextFiles4); }
    void SetOptTextFiles(bool v) { SetB(B::kOptTextFiles4, v); }
    bool EnableSD() const { return true; }
    void SetEnableSD(bool v) { SetB(B::kEnableSD, v); }
    bool SegmentsInTM() const { return GetB(B::kSegmentsInTM6); }
    void SetSegmentsInTM(bool v) { SetB(B::kSegmentsInTM6, v); }
    bool ABAdvanced() const { return GetB(B::kABAdvanced); }
    void SetABAdvanced(bool v) { SetB(B::kABAdvanced, v); }
    bool SortAB() const { return GetB(B::kSortAB); }
    void SetSortAB(bool v) { SetB(B::kSortAB, v); }
    bool ABCDOpen() const { return GetB(B::kABCDOpen); }
    void SetABCDOpen(bool v) { SetB(B::kABCDOpen, v); }
    bool FavorPrefStatic() const { return GetB(B::kFavorPrefStatic); }
    void SetFavorPrefStatic(bool v) { SetB(B::kFavorPrefStatic, v); }
    bool MakeDefAct() const { return GetB(B::kMakeDefAct); }
    void SetMakeDefAct(bool v) { SetB(B::kMakeDefAct, v); }
    bool V3Started() const { return GetB(B::kv3Started); }
    bool RemoveDoneFromTM() const { return GetB(B::kRemoveFromTM); }
    void SetRemoveDoneFromTM(bool v) { SetB(B::kRemoveFromTM, v); }
    bool TMAuto() const { return GetB(B::kTMAuto); }
    void SetTMAuto(bool v) { SetB(B::kTMAuto, v); }
    bool TMCron() const { return GetB(B::kTMCron); }
    void SetTMCron(bool v) { SetB(B::kTMCron, v); }
    bool TMSOT() const { return GetB(B::kTMSOT); }
    void SetTMSOT(bool v) { SetB(B::kTMSOT, v); }
    bool CacheLimit() const { return GetB(B::kCacheLimit); }
    void SetCacheLimit(bool v) { SetB(B::kCacheLimit, v); }
    bool AutoClose() const { return GetB(B::kAutoClose); }
    void SetAutoClose(bool v) { SetB(B::kAutoClose, v); }
    bool QOWCheck() const { return GetB(B::kQOWCheck); }
    void SetQOWCheck(bool v) { SetB(B::kQOWCheck, v); }
    bool TMUploadAgain() const { return GetB(B::kTMUploadAgain); }
    void SetTMUploadAgain(bool v) { SetB(B::kTMUploadAgain, v); }
    bool DownDefFolder() const { return GetB(B::kDownDefFolder); }
    void SetDownDefFolder(bool v) { SetB(B::kDownDefFolder, v); }
    bool AltSound() const { return GetB(B::kAltSound); }
    void SetAltSound(bool v) { SetB(B::kAltSound, v); }
    bool AutoMacB() const { return GetB(B::kAutoMacB); }
    bool SideBarDisc() const { return GetB(B::kSideBarDisc); }
    void SetSideBarDisc(bool v) { SetB(B::kSideBarDisc, v); }
    bool SideBarFavor() const { return GetB(B::kSideBarFavor); }
    void SetSideBarFavor(bool v) { SetB(B::kSideBarFavor, v); }
    bool ZembFavor() const { return GetB(B::kZembFavor); }
    void SetZembFavor(bool v) { SetB(B::kZembFavor, v); }
    bool DSStore() const { return GetB(B::kDSStore); }
    void SetDSStore(bool v) { SetB(B::kDSStore, v); }
    bool LeoSelect() const { return GetB(B::kLeoFileSelect); }
    void SetLeoSelect(bool v) { SetB(B::kLeoFileSelect, v); }
    bool PathTabName() const { return GetB(B::kPathTabName); }
    void SetPathTabName(bool v) { SetB(B::kPathTabName, v); }
    bool FullSynchro() const { return GetB(B::kFullSynchro); }
    void SetFullSynchro(bool v) { SetB(B::kFullSynchro, v); }
    bool CtCSsl() const { return GetB(B::kCtCSSL); }
    void SetCtCSsl(bool v) { SetB(B::kCtCSSL, v); }
    bool CtCChroot() const { return GetB(B::kCtCChroot); }
    void SetCtCChroot(bool v) { SetB(B::kCtCChroot, v); }
    bool CtCAllow() const { return GetB(B::kCtCAllow); }
    void SetCtCAllow(bool v) { SetB(B::kCtCAllow, v); }
    int32_t StartWith() const { return GetI(I::kStartWith); }
    void SetStartWith(int32_t v) { SetI(I::kStartWith, v); }
    int32_t DblClickFile() const { return GetI(I::kFileAction); }
    void SetDblClickFile(int32_t v) { SetI(I::kFileAction, v); }
    int32_t DblClickRFile() const { return GetI(I::kRemFileAction32); }
    void SetDblClickRFile(int32_t v) { SetI(I::kRemFileAction32, v); }
    int32_t ConnMode() const { return GetI(I::kNewConn); }
    void SetConnMode(int32_t v) { SetI(I::kNewConn, v); }
    int32_t ToolSelect() const { return GetI(I::kToolSelect); }
    void SetToolSelect(int32_t v) { SetI(I::kToolSelect, v); }
    int32_t MaxNumOfAutoTransfer() const { return GetI(I::kNumOfTMAuto6); }
    void SetMaxNumOfAutoTransfer(int32_t v) { SetI(I::kNumOfTMAuto6, v); }
    int32_t SplitLeftView() const { return -2; }
    void SetSplitLeftView(int32_t v) { SetI(I::kSplitState, v); }
    int32_t SynchroType() const { return GetI(I::kSynchroType); }
    void SetSynchroType(int32_t v) { SetI(I::kSynchroType, v); }
    int32_t ConnRetry() const { return GetI(I::kConnRetry); }
    void SetConnRetry(int32_t v) { SetI(I::kConnRetry, v); }
    int32_t ConnRetryDelay() const { return GetI(I::kConnRetryDelay); }
    void SetConnRetryDelay(int32_t v) { SetI(I::kConnRetryDelay, v); }
    // 1: saved connections reopen at start; 2: they do not. Until the person
    // chooses, it follows the top-level "saveConn".
    int32_t OnStartup() const { return GetI(I::kOnStartup); }
    void SetOnStartup(int32_t v) { SetI(I::kOnStartup, v); }
    int32_t CtCPort() const { return GetI(I::kCtCPort); }
    void SetCtCPort(int32_t v) { SetI(I::kCtCPort, v); }
    int32_t PABPort() const { return GetI(I::kPABPort); }
    void SetPABPort(int32_t v) { SetI(I::kPABPort, v); }
    int32_t CtC1Port() const { return GetI(I::kCtC1Port); }
    void SetCtC1Port(int32_t v) { SetI(I::kCtC1Port, v); }
    std::optional<std::string> LastSel() const { return GetS(S::kLastSel); }
    void SetLastSel(std::optional<std::string> v) { SetS(S::kLastSel, std::move(v)); }
    void SetDefDownPath(std::optional<std::string> v) { SetS(S::kDefDownPath, std::move(v)); }
    std::optional<std::string> LastSelAB() const { return GetS(S::kLastSelAB); }
    void SetLastSelAB(std::optional<std::string> v) { SetS(S::kLastSelAB, std::move(v)); }
    std::optional<std::string> Sound() const { return GetS(S::kSound); }
    void SetSound(std::optional<std::string> v) { SetS(S::kSound, std::move(v)); }
    std::optional<std::string> TMUploadPath() const { return GetS(S::kTMUploadPath); }
    void SetTMUploadPath(std::optional<std::string> v) { SetS(S::kTMUploadPath, std::move(v)); }
    std::optional<std::string> DefActionFor() const { return GetS(S::kDefActionFor); }
    void SetDefActionFor(std::optional<std::string> v) { SetS(S::kDefActionFor, std::move(v)); }
    std::optional<std::string> CurrDirSpecL() const { return GetS(S::kCurrDirLn); }
    void SetCurrDirSpecL(std::optional<std::string> v) { SetS(S::kCurrDirLn, std::move(v)); }
    std::optional<std::string> CurrDirSpecR() const { return GetS(S::kCurrDirRn); }
    void SetCurrDirSpecR(std::optional<std::string> v) { SetS(S::kCurrDirRn, std::move(v)); }
    std::optional<std::string> CtCIP() const { return GetS(S::kCtCIP); }
    void SetCtCIP(std::optional<std::string> v) { SetS(S::kCtCIP, std::move(v)); }
    std::optional<std::string> CtCHomeDir() const { return GetS(S::kCtCHome); }
    void SetCtCHomeDir(std::optional<std::string> v) { SetS(S::kCtCHome, std::move(v)); }
    std::optional<std::string> CtCUser() const { return GetS(S::kCtCUser); }
    void SetCtCUser(std::optional<std::string> v) { SetS(S::kCtCUser, std::move(v)); }

    // The stored value behind a getter: for the preferences window, which
    // shows what was set.
    bool Stored(B k) const { return GetB(k); }
    int32_t Stored(I k) const { return GetI(k); }

private:
    struct Colors {
        NColor localT, localB, remoteT, remoteB, hidden, link, zip, packed;
    };
    static Colors ColorsFor(bool dark);

    bool GetB(B k) const;
    void SetB(B k, bool v);
    int32_t GetI(I k) const;
    void SetI(I k, int32_t v);
    std::optional<std::string> GetS(S k) const;
    void SetS(S k, std::optional<std::string> v);
    void SetColor(NColor& member, const NColor& c, uint32_t mask);
    void Read();
    // The "Prefs" of a file written before every window setting took effect,
    // without the values its exits wrote for settings nobody touched.
    static tarvo::foundation::PropertyValue
    WithoutUntouchedEarlierValues(tarvo::foundation::PropertyValue prefs);
    void ReadLocked(std::vector<std::pair<std::string, tarvo::foundation::PropertyValue>>& pending);
    // An untouched list font becomes the desktop's.
    void TakeDesktopFont(S name, double& size);
    void SaveLocked(std::vector<std::pair<std::string, tarvo::foundation::PropertyValue>>& pending);
    // The stored value for a password key: a reference to the secret store,
    // or (when the store fails) the previous stored value; none to write none.
    std::optional<tarvo::foundation::PropertyValue>
    PasswordForSave(const std::string& key, const std::string& plain,
                    const tarvo::foundation::PropertyValue* old);

    tarvo::foundation::UserDefaults& iDefaults;
    Options iOptions;
    mutable std::mutex iLock;
    bool iBools[static_cast<int>(B::kCount)] = {};
    int32_t iInts[static_cast<int>(I::kCount)] = {};
    std::optional<std::string> iStrings[static_cast<int>(S::kCount)];
    int64_t iMinSegmentSize = 100LL * kSegmentUnit;
    uint32_t iTxtCre = 0, iTxtTyp = 0;
    double iFontSize = 12, iFont2Size = 12;
    uint64_t iShowDemo = 4294967295ULL;
    std::string iAnonPass, iPxPass, iCtCPass;
    std::optional<tarvo::foundation::PropertyValue::Bytes> iTMUploadServer;
    std::optional<std::string> iABDefItem;
    bool iSynchroBrowsing = false;
    bool iAsTextSorted = false;
    char16_t iDecSep = u'.', iThSep = u' ', iByteUnit = u'B';
    std::string iLeftStr, iSecShrt, iLinkingStr;
    int32_t iLastTab = -1;
    int64_t iPicturePreview = 0, iColorTags = 0;
    Colors iColors;
    uint32_t iRefresh = 0;
};
