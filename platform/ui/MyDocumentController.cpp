/*
 * Keeps the open documents in window order and opens, displays and replaces them through the
 * installed makers. Opening a file first looks for a document already on that path, then makes
 * one, adds it to the list and may let it take over the windows of a lone transient document. The
 * list holds weak pointers, so a destroyed document drops out of documents() by itself. Work on
 * windows goes through RunOnMainThread.
 */
#include "MyDocumentController.h"

#include <sys/stat.h>

#include <QApplication>
#include <QFileDialog>
#include <QWindow>

#include "MainDispatcher.h"
#include "UserDefaults.h"

using tarvo::foundation::MainDispatcher;

MyDocumentController& MyDocumentController::Shared()
{
    static MyDocumentController* shared = new MyDocumentController;
    return *shared;
}

MyDocumentController::MyDocumentController()
{
    // The window order: the document whose window became active moves to
    // the front.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::focusWindowChanged, this, [this](QWindow* window) {
            // The focus window is null while no window of the application has the focus; the order
            // then stays as it was.
            if (!window) return;
            for (MyDocument* doc : documents())
                for (QWidget* w : doc->windowControllers())
                    if (w->windowHandle() == window) {
                        noteDocumentActivated(doc);
                        return;
                    }
        });
    }
}

QList<MyDocument*> MyDocumentController::documents() const
{
    QList<MyDocument*> list;
    for (const QPointer<MyDocument>& d : iDocuments)
        if (d) list.append(d);
    return list;
}

void MyDocumentController::addDocument(MyDocument* document)
{
    if (document && !iDocuments.contains(document)) iDocuments.prepend(document);
}

void MyDocumentController::removeDocument(MyDocument* document)
{
    iDocuments.removeAll(document);
}

void MyDocumentController::noteDocumentActivated(MyDocument* document)
{
    // A document that is not in the list is not added here. With A, B, C in the list, activating C
    // gives C, A, B.
    if (iDocuments.removeAll(document) > 0) iDocuments.prepend(document);
}

MyDocument* MyDocumentController::newDocument()
{
    return openUntitledDocumentAndDisplay(true);
}

MyDocument* MyDocumentController::openUntitledDocumentAndDisplay(bool display, QString* error)
{
    MyDocument* doc = iUntitledMaker ? iUntitledMaker() : nullptr;
    if (!doc) {
        if (error) *error = QStringLiteral("No document could be made.");
        return nullptr;
    }
    if (doc->IsDataDocument()) doc->setTransient(true);
    addDocument(doc);
    if (display) displayDocument(doc);
    return doc;
}

MyDocument* MyDocumentController::transientDocumentToReplace() const
{
    const QList<MyDocument*> docs = documents();
    if (docs.size() == 1 && docs.first()->isTransientAndCanBeReplaced()) return docs.first();
    return nullptr;
}

void MyDocumentController::openDocumentWithContentsOfURL(const QString& path, bool display,
                                                         const OpenHandler& handler)
{
    // Looked up before the new document is added: after addDocument there would be two documents
    // and the lone one would no longer qualify. The weak pointer covers its destruction while the
    // file is being opened.
    QPointer<MyDocument> transient = transientDocumentToReplace();
    for (MyDocument* doc : documents()) {
        // An empty path matches no open document, so it cannot pick one that has no file yet.
        if (!path.isEmpty() && doc->FilePath() == path) {
            if (display) displayDocument(doc);
            if (handler) handler(doc, true, {});
            return;
        }
    }
    QString error;
    MyDocument* doc = iFileMaker ? iFileMaker(path, &error) : nullptr;
    if (!doc) {
        // The maker's own reason wins; this text also serves when no maker is installed.
        if (error.isEmpty()) error = QStringLiteral("The file \"%1\" could not be opened.").arg(path);
        if (handler) handler(nullptr, false, error);
        return;
    }
    if (doc->FilePath().isEmpty()) doc->SetFilePath(path);
    addDocument(doc);
    noteNewRecentDocumentURL(path);
    if (doc->IsDataDocument() && transient && transient != doc) {
        transient->setTransient(false);
        replaceTransientDocument(transient, doc);
    }
    if (display) displayDocument(doc);
    if (handler) handler(doc, false, {});
}

void MyDocumentController::RunOnMainThread(const std::function<void()>& call)
{
    // Without an installed dispatcher the call runs on the calling thread.
    MainDispatcher* dispatcher = MainDispatcher::Installed();
    if (!dispatcher || dispatcher->IsMainThread())
        call();
    else
        dispatcher->RunAndWait(call);
}

void MyDocumentController::replaceTransientDocument(MyDocument* oldDocument, MyDocument* newDocument)
{
    RunOnMainThread([=] {
        if (!oldDocument || !newDocument) return;
        // A copy of the list, because the loop takes windows away from the old document. Each
        // window joins the new document before it leaves the old one, and the old one is closed
        // only after the last window was handed over.
        const QList<QWidget*> controllers = oldDocument->windowControllers();
        for (QWidget* wc : controllers) {
            newDocument->addWindowController(wc);
            oldDocument->removeWindowController(wc);
            newDocument->adoptWindowController(wc, oldDocument);
        }
        oldDocument->close();
    });
}

void MyDocumentController::displayDocument(MyDocument* document)
{
    RunOnMainThread([=] {
        if (!document) return;
        document->makeWindowControllers();
        document->showWindows();
    });
}

void MyDocumentController::noteNewRecentDocumentURL(const QString& path)
{
    struct stat st;
    const QByteArray local = QFile::encodeName(path);
    if (stat(local.constData(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))
        return; // devices, pipes and sockets stay out
    // Taking the path out first keeps it in the list once, at the front.
    iRecent.removeAll(path);
    iRecent.prepend(path);
}

void MyDocumentController::ConfigureOpenPanel(QFileDialog& panel, tarvo::foundation::UserDefaults& defaults)
{
    panel.setFileMode(QFileDialog::ExistingFiles);
    panel.setOption(QFileDialog::DontUseNativeDialog, true);
    panel.setFilter(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    panel.setOption(QFileDialog::DontResolveSymlinks, !defaults.Bool("ResolveAliases"));
}

void MyDocumentController::beginOpenPanel(QFileDialog& panel,
                                          const std::function<void(const QStringList& paths)>& handler)
{
    ConfigureOpenPanel(panel, tarvo::foundation::UserDefaults::Standard());
    QPointer<QFileDialog> guard(&panel);
    // The connection ends with the first finish, so a panel used again does not call an old
    // handler. Cancelling gives the handler an empty list. open() returns at once, so the panel
    // has to outlive this call.
    connect(
        &panel, &QFileDialog::finished, this,
        [guard, handler](int result) {
            if (guard && handler)
                handler(result == QDialog::Accepted ? guard->selectedFiles() : QStringList());
        },
        Qt::SingleShotConnection);
    panel.open();
}
