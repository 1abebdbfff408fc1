// The merge sheet and its run: a window-modal dialog on the module's window
// that lists the marked actions, runs them in order on a thread of its own,
// stops at the first failure (a later run continues with the pending rows),
// keeps what it replaced or deleted in a private holding folder that goes to
// the Trash, and on closing compares again.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "PallonExport.h"
#include "merge/NMergeItem.h"

class NItem;
class NMergeFiles;
class PallonModule;
class QCheckBox;
class QDialog;
class QLabel;
class QProgressBar;
class QPushButton;
class QTableView;

namespace Ui {
class Merge;
}

class PALLON_EXPORT NMerge : public QObject {
    Q_OBJECT
public:
    // Sheet end codes: -1001 ends without, -1002 with a new comparison.
    enum { kEndCancel = -1001, kEndRecompare = -1002 };

    // Opens the sheet on the delegate's window. The sheet owns the answer
    // and deletes it when it ends.
    static NMerge* Start(const std::vector<NItem*>& nodes, PallonModule* module);
    // Cancels and joins a running merge first.
    ~NMerge() override;

    void Merge();
    void Cancel();
    void CloseAndRecompare();
    void ShowTrash();
    bool Running() const { return iThread.joinable(); }

    // On the merge thread.
    bool ExecuteItem(const NMergeItem& item, NMergeFiles& fm);
    // Main thread: v > 0 row v - 1 done, v < 0 row -v - 1 failed.
    void UpdateItem(int v);
    void MergeThreadFinished(int failed);

    QTableView* iTableView = nullptr;
    QProgressBar* iProgress = nullptr;
    QCheckBox* iMoveToTrashBtn = nullptr;
    QPushButton* iCancelBtn = nullptr;
    QPushButton* iMergeBtn = nullptr;
    QLabel* iStatusImg = nullptr;
    bool iFirstTime = true;
    bool iWillOverwrite = false;
    bool iWillRemove = false;
    QDialog* iWindow = nullptr;
    QLabel* iStatus = nullptr;
    std::vector<std::unique_ptr<NMergeItem>> iMergeItems;
    QPointer<PallonModule> iPLModule;
    QString iError;
    QString iTempDir;
    QString iTrash;

private:
    enum class MergeAction { Merge, Close };
    enum class CancelAction { Cancel, ShowTrash };

    explicit NMerge(QDialog* window);
    void SetUp();
    // Runs the pending rows in order; a holding folder is made in cacheFolder when given.
    void MergeThread(const std::vector<int>& pending, const QString& cacheFolder);
    // From the thread: the status text and row results wait for the next Flush.
    void PostStatus(const QString& text);
    void PostRow(int v);
    void Flush();
    void SetStatusImage(const QString& name, const QString& tip);
    // Moves a holding folder with contents to the Trash, removes an empty one.
    void DisposeTempDir();
    // On the merge thread: an entry once at place now lies at keptAt.
    void NoteKept(const QString& keptAt, const QString& place);
    void SheetEnded(int code);
    void StopThread();

    std::unique_ptr<Ui::Merge> iUi;
    class Table;
    Table* iTable = nullptr;
    std::thread iThread;
    std::mutex iPostMutex;
    QString iPostedStatus;
    std::vector<std::pair<QString, QString>> iKept;
    std::vector<int> iPostedRows;
    QTimer iTick;
    std::atomic<bool> iCancelled{false};
    bool iKeepReplaced = false;
    bool iTempDisposed = false;
    MergeAction iMergeAction = MergeAction::Merge;
    CancelAction iCancelAction = CancelAction::Cancel;
};
