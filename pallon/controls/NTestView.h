// A plain view that fills its background.
#pragma once

#include <QWidget>

#include "PallonExport.h"

class PALLON_EXPORT NTestView : public QWidget {
    Q_OBJECT
public:
    explicit NTestView(QWidget* parent = nullptr);
    ~NTestView() override;
};
