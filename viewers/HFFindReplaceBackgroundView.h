#pragma once
// The find banner's field area: after the children's own resizing rule the
// search field takes the top half and the replace field the bottom half
// (each half the height less 4, 2 from its edge), each label's top meets
// its field's top, and the navigation buttons sit 3 above the bottom.
#include "HFResizingView.h"

class QLabel;

class HFFindReplaceBackgroundView : public HFResizingView {
    Q_OBJECT
public:
    explicit HFFindReplaceBackgroundView(QWidget* parent = nullptr);

    void awakeFromNib() override;
    int defaultHeight() const { return iDefaultHeight; }
    QWidget* navigateControl() const;
    QWidget* searchField() const;
    QWidget* replaceField() const;
    QWidget* progressIndicator() const;
    QWidget* cancelButton() const;
    // Places the children by the rule above.
    void resizeSubviewsWithOldSize();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* Child(const char* name) const;
    int iDefaultHeight = 0;
};
