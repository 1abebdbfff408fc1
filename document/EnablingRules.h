#pragma once
// Whether an action is possible for a pane and its chosen rows, and the file
// kinds of the preview. The rules read the pane and its entries only.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class FileInfoClass;

// What the rules read of a pane.
struct SPaneFacts {
    int32_t type = 2;             // 1 remote, 2 local, 3 remote find, 4 local find, 8 batch
    int32_t protocol = 0;         // the record's protocol (remote panes)
    bool busy = false;            // a remote pane with a command running
    int32_t counterListSize = 0;  // folder-size requests still running
    bool showsVolumeList = false; // a local pane showing the volumes
    bool showsArchive = false;    // a local pane showing an archive's inside
};

// The chosen rows' entries, in order; a null entry is a row whose entry
// cannot be read.
using ChosenEntries = std::vector<const FileInfoClass*>;

bool IsUpDirEntry(const FileInfoClass* entry);

bool AnyFileSelectedOtherThenUpDir(const ChosenEntries& chosen);
bool OnlyFilesSelected(const ChosenEntries& chosen);
// Every entry is a file named "*.enc": the Encrypt command decrypts them.
bool AllEncryptedFiles(const ChosenEntries& chosen);
bool CanSendLinkBeEnabled(const SPaneFacts* pane, const ChosenEntries& chosen);
bool DetermineAliasFunctionFor(const SPaneFacts* pane, const ChosenEntries& chosen);
bool DetermineCalcFunctionFor(const SPaneFacts* pane, const ChosenEntries& chosen);
bool DetermineRenameFunctionFor(const SPaneFacts* pane, bool checkSelection, const ChosenEntries& chosen);
// viewAction: the action is the text viewer (which refuses only buckets).
bool DetermineViewFunctionFor(const SPaneFacts* pane, bool checkSelection, bool viewAction,
                              const ChosenEntries& chosen);
bool DetermineNewFolderFunctionFor(const SPaneFacts* pane);

// Delete function code: low four bits 1 delete (or Trash), 2 eject; high
// four bits 0xF: shown but not possible now; 0 nothing.
struct SVolumeProbe {
    // Whether a local path is a volume; false also when it cannot be told.
    std::function<bool(const std::string&)> isVolume;
    std::function<bool(const std::string&)> isEjectable;
};
uint8_t DetermineDeleteFunctionFor(const SPaneFacts* pane, const ChosenEntries& chosen,
                                   const SVolumeProbe& probe);

// Two local items of the same kind (folders or volumes, or files), neither
// an archive member, from the pane's selection or one from each pane.
struct SCompareResult {
    bool possible = false;
    std::string left;
    std::string right;
    bool folder = false;
};
// wantPaths: both out paths are asked for.
SCompareResult CompareFunctionFor(const SPaneFacts& pane, const ChosenEntries& selected,
                                  const SPaneFacts* opposite, const ChosenEntries& oppositeSelected,
                                  bool wantPaths);

// File kinds of the preview.
bool IsGraphicsFile(const std::string& path);
bool IsRTFFile(const std::string& path);
bool IsSoundFile(const std::string& path);
bool IsMovieFile(const std::string& path);
bool IsPDFFile(const std::string& path);
