// pkexec runs it with administrator rights for the Get Info window:
//   Authorize owner <path> <uid>     gives the item a new owner
//   Authorize group <path> <gid>     gives the item a new group
//   Authorize <0 | 1> <path> <id>    the same (0 owner, 1 group)
//   Authorize lock <path> <1 | 0>    sets or clears the immutable attribute
//                                    of a file or folder
// The path is absolute, without "..", and no folder on the way to the item
// may be a link; a final link has its own owner and group changed (never
// what it points to) and cannot be locked. Ids are decimal. It runs no other
// program.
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

#include "ImmutableFlag.h"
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

// A descriptor of the folder that holds the item at path (absolute, checked),
// reached without following any link, and the item's name; -1 when a folder
// on the way cannot be opened, -2 when one is a link.
int OpenParent(const std::string& path, std::string& name)
{
    int folder = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    size_t start = 1;
    while (folder >= 0) {
        const size_t end = path.find('/', start);
        const std::string component = path.substr(start, end == std::string::npos ? end : end - start);
        if (end == std::string::npos) {
            name = component;
            return folder;
        }
        start = end + 1;
        if (component.empty() || component == ".") continue;
        const int next = ::openat(folder, component.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) {
            const int error = errno;
            struct stat info {};
            const bool link = ::fstatat(folder, component.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
                              S_ISLNK(info.st_mode);
            ::close(folder);
            errno = error;
            return link ? -2 : -1;
        }
        ::close(folder);
        folder = next;
    }
    return -1;
}

// Closes a descriptor at the end of its scope.
struct SFd {
    int fd;
    ~SFd()
    {
        if (fd >= 0) ::close(fd);
    }
};

// The path of an item operation: absolute, without "..", naming an item
// inside a folder (not "/", not ending in "/" or ".").
bool ItemPath(std::string_view path)
{
    if (!AbsoluteWithoutParent(path) || path.back() == '/') return false;
    const std::string_view last = path.substr(path.rfind('/') + 1);
    return last != ".";
}

int ChangeOwnership(const char* path, bool owner, const char* idText)
{
    if (!ItemPath(path)) return Refuse("path", path);
    unsigned long id = 0;
    if (!ParseId(idText, id)) return Refuse("id", idText);
    std::string name;
    SFd parent{OpenParent(path, name)};
    if (parent.fd == -2) return Refuse("link in the path", path);
    if (parent.fd < 0) return Failed(path);
    const uid_t uid = owner ? static_cast<uid_t>(id) : static_cast<uid_t>(-1);
    const gid_t gid = owner ? static_cast<gid_t>(-1) : static_cast<gid_t>(id);
    if (::fchownat(parent.fd, name.c_str(), uid, gid, AT_SYMLINK_NOFOLLOW) != 0) return Failed(path);
    return 0;
}

int Lock(const char* path, const char* value)
{
    if (!ItemPath(path)) return Refuse("path", path);
    const std::string_view on = value;
    if (on != "1" && on != "0") return Refuse("lock value", value);
    std::string name;
    SFd parent{OpenParent(path, name)};
    if (parent.fd == -2) return Refuse("link in the path", path);
    if (parent.fd < 0) return Failed(path);
    struct stat before {};
    if (::fstatat(parent.fd, name.c_str(), &before, AT_SYMLINK_NOFOLLOW) != 0) return Failed(path);
    if (S_ISLNK(before.st_mode)) return Refuse("link", path);
    if (!S_ISREG(before.st_mode) && !S_ISDIR(before.st_mode))
        return Refuse("item that is no file or folder", path);
    SFd item{::openat(parent.fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
    if (item.fd < 0) return Failed(path);
    struct stat opened {};
    if (::fstat(item.fd, &opened) != 0) return Failed(path);
    if (opened.st_dev != before.st_dev || opened.st_ino != before.st_ino) {
        errno = ESTALE; // replaced while being opened
        return Failed(path);
    }
    const int error = tarvo::localtools::WriteImmutable(item.fd, on == "1");
    if (error != 0) {
        errno = error;
        return Failed(path);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 2) {
        const std::string_view op = argv[1];
        if (op == "move" || op == "trash" || op == "remove") return CopierOperation(argc, argv);
        if (op == "owner" || op == "group" || op == "lock" || op == "0" || op == "1") {
            if (argc != 4) return Refuse("operation", argv[1]);
            if (op == "lock") return Lock(argv[2], argv[3]);
            return ChangeOwnership(argv[2], op == "owner" || op == "0", argv[3]);
        }
    }
    if (argc >= 2 && argc != 4) return Refuse("operation", argv[1]);
    std::fprintf(stderr,
                 "usage: Authorize <owner | group | 0 | 1> <absolute path> <id> | lock <absolute path> "
                 "<1 | 0> | move <from> <to> | trash <path> <trash> | remove <path>\n");
    return 2;
}
