#pragma once
// The window of a hex document, loaded from the form "MyDocument": the
// container of the strips, the tagged toolbar controls, its File, Edit,
// View and Bookmarks menus.
// It passes its resizes, moves, drops and closing to its document, which a
// newly opened document may take over from an untitled one.
#include <QMainWindow>
#include <QPointer>
#include <QToolBar>

#include <functional>
#include <memory>

#include "MyDocument.h"

class BaseDataDocument;
namespace Ui {
class MyDocument;
}

class MyDocumentWindowController : public QMainWindow {
    Q_OBJECT
public:
    explicit MyDocumentWindowController(BaseDataDocument* document);
    ~MyDocumentWindowController() override;

    BaseDataDocument* document() const;
    void setDocument(BaseDataDocument* document);

    QWidget* containerView() const;
    QWidget* toolbarView() const;
    QToolBar* toolbar() const { return iToolbar; }
    void setToolbar(QToolBar* toolbar);
    // The view that fills the container.
    void setLayoutView(QWidget* view);

    // The border under the strips that the status bar occupies.
    double bottomContentBorderThickness() const { return iBottomBorder; }
    void setBottomContentBorderThickness(double thickness) { iBottomBorder = thickness; }

    QString windowTitleForDocumentDisplayName(const QString& displayName) const;
    void synchronizeWindowTitleWithDocumentName();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void SetUpControls();
    void SetUpMenus();
    void SetUpViewMenus(); // MyDocumentWindowViewMenus.cpp
    std::function<void()> iRebuildBookmarks;
    void SnapWidth();

    std::unique_ptr<Ui::MyDocument> iUi;
    QPointer<MyDocument> iDocument; // a BaseDataDocument
    QPointer<QToolBar> iToolbar;
    QPointer<QWidget> iLayoutView;
    double iBottomBorder = 0;
    bool iSnapPending = false;
};
