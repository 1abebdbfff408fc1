/*
 * Runs the checks of the observed folders and tells their targets what was found. A check compares
 * on the main thread, then waits for files on a thread, then has the new subfolders pictured, with
 * a notice after the files and after each subfolder. While either thread handle exists the folder
 * is busy, and a new check is put off. NFolderWatcher2 keeps one NOFolder per path and passes its
 * action on to each.
 */
#include "NFolderWatcher2.h"

#include <QMetaObject>
#include <QTimer>

#include <algorithm>

#include "platform/ui/PDelayedCalls.h"

NOFolder::NOFolder(const std::string& folder, Action action, const std::string* data)
    : iAction(std::move(action)), _pFolder(folder), _pData(data ? *data : kEmptyData),
      _iScanner(std::make_unique<NFolderScanner>(folder, this))
{
}

NOFolder::~NOFolder()
{
    PDelayedCalls::Cancel(this);
    // The thread works on the scanner and the flag, so it is stopped and joined before the scanner
    // goes.
    if (iWaitingStop) iWaitingStop->Raise();
    if (iWaitingThread && iWaitingThread->joinable()) iWaitingThread->join();
    _iScanner.reset();
}

void NOFolder::CheckForDifferences()
{
    if (iWaitingThread || _iScanner->FolderThreadIsExecuting()) {
        // Cancelling first leaves a single retry pending, however many checks were asked for while
        // the folder was busy.
        PDelayedCalls::Cancel(this, "CheckForDifferences");
        PDelayedCalls::Perform(this, "CheckForDifferences", NObserverDelays::Current().busyRetry,
                               [this] { CheckForDifferences(); });
        return;
    }
    _iScanner->CheckForDifferences();
    if (!_iScanner->FileIsWaiting()) {
        _iScanner->CheckIfFolderIsReady(std::nullopt);
        return;
    }
    iWaitingStop = std::make_unique<NStopFlag>();
    NStopFlag* stop = iWaitingStop.get();
    iWaitingThread.emplace([this, stop] {
        _iScanner->ScanForWaitingFiles(*stop);
        // The flag is raised by the destructor, which is then waiting in its join, so there is
        // nothing left to report to.
        if (stop->Raised()) return;
        // After the files it handed over.
        QMetaObject::invokeMethod(
            this, [this] { ScanForWaitingFilesFinished(); }, Qt::QueuedConnection);
    });
}

void NOFolder::ScanForWaitingFilesFinished()
{
    if (iWaitingThread && iWaitingThread->joinable()) iWaitingThread->join();
    // Ends the busy state. The flag goes after the join, because the thread read it up to its end.
    iWaitingThread.reset();
    iWaitingStop.reset();
    Notify(_iScanner->DBCurrentId());
    _iScanner->CheckIfFolderIsReady(std::nullopt);
}

void NOFolder::FolderFinished(uint64_t triggerId)
{
    Notify(triggerId);
}

void NOFolder::Notify(uint64_t triggerId)
{
    NChangeNotice notice;
    // The marker stands for no data, so the notice then leaves its data unset.
    if (_pData != kEmptyData) notice.data = _pData;
    notice.scanner = _iScanner.get();
    notice.dbid = triggerId;
    if (iAction) iAction(notice);
}

void NOFolder::LogUpdated()
{
    // Each entry restarts the 1 s delay: entries at 0, 0.3 and 0.8 s give one refresh at 1.8 s.
    PDelayedCalls::Cancel(this, "LogUpdated");
    PDelayedCalls::Perform(this, "LogUpdated", NObserverDelays::Current().logRefresh, [this] {
        if (iLogUpdated) iLogUpdated();
    });
}

void NFolderWatcher2::UpdateFolders(const std::vector<std::string>& paths)
{
    // Folders that stay keep their NOFolder, and with it their snapshot and log; AddFolder refuses
    // them below, as it does a path listed twice.
    iFolders.erase(std::remove_if(iFolders.begin(), iFolders.end(),
                                  [&](const auto& folder) {
                                      return std::find(paths.begin(), paths.end(), folder->pFolder()) ==
                                             paths.end();
                                  }),
                   iFolders.end());
    for (const std::string& path : paths)
        AddFolder(path);
}

bool NFolderWatcher2::AddFolder(const std::string& path)
{
    if (FolderFor(path) != nullptr) return false;
    // The path is also the data, so a notice tells which folder it is about.
    iFolders.push_back(std::make_unique<NOFolder>(path, iAction, &path));
    // The member is looked up at each call, so it may be set after the folders were added. The
    // capture needs the watcher to stay at its address.
    iFolders.back()->iLogUpdated = [this] {
        if (iLogUpdated) iLogUpdated();
    };
    return true;
}

NOFolder* NFolderWatcher2::FolderFor(const std::string& path)
{
    for (const auto& folder : iFolders)
        if (*folder == path) return folder.get();
    return nullptr;
}

NFolderScanner* NFolderWatcher2::ScannerForFolder(const std::string& path)
{
    // The scanner belongs to its folder, so the pointer ends when UpdateFolders drops that path.
    NOFolder* folder = FolderFor(path);
    return folder ? folder->iScanner() : nullptr;
}

void NFolderWatcher2::CheckFolder(const std::string& path)
{
    if (NOFolder* folder = FolderFor(path)) folder->CheckForDifferences();
}
