#include "NWindowCommands.h"

#include "NWindowDocument.h"

namespace {

struct SCommand {
    std::string_view action;
    WindowCommand command;
};

// One row per action, in the order of the menus.
const SCommand kCommands[] = {
    {"ShowTrace:", [](NWindowDocument& w, int) { w.ShowTrace(nullptr); }},
    {"SelectItems:", [](NWindowDocument& w, int tag) { w.SelectItems(tag); }},
    {"GoToFolder:", [](NWindowDocument& w, int tag) { w.GoToFolder(tag); }},
    {"RawCommand:", [](NWindowDocument& w, int) { w.RawCommand(); }},
};

} // namespace

WindowCommand FindWindowCommand(std::string_view action)
{
    for (const SCommand& c : kCommands)
        if (c.action == action) return c.command;
    return nullptr;
}

bool PerformWindowCommand(NWindowDocument& window, std::string_view action, int tag)
{
    WindowCommand command = FindWindowCommand(action);
    if (!command) return false;
    command(window, tag);
    return true;
}
