#pragma once
// NBatchLog: the log under a batch list. Until its first line it shows one
// explanatory row ("info", "info1" or "info2"); then one row per finished
// batch with its text and icon.
#include <QIcon>
#include <QObject>
#include <QString>

#include <vector>

class QTreeView;
class NBatchLogModel;

class NBatchLog : public QObject {
    Q_OBJECT
public:
    // A log row: text and icon; an information row names its view in desc
    // (and its name adds a line to the view's text).
    struct SRow {
        QString name;
        QIcon icon;
        QString desc;
        bool IsInfo() const { return !desc.isEmpty(); }
    };

    NBatchLog();
    ~NBatchLog() override;

    void SetupWithTable(QTreeView* table);
    // 1: no server listed ("info1"); 2: servers left out ("info2"); else "info".
    // leftOut names the servers left out and what each lacks.
    void ClearWithCode(int code, const QString& leftOut = QString());
    void AddLog(const SRow& row);
    const std::vector<SRow>& Rows() const { return iNodes; }
    QTreeView* Table() const { return iLogTableView; }
    // The wording of an information view.
    static QString InfoText(const QString& desc);

signals:
    // A double click on the log: the transfer manager's log tab.
    void ShowTransferLog();

private:
    void ShowInfoView();

    QTreeView* iLogTableView = nullptr;
    NBatchLogModel* iModel = nullptr;
    std::vector<SRow> iNodes;
};
