/*
 * Lets a test call the FTP connection's steps on its own thread and inspect what was traced. Trace
 * messages wait in the headless dispatcher until Pump runs them and the collector stores them as
 * lines. Traced and StyleOf pump before they search, but a test that reads the lines directly has
 * to pump first. Run does nothing here, and a certificate question is counted and answered from a
 * flag.
 */
#pragma once
// A connection that the tests drive directly on their own thread, with its
// trace lines collected through a headless main-thread dispatcher.
#include "HeadlessDispatcher.h"
#include "MainDispatcher.h"
#include "PortOwner.h"
#include "ftp/ROzoConnection.h"

#include <string>
#include <vector>

namespace tarvo::test {

class TraceCollector : public CPortTarget, public CPortOwner {
public:
    void CocoaResponseHandler(const CPortMessage& message) override
    {
        const SPortTrace* line = message.id == WENX_MSG_TRACE ? message.Get<SPortTrace>() : nullptr;
        if (line != nullptr) lines.push_back({line->style, line->text});
    }
    struct Line {
        int style;
        std::string text;
    };
    std::vector<Line> lines;
};

class TestConnection : public ROzoConnection {
public:
    int Run() override { return 0; }
    bool IsAborted() override { return IsStopRequested() || iAbort.Get(); }
    bool AskTlsCertificateApproval(const char* text) override
    {
        ++asked;
        askedText = text ? text : "";
        return approve;
    }
    int asked = 0;
    bool approve = false;
    std::string askedText;
};

// Installs a headless dispatcher on the test's thread and collects the trace
// of one connection with short time limits.
class ConnectionHarness {
public:
    ConnectionHarness()
    {
        dispatcher.BindToCurrentThread();
        previous = foundation::MainDispatcher::Installed();
        foundation::MainDispatcher::Install(&dispatcher);
        connection.SetTarget(&trace, &trace);
        connection.iTraceLevel = 1;
        connection.iLimits.replySeconds = 5;
        connection.iLimits.dataSeconds = 5;
        connection.iLimits.ioWaitMs = 100;
        connection.iLimits.connectPollMs = 100;
        connection.iLimits.sleepStepMs = 10;
    }
    // The order matters: Quit may still trace, so the queue is run once more while the collector
    // is attached. The earlier dispatcher is put back last, so no pointer to this one stays
    // installed.
    ~ConnectionHarness()
    {
        connection.Quit(false);
        dispatcher.RunPending();
        connection.SetTarget(nullptr, nullptr);
        CPortComm::RemoveLiveObject(&trace);
        foundation::MainDispatcher::Install(previous);
    }
    // Delivers the queued trace lines.
    void Pump() { dispatcher.RunPending(); }
    bool Traced(const std::string& text)
    {
        Pump();
        for (const auto& line : trace.lines)
            if (line.text.find(text) != std::string::npos) return true;
        return false;
    }
    // Gives the style of the first line that contains the text, or -1 if there is none.
    int StyleOf(const std::string& text)
    {
        Pump();
        for (const auto& line : trace.lines)
            if (line.text.find(text) != std::string::npos) return line.style;
        return -1;
    }

    foundation::HeadlessDispatcher dispatcher;
    foundation::MainDispatcher* previous = nullptr;
    TraceCollector trace;
    TestConnection connection;
};

} // namespace tarvo::test
