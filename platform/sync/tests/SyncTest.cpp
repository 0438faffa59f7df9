/*
 * Tests Event and the clocks with real threads and short real waits. The event cases cover
 * consumption, time-outs and how many waiters one Set frees; the clock cases compare ticks around
 * sleeps and check ManualClock's arithmetic. Time bounds are loose: lower ones sit slightly below
 * the requested wait, upper ones leave room for a loaded machine.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/sync/Sync.h"

using namespace k71q::sync;
using Ms = std::chrono::milliseconds;

namespace {
int64_t ElapsedMs(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration_cast<Ms>(std::chrono::steady_clock::now() - since).count();
}
} // namespace

TEST(Event, AutoResetReleasesOneWaitAndClears)
{
    Event e(EventMode::AutoReset);
    // A zero time-out turns Wait into a poll that returns the current state.
    EXPECT_FALSE(e.Wait(0));
    e.Set();
    EXPECT_TRUE(e.IsSet());
    EXPECT_TRUE(e.Wait(0));
    EXPECT_FALSE(e.IsSet());
    EXPECT_FALSE(e.Wait(0));

    Event initially(EventMode::AutoReset, true);
    EXPECT_TRUE(initially.Wait(0));
    EXPECT_FALSE(initially.Wait(0));
}

TEST(Event, ManualResetStaysSetUntilReset)
{
    Event e(EventMode::ManualReset);
    e.Set();
    EXPECT_TRUE(e.Wait(0));
    EXPECT_TRUE(e.Wait(10));
    e.Reset();
    EXPECT_FALSE(e.Wait(0));
}

TEST(Event, WaitTimesOutWhenNotSignalled)
{
    Event e;
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(e.Wait(60));
    EXPECT_GE(ElapsedMs(start), 55);
}

TEST(Event, SetFromAnotherThreadWakesTheWaiter)
{
    Event e;
    auto start = std::chrono::steady_clock::now();
    std::thread setter([&] {
        std::this_thread::sleep_for(Ms(20));
        e.Set();
    });
    EXPECT_TRUE(e.Wait(10000));
    setter.join();
    // A lost wake-up would still make Wait return true, since the flag is tested again at the
    // time-out; this bound is what would expose it.
    EXPECT_LT(ElapsedMs(start), 5000);
}

TEST(Event, OneSetOfAnAutoResetEventReleasesExactlyOneOfTwoWaiters)
{
    Event e(EventMode::AutoReset);
    std::atomic<int> released{0};
    // Long enough that a loaded machine still sets it before either gives up.
    auto waiter = [&] {
        if (e.Wait(3000))
            released.fetch_add(1);
    };
    std::thread a(waiter), b(waiter);
    // Lets both threads block first, though a late one could still take the flag, which stays set
    // until a Wait consumes it.
    std::this_thread::sleep_for(Ms(50));
    e.Set();
    // The waiter that gets nothing runs to its 3000 ms limit, so the two joins take about that
    // long.
    a.join();
    b.join();
    EXPECT_EQ(released.load(), 1);
}

TEST(Event, ManualResetReleasesEveryWaiter)
{
    Event e(EventMode::ManualReset);
    std::atomic<int> released{0};
    auto waiter = [&] {
        if (e.Wait(5000))
            released.fetch_add(1);
    };
    std::thread a(waiter), b(waiter), c(waiter);
    // No Reset follows, so a thread that starts waiting after the Set passes as well.
    std::this_thread::sleep_for(Ms(20));
    e.Set();
    a.join();
    b.join();
    c.join();
    EXPECT_EQ(released.load(), 3);
}

TEST(Clock, TicksFollowTheSteadyClock)
{
    uint64_t before = GetTickCount64();
    Sleep(30);
    uint64_t after = GetTickCount64();
    EXPECT_GE(after - before, 25u);
    // The 32-bit tick is the low half of the 64-bit one (wrapping).
    uint32_t t32 = GetTickCount();
    uint32_t low = static_cast<uint32_t>(GetTickCount64());
    // Unsigned subtraction survives a wrap between the two reads: 2 - 0xFFFFFFFE gives 4.
    EXPECT_LT(low - t32, 1000u);
    SystemClock system;
    uint64_t t0 = system.NowMs();
    system.SleepMs(20);
    EXPECT_GE(system.NowMs() - t0, 15u);
}

TEST(Clock, ManualClockSleepsWithoutWaiting)
{
    ManualClock clock(1000);
    auto start = std::chrono::steady_clock::now();
    clock.SleepMs(300000); // five minutes of waiting in a maintenance loop
    clock.SleepMs(500);
    EXPECT_LT(ElapsedMs(start), 1000);
    EXPECT_EQ(clock.NowMs(), 1000u + 300000u + 500u);
    EXPECT_EQ(clock.TotalSleptMs(), 300500u);
    EXPECT_EQ(clock.SleepCount(), 2u);
    clock.Advance(40);
    // Advance moves the time from 301500 to 301540 but does not count as sleep, so the slept total
    // stays at 300500.
    EXPECT_EQ(clock.NowMs(), 301540u);
    EXPECT_EQ(clock.TotalSleptMs(), 300500u);
}
