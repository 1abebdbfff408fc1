// Uploads and downloads of the S3 client, and their data callbacks.
#include <sys/stat.h>

#include <cstring>

#include "CAmazonS3.h"
#include "Clock.h"
#include "EngineBridges.h"
#include "FileSystemHelpers.h"
#include "HistoryEvents.h"
#include "TraceStyles.h"

namespace {

// Turns a null C string into an empty one, because building a std::string from null is undefined.
const char* TextOf(const char* s)
{
    return s ? s : "";
}
std::string Utf8(const PStringRef& s)
{
    return s ? PStringToUTF8(s) : std::string();
}
constexpr uint64_t kMarkerThreshold = 3000000; // files above this get a progress marker

} // namespace

// Fills the PUT body from iFile, one buffer per call. A return of -1 makes CS3Request::Read abort
// the transfer, and the request ends as S3StatusAbortedByCallback. A partly filled buffer is fine:
// the next call reads on from there.
int64_t CAmazonS3::ReadDataToSend(char* buffer, size_t size)
{
    if (IsStopRequested() || CThread::IsStopRequested() || iAbort.Get()) return -1;
    size_t count = std::fread(buffer, 1, size, iFile);
    if (count < 1) return -1; // the local file became shorter than announced
    iFileBytesDone += count;
    ReportProgress(static_cast<int32_t>(count), iSize, true);
    return static_cast<int64_t>(count);
}

// An object is written whole: a resumed upload sends the file again from its start.
bool CAmazonS3::StoreFile(const char* localPath, const PStringRef& displayName, char* remoteName, uint64_t)
{
    iCurrentItemName = CString(displayName);
    SendStatusText(WENX_MSG_STATUS, displayName);
    iFileBytesDone = 0;
    time_t modified = 0;
    iSize = 0;
    GetPathModDateAndSize(localPath, &modified, &iSize, true);
    iFile = std::fopen(localPath, "rb");
    if (!iFile) {
        // A file that cannot be opened gets one more try after a second. Its size is read again
        // because it may have changed meanwhile, and iSize is announced as the length of the body.
        usleep(1000000);
        GetPathModDateAndSize(localPath, &modified, &iSize, true);
        iFile = std::fopen(localPath, "rb");
    }
    if (!iFile) {
        iQuestionButtons = 7;
        iLastError = FtpFileReadErr;
        return false;
    }

    SS3PutProperties properties;
    std::string type = Utf8(GetMimeTypeForPath(displayName));
    if (type.size() <= 1024) properties.contentType = type;
    properties.cannedAcl = iUploadAclPublic ? "public-read" : "private";
    // Rewrites the caller's buffer in place, so remoteName must be writable. The key, the trace
    // and the history entry below all use the changed name.
    ReplaceSlashWithColon(remoteName);
    std::string key = MakeS3EntryPath() + KeyText(remoteName);
    while (!key.empty() && key.back() == '/')
        key.pop_back();

    TraceFormat(WENX_TRACE_COMMAND, "PUT %s\r", remoteName);
    double begin = Now();
    // This only queues the request. RunRequests drives it and the callback reads iFile meanwhile,
    // so the file is closed only after that returns.
    CS3Service::PutObject(
        *iContext, BucketContext(TextOf(iBucket.Value)), key, iSize, properties,
        [this](char* buffer, size_t size) { return ReadDataToSend(buffer, size); }, StoreStatus());
    bool ok = RunRequests();
    std::string current = TextOf(iCurrentDir.Value);
    // Adds a slash only where the folder lacks one: "/docs" and "/docs/" both give "/docs/a.txt".
    RecordS3History(WENX_CMD_PUT, current + (current.back() == '/' ? "" : "/") + remoteName, begin);
    std::fclose(iFile);
    iFile = nullptr;
    TraceFormat(WENX_TRACE_INFO, "Socket closed. Sent %llu B\r",
                static_cast<unsigned long long>(iFileBytesDone));
    return ok && !IsStopRequested();
}

bool CAmazonS3::UploadFileWithPermissions(const char* localPath, const PStringRef& displayName,
                                          const char* remoteName, bool, uint64_t offset, bool, const char*,
                                          FileInfoClass* entry)
{
    // StoreFile changes the name in place, so it gets a writable copy.
    char name[1024] = {0};
    std::snprintf(name, sizeof name, "%s", TextOf(remoteName));
    if (!StoreFile(localPath, displayName, name, offset)) {
        iUploadFolderOk = false;
        return false;
    }
    if (entry) entry->iAttrib = WENX_ATTR_TRANSFERRED;
    return true;
}

bool CAmazonS3::MakeDirForUpload(bool* create, XString& name, XString& errorText, bool)
{
    std::string bucket, key;
    MakeAbsolutePath(TextOf(name.Value), bucket, key);
    // The HEAD request asks whether the folder's entry exists. Whatever status other than OK comes
    // back leads to MakeDir, and create tells the caller whether the folder was newly made.
    CS3Service::HeadObject(*iContext, BucketContext(bucket), key, StoreStatus());
    RunRequests();
    bool ok = true;
    if (iStatus != S3StatusOK) {
        ok = MakeDir(name.Value);
        if (create) *create = ok;
    } else if (create) {
        *create = false;
    }
    errorText = S3StatusName(iStatus);
    if (!ok) return false;
    ChangeDir(name.Value);
    iLastError = FtpNoErr;
    return true;
}

