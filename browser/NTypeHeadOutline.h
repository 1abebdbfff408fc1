#pragma once
// NTypeHeadOutline: the outline view of every pane: a tree view with uniform
// row heights over the pane's model, type-ahead by name, double clicks and
// header clicks handed to the pane.
#include <QTreeView>

class NFileBrowser;
class NFileBrowserRow;

class NTypeHeadOutline : public QTreeView {
    Q_OBJECT
public:
    explicit NTypeHeadOutline(QWidget* parent = nullptr);

    void SetPane(NFileBrowser* pane);
    NFileBrowser* Pane() const { return iPane; }
    void ExpandRow(NFileBrowserRow* row);
    void CollapseRow(NFileBrowserRow* row);
    void ClearAccumulatingTypeahead() { iTypeAhead.clear(); }
    void keyboardSearch(const QString& search) override;
    bool IsEditing() const { return state() == QAbstractItemView::EditingState; }

signals:
    void FocusChanged(bool focused);

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    NFileBrowser* iPane = nullptr;
    QString iTypeAhead;
    qint64 iLastKeyTime = 0;
};
