#pragma once
// The icon of a menu item as menu validation names it ("Mdelete",
// "Meject", ...), taken from the icon theme: the menu bar and the panes'
// context menu show the same icons.
#include <QIcon>

QIcon MenuAnswerIcon(const char* image);
