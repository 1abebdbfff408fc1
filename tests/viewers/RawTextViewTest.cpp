// The raw command console: typed lines sent on Return (the whole line, never
// an empty one), the history of five on Up and Down, replies in blue or red,
// a console file per pane, read-only for SFTP, the trace's console lines.
#include <gtest/gtest.h>

#include <QTest>
#include <QTextBlock>

#include "PeerUtil.h"
#include "TraceStyles.h"
#include "tests/platformui/UiTestApp.h"
#include "viewers/NRawTextView.h"
#include "viewers/NTrace.h"

using namespace tarvo::test;

namespace {

class RawTextView : public ::testing::Test {
protected:
    void SetUp() override
    {
        UiTestApp::Ensure();
        console.SetWorkFolder(work.path());
        console.SetBrowser(Binding(1, false));
        console.DrawerWillOpen();
    }
    NRawTextView::SBinding Binding(uint32_t id, bool sftp)
    {
        return {id, sftp, [this](const std::string& line) { sent.push_back(line); }, [this] { ++tabs; }};
    }
    void Type(const QString& text, bool enter = true)
    {
        QTest::keyClicks(&console, text);
        if (enter) QTest::keyClick(&console, Qt::Key_Return);
    }
    QString Line() const { return console.textCursor().block().text(); }

    TempDir work{"tarvo-rawconsole"};
    NRawTextView console;
    std::vector<std::string> sent;
    int tabs = 0;
};

} // namespace

TEST_F(RawTextView, HistoryKeepsTheLastFiveCommands)
{
    for (const char* command : {"SYST", "STAT", "PWD", "HELP", "NOOP", "FEAT"})
        Type(command);
    EXPECT_EQ(sent, (std::vector<std::string>{"SYST", "STAT", "PWD", "HELP", "NOOP", "FEAT"}));
    EXPECT_EQ(console.LastCmd(), "FEAT");
    EXPECT_EQ(console.History(), (std::vector<QString>{"STAT", "PWD", "HELP", "NOOP", "FEAT"}));

    const QString ups[] = {"FEAT", "NOOP", "HELP", "PWD", "STAT", "STAT"}; // a sixth Up does nothing
    for (const QString& expected : ups) {
        QTest::keyClick(&console, Qt::Key_Up);
        EXPECT_EQ(Line(), expected);
    }
    for (const char* expected : {"PWD", "HELP", "NOOP", "FEAT"}) {
        QTest::keyClick(&console, Qt::Key_Down);
        EXPECT_EQ(Line(), expected);
    }
    // Down after the newest entry empties the line.
    QTest::keyClick(&console, Qt::Key_Down);
    EXPECT_EQ(Line(), "");
    EXPECT_EQ(sent.size(), 6u);
}

TEST_F(RawTextView, ReturnSendsTheWholeLineAndNeverAnEmptyOne)
{
    Type("", true);
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(console.toPlainText(), "\n");

    Type("STAT /pub", false);
    for (int i = 0; i < 5; ++i)
        QTest::keyClick(&console, Qt::Key_Left);
    QTest::keyClick(&console, Qt::Key_Return);
    EXPECT_EQ(sent, std::vector<std::string>{"STAT /pub"});
    EXPECT_EQ(console.toPlainText(), "\nSTAT /pub\n");

    QTest::keyClick(&console, Qt::Key_Tab);
    EXPECT_EQ(tabs, 1);
}

TEST_F(RawTextView, RepliesAreBlueAndErrorsRed)
{
    console.AppendString("UNIX Type: L8", 215);
    console.AppendString("Unknown command.", 500);
    console.AppendString("raw text", -1);
    const QString text = console.toPlainText();
    EXPECT_EQ(text, "215 UNIX Type: L8\n500 Unknown command.\nraw text");
    auto colourAt = [&](const QString& part) {
        QTextCursor cursor(console.document());
        cursor.setPosition(static_cast<int>(text.indexOf(part)) + 1);
        return cursor.charFormat().foreground().color();
    };
    EXPECT_EQ(colourAt("215"), QColor(Qt::blue));
    EXPECT_EQ(colourAt("500"), QColor(Qt::red));
    EXPECT_EQ(colourAt("raw"), QColor(Qt::blue));
    EXPECT_TRUE(colourAt("raw").isValid());
}

