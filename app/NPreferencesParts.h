#pragma once
// What the preferences window's files share: the check boxes bound to the
// store and to registered defaults, the pop-ups' items, and small helpers
// for radio groups, check boxes and number fields.
#include <QAbstractButton>
#include <QComboBox>
#include <QIcon>
#include <QLineEdit>
#include <QString>
#include <QWidget>

#include <initializer_list>

#include "Localization.h"
#include "NPrefs.h"

namespace prefs_parts {

// A check box that shows and stores a member of the store.
struct StoreCheck {
    const char* name;
    bool (*get)(const NPrefs&);
    void (*set)(NPrefs&, bool);
};
#define PREFS_CHECK(name, getter, setter)                                                                    \
    StoreCheck                                                                                               \
    {                                                                                                        \
        name, [](const NPrefs& p) { return p.getter(); }, [](NPrefs& p, bool v) { p.setter(v); }             \
    }
// Getters with a fixed answer: the window shows the stored value.
#define PREFS_STORED(name, key, setter)                                                                      \
    StoreCheck                                                                                               \
    {                                                                                                        \
        name, [](const NPrefs& p) { return p.Stored(NPrefs::B::key); },                                      \
            [](NPrefs& p, bool v) { p.setter(v); }                                                           \
    }

// The display check boxes (stored first on close).
inline const StoreCheck kDisplayChecks[] = {
    PREFS_CHECK("iFolderFirst", FolderFirst, SetFolderFirst),
    PREFS_CHECK("iCaseComp", CaseComp, SetCaseComp),
    PREFS_CHECK("iShowAlias", ShowAlias, SetShowAlias),
    PREFS_CHECK("iShowHidden", ShowHidden, SetShowHidden),
};
// Stored with the display check boxes.
inline const StoreCheck kLinkChecks[] = {
    PREFS_STORED("iAutoClose", kAutoClose, SetAutoClose),
    PREFS_CHECK("iDSStore", DSStore, SetDSStore),
    PREFS_CHECK("iFollowLinks", FollowLinks, SetFollowLinks),
    PREFS_CHECK("iLocalLinks", LocalLinks, SetLocalLinks),
};
// The favourites menu and the segments.
inline const StoreCheck kFavouriteChecks[] = {
    PREFS_CHECK("iSideBarDisc", SideBarDisc, SetSideBarDisc),
    PREFS_CHECK("iZEMBfavors", ZembFavor, SetZembFavor),
    PREFS_CHECK("iSideBarFavor", SideBarFavor, SetSideBarFavor),
    PREFS_STORED("iLeoSelect", kLeoFileSelect, SetLeoSelect),
    PREFS_STORED("iSegmentsInTM", kSegmentsInTM6, SetSegmentsInTM),
};
// The rest, in the order the store takes them on close.
inline const StoreCheck kOtherChecks[] = {
    PREFS_CHECK("iQuitOnLast", QuitOnLast, SetQuitOnLast),
    PREFS_STORED("iShowQuick", kShowQuick, SetShowQuick),
    PREFS_CHECK("iPresDate", PresDate, SetPresDate),
    PREFS_CHECK("iDefPerm", DefPerm, SetDefPerm),
    PREFS_STORED("iSetTxt", kSetTxt, SetSetTxt),
    PREFS_STORED("iOptTextFiles", kOptTextFiles4, SetOptTextFiles),
    PREFS_CHECK("iResolveLinks", ResolveLinks, SetResolveLinks),
    PREFS_CHECK("iCacheLimit", CacheLimit, SetCacheLimit),
    PREFS_CHECK("iCFU", CFU, SetCFU),
    PREFS_CHECK("iAltSound", AltSound, SetAltSound),
    PREFS_STORED("iMakeDefAct", kMakeDefAct, SetMakeDefAct),
    PREFS_STORED("iMoveToTrash", kMoveToTrash, SetMoveToTrash),
    PREFS_CHECK("iBeep", BeepWhenDone, SetBeepWhenDone),
    PREFS_CHECK("iOffline", OfflineBrws, SetOfflineBrws),
    PREFS_STORED("iTMRmvAfter", kRemoveFromTM, SetRemoveDoneFromTM),
};
// The columns of the left and right panes.
inline const StoreCheck kColumnChecks[] = {
    PREFS_CHECK("iCol2", Col2, SetCol2),
    PREFS_CHECK("iCol3", Col3, SetCol3),
    PREFS_CHECK("iCol4", Col4, SetCol4),
    PREFS_CHECK("iCol5", Col5, SetCol5),
    PREFS_CHECK("iCol3Date", Col3Date, SetCol3Date),
    PREFS_CHECK("iCol3Time", Col3Time, SetCol3Time),
    PREFS_CHECK("iSeconds", Seconds, SetSeconds),
    PREFS_CHECK("iCol2R", Col2R, SetCol2R),
    PREFS_CHECK("iCol3R", Col3R, SetCol3R),
    PREFS_CHECK("iCol4R", Col4R, SetCol4R),
    PREFS_CHECK("iCol5R", Col5R, SetCol5R),
    PREFS_CHECK("iCol3DateR", Col3DateR, SetCol3DateR),
    PREFS_CHECK("iCol3TimeR", Col3TimeR, SetCol3TimeR),
    PREFS_CHECK("iSecondsR", SecondsR, SetSecondsR),
};
#undef PREFS_CHECK
#undef PREFS_STORED

// Check boxes bound to registered defaults, named by their key.
inline const char* const kBoundChecks[] = {
    "historyLog",
    "showTitlebar",
    "closeBtnForActive",
    "showFileExt",
    "brwsRelativeDates",
    "brwsSmallFonts",
    "brwsAlternateRows",
    "brwsRowLines",
    "brwsCollLines",
    "sideBarRdv",
    "warnExisting",
    "retSelect",
    "autoPreviewPV",
    "adjustWindow",
    "mtmGroupItems",
    "mtmDontGroupBig",
    "mtmDontGroupFolders",
    "tqNotify",
    "notifyOnce",
    "notifLogged",
    "notifTransfer2",
    "notifTransferErr",
    "showSI",
    "statBarProg",
    "showProgView",
    "lockProgView",
    "pAB",
};
// The history-log switch has the outlet name of the layout.
inline const char* BoundCheckName(const char* key)
{
    return QByteArray(key) == "historyLog" ? "iHL" : key;
}

// Pop-ups bound to registered integer defaults: (text key, value) items.
struct BoundItem {
    const char* text;
    int value;
};
struct BoundPopup {
    const char* key;
    std::initializer_list<BoundItem> items;
};
inline const BoundPopup kBoundPopups[] = {
    {"tbColor", {{"PrTbPlain", 0}, {"PrTbColour", 1}}},
    {"blueTab", {{"PrTabRemote", 0}, {"PrTabLocal", 1}}},
    {"picturePreview", {{"PrPicNever", 0}, {"PrPicLocal", 1}, {"PrPicAlways", 2}}},
    {"colorTags", {{"PrTagNone", 0}, {"PrTagMark", 1}, {"PrTagRow", 2}}},
    {"zipAction", {{"PrZipBrowse", 0}, {"PrZipUnpack", 1}}},
    {"transferType", {{"StatCOMBI", 1}, {"StatBINAR", 2}, {"StatASCII", 3}}},
};
// "dragPopup" counts the drag hints shown; above 5 none shows any more.
constexpr int kDragHintsOff = 6;

// The double-click pop-ups: local by index (the value is index + 1), remote
// by tag; each item's tag drives the explanation.
inline const BoundItem kLocalActions[] = {{"PrLocOpen", 0}, {"PrLocUpload", 1}};
inline const BoundItem kRemoteActions[] = {{"PrRemEdit", 1}, {"PrRemDownload", 2}, {"PrRemView", 4}};

inline void SetCheckState(QAbstractButton* box, bool set)
{
    if (box) box->setChecked(set);
}

// The radio button of the group whose "tag" property is tag; the tag of the
// one checked (-1 none).
void SelectTag(QWidget* group, int tag);
int SelectedTag(const QWidget* group);
// The tag of the pop-up's current item (-1 none).
int CurrentTag(const QComboBox* popup);
// The field as a decimal integer, when it is one.
bool FieldInteger(const QLineEdit* field, long long& value);
// The picture of a pane button (NPreferencesIcons.cpp).
QIcon PaneIcon(const std::string& name);
// The field's integer clamped to min...max (text that is no number counts 0).
int ClampedField(const QLineEdit* field, int min, int max);

} // namespace prefs_parts
