#pragma once
// The observed folders: local folders whose new and changed files, once
// complete, are uploaded through the transfer queue to each of the folder's
// ready servers, and then left, put in the Trash or moved. The list lives
// in "ObservedFolders.dat" (a keyed archive; passwords as secret-store
// references); the switch is the user default "isObserverActive".
//
//   NObservedFolders folders({&queue});
//   NObsFolder* folder = folders.AddFolder("/home/me/out");
//   folder->iServers.push_back(server);
//   folders.SetActive(true);          // watched from now on
//   ...
//   folders.SaveOFolders();
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "GqEvents.h"
#include "NFolderWatcher2.h"
#include "NObsFolder.h"

class ITransferManager;
class NMTMRow;

namespace tarvo::foundation {
class SecretStore;
}

class NObservedFolders : public GqEventListenerProtocol {
public:
    struct Options {
        ITransferManager* queue = nullptr;
        // Empty: "ObservedFolders.dat" in the application-support folder.
        std::string file;
        // None: the program's store.
        tarvo::foundation::SecretStore* secrets = nullptr;
    };
    static constexpr int kOfferTries = 20;
    static constexpr double kOfferDelay = 0.5;

    explicit NObservedFolders(Options options);
    ~NObservedFolders() override;
    NObservedFolders(const NObservedFolders&) = delete;
    NObservedFolders& operator=(const NObservedFolders&) = delete;

    // ---- the list and its file ----
    std::vector<std::unique_ptr<NObsFolder>>& iFolders() { return _iFolders; }
    // None for an empty path, a folder already listed or no directory. A
    // folder added is observed as soon as it can be: the switch goes on at
    // the first UpdateFolders that finds the list watchable.
    NObsFolder* AddFolder(const std::string& path);
    NObsFolder* AddEmptyFolder();
    void SetFolderActive(NObsFolder& folder, bool active);
    // Writes the file (secrets go to the store first); false on failure.
    bool SaveOFolders();
    std::string FilePath() const;

    // ---- watching ----
    bool IsActive() const;
    void SetActive(bool on);
    std::vector<std::string> FolderPaths() const { return ::FolderPaths(_iFolders); }
    bool CanWatchFolders() const;
    bool IsWatchingFolders() const { return IsActive() && CanWatchFolders(); }
    void UpdateFolders();
    const std::vector<std::string>& WatchedPaths() const { return iWatched; }
    NFolderWatcher2& FolderWatcher() { return iFW; }
    // The text of the notice at start: which folders are watched; empty
    // when none is.
    std::string StartNotice() const;
    GqObserverEvents& Events() { return iGqEvents; }
    void FreeAll();

    // ---- uploads ----
    void FolderHasChanged(const NChangeNotice& notice);
    // A linked row's final state; the row's link is cleared.
    void SetOFile(NMTMRow* row, int32_t state);
    void PerformAfterTransferAction(const std::string& name, const std::string& folder);
    // The log changed (coalesced).
    std::function<void(const std::string& folder)> iLogUpdated;
    // Shows a desktop notice (title, text); none: the program's notices.
    std::function<void(const std::string& title, const std::string& text)> iNotify;
    // The list's window opens its editor on a row (set by the view that
    // shows the list; none without one).
    std::function<void(size_t row)> iEditFolder;

    // ---- GqEventListenerProtocol ----
    void pathWatcher(GqEvents* watcher, const GqEvent& eventOccurred) override;

private:
    struct Offer;
    void ReadOFolders();
    NObsFolder* ActiveFolderFor(const std::string& path);
    void TryOffer(std::shared_ptr<Offer> offer);
    void GiveUp(const Offer& offer);
    // The trigger's entries cannot reach a server whose password the secret
    // store refused: they show it as an error, and a notice says so once.
    void TellRefusedPassword(const NObsFolderServer& server, const std::vector<NOFLogFile*>& entries,
                             uint16_t servers);
    std::string StoredPassword(const NObsFolder& folder, const NObsFolderServer& server, size_t index);
    // The clear password of a stored one; refused is set when the secret
    // store did not give back the password of a reference.
    std::string ClearPassword(const std::string& stored, bool* refused = nullptr);
    tarvo::foundation::SecretStore& Secrets();

    Options iOptions;
    std::vector<std::unique_ptr<NObsFolder>> _iFolders;
    GqObserverEvents iGqEvents;
    NFolderWatcher2 iFW;
    std::vector<std::string> iWatched;
    int iDefaultsObserver = 0;
    std::shared_ptr<bool> iAlive = std::make_shared<bool>(true);
    std::vector<std::string> iToldRefused; // servers whose refused password a notice named
    // A folder was added: the switch goes on once the list can be watched.
    bool iObserveAdded = false;
};
