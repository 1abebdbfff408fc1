#pragma once
// Shared pieces of the download tests: running one client operation on a
// thread of its own while the test's thread pumps the main-thread queue (the
// questions are answered there), scripted answers and file helpers.
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "CUserAnswers.h"
#include "FtpClientFixture.h"
#include "PeerUtil.h"

namespace tarvo::test {

// Runs body on a worker thread and pumps the fixture until it ends.
inline bool RunOnWorker(FtpClientFixture& f, const std::function<void()>& body, double seconds = 30)
{
    std::atomic<bool> done{false};
    std::thread worker([&] {
        body();
        done = true;
    });
    const auto limit = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done && std::chrono::steady_clock::now() < limit) {
        f.Pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (!done) f.Client().iAbort.Set(true);
    worker.join();
    f.Pump();
    return done;
}

// Answers questions of one code from a list, in order (the last one
// repeats); questions of other codes get `others` (sizes messages 1).
struct ScriptedAnswers {
    EFtpErrors code = FtpFileExistErr;
    std::vector<ClientAnswer> answers;
    uint32_t others = 1;
    size_t used = 0;

    void Install(FtpClientFixture& f)
    {
        f.Owner().answerer = [this](const ClientQuestion& q) {
            if (q.code == code && !answers.empty()) {
                const ClientAnswer a = answers[std::min(used, answers.size() - 1)];
                ++used;
                return a;
            }
            ClientAnswer a;
            a.code = others;
            return a;
        };
    }
};

inline bool PathIsThere(const std::string& path)
{
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

inline std::string PatternBytes(size_t size, unsigned seed)
{
    std::string out(size, '\0');
    unsigned v = seed;
    for (size_t i = 0; i < size; ++i) {
        v = v * 1103515245u + 12345u;
        out[i] = static_cast<char>((v >> 16) & 0xFF);
    }
    return out;
}

} // namespace tarvo::test
