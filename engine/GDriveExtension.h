#pragma once
// Path operations on platform strings that know the three remote path styles
// (UNIX "/", DOS "\" with drive letters, VMS "[dir.sub]name"), the rule for
// showing file extensions, and the collection lookups the application uses.
//
// Path styles: 0 guess from the text, 1 UNIX, 2 DOS, 3 VMS. A style of 0 is
// replaced by the guessed one first.
#include "foundation/PString.h"

#include <cstddef>
#include <string>
#include <vector>

class GDriveExtension {
public:
    // The process-wide show-extensions switch (false at start). Setting it
    // returns true when the value changed.
    static bool SetSetExtension(bool show);
    static bool ShowExtension();

    // 1 when the path contains "/"; else 2 when it contains "\"; else 3 when
    // it contains both "[" and "]"; else 0.
    static int GuessPathType(const PStringRef& path);

    // The common leading folders of two "/" paths (compared ignoring case,
    // the receiver's spelling kept), joined with "/" without a leading "/".
    static PStringRef CommonSuperPath(const PStringRef& path, const PStringRef& other);

    // The string of a file-system path; null for a null path.
    static PStringRef StringWithPath(const char* path);

    // The display name of the path. Mode 2, or mode 1 with the switch on,
    // makes sure the path's extension is shown.
    static PStringRef DisplayName(const PStringRef& path, int mode);

    // The path ending with the separator of its style (VMS paths unchanged).
    static PStringRef StringByAddingFinishedSlash(const PStringRef& path);
    static PStringRef StringByAddingFinishedSlash(const PStringRef& path, int style);

    // The path with one more component in the given style ([a.b] + c gives
    // [a.b.c]).
    static PStringRef StringByAppendingRemotePathComponent(const PStringRef& path, const PStringRef& name,
                                                           int style);
    // A VMS file name is appended directly ([a.b] + f gives [a.b]f);
    // otherwise as above with style 3.
    static PStringRef StringByAppendingRemotePathComponentVmsFile(const PStringRef& path,
                                                                  const PStringRef& name, bool vmsFile);

    static PStringRef LastRemotePathComponent(const PStringRef& path, int style);
    static PStringRef SuperRemotePathComponent(const PStringRef& path, int style);
    static bool IsAbsolutePath(const PStringRef& path, int style);

    // The standardised path with a symbolic link resolved; a relative path,
    // or one that cannot be examined, is returned unchanged.
    static PStringRef StringByResolvingSymlinksAndAliases(const PStringRef& path);

    // The first count bytes decoded as UTF-8 (null when they are not UTF-8);
    // a count of 0 gives the empty string.
    static PStringRef StringWithCString(const char* bytes, size_t count);

    // The Drive root: the empty text, "/" or "root".
    static bool IsRootFolder(const PStringRef& path);
    static bool IsRootFolder(const std::string& path);
    // Both paths split at "/" ("/" alone is one empty component). -1 when
    // other has fewer components than path or differs from it in one of
    // path's components; otherwise the number of path's components, and
    // other's components are appended to components when given. So a result
    // other than -1 says that path is other or one of its ancestors.
    static int IsPathASuperFolderOf(const PStringRef& path, const PStringRef& other,
                                    std::vector<PStringRef>* components);
    static int IsPathASuperFolderOf(const std::string& path, const std::string& other,
                                    std::vector<std::string>* components);
};

class ZEMBString {
public:
    // As GDriveExtension::StringWithCString, as a text of its own; false
    // when the bytes are not UTF-8.
    static bool StringWithCString(const char* bytes, size_t count, std::u16string& out);
};

class NURLPath {
public:
    // The order of the two URLs' last path components (case-sensitive):
    // negative, 0 or positive.
    static int PathNameCompare(const PStringRef& url, const PStringRef& other);
};

// Lookups for the application's arrays: an element is the object when either
// side's equality test says so.
namespace ZEMBroutline {

constexpr size_t NotFound = static_cast<size_t>(-1);

// Equality of an element and the object; by default the element type's own
// test. Elements that are smart pointers to objects with IsEqual compare the
// objects.
template <class A, class B> bool IsEqual(const A& a, const B& b)
{
    if constexpr (requires { a->IsEqual(*b); })
        return a && b && a->IsEqual(*b);
    else if constexpr (requires { a.IsEqual(b); })
        return a.IsEqual(b);
    else
        return a == b;
}

template <class T, class U> size_t indexOfObject(const std::vector<T>& array, const U& object)
{
    for (size_t i = 0; i < array.size(); ++i) {
        if (IsEqual(array[i], object) || IsEqual(object, array[i])) return i;
    }
    return NotFound;
}

template <class T, class U> bool containsObject(const std::vector<T>& array, const U& object)
{
    return indexOfObject(array, object) != NotFound;
}

// True when an element equals the string without regard to case.
bool ContainsInsensitiveString(const std::vector<PStringRef>& array, const PStringRef& string);

} // namespace ZEMBroutline
