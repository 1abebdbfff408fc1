/*
 * Shows styled lines in a trace window, an embedded pane or both, and records them in a temporary
 * file so that a view opened later can be filled. AppendText is the entry: it sends raw command
 * lines to the console, and masks secrets in other lines before they reach the views or
 * WriteRecord. ReadRecords reads the file back for Open and ReadFromFile. iFormat and iAttrDict
 * hold the current style and its attributes, so code that needs a fresh set puts iFormat to 0
 * first. Release closes and deletes the file.
 */
#include "viewers/NTrace.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QDateTime>
#include <QFontDatabase>
#include <QLocale>
#include <QPalette>
#include <QPushButton>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextEdit>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "Localization.h"
#include "NAppHelp.h"
#include "NRawTextView.h"
#include "TraceStyles.h"
#include "XdgFolders.h"
#include "platform/ui/PWindowPlace.h"
#include "ui_Trace.h"

namespace {

// The length is fixed, so the mask does not tell how long the hidden value was.
const char* const kMask = "********";

QFont FontOf(const char* family, const char* fallback, bool bold, bool italic)
{
    const QStringList families = QFontDatabase::families();
    QFont font(families.contains(QString::fromLatin1(family)) ? QString::fromLatin1(family)
                                                              : QString::fromLatin1(fallback),
               12);
    if (std::strstr(family, "Courier")) font.setStyleHint(QFont::TypeWriter);
    font.setBold(bold);
    font.setItalic(italic);
    return font;
}

QColor Rgb(double r, double g, double b)
{
    return QColor::fromRgbF(float(r), float(g), float(b), 1.0f);
}

bool StartsWithNoCase(const std::string& text, size_t at, const char* word)
{
    const size_t n = std::strlen(word);
    return text.size() >= at + n && strncasecmp(text.c_str() + at, word, n) == 0;
}

// Replaces the value that follows each occurrence of key (case ignored) up
// to the next character in stops.
void MaskAfter(std::string& line, const char* key, const char* stops)
{
    const size_t n = std::strlen(key);
    size_t from = 0;
    while (true) {
        auto it =
            std::search(line.begin() + static_cast<long>(from), line.end(), key, key + n,
                        [](char a, char b) { return std::tolower(uint8_t(a)) == std::tolower(uint8_t(b)); });
        if (it == line.end()) return;
        // With key "access_token=" and line "access_token=abc&x=1", start is 13 and end 16; the
        // value becomes eight asterisks and the search goes on at 21.
        const size_t start = static_cast<size_t>(it - line.begin()) + n;
        size_t end = line.find_first_of(stops, start);
        if (end == std::string::npos) end = line.size();
        // An empty value gets no mask, and one that is already masked is left as it is.
        if (end > start && line.compare(start, end - start, kMask) != 0)
            line.replace(start, end - start, kMask);
        from = start + std::strlen(kMask);
        if (from >= line.size()) return;
    }
}

} // namespace

NTrace::NTrace(std::string folder) : iFolder(std::move(folder))
{
    SetTracePath();
}

NTrace::~NTrace()
{
    Release();
    delete iWindow.data();
}

void NTrace::SetTracePath()
{
    const std::string folder =
        iFolder.empty() ? tarvo::foundation::XdgFolders::ProductCacheFolder() : iFolder;
    std::error_code ec;
    if (folder.empty() || !std::filesystem::is_directory(folder, ec))
        return; // no file: lines are still shown
    std::string pattern = folder + "/trace.XXXXXX";
    // mkstemp replaces the X characters in pattern with a unique ending and creates the file; just
    // the name is kept, and AppendText opens it with the first recorded line.
    const int fd = mkstemp(pattern.data());
    if (fd < 0) return;
    fchmod(fd, 0600);
    close(fd);
    iXRTFPath = pattern;
}

