#pragma once
// NDnDView: the Get Info window's own view. It takes file drops for its
// owner (accept: the owner says whether the dragged paths may drop; drop:
// the owner shows the dropped item), draws a focus ring inset by 2 points
// while a drop is accepted, and tells its owner when the window closes.
#include <QStringList>
#include <QWidget>

#include <functional>

class QMimeData;

class NDnDView : public QWidget {
    Q_OBJECT

public:
    explicit NDnDView(QWidget* parent = nullptr);
    // Tells the owner first: the children (the owner among them) go after.
    ~NDnDView() override;

    std::function<bool(const QStringList&)> iAccept;
    std::function<bool(const QStringList&)> iDrop;
    std::function<void()> iWillClose;
    std::function<void()> iDestroyed;
    bool iShouldDrawFocusRing = false;

    // The local paths a drag carries (its file URLs).
    static QStringList PathsOf(const QMimeData* data);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
};
