// A small information popover.
#pragma once

#include <QFrame>

#include "PallonExport.h"

class PALLON_EXPORT NPopoverInfo : public QFrame {
    Q_OBJECT
public:
    explicit NPopoverInfo(QWidget* parent = nullptr);
    ~NPopoverInfo() override;
};
