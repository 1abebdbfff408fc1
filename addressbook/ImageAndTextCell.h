#pragma once
// The cells of the address book's lists and of the side bar: an icon and a
// one- or two-line text (name in the label colour, the line after the
// break greyed), in three variants that differ in icon size, offsets and
// font; and the separator row (a light grey line, optionally captioned).
//
// A model marks a separator row with kSeparatorRole and may give a caption
// under kSeparatorTextRole; the row height comes from kRowHeightRole when
// the model gives one.
#include <QStyledItemDelegate>

class ImageAndTextCell : public QStyledItemDelegate {
public:
    enum Roles { kSeparatorRole = Qt::UserRole + 100, kSeparatorTextRole, kRowHeightRole };
    struct Metrics {
        float kIconImageSize = 0;
        float kImageOriginXOffset = 0;
        float kImageOriginYOffset = 0;
        float kTextOriginXOffset = 0;
        float kTextOriginYOffset = 0;
        float kTextHeightAdjust = 0;
        bool regularFont = false; // the system font of the regular size, else the small one
    };
    static Metrics Plain() { return {}; }
    static Metrics Group() { return {20, 5, 0, 8, 1, 4, true}; }
    static Metrics Server() { return {22, 3, -1, 8, -1, -1, false}; }
    static Metrics Path() { return {16, 5, 1, 8, 1, 4, false}; }

    explicit ImageAndTextCell(Metrics metrics, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // The text rectangle of a cell's bounds (also where editing happens).
    QRect titleRectForBounds(const QRect& bounds, bool hasImage) const;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

    const Metrics& metrics() const { return iMetrics; }
    // The colours of a two-line text: the first line, and the rest.
    static QColor FirstLineColour(const QPalette& palette, bool highlighted);
    static QColor SecondLineColour(const QPalette& palette, bool highlighted, bool dark);

private:
    void DrawText(QPainter* painter, const QRect& rect, const QString& text,
                  const QStyleOptionViewItem& option) const;
    Metrics iMetrics;
};

// The separator row: a light grey line 5 points from either side, with the
// caption drawn in front of it when there is one.
class NSeparatorCell {
public:
    static void Draw(QPainter* painter, const QRect& frame, const QString& caption = {});
};
