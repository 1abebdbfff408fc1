#pragma once
// NColorBgButton: the toolbar button of an address-book server. On a
// standard screen its face is the normal button's, drawn apart, turned grey
// and tinted blue; on a high-resolution screen only its icon shows. The
// look is laid out as in a view whose y axis runs up, so the face and the
// icon are each turned over once more before they are drawn.
#include <QImage>
#include <QString>
#include <QToolButton>

class NColorBgButton : public QToolButton {
public:
    explicit NColorBgButton(QWidget* parent = nullptr);

    bool iRetina = false;
    QString itemIdentifier; // the server's object address
    QString label;          // the server's name

    // The button's look at its present size.
    QImage Render() const;
    // The face's colours: grey first, then red and green from 0.8 of the
    // blue, and blue from the sum of all three.
    static QImage Recoloured(const QImage& face);

protected:
    void paintEvent(QPaintEvent* event) override;
};
