/*
 * Answers FTP commands from a script on a thread of its own: Run() accepts one client at a time,
 * Serve() matches each command against the next step, and DoTransfer() moves the data when a step
 * asks for it. The script, the position in it and the recorded results are shared with the test's
 * thread under mutex_, and Notify() wakes a test that waits for progress. The data listener and
 * the active port belong to the server's thread until Stop() has joined it. StopRequested()
 * watches a wake pipe beside the socket, so Stop() can end its waits early.
 */
#include "FakeFtpServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>

#include "PeerUtil.h"

namespace tarvo::test {

namespace {

constexpr int kIdleLimitMs = 60000; // a silent client is dropped after this
constexpr int kDataWaitMs = 10000;  // longest wait for the data connection

void ReplaceAll(std::string& s, const std::string& from, const std::string& to)
{
    // The search goes on behind the inserted text, so a replacement containing `from` is not
    // replaced again; `from` must not be empty.
    for (size_t pos = 0; (pos = s.find(from, pos)) != std::string::npos; pos += to.size())
        s.replace(pos, from.size(), to);
}

// "PORT 127,0,0,1,p1,p2" or "EPRT |1|127.0.0.1|port|": the port when the address is loopback.
int LoopbackPortOf(const std::string& command)
{
    int h[4], p1, p2;
    auto space = command.find(' ');
    if (space == std::string::npos) return 0;
    std::string arg = command.substr(space + 1);
    // Six numbers are the PORT form: 127,0,0,1,195,80 gives 195 * 256 + 80 = 50000. An EPRT
    // argument starts with its delimiter, so the scan fails and the code below takes over.
    if (sscanf(arg.c_str(), "%d,%d,%d,%d,%d,%d", &h[0], &h[1], &h[2], &h[3], &p1, &p2) == 6) {
        if (h[0] != 127 || h[1] != 0 || h[2] != 0 || h[3] != 1 || p1 < 0 || p1 > 255 || p2 < 0 || p2 > 255)
            return 0;
        return p1 * 256 + p2;
    }
    if (arg.size() > 1) {
        char d = arg[0];
        std::vector<std::string> parts;
        size_t start = 1;
        for (size_t i = 1; i < arg.size(); ++i) {
            if (arg[i] == d) {
                parts.push_back(arg.substr(start, i - start));
                start = i + 1;
            }
        }
        if (parts.size() >= 3 && parts[0] == "1" && parts[1] == "127.0.0.1") {
            int port = atoi(parts[2].c_str());
            return port > 0 && port < 65536 ? port : 0;
        }
    }
    return 0;
}

} // namespace

FakeFtpServer::FakeFtpServer() = default;

FakeFtpServer::~FakeFtpServer()
{
    Stop();
}

void FakeFtpServer::SetGreeting(const std::string& text, After after)
{
    std::lock_guard<std::mutex> lock(mutex_);
    greeting_ = text;
    greetingAfter_ = after;
}

void FakeFtpServer::SetFallback(const std::string& reply)
{
    std::lock_guard<std::mutex> lock(mutex_);
    fallback_ = reply;
}

void FakeFtpServer::AddStep(const Step& step)
{
    std::lock_guard<std::mutex> lock(mutex_);
    steps_.push_back(step);
}

void FakeFtpServer::Expect(const std::string& prefix, const std::string& reply, After after)
{
    Step s;
    s.expect = prefix;
    s.reply = reply;
    s.after = after;
    AddStep(s);
}

void FakeFtpServer::ExpectPasv(const std::string& replyTemplate, const std::string& prefix)
{
    Step s;
    s.expect = prefix;
    s.reply = replyTemplate;
    s.openPassive = true;
    AddStep(s);
}

void FakeFtpServer::ExpectPort(const std::string& prefix, const std::string& reply)
{
    Step s;
    s.expect = prefix;
    s.reply = reply;
    s.usePortAddress = true;
    AddStep(s);
}

void FakeFtpServer::ExpectTransfer(const std::string& prefix, const std::string& data,
                                   const std::string& prelim, const std::string& final)
{
    Step s;
    s.expect = prefix;
    s.reply = prelim;
    s.transfer = true;
    s.sendData = data;
    s.finalReply = final;
    AddStep(s);
}

void FakeFtpServer::ExpectUpload(const std::string& prefix, const std::string& prelim,
                                 const std::string& final)
{
    Step s;
    s.expect = prefix;
    s.reply = prelim;
    s.transfer = true;
    s.receiveData = true;
    s.finalReply = final;
    AddStep(s);
}

bool FakeFtpServer::Start()
{
    // A running server is left as it is. A restart after Stop() goes on from the same script
    // position and keeps the records, since nothing here resets them.
    if (thread_.joinable()) return true;
    if (pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    listenFd_ = ListenLoopback(&port_);
    if (listenFd_ < 0) {
        Stop();
        return false;
    }
    stop_ = false;
    thread_ = std::thread([this] { Run(); });
    return true;
}

void FakeFtpServer::Stop()
{
    // The flag is set before the byte is written, so a thread woken by the pipe finds it set. The
    // byte is never read back, which keeps the pipe readable for later polls.
    stop_ = true;
    if (wake_[1] >= 0) {
        char c = 1;
        (void)!write(wake_[1], &c, 1);
    }
    // The descriptors are closed only after the join, because the thread may still be polling
    // them.
    if (thread_.joinable()) thread_.join();
    CloseData();
    for (int* fd : {&listenFd_, &wake_[0], &wake_[1]}) {
        if (*fd >= 0) close(*fd);
        *fd = -1;
    }
}

std::vector<std::string> FakeFtpServer::Commands() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return commands_;
}

std::vector<std::string> FakeFtpServer::Errors() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return errors_;
}

