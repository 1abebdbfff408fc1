#pragma once
// NRawTextView: the raw command console of the connection window's drawer.
// A typed line is sent on Return to the bound pane's client; Up and Down
// recall the last five commands; replies come back through AppendString
// (blue, red for codes of 500 and above). Each pane's console text is kept
// in its own file ("RAWCMDS/Brws%dRaw" in the work folder, as HTML), so that
// switching panes switches consoles. A console of an SFTP pane is read-only.
//
//   console.SetBrowser(NRawTextView::SBinding{pane->BrowserId(), sftp, send, tab});
//   console.DrawerWillOpen();
//   console.AppendString("215 UNIX Type: L8", -1);
#include <QTextCharFormat>
#include <QTextEdit>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class NRawTextView : public QTextEdit {
public:
    inline static constexpr int kHistory = 5;
    struct SBinding {
        uint32_t browserId = 0;
        bool sftp = false;
        std::function<void(const std::string& line)> send; // runs the raw command on the pane
        std::function<void()> tab;                         // the opposite pane takes the keys
    };

    explicit NRawTextView(QWidget* parent = nullptr);
    ~NRawTextView() override;

    // Binds the console to a pane (none: to nothing); while the drawer is
    // open, a new pane's console replaces the shown one.
    void SetBrowser(std::optional<SBinding> binding);
    // Console output at the caret: code -1 the text as it is, otherwise
    // "%d %s" on a line of its own.
    void AppendString(const std::string& text, int code);
    // Saves the bound pane's console and shows that of browserId (none:
    // empty); a pane without a console file starts empty.
    void Refresh(std::optional<uint32_t> browserId);
    void DrawerWillOpen();
    void DrawerWillClose();
    bool IsDisplayed() const { return iIsDisplayed; }

    const std::string& LastCmd() const { return iLastCmd; }
    const std::vector<QString>& History() const { return iLastCmds; }
    std::optional<uint32_t> Browser() const;
    // The console file of a pane; folder: where "RAWCMDS" is (the work folder).
    static std::string ConsoleFile(uint32_t browserId, const std::string& folder = {});
    void SetWorkFolder(std::string folder) { iWorkFolder = std::move(folder); }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Selects the line that holds the caret (without its line break).
    QTextCursor CurrentLine() const;
    void ReplaceCurrentLine(const QString& text);
    void SendCurrentLine();
    void Save();

    std::optional<SBinding> iBinding;
    std::optional<uint32_t> iShown; // the pane whose console the text is
    bool iIsDisplayed = false;
    std::string iLastCmd;
    std::vector<QString> iLastCmds;
    int iCurrentHistoryCmd = -1;
    QTextCharFormat iFont, iFontBold, iFontRed;
    std::string iWorkFolder;
};
