// Two files: diff for small ones, byte for byte on a thread for large ones.
#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "PLStrings.h"
#include "PallonModule.h"

namespace {

// Compares two single files by one of two routes that meet in FinishFiles. Below the limit
// CompareFiles starts diff as a child process, and DiffFinished turns its side-by-side output into
// the iNodes rows that ObjectValueForTableColumn serves. From the limit on, unequal sizes settle
// the result at once, and equal sizes start iThread, whose answer comes back through the event
// loop. In text mode diff may be given copies with plain line feeds, which must stay on disk until
// it has ended.
constexpr uint64_t kDiffLimit = 10000000; // from this size on, byte for byte

// Gives 0 when the path cannot be examined. A symbolic link counts with its own length, because
// lstat does not follow it.
uint64_t SizeOf(const QString& path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? uint64_t(st.st_size) : 0;
}

// A private folder of our own for the converted copies.
QString CopiesFolder()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (folder.isEmpty()) folder = QDir::tempPath();
    QDir().mkpath(folder);
    ::chmod(QFile::encodeName(folder).constData(), 0700);
    return folder;
}

// A single write may take only part of the data, so the loop moves on by the amount taken until
// nothing is left. An interrupted call is repeated.
bool WriteAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= size_t(n);
    }
    return true;
}

// Copies `in` to `out` with CR LF and a lone CR each made one LF.
bool CopyWithLineFeeds(int in, int out)
{
    char buffer[65536];
    std::string converted;
    // Lives across reads, so a CR at the end of one buffer and the LF at the start of the next
    // still make one line end. The LF is stored as soon as the CR is seen, so a CR at the very end
    // needs no extra step: "a\r\nb\rc" becomes "a\nb\nc".
    bool pendingCR = false;
    for (;;) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) break;
        converted.clear();
        for (ssize_t i = 0; i < n; ++i) {
            const char c = buffer[i];
            if (pendingCR) {
                pendingCR = false;
                if (c == '\n') continue; // the LF of a CR LF pair
            }
            if (c == '\r') {
                converted.push_back('\n');
                pendingCR = true;
            } else {
                converted.push_back(c);
            }
        }
        if (!WriteAll(out, converted.data(), converted.size())) return false;
    }
    return true;
}

} // namespace

void PallonModule::CompareFiles()
{
    const uint64_t size1 = SizeOf(iLeftPathValue), size2 = SizeOf(iRightPathValue);
    // One large file is enough to leave diff out, so 10 bytes against 10000000 end here as
    // different with neither file read.
    if (size1 >= kDiffLimit || size2 >= kDiffLimit) {
        if (size1 != size2) {
            FinishFiles(false, false);
            return;
        }
        iRootItem->iProgress = 1;
        emit ProgressChanged(1, true, -1);
        iThread = std::thread([this] { CompareFilesThread(); });
        if (!iCustomCompareBtn) {
            iCompareBtn2Title = PLLocalized(QStringLiteral("StopBtn"));
            iCompareBtn2KeyEquivalent = false;
        }
        iDiffStatus2 = PLLocalized(QStringLiteral("comparing"));
        emit TextsChanged();
        return;
    }
    QString path1 = iLeftPathValue, path2 = iRightPathValue;
    QStringList args{QStringLiteral("-y"), QStringLiteral("-W200"), QStringLiteral("-t"),
                     QStringLiteral("-s")};
    if (iOptions.fileType == 1) {
        args << QStringLiteral("-a");
        RecognizeFilesAndSetPath1(&path1, &path2);
    } else if (iOptions.fileType == 2) {
        args << QStringLiteral("-q");
    }
    // The -- ends the options, so a path that begins with a dash is still taken as a file name.
    args << QStringLiteral("--") << path1 << path2;
    // DiffFinished needs the paths as diff saw them, since its closing sentence names the copies
    // where copies were made.
    iDiffArgs = {path1, path2};
    iNodes.clear();
    emit TableReload();
    iDiffStopped = false;
    iDiff = new QProcess(this);
    // diff pads its columns by the display width of UTF-8 text.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // LC_ALL overrides LANG and the single LC_ variables. DiffFinished also depends on the English
    // wording of diff's messages.
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    iDiff->setProcessEnvironment(env);
    iDiff->setStandardInputFile(QProcess::nullDevice());
    // Error text stays out of the standard output, which is later cut into table rows.
    iDiff->setProcessChannelMode(QProcess::SeparateChannels);
    connect(iDiff, &QProcess::finished, this, [this] { DiffFinished(); });
    // QProcess emits no finished signal when the program cannot be started, so this error has to
    // end the comparison as well.
    connect(iDiff, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) DiffFinished();
    });
    iDiff->start(QStringLiteral("/usr/bin/diff"), args);
    if (!iCustomCompareBtn) {
        iCompareBtn2Title = PLLocalized(QStringLiteral("StopBtn"));
        iCompareBtn2KeyEquivalent = false;
    }
    iDiffStatus2 = PLLocalized(QStringLiteral("comparing"));
    emit TextsChanged();
}