std::string FakeFtpServer::ReceivedData() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
}

int FakeFtpServer::Connections() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return connections_;
}

size_t FakeFtpServer::StepCount() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return steps_.size();
}

bool FakeFtpServer::ScriptDone() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return next_ >= steps_.size();
}

bool FakeFtpServer::WaitForScriptDone(int timeoutMs) const
{
    // A step counts as used once its command has matched, before its reply and transfer, so true
    // does not mean that the last reply has gone out. An empty script is done at once.
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                             [this] { return next_ >= steps_.size(); });
}

bool FakeFtpServer::WaitForCommands(size_t count, int timeoutMs) const
{
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                             [&] { return commands_.size() >= count; });
}

// Takes mutex_ itself, so the caller must not hold it; Serve() records a mismatch directly because
// it already has the lock.
void FakeFtpServer::AddError(const std::string& e)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        errors_.push_back(e);
    }
    Notify();
}

void FakeFtpServer::Notify()
{
    changed_.notify_all();
}

// Waits until `fd` is readable (true) or stop was asked / timeoutMs passed (false).
bool FakeFtpServer::StopRequested(int timeoutMs, int fd)
{
    // The result is true when the caller has to give up (stop, timeout or poll error) and false
    // when fd has something to read, a hang-up included. A timeoutMs of -1 waits without limit.
    pollfd fds[2] = {{wake_[0], POLLIN, 0}, {fd, POLLIN, 0}};
    for (;;) {
        if (stop_) return true;
        int n = poll(fds, 2, timeoutMs);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0 || stop_ || (fds[0].revents & POLLIN)) return true;
        return false;
    }
}

void FakeFtpServer::Run()
{
    while (!stop_) {
        if (StopRequested(-1, listenFd_)) break;
        int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ++connections_;
        }
        Notify();
        Serve(fd);
        close(fd);
        // A data address from one connection must not serve the next client; the script position
        // does carry over.
        CloseData();
    }
}

void FakeFtpServer::SendReply(int fd, const std::string& text)
{
    if (text.empty()) return;
    std::string wire;
    size_t start = 0;
    // The text "220-a\n220 b" goes out as two lines, each ended by CRLF. A newline at the very end
    // of the text would add an empty line.
    while (start <= text.size()) {
        size_t nl = text.find('\n', start);
        std::string line = text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        wire += line + "\r\n";
        if (nl == std::string::npos) break;
        start = nl + 1;
    }
    WriteAll(fd, wire);
}

bool FakeFtpServer::ReadCommand(int fd, std::string& buffer, std::string* line, bool* closed)
{
    *closed = false;
    for (;;) {
        // One recv may bring several commands or half of one; the rest stays in buffer, which
        // Serve() keeps for the whole connection.
        auto nl = buffer.find('\n');
        if (nl != std::string::npos) {
            *line = buffer.substr(0, nl);
            if (!line->empty() && line->back() == '\r') line->pop_back();
            buffer.erase(0, nl + 1);
            {
                std::lock_guard<std::mutex> lock(mutex_);
                commands_.push_back(*line);
            }
            Notify();
            return true;
        }
        // Stop and the idle limit return with *closed still false; the end of the stream or a
        // socket error sets it.
        if (StopRequested(kIdleLimitMs, fd)) return false;
        char buf[4096];
        ssize_t r = recv(fd, buf, sizeof buf, 0);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) {
            *closed = true;
            return false;
        }
        buffer.append(buf, static_cast<size_t>(r));
    }
}

