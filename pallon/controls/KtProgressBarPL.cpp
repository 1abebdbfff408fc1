#include "KtProgressBarPL.h"

KtProgressBarPL::KtProgressBarPL(QWidget* parent) : QWidget(parent) {}
KtProgressBarPL::~KtProgressBarPL() = default;
