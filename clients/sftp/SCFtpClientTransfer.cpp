// SCFtpClient: downloads, uploads and the line-end converters.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "AsyncFileWriter.h"
#include "CServerInfo.h"
#include "CStringPath.h"
#include "EngineBridges.h"
#include "FileSystemHelpers.h"
#include "LocalTarget.h"
#include "PString.h"
#include "sftp/SCFtpClient.h"

namespace {

const char* TextOf(const XString& text)
{
    return text.Value != nullptr ? text.Value : "";
}

unsigned int LengthOf(const XString& text)
{
    return static_cast<unsigned int>(text.GetLength());
}

constexpr uint64_t kMarkerThreshold = 3000000;

// libssh2 keeps four times the buffer it is given in read requests of at
// most 30,000 bytes, and every request past the end of the file costs the
// server an answer: with the full block, a small file cost some 140 requests.
// So a read asks for what the listed size leaves plus one byte (a file that
// grew is still read to its end), and at least 16 KiB: then the requests of
// the first read reach past the end, and the end of a small file is seen in
// the same round trip as its data. Past the listed size the block doubles.
constexpr size_t kFirstRead = 16 * 1024;

// With expected 1,000 and done 0, the wanted 1,001 is raised to 16,384. Once done reaches 1,000
// the size comes from pastExpected instead: 16,384 first, then doubled on each call up to the
// block. The caller must start pastExpected at 0 and keep it between the calls of one transfer.
// The clamp needs kBlockSize to be no smaller than kFirstRead.
size_t ReadLength(uint64_t expected, uint64_t done, size_t* pastExpected)
{
    const size_t block = static_cast<size_t>(SCFtpClient::kBlockSize);
    if (expected > done)
        return static_cast<size_t>(std::clamp<uint64_t>(expected - done + 1, kFirstRead, block));
    *pastExpected = *pastExpected == 0 ? kFirstRead : std::min(block, *pastExpected * 2);
    return *pastExpected;
}

} // namespace

// ---------------------------------------------------------------- converters

void SCFtpClient::ConvertLineEndsForDownload(const char* source, char* destination, int32_t* length, int mode)
{
    // Each line end, whether CR, LF or CR LF, becomes one character, so the output is never longer
    // than the input. Mode 1 goes by PrefLineEndIsCRLF(), where true gives a single '\n'; other
    // modes give '\n' for iOSType 1 and '\r' otherwise, also without server information.
    bool lf = false;
    if (mode == 1)
        lf = PrefLineEndIsCRLF();
    else
        lf = iServerInfo != nullptr && iServerInfo->iOSType == 1;
    const char lineEnd = lf ? '\n' : '\r';
    // Cleared on each call, so a caller that splits a text over blocks has to look at the flag
    // before it converts the next block.
    iLineEndCarry = false;
    int32_t out = 0;
    const int32_t n = *length;
    for (int32_t i = 0; i < n; ++i) {
        const char c = source[i];
        if (c == '\r') {
            // A '\r' at the very end may be half of a pair. Its line end is written now, and the
            // flag tells the caller to drop a '\n' that opens the next block. Inside a block the
            // '\r' of a pair writes nothing and the '\n' after it does: "a\r\nb" goes from four
            // characters to three.
            if (i + 1 == n) {
                iLineEndCarry = true;
                destination[out++] = lineEnd;
            } else if (source[i + 1] != '\n') {
                destination[out++] = lineEnd;
            }
        } else if (c == '\n') {
            destination[out++] = lineEnd;
        } else {
            destination[out++] = c;
        }
    }
    *length = out;
}

void SCFtpClient::ConvertLineEndsForUpload(const char* source, char* destination, int32_t* length)
{
    // These cases get single-character line ends: with mode 0 the download converter writes '\n'
    // for iOSType 1 and '\r' for the other two. All other servers get "\r\n", which can double the
    // length, so destination must hold twice the input.
    if (iServerInfo == nullptr || iServerInfo->iOSType == 1 || iServerInfo->iOSType == 3) {
        ConvertLineEndsForDownload(source, destination, length, 0);
        return;
    }
    int32_t out = 0;
    const int32_t n = *length;
    for (int32_t i = 0; i < n; ++i) {
        const char c = source[i];
        if (c == '\r') {
            destination[out++] = '\r';
            destination[out++] = '\n';
            if (i + 1 < n && source[i + 1] == '\n') ++i;
        } else if (c == '\n') {
            destination[out++] = '\r';
            destination[out++] = '\n';
        } else {
            destination[out++] = c;
        }
    }
    *length = out;
}

