/*
 * Wires one document to recording panes and scripted sheets, with the process-wide settings it
 * relies on swapped for test values and put back at the end. Sheets go to TestSheets, which
 * records what was asked, picks the prepared answer at once and delivers it from a zero-length
 * timer, so answers must be set before the call that opens the sheet. They arrive only while the
 * test pumps, through Pump, PumpUntil or WaitIdle. The panes' rows, trace and statuses then tell
 * what happened.
 */
#pragma once
// A connection document with two panes on the offscreen platform, its
// sheets answered by the test. The test's thread is the main thread: Pump
// delivers the clients' messages and Qt's timers.
//
//   DocumentFixture f;
//   f.sheets.loginAnswer = {1, "user", "secret"};
//   f.doc.ConnectFtpClient(&f.right, &server, CT_NEW);
//   ASSERT_TRUE(f.WaitIdle(f.right));
//   EXPECT_TRUE(f.right.HasRow("a.txt"));
#include <QApplication>
#include <QElapsedTimer>

#include <QTimer>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "EngineBridges.h"
#include "ftp/FtpTls.h"
#include "DispatcherPump.h"
#include "HeadlessDispatcher.h"
#include "MainDispatcher.h"
#include "document/NDocument.h"
#include "PeerUtil.h"

namespace tarvo::test {

// The record of a loopback server with its login.
inline CServerInfo RecordFor(const std::string& host, int port, const std::string& user,
                             const std::string& password)
{
    CServerInfo server;
    server.iName = PStringCreateWithUTF8("loopback");
    server.iAddr = (host + ":" + std::to_string(port)).c_str();
    server.iUser = user.c_str();
    server.iPass = password.c_str();
    return server;
}

// Qt's application object, made once for the test program.
inline void EnsureApplication()
{
    if (QCoreApplication::instance() == nullptr) {
        // QApplication keeps a reference to argc and uses argv for its whole life, so these must
        // be static. The application is never deleted and serves the fixtures that follow.
        static int argc = 1;
        static char name[] = "test_document";
        static char* argv[] = {name, nullptr};
        static QApplication* app = new QApplication(argc, argv);
        (void)app;
    }
}

// A pane without a view: it keeps the rows it is given.
class TestPane : public NDocumentPane {
public:
    void RemoveAllRows() override { rows.clear(); }
    void AddRow(FileInfoClass* entry) override { rows.push_back(entry->iName.Value); }
    void MergeRow(void* parent, CFileInfoList&& listing) override
    {
        // The base class takes the listing first. The rows are then rebuilt from iListing, because
        // the argument has been moved from. They replace the old rows, and ".." is left out, so
        // HasRow("..") is false after a merge.
        NDocumentPane::MergeRow(parent, std::move(listing));
        rows.clear();
        FileInfoClass* entry = nullptr;
        int32_t index = 0;
        while (iListing.GetNext(&entry, &index))
            if (entry != nullptr && entry->iName != "..") rows.push_back(entry->iName.Value);
    }
    void AppendTrace(int, const std::string& text) override { trace += text + "\n"; }
    void ChangeSizeItem(const QString& name, uint64_t size) override { sizes[name.toStdString()] = size; }
    std::map<std::string, uint64_t> sizes;
    void SetStatus(const QString& text) override
    {
        NDocumentPane::SetStatus(text);
        // Keeps the whole history, so a test can find a status that was shown only briefly and has
        // since been replaced.
        statuses.push_back(text.toStdString());
    }
    std::vector<std::string> statuses;
    bool HasRow(const std::string& name) const
    {
        for (const auto& row : rows)
            if (row == name) return true;
        return false;
    }

    std::vector<std::string> rows;
    std::string trace;
};

// One sheet the document opened.
struct ShownSheet {
    enum Kind { Question, ValuePrompt, Login, PeerLogin } kind;
    std::string text;
    // Only questions fill in buttons and icon; the other kinds record 0 and leave the icon at -1.
    uint32_t buttons = 0;
    int icon = -1;
};

// Sheets that end as the test says, on the next pass of the event loop.
class TestSheets : public NSheetHost {
public:
    struct LoginAnswer {
        // The connection tests use 1 for an answered login and 2 for a cancelled one, so a login
        // that a test did not prepare ends as cancelled.
        int code = 2;
        std::string user;
        std::string password;
    };

    bool IsSheetShown() const override { return open > 0; }
    void ShowQuestion(const std::string& text, uint32_t buttons, int icon, std::function<void(int)> done,
                      const std::string&, const std::string&) override
    {
        shown.push_back({ShownSheet::Question, text, buttons, icon});
        // The handler runs inside this call, while done waits for the event loop. Without a
        // handler the answer is 1.
        const int code = questionAnswer ? questionAnswer(text, buttons) : 1;
        Later([done, code] { done(code); });
    }
    void ShowValuePrompt(const std::string& prompt, bool,
                         std::function<void(int, const std::string&)> done) override
    {
        shown.push_back({ShownSheet::ValuePrompt, prompt, 0});
        // Copied now, so changing valueAnswer later affects only sheets opened after that.
        const std::pair<int, std::string> answer = valueAnswer;
        Later([done, answer] { done(answer.first, answer.second); });
    }
    void ShowLogin(const std::string&, const std::string&, const std::string& reply,
                   std::function<void(int, const std::string&, const std::string&, bool)> done) override
    {
        shown.push_back({ShownSheet::Login, reply, 0});
        // A held login raises open and drops done, so nothing here lowers the count again and
        // WaitIdle can only time out. Wait for Count(ShownSheet::Login) instead.
        if (hold) {
            ++open;
            return;
        }
        const LoginAnswer answer = loginAnswer;
        Later([done, answer] { done(answer.code, answer.user, answer.password, false); });
    }
    void ShowPeerLogin(const std::string& user, const std::string&,
                       std::function<void(int, const std::string&, const std::string&)> done) override
    {
        shown.push_back({ShownSheet::PeerLogin, user, 0});
        const LoginAnswer answer = peerLoginAnswer;
        Later([done, answer] { done(answer.code, answer.user, answer.password); });
    }
    void ShowFileExists(const SFileExistsAsk& ask, std::function<void(int, const std::string&)> done) override
    {
        // Kept apart from shown, so Count does not see these sheets.
        exists.push_back(ask);
        const std::pair<int, std::string> answer = existsAnswer;
        Later([done, answer] { done(answer.first, answer.second); });
    }
    int Count(ShownSheet::Kind kind) const
    {
        // Counts sheets opened since the fixture began, closed ones included.
        int n = 0;
        for (const auto& s : shown)
            if (s.kind == kind) ++n;
        return n;
    }

