#pragma once
// The base of every document the document controller keeps: connection
// documents and hex documents derive from it. A document owns its windows
// (its window controllers, here top-level widgets) and answers the questions
// the application controller and the document controller ask of it.
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <cstdint>

class MyDocument : public QObject {
public:
    MyDocument();
    // Leaves the document controller.
    ~MyDocument() override;

    // Kinds: a connection document, a hex (data) document.
    virtual bool IsConnectionDocument() const { return false; }
    virtual bool IsDataDocument() const { return false; }

    // The file the document shows (empty for untitled ones).
    const QString& FilePath() const { return iFilePath; }
    void SetFilePath(const QString& path) { iFilePath = path; }

    // Hex documents: an untitled one that nobody changed may be replaced by
    // the next one opened.
    virtual bool isTransientAndCanBeReplaced() const { return false; }
    virtual void setTransient(bool) {}
    virtual void adoptWindowController(QWidget* windowController, MyDocument* fromTransientDocument);

    // Window controllers: made once by makeWindowControllers, shown by
    // showWindows. The first one is the document's main window.
    virtual void makeWindowControllers() {}
    virtual void showWindows();
    void addWindowController(QWidget* windowController);
    void removeWindowController(QWidget* windowController);
    QList<QWidget*> windowControllers() const;
    QWidget* Window() const;
    // Closes the windows, leaves the controller and deletes the document later.
    virtual void close();

    // Asked by the application controller when it quits (connection and hex
    // documents, each in turn); false keeps the document and stops the quit.
    virtual bool WindowShouldClose(bool /*quitting*/) { return true; }
    // Connection documents, when the application quits.
    virtual void SaveWindowSettings(int /*number*/) {}
    virtual void SetWindowIsClosing() {}
    virtual void Free() {}
    virtual void ThemeHasChanged(bool /*dark*/) {}
    virtual void RefreshBrowsers(uint32_t flags) { (void)flags; }
    // The web preview, cleared while the application is hidden.
    virtual bool CheckWebWindowPreview() const { return false; }
    virtual void ClearWindowPreview() {}
    virtual void FillWebWindowPreview() {}

private:
    QString iFilePath;
    QList<QPointer<QWidget>> iWindowControllers;
    bool iClosing = false;
};
