/*
 * Keeps the rows of a log and shows them in a tree view, starting with one explanatory row that
 * the first real line replaces. The rows live in iNodes; the model holds no copy and reads them
 * through Rows(), so each change to iNodes is followed by Reload. ClearWithCode returns to the
 * explanatory row, whose text is drawn by a label that ShowInfoView lays over it, while AddLog
 * appends ordinary rows. Rows can be added before SetupWithTable, but that call clears them.
 */
#include "browser/NBatchLog.h"

#include <QAbstractListModel>
#include <QHeaderView>
#include <QLabel>
#include <QTreeView>

#include "services/NFormat.h"

// The log's rows for its outline: one column, heights 20 and 73.
class NBatchLogModel : public QAbstractListModel {
public:
    NBatchLogModel(NBatchLog* log) : QAbstractListModel(log), iLog(log) {}
    void Reload()
    {
        // A reset also makes the view drop its index widgets. That removes the information label
        // when real rows arrive.
        beginResetModel();
        endResetModel();
    }
    int rowCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(iLog->Rows().size());
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || index.row() >= rowCount()) return {};
        const NBatchLog::SRow& row = iLog->Rows()[static_cast<size_t>(index.row())];
        // An ordinary row is 20 high. An information row is 73, or 120 when its name lists the
        // servers left out and the label needs more lines.
        if (role == Qt::SizeHintRole) return QSize(-1, !row.IsInfo() ? 20 : row.name.isEmpty() ? 73 : 120);
        // The label shows the text of an information row, so the row itself paints nothing beneath
        // it.
        if (row.IsInfo()) return {};
        if (role == Qt::DisplayRole) return row.name;
        if (role == Qt::DecorationRole) return row.icon;
        return {};
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        if (!index.isValid() || index.row() >= rowCount()) return Qt::NoItemFlags;
        const bool info = iLog->Rows()[static_cast<size_t>(index.row())].IsInfo();
        return info ? Qt::ItemIsEnabled | Qt::ItemNeverHasChildren
                    : Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (section != 0 || orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
        return iTitle;
    }
    void SetTitle(const QString& title)
    {
        iTitle = title;
        emit headerDataChanged(Qt::Horizontal, 0, 0);
    }

private:
    NBatchLog* iLog;
    QString iTitle;
};

NBatchLog::NBatchLog() : iModel(new NBatchLogModel(this)) {}

NBatchLog::~NBatchLog() = default;

// An unknown key gets the same general text as "info".
QString NBatchLog::InfoText(const QString& desc)
{
    if (desc == QLatin1String("info1"))
        return L("BatchInfo1", "This batch group has no servers yet. Add servers with an address, a user and "
                               "a remote folder to it in the address book.");
    if (desc == QLatin1String("info2"))
        return L("BatchInfo2",
                 "Some servers of this group are not listed: each needs an address, a user and a remote "
                 "folder. The group keeps its own copies of its servers, which a change elsewhere in the "
                 "address book does not reach: open the group in the address book and double-click each "
                 "server below to fill in what it lacks. Drop files on the list to send them to the others.");
    return L("BatchInfo", "Drop files on the list to upload them to every server of the group, one after "
                          "the other. Each row shows its server's progress.");
}

void NBatchLog::SetupWithTable(QTreeView* table)
{
    iLogTableView = table;
    table->setModel(iModel);
    table->setRootIsDecorated(false);
    table->setItemsExpandable(false);
    // Rows are 20, 73 or 120 high, so the view has to ask for each height and not reuse the first.
    table->setUniformRowHeights(false);
    table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->header()->setFixedHeight(17);
    table->header()->setStretchLastSection(true);
    connect(table, &QTreeView::doubleClicked, this, [this] { emit ShowTransferLog(); });
    // Comes last, because the label can only be placed once the view and its model are set.
    ClearWithCode(0);
}

void NBatchLog::ClearWithCode(int code, const QString& leftOut)
{
    iNodes.clear();
    // The information row stands alone at the front, which is how AddLog recognises it. leftOut is
    // kept only for code 2; other codes ignore it.
    iNodes.push_back({code == 2 ? leftOut : QString(), QIcon(),
                      code == 1   ? "info1"
                      : code == 2 ? "info2"
                                  : "info"});
    iModel->SetTitle(QString());
    iModel->Reload();
    if (iLogTableView == nullptr) return;
    iLogTableView->setAlternatingRowColors(false);
    // Must follow the reload: the reset would discard a label placed before it.
    ShowInfoView();
}

// Needs iLogTableView to be set, which ClearWithCode checks before the call. The view takes over
// the label through setIndexWidget and deletes it, so no pointer is kept.
void NBatchLog::ShowInfoView()
{
    const QModelIndex first = iModel->index(0, 0);
    if (iNodes.empty() || !iNodes.front().IsInfo() || !first.isValid()) return;
    const QString detail = iNodes.front().name;
    auto* view = new QLabel(InfoText(iNodes.front().desc) + (detail.isEmpty() ? QString() : "\n" + detail));
    view->setObjectName(iNodes.front().desc);
    view->setWordWrap(true);
    view->setMargin(8);
    view->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    iLogTableView->setIndexWidget(first, view);
}

void NBatchLog::AddLog(const SRow& row)
{
    // True only for the first line after a clear; it swaps the explanation for the log's title and
    // striped rows. A row passed in with a desc would itself count as information and be wiped by
    // the next line.
    if (!iNodes.empty() && iNodes.front().IsInfo()) {
        iNodes.clear();
        iModel->SetTitle(L("Transfer log", "Transfer log"));
        if (iLogTableView != nullptr) iLogTableView->setAlternatingRowColors(true);
    }
    iNodes.push_back(row);
    iModel->Reload();
}
