#pragma once
// NBatchBrowser: the batch pane of a tab. It lists the servers of a batch
// group with their remote folder, state and progress; local files dropped on
// the list are queued for every server in turn through the document, the
// transfer queue reports per-server progress back, and the log under the
// list gets one line per finished batch.
#include <QIcon>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "browser/NBatchGroup.h"
#include "browser/NBatchLog.h"
#include "browser/NFileBrowser.h"
#include "browser/NTypeHeadOutline.h"

class NBatchModel;
class QTreeView;
struct NStatusForServer;

// The batch list: an outline over the pane's servers.
class NBatchList : public NTypeHeadOutline {
    Q_OBJECT
public:
    explicit NBatchList(QWidget* parent = nullptr);
};

class NBatchBrowser : public NFileBrowser {
    Q_OBJECT
public:
    // One listed server.
    struct SServer {
        QString name; // the entry's name, or its address
        QString addr;
        std::string folder;
        NBatchServerEntry scrv;
        QIcon icon;       // 18 by 18
        int state = -1;   // -1 not sent; else the queue's row state
        QString upld;     // progress text
        std::string desc; // the queue's server key "user@address/folder"
    };
    // What SendToTM carries from one server to the next. The servers are
    // those listed at the drop: a group switched afterwards does not
    // redirect files already dropped.
    struct SSendRequest {
        std::vector<std::string> paths; // the dropped local files
        std::shared_ptr<const std::vector<SServer>> servers;
        uint64_t list = 0;  // the list the servers were taken from (iListNumber)
        size_t index = 0;   // the server to send to
        bool ok = true;     // every earlier server took them
        int tries = 0;      // 0.5 s waits for this server so far
        bool alone = false; // an offer again: no server follows
    };
    static constexpr int kMaxTries = 40;
    static constexpr double kRetrySeconds = 0.5;

    NBatchBrowser();
    ~NBatchBrowser() override;

    void SetupBrowser(NBatchList* outline, QTreeView* logTable, NPaneDelegate* delegate, QWidget* window,
                      NFileBrowser* fBrowser);
    void SetBrowserTab(NBrowserView* tab) { iBrowserTab = tab; }
    // Fills the list from the group's entries.
    void SetServers(const std::vector<NBatchServerEntry>& entries);
    void SetSaveFolder(std::function<bool(int64_t, const std::string&)> save)
    {
        iSaveFolder = std::move(save);
    }
    // The queue's per-server records (keyed by the server key).
    void SetServerStates(const std::map<std::string, NStatusForServer>& records) override;
    void TransferFinishedFromTM(bool fromQueue, const NStatusForObject* values) override;
    // An edited remote folder of a row.
    void ServerFolderEdited(int row, const QString& text);
    // Drops: local files only, onto the whole list, as a copy.
    Qt::DropAction ValidateDrop(const QMimeData* data, NFileBrowserRow* target,
                                Qt::KeyboardModifiers keys) const override;
    bool AcceptDrop(const QMimeData* data, NFileBrowserRow* target, bool paste,
                    Qt::KeyboardModifiers keys) override;
    void SendToTM(SSendRequest request);
    // Shows the transfer manager on its log tab.
    void DoubleClick();
    bool BecomeFirstResponder() override;
    bool ResignFirstResponder() override;
    // The placard: the selected row's address.
    void ShowSelectedAddress();

    const std::vector<SServer>& Servers() const { return iServers; }
    NBatchLog& Log() { return *iBatchLog; }
    NBatchList* List() const { return iList; }
    NFileBrowser* FilePane() const { return iFBrowser; }
    QString iABObjectString() const { return iABObject; }
    void setIABObjectString(const QString& text) { iABObject = text; }
    // The queue's server key of user, address and remote folder.
    static std::string ServerDescription(const std::string& addr, const std::string& user,
                                         const std::string& path);
    // The outcome of a batch and its log line (AddLogState:size:).
    int BatchOutcome(const NStatusForObject* values) const;
    void AddLogState(int state, uint64_t size);

    // Runs fn after the delay (seconds); tests replace it.
    std::function<void(double, std::function<void()>)> iSchedule;
    // Shows the transfer manager's log tab (installed by the window).
    std::function<void()> iShowTransferLog;
    // What every batch pane without its own does (installed by the application).
    static std::function<void()> sShowTransferLog;

private:
    // An entry left out of the list, with what it lacks.
    static QString LeftOutText(const NBatchServerEntry& entry);
    // "%lu server" or "%lu servers" in the status field.
    void ShowServerCount();
    void ReloadRow(size_t index);
    void Reload();
    void Later(double seconds, SSendRequest request);
    void Offer(SSendRequest request);
    // The row of the request's server while its list is still shown, else null.
    SServer* ShownRow(const SSendRequest& request);
    void MarkRow(const SSendRequest& request, int state);
    // No server waits for the queue any more.
    bool NothingQueued() const;
    void EndBatch(const NStatusForObject* values);

    // A batch whose first servers end before the last is offered is logged
    // once: the earlier ends are carried over to the last one.
    int iOffering = 0;          // SendToTM chains and offers still running
    bool iBatchRunning = false; // a server took the files; no log line yet
    uint64_t iCarriedBytes = 0;
    bool iCarriedClean = true;

    std::vector<SServer> iServers;
    uint64_t iListNumber = 0; // counts the lists SetServers has shown
    NFileBrowser* iFBrowser = nullptr;
    QString iABObject;
    std::unique_ptr<NBatchLog> iBatchLog;
    NBatchList* iList = nullptr;
    NBatchModel* iModel = nullptr;
    std::function<bool(int64_t, const std::string&)> iSaveFolder;
};
