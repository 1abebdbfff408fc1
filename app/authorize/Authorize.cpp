// Authorize <selector> <path> <id>: gives the item at path a new owner
// (selector 0) or group (selector 1), the numeric id. A link is changed
// itself, never what it points to. pkexec runs it with administrator rights
// for the Get Info window; it takes an absolute path without "..", a decimal
// id and nothing else, and runs no other program.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

int Refuse(const char* what, const char* value)
{
    std::fprintf(stderr, "Authorize: %s \"%s\" refused\n", what, value);
    return 2;
}

bool AbsoluteWithoutParent(std::string_view path)
{
    if (path.empty() || path.front() != '/') return false;
    size_t start = 0;
    while (start < path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        if (path.substr(start, end - start) == "..") return false;
        start = end + 1;
    }
    return true;
}

// A decimal id of at most ten digits below 2^32 - 1 (which means "no
// change" to the system).
bool ParseId(std::string_view text, unsigned long& id)
{
    if (text.empty() || text.size() > 10) return false;
    unsigned long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<unsigned long>(c - '0');
    }
    if (value >= 0xFFFFFFFFul) return false;
    id = value;
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: Authorize <0 owner | 1 group> <absolute path> <id>\n");
        return 2;
    }
    const std::string_view selector = argv[1];
    if (selector != "0" && selector != "1") return Refuse("selector", argv[1]);
    if (!AbsoluteWithoutParent(argv[2])) return Refuse("path", argv[2]);
    unsigned long id = 0;
    if (!ParseId(argv[3], id)) return Refuse("id", argv[3]);

    const uid_t owner = selector == "0" ? static_cast<uid_t>(id) : static_cast<uid_t>(-1);
    const gid_t group = selector == "1" ? static_cast<gid_t>(id) : static_cast<gid_t>(-1);
    if (fchownat(AT_FDCWD, argv[2], owner, group, AT_SYMLINK_NOFOLLOW) != 0) {
        std::fprintf(stderr, "Authorize: %s: %s\n", argv[2], std::strerror(errno));
        return 1;
    }
    return 0;
}