void FakeFtpServer::Serve(int fd)
{
    std::string greeting;
    After greetingAfter;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        greeting = greeting_;
        greetingAfter = greetingAfter_;
    }
    SendReply(fd, greeting);
    if (greetingAfter == After::Close) return;
    bool stalled = greetingAfter == After::Stall;
    std::string buffer, line;
    bool closed = false;
    while (!stop_ && ReadCommand(fd, buffer, &line, &closed)) {
        // ReadCommand() has already recorded the line, so a stalled connection still fills
        // Commands() but uses up no step.
        if (stalled) continue;
        Step step;
        bool scripted = false;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (next_ < steps_.size()) {
                const Step& s = steps_[next_];
                if (s.expect.empty() || strncasecmp(line.c_str(), s.expect.c_str(), s.expect.size()) == 0) {
                    // Copied, because AddStep() on the test's thread may reallocate steps_ once
                    // the lock is released.
                    step = s;
                    scripted = true;
                    ++next_;
                } else {
                    // next_ stays where it is, so the same step is tried against the client's next
                    // command.
                    errors_.push_back("expected '" + s.expect + "', got '" + line + "'");
                }
            } else {
                step.reply = fallback_;
                scripted = true;
            }
        }
        Notify();
        if (!scripted) {
            SendReply(fd, "500 Unexpected command");
            continue;
        }
        if (step.openPassive) {
            CloseData();
            int dataPort = 0;
            // The listener is opened before the reply, which has to name its port: 50000 becomes
            // 195 for {p1} and 80 for {p2}.
            pasvFd_ = ListenLoopback(&dataPort);
            if (pasvFd_ < 0) AddError("cannot open a data listener");
            ReplaceAll(step.reply, "{pasv}",
                       "127,0,0,1," + std::to_string(dataPort / 256) + "," + std::to_string(dataPort % 256));
            ReplaceAll(step.reply, "{port}", std::to_string(dataPort));
            ReplaceAll(step.reply, "{p1}", std::to_string(dataPort / 256));
            ReplaceAll(step.reply, "{p2}", std::to_string(dataPort % 256));
        }
        if (step.usePortAddress) {
            // Dropping an earlier passive listener matters here, because DoTransfer() prefers it
            // to the active port.
            CloseData();
            activePort_ = LoopbackPortOf(line);
            if (activePort_ == 0) AddError("PORT/EPRT names no loopback address: '" + line + "'");
        }
        SendReply(fd, step.reply);
        if (step.transfer) {
            // The preliminary reply is already out. The final one waits until DoTransfer() has
            // closed the data connection, whose end tells the client that the data is complete.
            if (DoTransfer(step))
                SendReply(fd, step.finalReply);
            else
                SendReply(fd, "425 Cannot open data connection");
        }
        if (step.after == After::Close) return;
        if (step.after == After::Stall) stalled = true;
    }
}

bool FakeFtpServer::DoTransfer(const Step& step)
{
    int dataFd = -1;
    if (pasvFd_ >= 0) {
        if (StopRequested(kDataWaitMs, pasvFd_)) {
            AddError("no data connection");
            CloseData();
            return false;
        }
        dataFd = accept4(pasvFd_, nullptr, nullptr, SOCK_CLOEXEC);
    } else if (activePort_ > 0) {
        dataFd = ConnectLoopback(activePort_, kDataWaitMs);
    }
    // A passive or active address serves one transfer; the next transfer needs a new one.
    CloseData();
    if (dataFd < 0) {
        AddError("data connection failed");
        return false;
    }
    bool ok = true;
    if (step.receiveData) {
        std::string data;
        ok = ReadUntilClosed(dataFd, &data, kDataWaitMs);
        // What arrived before a failure is kept too. The lock ends with this branch, before
        // AddError() takes the same mutex.
        std::lock_guard<std::mutex> lock(mutex_);
        received_ += data;
    } else {
        ok = WriteAll(dataFd, step.sendData);
    }
    close(dataFd);
    if (!ok) AddError("data transfer failed");
    return ok;
}

void FakeFtpServer::CloseData()
{
    if (pasvFd_ >= 0) close(pasvFd_);
    pasvFd_ = -1;
    activePort_ = 0;
}

} // namespace tarvo::test
