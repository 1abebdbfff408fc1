/*
 * Moves blocks from a receiving thread to a writing thread through a bounded queue and hands the
 * used buffers back for reuse. Put fills the queue, Run empties it, and Spare takes buffers that
 * Recycle returned. One lock guards the queue, the spares and the flags, and is released during
 * each write. Blocks must come from a single thread, or the first one, written in place, could be
 * overtaken.
 */
#include "AsyncFileWriter.h"

#include <unistd.h>

#include <cerrno>
#include <utility>

// A depth of 0 would leave Put waiting for room that never comes.
AsyncFileWriter::AsyncFileWriter(int fd, size_t depth) : iFd(fd), iDepth(depth > 0 ? depth : 1) {}

AsyncFileWriter::~AsyncFileWriter()
{
    // A std::thread destroyed while still joinable ends the program, so the join has to happen
    // here at the latest.
    Finish();
}

std::vector<char> AsyncFileWriter::Spare(size_t size)
{
    std::vector<char> bytes;
    {
        std::lock_guard<std::mutex> guard(iLock);
        if (!iSpares.empty()) {
            bytes = std::move(iSpares.back());
            iSpares.pop_back();
        }
    }
    // Resized outside the lock, so an allocation does not hold up the writer. A reused buffer may
    // still hold old bytes.
    bytes.resize(size);
    return bytes;
}

bool AsyncFileWriter::Put(std::vector<char> block, size_t length)
{
    Block next{std::move(block), length};
    std::unique_lock<std::mutex> lock(iLock);
    if (iError != 0 || iClosing) return false;
    if (!iWroteFirst) {
        // The first block in place: no thread for a file of one block.
        iWroteFirst = true;
        lock.unlock();
        const int error = WriteAll(next);
        lock.lock();
        iError = error;
        Recycle(std::move(next.bytes));
        return iError == 0;
    }
    if (!iThread.joinable()) iThread = std::thread([this] { Run(); });
    iChanged.wait(lock, [this] { return iQueue.size() < iDepth || iError != 0; });
    if (iError != 0) return false;
    iQueue.push_back(std::move(next));
    iChanged.notify_all();
    return true;
}

bool AsyncFileWriter::Finish()
{
    {
        std::lock_guard<std::mutex> guard(iLock);
        // Set under the lock, so Run cannot miss the change between testing its condition and
        // going to sleep.
        iClosing = true;
    }
    iChanged.notify_all();
    if (iThread.joinable()) iThread.join();
    return Error() == 0;
}

int AsyncFileWriter::Error() const
{
    std::lock_guard<std::mutex> guard(iLock);
    return iError;
}

void AsyncFileWriter::Run()
{
    std::unique_lock<std::mutex> lock(iLock);
    for (;;) {
        iChanged.wait(lock, [this] { return !iQueue.empty() || iClosing; });
        // Closing alone does not end the loop; blocks queued before Finish are still taken out
        // first.
        if (iQueue.empty()) return;
        Block block = std::move(iQueue.front());
        iQueue.pop_front();
        iChanged.notify_all(); // room in the queue
        // After a failure the remaining blocks are removed unwritten, so the queue still drains
        // and Finish can return.
        if (iError == 0) {
            lock.unlock();
            const int error = WriteAll(block);
            lock.lock();
            if (iError == 0) iError = error;
        }
        Recycle(std::move(block.bytes));
        iChanged.notify_all();
    }
}

int AsyncFileWriter::WriteAll(const Block& block) const
{
    const char* data = block.bytes.data();
    size_t left = block.length;
    while (left > 0) {
        // write may take fewer bytes than asked, so the loop goes on from where it stopped; an
        // interrupted call is simply repeated.
        const ssize_t n = ::write(iFd, data, left);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno != 0 ? errno : EIO;
        if (n == 0) return EIO;
        data += n;
        left -= static_cast<size_t>(n);
    }
    return 0;
}

void AsyncFileWriter::Recycle(std::vector<char> bytes)
{
    // Enough spares for the queue, the block being written and the next read.
    if (iSpares.size() < iDepth + 2) iSpares.push_back(std::move(bytes));
}
