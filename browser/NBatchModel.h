#pragma once
// NBatchModel: the rows of a batch list, one per listed server, in four
// columns: name with protocol icon, state icon, progress, remote folder
// (editable). Drops of local files go to the pane.
#include <QAbstractItemModel>
#include <QIcon>

class NBatchBrowser;

class NBatchModel : public QAbstractItemModel {
    Q_OBJECT
public:
    explicit NBatchModel(NBatchBrowser* pane);

    void Reload();
    void ReloadCell(int row, int column);
    // The image of a server state and its tool tip (none for other states).
    static QIcon StateIcon(int state, QString* tip);

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QStringList mimeTypes() const override;
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                         const QModelIndex& parent) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;
    Qt::DropActions supportedDropActions() const override { return Qt::CopyAction; }

private:
    NBatchBrowser* iPane;
};
