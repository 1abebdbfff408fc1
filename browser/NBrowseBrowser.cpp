/*
 * Keeps only folder or link entries whose iFileNumber is zero, and adds locking to the kind
 * change.
 */
#include "NBrowseBrowser.h"

#include "browser/EBrowserType.h"
#include "engine/FileInfoClass.h"

bool NBrowseBrowser::AcceptsEntry(const FileInfoClass& entry) const
{
    return (entry.iAttrib & (WENX_ATTR_FOLDER | WENX_ATTR_LINK)) != 0 && entry.iFileNumber == 0;
}

void NBrowseBrowser::SetType(int32_t kind)
{
    NFileBrowser::SetType(kind);
    if (kind == BT_LOCAL) Lock();
}
