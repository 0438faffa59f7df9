/*
 * Implements events as a flag guarded by a mutex and a condition variable, plus a real and a
 * simulated clock. Set raises the flag and wakes waiters; Wait retests it under the same mutex
 * and, in auto-reset mode, clears it before returning. SystemClock forwards to the steady-clock
 * helpers, while ManualClock only adds to counters under its own lock.
 */
#include "platform/sync/Sync.h"

#include <chrono>
#include <thread>

namespace k71q::sync {

Event::Event(EventMode mode, bool initiallySet) : m_mode(mode), m_set(initiallySet) {}

void Event::Set()
{
    {
        // Changing the flag under the mutex keeps a waiter from missing it between its test and
        // its sleep.
        std::lock_guard lock(m_mutex);
        m_set = true;
    }
    if (m_mode == EventMode::ManualReset)
        m_cv.notify_all();
    else
        m_cv.notify_one();
}

void Event::Reset()
{
    std::lock_guard lock(m_mutex);
    m_set = false;
}

bool Event::Wait(uint32_t timeoutMs)
{
    std::unique_lock lock(m_mutex);
    auto signalled = [this] { return m_set; };
    // kInfinite needs its own branch: taken as a duration it would expire after about 49.7 days.
    if (timeoutMs == kInfinite) {
        m_cv.wait(lock, signalled);
    } else if (!m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), signalled)) {
        return false;
    }
    // The lock is still held, so two waiters cannot both consume one Set.
    if (m_mode == EventMode::AutoReset)
        m_set = false;
    return true;
}

bool Event::IsSet() const
{
    std::lock_guard lock(m_mutex);
    return m_set;
}

uint64_t GetTickCount64()
{
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

uint32_t GetTickCount()
{
    // Keeps the low 32 bits: 4294967301 becomes 5.
    return static_cast<uint32_t>(GetTickCount64());
}

void Sleep(uint32_t ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

uint64_t SystemClock::NowMs() { return GetTickCount64(); }
void SystemClock::SleepMs(uint32_t ms) { Sleep(ms); }

Clock& DefaultClock()
{
    static SystemClock clock;
    return clock;
}

ManualClock::ManualClock(uint64_t startMs) : m_now(startMs) {}

uint64_t ManualClock::NowMs()
{
    std::lock_guard lock(m_mutex);
    return m_now;
}

void ManualClock::SleepMs(uint32_t ms)
{
    std::lock_guard lock(m_mutex);
    m_now += ms;
    m_slept += ms;
    ++m_sleeps;
}

void ManualClock::Advance(uint64_t ms)
{
    std::lock_guard lock(m_mutex);
    m_now += ms;
}

uint64_t ManualClock::TotalSleptMs() const
{
    std::lock_guard lock(m_mutex);
    return m_slept;
}

uint64_t ManualClock::SleepCount() const
{
    std::lock_guard lock(m_mutex);
    return m_sleeps;
}

} // namespace k71q::sync
