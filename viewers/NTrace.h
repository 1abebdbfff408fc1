#pragma once
// One trace: the lines a pane's protocol client writes (commands, replies,
// connection steps, failures), each with its style byte. NTrace, a text
// viewer of its own kind, shows them in its own trace window ("Trace" form)
// and in a text view of the pane when one is attached, and appends every
// line to a trace file in the cache folder, from which an attached view is
// filled again.
//
// A trace file is a run of records: two decimal digits of style, four of
// byte length, then the UTF-8 text. It is made with mkstemp (mode 0600) and
// removed with the trace. Secrets (PASS and ACCT arguments, Authorization
// headers, tokens) are masked before a line is shown or written.
//
//     NTrace trace;
//     trace.AppendText("USER joe", WENX_TRACE_COMMAND);
//     trace.Open(); trace.Show();
//
// Main thread only: lines arrive as port messages on the main thread.
#include <QPointer>
#include <QTextCharFormat>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "NTextViewer.h"

class NRawTextView;
class QTextEdit;
class QWidget;
namespace Ui {
class Trace;
}

class NTrace : public NTextViewer {
public:
    inline static constexpr int kMaxShown = 50000;
    inline static constexpr int kDropAtOnce = 2000;

    // folder: where the trace file goes; empty: the program's cache folder.
    explicit NTrace(std::string folder = {});
    ~NTrace() override;

    // The form of a trace port message: the style byte, then the text.
    void AppendText(const char* styledText);
    void AppendText(const std::string& text, int style);
    void SetStyle(int style);
    int iCurrentFormat() const { return iFormat; }

    // Attaches (or with null detaches) the pane's text view; an attached
    // view is refilled from the trace file.
    void SetTextField(QTextEdit* view);
    // The raw command console that takes the console's lines (style 98).
    void SetRawCmdField(NRawTextView* console);
    void Open() override;
    void Detach();
    void Show() override;
    bool IsOpen() const override;
    void SetTitle(const QString& title) override;
    void ReadFromFile();
    void ClearTrace();
    void CloseTraceFile();
    // Closes and removes the trace file (also at destruction).
    void Release();

    const std::string& TracePath() const { return iXRTFPath; }
    QWidget* Window() const;
    QTextEdit* WindowView() const;

    // A line with its secrets replaced by "********".
    static std::string MaskSecrets(const std::string& line);

    // One record of a trace file.
    struct Record {
        int style = 0;
        std::string text;
    };
    // Every complete record of a trace file (stops at the first cut one).
    static std::vector<Record> ReadRecords(const std::string& path);

private:
    bool LoadWindow();
    void SetTracePath();
    void AppendTextToTextField(const std::string& text, int style);
    void AppendToConsole(const std::string& raw);
    void WriteRecord(int style, const std::string& text);
    void SetEditAttributes(QTextEdit* view);
    void AppendTitleLine();
    static void SetScroller(QTextEdit* view, bool wasAtEnd);
    QString TitleLine() const;

    std::string iFolder;
    std::string iXRTFPath;
    FILE* iFileHandle = nullptr;
    int iFormat = 0;
    QTextCharFormat iAttrDict;
    int64_t iTextLength = 0;
    QPointer<QTextEdit> iAlternateEdit;
    QPointer<NRawTextView> iRawCmdField;
    QPointer<QWidget> iWindow;
    std::unique_ptr<Ui::Trace> iUi;
    QString iTitle;
};