std::string NTrace::MaskSecrets(const std::string& input)
{
    std::string line = input;
    size_t at = line.find_first_not_of(" \t");
    if (at == std::string::npos) return line;
    // A command line: PASS and ACCT keep their verb only.
    for (const char* verb : {"PASS", "ACCT"}) {
        // The verb must end the line or be followed by a blank, so "PASSWORD x" is not taken for
        // PASS.
        if (StartsWithNoCase(line, at, verb) &&
            (line.size() == at + 4 || line[at + 4] == ' ' || line[at + 4] == '\t')) {
            // "PASS abc" becomes "PASS ********", while "PASS" alone, with or without one blank
            // after it, stays as it is.
            if (line.size() > at + 5) line = line.substr(0, at + 4) + " " + kMask;
            return line;
        }
    }
    // HTTP headers hide their whole value; tokens in addresses, forms and
    // JSON bodies hide theirs.
    for (const char* header : {"authorization:", "x-amz-security-token:", "cookie:"})
        MaskAfter(line, header, "\r\n");
    // Keys are found anywhere in the line, so "error_code=5" is masked through "code=" too; a
    // value ends at an ampersand, a quote, a space or a line break.
    for (const char* key : {"access_token=", "refresh_token=", "id_token=", "client_secret=", "password=",
                            "code=", "X-Amz-Signature=", "X-Amz-Security-Token="})
        MaskAfter(line, key, "&\" \r\n");
    for (const char* key :
         {"\"access_token\":\"", "\"refresh_token\":\"", "\"id_token\":\"", "\"access_token\": \"",
          "\"refresh_token\": \"", "\"id_token\": \"", "\"client_secret\":\"", "\"password\":\""})
        MaskAfter(line, key, "\"");
    return line;
}

void NTrace::AppendText(const char* styledText)
{
    // The first byte is the style and the rest the text, so fewer than two bytes hold no line to
    // show.
    if (!styledText || std::strlen(styledText) < 2) return;
    AppendText(std::string(styledText + 1), static_cast<unsigned char>(styledText[0]));
}

void NTrace::SetRawCmdField(NRawTextView* console)
{
    iRawCmdField = console;
}

void NTrace::AppendToConsole(const std::string& raw)
{
    // A marked reply: "%d %s" after the mark; its code picks the colour.
    const bool reply = raw.size() >= 4 && raw[0] == kRawReplyMark && std::isdigit((unsigned char)raw[1]) &&
                       std::isdigit((unsigned char)raw[2]) && std::isdigit((unsigned char)raw[3]) &&
                       (raw.size() == 4 || raw[4] == ' ');
    // Text without the mark, or with a mark but no code behind it, goes out without a code and
    // with the mark removed.
    if (!reply) {
        iRawCmdField->AppendString(MaskSecrets(raw[0] == kRawReplyMark ? raw.substr(1) : raw), -1);
        return;
    }
    // For the mark followed by "230 Logged in", the code is 230 and the text starts at index 5.
    const std::string text = raw.size() > 5 ? raw.substr(5) : std::string();
    iRawCmdField->AppendString(MaskSecrets(text), std::stoi(raw.substr(1, 3)));
}

void NTrace::AppendText(const std::string& raw, int style)
{
    if (raw.empty()) return;
    // The raw command console's own lines go to the console only.
    if (style == WENX_TRACE_RAWCMD) {
        if (iRawCmdField) AppendToConsole(raw);
        return;
    }
    // Masking once here covers both the views and the file.
    const std::string text = MaskSecrets(raw);
    const bool shown = IsOpen() || iAlternateEdit;
    std::string stamp;
    if (style == WENX_TRACE_CONNECT) {
        stamp = QLocale().toString(QDateTime::currentDateTime(), QLocale::ShortFormat).toStdString() + ": ";
        if (shown) AppendTextToTextField(stamp, WENX_TRACE_CONNECT);
    }
    if (shown) AppendTextToTextField(text, style);
    if (iXRTFPath.empty()) return;
    // The file is opened with the first line to record. Append mode lets recording go on behind
    // the old records after CloseTraceFile has run.
    if (!iFileHandle) {
        iFileHandle = std::fopen(iXRTFPath.c_str(), "a+b");
        if (!iFileHandle) return;
        fchmod(fileno(iFileHandle), 0600);
    }
    // The time stamp gets a record of its own, which ReadFromFile joins to the next line and Open
    // leaves out.
    if (!stamp.empty()) WriteRecord(WENX_TRACE_CONNECT, stamp);
    WriteRecord(style, text);
    iTextLength += static_cast<int64_t>(text.size());
}

