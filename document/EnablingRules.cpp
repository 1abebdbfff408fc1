/*
 * Decides which actions a pane offers for its chosen entries, reading the pane's facts and the
 * entries' attribute bits and changing neither. Several rules share the same checks: a missing
 * pane refuses, a busy pane of type 1 refuses, and a lone ".." entry is no target.
 * CompareFunctionFor also collects the two paths to compare. The tests at the end judge a file's
 * kind by its extension and never open it.
 */
#include "EnablingRules.h"

#include <QByteArray>
#include <QImageReader>

#include <algorithm>
#include <cctype>

#include "CString.h"
#include "ProtocolTable.h"
#include "FileInfoClass.h"
#include "PString.h"

namespace {

constexpr uint32_t kArchiveMember = WENX_ATTR_PACKED;

// The display name wins over iName; a null entry, or one with neither, gives an empty text.
std::string DisplayName(const FileInfoClass* entry)
{
    if (entry == nullptr) return {};
    if (!entry->DisplayName().IsEmpty()) return PStringToUTF8(entry->DisplayName().Get());
    return entry->iName.Value != nullptr ? entry->iName.Value : "";
}

bool IsRemoteBusy(const SPaneFacts& pane)
{
    return pane.type == 1 && pane.busy;
}

// Only a dot after the last slash counts: "/a.b/readme" gives nothing, "x.tar.gz" gives "gz" and
// "photo.JPG" gives "jpg".
std::string LowerExtension(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    std::string ext = path.substr(dot + 1);
    // Taken as unsigned char because tolower is undefined for negative values, which bytes of
    // UTF-8 names can be.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext;
}

// The candidates must be lower case and without the dot, as LowerExtension returns them.
bool ExtensionIn(const std::string& path, std::initializer_list<const char*> list)
{
    const std::string ext = LowerExtension(path);
    for (const char* candidate : list)
        if (ext == candidate) return true;
    return false;
}

bool IsFolderKind(const FileInfoClass* entry)
{
    return (entry->iAttrib & (WENX_ATTR_FOLDER | WENX_ATTR_VOLUME)) != 0;
}

std::string LocalPath(const FileInfoClass* entry)
{
    return entry->iPath.Value != nullptr ? entry->iPath.Value : "";
}

} // namespace

bool IsUpDirEntry(const FileInfoClass* entry)
{
    return entry != nullptr && DisplayName(entry) == "..";
}

// Two or more entries pass unseen, since at most one of them should be the ".." entry.
bool AnyFileSelectedOtherThenUpDir(const ChosenEntries& chosen)
{
    if (chosen.empty()) return false;
    if (chosen.size() >= 2) return true;
    return !IsUpDirEntry(chosen.front());
}

bool OnlyFilesSelected(const ChosenEntries& chosen)
{
    if (chosen.empty()) return false;
    for (const FileInfoClass* entry : chosen) {
        if (entry == nullptr) return false;
        const uint32_t a = entry->iAttrib;
        // An entry passes with nothing beyond the two lowest bits set, with exactly the hidden
        // attribute, or with the ZIPTYPE bit. So 3 passes at once, while 4 needs one of the other
        // two conditions.
        if (!(a < 4 || a == WENX_ATTR_HIDDEN || (a & WENX_ATTR_ZIPTYPE) != 0)) return false;
    }
    return true;
}

bool AllEncryptedFiles(const ChosenEntries& chosen)
{
    if (chosen.empty()) return false;
    for (const FileInfoClass* entry : chosen) {
        const std::string path = entry != nullptr && entry->iPath.Value ? entry->iPath.Value : "";
        // Something must stand before the ending, and case matters: "a.enc" passes, ".enc" and
        // "a.ENC" do not.
        if (path.size() <= 4 || path.compare(path.size() - 4, 4, ".enc") != 0) return false;
    }
    return true;
}

