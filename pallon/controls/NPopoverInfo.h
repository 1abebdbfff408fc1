// A one-off information popover with a do-not-show-again check box, as a
// popup frame. It deletes itself once closed.
#pragma once

#include <QFrame>
#include <QString>

#include "PallonExport.h"

class QCheckBox;
class QLabel;

class PALLON_EXPORT NPopoverInfo : public QFrame {
    Q_OBJECT
public:
    explicit NPopoverInfo(QWidget* parent = nullptr);
    ~NPopoverInfo() override;

    // Nothing when the boolean default under `dontShow` is set; otherwise a
    // new popover below `rect` of `view`, returned (it owns itself).
    static NPopoverInfo* ShowInfo(const QString& message, QWidget* view, const QRect& rect,
                                  const QString& dontShow);
    void ShowInfo(const QString& message, QWidget* view, const QRect& rect);
    // Stores the check box's state under the key.
    void popoverWillClose();
    // Deletes the object after the current event.
    void popoverDidClose();

    QFrame* iPopover = this;
    QLabel* iMessage = nullptr;
    QCheckBox* iDontShowBtn = nullptr;
    // The user-defaults key of the check box.
    QString iDontShow;

protected:
    void hideEvent(QHideEvent* event) override;

private:
    bool iClosed = false;
};
