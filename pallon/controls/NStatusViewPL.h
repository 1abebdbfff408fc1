// The status bar under the outline.
#pragma once

#include <QWidget>

#include "PallonExport.h"

class PALLON_EXPORT NStatusViewPL : public QWidget {
    Q_OBJECT
public:
    explicit NStatusViewPL(QWidget* parent = nullptr);
    ~NStatusViewPL() override;
};