// A reply ends its line: the command typed next is sent alone.
TEST_F(RawTextView, ACommandTypedAfterAReplyIsSentAlone)
{
    Type("SYST");
    console.AppendString("UNIX Type: L8", 215);
    Type("STAT");
    EXPECT_EQ(sent, (std::vector<std::string>{"SYST", "STAT"}));
    EXPECT_EQ(console.toPlainText(), "SYST\n215 UNIX Type: L8\nSTAT\n");
    // Output that comes while a line is typed does not join it.
    Type("PW", false);
    console.AppendString("Ok.", 200);
    EXPECT_EQ(console.toPlainText(), "SYST\n215 UNIX Type: L8\nSTAT\nPW\n200 Ok.\n");
}

// Each pane has its console; a pane without a console file starts empty.
TEST_F(RawTextView, EachPaneKeepsItsConsole)
{
    Type("SYST");
    console.SetBrowser(Binding(2, false));
    EXPECT_EQ(console.toPlainText(), "");
    Type("STAT");
    console.SetBrowser(Binding(1, false));
    EXPECT_EQ(console.toPlainText(), "SYST\n");
    console.DrawerWillClose();
    EXPECT_EQ(console.toPlainText(), "");
    EXPECT_TRUE(QFile::exists(QString::fromStdString(NRawTextView::ConsoleFile(1, work.path()))));
    console.SetBrowser(Binding(2, false));
    console.DrawerWillOpen();
    EXPECT_EQ(console.toPlainText(), "STAT\n");
}

// A password typed in the console stays in the view, never in its file.
TEST_F(RawTextView, TheConsoleFileKeepsNoPassword)
{
    Type("USER joe");
    Type("PASS hunter2");
    console.DrawerWillClose();
    const std::string kept = ReadTextFile(NRawTextView::ConsoleFile(1, work.path()));
    EXPECT_NE(kept.find("USER joe"), std::string::npos) << kept;
    EXPECT_NE(kept.find("PASS ********"), std::string::npos) << kept;
    EXPECT_EQ(kept.find("hunter2"), std::string::npos) << kept;
}

TEST_F(RawTextView, AnSftpConsoleTakesNoTyping)
{
    console.SetBrowser(Binding(3, true));
    Type("SYST");
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(console.toPlainText(), "");
}

// The trace hands its console lines to the console, secrets masked; they
// never reach the trace's own views.
TEST_F(RawTextView, TraceConsoleLinesGoToTheConsole)
{
    NTrace trace(work.path());
    QTextEdit pane;
    trace.SetTextField(&pane);
    trace.SetRawCmdField(&console);
    trace.AppendText("PASS hunter2", WENX_TRACE_RAWCMD);
    trace.AppendText("drwxr-xr-x 2 ftp ftp 4096 pub", WENX_TRACE_RAWCMD);
    EXPECT_EQ(console.toPlainText().toStdString(), "PASS ********drwxr-xr-x 2 ftp ftp 4096 pub");
    EXPECT_FALSE(pane.toPlainText().contains("PASS")) << pane.toPlainText().toStdString();
    EXPECT_FALSE(pane.toPlainText().contains("4096 pub"));
}

// The engine marks a console command's replies; the trace gives their codes
// to the console. Unmarked console lines (listing data) stay text, even when
// they start with digits.
TEST_F(RawTextView, MarkedTraceLinesAreRepliesWithTheirCodes)
{
    NTrace trace(work.path());
    trace.SetRawCmdField(&console);
    const std::string mark(1, kRawReplyMark);
    trace.AppendText(mark + "215 UNIX Type: L8", WENX_TRACE_RAWCMD);
    trace.AppendText(mark + "530 Please login with USER and PASS.", WENX_TRACE_RAWCMD);
    trace.AppendText("096 Dec 18 pub\r\n", WENX_TRACE_RAWCMD);
    trace.AppendText(mark + "2x5 odd", WENX_TRACE_RAWCMD);
    const QString text = console.toPlainText();
    EXPECT_EQ(text.toStdString(),
              "215 UNIX Type: L8\n530 Please login with USER and PASS.\n096 Dec 18 pub\n2x5 odd");
    auto colourAt = [&](const QString& part) {
        QTextCursor cursor(console.document());
        cursor.setPosition(static_cast<int>(text.indexOf(part)) + 1);
        return cursor.charFormat().foreground().color();
    };
    EXPECT_EQ(colourAt("215"), QColor(Qt::blue));
    EXPECT_EQ(colourAt("530"), QColor(Qt::red));
    EXPECT_EQ(colourAt("096"), QColor(Qt::blue));
}
