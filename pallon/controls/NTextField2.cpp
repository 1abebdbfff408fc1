#include "NTextField2.h"

NTextField2::NTextField2(QWidget* parent) : QLabel(parent) {}
NTextField2::~NTextField2() = default;
