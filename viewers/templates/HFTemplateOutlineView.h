#pragma once
// The template outline: its context menu comes from its delegate.
#include <QMenu>
#include <QPointer>
#include <QTreeWidget>

#include <functional>
#include <memory>

class HFTemplateOutlineView : public QTreeWidget {
    Q_OBJECT
public:
    using MenuMaker = std::function<std::unique_ptr<QMenu>(QPoint)>;
    explicit HFTemplateOutlineView(QWidget* parent = nullptr) : QTreeWidget(parent) {}
    // No delegate: no menu.
    void setMenuDelegate(MenuMaker maker) { iMaker = std::move(maker); }
    std::unique_ptr<QMenu> menuForEvent(QPoint viewportPos) const
    {
        return iMaker ? iMaker(viewportPos) : nullptr;
    }
    // The menu shown last (kept until the next one, for tests).
    QMenu* lastMenu() const { return iLastMenu.get(); }

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    MenuMaker iMaker;
    std::unique_ptr<QMenu> iLastMenu;
};
