#include "PLFileManager.h"

bool PLFileManager::ShowItems(const QStringList&)
{
    return false;
}

bool PLFileManager::ShowItemProperties(const QStringList&)
{
    return false;
}

bool PLFileManager::ShowFolders(const QStringList&)
{
    return false;
}
