#pragma once
// NTextViewer: a window with one read-only text view that shows a text or
// the first kMaxBytes of a file (a folder listing, a log). The window is
// made on Open and forgotten when it closes.
//
//     NTextViewer viewer;
//     viewer.Open();
//     viewer.SetTitle("/srv/data");
//     viewer.SetTextFromFile("/tmp/listing", true);
//     viewer.Show();
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <string>

class QPlainTextEdit;
class QWidget;
namespace Ui {
class TextViewer;
}

class NTextViewer : public QObject {
public:
    inline static constexpr size_t kMaxBytes = 1048576;

    inline static constexpr size_t kConvertBytes = 2097152;

    NTextViewer();
    ~NTextViewer() override;
    // A viewer on the heap that deletes itself 0.1 s after its window closes.
    static NTextViewer* InitAsSelfReleased();

    // Makes the window unless it is on screen (shown or minimised).
    virtual void Open();
    // Brings the window to the front.
    virtual void Show();
    virtual bool IsOpen() const;
    virtual void SetTitle(const QString& title);
    void SetText(const QString& text);
    // The file's first kMaxBytes replace the text of target (null: the
    // viewer's own view); convert: read as UTF-8, else byte by byte (a text
    // that is no UTF-8 is read byte by byte too). A file that does not open
    // leaves the view as it was; an empty file empties it.
    bool SetTextFromFile(const std::string& path, bool convert, QPlainTextEdit* target = nullptr);
    // The decoding SetTextFromFile uses; cut: the bytes stop inside the file.
    // A conversion through the shared UTF-8 converter that fills its buffer
    // keeps what it converted; any other failure reads the bytes one by one.
    static QString DecodeText(const QByteArray& bytes, bool convert, bool cut);

    QWidget* Window() const { return iWindow.data(); }
    QPlainTextEdit* View() const;

    bool SelfReleased() const { return iSelfRelease; }

private:
    void WindowWillClose();

    bool iSelfRelease = false;
    QPointer<QWidget> iWindow;
    std::unique_ptr<Ui::TextViewer> iUi;
};
