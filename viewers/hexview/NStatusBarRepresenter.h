#pragma once
// The status bar: the document's length, the caret or the selection, and
// the bytes that could not be read (a file that shrank on disk).
#include "NRepresenter.h"

class QLabel;

class NStatusBarRepresenter : public NRepresenter {
    Q_OBJECT
public:
    static constexpr double kHeight = 18;

    void controllerDidChange(uint32_t bits) override;
    double preferredHeight() const override { return kHeight; }
    QPointF defaultLayoutPosition() const override { return {0, -1}; }
    // What the bar says now.
    QString statusText() const;

protected:
    QWidget* createView() override;
};
