#pragma once
// GLib reads XDG_DATA_HOME once per process: the tests' freedesktop Trash is
// a fresh folder named before any test runs, removed when the program ends.
#include <QString>

#include <cstdlib>
#include <string>

#include <unistd.h>

namespace TestTrash {

inline char kDataHome[] = "/tmp/pallon-data-XXXXXX";
inline const bool kMade = [] {
    if (!mkdtemp(kDataHome)) return false;
    setenv("XDG_DATA_HOME", kDataHome, 1);
    std::atexit([] { (void)system((std::string("rm -rf '") + kDataHome + "'").c_str()); });
    return true;
}();

// The home Trash GLib uses.
inline QString Folder()
{
    return QString::fromLocal8Bit(std::getenv("XDG_DATA_HOME")) + QStringLiteral("/Trash");
}

} // namespace TestTrash
