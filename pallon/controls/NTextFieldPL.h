// The name-filter field with its clear button inside.
#pragma once

#include <QLineEdit>

#include "PallonExport.h"

class PALLON_EXPORT NTextFieldPL : public QLineEdit {
    Q_OBJECT
public:
    explicit NTextFieldPL(QWidget* parent = nullptr);
    ~NTextFieldPL() override;
};