void PallonModule::DiffFinished()
{
    QProcess* diff = iDiff;
    // The first call clears iDiff, so a second signal for the same run stops here.
    if (!diff) return;
    iDiff = nullptr;
    diff->disconnect(this);
    // This can run inside a signal of the process itself, so the object must outlive the call.
    diff->deleteLater();
    const bool stopped = iDiffStopped;
    const bool ran = diff->exitStatus() == QProcess::NormalExit && diff->error() != QProcess::FailedToStart;
    const QByteArray out = stopped ? QByteArray() : diff->readAllStandardOutput();
    const int code = ran ? diff->exitCode() : -1;
    RemoveCopies();

    iNodes.clear();
    QByteArray first, last;
    for (qsizetype from = 0; from < out.size();) {
        const qsizetype nl = out.indexOf('\n', from);
        const qsizetype end = nl < 0 ? out.size() : nl + 1;
        const QByteArray line = out.mid(from, end - from);
        if (first.isEmpty()) first = line;
        last = line;
        if (auto row = NDiffItemPL::InitWithString(line)) iNodes.push_back(std::move(row));
        from = end;
    }
    const QString sentence =
        QStringLiteral("Files %1 and %2 are identical\n").arg(iDiffArgs.value(0), iDiffArgs.value(1));
    // Equality is read from the text, not the exit code: -s makes diff close with this sentence
    // for equal files. A stopped run has no output and so never counts as equal.
    const bool same = ran && !last.isEmpty() && last.endsWith('\n') &&
                      QString::fromUtf8(last).compare(sentence, Qt::CaseInsensitive) == 0;
    // A lone row with code 0 or 2 is a message about the files, while code 1 can mean one real
    // differing line, which must stay. The two paths are cut out: "Files /a/x and /b/y differ"
    // leaves "Files" and "differ", shown as "Files differ." If the chosen paths are not found in
    // the line, the rows stay as they are.
    if (!stopped && ((iNodes.size() == 1 && (code == 0 || code == 2)) || iOptions.fileType == 2)) {
        const QString text = QString::fromUtf8(first);
        const qsizetype at1 = text.indexOf(iLeftPathValue);
        const qsizetype at2 = text.lastIndexOf(iRightPathValue);
        if (at1 >= 0 && at2 >= 0 && at1 != at2) {
            const QString before = text.left(at1).trimmed();
            const QString after = text.mid(at2 + iRightPathValue.size() + 1).trimmed();
            iNodes.clear();
            iNodes.push_back(NDiffItemPL::InitWithMessage(QStringLiteral("%1 %2.").arg(before, after)));
        }
    }
    FinishFiles(same, stopped);
}