// Called from CS3Request::Write for the body of a 2xx reply. A status other than S3StatusOK ends
// the transfer and becomes the status of the request.
S3Status CAmazonS3::WriteReceivedData(const char* data, size_t size)
{
    if (IsStopRequested() || CThread::IsStopRequested() || iAbort.Get()) return S3StatusAbortedByCallback;
    // The block is written as a single item, so a partial write returns 0 and counts as a failure.
    if (std::fwrite(data, size, 1, iFile) != 1) {
        iWriteFailed = true;
        iQuestionButtons = 258;
        iLastError = FtpFileWriteErr;
        return S3StatusAbortedByCallback;
    }
    iFileBytesDone += size;
    ReportProgress(static_cast<int32_t>(size), iSize, iSizesKnown || iHistory);
    double fraction = iSize > 0 ? static_cast<double>(iFileBytesDone) / static_cast<double>(iSize) : 1.0;
    // Markers move in steps of at least a tenth, measured from the last recorded fraction, which
    // avoids an update per block. A download resumed at 5,000,000 of 10,000,000 bytes starts from
    // fraction 0, so its first block already updates the marker.
    if (fraction - iLastFraction >= 0.1) {
        iLastFraction = fraction;
        if (iSize > kMarkerThreshold) SetDownloadProgressMarker(iLocalPath.c_str(), fraction);
        if (iDownloadingFolder && iFolderMarkerTotal > 0)
            SetDownloadProgressMarker(TextOf(iFolderMarkerPath.GetFSPath()),
                                      iBytesDone / static_cast<double>(iFolderMarkerTotal));
    }
    return S3StatusOK;
}

bool CAmazonS3::RetrieveFile(const char* remoteName, const PStringRef& localName,
                             const PStringRef& localFolder, const char* permText, uint64_t size,
                             bool moreItems, UTCDateTime remoteTime, const char*, bool replace, bool resume)
{
    CStringPath target(static_cast<const char*>(nullptr));
    // resume and replace go in by pointer, so the call can change them, and the code below uses
    // the values it leaves. A negative result is a failure; zero ends here as a success with
    // nothing fetched.
    int32_t opened =
        OpenLocalFile(localName, localFolder, target, moreItems, size, remoteTime, &resume, &replace);
    if (opened < 0) return false;
    if (opened == 0) return true;
    std::string path = Utf8(target.Get());
    iFile = OpenLocalFileForResume(path.c_str(), moreItems);
    if (!iFile) return false;
    struct stat st {};
    fstat(fileno(iFile), &st);
    // Only a resume keeps what is on disk. Otherwise the old content is cut to nothing before new
    // data arrives.
    uint64_t localSize = resume ? static_cast<uint64_t>(st.st_size) : 0;
    if (!resume && st.st_size > 0 && ftruncate(fileno(iFile), 0) != 0) {
        std::fclose(iFile);
        iFile = nullptr;
        iLastError = FtpFileWriteErr;
        return false;
    }
    iCurrentItemName = MakeCFString(remoteName);
    SendStatusText(WENX_MSG_STATUS, iCurrentItemName.Get());

    std::string bucket, key;
    MakeAbsolutePath(TextOf(remoteName), bucket, key);
    while (!key.empty() && key.back() == '/')
        key.pop_back();
    iSize = size;
    // A resume fetches the last 64 bytes again. With 1000 bytes on disk the file is cut to 936 and
    // the request starts at byte 936, so even a complete file leaves a valid range to ask for.
    // With 64 bytes or fewer it starts from 0.
    uint64_t offset = localSize > 64 ? localSize - 64 : 0;
    std::fseek(iFile, static_cast<long>(offset), SEEK_SET);
    if (offset > 0 && ftruncate(fileno(iFile), static_cast<off_t>(offset)) != 0) {
        std::fclose(iFile);
        iFile = nullptr;
        iLastError = FtpFileWriteErr;
        return false;
    }
    AddTransferredBytes(offset);
    // Counting starts at the offset so that the total can be compared with the full size at the
    // end: 936 + 64 = 1000.
    iFileBytesDone = offset;
    iLastError = FtpNoErr;
    iWriteFailed = false;
    TraceFormat(WENX_TRACE_COMMAND, "GET %s\r", remoteName);
    iLastFraction = 0;
    iLocalPath = path;
    if (iSize > kMarkerThreshold) SetDownloadProgressMarker(path.c_str(), 0);
    CS3Service::GetObject(
        *iContext, BucketContext(bucket), key, offset, 0,
        [this](const char* data, size_t n) { return WriteReceivedData(data, n); }, StoreStatus());
    bool ok = RunRequests();
    // Closing flushes buffered data, so a write error may show up only here and has to count as a
    // failure.
    bool closed = std::fclose(iFile) == 0;
    iFile = nullptr;
    if (iSize > kMarkerThreshold) ClearDownloadProgressMarker(path.c_str());
    // Set again after the run, so that a failed local write is what gets reported.
    if (iWriteFailed) iLastError = FtpFileWriteErr;
    // A short body is a failure, never a success.
    bool failed = !ok || !closed || iFileBytesDone != size;
    ReceiveFileData(path.c_str(), remoteName, size, failed, 0, IsTextFile(iTextMasks, remoteName), permText,
                    remoteTime, moreItems);
    return ok && closed && !failed;
}
