// The download's file writer: blocks written whole and in order while the
// receiving thread goes on, and a failed write that stops the rest and keeps
// its cause.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "AsyncFileWriter.h"
#include "PeerUtil.h"

using namespace tarvo::test;

namespace {

std::string Pattern(size_t size, char first)
{
    std::string text(size, first);
    for (size_t i = 0; i < size; ++i)
        text[i] = static_cast<char>(first + i % 23);
    return text;
}

// Hands text to the writer as one block taken from its spares.
bool PutText(AsyncFileWriter& writer, const std::string& text)
{
    std::vector<char> block = writer.Spare(text.size() + 5); // longer than what is written
    std::copy(text.begin(), text.end(), block.begin());
    return writer.Put(std::move(block), text.size());
}

TEST(AsyncFileWriter, BlocksArriveWholeAndInOrder)
{
    TempDir dir("tarvo-asyncwriter");
    struct Case {
        size_t depth;
        std::vector<size_t> sizes;
    } cases[] = {
        {2, {}},                                    // nothing written
        {2, {16384}},                               // one block: written in place
        {2, {16384, 1 << 20, 1 << 20, 7, 1 << 20}}, // more than the queue holds
        {1, {1, 300000, 0, 300000, 1 << 20, 4096}}, // a queue of one, an empty block
        {3, std::vector<size_t>(40, 65536 + 1)},    // many blocks, spares reused
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(n);
        const std::string path = dir.File("f" + std::to_string(n++));
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        std::string expected;
        {
            AsyncFileWriter writer(fd, c.depth);
            for (size_t i = 0; i < c.sizes.size(); ++i) {
                const std::string text = Pattern(c.sizes[i], static_cast<char>('a' + i % 20));
                expected += text;
                ASSERT_TRUE(PutText(writer, text));
            }
            EXPECT_TRUE(writer.Finish());
            EXPECT_EQ(writer.Error(), 0);
            EXPECT_TRUE(writer.Finish()); // a second time: nothing left to do
        }
        close(fd);
        EXPECT_TRUE(ReadTextFile(path) == expected);
    }
}

// Nobody reads the pipe until the blocks are handed over: a writer that
// wrote on the caller's thread would hold it in the second block for ever.
TEST(AsyncFileWriter, ReceivingGoesOnWhileAWriteWaits)
{
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    const std::vector<std::string> blocks = {Pattern(1000, 'a'), Pattern(400000, 'b'), Pattern(400000, 'c'),
                                             Pattern(400000, 'd')};
    AsyncFileWriter writer(ends[1], 2);
    auto handedOver = std::async(std::launch::async, [&] {
        for (const std::string& block : blocks)
            if (!PutText(writer, block)) return false;
        return true;
    });
    const bool returned = handedOver.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    std::string got;
    std::thread reader([&] {
        char chunk[65536];
        for (ssize_t n; (n = read(ends[0], chunk, sizeof chunk)) > 0;)
            got.append(chunk, static_cast<size_t>(n));
    });
    EXPECT_TRUE(returned);
    EXPECT_TRUE(handedOver.get());
    EXPECT_TRUE(writer.Finish());
    close(ends[1]);
    reader.join();
    close(ends[0]);
    EXPECT_TRUE(got == blocks[0] + blocks[1] + blocks[2] + blocks[3]);
}

TEST(AsyncFileWriter, FailedWriteStopsTheRestAndKeepsItsCause)
{
    // Every write fails: the first block, written in place, tells it at once.
    const int full = open("/dev/full", O_WRONLY);
    ASSERT_GE(full, 0);
    {
        AsyncFileWriter writer(full);
        EXPECT_FALSE(PutText(writer, "lost"));
        EXPECT_EQ(writer.Error(), ENOSPC);
        EXPECT_FALSE(PutText(writer, "more"));
        EXPECT_FALSE(writer.Finish());
    }
    close(full);

    // A later block fails on the writer's thread (the process's file size
    // limit, as a full disk would): the cause is kept and nothing after it
    // is written.
    TempDir dir("tarvo-asyncwriter");
    const std::string path = dir.File("limited");
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    small.rlim_cur = 1 << 20;
    const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    bool refused = false;
    bool finished = true;
    int error = 0;
    {
        AsyncFileWriter writer(fd, 2);
        for (int i = 0; i < 20 && !refused; ++i)
            refused = !PutText(writer, Pattern(300000, 'k'));
        // The limit lifted: blocks still queued behind the failed one would
        // now fit, and must not be written all the same.
        setrlimit(RLIMIT_FSIZE, &old);
        finished = writer.Finish();
        error = writer.Error();
    }
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldSignal);
    close(fd);
    EXPECT_TRUE(refused);
    EXPECT_FALSE(finished);
    EXPECT_EQ(error, EFBIG);
    EXPECT_EQ(ReadTextFile(path).size(), static_cast<size_t>(1 << 20));
}

} // namespace