void NTrace::WriteRecord(int style, const std::string& text)
{
    // A line longer than the length field can state goes as several records.
    const unsigned written = style > 99 ? 1u : static_cast<unsigned>(style);
    // Text of 12000 bytes gives records of 9999 and 2001 bytes; empty text gives one record of
    // length 0.
    for (size_t at = 0; at < text.size() || (at == 0 && text.empty()); at += 9999) {
        const std::string piece = text.substr(at, 9999);
        // Style 3 with "hello" is written as "030005hello". The style field has two digits, which
        // is why a style above 99 was turned into 1.
        std::fprintf(iFileHandle, "%02u%04u", written, static_cast<unsigned>(piece.size()));
        std::fwrite(piece.data(), 1, piece.size(), iFileHandle);
        if (text.empty()) break;
    }
    // Open reads the file through a second handle while this one may still be open, so the data
    // must leave the buffer now.
    std::fflush(iFileHandle);
}

void NTrace::SetStyle(int style)
{
    if (style == iFormat) return;
    iFormat = style;
    const bool dark = NAppHelp::DarkModeQuick();
    const QColor label = QApplication::palette().color(QPalette::WindowText);
    // The fonts are made once, as FontOf lists the installed families each time it runs.
    static const QFont font = FontOf("Courier", "Helvetica", false, false);
    static const QFont bold = FontOf("Courier", "Helvetica", true, false);
    static const QFont big = FontOf("Helvetica", "Courier", true, false);
    static const QFont error = FontOf("Helvetica", "Courier", false, true);
    QColor colour;
    QFont chosen;
    switch (style) {
    case WENX_TRACE_REPLY:
        colour = label;
        chosen = font;
        break;
    case WENX_TRACE_SUCCESS:
        colour = dark ? Rgb(0.33, 0.65, 0.98) : Rgb(0.11, 0.0, 0.81);
        chosen = font;
        break;
    case WENX_TRACE_COMMAND:
        colour = label;
        chosen = bold;
        break;
    case WENX_TRACE_CONNECT:
        colour = dark ? Rgb(0.57, 0.83, 0.38) : Rgb(0.0, 0.39, 0.0);
        chosen = big;
        break;
    case WENX_TRACE_INFO:
    case WENX_TRACE_ERROR:
        colour = dark ? Rgb(0.46, 0.71, 0.57) : Rgb(0.0, 0.39, 0.0);
        chosen = error;
        break;
    case WENX_TRACE_FAILURE:
        colour = dark ? Rgb(0.99, 0.33, 0.36) : QColor(Qt::red);
        chosen = font;
        break;
    case WENX_TRACE_HIGHLIGHT:
        colour = dark ? QColor(Qt::lightGray) : QColor(Qt::darkGray);
        chosen = font;
        break;
    default:
        return; // other styles keep the attributes
    }
    iAttrDict.setForeground(colour);
    iAttrDict.setFont(chosen);
}