// ---------------------------------------------------------------- GET

bool SCFtpClient::RetrieveFile(const char* remoteName, const PStringRef& localName,
                               const PStringRef& localFolder, const char* permText, uint64_t size,
                               bool moreItems, UTCDateTime remoteTime, const char*, bool replace, bool resume)
{
    const XString remotePath = PathOf(remoteName);
    TraceFormat(WENX_TRACE_COMMAND, "GET %s\n", TextOf(remotePath));
    if (iSftp == nullptr) {
        iLastError = FtpAbortErr;
        Trace("GET failed.\n", WENX_TRACE_FAILURE);
        return false;
    }
    // The remote file is opened before the local one, so a refusal by the server returns with no
    // local file created or cut.
    auto* handle = static_cast<LIBSSH2_SFTP_HANDLE*>(RepeatPointer([&]() -> void* {
        return libssh2_sftp_open_ex(iSftp, TextOf(remotePath), LengthOf(remotePath), LIBSSH2_FXF_READ, 0,
                                    LIBSSH2_SFTP_OPENFILE);
    }));
    if (handle == nullptr) {
        SetLibraryError();
        Trace("GET failed.\n", WENX_TRACE_FAILURE);
        return false;
    }
    auto closeRemote = [&] {
        // Closing must not hide why the transfer ended, so the error is kept across it. A new
        // error therefore has to be set after this call, as the failed cut below does.
        const EFtpErrors kept = iLastError;
        CloseHandle(handle);
        iLastError = kept;
    };

    CStringPath target(static_cast<const char*>(nullptr));
    // OpenLocalFile gets resume and replace by address and may change them, so resume is used only
    // afterwards. A result of 0 ends the call as a success without a transfer, a negative one as a
    // failure.
    const int32_t opened =
        OpenLocalFile(localName, localFolder, target, moreItems, size, remoteTime, &resume, &replace);
    if (opened <= 0) {
        closeRemote();
        Trace("GET failed.\n", WENX_TRACE_FAILURE);
        return opened == 0;
    }
    iLocalTargetName = CString();
    const std::string path = PStringToUTF8(target.Get());

    FILE* file = OpenLocalFileForResume(path.c_str(), moreItems);
    if (file == nullptr) {
        closeRemote();
        return false;
    }
    const int fd = fileno(file);
    struct stat st {};
    fstat(fd, &st);
    uint64_t offset = 0;
    // Steps back 64 bytes, so the end of the old part is fetched anew: 1,000 local bytes resume at
    // 936, while 64 or fewer start over at 0.
    if (resume && st.st_size > 64) offset = static_cast<uint64_t>(st.st_size) - 64;
    // Everything after the resume point is written again.
    if (!localtarget::CutAtResumePoint(fd, offset)) {
        iLocalErrno = errno;
        fclose(file);
        closeRemote();
        iLastError = FtpFileWriteErr;
        return false;
    }

    bool isText = false;
    if (iServerInfo != nullptr && iTransferTypeText == "A")
        isText = true;
    else if (iTransferTypeText == "X")
        isText = IsTextFile(iTextMasks, remoteName);
    const bool markText = iAutoText && IsTextFile(iTextMasks, remoteName);
    iCurrentItemName = MakeCFString(remoteName);
    SendStatusText(WENX_MSG_STATUS, iCurrentItemName.Get());

    uint64_t remoteOffset = offset;
    // Converted text can be shorter than the server's copy, so the local offset may not fit there.
    // If CountTextOffset gives 20 for offset 936, reading starts at remote byte 956. The fseeko
    // after the comma belongs to the same condition and sets the local position to offset again.
    if (isText && offset > 0)
        remoteOffset += CountTextOffset(file, offset), fseeko(file, static_cast<off_t>(offset), SEEK_SET);
    iFileBytesDone = 0;
    if (remoteOffset > 0) {
        AddTransferredBytes(remoteOffset);
        iFileBytesDone = remoteOffset;
    }
    iLastError = FtpNoErr;
    // A flag left from an earlier conversion would drop a '\n' that opens this file.
    iLineEndCarry = false;
    if (remoteOffset > 0) libssh2_sftp_seek64(handle, remoteOffset);
    const bool bigFile = size >= kMarkerThreshold;
    if (bigFile) SetDownloadProgressMarker(path.c_str(), 0.0);

    // The file is written on a thread of its own while the next block is
    // received and deciphered.
    AsyncFileWriter writer(fd);
    double lastFraction = 0;
    size_t pastExpected = 0;
    bool readFailed = false;
    bool writeFailed = false;
    while (!IsAborted()) {
        const size_t want = ReadLength(size, iFileBytesDone, &pastExpected);
        std::vector<char> block = writer.Spare(want);
        const int n = Repeat([&] { return static_cast<int>(libssh2_sftp_read(handle, block.data(), want)); });
        if (n == 0) break;
        if (n < 0) {
            if (n != kEnded) SetLibraryError();
            readFailed = true;
            break;
        }
        bool written = true;
        if (isText) {
            const char* data = block.data();
            int32_t length = n;
            // The last block ended in '\r' and its line end is already written, so this '\n' is
            // the other half: "ab\r" and "\ncd" give one line end. If it was the whole block,
            // length is 0 and nothing is queued.
            if (iLineEndCarry && data[0] == '\n') {
                ++data;
                --length;
            }
            std::vector<char> converted = writer.Spare(static_cast<size_t>(length) * 2 + 1);
            ConvertLineEndsForDownload(data, converted.data(), &length, 1);
            if (length > 0) written = writer.Put(std::move(converted), static_cast<size_t>(length));
        } else {
            written = writer.Put(std::move(block), static_cast<size_t>(n));
        }
        if (!written) {
            iLocalErrno = writer.Error();
            writeFailed = true;
            break;
        }
        // Counts the bytes received, not the converted length, since size and the read position
        // are in the server's bytes.
        iFileBytesDone += static_cast<uint64_t>(n);
        ReportProgress(n, size, iSizesKnown || iHistory); // the job's percentage when its total is known
        if (size > 0) {
            const double fraction = static_cast<double>(iFileBytesDone) / static_cast<double>(size);
            // Marks progress in steps of at least a tenth: every 500,000 bytes or more for a
            // 5,000,000-byte file. The folder's marker follows these steps too, even for files too
            // small for their own.
            if (fraction - lastFraction >= 0.1) {
                if (bigFile) SetDownloadProgressMarker(path.c_str(), fraction);
                if (iFolderMarkerTotal > 0) {
                    const char* folderPath = iFolderMarkerPath.GetFSPath();
                    if (folderPath != nullptr)
                        SetDownloadProgressMarker(folderPath,
                                                  iBytesDone / static_cast<double>(iFolderMarkerTotal));
                }
                lastFraction = fraction;
            }
        }
    }
    // Must come before fclose, as the writer uses the same descriptor. An error in blocks still
    // queued shows up here; one that Put already reported keeps its errno.
    if (!writer.Finish() && !writeFailed) {
        iLocalErrno = writer.Error();
        writeFailed = true;
    }
    const EFtpErrors readError = iLastError;
    errno = 0;
    const bool closeFailed = fclose(file) != 0;
    if (closeFailed) iLocalErrno = errno;
    if (bigFile) ClearDownloadProgressMarker(path.c_str());
    closeRemote();

    const bool localFailed = writeFailed || closeFailed;
    ReceiveFileData(path.c_str(), remoteName, size, localFailed, 0, isText || markText, permText, remoteTime,
                    moreItems);
    iFileBytesDone = 0;
    // A stopped download is never complete: its part stays for a resume.
    if (iAbort.Get()) {
        iLastError = FtpDiscErr;
        Trace("GET aborted.\n", WENX_TRACE_INFO);
        return false;
    }
    if (localFailed) return false;
    // A read that failed, or a file that ended short, is never a complete download.
    if (readFailed || readError == FtpUserErr || readError == FtpDiscErr) {
        // A failed read that left no error, as can happen with kEnded, is reported as
        // FtpClosedErr. Reply, timeout and abort errors are turned into the same code; others pass
        // unchanged.
        iLastError = readError != FtpNoErr ? readError : FtpClosedErr;
        if (iLastError == FtpReplyErr || iLastError == FtpTimeoutErr || iLastError == FtpAbortErr)
            iLastError = FtpClosedErr;
        return false;
    }
    if (IsStopping()) return false;
    const EFtpErrors before = iLastError;
    if (FinishTransfer(false, 0, false) && iLastError == FtpNoErr) return true;
    iLastError = before != FtpNoErr ? before : iLastError;
    CThread::ClearStop();
    return false;
}

