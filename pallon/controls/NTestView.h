// A plain view that strokes its bounds in red, for checking frames.
#pragma once

#include <QWidget>

#include "PallonExport.h"

class PALLON_EXPORT NTestView : public QWidget {
    Q_OBJECT
public:
    explicit NTestView(QWidget* parent = nullptr);
    ~NTestView() override;

protected:
    void paintEvent(QPaintEvent* event) override;
};
