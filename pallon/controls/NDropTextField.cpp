#include "NDropTextField.h"

NDropTextField::NDropTextField(QWidget* parent) : QLineEdit(parent) {}
NDropTextField::~NDropTextField() = default;
