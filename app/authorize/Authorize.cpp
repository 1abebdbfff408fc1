// Authorize <selector> <path> <id>: gives the item at path a new owner
// (selector 0) or group (selector 1), the numeric id. A link is changed
// itself, never what it points to. pkexec runs it with administrator rights
// for the Get Info window; it takes an absolute path without "..", a decimal
// id and nothing else, and runs no other program.
// For the local copier:
//   Authorize move <from> <to>       renames from to to (on one volume)
//   Authorize trash <path> <trash>   moves path into <trash>/files under a
//                                    free name, never replacing anything
//   Authorize remove <path>          removes path and all below it
// Links are never followed; every operand is an absolute path.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "LocalTree.h"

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

int Failed(const char* path)
{
    std::fprintf(stderr, "Authorize: %s: %s\n", path, std::strerror(errno));
    return 1;
}

std::string Name(std::string_view path)
{
    return std::string(path.substr(path.rfind('/') + 1));
}

// The first of name, "name 1" ... "name 96" that files/ lacks; the move never
// replaces.
int Trash(const char* path, const std::string& trash)
{
    const std::string files = trash + "/files";
    const std::string info = trash + "/info";
    for (const std::string& folder : {trash, files, info})
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return Failed(folder.c_str());
    const std::string name = Name(path);
    for (int n = 0; n <= 96; ++n) {
        const std::string candidate = n == 0 ? name : name + " " + std::to_string(n);
        const std::string target = files + "/" + candidate;
        if (::renameat2(AT_FDCWD, path, AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
            const std::string record = info + "/" + candidate + ".trashinfo";
            const int fd = ::open(record.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (fd >= 0) {
                const std::string text = std::string("[Trash Info]\nPath=") + path + "\n";
                if (::write(fd, text.data(), text.size()) < 0)
                    std::fprintf(stderr, "Authorize: %s\n", record.c_str());
                ::close(fd);
            }
            return 0;
        }
        if (errno != EEXIST) return Failed(path);
    }
    std::fprintf(stderr, "Authorize: no free name in %s\n", files.c_str());
    return 1;
}

int CopierOperation(int argc, char** argv)
{
    const std::string_view op = argv[1];
    const int operands = op == "remove" ? 1 : 2;
    if (argc != 2 + operands) return Refuse("operation", argv[1]);
    for (int i = 2; i < argc; ++i)
        if (!AbsoluteWithoutParent(argv[i]) || std::string_view(argv[i]) == "/")
            return Refuse("path", argv[i]);
    if (op == "move") {
        // renameat2 acts on the names themselves, never on what a link names.
        if (::renameat2(AT_FDCWD, argv[2], AT_FDCWD, argv[3], 0) != 0) return Failed(argv[2]);
        return 0;
    }
    if (op == "trash") return Trash(argv[2], argv[3]);
    const int error = tarvo::localtools::RemoveTree(argv[2]);
    if (error != 0) {
        errno = error;
        return Failed(argv[2]);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 2) {
        const std::string_view op = argv[1];
        if (op == "move" || op == "trash" || op == "remove") return CopierOperation(argc, argv);
    }
    if (argc != 4) {
        std::fprintf(
            stderr,
            "usage: Authorize <0 owner | 1 group> <absolute path> <id> | move <from> <to> | trash <path> "
            "<trash> | remove <path>\n");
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
