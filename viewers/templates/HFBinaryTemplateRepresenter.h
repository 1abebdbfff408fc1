#pragma once
// Puts the template panel beside the byte columns, re-runs the template on
// every change of the bytes, and adds "Anchor Template at Offset" to the
// byte views' context menu.
#include <QPointer>

#include "hexview/NRepresenter.h"

class HFBinaryTemplateController;

class HFBinaryTemplateRepresenter : public NRepresenter {
    Q_OBJECT
public:
    HFBinaryTemplateController* viewController();
    QPointF defaultLayoutPosition() const override { return {3, 0}; }
    double minimumViewWidthForBytesPerLine(uint64_t bytesPerLine) const override;
    void controllerDidChange(uint32_t bits) override;
    void representerTextViewMenu(QMenu* menu, uint64_t position) override;
    void anchorTemplatesAt();
    uint64_t menuPosition() const { return iMenuPosition; }

protected:
    QWidget* createView() override;

private:
    QPointer<HFBinaryTemplateController> iViewController;
    uint64_t iMenuPosition = 0;
};
