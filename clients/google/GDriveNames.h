#pragma once
// Display names of Drive items. One Drive folder may hold several items of
// the same name; a listing shows the first under its own name and each
// further one with a number between "«" and "»" before its extension
// ('a.txt', 'a «2».txt', 'a «3».txt'). Names are UTF-8.
#include <set>
#include <string>
#include <vector>

namespace gdrive {

// The name split at its extension: 'a.tar.gz' gives 'a.tar' and 'gz'. A
// name beginning with its only dot, or ending in a dot, has no extension.
void SplitExtension(const std::string& name, std::string& stem, std::string& extension);

// 'stem «n».extension', or 'stem «n»' without an extension.
std::string DecoratedName(const std::string& name, int n);

// Paths of the Drive client: joined with "/" whatever the local system
// does; "/" + 'a' is '/a', '/a' + 'b' is '/a/b'. An empty base gives name.
std::string JoinPath(const std::string& base, const std::string& name);
// The folder of a path: '/a/b' gives '/a', '/a' gives "/".
std::string ParentPath(const std::string& path);
// The last component: '/a/b' gives 'b'; "/" gives "/".
std::string LastComponent(const std::string& path);

// The display names of one listing being built, in the service's order.
class CDisplayNames {
public:
    // The display name of the next item named name: the name itself when
    // the listing has no entry of that display name yet, else the decorated
    // name with the smallest n from 2 that is still free (exact,
    // case-sensitive comparison).
    std::string Add(const std::string& name);
    // True when the display name differs from the item's own name.
    static bool IsDecorated(const std::string& displayName, const std::string& name)
    {
        return displayName != name;
    }

private:
    std::set<std::string> iUsed;
};

// How many entries of a listing carry the name: 1 for the item of the plain
// name, plus one for each display name that is the name's stem, " «", a
// number (surrounded by anything but digits), "»" and the extension,
// compared without regard to case. The name is compared as text: nothing in
// it is read as a pattern.
int CountItemsNamed(const std::vector<std::string>& displayNames, const std::string& name);

} // namespace gdrive
