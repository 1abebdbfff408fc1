// The striped progress bar of the comparison pages.
#pragma once

#include <QWidget>

#include "PallonExport.h"

class PALLON_EXPORT KtProgressBarPL : public QWidget {
    Q_OBJECT
public:
    explicit KtProgressBarPL(QWidget* parent = nullptr);
    ~KtProgressBarPL() override;
};
