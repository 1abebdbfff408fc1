// Closing a hex document: the work behind its window is cancelled and joined
// first, an edited document asks whether to save its changes, and a close
// that comes while the document runs an event loop of its own (a save, the
// question) waits for that loop to end.
#include "BaseDataDocument.h"

#include <QMessageBox>
#include <QPushButton>

#include "HFDocumentOperationView.h"
#include "MyDocumentWindowController.h"

bool BaseDataDocument::WindowShouldClose(bool quitting)
{
    if (iClosing) return true;
    if (iCloseQuestionUp) return false; // one question at a time
    cancelRunningOperations();
    if (iSaveInProgress) {
        // The cancelled save unwinds below this call; the window asks again then.
        iAskToCloseAfterSave = true;
        return false;
    }
    if (!isDocumentEdited()) return true;
    return AskToSaveChanges(quitting);
}

bool BaseDataDocument::AskToSaveChanges(bool quitting)
{
    if (quitting) showWindows(); // the person sees which document asks
    QMessageBox alert(QMessageBox::Warning, tr("Tarvo FTP"),
                      tr("Do you want to save the changes made to the document “%1”?").arg(displayName()),
                      QMessageBox::NoButton, iWindow);
    alert.setInformativeText(tr("Your changes will be lost if you don’t save them."));
    QPushButton* save = alert.addButton(tr("Save"), QMessageBox::AcceptRole);
    QPushButton* discard = alert.addButton(tr("Don’t Save"), QMessageBox::DestructiveRole);
    QPushButton* cancel = alert.addButton(tr("Cancel"), QMessageBox::RejectRole);
    alert.setDefaultButton(save);
    alert.setEscapeButton(cancel);
    alert.setWindowModality(Qt::WindowModal);
    iCloseQuestionUp = true;
    EnterOwnLoop();
    alert.exec();
    bool mayClose = alert.clickedButton() == discard;
    // A save that fails or is cancelled keeps the document open.
    if (alert.clickedButton() == save) mayClose = SaveInPlace() && !isDocumentEdited();
    iCloseQuestionUp = false;
    LeaveOwnLoop();
    return mayClose;
}

void BaseDataDocument::close()
{
    if (iClosing) return;
    cancelRunningOperations();
    if (iOwnLoops > 0) {
        iCloseWhenLoopsEnd = true;
        return;
    }
    iClosing = true;
    // Closing the window closes the document again: tell the listener once.
    QPointer<QObject> delegate = std::exchange(iSaveDelegate, nullptr);
    const QString path = FilePath();
    MyDocument::close();
    if (delegate && delegate->metaObject()->indexOfMethod("RemoveRelation(QString)") >= 0)
        QMetaObject::invokeMethod(delegate, "RemoveRelation", Q_ARG(QString, path));
}

void BaseDataDocument::LeaveOwnLoop()
{
    if (--iOwnLoops == 0 && std::exchange(iCloseWhenLoopsEnd, false)) close();
}

void BaseDataDocument::cancelRunningOperations()
{
    for (HFDocumentOperationView* view : runningOperationViews())
        view->cancelViewOperation();
}

void BaseDataDocument::DeleteOperationViews()
{
    // A banner off screen has no parent: it goes with the document, its
    // work cancelled and joined by its own destructor.
    delete iFindReplaceView.data();
    delete iMoveSelectionByView.data();
    delete iJumpToOffsetView.data();
    delete iSaveView.data();
}
