#include "NStatusViewPL.h"

NStatusViewPL::NStatusViewPL(QWidget* parent) : QWidget(parent) {}
NStatusViewPL::~NStatusViewPL() = default;