void PallonModule::FinishFiles(bool same, bool cancelled)
{
    emit TableReload();
    iDiffStatus2 = PLLocalized(cancelled ? QStringLiteral("TaskAborted")
                               : same    ? QStringLiteral("FilesEqual")
                                         : QStringLiteral("FilesDiff"));
    emit ProgressChanged(1, false, 0);
    if (!iCustomCompareBtn) {
        iCompareBtn2Title = PLLocalized(QStringLiteral("CmpBtn"));
        iCompareBtn2KeyEquivalent = true;
    }
    iSizes.clear();
    emit TextsChanged();
}

void PallonModule::CompareFilesThread()
{
    iFilesCompared = 0;
    iFoldersCompared = 0;
    const bool same = NItem::CompareFile1(iLeftPathValue, iRightPathValue, iRootItem.get());
    // Queued, so the finish runs on this object's own thread. There it can join iThread, which a
    // thread cannot do to itself, and touch the texts and signals.
    QMetaObject::invokeMethod(
        this, [this, same] { CompareFilesThreadFinished(same); }, Qt::QueuedConnection);
}

void PallonModule::CompareFilesThreadFinished(bool same)
{
    if (iThread.joinable()) iThread.join();
    FinishFiles(same, iRootItem && iRootItem->IsCancelled());
}

bool PallonModule::RecognizeFilesAndSetPath1(QString* path1, QString* path2)
{
    if (!path1 || !path2) return false;
    // Each side is decided on its own, and a side that needs no conversion, or cannot be
    // converted, keeps its path.
    if (SizeOf(*path1) < kDiffLimit) *path1 = CheckTheFile(*path1);
    if (SizeOf(*path2) < kDiffLimit) *path2 = CheckTheFile(*path2);
    return true;
}

QString PallonModule::CheckTheFile(const QString& path)
{
    const int in = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return path;
    char head[16384];
    const ssize_t n = ::read(in, head, sizeof head);
    // Only the first 16384 bytes decide whether a copy is made. The seek back to the start is
    // needed because the copy would otherwise miss the bytes already read.
    if (n <= 0 || !memchr(head, '\r', size_t(n)) || ::lseek(in, 0, SEEK_SET) != 0) {
        ::close(in);
        return path;
    }
    QByteArray name = QFile::encodeName(CopiesFolder() + QStringLiteral("/dif-XXXXXX"));
    // mkstemp creates the file and writes its real name over the XXXXXX, so name must be a buffer
    // of its own and is valid only afterwards.
    const int out = ::mkstemp(name.data());
    if (out < 0) {
        ::close(in);
        return path;
    }
    const bool ok = CopyWithLineFeeds(in, out);
    ::close(in);
    // close stands first so that it runs even after a failed copy. Its result counts too, as a
    // write error may show up only there; a half-written copy must not reach diff.
    if (::close(out) != 0 || !ok) {
        ::unlink(name.constData());
        return path;
    }
    iCopies << QFile::decodeName(name);
    return iCopies.last();
}

void PallonModule::RemoveCopies()
{
    for (const QString& copy : iCopies)
        ::unlink(QFile::encodeName(copy).constData());
    iCopies.clear();
}

QString PallonModule::ObjectValueForTableColumn(const QString& column, int row) const
{
    if (row < 0 || size_t(row) >= iNodes.size()) return {};
    const NDiffItemPL& item = *iNodes[size_t(row)];
    if (column == QLatin1String("1")) return item.iLeft;
    if (column == QLatin1String("3")) return item.iRight.value_or(QString());
    if (column == QLatin1String("2")) {
        switch (item.iType) {
        case NDiffItemPL::LeftOnly:
            return QStringLiteral("onLeft");
        case NDiffItemPL::RightOnly:
            return QStringLiteral("onRight");
        case NDiffItemPL::Changed:
            return QStringLiteral("notequal");
        default:
            return {};
        }
    }
    return {};
}
