/*
 * Sends typed lines to a bound pane, prints the replies in colour and keeps a separate text for
 * each pane on disk. iBinding is the pane that commands go to, while iShown is the pane whose text
 * is in the view; the two differ while the drawer is closed. Refresh moves the view from one
 * pane's text to another's by saving, clearing and loading. Key presses run the history and
 * SendCurrentLine, and AppendString writes what comes back.
 */
#include "NRawTextView.h"

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>

#include <memory>

#include "NAppHelp.h"
#include "NTrace.h"

namespace {

QFont ConsoleFont(bool bold)
{
    for (const char* family : {"Courier", "DejaVu Sans Mono", "Helvetica", "DejaVu Sans"}) {
        // Qt would quietly substitute a missing family, so each name is checked first; with none
        // installed the system's fixed font is used.
        if (!QFontDatabase::hasFamily(family)) continue;
        QFont font(family, 12);
        font.setBold(bold);
        return font;
    }
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSize(12);
    font.setBold(bold);
    return font;
}

} // namespace

NRawTextView::NRawTextView(QWidget* parent) : QTextEdit(parent)
{
    setAcceptRichText(false);
    iFont.setFont(ConsoleFont(false));
    iFont.setForeground(Qt::black);
    iFontBold.setFont(ConsoleFont(true));
    iFontBold.setForeground(Qt::blue);
    iFontRed.setFont(ConsoleFont(true));
    iFontRed.setForeground(Qt::red);
    setCurrentCharFormat(iFont);
}

NRawTextView::~NRawTextView() = default;

std::string NRawTextView::ConsoleFile(uint32_t browserId, const std::string& folder)
{
    const std::string work = folder.empty() ? NAppHelp::GetZEMBWorkFolder() : folder;
    // Pane 3 with folder "/w" gives "/w/RAWCMDS/Brws3Raw".
    return work + "/RAWCMDS/Brws" + std::to_string(browserId) + "Raw";
}

std::optional<uint32_t> NRawTextView::Browser() const
{
    return iBinding ? std::optional<uint32_t>(iBinding->browserId) : std::nullopt;
}

void NRawTextView::SetBrowser(std::optional<SBinding> binding)
{
    const std::optional<uint32_t> id = binding ? std::optional<uint32_t>(binding->browserId) : std::nullopt;
    // Refresh saves by iShown, not by iBinding, so the old pane's text still goes to its own file
    // here. With the drawer closed, loading waits for DrawerWillOpen.
    if (iIsDisplayed && id != iShown) Refresh(id);
    iBinding = std::move(binding);
    setReadOnly(iBinding && iBinding->sftp);
}

void NRawTextView::Save()
{
    if (!iShown) return;
    const QString path = QString::fromStdString(ConsoleFile(*iShown, iWorkFolder));
    QDir().mkpath(QFileInfo(path).path());
    // Passwords and accounts typed in the console are not kept on disk.
    std::unique_ptr<QTextDocument> kept(document()->clone());
    // The masking works on the copy, so the text on screen keeps what was typed. Blocks that need
    // no mask are skipped and keep their colours.
    for (QTextBlock block = kept->begin(); block.isValid(); block = block.next()) {
        const std::string line = block.text().toStdString();
        const std::string masked = NTrace::MaskSecrets(line);
        if (masked == line) continue;
        QTextCursor cursor(block);
        cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        cursor.insertText(QString::fromStdString(masked));
    }
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write(kept->toHtml().toUtf8());
}

void NRawTextView::Refresh(std::optional<uint32_t> browserId)
{
    if (iShown && iShown != browserId) Save();
    clear();
    setCurrentCharFormat(iFont);
    if (browserId) {
        QFile file(QString::fromStdString(ConsoleFile(*browserId, iWorkFolder)));
        if (file.open(QIODevice::ReadOnly)) setHtml(QString::fromUtf8(file.readAll()));
    }
    iShown = browserId;
    moveCursor(QTextCursor::End);
    // Loading HTML and moving the caret can change the typing format, so it is set again.
    setCurrentCharFormat(iFont);
    ensureCursorVisible();
}

void NRawTextView::DrawerWillOpen()
{
    iIsDisplayed = true;
    Refresh(Browser());
    setFocus();
}

void NRawTextView::DrawerWillClose()
{
    iIsDisplayed = false;
    // Saves the shown text and empties the view; iBinding stays, so reopening loads the same pane.
    Refresh(std::nullopt);
}

void NRawTextView::AppendString(const std::string& text, int code)
{
    // Code 530 with "Denied" gives "530 Denied", in red as it is above 499.
    const QString shown = code == -1 ? QString::fromStdString(text)
                                     : QString("%1 %2").arg(code).arg(QString::fromStdString(text));
    QTextCursor cursor = textCursor();
    cursor.clearSelection();
    // A reply stands on a line of its own, so that the next command is typed
    // on a fresh line and sent without the reply's text.
    if (code >= 0 && !cursor.block().text().isEmpty()) cursor.insertText("\n", iFont);
    // CR LF goes first, or each pair would turn into two line breaks.
    cursor.insertText(QString(shown).replace("\r\n", "\n").replace('\r', '\n'),
                      code > 499 ? iFontRed : iFontBold);
    if (code >= 0) cursor.insertText("\n", iFont);
    setTextCursor(cursor);
    setCurrentCharFormat(iFont);
    ensureCursorVisible();
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

QTextCursor NRawTextView::CurrentLine() const
{
    // A line here is a whole text block, so a command wrapped over several rows is taken as one.
    QTextCursor cursor = textCursor();
    cursor.clearSelection();
    cursor.movePosition(QTextCursor::StartOfBlock);
    cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    return cursor;
}

void NRawTextView::ReplaceCurrentLine(const QString& text)
{
    QTextCursor line = CurrentLine();
    line.insertText(text, iFont);
    setTextCursor(line);
}

void NRawTextView::SendCurrentLine()
{
    QTextCursor cursor = textCursor();
    cursor.movePosition(QTextCursor::EndOfBlock);
    // The caret goes to the end so that the break keyPressEvent adds follows the command and does
    // not split it.
    setTextCursor(cursor);
    const QString line = cursor.block().text();
    if (line.isEmpty()) return;
    iLastCmd = line.toStdString();
    iLastCmds.push_back(line);
    while (iLastCmds.size() > static_cast<size_t>(kHistory))
        iLastCmds.erase(iLastCmds.begin());
    // One past the newest entry, so the next Up recalls that one; after a sixth command the oldest
    // is gone and this is 5.
    iCurrentHistoryCmd = static_cast<int>(iLastCmds.size());
    if (iBinding && iBinding->send) iBinding->send(iLastCmd);
}

void NRawTextView::keyPressEvent(QKeyEvent* event)
{
    const int count = static_cast<int>(iLastCmds.size());
    switch (event->key()) {
    case Qt::Key_Up:
        if (iCurrentHistoryCmd > 0) ReplaceCurrentLine(iLastCmds[--iCurrentHistoryCmd]);
        return;
    case Qt::Key_Down:
        if (iCurrentHistoryCmd < count) {
            ++iCurrentHistoryCmd;
            ReplaceCurrentLine(iCurrentHistoryCmd < count ? iLastCmds[iCurrentHistoryCmd] : QString());
        }
        return;
    case Qt::Key_Tab:
        if (iBinding && iBinding->tab) iBinding->tab();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (isReadOnly()) return;
        SendCurrentLine();
        textCursor().insertText("\n", iFont);
        return;
    default:
        QTextEdit::keyPressEvent(event);
    }
}