// ---------------------------------------------------------------- PUT

bool SCFtpClient::StoreFile(const char* localPath, const PStringRef& displayName, char* remoteName, uint64_t)
{
    if (localPath == nullptr || remoteName == nullptr) return false;
    const std::string shown = PStringToUTF8(displayName);
    bool isText = false;
    if (iServerInfo != nullptr && iServerInfo->iOSType > 0 && iTransferTypeText == "A")
        isText = true;
    else if (iTransferTypeText == "X")
        isText = IsTextFileLocal(iTextMasks, shown.c_str());

    SendStatusText(WENX_MSG_STATUS, displayName);
    iItemBytesDone = 0;
    iLocalErrno = 0;
    time_t localTime = 0;
    uint64_t localSize = 0;
    GetPathModDateAndSize(localPath, &localTime, &localSize, true);

    FILE* file = std::fopen(localPath, "r");
    struct stat st {};
    // fopen can open a directory for reading, so only regular files go on. errno is set after
    // fclose, which could overwrite it. The check precedes the remote open, whose
    // LIBSSH2_FXF_TRUNC would empty the server's file for an upload that cannot start.
    if (file != nullptr && (fstat(fileno(file), &st) != 0 || !S_ISREG(st.st_mode))) {
        std::fclose(file);
        file = nullptr;
        errno = EISDIR;
    }
    if (file == nullptr) {
        iLocalErrno = errno;
        return SendFileData(false, localSize, remoteName, false);
    }

    const XString remotePath = PathOf(remoteName);
    TraceFormat(WENX_TRACE_COMMAND, "PUT %s\n", TextOf(remotePath));
    LIBSSH2_SFTP_HANDLE* handle = nullptr;
    if (iSftp != nullptr)
        handle = static_cast<LIBSSH2_SFTP_HANDLE*>(RepeatPointer([&]() -> void* {
            return libssh2_sftp_open_ex(iSftp, TextOf(remotePath), LengthOf(remotePath),
                                        LIBSSH2_FXF_WRITE | LIBSSH2_FXF_CREAT | LIBSSH2_FXF_TRUNC, 0644,
                                        LIBSSH2_SFTP_OPENFILE);
        }));
    if (handle == nullptr) {
        SetLibraryError();
        AddTransferredBytes(localSize);
        std::fclose(file);
        Trace("PUT failed.\n", WENX_TRACE_FAILURE);
        return false;
    }

    iLastError = FtpNoErr;
    std::vector<char> block(kBlockSize);
    std::vector<char> converted;
    bool readError = false;
    while (!IsStopRequested() && !IsAborted()) {
        const size_t got = std::fread(block.data(), 1, block.size(), file);
        // fread gives 0 for the end and for an error alike; ferror tells them apart. Data read
        // before an error is sent first.
        if (got == 0) {
            if (std::ferror(file)) {
                readError = true;
                iLocalErrno = errno;
            }
            break;
        }
        const char* data = block.data();
        int32_t length = static_cast<int32_t>(got);
        if (isText) {
            converted.assign(got * 2 + 1, 0);
            ConvertLineEndsForUpload(data, converted.data(), &length);
            data = converted.data();
        }
        bool failed = false;
        // libssh2 may take only part of the data, so the rest is offered again from where it
        // stopped. data points into block or converted, and neither may change until length is 0.
        while (length > 0) {
            const int n = Repeat([&] {
                return static_cast<int>(libssh2_sftp_write(handle, data, static_cast<size_t>(length)));
            });
            if (n < 0) {
                if (n != kEnded) SetLibraryError();
                failed = true;
                break;
            }
            data += n;
            length -= n;
        }
        if (failed) break;
        // Counts local bytes to match localSize: 100 bytes with five '\n' sent as "\r\n" go out as
        // 105 but count as 100.
        ReportProgress(static_cast<int32_t>(got), localSize, true);
    }
    std::fclose(file);
    // Kept because the close can change iLastError: an error from writing is put back, and a close
    // error counts only if the writing went well.
    const EFtpErrors writeError = iLastError;
    const int closed = CloseHandle(handle);
    // A close the server refuses means the file did not arrive whole.
    if (closed != 0 && writeError == FtpNoErr) {
        if (closed != kEnded) SetLibraryError();
    } else {
        iLastError = writeError;
    }
    if (iLastError == FtpNoErr)
        iReply.iClass = 2;
    else if (iLastError == FtpReplyErr || iLastError == FtpTimeoutErr || iLastError == FtpAbortErr)
        iLastError = FtpSendDataErr;
    // A local read error does not itself set iLastError, so SendFileData is told of it through the
    // last argument.
    return SendFileData(true, localSize, remoteName, readError);
}
