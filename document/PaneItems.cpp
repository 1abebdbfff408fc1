/*
 * Names pane rows and thins out lists of rows or paths before a command acts on them. Both filters
 * share one template, which sorts by path and then drops whatever lies under an item already kept.
 * Paths are compared as plain text, without a look at the disk.
 */
#include "PaneItems.h"

#include <algorithm>

#include "PString.h"

// Falls back from the entry's display name to its raw name and then to the last part of the path,
// so a row without an entry still has a name.
QString SPaneItem::DisplayName() const
{
    if (entry && entry->HasDisplayName())
        return QString::fromStdString(PStringToUTF8(entry->DisplayName().Get()));
    if (entry && entry->iName.Value != nullptr && *entry->iName.Value != '\0')
        return QString::fromUtf8(entry->iName.Value);
    const int slash = relativePath.lastIndexOf('/');
    return slash < 0 ? relativePath : relativePath.mid(slash + 1);
}

QString SPaneItem::ParentPath() const
{
    const int slash = relativePath.lastIndexOf('/');
    return slash < 0 ? QString() : relativePath.left(slash);
}

namespace {

template <class T, class PathOf> std::vector<T> FilterNested(std::vector<T> items, PathOf pathOf)
{
    std::stable_sort(items.begin(), items.end(),
                     [&](const T& a, const T& b) { return pathOf(a) < pathOf(b); });
    std::vector<T> kept;
    for (T& item : items) {
        const std::string path = pathOf(item);
        bool inside = false;
        // Every kept item is tested, not just the last one: "a", "a-b", "a/c" sort in this order,
        // and "a/c" lies inside "a".
        for (const T& earlier : kept) {
            std::string prefix = pathOf(earlier);
            if (prefix.empty()) continue;
            // The slash keeps "ab" from counting as inside "a".
            if (prefix.back() != '/') prefix += '/';
            if (path == pathOf(earlier) || path.compare(0, prefix.size(), prefix) == 0) {
                inside = true;
                break;
            }
        }
        if (!inside) kept.push_back(std::move(item));
    }
    return kept;
}

} // namespace

SPaneItems FilterNestedItems(SPaneItems items)
{
    return FilterNested(std::move(items), [](const SPaneItem& i) { return i.relativePath.toStdString(); });
}

std::vector<std::string> FilterNestedPaths(std::vector<std::string> paths)
{
    return FilterNested(std::move(paths), [](const std::string& p) { return p; });
}

std::string CommonSuperPath(const std::vector<std::string>& paths)
{
    if (paths.empty()) return "";
    if (paths.size() == 1) return paths.front();
    std::string common = paths.front();
    const size_t slash = common.rfind('/');
    // Starting at the first path's parent makes "/a/b" with "/a/b/c" give "/a".
    common = slash == std::string::npos ? "" : common.substr(0, slash);
    for (const std::string& path : paths) {
        // Drops one trailing folder per round until the path fits: "/a/b" against "/a/bc/d"
        // becomes "/a", because a match must end at a slash.
        while (!common.empty() &&
               !(path.compare(0, common.size(), common) == 0 &&
                 (path.size() == common.size() || path[common.size()] == '/' || common == "/"))) {
            const size_t cut = common.rfind('/');
            common = cut == std::string::npos ? "" : (cut == 0 ? "/" : common.substr(0, cut));
            if (common == "/") break;
        }
    }
    return common;
}
