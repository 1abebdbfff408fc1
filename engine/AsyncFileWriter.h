#pragma once
// AsyncFileWriter: writes a download's blocks to its local file on a thread
// of its own, so that the receiving thread goes on with the next block (on
// SSH: deciphering it) while the last one is written. Blocks are written in
// the order they are given, at the file's current offset. The first block is
// written in place, so a file of one block starts no thread; later blocks are
// queued, at most `depth` at a time, and Put waits while the queue is full.
// After a failed write nothing more is written: Put and Finish return false
// and Error() is the write's errno.
//
//   AsyncFileWriter writer(fd);
//   std::vector<char> block = writer.Spare(size); // size bytes, a buffer written before
//   ... n bytes received into block ...
//   if (!writer.Put(std::move(block), n)) ...     // a write failed
//   if (!writer.Finish()) why = writer.Error();   // every block written, or why not
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

class AsyncFileWriter {
public:
    explicit AsyncFileWriter(int fd, size_t depth = 2);
    ~AsyncFileWriter(); // Finish()
    AsyncFileWriter(const AsyncFileWriter&) = delete;
    AsyncFileWriter& operator=(const AsyncFileWriter&) = delete;

    // A buffer of size bytes, one already written when there is one.
    std::vector<char> Spare(size_t size);
    // Queues the first length bytes of block; false once a write failed.
    bool Put(std::vector<char> block, size_t length);
    // Waits until every queued block is written; false when a write failed.
    bool Finish();
    int Error() const;

private:
    struct Block {
        std::vector<char> bytes;
        size_t length = 0;
    };
    void Run();
    int WriteAll(const Block& block) const; // 0, else the errno
    void Recycle(std::vector<char> bytes);  // under iLock

    const int iFd;
    const size_t iDepth;
    mutable std::mutex iLock;
    std::condition_variable iChanged;
    std::deque<Block> iQueue;
    std::vector<std::vector<char>> iSpares;
    bool iWroteFirst = false;
    bool iClosing = false;
    int iError = 0;
    std::thread iThread;
};
