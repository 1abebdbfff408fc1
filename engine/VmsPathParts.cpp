/*
 * Splits a remote path into its last name and its parent, by bracket rules when the caller's flag
 * is non-zero and by separators otherwise. The flag is input and output: a file path sets it to 0,
 * so it must be set again before the next VMS call.
 */
#include "VmsPathParts.h"

#include <string>

using xstring::Text;

namespace {

void DropTrailingSeparator(std::string& p)
{
    if (!p.empty() && (p.back() == '/' || p.back() == '\\')) p.pop_back();
}

// "[a.b]c.txt" gives "c.txt" with flag 0; "[a.b]" gives "b" with flag 1. Without a closing bracket
// the whole text counts as a folder name.
std::string VmsName(const std::string& p, char* vmsFlag)
{
    size_t bracket = p.rfind(']');
    if (bracket == std::string::npos) {
        *vmsFlag = 1;
        return p;
    }
    if (bracket + 1 < p.size()) {
        *vmsFlag = 0;
        return p.substr(bracket + 1);
    }
    *vmsFlag = 1;
    size_t dot = p.rfind('.', bracket);
    if (dot == std::string::npos) return p;
    return p.substr(dot + 1, bracket - dot - 1);
}

} // namespace

void GetFileNameOfPath(XString& out, const XString& path, char* vmsFlag)
{
    std::string p = Text(path);
    if (vmsFlag != nullptr && *vmsFlag != 0) {
        out = VmsName(p, vmsFlag).c_str();
        return;
    }
    DropTrailingSeparator(p);
    size_t sep = p.rfind('/');
    if (sep == std::string::npos) sep = p.rfind('\\');
    std::string name = sep == std::string::npos ? p : p.substr(sep + 1);
    out = name.c_str();
}

void GetParentOfPath(XString& out, const XString& path, char* vmsFlag)
{
    std::string p = Text(path);
    if (vmsFlag != nullptr && *vmsFlag != 0) {
        if (p.size() <= 1) {
            out = p.c_str();
            return;
        }
        std::string name = VmsName(p, vmsFlag);
        // Starting at 1 skips the opening bracket. For "[a]" the name is the whole text, so
        // nothing is found and the path is its own parent.
        size_t at = name.empty() ? std::string::npos : p.find(name, 1);
        if (at == std::string::npos) {
            out = p.c_str();
            return;
        }
        std::string parent = p.substr(0, at);
        // Closes the shortened folder again: "[a.b]" is cut to "[a." and becomes "[a]".
        if (!parent.empty() && parent.back() == '.') parent.back() = ']';
        out = parent.c_str();
        return;
    }
    DropTrailingSeparator(p);
    size_t sep = p.rfind('/');
    if (sep == std::string::npos) sep = p.rfind('\\');
    // The separator stays on the parent: "/a/b/" gives "/a/", where XString::ParentPathOf gives
    // "/a".
    std::string parent = sep == std::string::npos ? p : p.substr(0, sep + 1);
    out = parent.c_str();
}
