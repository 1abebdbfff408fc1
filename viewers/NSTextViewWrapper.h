#pragma once
// NSTextViewWrapper: a plain text view that refuses every change (typing,
// paste, cut, drops), for text that must stay as it was shown: it stays
// read-only, and takes no dropped or pasted data.
#include <QPlainTextEdit>

class NSTextViewWrapper : public QPlainTextEdit {
public:
    explicit NSTextViewWrapper(QWidget* parent = nullptr);

    void insertText(const QString&) {}
    void paste() {}
    void cut() {}
    bool shouldChangeTextInRange(int, int, const QString&) const { return false; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void insertFromMimeData(const QMimeData*) override {}
    bool canInsertFromMimeData(const QMimeData*) const override { return false; }
};
