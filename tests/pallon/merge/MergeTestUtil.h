#pragma once
// The merge tests' own cache folder (holding folders are made there, on
// the same volume as the test Trash), facts of entries on disk, and a
// merge sheet driven to the end of a run.
#include <QCoreApplication>
#include <QDir>
#include <QPushButton>

#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "tests/pallon/PallonTestUtil.h"
#include "tests/pallon/actions/TestTrash.h"
#include "merge/NMerge.h"

namespace MergeTest {

inline char kCacheHome[] = "/tmp/pallon-cache-XXXXXX";
inline const bool kCacheMade = [] {
    if (!mkdtemp(kCacheHome)) return false;
    setenv("XDG_CACHE_HOME", kCacheHome, 1);
    std::atexit([] { (void)system((std::string("rm -rf '") + kCacheHome + "'").c_str()); });
    return true;
}();

inline std::string Bytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return "<missing>";
    return file.readAll().toStdString();
}

struct Facts {
    bool exists = false;
    bool link = false;
    bool folder = false;
    mode_t mode = 0;
    int64_t mtimeNs = 0;
};

inline Facts FactsOf(const QString& path)
{
    struct stat st;
    Facts facts;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return facts;
    facts.exists = true;
    facts.link = S_ISLNK(st.st_mode);
    facts.folder = S_ISDIR(st.st_mode);
    facts.mode = st.st_mode & 07777;
    facts.mtimeNs = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return facts;
}

// Names in a folder, hidden ones too.
inline QStringList Entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                                  QDir::Name);
}

// Presses the sheet's merge button and waits until the run has ended.
inline bool RunSheet(NMerge* merge, int timeoutMs = 60000)
{
    merge->iMergeBtn->click();
    return UiTestApp::WaitFor([&] { return !merge->Running() && merge->iMergeBtn->isEnabled(); }, timeoutMs);
}

} // namespace MergeTest
