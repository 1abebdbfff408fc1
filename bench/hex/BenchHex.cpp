// The hex document in-process: the time from opening a large sparse file to
// its first screen of bytes painted (offscreen), then the memory of
// scattered one-byte edits through the controller with its undo stack: N
// overwrites at random offsets, the resident memory before and after and
// the cost per edit for several N, so one sees it grow with the edits only.
//
//   tarvo_bench_hex [file size, default 4G]
#include <QApplication>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>

#include "BaseDataDocument.h"
#include "FileDataDocument.h"
#include "hexview/NHexBytes.h"
#include "hexview/NHexController.h"
#include "hexview/NHexTextRepresenter.h"

namespace {

long StatusKiB(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.rfind(prefix, 0) == 0) return std::atol(line.c_str() + prefix.size());
    return 0;
}

uint64_t ParseSize(const char* text)
{
    char* end = nullptr;
    uint64_t value = std::strtoull(text, &end, 10);
    switch (end && *end ? *end : ' ') {
    case 'G':
        return value << 30;
    case 'M':
        return value << 20;
    case 'K':
        return value << 10;
    default:
        return value;
    }
}

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    const uint64_t size = argc > 1 ? ParseSize(argv[1]) : (4ull << 30);
    char path[] = "/tmp/tarvo-bench-hex-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0 || ftruncate(fd, off_t(size)) != 0) {
        std::perror("sparse file");
        return 1;
    }
    ::close(fd);
    std::printf("build %s, sparse file of %llu bytes\n", TARVO_BENCH_BUILD_TYPE, (unsigned long long)size);
    for (int round = 0; round < 3; ++round) {
        const auto start = std::chrono::steady_clock::now();
        FileDataDocument document;
        QString error;
        if (!document.readFromURL(QString::fromLocal8Bit(path), &error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        document.makeWindowControllers();
        document.window()->show();
        QApplication::processEvents();
        document.hexRepresenter()->view()->grab(); // the first screen painted
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        std::printf("open and first screen: %.1f ms (RSS %ld KiB)\n", ms, StatusKiB("VmRSS"));
    }
    std::printf("%8s %12s %12s %12s %14s %10s\n", "edits", "RSS before", "RSS after", "growth", "bytes/edit",
                "time");
    for (const int edits : {1000, 10000, 100000}) {
        std::string error;
        NHexController controller;
        QUndoStack undo;
        controller.setUndoManager(&undo);
        controller.setByteArray(NHexBytes::FromFile(path, &error, nullptr));
        controller.setEditMode(kHexOverwriteMode);
        std::mt19937_64 random(37);
        const long before = StatusKiB("VmRSS");
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < edits; ++i) {
            controller.setSelectedRanges({{random() % size, 0}});
            controller.insertData(std::string(1, char(i)));
        }
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const long after = StatusKiB("VmRSS");
        std::printf("%8d %9ld KiB %9ld KiB %9ld KiB %14.0f %9.3fs\n", edits, before, after, after - before,
                    (after - before) * 1024.0 / edits, seconds);
    }
    std::printf("peak RSS %ld KiB\n", StatusKiB("VmHWM"));
    unlink(path);
    return 0;
}
