// A text with a companion view shown only while it has text.
#pragma once

#include <QLabel>

#include "PallonExport.h"

class PALLON_EXPORT NTextField2 : public QLabel {
    Q_OBJECT
public:
    explicit NTextField2(QWidget* parent = nullptr);
    ~NTextField2() override;
};
