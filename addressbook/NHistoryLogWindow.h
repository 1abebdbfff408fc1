#pragma once
// The history log as the user meets it ("NNewHistoryLog" form): a pop-up
// chooses the user and server, a table lists their operations (the newest
// first) with times, command, status, file and answer, a search field
// filters them, buttons clear records, and a box switches recording.
//
// Main thread only.
#include <QAbstractTableModel>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

#include "ServiceInterfaces.h"
#include "addressbook/NHistoryTransformers.h"
#include "addressbook/NNewHistoryLog.h"

class QWidget;
namespace Ui {
class NNewHistoryLog;
}

class NHistoryTableModel : public QAbstractTableModel {
public:
    enum EColumn { kStart, kEnd, kCommand, kStatus, kName, kAnswer, kColumns };
    using QAbstractTableModel::QAbstractTableModel;
    void SetLogs(std::vector<NLog> logs);
    const std::vector<NLog>& Logs() const { return iLogs; }
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    std::vector<NLog> iLogs;
};

class NHistoryLogWindow : public QObject, public IHistoryLog {
public:
    explicit NHistoryLogWindow(NNewHistoryLog::Options options = {});
    ~NHistoryLogWindow() override;

    NNewHistoryLog& Store() { return *iStore; }
    QWidget* Window() const { return iWindow; }
    Ui::NNewHistoryLog& Form() { return *iUi; }
    NHistoryTableModel& Model() { return *iModel; }

    // IHistoryLog
    void Save() override {}
    void PreferencesSaved() override;
    void AddMenuItems(QMenu* window) override;

    // YES shows the window in front, NO closes it.
    void Show(bool show);
    // Shows the records of the chosen server again.
    void Reload();
    bool SelectServer(const QString& key);

    void clearOneServer();
    void clearAllServers();
    void clearDate(double interval);

    // Asks before everything is cleared (tests replace it).
    std::function<bool()> iConfirmClearAll;

private:
    void ReloadServers();

    std::unique_ptr<NNewHistoryLog> iStore;
    std::unique_ptr<Ui::NNewHistoryLog> iUi;
    QPointer<QWidget> iWindow;
    NHistoryTableModel* iModel = nullptr;
};
