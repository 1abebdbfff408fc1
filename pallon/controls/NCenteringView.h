// Lays the two path fields, their messages and the buttons between them out
// around the middle of the view.
#pragma once

#include <QWidget>

#include "PallonExport.h"

class QAbstractButton;
class NDropTextField;
class NTextField2;

class PALLON_EXPORT NCenteringView : public QWidget {
    Q_OBJECT
public:
    explicit NCenteringView(QWidget* parent = nullptr);
    ~NCenteringView() override;

    // Takes the outlets from the children of the same names where they are
    // not set, then the margins: right 57, middle the left button's width
    // plus 42 (42 without one); no file type; lays out.
    void awakeFromNib();
    // Stores the flag and lays the current frame out again.
    void setIShowFileType(bool show);
    bool IShowFileType() const { return iShowFileType; }
    // The layout for the frame's width when the middle gap is set, then the
    // frame itself.
    void setFrame(const QRect& frame);
    // Places the children for a view `width` points wide.
    void Layout(int width);

    // Points; 0 until the view wakes.
    int iMiddleGap = 0;
    int iRightMargin = 0;
    bool iShowFileType = false;
    NDropTextField* iLeftPath = nullptr;
    NDropTextField* iRightPath = nullptr;
    QAbstractButton* iLeftBtn = nullptr;
    QAbstractButton* iChangeBtn = nullptr;
    NTextField2* iLeftStatus = nullptr;
    NTextField2* iRightStatus = nullptr;

protected:
    void resizeEvent(QResizeEvent* event) override;
};
