#pragma once
// NImageView: the item's icon in the Get Info window; dragged out, it goes
// as PNG data and as the item's file URL (text/uri-list), to be copied.
#include <QLabel>
#include <QPoint>
#include <QString>

class QMimeData;

class NImageView : public QLabel {
    Q_OBJECT

public:
    explicit NImageView(QWidget* parent = nullptr);

    // The item the icon stands for (a local path; empty: no URL is given).
    QString iItemPath;
    // What a drag of the icon carries.
    QMimeData* DragData() const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    QPoint iPressAt;
};
