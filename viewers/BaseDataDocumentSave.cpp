// Saving a hex document while its window stays live (a banner after half a
// second), letting other documents go of the file first, reading the saved
// file anew, and live reload when the file changes on disk.
#include "BaseDataDocument.h"

#include <QApplication>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "CByteArray.h"
#include "CFileReference.h"
#include "CFileSlice.h"
#include "CProgressTracker.h"
#include "HFDocumentOperationView.h"
#include "MyDocumentController.h"
#include "MyDocumentWindowController.h"
#include "hexview/NHexController.h"
#include "hexview/NHexEditCommand.h"

namespace {

// Counted from the start of RunSave: a write of 200 ms ends before the timer fires and shows no
// banner, while one of 800 ms shows it for about the last 300 ms.
constexpr int kSaveBannerDelayMs = 500;
constexpr int kLiveReloadSpacingMs = 1000;

std::string LocalPath(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

} // namespace

// The result code steers RunSave and writeSafelyToURL: 0 written, 1 cancelled, 2 failed, with the
// error text set for 2 alone. The cancel is looked at before the outcome, so a write that stopped
// because of it is not reported as a failure.
int BaseDataDocument::threadedSaveToURL(const CByteArray& bytes, const std::string& path,
                                        CProgressTracker& tracker, std::string* error)
{
    CFileError failure;
    const bool written = bytes.WriteToFile(path, &tracker, &failure);
    tracker.NoteFinished();
    if (tracker.CancelRequested()) return 1;
    if (written) return 0;
    if (error) *error = failure.message;
    return 2;
}

// Runs before the write, while the old bytes can still be read. It has the other open hex
// documents, and last this one, stop depending on the ranges the write would change. False means
// the save must not go ahead: the user cancelled it, or this document cannot let go.
bool BaseDataDocument::prepareForChangeInFile(const QString& path, const CByteArray& bytes)
{
    // A save that replaces the file changes nothing under the old inode.
    const std::vector<CByteRange> ranges = bytes.RangesModifiedByWritingToFile(LocalPath(path));
    if (ranges.empty()) return true;
    std::shared_ptr<CFileReference> file = CFileReference::Open(LocalPath(path));
    if (!file) return true;
    // Steps that cannot let go of those bytes would undo to other bytes: the
    // history goes, the edited state stays.
    auto clearUndo = [&](BaseDataDocument* document) {
        for (int i = 0; i < document->iUndo.count(); ++i)
            if (auto* step = dynamic_cast<const NHexEditCommand*>(document->iUndo.command(i)))
                if (!step->ClearDependenciesOnRangesOfFile(ranges, *file)) {
                    // QUndoStack::clear leaves the stack clean, which isDocumentEdited would read
                    // as saved. The state is therefore taken first and put back with resetClean.
                    const bool edited = document->isDocumentEdited();
                    document->iUndo.clear();
                    if (edited) document->iUndo.resetClean();
                    return;
                }
    };
    for (MyDocument* d : MyDocumentController::Shared().documents()) {
        auto* other = dynamic_cast<BaseDataDocument*>(d);
        if (!other || other == this) continue;
        if (other->byteArray()->ClearDependenciesOnRangesOfFile(ranges, *file)) {
            clearUndo(other);
            continue;
        }
        QMessageBox alert(
            QMessageBox::Warning, QString(),
            QStringLiteral("This document contains data that will be overwritten if you save the "
                           "document \"%1.\"")
                .arg(displayName()),
            QMessageBox::NoButton, other->window());
        alert.setInformativeText(tr("To save that document, you must close this one."));
        QPushButton* cancel = alert.addButton(tr("Cancel Save"), QMessageBox::RejectRole);
        alert.addButton(tr("Close, Discarding Any Changes"), QMessageBox::DestructiveRole);
        alert.setWindowModality(Qt::WindowModal);
        alert.exec();
        if (alert.clickedButton() == cancel) {
            qInfo("Cancelled!");
            return false;
        }
        other->close();
    }
    // Written in place, this document's own steps let go of those bytes too.
    if (!byteArray()->ClearDependenciesOnRangesOfFile(ranges, *file)) return false;
    clearUndo(this);
    return true;
}

// False comes with text in error only when the write itself failed; a refusal by
// prepareForChangeInFile, or a call during a running save, leaves error empty.
bool BaseDataDocument::writeSafelyToURL(const QString& path, SaveOperation operation, QString* error)
{
    if (error) error->clear();
    Q_ASSERT(!iSaveInProgress);
    if (iSaveInProgress) return false;
    // Set before the alert and RunSave start their event loops, from which the user can reach the
    // save commands again. displayCurrentSaveOperation and pollLiveReload test this flag.
    iSaveInProgress = true;
    EnterOwnLoop();
    std::string failure;
    int result = -1; // cancelled by the user before anything was written
    if (prepareForChangeInFile(path, *byteArray())) result = RunSave(path, operation, &failure);
    iSaveInProgress = false;
    // Only a save that wrote the document's own file is announced.
    if (result == 0 && iSaveDelegate && QFileInfo(FilePath()) == QFileInfo(path))
        QMetaObject::invokeMethod(iSaveDelegate, iSaveMethod.constData(), Q_ARG(QVariant, iSaveInfo));
    if (result == 2 && error) *error = QString::fromStdString(failure);
    // A close that came while the save ran asks again once it has unwound.
    if (std::exchange(iAskToCloseAfterSave, false))
        QTimer::singleShot(0, this, [this] {
            if (iWindow) iWindow->close();
        });
    LeaveOwnLoop();
    return result == 0 || result == 1;
}

// Starts the write as an operation of iSaveView and waits in a local event loop for its result
// code. The document takes on the written file only after 0; a cancelled or failed write leaves
// its path, bytes and edited state alone.
int BaseDataDocument::RunSave(const QString& path, SaveOperation operation, std::string* failure)
{
    std::shared_ptr<CByteArray> bytes = byteArray();
    auto* delay = new QTimer(this);
    delay->setSingleShot(true);
    delay->setInterval(kSaveBannerDelayMs);
    connect(delay, &QTimer::timeout, this, &BaseDataDocument::showSaveBannerHavingDelayed);
    iShowSaveViewAfterDelayTimer = delay;
    delay->start();
    if (!iSaveView)
        iSaveView = newOperationViewForNibName(QStringLiteral("SaveBanner"), QStringLiteral("Saving"));
    // The window stays usable during the write, so the bytes are locked against changes. The
    // matching decrement must come before ReadAgain swaps the array.
    bytes->IncrementChangeLock();
    iSaveView->viewNamed<QLabel>(QStringLiteral("saveLabelField"))
        ->setText(QStringLiteral("Saving \"%1\"").arg(displayName()));

    auto reason = std::make_shared<std::string>();
    int result = 2;
    // QEventLoop::quit has no effect before exec, so the loop is entered only while the operation
    // still runs. The callback refers to result and loop on this stack frame, so the function must
    // not return before it has run.
    QEventLoop loop;
    const std::string target = LocalPath(path);
    iSaveView->startOperation(
        [bytes, target, reason](CProgressTracker& tracker) {
            return QVariant(threadedSaveToURL(*bytes, target, tracker, reason.get()));
        },
        [&result, &loop](const QVariant& value) {
            result = value.toInt();
            loop.quit();
        });
    // The window stays live: the banner slides, the title updates, and the
    // cancel button works. A close meanwhile cancels the save and waits.
    if (iSaveView->operationIsRunning()) loop.exec();

    // A save shorter than the delay gets here with the timer still pending; deleting it keeps the
    // banner from appearing afterwards.
    delete iShowSaveViewAfterDelayTimer.data();
    bytes->DecrementChangeLock();
    // A copy leaves the document on its old file and as edited as before. For Save As the path
    // must change before ReadAgain, because noteFileRead takes the date and the watch from
    // FilePath().
    if (operation != SaveOperation::SaveTo && result == 0) {
        if (operation == SaveOperation::SaveAs) SetFilePath(path);
        ReadAgain(path);
        iUndo.setClean();
    }
    if (iOperationView && iOperationView == iSaveView) hideBannerFirstThenDo(nullptr);
    *failure = *reason;
    return result;
}

void BaseDataDocument::ReadAgain(const QString& path)
{
    std::shared_ptr<CFileReference> file = CFileReference::Open(LocalPath(path));
    if (!file) return; // the document keeps its bytes
    auto fresh = std::make_shared<CByteArray>(std::make_shared<CFileSlice>(file));
    // If the file went from 100 bytes to 80, the attributes of bytes 0 to 79 are carried over.
    std::shared_ptr<CByteArray> old = byteArray();
    // Bookmarks and other attributes stay where they were.
    fresh->Attributes().TransferAttributes(old->Attributes(), {0, std::min(old->Length(), fresh->Length())},
                                           0);
    // Held by value, since setByteArray comes between taking the selection and restoring it.
    const std::vector<HFRange> selection = iController->selectedRanges();
    const uint64_t firstLine = iController->firstVisibleLine();
    iController->setByteArray(fresh);
    iController->setSelectedRanges(selection);
    iController->setFirstVisibleLine(firstLine);
    noteFileRead();
}

// The banner may be up already, because displayCurrentSaveOperation shows it early when the user
// asks to save again. Another operation's banner gives way at once.
void BaseDataDocument::showSaveBannerHavingDelayed()
{
    Q_ASSERT(iSaveView);
    if (!iSaveView || (iOperationView && iOperationView == iSaveView)) return;
    if (iOperationView) hideBannerImmediately();
    prepareBannerWithView(iSaveView, nullptr);
}

// True means a save is running and the caller must not start another; the repeated command brings
// up the banner instead, unless one is already showing.
bool BaseDataDocument::displayCurrentSaveOperation()
{
    if (!iSaveInProgress) return false;
    Q_ASSERT(iSaveView);
    if (iSaveView && !iOperationView) prepareBannerWithView(iSaveView, nullptr);
    return true;
}

void BaseDataDocument::saveDocument()
{
    if (!displayCurrentSaveOperation()) SaveInPlace();
}

void BaseDataDocument::saveDocumentAs()
{
    if (!displayCurrentSaveOperation()) SaveWithPanel(SaveOperation::SaveAs);
}

void BaseDataDocument::saveDocumentTo()
{
    if (!displayCurrentSaveOperation()) SaveWithPanel(SaveOperation::SaveTo);
}

bool BaseDataDocument::SaveInPlace()
{
    if (FilePath().isEmpty()) return SaveWithPanel(SaveOperation::SaveAs);
    return WriteOrSayWhy(FilePath(), SaveOperation::Save);
}

bool BaseDataDocument::SaveWithPanel(SaveOperation operation)
{
    QFileDialog panel(iWindow, operation == SaveOperation::SaveTo ? tr("Save a Copy") : tr("Save As"));
    prepareSavePanel(panel);
    if (panel.exec() != QDialog::Accepted || panel.selectedFiles().isEmpty()) return false;
    return WriteOrSayWhy(panel.selectedFiles().front(), operation);
}

bool BaseDataDocument::WriteOrSayWhy(const QString& path, SaveOperation operation)
{
    QString error;
    if (writeSafelyToURL(path, operation, &error)) return true;
    // False without text, as after Cancel Save, needs no message.
    if (!error.isEmpty()) QMessageBox::warning(iWindow, tr("The document could not be saved."), error);
    return false;
}

void BaseDataDocument::SaveSegment(int tag)
{
    if (tag == 1)
        saveDocument();
    else
        saveDocumentAs();
}

bool BaseDataDocument::prepareSavePanel(QFileDialog& panel) const
{
    panel.setAcceptMode(QFileDialog::AcceptSave);
    panel.setFileMode(QFileDialog::AnyFile);
    panel.setFilter(panel.filter() | QDir::Hidden);
    panel.setNameFilters({});
    if (!FilePath().isEmpty()) panel.selectFile(FilePath());
    return true;
}

// Keeps a single registration, which a later call replaces. The method is called by name through
// Qt's meta-object system, so it must be a slot or invokable that takes a QVariant.
bool BaseDataDocument::NotifyAboutSave(QObject* delegate, const char* method, const QVariant& info)
{
    iSaveDelegate = delegate;
    iSaveMethod = method;
    iSaveInfo = info;
    return true;
}

// The undo stack's clean mark is the only record of edits consulted here, so code that clears or
// replaces the history has to keep that mark right.
bool BaseDataDocument::isDocumentEdited() const
{
    return !iUndo.isClean();
}

// Live reload.

void BaseDataDocument::noteFileRead()
{
    // tryLiveReload compares the file with this date, so it must be renewed after a read, or the
    // same change would be read again.
    iFileModificationDate = QFileInfo(FilePath()).lastModified();
    WatchFile();
}

void BaseDataDocument::WatchFile()
{
    if (FilePath().isEmpty()) return;
    if (!iWatcher) {
        iWatcher = new QFileSystemWatcher(this);
        connect(iWatcher, &QFileSystemWatcher::fileChanged, this, [this] { pollLiveReload(); });
        connect(iWatcher, &QFileSystemWatcher::directoryChanged, this, [this] { pollLiveReload(); });
    }
    // A renamed-over file is a new one: watch it again.
    if (!iWatcher->files().isEmpty()) iWatcher->removePaths(iWatcher->files());
    if (!iWatcher->directories().isEmpty()) iWatcher->removePaths(iWatcher->directories());
    iWatcher->addPath(FilePath());
    // The watch on the file itself ends when the file is removed or replaced; the one on its
    // folder still reports a new file of that name.
    iWatcher->addPath(QFileInfo(FilePath()).absolutePath());
}

void BaseDataDocument::setShouldLiveReload(bool on)
{
    iShouldLiveReload = on;
    iController->setShouldLiveReload(on);
    if (on) pollLiveReload();
}

// Only schedules a try: while a timer is pending further calls return, so a burst of watcher
// signals leads to one reload.
void BaseDataDocument::pollLiveReload()
{
    if (!iShouldLiveReload || isDocumentEdited() || iSaveInProgress) return;
    if (iLiveReloadTimer && iLiveReloadTimer->isActive()) return;
    const QDateTime now = QDateTime::currentDateTime();
    qint64 wait = 0;
    // With the last try 300 ms ago the wait is 700 ms; with one 1500 ms ago it stays 0 and the
    // timer fires on the next pass of the event loop.
    if (iLiveReloadDate.isValid() && iLiveReloadDate.msecsTo(now) < kLiveReloadSpacingMs)
        wait = kLiveReloadSpacingMs - iLiveReloadDate.msecsTo(now);
    if (iLiveReloadTimer) iLiveReloadTimer->deleteLater();
    auto* timer = new QTimer(this);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, [this] { tryLiveReload(); });
    iLiveReloadTimer = timer;
    timer->start(int(wait));
}

bool BaseDataDocument::tryLiveReload()
{
    // Asked again because the document may have been edited, or the switch turned off, while the
    // timer ran.
    if (!iShouldLiveReload || isDocumentEdited()) return false;
    const QFileInfo info(FilePath());
    bool ok = info.exists();
    if (ok && info.lastModified() > iFileModificationDate) {
        std::shared_ptr<CFileReference> file = CFileReference::Open(LocalPath(FilePath()));
        ok = file != nullptr;
        if (ok) ReadAgain(FilePath());
    }
    // Noted after failed tries and unchanged files too, so that these are spaced as well.
    iLiveReloadDate = QDateTime::currentDateTime();
    return ok;
}
