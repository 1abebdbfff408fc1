// CStringPath: a local path in Unicode form that hands out its file-system
// representation (UTF-8 bytes) from a buffer of its own.
#pragma once

#include "CString.h"
#include "foundation/PString.h"

class CStringPath {
public:
    static constexpr int kFSPathSize = 4096;

    // Decoded from a file-system representation; null gives no string.
    CStringPath(const char* fsPath);
    CStringPath(const PStringRef& path);
    CStringPath(const CString& path);
    CStringPath(const CStringPath& other);
    CStringPath& operator=(const CStringPath& other);

    // The file-system representation in the object's buffer (at most 4096
    // bytes with the terminator); null without a string, when the conversion
    // fails or the result does not fit. Valid until the next call or until
    // the object goes away.
    const char* GetFSPath();

    // The path and name joined by exactly one '/'; an empty path gives the
    // name alone.
    PStringRef ByAppendingComponent(const PStringRef& name) const;
    PStringRef ByAppendingUTF8Component(const char* name) const;
    // The last component by the rules of CString::LastPathComponentOf.
    PStringRef LastPathComponent() const;

    PStringRef Get() const { return iPath; }

private:
    PStringRef iPath;
    char iFSPath[kFSPathSize];
};
