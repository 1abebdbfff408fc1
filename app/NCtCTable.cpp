/*
 * Copies a table of slots out of shared memory under a semaphore, and lets SIGUSR1 ask for such a
 * copy. Read checks the segment before it touches the semaphore and hands the result over only
 * after the unlock. The signal handler only writes to a pipe; the notifier on its other end calls
 * Read from the event loop.
 */
#include "NCtCTable.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/shm.h>
#include <unistd.h>

#include <QSocketNotifier>

#include <cerrno>
#include <cstring>

namespace {

bool Ours(const ipc_perm& perm)
{
    // Owner and creator must both be the effective user. The mask drops mode bits beyond the
    // permissions, such as the kernel's mark for a segment awaiting removal.
    return perm.uid == geteuid() && perm.cuid == geteuid() && (perm.mode & 0777) == 0600;
}

// The semaphore: made (value 1) or opened; -1 when it is not ours.
int Semaphore(key_t key)
{
    // IPC_EXCL shows who made the semaphore: only the maker sets its value, so opening an existing
    // one does not reset a lock that is held.
    int id = semget(key, 1, IPC_CREAT | IPC_EXCL | 0600);
    if (id >= 0) {
        if (semctl(id, 0, SETVAL, 1) != 0) return -1;
        return id;
    }
    if (errno != EEXIST) return -1;
    id = semget(key, 1, 0600);
    if (id < 0) return -1;
    semid_ds ds{};
    if (semctl(id, 0, IPC_STAT, &ds) != 0 || !Ours(ds.sem_perm)) return -1;
    return id;
}

bool Step(int sem, short delta)
{
    sembuf op{0, delta, 0};
    return semop(sem, &op, 1) == 0;
}

int gSignalPipe[2] = {-1, -1};

void OnSignal(int)
{
    // write can change errno under the code the signal interrupted.
    const int saved = errno;
    const char c = 'r';
    (void)!write(gSignalPipe[1], &c, 1);
    errno = saved;
}

} // namespace

bool NCtCTable::Read(SCtCSlot (&table)[kSlots], key_t key)
{
    const int shm = shmget(key, kSize, 0600);
    if (shm < 0) return false;
    shmid_ds ds{};
    if (shmctl(shm, IPC_STAT, &ds) != 0 || !Ours(ds.shm_perm) || ds.shm_segsz < kSize) return false;
    void* at = shmat(shm, nullptr, SHM_RDONLY);
    if (at == reinterpret_cast<void*>(-1)) return false;
    const int sem = Semaphore(key);
    if (sem < 0 || !Step(sem, -1)) {
        shmdt(at);
        return false;
    }
    SCtCSlot copy[kSlots];
    const auto* base = static_cast<const unsigned char*>(at);
    for (int i = 0; i < kSlots; ++i) {
        const unsigned char* s = base + i * kSlotSize;
        std::memcpy(&copy[i].pid, s, 4);
        if (copy[i].pid == -1) continue;
        std::memcpy(&copy[i].start, s + 8, 8);
        std::memcpy(copy[i].text1, s + 16, 64);
        copy[i].text1[63] = 0;
        std::memcpy(copy[i].text2, s + 80, 17);
        copy[i].text2[16] = 0;
        // Offset 97 (80 + 17) is odd, hence memcpy and not a cast.
        std::memcpy(&copy[i].value, s + 97, 2);
    }
    const bool unlocked = Step(sem, +1);
    shmdt(at);
    if (!unlocked) return false;
    std::memcpy(table, copy, sizeof copy);
    return true;
}

void NCtCTable::WatchSignal(QObject* owner)
{
    if (gSignalPipe[0] >= 0) return;
    // Both ends are non-blocking: the drain loop ends on an empty pipe, and the handler cannot
    // hang on a full one.
    if (pipe2(gSignalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    auto* notifier = new QSocketNotifier(gSignalPipe[0], QSocketNotifier::Read, owner);
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        char drain[64];
        while (read(gSignalPipe[0], drain, sizeof drain) > 0) {
        }
        SCtCSlot table[kSlots];
        Read(table); // nothing of it is shown
    });
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGUSR1, &action, nullptr);
}
