// The trace: what is shown and recorded of each line, the trace file's
// records and mode, its replay into a pane's view, and the masking of
// secrets.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QTextEdit>

#include <fstream>
#include <iterator>

#include "PeerUtil.h"
#include "TraceStyles.h"
#include "viewers/NTrace.h"

namespace {

// The tests look at a trace from three sides: the raw bytes of its file, the records that
// ReadRecords parses from it, and the text in attached views. A line passed to AppendText is
// masked before it is recorded, and the file, not the view, is the lasting copy from which a view
// is refilled. The mask table calls the static MaskSecrets directly and needs no trace or file.
std::string Bytes(const std::string& path)
{
    // A file that does not open gives an empty string, not an error.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct MaskCase {
    const char* line;
    const char* shown;
};

class TraceMask : public ::testing::TestWithParam<MaskCase> {};

TEST_P(TraceMask, SecretsAreHidden)
{
    EXPECT_EQ(NTrace::MaskSecrets(GetParam().line), GetParam().shown);
}

// The command matches in either case, as a whole word and only with an argument, so PASSWORD and a
// bare PASS stay. A header loses all after its colon, scheme included. A parameter's value ends at
// the next & and a JSON value at its quote. In grant_type=refresh_token the secret's name is
// itself a value, so it stays readable.
INSTANTIATE_TEST_SUITE_P(
    Trace, TraceMask,
    ::testing::Values(MaskCase{"PASS hunter2", "PASS ********"}, MaskCase{"pass hunter2", "pass ********"},
                      MaskCase{"ACCT billing-secret", "ACCT ********"}, MaskCase{"PASS", "PASS"},
                      MaskCase{"PASSWORD is not a command", "PASSWORD is not a command"},
                      MaskCase{"USER joe", "USER joe"},
                      MaskCase{"Authorization: Basic am9lOmh1bnRlcjI=", "Authorization:********"},
                      MaskCase{"> Proxy-Authorization: Bearer abc.def", "> Proxy-Authorization:********"},
                      MaskCase{"GET /cb?code=xyz&state=1 HTTP/1.1", "GET /cb?code=********&state=1 HTTP/1.1"},
                      MaskCase{"grant_type=refresh_token&refresh_token=r1&client_secret=s2",
                               "grant_type=refresh_token&refresh_token=********&client_secret=********"},
                      MaskCase{"{\"access_token\":\"ya29.a\",\"expires_in\":3599}",
                               "{\"access_token\":\"********\",\"expires_in\":3599}"},
                      MaskCase{"226 Transfer complete", "226 Transfer complete"}));

class TraceTest : public ::testing::Test {
protected:
    // The fixture is built anew for each test and outlives the trace local to the test body, so
    // the folder is there as long as the trace uses it.
    tarvo::test::TempDir iCache{"tarvo-trace"};
};

TEST_F(TraceTest, TheFileHoldsOneRecordPerLineAndIsPrivate)
{
    NTrace trace(iCache.path());
    ASSERT_FALSE(trace.TracePath().empty());
    // rfind from position 0 can match only at the start, so this tests a prefix.
    EXPECT_EQ(trace.TracePath().rfind(iCache.path() + "/trace.", 0), 0u);
    // These six calls make five records: two for the connection line, one each for USER, PASS and
    // odd, none for the lone style byte or the console line.
    trace.AppendText("Connecting to 127.0.0.1", WENX_TRACE_CONNECT);
    trace.AppendText("USER joe", WENX_TRACE_COMMAND);
    trace.AppendText("PASS hunter2", WENX_TRACE_COMMAND);
    trace.AppendText("odd", 150);
    trace.AppendText("\x04"); // a style byte alone is ignored
    trace.AppendText("console", WENX_TRACE_RAWCMD);

    struct stat st {};
    ASSERT_EQ(stat(trace.TracePath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The stat above has proved that the file exists; on a missing one this search would succeed
    // without meaning anything.
    EXPECT_EQ(Bytes(trace.TracePath()).find("hunter2"), std::string::npos);

    const auto records = NTrace::ReadRecords(trace.TracePath());
    ASSERT_EQ(records.size(), 5u);
    // A connection line is preceded by its time stamp, both of style 5.
    EXPECT_EQ(records[0].style, WENX_TRACE_CONNECT);
    // The stamp depends on the clock, so only its ending is compared.
    EXPECT_EQ(records[0].text.substr(records[0].text.size() - 2), ": ");
    EXPECT_EQ(records[1].style, WENX_TRACE_CONNECT);
    EXPECT_EQ(records[1].text, "Connecting to 127.0.0.1");
    EXPECT_EQ(records[2].text, "USER joe");
    EXPECT_EQ(records[3].text, "PASS ********");
    EXPECT_EQ(records[4].style, 1) << "styles above 99 are recorded as 1";
    // A record begins with its style as two digits, here 5 as 05, so a style such as 150 would not
    // fit.
    EXPECT_EQ(Bytes(trace.TracePath()).substr(0, 2), "05");

    // The path is copied first, so the check does not rest on what TracePath gives after Release.
    const std::string path = trace.TracePath();
    trace.Release();
    EXPECT_NE(stat(path.c_str(), &st), 0) << "the file goes with the trace";
}

TEST_F(TraceTest, AnAttachedViewIsRefilledAndClearingKeepsTheFile)
{
    NTrace trace(iCache.path());
    QTextEdit pane;
    trace.SetTextField(&pane);
    EXPECT_TRUE(pane.toPlainText().startsWith("Tarvo FTP")) << "only the title line before any trace";
    trace.AppendText("220 Welcome", WENX_TRACE_SUCCESS);
    trace.AppendText("USER joe", WENX_TRACE_COMMAND);
    EXPECT_TRUE(pane.toPlainText().contains("220 Welcome"));
    trace.ClearTrace();
    EXPECT_FALSE(pane.toPlainText().contains("220 Welcome"));
    trace.AppendText("331 Password required", WENX_TRACE_SUCCESS);
    // Attaching the same view again replays the file, which brings back the line that ClearTrace
    // had removed from the view.
    trace.SetTextField(&pane);
    const QString replayed = pane.toPlainText();
    EXPECT_TRUE(replayed.contains("220 Welcome"));
    EXPECT_TRUE(replayed.contains("331 Password required"));

    // The window shows the lines too, and keeps at most about 50000 characters.
    trace.Open();
    ASSERT_NE(trace.WindowView(), nullptr);
    EXPECT_TRUE(trace.WindowView()->toPlainText().contains("USER joe"));
    const std::string line(100, 'x');
    // 700 lines of 100 characters make 70000, enough to force the window to drop its oldest text.
    for (int i = 0; i < 700; ++i)
        trace.AppendText(line, WENX_TRACE_REPLY);
    EXPECT_LE(trace.WindowView()->document()->characterCount(), NTrace::kMaxShown + 200);
    // The 703 are the three lines before the loop and its 700. Neither the title line nor
    // ClearTrace adds a record.
    EXPECT_EQ(NTrace::ReadRecords(trace.TracePath()).size(), 703u) << "the file keeps everything";
}

TEST_F(TraceTest, ACutFileReplaysItsCompleteRecords)
{
    NTrace trace(iCache.path());
    trace.AppendText("first", WENX_TRACE_REPLY);
    trace.AppendText("second", WENX_TRACE_REPLY);
    // Closing first makes sure both records are in the file, so the raw bytes land after them.
    trace.CloseTraceFile();
    {
        std::ofstream out(trace.TracePath(), std::ios::app | std::ios::binary);
        // The tail starts like a record of style 01 but ends before its text is complete, as after
        // an interrupted write. ReadRecords must drop it and still return the two before it.
        out << "010020cut";
    }
    const auto records = NTrace::ReadRecords(trace.TracePath());
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].text, "second");
}

} // namespace
