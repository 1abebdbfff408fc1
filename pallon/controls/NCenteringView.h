// Lays the two path fields out around the middle of the view.
#pragma once

#include <QWidget>

#include "PallonExport.h"

class PALLON_EXPORT NCenteringView : public QWidget {
    Q_OBJECT
public:
    explicit NCenteringView(QWidget* parent = nullptr);
    ~NCenteringView() override;
};
