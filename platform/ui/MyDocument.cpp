/*
 * Keeps a document's windows as guarded pointers and ties their end to its own. close leaves the
 * controller, closes the windows and deletes the document later, and the destructor then schedules
 * deletion of the windows that still exist.
 */
#include "MyDocument.h"

#include "MyDocumentController.h"
#include "platform/ui/PWindowPlace.h"
#include "platform/ui/ScreenPlacement.h"

MyDocument::MyDocument() = default;

MyDocument::~MyDocument()
{
    MyDocumentController::Shared().removeDocument(this);
    for (const QPointer<QWidget>& w : iWindowControllers)
        if (w) w->deleteLater();
}

void MyDocument::adoptWindowController(QWidget*, MyDocument*) {}

void MyDocument::showWindows()
{
    for (QWidget* w : windowControllers()) {
        // A window opening for the first time opens whole on the screen.
        if (!w->isVisible()) ScreenPlacement::KeepOnScreen(w);
        PWindowPlace::BringForward(w);
    }
}

void MyDocument::addWindowController(QWidget* windowController)
{
    if (windowController && !iWindowControllers.contains(windowController))
        iWindowControllers.append(windowController);
}

void MyDocument::removeWindowController(QWidget* windowController)
{
    iWindowControllers.removeAll(windowController);
}

QList<QWidget*> MyDocument::windowControllers() const
{
    QList<QWidget*> list;
    // A window deleted elsewhere reads as null and is skipped, so Window moves on to the next live
    // one.
    for (const QPointer<QWidget>& w : iWindowControllers)
        if (w) list.append(w);
    return list;
}

QWidget* MyDocument::Window() const
{
    const QList<QWidget*> list = windowControllers();
    return list.isEmpty() ? nullptr : list.first();
}

void MyDocument::close()
{
    // Stops a second call, such as one made by a window that reacts to its own closing.
    if (iClosing) return;
    iClosing = true;
    MyDocumentController::Shared().removeDocument(this);
    // The loop runs over a copy, so removeWindowController may be called meanwhile.
    for (QWidget* w : windowControllers())
        w->close();
    deleteLater();
}
