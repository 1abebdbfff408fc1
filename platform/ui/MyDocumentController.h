#pragma once
// The one document controller: it creates, opens and keeps the documents of
// the application (connection documents and hex documents), in the order of
// their windows (the most recently active first).
//
// Adjustments to plain opening: the open panel shows everything (hidden
// files too), only regular files and folders enter the recent documents, an
// unchanged untitled hex document is replaced by the next hex document
// opened, and displaying and replacing always happen on the main thread.
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>

#include "MyDocument.h"

class QFileDialog;

namespace tarvo::foundation {
class UserDefaults;
}

class MyDocumentController : public QObject {
public:
    using DocumentMaker = std::function<MyDocument*()>;
    // Makes a document of a file; null with a reason when it cannot be read.
    using FileDocumentMaker = std::function<MyDocument*(const QString& path, QString* error)>;
    using OpenHandler = std::function<void(MyDocument* document, bool alreadyOpen, const QString& error)>;

    static MyDocumentController& Shared();

    // What new untitled documents (connection windows) and opened files
    // become. The connection window's subsystem installs its own makers.
    void SetUntitledDocumentMaker(DocumentMaker maker) { iUntitledMaker = std::move(maker); }
    void SetFileDocumentMaker(FileDocumentMaker maker) { iFileMaker = std::move(maker); }

    // The documents, the most recently active window first.
    QList<MyDocument*> documents() const;
    void addDocument(MyDocument* document);
    void removeDocument(MyDocument* document);
    // Moves the document to the front of the window order.
    void noteDocumentActivated(MyDocument* document);

    // A new untitled document, displayed: newDocument is the menu command.
    MyDocument* newDocument();
    MyDocument* openUntitledDocumentAndDisplay(bool display, QString* error = nullptr);
    // The one open document when it is an unchanged untitled hex document.
    MyDocument* transientDocumentToReplace() const;
    // Opens a file (a document already open on it answers with the flag).
    void openDocumentWithContentsOfURL(const QString& path, bool display, const OpenHandler& handler);
    // Hands the windows of old over to new and closes old (main thread; a
    // call from another thread runs there and waits).
    void replaceTransientDocument(MyDocument* oldDocument, MyDocument* newDocument);
    // Makes the document's windows and shows them (main thread, as above).
    void displayDocument(MyDocument* document);

    // Recent documents: regular files and folders (a link counts as what it
    // points to), or paths whose status cannot be read.
    void noteNewRecentDocumentURL(const QString& path);
    const QStringList& RecentDocumentURLs() const { return iRecent; }
    void ClearRecentDocuments() { iRecent.clear(); }

    // Sets up an open panel: every file shown, hidden ones too; links
    // resolved only when the user default "ResolveAliases" is set.
    static void ConfigureOpenPanel(QFileDialog& panel, tarvo::foundation::UserDefaults& defaults);
    void beginOpenPanel(QFileDialog& panel, const std::function<void(const QStringList& paths)>& handler);

private:
    MyDocumentController();
    void RunOnMainThread(const std::function<void()>& call);

    QList<QPointer<MyDocument>> iDocuments; // front first
    DocumentMaker iUntitledMaker;
    FileDocumentMaker iFileMaker;
    QStringList iRecent;
};
