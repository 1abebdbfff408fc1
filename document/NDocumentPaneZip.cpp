// A pane's share of archive work: its archive lock, the member-list file
// handed to the archive handler, the state of a downloaded remote archive
// and the offline copies of remote files; the end of its queued rows.
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>

#include "NDocument.h"
#include "NDocumentPane.h"
#include "NMacFS.h"
#include "NStatusRecords.h"
#include "NZIP.h"

void NDocumentPane::LockForLocalZip()
{
    iLocalZipInProgress = true;
    Lock();
}

void NDocumentPane::UnlockForLocalZip()
{
    iLocalZipInProgress = false;
    Unlock();
}

// Does nothing while the queue still has active or pending work for the pane. A waiting script is
// answered before iAfterQueue runs, with success only when there are no error rows.
void NDocumentPane::QueueFinished(bool fromQueue, const NStatusForObject* values)
{
    if (!fromQueue || values == nullptr) return;
    if (values->iValues[NStatusForObject::kActiveItems] != 0 || values->iPending) return;
    if (iScriptWait == kScriptWaitsForQueue)
        NDocument::AnswerScript(this, values->iValues[NStatusForObject::kErrorRows] == 0);
    if (!iAfterQueue) return;
    // The field is emptied before the call, so the callback can set a new iAfterQueue without
    // having it cleared afterwards.
    const std::function<void()> call = std::move(iAfterQueue);
    iAfterQueue = nullptr;
    call();
}

NZIP& NDocumentPane::Zip()
{
    if (!iZip) iZip = std::make_unique<NZIP>();
    return *iZip;
}

// A pane keeps one list file at a time: the previous one is deleted first, and the new path stays
// in iTmpZipFile for the destructor to delete.
FILE* NDocumentPane::OpenZipTempFile()
{
    if (!iTmpZipFile.empty()) ::unlink(iTmpZipFile.c_str());
    iTmpZipFile = QFile::encodeName(NMacFS::TempFileName(QStringLiteral("zip-"))).toStdString();
    if (iTmpZipFile.empty()) return nullptr;
    // The "x" makes the open fail if the file already exists. The path is then cleared, so that a
    // file the pane did not create is not deleted later.
    FILE* file = std::fopen(iTmpZipFile.c_str(), "wbe");
    if (file == nullptr) iTmpZipFile.clear();
    return file;
}

void NDocumentPane::AddToZipFile(const std::string& name, const std::string& prefix, FILE* file)
{
    if (file == nullptr) return;
    // Prefix and name are escaped as one text; the newline is added afterwards because it ends the
    // entry.
    const std::string line = NZIP::EscapeName(prefix + name) + '\n';
    std::fwrite(line.data(), 1, line.size(), file);
}

std::optional<int64_t> NDocumentPane::ZipCopyDate() const
{
    struct stat info {};
    if (iZipUrl.empty() || ::stat(iZipUrl.c_str(), &info) != 0) return std::nullopt;
    // Seconds and nanoseconds become one number: 5 s and 20 ns give 5000000020.
    return static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
}

namespace {

// Folder "/pub" and "a.txt" give "/pub/a.txt"; "/" gives "/a.txt", with no doubled separator.
std::string OfflineKey(const QString& folder, const std::string& relativePath)
{
    std::string key = folder.toStdString();
    if (key.empty() || key.back() != '/') key += '/';
    return key + relativePath;
}

} // namespace

void NDocumentPane::SetFileIntoOffline(const std::string& relativePath, const std::string& localPath)
{
    iOfflineInfo[OfflineKey(iRemotePath, relativePath)] = localPath;
}

std::optional<std::string> NDocumentPane::FileExistsInOffline(const std::string& relativePath) const
{
    const auto found = iOfflineInfo.find(OfflineKey(iRemotePath, relativePath));
    // A copy that is gone from the disk counts as absent, though its entry stays in the map.
    if (found == iOfflineInfo.end() || ::access(found->second.c_str(), F_OK) != 0) return std::nullopt;
    return found->second;
}

void NDocumentPane::RemoveFile(const std::string& relativePath)
{
    // An empty folder would give the same key as "/", so going on could erase an entry of the
    // root.
    if (iRemotePath.isEmpty()) return;
    iOfflineInfo.erase(OfflineKey(iRemotePath, relativePath));
}
