#include "NTextFieldPL.h"

NTextFieldPL::NTextFieldPL(QWidget* parent) : QLineEdit(parent) {}
NTextFieldPL::~NTextFieldPL() = default;