bool CanSendLinkBeEnabled(const SPaneFacts* pane, const ChosenEntries& chosen)
{
    if (pane == nullptr || (pane->type == 2 && pane->showsArchive)) return false;
    return AnyFileSelectedOtherThenUpDir(chosen);
}

bool DetermineAliasFunctionFor(const SPaneFacts* pane, const ChosenEntries& chosen)
{
    if (pane == nullptr) return false;
    if (!(pane->type == 2 || (pane->type == 1 && CapabilitiesOf(pane->protocol).webLink == EWebLink::Signed)))
        return false;
    if (chosen.empty()) return false;
    if (chosen.size() >= 2) return true;
    const FileInfoClass* entry = chosen.front();
    if (IsUpDirEntry(entry)) return false;
    // Only a single entry is held against the mask, bits 4 to 7 and bit 11: 0x20 is refused, 0x01
    // passes.
    return entry == nullptr || (entry->iAttrib & 0x8F0) == 0;
}

bool DetermineCalcFunctionFor(const SPaneFacts* pane, const ChosenEntries& chosen)
{
    if (pane == nullptr || IsRemoteBusy(*pane)) return false;
    if (pane->type == 2 && pane->counterListSize != 0) return false;
    for (const FileInfoClass* entry : chosen) {
        if (entry == nullptr || IsUpDirEntry(entry)) continue;
        // One fitting entry is enough: it needs any of the bits 0x2000, 0x20, 0x10 or 0x04 and
        // must not be an archive member.
        if ((entry->iAttrib & 0x2034) != 0 && (entry->iAttrib & kArchiveMember) == 0) return true;
    }
    return false;
}

bool DetermineRenameFunctionFor(const SPaneFacts* pane, bool checkSelection, const ChosenEntries& chosen)
{
    if (pane == nullptr || IsRemoteBusy(*pane)) return false;
    // Without the selection check the question is only whether the pane itself allows it.
    if (!checkSelection) return true;
    if (chosen.empty()) return false;
    if (chosen.size() >= 2) return true;
    return !IsUpDirEntry(chosen.front());
}

bool DetermineViewFunctionFor(const SPaneFacts* pane, bool checkSelection, bool viewAction,
                              const ChosenEntries& chosen)
{
    if (pane == nullptr || IsRemoteBusy(*pane)) return false;
    if (!checkSelection) return true;
    if (chosen.empty()) return false;
    // The view action refuses only buckets; otherwise any of the bits 0x2000, 0x10 and 0x04
    // refuses. A single refused or null entry refuses the whole selection.
    const uint32_t refused = viewAction ? WENX_ATTR_BUCKET : 0x2014;
    for (const FileInfoClass* entry : chosen)
        if (entry == nullptr || (entry->iAttrib & refused) != 0) return false;
    return true;
}

bool DetermineNewFolderFunctionFor(const SPaneFacts* pane)
{
    if (pane == nullptr) return false;
    if (pane->type == 2 && pane->showsVolumeList) return false;
    if (IsRemoteBusy(*pane)) return false;
    return !(pane->type == 1 && CapabilitiesOf(pane->protocol).videos);
}

// Gives 0 without a pane, 1 when the entries can be deleted, and 2 when only volumes are chosen
// and one of them is ejectable. In the remaining cases a pane of type 2 answers 0xF2 and other
// panes 0xF1.
uint8_t DetermineDeleteFunctionFor(const SPaneFacts* pane, const ChosenEntries& chosen,
                                   const SVolumeProbe& probe)
{
    if (pane == nullptr) return 0;
    if (pane->type == 2) {
        if (chosen.empty()) return 0xF2;
        bool plain = false;
        bool volumes = false;
        bool ejectable = false;
        for (const FileInfoClass* entry : chosen) {
            // Entries without a path are passed over; if that leaves none, neither flag is set and
            // the answer is 0xF2.
            if (entry == nullptr || entry->iPath.Value == nullptr || *entry->iPath.Value == '\0') continue;
            const std::string path = LocalPath(entry);
            // When the probe has no isVolume function, the entry counts as plain.
            const bool volume = probe.isVolume && probe.isVolume(path);
            if (volume)
                volumes = true;
            else
                plain = true;
            // The probe is asked only while its answer can matter: not after a first ejectable
            // volume, nor after a plain entry, because a mix of both gives 0xF2 anyway.
            if (volume && !plain && !ejectable && probe.isEjectable && probe.isEjectable(path))
                ejectable = true;
        }
        if (plain && !volumes) return 1;
        if (volumes && !plain && ejectable) return 2;
        return 0xF2;
    }
    if (IsRemoteBusy(*pane) || chosen.empty()) return 0xF1;
    if (chosen.size() == 1 && IsUpDirEntry(chosen.front())) return 0xF1;
    return 1;
}

