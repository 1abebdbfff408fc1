// The find window's menu on its hits.
#include <QMenu>
#include <QPoint>

#include "CommandTable.h"
#include "NFindFile.h"
#include "NFormat.h"

// Makes a new menu on each call from a fixed table, so the enabled states are those of the moment
// it opens. A chosen entry runs later, after this method has returned.
void NFindFile::ShowContextMenu(NFileBrowser* /*brws*/, int globalX, int globalY)
{
    // A null run means the entry goes to BBEdit with its tag, since BBEdit takes an argument and
    // can't fit this pointer type. Edit thus ends in BBEdit(4).
    struct Item {
        const char* key;
        const char* text;
        const char* action;
        int tag;
        void (NFindFile::*run)();
    };
    static const Item kItems[] = {
        {"MnViewFile", "View", Selector::kViewFile, 0, &NFindFile::ViewFile},
        {"MnOpen", "Open", Selector::kOpenFile, 0, &NFindFile::OpenFoundFile},
        {"AEdit", "Edit", Selector::kBBEdit, 4, nullptr},
        {"MnHexEdit", "Open in Hex Editor", Selector::kHexEdit, 0, &NFindFile::HexEdit},
        {"MnGetInfo", "Get Info", Selector::kGetInfo, 0, &NFindFile::GetInfo},
        {"MenuDelete", "Delete", Selector::kDeleteItem, 0, &NFindFile::DeleteItem},
    };
    // Shown without a loop of its own; it goes when it closes, or with the window.
    auto* menu = new QMenu(iWindow);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const Item& item : kItems) {
        // Skipped rather than greyed out, so a local window's menu has five entries instead of
        // six.
        if (item.run == &NFindFile::DeleteItem && iLocalFind) continue;
        QAction* action = menu->addAction(L(item.key, item.text));
        action->setProperty("menuAction", QString::fromLatin1(item.action));
        action->setEnabled(ValidateMenuItem(item.action, item.tag));
        // Having this as context object drops the connection if the find window object goes first.
        QObject::connect(action, &QAction::triggered, this, [this, item] {
            if (item.run)
                (this->*item.run)();
            else
                BBEdit(item.tag);
        });
    }
    menu->popup(QPoint(globalX, globalY));
}
