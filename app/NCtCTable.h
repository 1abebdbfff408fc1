#pragma once
// The sharing server's connection table: a System V shared-memory segment
// of twelve 104-byte slots guarded by one semaphore, both under one key.
// Only a segment and a semaphore of our own user with mode 0600 are used.
// SIGUSR1 asks for a read: its handler only writes a pipe, the read runs on
// the main thread.
#include <sys/types.h>

#include <cstdint>

class QObject;

struct SCtCSlot {
    int32_t pid = -1; // -1: a free slot
    int64_t start = 0;
    char text1[64] = {};
    char text2[17] = {};
    uint16_t value = 0;
};

class NCtCTable {
public:
    static constexpr key_t kKey = 452805;
    static constexpr int kSlots = 12;
    static constexpr size_t kSlotSize = 104;
    static constexpr size_t kSize = kSlots * kSlotSize;

    // Copies the table; false (the buffer untouched) when the segment or the
    // semaphore is missing, not ours, not 0600, or a lock fails.
    static bool Read(SCtCSlot (&table)[kSlots], key_t key = kKey);
    // SIGUSR1 reads the table on the main thread (its content is not shown).
    static void WatchSignal(QObject* owner);
};
