#include "NCenteringView.h"

NCenteringView::NCenteringView(QWidget* parent) : QWidget(parent) {}
NCenteringView::~NCenteringView() = default;
