/*
 * Keeps a path as one platform string and turns it into UTF-8 bytes only when the file-system form
 * is asked for. Copies duplicate the string but start with an empty buffer, since GetFSPath()
 * converts anew on each call.
 */
#include "CStringPath.h"

#include <cstring>
#include <string>

CStringPath::CStringPath(const char* fsPath) : iPath(PStringCreateWithUTF8(fsPath))
{
    iFSPath[0] = 0;
}

CStringPath::CStringPath(const PStringRef& path)
    : iPath(path ? PStringCreate(std::u16string_view(*path)) : nullptr)
{
    iFSPath[0] = 0;
}

CStringPath::CStringPath(const CString& path) : CStringPath(path.Get()) {}

CStringPath::CStringPath(const CStringPath& other) : CStringPath(other.iPath) {}

CStringPath& CStringPath::operator=(const CStringPath& other)
{
    if (this != &other) {
        iPath = other.iPath ? PStringCreate(std::u16string_view(*other.iPath)) : nullptr;
        iFSPath[0] = 0;
    }
    return *this;
}

const char* CStringPath::GetFSPath()
{
    std::string bytes;
    if (!iPath || !PUTF16ToUTF8(*iPath, bytes)) return nullptr;
    // A NUL inside the path would silently cut it short.
    if (bytes.find('\0') != std::string::npos || bytes.size() + 1 > sizeof iFSPath) return nullptr;
    memcpy(iFSPath, bytes.c_str(), bytes.size() + 1);
    return iFSPath;
}

PStringRef CStringPath::ByAppendingComponent(const PStringRef& name) const
{
    std::u16string_view n = name ? std::u16string_view(*name) : std::u16string_view();
    // Without a path the name is returned as given, its leading slashes included.
    if (!iPath || iPath->empty()) return PStringCreate(n);
    std::u16string_view p = *iPath;
    // The root loses its only slash here and gets it back from the join: '/' and 'a' give '/a',
    // '/tmp//' and '/a' give '/tmp/a'. A null name gives '/tmp/'.
    while (!p.empty() && p.back() == u'/')
        p.remove_suffix(1);
    while (!n.empty() && n.front() == u'/')
        n.remove_prefix(1);
    std::u16string joined(p);
    joined += u'/';
    joined += n;
    return PStringCreate(std::move(joined));
}

PStringRef CStringPath::ByAppendingUTF8Component(const char* name) const
{
    return ByAppendingComponent(PStringCreateWithUTF8(name ? name : ""));
}

PStringRef CStringPath::LastPathComponent() const
{
    return CString::LastPathComponentOf(iPath).Get();
}
