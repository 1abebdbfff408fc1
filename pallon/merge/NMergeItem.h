// One row of the merge sheet: the marked node, its two names and icons,
// the action image, and the result. The paths and names the merge thread
// needs are copied here, so that the thread never reads the tree.
#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>

#include <memory>
#include <optional>

#include "PallonExport.h"

class NItem;
class PallonModule;

// A row's text: relative folder and name, the folder drawn dimmer.
struct PLMergeName {
    QString folder;
    QString name;
    // Folder and name joined with "/", only the name when either is empty.
    QString PlainText() const
    {
        return folder.isEmpty() || name.isEmpty() ? name : folder + QLatin1Char('/') + name;
    }
    // Length of the folder part of PlainText(), "/" included.
    int FolderLength() const { return folder.isEmpty() || name.isEmpty() ? 0 : int(folder.size()) + 1; }
};

class PALLON_EXPORT NMergeItem {
public:
    static std::unique_ptr<NMergeItem> MergeItemWithNItem(NItem* item, PallonModule* module);

    int iStatus = -1; // -1 pending, 1 done, 0 failed
    NItem* iItem = nullptr;
    // Missing for the side an action leaves alone.
    std::optional<PLMergeName> iANameL, iANameR;
    QIcon iImageL, iImageR;
    QPixmap iActionImg;

    int iAction = 0;
    int iState = 0;
    QString iName;
    QString iPathL, iPathR;
};
