/*
 * Drives one client transfer inside a forked child and hands the parent a one-line report through
 * a pipe. The parent forks, waits for the exit and then parses the line. The child sets up a
 * dispatcher, an engine provider and a message owner, then sends connect, login and the transfer
 * one after another, pumping messages after each command until the owner's count of finished
 * commands rises. The order of setup and teardown matters, because the client posts messages to
 * the owner and therefore has to be destroyed while owner, provider and dispatcher still exist.
 */
#include "BenchClient.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "CPortComm.h"
#include "ECommands.h"
#include "EFtpErrors.h"
#include "EngineBridges.h"
#include "FileInfoClass.h"
#include "ftp/FtpTls.h"
#include "HeadlessDispatcher.h"
#include "MainDispatcher.h"
#include "PString.h"
#include "PortOwner.h"
#include "CServerInfo.h"
#include "ftp/ROzoClient.h"
#include "webdav/WebDav.h"

namespace tarvo::bench {

namespace {

// The engine's preferences as a user would have them, but with one quick
// connection attempt: a server that is not there fails the run at once.
class BenchEngineProvider : public IEngineProvider {
public:
    int ConnRetry() const override { return 1; }
    int ConnRetryDelay() const override { return 0; }
};

// The main-thread side of the client's port: counts "finished", writes the
// trace to the log and answers the questions a transfer asks.
class BenchOwner : public CPortTarget, public CPortOwner {
public:
    void CocoaResponseHandler(const CPortMessage& message) override
    {
        switch (message.id) {
        case WENX_MSG_FINISHED:
            std::printf("[%8.3f] [bench] finished\n", NowSeconds() - start);
            // This is a count and not a flag: RunCommand notes the value before it sends a command
            // and waits for a larger one, so nothing has to be reset between commands.
            ++finished;
            break;
        case WENX_MSG_TRACE:
            if (const SPortTrace* line = message.Get<SPortTrace>()) {
                const std::string& text = line->text;
                std::printf("[%8.3f] ", NowSeconds() - start);
                std::fwrite(text.data(), 1, text.size(), stdout);
                // Trace text is written as it came, without an added line end, except that a text
                // ending in a bare carriage return gets a newline so that the next log entry
                // starts on its own line.
                if (!text.empty() && text.back() == '\r') std::fputc('\n', stdout);
            }
            break;
        case WENX_MSG_QUESTION:
            Answer(message);
            break;
        default:
            break;
        }
    }

