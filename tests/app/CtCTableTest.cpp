// The sharing server's connection table, read from a segment and semaphore
// the test makes under a key of its own.
#include <gtest/gtest.h>

#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/shm.h>
#include <unistd.h>

#include <cstring>

#include "app/NCtCTable.h"

namespace {

class CtCTableTest : public testing::Test {
protected:
    void TearDown() override
    {
        if (iShm >= 0) shmctl(iShm, IPC_RMID, nullptr);
        if (int sem = semget(iKey, 1, 0); sem >= 0) semctl(sem, 0, IPC_RMID);
    }
    // A table with slot 0 in use and the rest free.
    void MakeTable(int mode)
    {
        iShm = shmget(iKey, NCtCTable::kSize, IPC_CREAT | IPC_EXCL | mode);
        ASSERT_GE(iShm, 0);
        auto* base = static_cast<unsigned char*>(shmat(iShm, nullptr, 0));
        for (int i = 0; i < NCtCTable::kSlots; ++i) {
            const int32_t free = -1;
            std::memcpy(base + i * NCtCTable::kSlotSize, &free, 4);
        }
        const int32_t pid = 4242;
        const int64_t start = 1700000000;
        const uint16_t value = 0xBEEF;
        std::memcpy(base, &pid, 4);
        std::memcpy(base + 8, &start, 8);
        std::memcpy(base + 16, "peer.example.test", 18);
        std::memcpy(base + 80, "10.0.0.9", 9);
        std::memcpy(base + 97, &value, 2);
        shmdt(base);
    }

    const key_t iKey = static_cast<key_t>(0x5A000000 | (getpid() & 0xFFFF));
    int iShm = -1;
};

} // namespace

TEST_F(CtCTableTest, ReadsTheSlotsOfOurOwnTable)
{
    MakeTable(0600);
    SCtCSlot table[NCtCTable::kSlots];
    ASSERT_TRUE(NCtCTable::Read(table, iKey));
    EXPECT_EQ(table[0].pid, 4242);
    EXPECT_EQ(table[0].start, 1700000000);
    EXPECT_STREQ(table[0].text1, "peer.example.test");
    EXPECT_STREQ(table[0].text2, "10.0.0.9");
    EXPECT_EQ(table[0].value, 0xBEEF);
    for (int i = 1; i < NCtCTable::kSlots; ++i)
        EXPECT_EQ(table[i].pid, -1);
    // The semaphore made by the first read is released and used again.
    ASSERT_TRUE(NCtCTable::Read(table, iKey));
}

TEST_F(CtCTableTest, RefusesAMissingOrOpenTableAndLeavesTheBufferAlone)
{
    SCtCSlot table[NCtCTable::kSlots];
    table[3].pid = 77;
    EXPECT_FALSE(NCtCTable::Read(table, iKey)); // no segment
    EXPECT_EQ(table[3].pid, 77);

    MakeTable(0666); // others could write it
    EXPECT_FALSE(NCtCTable::Read(table, iKey));
    EXPECT_EQ(table[3].pid, 77);
    shmctl(iShm, IPC_RMID, nullptr);
    iShm = -1;

    // Our segment, but a semaphore that others may change.
    MakeTable(0600);
    const int sem = semget(iKey, 1, IPC_CREAT | IPC_EXCL | 0666);
    ASSERT_GE(sem, 0);
    EXPECT_FALSE(NCtCTable::Read(table, iKey));
    EXPECT_EQ(table[3].pid, 77);
}
