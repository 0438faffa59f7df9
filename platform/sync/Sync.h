// Events, ticks and sleeps in place of the Windows synchronisation calls, and
// an injectable clock so that long waits can be driven by tests.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace k71q::sync {

// Wait time meaning "no limit" (the Windows INFINITE).
inline constexpr uint32_t kInfinite = 0xFFFFFFFFu;

enum class EventMode { AutoReset, ManualReset };

// A Windows-style event. An auto-reset event releases one waiter per Set and
// clears itself; a manual-reset event stays set until Reset.
class Event {
public:
    explicit Event(EventMode mode = EventMode::AutoReset, bool initiallySet = false);
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    void Set();
    void Reset();
    // True when the event was signalled within timeoutMs (kInfinite: no
    // limit); an auto-reset event is consumed by a successful wait.
    bool Wait(uint32_t timeoutMs = kInfinite);
    bool IsSet() const;

private:
    const EventMode m_mode;
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_set;
};

// Milliseconds of a steady clock since an arbitrary start; the 32-bit form
// wraps as GetTickCount does.
uint32_t GetTickCount();
uint64_t GetTickCount64();

void Sleep(uint32_t ms);

// Time source and sleeper of code that waits for seconds or minutes.
struct Clock {
    virtual ~Clock() = default;
    virtual uint64_t NowMs() = 0;
    virtual void SleepMs(uint32_t ms) = 0;
};

// The steady clock and a real sleep.
class SystemClock final : public Clock {
public:
    uint64_t NowMs() override;
    void SleepMs(uint32_t ms) override;
};

// Process-wide SystemClock for code given no clock.
Clock& DefaultClock();

// Test clock: time moves only through Advance and SleepMs; SleepMs returns at
// once after advancing the time by ms and counting the sleep. Thread-safe.
class ManualClock final : public Clock {
public:
    explicit ManualClock(uint64_t startMs = 0);
    uint64_t NowMs() override;
    void SleepMs(uint32_t ms) override;

    void Advance(uint64_t ms);
    uint64_t TotalSleptMs() const;
    uint64_t SleepCount() const;

private:
    mutable std::mutex m_mutex;
    uint64_t m_now;
    uint64_t m_slept = 0;
    uint64_t m_sleeps = 0;
};

} // namespace k71q::sync
