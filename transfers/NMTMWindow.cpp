/*
 * Builds the window around one model that both outlines share, and turns clicks, menu choices and
 * tab changes into calls on the transfer manager. News comes back through the manager's signals:
 * StatusChanged refills the status line, RowsUpdated the trace of the selected row. Which outline
 * supplies the selection depends on the tab in front, so the menus and the trace both go through
 * SelectedRows(). The maker of the observed-folders tab is read in the constructor alone; one set
 * later has no effect on a window that already exists.
 */
#include "NMTMWindow.h"

#include <QCloseEvent>
#include <QVBoxLayout>
#include <QDesktopServices>
#include <QMenu>
#include <QSignalBlocker>
#include <QToolButton>
#include <QUrl>

#include "NMTM.h"
#include "NMTMModel.h"
#include "ui_MTM.h"
#include "NFormat.h"

namespace {
// A function-local static exists from the first call on, so the maker can be set even during
// static initialisation.
NMTMWindow::ObservedFoldersMaker& Maker()
{
    static NMTMWindow::ObservedFoldersMaker maker;
    return maker;
}
} // namespace

void NMTMWindow::SetObservedFoldersMaker(ObservedFoldersMaker maker)
{
    Maker() = std::move(maker);
}

NMTMWindow::NMTMWindow(NMTM* manager)
    : NLockedWindow(nullptr, false), iManager(manager), iUi(std::make_unique<Ui::MTM>())
{
    auto* content = new QWidget(this);
    iUi->setupUi(content);
    setCentralWidget(content);
    resize(content->size());
    iUi->iToolbar->addWidget(iLockBtn());
    setObjectName(QStringLiteral("TransferManagerWindow"));
    iModel = new NMTMModel(manager, this);
    for (QTreeView* view : {iUi->iBrowser, iUi->iBrowser2}) {
        view->setModel(iModel);
        view->setItemDelegateForColumn(NMTMModel::kProgress, new NMTMProgressDelegate(view));
        view->setColumnWidth(NMTMModel::kName, 240);
        view->setColumnWidth(NMTMModel::kStatus, 180);
        view->setColumnWidth(NMTMModel::kProgress, 120);
        connect(view, &QWidget::customContextMenuRequested, this, [this, view](const QPoint& at) {
            // A click outside the selection gets a menu for that row alone, a click inside it one
            // for the whole selection. With three rows selected, a click on a fourth acts on the
            // fourth.
            QList<NMTMRow*> rows = SelectedRows();
            if (NMTMRow* clicked = iModel->RowAt(view->indexAt(at));
                clicked != nullptr && !rows.contains(clicked))
                rows = {clicked};
            // A scroll area reports this position in viewport coordinates; mapping it through the
            // view itself would shift the menu by the height of the header.
            MtmMenu(rows)->popup(view->viewport()->mapToGlobal(at));
        });
        connect(view, &QAbstractItemView::doubleClicked, this,
                [this](const QModelIndex& index) { ShowInFileManager(iModel->RowAt(index)); });
    }
    iUi->iBrowser2->setColumnHidden(NMTMModel::kProgress, true);
    if (Maker() && manager->ObservedFolders() != nullptr) {
        auto* layout = new QVBoxLayout(iUi->iObservedTab);
        layout->setContentsMargins(0, 0, 0, 0);
        if (QWidget* view = Maker()(*manager, iUi->iObservedTab)) layout->addWidget(view);
    }
    ShowTasksAtOnce();
    connect(iUi->iStepper, qOverload<int>(&QSpinBox::valueChanged), this,
            [this](int value) { iManager->SetMaxNumberOfTasks(value); });
    connect(iUi->iStopBtn, &QToolButton::clicked, this, [this] { iManager->StopAll(nullptr); });
    auto* actions = new QMenu(this);
    // Refilled at each opening, so that the enabled states fit the selection of that moment.
    connect(actions, &QMenu::aboutToShow, this, [this, actions] {
        actions->clear();
        for (QAction* a : MtmMenu(SelectedRows())->actions())
            actions->addAction(a);
    });
    iUi->iActionsBtn->setMenu(actions);
    // setModel() gives a view a new selection model, so this connection has to come after the loop
    // above.
    connect(iUi->iBrowser2->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { ShowSelectedTrace(); });
    // The title depends on the tab, and ShowSelectedTrace() does nothing while another tab is in
    // front, so the trace has to catch up here.
    connect(iUi->iTabView, &QTabWidget::currentChanged, this, [this] {
        setWindowTitle(Title());
        ShowSelectedTrace();
    });
    connect(manager, &NMTM::StatusChanged, this, [this] { UpdateStatusLine(); });
    connect(manager, &NMTM::RowsUpdated, this, [this] { ShowSelectedTrace(); });
    setWindowTitle(Title());
    UpdateStatusLine();
}

NMTMWindow::~NMTMWindow() = default;

QTreeView* NMTMWindow::Browser() const
{
    return iUi->iBrowser;
}

QToolButton* NMTMWindow::StopButton() const
{
    return iUi->iStopBtn;
}

QString NMTMWindow::Title() const
{
    switch (iUi->iTabView->currentIndex()) {
    case 1:
        return QStringLiteral("Transfer Logs");
    case 2:
        return QStringLiteral("Observed Folders");
    default:
        return QStringLiteral("Transfer Manager");
    }
}

void NMTMWindow::SelectTab(int index)
{
    if (index >= 0 && index < iUi->iTabView->count()) iUi->iTabView->setCurrentIndex(index);
}

QWidget* NMTMWindow::ObservedFoldersTab() const
{
    return iUi->iObservedTab;
}

