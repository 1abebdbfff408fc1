#pragma once
// The transfer manager's window: the task list, the logs with the selected
// row's trace, the parallel-task stepper, the stop button and the overall
// status line, and its lock at the end of the button row. Closing it answers
// the questions still waiting with no.
#include "platform/ui/NLockedWindow.h"

#include <functional>
#include <memory>

class NMTM;
class NMTMModel;
class NMTMRow;
class QMenu;
class QToolButton;
class QTreeView;

namespace Ui {
class MTM;
}

class NMTMWindow : public NLockedWindow {
    Q_OBJECT

public:
    explicit NMTMWindow(NMTM* manager);
    ~NMTMWindow() override;

    // The task-list outline and the stop button.
    QTreeView* Browser() const;
    QToolButton* StopButton() const;
    NMTMModel* Model() const { return iModel; }
    // The context menu for the rows (the clicked one first).
    QMenu* MtmMenu(const QList<NMTMRow*>& rows);
    QString Title() const;
    // The observed-folders tab's contents, made by a higher layer (it needs
    // the address book); none: the tab stays empty.
    using ObservedFoldersMaker = std::function<QWidget*(NMTM& manager, QWidget* tab)>;
    static void SetObservedFoldersMaker(ObservedFoldersMaker maker);
    // Selects a tab: 0 tasks, 1 logs, 2 observed folders.
    void SelectTab(int index);
    QWidget* ObservedFoldersTab() const;

protected:
    void closeEvent(QCloseEvent* event) override;
    // The stepper shows the number in effect, which the preferences window
    // may have changed while this window was hidden or in the background.
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void ShowTasksAtOnce();
    void UpdateStatusLine();
    void ShowSelectedTrace();
    QList<NMTMRow*> SelectedRows() const;
    void ShowInFileManager(NMTMRow* row);

    NMTM* iManager;
    std::unique_ptr<Ui::MTM> iUi;
    NMTMModel* iModel = nullptr;
};