void NTrace::AppendTextToTextField(const std::string& text, int style)
{
    QTextEdit* window = WindowView();
    iTextLength = window ? window->document()->characterCount() : 0;
    SetStyle(style);
    const QString line = QString::fromUtf8(text.data(), static_cast<int>(text.size()));
    if (line.isEmpty()) return;
    for (QTextEdit* view : {window, iAlternateEdit.data()}) {
        if (!view) continue;
        QScrollBar* bar = view->verticalScrollBar();
        // Taken before the insertion, because the new line raises the maximum and the view would
        // no longer count as being at its end.
        const bool atEnd = bar->value() >= bar->maximum();
        if (window && window->document()->characterCount() > kMaxShown) {
            QTextCursor front(view->document());
            front.movePosition(QTextCursor::Start);
            front.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor, kDropAtOnce);
            front.removeSelectedText();
        }
        QTextCursor cursor(view->document());
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(line.endsWith('\n') ? line : line + '\n', iAttrDict);
        SetScroller(view, atEnd);
    }
    iTextLength = window ? window->document()->characterCount()
                         : (iAlternateEdit ? iAlternateEdit->document()->characterCount() : 0);
}

void NTrace::SetScroller(QTextEdit* view, bool wasAtEnd)
{
    // A reader who has scrolled up keeps the place; a view that stood at its end follows the new
    // text.
    if (view && wasAtEnd) view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
}

void NTrace::SetEditAttributes(QTextEdit* view)
{
    view->setReadOnly(true);
    view->setLineWrapMode(QTextEdit::NoWrap);
    view->setAcceptRichText(false);
    view->setFont(FontOf("Courier", "Helvetica", false, false));
}

QString NTrace::TitleLine() const
{
    QString format = QString::fromStdString(PLocalization::LookupUTF8("MainTitleVer"));
    // An empty result or the key itself is taken as no translation, and a built-in format is used.
    if (format.isEmpty() || format == QLatin1String("MainTitleVer")) format = QStringLiteral("Tarvo FTP %@");
    const QString version = QCoreApplication::applicationVersion();
    return format.replace(QLatin1String("%@"), version.isEmpty() ? QStringLiteral("1.0") : version);
}

void NTrace::AppendTitleLine()
{
    // The title line is shown, never recorded.
    iFormat = 0;
    AppendTextToTextField(TitleLine().toStdString(), WENX_TRACE_REPLY);
}

void NTrace::SetTextField(QTextEdit* view)
{
    // Set before ReadFromFile, which fills this pane; null just detaches the old one.
    iAlternateEdit = view;
    if (!view) return;
    SetEditAttributes(view);
    view->clear();
    // Closing hides the window, and LoadWindow keeps using the same one later.
    if (iWindow) iWindow->close();
    ReadFromFile();
    SetScroller(view, true);
}

void NTrace::ReadFromFile()
{
    iTextLength = 0;
    AppendTitleLine();
    // Closing writes out what is buffered; the next recorded line opens the file again.
    CloseTraceFile();
    if (!iAlternateEdit || iXRTFPath.empty()) return;
    const std::vector<Record> records = ReadRecords(iXRTFPath);
    if (records.empty()) return;
    iAlternateEdit->clear();
    const int keep = iFormat;
    for (const Record& r : records) {
        iFormat = 0;
        SetStyle(r.style);
        const QString text = QString::fromUtf8(r.text.data(), static_cast<int>(r.text.size()));
        if (text.isEmpty()) continue;
        QTextCursor cursor(iAlternateEdit->document());
        cursor.movePosition(QTextCursor::End);
        // A time stamp stands on the line of the connection step that follows it.
        const bool stamp = r.style == WENX_TRACE_CONNECT && text.endsWith(QLatin1String(": "));
        cursor.insertText(stamp ? text : text + '\n', iAttrDict);
    }
    iFormat = keep;
    SetScroller(iAlternateEdit, true);
}