    LoginAnswer loginAnswer;
    LoginAnswer peerLoginAnswer;
    // Login sheets stay open (never end).
    bool hold = false;
    std::function<int(const std::string&, uint32_t)> questionAnswer;
    std::vector<ShownSheet> shown;
    // File-exists sheets: what they showed, and the code and new name they end with.
    std::vector<SFileExistsAsk> exists;
    std::pair<int, std::string> existsAnswer{1, ""};
    // Value prompts: the code and text they end with.
    std::pair<int, std::string> valueAnswer{2, ""};
    int open = 0;

private:
    void Later(std::function<void()> call)
    {
        // Raised before returning, so IsSheetShown is true as soon as the sheet is asked for and
        // WaitIdle cannot succeed before the answer is delivered.
        ++open;
        QTimer::singleShot(0, [this, call] {
            // Lowered before the callback, which therefore sees its own sheet closed. If it opens
            // another, the count goes 1, 0, 1 and not up to 2.
            --open;
            call();
        });
    }
};

class DocumentFixture {
public:
    DocumentFixture()
    {
        // The application must exist before the document and the sheets use Qt's timers.
        EnsureApplication();
        // Set before the document is made, so that lookups of these directories during the test
        // land in the temporary home.
        setenv("XDG_CACHE_HOME", home.File("cache").c_str(), 1);
        setenv("XDG_DATA_HOME", home.File("data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", home.File("config").c_str(), 1);
        dispatcher.BindToCurrentThread();
        previousDispatcher = foundation::MainDispatcher::Installed();
        foundation::MainDispatcher::Install(&dispatcher);
        previousProvider = InstallEngineProvider(&provider);
        CTlsApprovals::SetStorePath(approvals.File("TrustedCertificates"));
        // A copy, taken before the reference below changes the shared defaults in place.
        savedLimits = SConnectionLimits::Defaults();
        SConnectionLimits& limits = SConnectionLimits::Defaults();
        // Long reply waits with short polling steps: a stop that had to sit out a reply would take
        // 20 s, which the stop test tells apart with its limit of 3 s.
        limits.replySeconds = 20;
        limits.dataSeconds = 20;
        limits.ioWaitMs = 100;
        limits.connectPollMs = 100;
        limits.sleepStepMs = 5;
        savedDelay = NDocument::sReconnectDelayMs;
        NDocument::sReconnectDelayMs = 50;
        doc = std::make_unique<NDocument>();
        doc->SetSheetHost(&sheets);
        doc->SetPanes(&left, &right);
    }
    ~DocumentFixture()
    {
        // The document goes first, while the panes and sheets it points to still exist. Pump then
        // delivers what was still queued.
        doc.reset();
        Pump();
        // A client still held by the right pane is disconnected before it is released, and
        // RunPending then handles what that posted. The dispatcher and provider are put back last
        // because these steps may still need them.
        if (right.iFtp) {
            right.iFtp->Disconnect(true);
            right.iFtp.reset();
        }
        dispatcher.RunPending();
        NDocument::sReconnectDelayMs = savedDelay;
        SConnectionLimits::Defaults() = savedLimits;
        CTlsApprovals::SetStorePath("");
        InstallEngineProvider(previousProvider);
        foundation::MainDispatcher::Install(previousDispatcher);
    }

    void Pump() { PumpOnce(dispatcher); }
    bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 20000)
    {
        // Qualified because this member hides the free function of the same name.
        return test::PumpUntil(dispatcher, done, timeoutMs);
    }
    // Until the pane runs no command, shows a folder and no sheet is open.
    bool WaitIdle(NDocumentPane& pane, int timeoutMs = 20000)
    {
        // The path check matters because a pane can have no command and no sheet without having
        // connected. After a cancelled login no folder is shown, so such tests use PumpUntil with
        // their own condition.
        return PumpUntil(
            [&] { return pane.iAsyncCommand == 0 && sheets.open == 0 && !pane.iRemotePath.isEmpty(); },
            timeoutMs);
    }

    struct Provider : IEngineProvider {
        int ConnRetry() const override { return 1; }
        int ConnRetryDelay() const override { return 0; }
    } provider;
    TempDir home{"tarvo-doc-home"};
    foundation::HeadlessDispatcher dispatcher;
    foundation::MainDispatcher* previousDispatcher = nullptr;
    IEngineProvider* previousProvider = nullptr;
    TempDir approvals{"tarvo-doc-approvals"};
    SConnectionLimits savedLimits;
    int32_t savedDelay = 0;
    TestSheets sheets;
    TestPane left;
    TestPane right;
    std::unique_ptr<NDocument> doc;
};

} // namespace tarvo::test
