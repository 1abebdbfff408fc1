/*
 * Shows dialogs one at a time per window and reports how each ended. The queue is a child object
 * of the top-level window, made on the first Begin and destroyed with the window. Begin appends an
 * entry and ShowNext opens the front one; when that dialog finishes or is destroyed, Ended calls
 * its handler and moves on to the next. The flag iShowing guards this cycle, because handlers may
 * begin further sheets while it runs.
 */
#include "PSheet.h"

#include <memory>
#include <vector>

PSheetQueue::PSheetQueue(QWidget* window) : QObject(window), iWindow(window)
{
    setObjectName("PSheetQueue");
}

PSheetQueue* PSheetQueue::Of(QWidget* window, bool create)
{
    if (!window) return nullptr;
    window = window->window();
    // The class declares no Q_OBJECT, so the type alone would match any QObject child; the object
    // name set in the constructor is what picks out the queue.
    auto* queue = window->findChild<PSheetQueue*>("PSheetQueue", Qt::FindDirectChildrenOnly);
    if (!queue && create) queue = new PSheetQueue(window);
    return queue;
}

void PSheetQueue::Begin(QWidget* window, QDialog* dialog, EndHandler onEnd)
{
    if (!dialog) return;
    PSheetQueue* queue = Of(window, true);
    if (!queue) {
        // No window to attach to: an application-modal dialog.
        dialog->setWindowModality(Qt::ApplicationModal);
        auto handler = std::make_shared<EndHandler>(std::move(onEnd));
        QObject::connect(dialog, &QDialog::finished, dialog, [handler](int code) {
            if (*handler) {
                // Moved out and cleared before the call, so a second finished signal finds no
                // handler to run.
                EndHandler h = std::move(*handler);
                *handler = nullptr;
                h(code);
            }
        });
        dialog->open();
        return;
    }
    queue->iWaiting.push_back(SEntry{dialog, std::move(onEnd)});
    if (!queue->iShowing) queue->ShowNext();
}

void PSheetQueue::ShowNext()
{
    while (!iShowing && !iWaiting.empty()) {
        SEntry entry = std::move(iWaiting.front());
        iWaiting.pop_front();
        if (!entry.dialog) {
            // Destroyed while it waited: it never showed, so it answers cancel.
            if (entry.onEnd) entry.onEnd(2);
            continue;
        }
        iShown = std::move(entry);
        iShowing = true;
        QDialog* dialog = iShown.dialog;
        // Passing the flags with Qt::Dialog keeps the dialog a window of its own; setParent with
        // the parent alone would embed it as a plain child widget.
        if (dialog->parentWidget() != iWindow) dialog->setParent(iWindow, dialog->windowFlags() | Qt::Dialog);
        dialog->setWindowModality(Qt::WindowModal);
        connect(dialog, &QDialog::finished, this, [this, dialog](int code) { Ended(dialog, code); });
        connect(dialog, &QObject::destroyed, this, [this, dialog] { Ended(dialog, 2); });
        dialog->open();
    }
}

void PSheetQueue::Ended(QDialog* dialog, int code)
{
    // A finished dialog is disconnected at once, so its later destruction
    // does not end the next sheet.
    if (!iShowing || (iShown.dialog && iShown.dialog.data() != dialog)) return;
    // A dialog being destroyed has already cleared the QPointer by the time destroyed is emitted,
    // so it passes the test above and needs no disconnecting here.
    if (iShown.dialog) disconnect(dialog, nullptr, this, nullptr);
    EndHandler onEnd = std::move(iShown.onEnd);
    // The slot is freed before the handler runs, so a sheet begun inside it can open. Order still
    // holds: with B waiting, a sheet C begun in A's handler lines up behind B, and B opens. The
    // ShowNext below then finds iShowing set and does nothing.
    iShown = SEntry{};
    iShowing = false;
    if (onEnd) onEnd(code);
    ShowNext();
}

PSheetQueue::~PSheetQueue()
{
    // The window goes away: every sheet still owed an answer gets cancel.
    std::vector<EndHandler> owed;
    if (iShowing && iShown.onEnd) owed.push_back(std::move(iShown.onEnd));
    if (iShown.dialog) disconnect(iShown.dialog, nullptr, this, nullptr);
    for (SEntry& e : iWaiting)
        if (e.onEnd) owed.push_back(std::move(e.onEnd));
    iWaiting.clear();
    iShowing = false;
    // Handlers run only after the queue has been emptied, the shown sheet's first and then the
    // waiting ones in their order.
    for (EndHandler& h : owed)
        h(2);
}

bool PSheetQueue::HasSheet(QWidget* window)
{
    PSheetQueue* queue = Of(window, false);
    return queue && queue->iShowing;
}

int PSheetQueue::Waiting(QWidget* window)
{
    PSheetQueue* queue = Of(window, false);
    return queue ? static_cast<int>(queue->iWaiting.size()) : 0;
}

QDialog* PSheetQueue::Current(QWidget* window)
{
    PSheetQueue* queue = Of(window, false);
    return queue && queue->iShowing ? queue->iShown.dialog.data() : nullptr;
}

PSheet::PSheet(QWidget* parent) : QDialog(parent) {}

void PSheet::BeginSheet(QWidget* window, PSheetQueue::EndHandler onEnd)
{
    PSheetQueue::Begin(window, this, std::move(onEnd));
}
