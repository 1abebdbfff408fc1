#pragma once
// CLocalCounter: sums the sizes of the files below one local path on a
// thread of its own (links inside the tree are not followed), one path at a
// time. The main thread polls Finished and reads Size.
//
//     CLocalCounter counter;
//     counter.StartForPath("/home/me/photos");
//     ... later, on a timer: if (counter.Finished()) show(counter.Size());
#include <atomic>
#include <cstdint>
#include <limits>
#include <string>
#include <thread>

class CLocalCounter {
public:
    static constexpr int64_t kFailed = std::numeric_limits<int64_t>::max();

    CLocalCounter() = default;
    ~CLocalCounter() { Join(); }
    CLocalCounter(const CLocalCounter&) = delete;
    CLocalCounter& operator=(const CLocalCounter&) = delete;

    // Stops a count that still runs, then counts path.
    void StartForPath(const std::string& path);
    void Stop() { iStop = true; }
    bool StopRequested() const { return iStop; }
    bool Finished() const { return iFinished; }
    // The bytes counted; kFailed when the path could not be read.
    int64_t Size() const { return iSize; }

private:
    void Join();

    std::thread iThread;
    std::atomic<bool> iStop{false};
    std::atomic<bool> iFinished{true};
    std::atomic<int64_t> iSize{0};
};