    ROzoClient* client = nullptr;
    int finished = 0;
    double start = NowSeconds(); // trace lines carry the seconds since
    std::string refused;         // the first question the benchmark could not answer

private:
    void Answer(const CPortMessage& message)
    {
        CPortComm* port = CPortComm::QuestionPort(message);
        if (port == nullptr) return;
        const SQuestion* question = CPortComm::QuestionOf(message);
        // A message without question data falls through to the default case below: it is cancelled
        // and remembered like an unexpected question.
        const int32_t code = question != nullptr ? question->code : FtpNoErr;
        uint32_t answer = WENX_ANSWER_CANCEL;
        switch (code) {
        case FtpSetSize:
        case FtpSetSize2:
        case FtpUploadConflict:
        case FtpRmvFiles:
        case FtpBBEReady:
            answer = WENX_ANSWER_REPLACE; // notices: go on
            break;
        case FtpFileExistErr:
        case FtpDirExistErr:
            answer = WENX_ANSWER_REPLACE_ALL; // targets are fresh; replace if one is not
            break;
        default:
            // The first unexpected question is kept because later ones may just follow from its
            // cancelling. RunInChild reports the run as failed when this text is set, even if the
            // client itself ends without an error.
            if (refused.empty()) refused = "the client asked question " + std::to_string(code);
            break;
        }
        std::printf("[%8.3f] [bench] question %d answered %u\n", NowSeconds() - start, code, answer);
        port->SetAnswer(answer, 0, nullptr);
    }
};

// Builds the failure text from the client's last error and the first line of its reply. With the
// reply "530 Login incorrect.\r\n" to a login, the text ends in: reply "530 Login incorrect.") and
// the line end is cut off. An empty or null reply leaves just the error number.
std::string ClientError(ROzoClient& client, const char* what)
{
    std::string text = std::string(what) + " failed (error " + std::to_string(client.iLastError);
    const char* reply = client.iReply.Text();
    if (reply != nullptr && *reply != '\0') {
        std::string line = reply;
        const size_t end = line.find_first_of("\r\n");
        if (end != std::string::npos) line.resize(end);
        text += ", reply \"" + line + "\"";
    }
    return text + ")";
}

// Runs one command and pumps until it has finished.
bool RunCommand(ROzoClient& client, BenchOwner& owner, foundation::HeadlessDispatcher& dispatcher,
                ECommands code, const void* argument, double timeoutSeconds, std::string* why)
{
    // Taken before the command is sent, so that a "finished" arriving at any moment after that
    // counts for this command.
    const int before = owner.finished;
    if (!client.DoCommand(code, argument, nullptr)) {
        *why = "command " + std::to_string(code) + " was refused";
        return false;
    }
    if (!dispatcher.PumpUntil([&] { return owner.finished > before; }, timeoutSeconds)) {
        *why = "command " + std::to_string(code) + " did not finish in time";
        return false;
    }
    // The "finished" message can arrive before the client has wound down, so wait for that too,
    // then deliver what was queued meanwhile. The next command thus starts with no leftovers that
    // could raise its count.
    client.WaitForFinish();
    dispatcher.RunPending();
    return true;
}

// The transfer list of the job: the header with the command's parameters,
// then the one item.
CFileInfoList* MakeTransferList(const ClientJob& job)
{
    auto* list = new CFileInfoList;
    auto header = std::make_unique<FileInfoClass>();
    header->iSize = 2; // binary
    const uint32_t itemBits = job.folder ? WENX_ATTR_FOLDER : 0;
    if (!job.upload) {
        // Into the local folder, under the remote names.
        header->SetPath(job.localFolder.c_str());
        header->iAttrib = 0;
        list->Add(std::move(header));
        const PStringRef display = PStringCreateWithUTF8(job.remoteName);
        list->Add(std::make_unique<FileInfoClass>(job.remoteName.c_str(), job.folder ? 0 : job.size, itemBits,
                                                  display, UTCDateTime{}, nullptr, nullptr));
    } else {
        // Into the login folder; the item names its remote name.
        header->iAttrib = 0;
        list->Add(std::move(header));
        // An upload item carries two names, the local path to read and the remote name to create,
        // plus a permission string that fits a folder or a plain file. A folder is listed with
        // size 0 whatever the job's size says.
        auto item = std::make_unique<FileInfoClass>(job.localPath.c_str(), job.remoteName.c_str(),
                                                    job.folder ? 0 : job.size, itemBits, UTCDateTime{},
                                                    job.folder ? "drwxr-xr-x" : "-rw-r--r--", 0);
        item->SetDisplayName(PStringCreateWithUTF8(job.remoteName));
        list->Add(std::move(item));
    }
    return list;
}

// The child's work. Returns the report line for the parent.
std::string RunInChild(const ClientJob& job)
{
    for (const char* sub : {"config", "data", "cache"})
        mkdir((job.stateDir + "/" + sub).c_str(), 0700);
    // These change the environment of the forked child alone, and they come before any client
    // object is made, so that paths looked up from here on lead into the job's state folder.
    setenv("XDG_CONFIG_HOME", (job.stateDir + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (job.stateDir + "/data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (job.stateDir + "/cache").c_str(), 1);

    foundation::HeadlessDispatcher dispatcher;
    dispatcher.BindToCurrentThread();
    foundation::MainDispatcher::Install(&dispatcher);
    BenchEngineProvider provider;
    InstallEngineProvider(&provider);
    CTlsApprovals::SetStorePath(job.stateDir + "/TrustedCertificates");
    // An early failure uses the same three tab-separated fields as the normal report: the ok
    // digit, the memory after login in KiB, and the reason.
    if (job.tls && !AddTlsTrustedCaFile(job.caFile.c_str()))
        return "0\t0\tcannot load the test CA " + job.caFile;

    BenchOwner owner;
    std::unique_ptr<ROzoClient> client;
    // Declared outside the branch below because the client is given its address; this way the
    // record lives until after the client is reset.
    CServerInfo record;
    // The job's own factory wins over the WebDAV address, and plain FTP is what remains when
    // neither is set.
    if (job.makeClient) {
        client = job.makeClient();
    } else if (!job.webdavUrl.empty()) {
        client = std::make_unique<WebDav>();
        record.iProtocol = PROTOCOL_WEBDAV;
        record.iProtC = job.allowBasic;
        client->SetServerInfo(&record);
    } else {
        client = std::make_unique<ROzoClient>();
    }
    owner.client = client.get();
    client->SetTarget(&owner, &owner);
    client->SetTraceLevel(1);

    std::string why;
    long baseRss = 0;
    bool ok = false;
    const std::string address =
        job.webdavUrl.empty() ? job.host + ":" + std::to_string(job.port) : job.webdavUrl;
    const char* connectArgs[2] = {address.c_str(), job.tls ? "SSL" : ""};
    const char* loginArgs[3] = {job.user.c_str(), job.password.c_str(), ""};
    const double t0 = NowSeconds();
    // Zero means that the phase was not reached; the phase line at the end is printed on that
    // basis.
    double tConnected = 0, tLoggedIn = 0, tTransferred = 0;
    // Connect, login and the transfer; the first failure ends the run.
    [&] {
        if (!RunCommand(*client, owner, dispatcher, WENX_CMD_CONNECT, connectArgs, 60, &why)) return;
        // "Finished" tells that the command has ended, not that it worked, so success is read from
        // the client's state.
        if (!client->iConnected.Get()) {
            why = ClientError(*client, "connect");
            return;
        }
        tConnected = NowSeconds();
        if (!RunCommand(*client, owner, dispatcher, WENX_CMD_LOGIN, loginArgs, 60, &why)) return;
        if (!client->iLoggedIn.Get()) {
            why = ClientError(*client, "login");
            return;
        }
        tLoggedIn = NowSeconds();
        // Measured after login and before the transfer list is built, so that the difference from
        // the peak shows what the transfer itself adds.
        baseRss = ProcStatusKiB("VmRSS");
        std::unique_ptr<CFileInfoList> list(MakeTransferList(job));
        const ECommands code = job.upload ? WENX_CMD_PUT : WENX_CMD_GET;
        const bool finished =
            RunCommand(*client, owner, dispatcher, code, list.get(), job.timeoutSeconds, &why);
        tTransferred = NowSeconds();
        if (!finished) return;
        if (client->iLastError != FtpNoErr)
            why = ClientError(*client, job.upload ? "upload" : "download");
        else if (!owner.refused.empty())
            why = owner.refused;
        else
            ok = true;
    }();
    const double tDisconnect = NowSeconds();
    // Take down in this order: disconnect, deliver what that queued, destroy the client, deliver
    // again, and just then withdraw the owner, provider and dispatcher. They are locals of this
    // function, so a message or lookup that outlived them would use dead objects.
    client->Disconnect(true);
    dispatcher.RunPending();
    client.reset();
    dispatcher.RunPending();
    CPortComm::RemoveLiveObject(&owner);
    InstallEngineProvider(nullptr);
    foundation::MainDispatcher::Install(nullptr);
    const double tEnd = NowSeconds();
    if (tTransferred > 0)
        std::printf("\n[bench] phases: connect %.3f s, login %.3f s, transfer %.3f s, disconnect %.3f s\n",
                    tConnected - t0, tLoggedIn - tConnected, tTransferred - tLoggedIn, tEnd - tDisconnect);
    std::fflush(stdout);
    // Tabs and line ends would break the report line.
    for (char& c : why)
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    // A good run gives "1", a tab, a number such as 18432, a tab and an empty reason. The parent
    // splits at the first two tabs, which is why the reason was stripped of them.
    return std::string(ok ? "1" : "0") + "\t" + std::to_string(baseRss) + "\t" + why;
}

} // namespace

// The result is pieced together from two sources: WaitChild fills in what it measures from
// outside, and the child's line supplies the ok digit, the memory after login and the reason for a
// failure.
RunResult RunClientJob(const ClientJob& job)
{
    RunResult result;
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) {
        result.error = std::string("pipe: ") + std::strerror(errno);
        return result;
    }
    // Text still buffered at the fork would exist in both processes and be printed twice.
    std::fflush(stdout);
    std::fflush(stderr);
    const double start = NowSeconds();
    const pid_t pid = fork();
    if (pid < 0) {
        result.error = std::string("fork: ") + std::strerror(errno);
        close(report[0]);
        close(report[1]);
        return result;
    }
    if (pid == 0) {
        // The child: its console output and the client's trace go to the log.
        close(report[0]);
        const int log = open(job.logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (log >= 0) {
            dup2(log, 1);
            dup2(log, 2);
        }
        const int devNull = open("/dev/null", O_RDONLY);
        if (devNull >= 0) dup2(devNull, 0);
        const std::string line = RunInChild(job) + "\n";
        const ssize_t written = write(report[1], line.data(), line.size());
        std::fflush(stdout);
        // Leaves without running the exit handlers and static destructors inherited from the
        // parent. Code 3 marks a report that could not be written whole.
        _exit(written == static_cast<ssize_t>(line.size()) ? 0 : 3);
    }
    // The parent has to drop its own write end, or the read loop below would never see the end of
    // the pipe. The 120 seconds added to the transfer's limit equal the two 60 second limits of
    // connect and login.
    close(report[1]);
    // The child writes its report line only at its end (well below the pipe's
    // capacity), so the pipe is read after it has exited.
    const int code = WaitChild(pid, start, job.timeoutSeconds + 120, &result);
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(report[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buffer, static_cast<size_t>(n));
    }
    close(report[0]);
    // A crashed or killed child leaves no usable line, so the last line of its log is added as the
    // best hint at what it was doing.
    if (code != 0 || text.empty()) {
        if (result.error.empty()) result.error = "the client process gave no report";
        const std::string last = LastLineOf(job.logFile);
        if (!last.empty()) result.error += " (log: " + last + ")";
        return result;
    }
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    const size_t tab1 = text.find('\t');
    const size_t tab2 = tab1 == std::string::npos ? std::string::npos : text.find('\t', tab1 + 1);
    result.ok = text.compare(0, 1, "1") == 0;
    if (tab2 != std::string::npos) {
        // The conversion stops at the second tab by itself, so the field need not be cut out
        // first.
        result.baseRssKiB = std::strtol(text.c_str() + tab1 + 1, nullptr, 10);
        if (!result.ok) result.error = text.substr(tab2 + 1);
    }
    if (!result.ok && result.error.empty()) result.error = "failed";
    return result;
}

} // namespace tarvo::bench
