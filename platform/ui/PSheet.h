#pragma once
// Window-modal sheets. A window shows at most one sheet at a time; a sheet
// begun while another is up waits in that window's queue and opens when the
// ones before it have ended.
//
//   auto* sheet = new MySheet(window);          // a PSheet (a QDialog)
//   sheet->BeginSheet(window, [](int code) { ... });
//   ... a button of the sheet calls EndSheet(1) ...
//
// Any QDialog (a message box, say) can join the queue through
// PSheetQueue::Begin. The end handler runs once, with the code the dialog
// finished with (QDialog::done); a dialog destroyed before it finished ends
// with code 2, and so does every sheet still owed an answer when its window
// is destroyed. An end handler that deletes its dialog uses deleteLater.
// Main thread only.
#include <QDialog>
#include <QPointer>

#include <deque>
#include <functional>

class PSheetQueue : public QObject {
public:
    using EndHandler = std::function<void(int code)>;

    // Queues dialog as a sheet of window (its top-level window is used);
    // opens it at once when the window shows no sheet. Without a window the
    // dialog opens application-modal at once.
    static void Begin(QWidget* window, QDialog* dialog, EndHandler onEnd);
    // True while window shows a sheet; Waiting counts the sheets behind it.
    static bool HasSheet(QWidget* window);
    static int Waiting(QWidget* window);
    // The sheet window shows, or null.
    static QDialog* Current(QWidget* window);

private:
    struct SEntry {
        QPointer<QDialog> dialog;
        EndHandler onEnd;
    };

    explicit PSheetQueue(QWidget* window);
    ~PSheetQueue() override;
    static PSheetQueue* Of(QWidget* window, bool create);
    void ShowNext();
    void Ended(QDialog* dialog, int code);

    QWidget* iWindow;
    std::deque<SEntry> iWaiting;
    SEntry iShown;
    bool iShowing = false;
};

class PSheet : public QDialog {
public:
    explicit PSheet(QWidget* parent = nullptr);

    // Begins this dialog as a sheet of window (see PSheetQueue).
    void BeginSheet(QWidget* window, PSheetQueue::EndHandler onEnd);
    // Ends the sheet with code: hides it and calls the end handler.
    void EndSheet(int code) { done(code); }
};
