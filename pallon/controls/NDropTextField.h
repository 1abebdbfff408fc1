// A path field that takes dropped files and folders.
#pragma once

#include <QLineEdit>

#include "PallonExport.h"

class PALLON_EXPORT NDropTextField : public QLineEdit {
    Q_OBJECT
public:
    explicit NDropTextField(QWidget* parent = nullptr);
    ~NDropTextField() override;
};