void NMTMWindow::ShowTasksAtOnce()
{
    // Without the blocker setValue() would emit valueChanged and write the number straight back to
    // the manager, cut to the spin box's range.
    const QSignalBlocker quiet(iUi->iStepper);
    iUi->iStepper->setValue(iManager->MaxNumberOfTasks());
}

void NMTMWindow::showEvent(QShowEvent* event)
{
    ShowTasksAtOnce();
    NLockedWindow::showEvent(event);
}

void NMTMWindow::changeEvent(QEvent* event)
{
    // ActivationChange comes both when the window gains and when it loses the focus; the number is
    // read again on gaining it.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) ShowTasksAtOnce();
    NLockedWindow::changeEvent(event);
}

void NMTMWindow::closeEvent(QCloseEvent* event)
{
    // No one will answer them now.
    iManager->AnswerAllWaiting();
    NLockedWindow::closeEvent(event);
}

void NMTMWindow::UpdateStatusLine()
{
    const NStatusForObject& all = iManager->Status().iAll;
    const bool running = !iManager->TransfersFinished();
    iUi->iStopBtn->setEnabled(running);
    // With no items counted the line shows the tab's title instead of "0 of 0".
    if (all.iValues[NStatusForObject::kAllItems] == 0) {
        iUi->iTopStatus->setText(Title());
        return;
    }
    // The first number is the items no longer active: 10 items with 3 active read "7 of 10".
    QString text =
        QStringLiteral("%1 of %2 - %3 of %4")
            .arg(all.iValues[NStatusForObject::kAllItems] - all.iValues[NStatusForObject::kActiveItems])
            .arg(all.iValues[NStatusForObject::kAllItems])
            .arg(ConvertSize(all.iValues[NStatusForObject::kTransferred]))
            .arg(ConvertSize(all.iValues[NStatusForObject::kTotalBytes]));
    if (running && all.iValues[NStatusForObject::kBytesPerSecond] > 0)
        text += QStringLiteral(" - %1/s").arg(ConvertSize(all.iValues[NStatusForObject::kBytesPerSecond]));
    if (!running) text += QStringLiteral(" - Finished");
    iUi->iTopStatus->setText(text);
}

QList<NMTMRow*> NMTMWindow::SelectedRows() const
{
    // Tab 1 has its own outline; any other tab, the observed folders included, answers with the
    // selection of the task list.
    QTreeView* view = iUi->iTabView->currentIndex() == 1 ? iUi->iBrowser2 : iUi->iBrowser;
    QList<NMTMRow*> rows;
    for (const QModelIndex& index : view->selectionModel()->selectedRows())
        if (NMTMRow* row = iModel->RowAt(index)) rows.push_back(row);
    return rows;
}

void NMTMWindow::ShowSelectedTrace()
{
    if (iUi->iTabView->currentIndex() != 1) return;
    const QList<NMTMRow*> rows = SelectedRows();
    const QString text = rows.isEmpty() ? QString() : QString::fromStdString(rows.front()->iTrace);
    // Set only when the text differs, because setPlainText() drops the reader's scroll position
    // and selection, and RowsUpdated can come while someone reads.
    if (iUi->iTextView3->toPlainText() != text) iUi->iTextView3->setPlainText(text);
}

void NMTMWindow::ShowInFileManager(NMTMRow* row)
{
    if (row == nullptr) return;
    // Picks the local end of the transfer: the destination of a download, the source of an upload.
    const QString folder = row->iKind == MTM_TASK_DOWNLOAD ? row->Destination() : row->Source();
    if (!folder.isEmpty()) QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

// The menu deletes itself on closing. Whether an entry is enabled follows the first row, while
// Stop, Restart and Remove run over all the rows given; Resume tests each row again in its loop.
QMenu* NMTMWindow::MtmMenu(const QList<NMTMRow*>& rows)
{
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    NMTMRow* first = rows.isEmpty() ? nullptr : rows.front();
    const bool any = !iManager->Nodes().empty();
    auto add = [&](const QString& title, bool enabled, std::function<void()> call) {
        QAction* action = menu->addAction(title);
        action->setEnabled(enabled);
        connect(action, &QAction::triggered, this, std::move(call));
    };
    const bool running = first != nullptr && !IsFinalRowState(first->State());
    add(tr("Stop"), running, [this, rows] {
        for (NMTMRow* row : rows)
            iManager->MTMRowStop(row);
    });
    add(tr("Restart"), first != nullptr && IsFinalRowState(first->State()), [this, rows] {
        for (NMTMRow* row : rows)
            iManager->MTMRowRestart(row);
    });
    add(tr("Resume"), NMTM::CanResume(first), [this, rows] {
        for (NMTMRow* row : rows)
            if (NMTM::CanResume(row)) iManager->MTMRowResume(row);
    });
    add(tr("Show in File Manager"), first != nullptr, [this, first] { ShowInFileManager(first); });
    // Works as a toggle: from the logs it goes back to the tasks, from another tab to the logs.
    add(tr("Show Log"), first != nullptr,
        [this] { iUi->iTabView->setCurrentIndex(iUi->iTabView->currentIndex() == 1 ? 0 : 1); });
    menu->addSeparator();
    // A child row is owned by its parent row, so the entry is offered for top-level rows, and for
    // those in a final state.
    add(tr("Remove"), first != nullptr && first->iParent == nullptr && IsFinalRowState(first->State()),
        [this, rows] {
            for (NMTMRow* row : rows)
                iManager->RemoveTask(row);
        });
    add(tr("Remove Finished"), any, [this] { iManager->RemoveFinished(); });
    add(tr("Remove All"), any, [this] { iManager->RemoveAll(); });
    return menu;
}
