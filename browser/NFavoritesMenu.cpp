/*
 * Puts a pane's favourites menu together from up to three sources in a fixed order: the stored
 * favourites that a registered callback returns, the side bar's places and the mounted volumes.
 * FavoritesMenuFor walks them in turn and gives what it finds to AddItem, which attaches the path,
 * tag and action to the menu item. The callback sits in one process-wide slot and is asked again
 * for each menu, so a menu shows the favourites as they were when it was built.
 */
#include "browser/NFavoritesMenu.h"

#include <QAction>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QMenu>

#include "browser/NSideBar.h"
#include "browser/NSpec.h"
#include "engine/CFileInfoList.h"
#include "localtools/NMacFS.h"
#include "services/CommandTable.h"
#include "services/NFormat.h"
#include "services/NPrefs.h"

namespace NFavoritesMenu {

namespace {

std::function<std::vector<LocalFavor>()>& Source()
{
    static std::function<std::vector<LocalFavor>()> source;
    return source;
}

QIcon GenericIcon()
{
    return QFileIconProvider().icon(QFileIconProvider::File);
}

QAction* AddItem(QMenu* menu, const QString& title, const QString& path, const QIcon& icon, int tag)
{
    QAction* item = menu->addAction(icon.isNull() ? GenericIcon() : icon, title);
    item->setData(QVariant::fromValue(NSpec{path, {}}));
    item->setProperty("tag", tag);
    // What the pane's button menus run for it: the pane goes to the path.
    item->setProperty("action", QLatin1String(Selector::kABChosen));
    if (!path.isEmpty()) item->setToolTip(path);
    return item;
}

void AddSection(QMenu* menu, const char* key)
{
    // A section that would come first gets no separator, so the menu does not open with a title
    // line.
    if (menu->actions().isEmpty()) return;
    menu->addSeparator()->setText(QStringLiteral("-") + L(key));
}

} // namespace

void SetLocalFavorSource(std::function<std::vector<LocalFavor>()> source)
{
    Source() = std::move(source);
}

std::vector<LocalFavor> GetLocalFavorArray()
{
    // An empty std::function would throw when called, hence the test before the second pair of
    // parentheses.
    return Source() ? Source()() : std::vector<LocalFavor>{};
}

int Tag(const QAction* item)
{
    // Stored favourites carry tag 0 too, so 0 does not tell them from an item without the
    // property.
    return item != nullptr ? item->property("tag").toInt() : 0;
}

std::unique_ptr<QMenu> FavoritesMenuFor(bool left, NSideBar* sideBar)
{
    const NPrefs* prefs = NPrefs::Shared();
    const bool places = prefs == nullptr || prefs->SideBarFavor();
    const bool devices = prefs == nullptr || prefs->SideBarDisc();
    auto menu = std::make_unique<QMenu>();
    menu->setTitle(left ? QStringLiteral("FVL") : QStringLiteral("FVR"));
    if (prefs == nullptr || prefs->ZembFavor()) {
        for (const LocalFavor& favor : GetLocalFavorArray())
            AddItem(menu.get(), favor.name, favor.path, QFileIconProvider().icon(QFileInfo(favor.path)), 0);
        // This test runs only with the local favourites switched on; with them off, an empty menu
        // can be returned instead of null.
        if (menu->actions().isEmpty() && !places && !devices) return nullptr;
    }
    if (places && sideBar != nullptr) {
        // The lists are read in before the lock; names, paths and icons are then matched by one
        // index until Unlock.
        sideBar->ReadSideBarItems(false);
        sideBar->Lock();
        if (!sideBar->Names().isEmpty()) AddSection(menu.get(), "SBFavorites");
        for (int i = 0; i < sideBar->Names().size(); ++i)
            AddItem(menu.get(), sideBar->Names()[i], sideBar->Paths()[i], sideBar->GetIcon(i), kPlaceTag + i);
        sideBar->Unlock();
    }
    if (devices) {
        CFileInfoList volumes;
        NMacFS::GetAllMountedVolumes(volumes);
        if (volumes.GetCount() > 0) AddSection(menu.get(), "SBDevices");
        FileInfoClass* entry = nullptr;
        int32_t index = 0;
        int tag = kDeviceTag;
        while (volumes.GetNext(&entry, &index)) {
            if (entry == nullptr) continue;
            const QString path =
                entry->iPath.GetLength() > 0 ? QString::fromUtf8(entry->iPath.Value) : QString();
            const QIcon icon = path.isEmpty() ? GenericIcon() : QFileIconProvider().icon(QFileInfo(path));
            // The tag advances only for entries that get an item, so skipped null entries leave no
            // gap: the second device shown has 901.
            AddItem(menu.get(), QString::fromStdU16String(entry->DisplayName().Text()), path,
                    QIcon(icon.pixmap(20, 20)), tag++);
        }
    }
    return menu;
}

} // namespace NFavoritesMenu
