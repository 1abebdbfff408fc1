#pragma once
// The connection window's commands by action name ("GoToFolder:" with its
// tag): what the menu bar and the panes' context menus run on a window. An
// action without an entry is a command that comes later; its items stay
// disabled.
#include <span>
#include <string_view>

class NWindowDocument;

using WindowCommand = void (*)(NWindowDocument& window, int tag);

// The action's command, or null when it has none yet.
WindowCommand FindWindowCommand(std::string_view action);
// Runs the action on the window; false when it has no command. contextMenu:
// the item is a pane's context menu's, and the commands that act on rows
// take the rows it was opened on.
bool PerformWindowCommand(NWindowDocument& window, std::string_view action, int tag,
                          bool contextMenu = false);
