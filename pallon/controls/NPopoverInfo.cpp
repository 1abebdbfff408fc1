#include "NPopoverInfo.h"

NPopoverInfo::NPopoverInfo(QWidget* parent) : QFrame(parent) {}
NPopoverInfo::~NPopoverInfo() = default;
