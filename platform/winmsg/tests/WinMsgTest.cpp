/*
 * Exercises the window table and MessageRecorder through their public functions, with real threads
 * where order or races matter. The largest test has two senders post both to a stable recorder and
 * to a window that is bound and unbound over and over; the others check dropped posts, shared
 * message ids, broadcast selection and the debug switch. The tables are process-wide, so tests
 * compare handles and ids with each other instead of expecting fixed numbers.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <set>
#include <thread>
#include <vector>

#include "platform/winmsg/MessageRecorder.h"
#include "platform/winmsg/WinMsg.h"

using namespace k71q::winmsg;

namespace {

// A receiver that notes any delivery made after its Unbind returned.
struct ChurnReceiver {
    // The fields below are atomic because the callback updates them on a sender's thread while the
    // binder thread uses them too.
    std::atomic<bool> unbound{false};
    std::atomic<int> late{0};
    std::atomic<int> delivered{0};
    WindowHandle handle = kNoWindow;
};

} // namespace

TEST(WinMsg, ConcurrentPostsKeepSenderOrderAndNeverReachAnUnboundReceiver)
{
    constexpr int kPerSender = 10000;
    MessageRecorder stable;
    std::atomic<WindowHandle> churned{kNoWindow};
    std::atomic<bool> stop{false};
    std::atomic<int> acceptedByChurned{0};
    std::atomic<int> totalLate{0};
    std::atomic<int> totalDeliveredToChurned{0};

    std::thread binder([&] {
        std::set<WindowHandle> seen;
        while (!stop.load()) {
            auto receiver = std::make_unique<ChurnReceiver>();
            ChurnReceiver* r = receiver.get();
            // Capturing the raw pointer is sound because Unbind comes before the unique_ptr leaves
            // scope at the end of the pass.
            r->handle = Bind([r](const Message&) {
                // A delivery must neither start nor still run once Unbind returned.
                if (r->unbound.load())
                    r->late.fetch_add(1);
                // Yielding between the two checks stretches the delivery, so an Unbind that did
                // not wait for it would be noticed.
                std::this_thread::yield();
                if (r->unbound.load())
                    r->late.fetch_add(1);
                r->delivered.fetch_add(1);
            });
            // Handles are never reused.
            EXPECT_TRUE(seen.insert(r->handle).second);
            // A sender may load this handle just before it is unbound; its post then returns false
            // and is not counted as accepted.
            churned.store(r->handle);
            std::this_thread::yield();
            EXPECT_TRUE(Unbind(r->handle));
            // Must follow Unbind: raised earlier, it would mark deliveries that Unbind is still
            // entitled to wait for as late.
            r->unbound.store(true);
            // Give a racing post the chance to come in late.
            std::this_thread::yield();
            // Read before the receiver is destroyed at the end of this pass; with no delivery
            // after Unbind, the counts are final.
            totalLate += r->late.load();
            totalDeliveredToChurned += r->delivered.load();
        }
    });

    auto sender = [&](uint32_t commandId) {
        for (int i = 0; i < kPerSender; ++i) {
            // The stable recorder outlives both senders, so every post to it has to be accepted.
            EXPECT_TRUE(PostCommand(stable.handle(), commandId, i));
            WindowHandle target = churned.load();
            if (target != kNoWindow && PostCommand(target, commandId, i))
                acceptedByChurned.fetch_add(1);
        }
    };
    std::thread a(sender, 1001u);
    std::thread b(sender, 1002u);
    a.join();
    b.join();
    // Stopped only after both senders have finished, so windows keep changing throughout their
    // run. Joining the binder then makes its totals complete before they are checked.
    stop.store(true);
    binder.join();

    EXPECT_EQ(totalLate.load(), 0);
    // A post returns true only after the callback has run, so accepted posts and deliveries must
    // match exactly.
    EXPECT_EQ(totalDeliveredToChurned.load(), acceptedByChurned.load());

    std::vector<Message> all = stable.TakeAll();
    ASSERT_EQ(all.size(), 2u * kPerSender);
    int64_t next[2] = {0, 0};
    for (const Message& m : all) {
        ASSERT_EQ(m.message, WM_COMMAND);
        ASSERT_EQ(m.window, stable.handle());
        ASSERT_TRUE(m.wParam == 1001 || m.wParam == 1002);
        // The senders may interleave in any way, but the values of each must count up from 0.
        // Command 1002 uses slot 1, so its first message must carry 0 and its second 1.
        int64_t& expected = next[m.wParam - 1001];
        ASSERT_EQ(m.lParam, expected) << "sender " << m.wParam << " out of order";
        ++expected;
    }
}

TEST(WinMsg, PostsToUnknownOrClosedWindowsAreDropped)
{
    EXPECT_FALSE(PostCommand(kNoWindow, ID_REDISPLAY));
    // A handle far beyond what the counter, which rises by one per Bind, will have reached.
    EXPECT_FALSE(PostMessage(0x7FFFFFFFFFFFull, WM_USER, 0, 0));

    auto recorder = std::make_unique<MessageRecorder>();
    WindowHandle handle = recorder->handle();
    ASSERT_TRUE(IsWindow(handle));
    EXPECT_TRUE(PostMessage(handle, WM_BACKUP_TEXTS_CHANGED, 7, -3));
    auto got = recorder->Next(1000);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->message, WM_USER + 546);
    EXPECT_EQ(got->wParam, 7u);
    EXPECT_EQ(got->lParam, -3);

    // Destroying the recorder unbinds its window, so each later use of the old handle must fail.
    recorder.reset();
    EXPECT_FALSE(IsWindow(handle));
    EXPECT_FALSE(PostCommand(handle, ID_FILE_CLOSE));
    EXPECT_FALSE(Unbind(handle));

    MessageRecorder later;
    EXPECT_NE(later.handle(), handle);
    // Handles come from a rising counter, so a later window has a larger one, not the freed one.
    EXPECT_GT(later.handle(), handle);
    EXPECT_EQ(Bind(DeliverFn{}), kNoWindow);
}

TEST(WinMsg, RegisteredMessageIdsAreSharedByEqualNames)
{
    const uint32_t trace = RegisterWindowMessage("RKMX_Zentrel_Connection_Messages");
    EXPECT_GE(trace, kFirstRegisteredMessage);
    EXPECT_LE(trace, kLastRegisteredMessage);
    EXPECT_EQ(RegisterWindowMessage("RKMX_Zentrel_Connection_Messages"), trace);
    // Names are folded to upper case before the lookup, so this spelling finds the same entry.
    EXPECT_EQ(RegisterWindowMessage("rkmx_zentrel_connection_messages"), trace);

    const uint32_t other = RegisterWindowMessage("K71q_Other_Message");
    EXPECT_GE(other, kFirstRegisteredMessage);
    EXPECT_NE(other, trace);
    EXPECT_EQ(RegisterWindowMessage(""), 0u);

    // Racing registrations of one new name agree.
    std::vector<uint32_t> ids(4);
    std::vector<std::thread> threads;
    // Each thread writes its own element of a vector sized beforehand, so the writes need no lock;
    // the joins make them visible here.
    for (size_t i = 0; i < ids.size(); ++i)
        threads.emplace_back([&ids, i] { ids[i] = RegisterWindowMessage("K71q_Raced_Name"); });
    for (auto& t : threads)
        t.join();
    for (uint32_t id : ids) {
        EXPECT_EQ(id, ids[0]);
        EXPECT_NE(id, 0u);
    }
}

TEST(WinMsg, BroadcastReachesTopLevelWindowsOnly)
{
    const uint32_t id = RegisterWindowMessage("K71q_Broadcast_Test");
    MessageRecorder top1(WindowKind::TopLevel);
    MessageRecorder child(WindowKind::Child);
    auto top2 = std::make_unique<MessageRecorder>(WindowKind::TopLevel);

    // Counts top1 and top2 but not the child. A top-level window left bound elsewhere in the
    // process would raise this number.
    EXPECT_EQ(BroadcastMessage(id, 1234, 99), 2u);
    for (MessageRecorder* r : {&top1, top2.get()}) {
        auto m = r->Next(1000);
        ASSERT_TRUE(m);
        EXPECT_EQ(m->message, id);
        EXPECT_EQ(m->window, r->handle());
        EXPECT_EQ(m->wParam, 1234u);
        EXPECT_EQ(m->lParam, 99);
    }
    EXPECT_EQ(child.Count(), 0u);

    top2.reset();
    EXPECT_EQ(BroadcastMessage(id, 0, 0), 1u);
    // Next already took the first broadcast from top1, so the one message left is the second.
    EXPECT_EQ(top1.Count(), 1u);
}

TEST(WinMsg, DebugOutputOnlyWithK71qDebug)
{
    const struct {
        const char* value; // nullptr: unset
        bool shown;
    } cases[] = {{nullptr, false}, {"", false}, {"0", false}, {"1", true}, {"yes", true}};
    // The variable is read at each call, so every case takes effect without a restart. Unset and
    // empty are separate cases because getenv returns null for one and an empty string for the
    // other.
    for (const auto& c : cases) {
        if (c.value)
            setenv("K71Q_DEBUG", c.value, 1);
        else
            unsetenv("K71Q_DEBUG");
        testing::internal::CaptureStderr();
        OutputDebugString("Timout Value: 1234\r\n");
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err, c.shown ? "Timout Value: 1234\r\n" : "") << (c.value ? c.value : "(unset)");
    }
    // Leaves the process with debug output off for whatever runs next.
    unsetenv("K71Q_DEBUG");
}