std::vector<NTrace::Record> NTrace::ReadRecords(const std::string& path)
{
    std::vector<Record> out;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return out;
    char header[7] = {};
    // "030005" means style 3 and five bytes of text. A bad header or a text shorter than stated
    // ends the reading, and the records before it are returned.
    while (std::fread(header, 1, 6, f) == 6) {
        auto number = [](const char* p, int n, int& value) {
            value = 0;
            for (int i = 0; i < n; ++i) {
                if (!std::isdigit(uint8_t(p[i]))) return false;
                value = value * 10 + (p[i] - '0');
            }
            return true;
        };
        Record r;
        int length = 0;
        if (!number(header, 2, r.style) || !number(header + 2, 4, length)) break;
        r.text.resize(static_cast<size_t>(length));
        if (length > 0 && std::fread(r.text.data(), 1, r.text.size(), f) != r.text.size()) break;
        out.push_back(std::move(r));
    }
    std::fclose(f);
    return out;
}

bool NTrace::LoadWindow()
{
    if (iWindow) return true;
    auto* window = new QWidget(nullptr, Qt::Window);
    iUi = std::make_unique<Ui::Trace>();
    iUi->setupUi(window);
    window->setObjectName(QStringLiteral("TraceWindow"));
    if (!iTitle.isEmpty()) window->setWindowTitle(iTitle);
    SetEditAttributes(iUi->iEdit);
    connect(iUi->iClearBtn, &QPushButton::clicked, this, [this] { ClearTrace(); });
    iWindow = window;
    iFormat = 0;
    return true;
}

void NTrace::Open()
{
    if (IsOpen()) return;
    LoadWindow();
    // The pane is set aside so that the replay reaches the window alone and repeats no lines in
    // the pane.
    QPointer<QTextEdit> pane = iAlternateEdit;
    iAlternateEdit = nullptr;
    iUi->iEdit->clear();
    // The window shows what this run recorded so far, then follows new lines.
    AppendTitleLine();
    const std::vector<Record> records = iXRTFPath.empty() ? std::vector<Record>{} : ReadRecords(iXRTFPath);
    for (const Record& r : records) {
        const bool stamp = r.style == WENX_TRACE_CONNECT && r.text.size() > 2 &&
                           r.text.compare(r.text.size() - 2, 2, ": ") == 0;
        // AppendTextToTextField ends each line with a break, so a stamp would stand alone.
        if (stamp) continue;
        AppendTextToTextField(r.text, r.style);
    }
    iAlternateEdit = pane;
}

void NTrace::Detach()
{
    if (!IsOpen()) {
        LoadWindow();
        // The pane's text is copied without its colours. As the window now exists, Show does not
        // call Open, which would replace the copy.
        if (iAlternateEdit) iUi->iEdit->setPlainText(iAlternateEdit->toPlainText());
    }
    Show();
}

void NTrace::Show()
{
    // Open fills the window but does not show it; that is left to the next call.
    if (!iWindow) Open();
    PWindowPlace::BringForward(iWindow);
}

bool NTrace::IsOpen() const
{
    // A window that was closed may still exist but counts as not open.
    return iWindow && (iWindow->isVisible() || iWindow->isMinimized());
}

void NTrace::SetTitle(const QString& title)
{
    iTitle = title;
    if (iWindow) iWindow->setWindowTitle(title);
}

void NTrace::ClearTrace()
{
    // The views are emptied but the file is not, so its records come back when it is next
    // replayed.
    for (QTextEdit* view : {WindowView(), iAlternateEdit.data()})
        if (view) view->clear();
    iTextLength = 0;
    AppendTitleLine();
}

void NTrace::CloseTraceFile()
{
    if (iFileHandle) std::fclose(iFileHandle);
    // AppendText takes null as the sign to open the file again, and a second close does nothing.
    iFileHandle = nullptr;
}

void NTrace::Release()
{
    CloseTraceFile();
    if (!iXRTFPath.empty()) ::unlink(iXRTFPath.c_str());
    // With the path empty, later lines can be shown but are no longer recorded.
    iXRTFPath.clear();
}

QWidget* NTrace::Window() const
{
    return iWindow.data();
}

QTextEdit* NTrace::WindowView() const
{
    return iWindow && iUi ? iUi->iEdit : nullptr;
}
