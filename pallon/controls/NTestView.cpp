#include "NTestView.h"

NTestView::NTestView(QWidget* parent) : QWidget(parent) {}
NTestView::~NTestView() = default;
