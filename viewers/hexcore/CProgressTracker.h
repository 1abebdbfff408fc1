#pragma once
// CProgressTracker: what a long operation on a worker thread shares with
// whoever watches it: a current and a maximum progress, a cancel flag and a
// finished flag. Every member may be used from any thread; the watcher
// samples Progress() on its own schedule.
#include <atomic>
#include <cstdint>

class CProgressTracker {
public:
    void SetMaxProgress(uint64_t max) { iMax.store(max, std::memory_order_relaxed); }
    uint64_t MaxProgress() const { return iMax.load(std::memory_order_relaxed); }
    void SetCurrentProgress(uint64_t current) { iCurrent.store(current, std::memory_order_relaxed); }
    void AddProgress(uint64_t amount) { iCurrent.fetch_add(amount, std::memory_order_relaxed); }
    uint64_t CurrentProgress() const { return iCurrent.load(std::memory_order_relaxed); }
    // Current over maximum, in [0, 1]; 0 while there is no maximum.
    double Progress() const;

    // Operations read the flag between steps and stop early when it is set.
    void RequestCancel() { iCancel.store(true, std::memory_order_release); }
    bool CancelRequested() const { return iCancel.load(std::memory_order_acquire); }
    // The cancel flag itself, for code that is handed a pointer to it.
    std::atomic<bool>* CancelFlag() { return &iCancel; }

    void NoteFinished() { iFinished.store(true, std::memory_order_release); }
    bool IsFinished() const { return iFinished.load(std::memory_order_acquire); }

private:
    std::atomic<uint64_t> iCurrent{0};
    std::atomic<uint64_t> iMax{0};
    std::atomic<bool> iCancel{false};
    std::atomic<bool> iFinished{false};
};
