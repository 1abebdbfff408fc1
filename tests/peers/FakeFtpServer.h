#pragma once
// A scripted FTP control server on 127.0.0.1 for replies no real server gives: odd
// greetings (321, 421), refused AUTH or PASV, PRET, unusual PASV forms, stalls, dropped
// connections. It runs on its own thread, on a port the system picks, and serves one
// client connection at a time; every wait is bounded and the destructor stops it.
//
// The script is a list of steps consumed in order, across connections. Each received
// command is recorded; it must start with the step's `expect` (case-insensitive) or it is
// a mismatch (recorded in Errors(), answered with "500 Unexpected command").
// After the script, commands get the fallback reply.
//
//   FakeFtpServer fake;
//   fake.SetGreeting("220 fake ready");
//   fake.Expect("USER ", "331 password please");
//   fake.Expect("PASS ", "230 in");
//   fake.ExpectPasv("227 Entering Passive Mode ({pasv})");
//   fake.ExpectTransfer("LIST", "-rw-r--r-- 1 u g 3 Jan 1 2020 a.txt\r\n");
//   ASSERT_TRUE(fake.Start());
//   ... connect to 127.0.0.1:fake.Port() ...
//   EXPECT_TRUE(fake.WaitForScriptDone(5000));
//   EXPECT_TRUE(fake.Errors().empty());
//
// Other forms: fake.Expect("PRET LIST", "200 ready for LIST");
//   fake.ExpectPasv("229 Entering Extended Passive Mode (|||{port}|)", "EPSV");
//   fake.ExpectPasv("227 =127,0,0,1,{p1},{p2}");         // no parentheses
//   fake.Expect("PASV", "502 not here");                  // refused PASV
//   fake.Expect("AUTH TLS", "", FakeFtpServer::After::Stall);  // never answers
//   fake.SetGreeting("421 too many users", FakeFtpServer::After::Close);

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tarvo::test {

class FakeFtpServer {
public:
    // What the server does once a reply (or greeting) is sent.
    enum class After {
        Continue, // read the next command
        Close,    // drop the connection (the next client may connect)
        Stall,    // never reply again on this connection; keep recording what arrives
    };

    struct Step {
        std::string expect; // command prefix (case-insensitive); "" matches any command
        std::string reply;  // lines separated by "\n" (sent with CRLF); "" sends nothing
        After after = After::Continue;
        // Open a data listener on 127.0.0.1 before replying. The reply may then use
        // {pasv} = "127,0,0,1,p1,p2", {port}, {p1} and {p2}.
        bool openPassive = false;
        // Take this command's PORT/EPRT address (127.0.0.1 only) as the data address.
        bool usePortAddress = false;
        // After `reply`, open the data connection (accept on the passive listener, or connect
        // to the PORT address), send `sendData` or read until closed (`receiveData`), close
        // it, then send `finalReply`.
        bool transfer = false;
        std::string sendData;
        bool receiveData = false;
        std::string finalReply;
    };

    FakeFtpServer();
    ~FakeFtpServer(); // Stop()
    FakeFtpServer(const FakeFtpServer&) = delete;
    FakeFtpServer& operator=(const FakeFtpServer&) = delete;

    // Sent when a client connects (default "220 Fake FTP server ready"); "" sends nothing.
    void SetGreeting(const std::string& text, After after = After::Continue);
    // Reply to commands beyond the script (default "502 Command not scripted").
    void SetFallback(const std::string& reply);

    void AddStep(const Step& step);
    void Expect(const std::string& prefix, const std::string& reply, After after = After::Continue);
    // A PASV-like command answered with `replyTemplate` after opening a data listener.
    void ExpectPasv(const std::string& replyTemplate = "227 Entering Passive Mode ({pasv})",
                    const std::string& prefix = "PASV");
    // A PORT (or EPRT) command whose address is used for the next transfer.
    void ExpectPort(const std::string& prefix = "PORT",
                    const std::string& reply = "200 PORT command successful");
    // A command (LIST, RETR ...) that sends `data` over the data connection.
    void ExpectTransfer(const std::string& prefix, const std::string& data,
                        const std::string& prelim = "150 Opening data connection",
                        const std::string& final = "226 Transfer complete");
    // A command (STOR ...) whose data is read until closed and kept in ReceivedData().
    void ExpectUpload(const std::string& prefix, const std::string& prelim = "150 Ok to send data",
                      const std::string& final = "226 Transfer complete");

    // Binds 127.0.0.1 on a free port and starts serving. False when it cannot bind.
    bool Start();
    // Stops the thread and closes every socket. Safe to call twice.
    void Stop();
    int Port() const { return port_; }

    // Commands received so far (without CRLF), in order.
    std::vector<std::string> Commands() const;
    // Mismatches and data-connection failures, in order.
    std::vector<std::string> Errors() const;
    // Bytes received by upload steps.
    std::string ReceivedData() const;
    // Client connections accepted so far.
    int Connections() const;
    // True when every step of the script was used.
    bool ScriptDone() const;
    // The number of steps in the script.
    size_t StepCount() const;
    bool WaitForScriptDone(int timeoutMs) const;
    bool WaitForCommands(size_t count, int timeoutMs) const;

private:
    void Run();
    void Serve(int fd);
    bool ReadCommand(int fd, std::string& buffer, std::string* line, bool* closed);
    void SendReply(int fd, const std::string& text);
    bool DoTransfer(const Step& step);
    void CloseData();
    bool StopRequested(int timeoutMs, int fd);
    void AddError(const std::string& e);
    void Notify();

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::string greeting_ = "220 Fake FTP server ready";
    After greetingAfter_ = After::Continue;
    std::string fallback_ = "502 Command not scripted";
    std::vector<Step> steps_;
    size_t next_ = 0;
    std::vector<std::string> commands_;
    std::vector<std::string> errors_;
    std::string received_;
    int connections_ = 0;

    int listenFd_ = -1;
    int wake_[2] = {-1, -1};
    int port_ = 0;
    int pasvFd_ = -1;    // data listener opened by a passive step
    int activePort_ = 0; // data address given by PORT/EPRT
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Scripts the fake server's side of a plain login to a UNIX server at "/".
inline void ExpectUnixLogin(FakeFtpServer& fake)
{
    fake.Expect("USER ", "331 password please");
    fake.Expect("PASS ", "230 in");
    fake.Expect("SYST", "215 UNIX Type: L8");
    fake.Expect("PWD", "257 \"/\" is current");
}

} // namespace tarvo::test