// Needs exactly two entries, both folders or both not: two from this pane, one from each, or two
// from the opposite pane when nothing is selected here.
SCompareResult CompareFunctionFor(const SPaneFacts& pane, const ChosenEntries& selected,
                                  const SPaneFacts* opposite, const ChosenEntries& oppositeSelected,
                                  bool wantPaths)
{
    SCompareResult result;
    if (pane.type != 2) return result;
    auto usable = [](const FileInfoClass* entry) {
        return entry != nullptr && (entry->iAttrib & kArchiveMember) == 0;
    };
    // Writes the paths into result as it tests them, so they can be filled while possible is still
    // false; callers have to check possible first. It stands last in the conditions below, after
    // the cheaper tests.
    auto pathsOk = [&](const FileInfoClass* a, const FileInfoClass* b) {
        if (!wantPaths) return true;
        result.left = LocalPath(a);
        result.right = LocalPath(b);
        return !result.left.empty() && !result.right.empty();
    };
    if (selected.size() >= 2) {
        if (selected.size() != 2) return result;
        const FileInfoClass* a = selected[0];
        const FileInfoClass* b = selected[1];
        if (!usable(a) || !usable(b) || IsFolderKind(a) != IsFolderKind(b) || !pathsOk(a, b)) return result;
        result.folder = IsFolderKind(a) || IsFolderKind(b);
        result.possible = true;
        return result;
    }
    if (!selected.empty() && !usable(selected[0])) return result;
    if (opposite == nullptr || opposite->type != 2) return result;
    // Leaves just 1 + 1 or 0 + 2, which keeps the indexes below within both lists.
    if (selected.size() + oppositeSelected.size() != 2) return result;
    const FileInfoClass* a = selected.empty() ? oppositeSelected[0] : selected[0];
    const FileInfoClass* b = selected.empty() ? oppositeSelected[1] : oppositeSelected[0];
    if (!usable(a) || !usable(b) || IsFolderKind(a) != IsFolderKind(b) || !pathsOk(a, b)) return result;
    result.folder = IsFolderKind(a) || IsFolderKind(b);
    result.possible = true;
    return result;
}

// The answer depends on the image formats Qt supports at run time, plugins included, so it can
// differ between machines.
bool IsGraphicsFile(const std::string& path)
{
    const std::string ext = LowerExtension(path);
    if (ext.empty()) return false;
    const QList<QByteArray> formats = QImageReader::supportedImageFormats();
    return formats.contains(QByteArray::fromStdString(ext));
}

// Case does not matter, so "Notes.RTF" counts as well.
bool IsRTFFile(const std::string& path)
{
    return ExtensionIn(path, {"rtf", "rtfd", "doc"});
}

bool IsSoundFile(const std::string& path)
{
    return ExtensionIn(path, {"snd", "mp3", "wav", "mid", "au", "aiff"});
}

bool IsMovieFile(const std::string& path)
{
    return ExtensionIn(path, {"mov", "avi", "mpg", "mpeg", "m4v", "mp4"});
}

bool IsPDFFile(const std::string& path)
{
    return ExtensionIn(path, {"pdf"});
}
