/*
 * Runs the background request thread against the simulator and checks in what order it sends
 * queued work, when it sleeps and what a stop waits for. Work goes in as refreshes, SETs, tasks or
 * a full refresh, and comes out as log lines, stored values and window messages. To get a known
 * order, several tests first hold the thread inside a delayed or dropped request, wait until that
 * request is in the log, and only then queue the rest. As both threads run at once, the tests wait
 * for a condition with a generous limit and do not sleep for a fixed time.
 */
#include "SimFixture.h"
#include "node/RequestTask.h"
#include "platform/winmsg/MessageRecorder.h"

#include <optional>

using namespace k71q::node;
using namespace k71q::node::testing;
namespace winmsg = k71q::winmsg;

namespace {

using Clock = std::chrono::steady_clock;

class RequestThread : public SimFixture {
protected:
    // Index of the first log line (any type) that names oid, -1 when none.
    int FirstLineNaming(const std::vector<std::string>& log, const std::string& oid) {
        for (std::size_t i = 0; i < log.size(); ++i) {
            std::istringstream in(log[i]);
            std::string word;
            while (in >> word) {
                // Whole words are compared, so an OID ending in .1 does not match a line that
                // names one ending in .10.
                if (word == oid) return static_cast<int>(i);
            }
        }
        return -1;
    }
};

TEST_F(RequestThread, QueuedSetGoesBeforeTheNextRefresh) {
    // The time-out of 4 s has to be longer than the delay of 1.5 s set below, or the held request
    // would fail and not just be slow.
    StartThread(4);
    auto slow = Lcs3();
    auto next = CapPort(2, 0, "next");
    auto target = CapPort(3, 1, "target");
    const std::string slowOid = OidOf(*slow, 8011);
    ASSERT_EQ(sim.Command("fault delay 1500 prefix=" + slowOid + " count=1"), "");
    ASSERT_EQ(sim.Command("set " + OidOf(*target, 18503) + " INTEGER 0 read-write"), "");

    slow->QueueRefresh();
    // Once this GET is in the log the thread is busy waiting for its answer, so the refresh and
    // the SET below are both in the queues when it chooses its next work.
    ASSERT_TRUE(WaitUntil([&] { return !GetsNaming(slowOid).empty(); }, 30000));
    // Queued before the SET on purpose: going by arrival alone, this refresh would be sent first.
    next->QueueRefresh();
    EXPECT_EQ(target->QueueSetInt(18503, 9), 0);

    const std::string nextOid = OidOf(*next, 18501);
    ASSERT_TRUE(WaitUntil([&] { return !GetsNaming(nextOid).empty(); }, 30000));
    auto log = sim.Log();
    int set = FirstLineNaming(log, OidOf(*target, 18503));
    int nextGet = FirstLineNaming(log, nextOid);
    // Must hold before set is used as an index into the log.
    ASSERT_GE(set, 0);
    EXPECT_LT(FirstLineNaming(log, slowOid), set);
    EXPECT_LT(set, nextGet);
    // FirstLineNaming accepts a line of any type, so this makes sure that the line found is the
    // SET and not the read that follows it.
    EXPECT_NE(log[static_cast<std::size_t>(set)].find(" set "), std::string::npos);
    // A successful SET re-reads its object.
    EXPECT_TRUE(WaitUntil([&] { return target->GetInt(18503) == 9; }, 30000));
}

TEST_F(RequestThread, QueuedTaskRunsOnTheRequestThreadAfterTheRefreshesBeforeIt) {
    // No thread: the task is dropped, never run on the caller's thread.
    bool ranHere = false;
    EXPECT_EQ(QueueRequestTask([&] { ranHere = true; }), -1);
    EXPECT_FALSE(ranHere);

    StartThread(4);
    auto slow = Lcs3();
    const std::string slowOid = OidOf(*slow, 8011);
    ASSERT_EQ(sim.Command("fault delay 500 prefix=" + slowOid + " count=1"), "");
    slow->QueueRefresh();
    // Held by a shared pointer and captured by value, so the task still has valid memory if a
    // failed ASSERT ends the test before it runs. The -1 tells a task that never ran from one that
    // found no answers.
    struct Seen {
        std::atomic<bool> ran{false};
        std::atomic<bool> onOtherThread{false};
        std::atomic<int> slowAnswers{-1};
    };
    auto seen = std::make_shared<Seen>();
    const auto caller = std::this_thread::get_id();
    ASSERT_EQ(QueueRequestTask([seen, slow, caller] {
                  seen->onOtherThread = std::this_thread::get_id() != caller;
                  seen->slowAnswers = slow->AnsweredCount();
                  // Set last, because the test waits for this flag and then reads the other two
                  // values.
                  seen->ran = true;
              }),
              0);
    ASSERT_TRUE(WaitUntil([&] { return seen->ran.load(); }, 30000));
    EXPECT_TRUE(seen->onOtherThread);
    // The delayed refresh queued first had its answer before the task ran.
    EXPECT_GT(seen->slowAnswers.load(), 0);
}

TEST_F(RequestThread, PollingIntervalRereadsAttachedObjects) {
    ChangeSettings([](RequestSettings& s) { s.pollingIntervalSeconds = 2; });
    StartThread();
    auto port = CapPort(2);
    winmsg::MessageRecorder window;
    // Taken before the window is attached, so the time measured cannot come out shorter than the
    // real wait.
    auto attached = Clock::now();
    port->AttachWindow(window.handle());
    auto message = window.Next(30000);
    ASSERT_TRUE(message);
    EXPECT_EQ(message->wParam, winmsg::ID_REDISPLAY);
    EXPECT_GT(Clock::now() - attached, std::chrono::seconds(2));
    // One GET after more than two seconds means that attaching did not cause a read of its own;
    // the first read is the poll.
    EXPECT_EQ(GetsNaming(OidOf(*port, 18501)).size(), 1u);
    port->DetachWindow(window.handle());
}

TEST_F(RequestThread, FullRefreshWithPollingOffReadsEachRegisteredObjectOnce) {
    ChangeSettings([](RequestSettings& s) { s.pollingIntervalSeconds = 0; });
    StartThread();
    std::vector<Ref<StandIn>> objects{CapPort(1, 0, "a"), CapPort(1, 1, "b"), Lcs3()};
    std::vector<std::unique_ptr<winmsg::MessageRecorder>> windows;
    for (auto& object : objects) {
        windows.push_back(std::make_unique<winmsg::MessageRecorder>());
        object->AttachWindow(windows.back()->handle());
    }
    objects[0]->AttachWindow(windows[0]->handle());  // twice: still one registration record
    EXPECT_TRUE(LogLinesOfType(sim.Log(), "get").empty());

    // Anything the attaching queued would be read before the full refresh ends.
    RequestFullRefresh();
    // Waits for a message in each window first and for empty queues after that, so a second read
    // of some object would already be in the log when the GETs are counted.
    for (auto& window : windows) ASSERT_TRUE(window->WaitForCount(1, 30000));
    ASSERT_TRUE(WaitUntil(QueuesEmpty, 30000));
    for (auto& object : objects) {
        // The objects have different columns, so the id to look for depends on the group: 8011 for
        // group 2, 18501 for the ports.
        std::uint32_t id = object->GetMibGroup(0) == 2 ? 8011 : 18501;
        EXPECT_EQ(GetsNaming(OidOf(*object, id)).size(), 1u) << object->GetName();
    }
    // Three objects make three GETs, although the first was attached twice.
    EXPECT_EQ(LogLinesOfType(sim.Log(), "get").size(), 3u);
    for (std::size_t i = 0; i < objects.size(); ++i) objects[i]->DetachWindow(windows[i]->handle());
}

TEST_F(RequestThread, InTheBackgroundSetsGoOutAndRefreshesWait) {
    StartThread();
    frame->SetActive(false);
    auto port = CapPort(3);
    ASSERT_EQ(sim.Command("set " + OidOf(*port, 18503) + " INTEGER 0 read-write"), "");
    winmsg::MessageRecorder window;
    port->AttachWindow(window.handle());  // starts the poll clock, so the foreground is asked
    ASSERT_TRUE(WaitUntil([] { return !GetSnmpThread()->IsForeground(); }, 30000));

    // The refresh is queued before the SET, so it would have had its turn if being in the
    // background did not hold it back.
    port->QueueRefresh();
    port->QueueSetInt(18503, 4);
    ASSERT_TRUE(WaitUntil([&] { return !GetsNaming(OidOf(*port, 18503), "set").empty(); }, 30000));
    // The pass that sent the SET ends asleep until the next poll, and still no refresh.
    std::optional<Clock::time_point> idleUntil;
    ASSERT_TRUE(WaitUntil([&] { return (idleUntil = GetSnmpThread()->IdleUntil()).has_value(); }, 30000));
    // A wake-up this far ahead shows that the waiting refresh does not keep the thread looping in
    // short steps.
    EXPECT_GT(*idleUntil, Clock::now() + std::chrono::seconds(200));
    // The SET names only 18503, so a GET for 18501 could come only from a read of the object.
    EXPECT_TRUE(GetsNaming(OidOf(*port, 18501)).empty());
    EXPECT_EQ(window.Count(), 0u);

    frame->SetActive(true);
    ASSERT_TRUE(window.WaitForCount(1, 30000));
    EXPECT_FALSE(GetsNaming(OidOf(*port, 18501)).empty());
    EXPECT_EQ(port->GetInt(18503), 4);
    port->DetachWindow(window.handle());
}

TEST_F(RequestThread, IdleThreadSleepsUntilAChangeOrTheStopWakesIt) {
    ChangeSettings([](RequestSettings& s) { s.pollingIntervalSeconds = 0; });
    StartThread();
    // A thread at work has no sleeping time; it is mapped to the earliest time point, which is
    // neither max nor later than now, so the waits below keep waiting until it is really asleep.
    auto sleepsUntil = [] {
        auto until = GetSnmpThread()->IdleUntil();
        return until.value_or(Clock::time_point::min());
    };
    // Polling off and nothing queued: no limit at all.
    ASSERT_TRUE(WaitUntil([&] { return sleepsUntil() == Clock::time_point::max(); }, 30000));
    auto port = CapPort(2);
    winmsg::MessageRecorder window;
    port->AttachWindow(window.handle());
    ASSERT_TRUE(WaitUntil([&] { return sleepsUntil() == Clock::time_point::max(); }, 30000));

    // A new interval wakes it: the shown object is polled by that interval,
    // and between polls the thread sleeps until the next one.
    ChangeSettings([](RequestSettings& s) { s.pollingIntervalSeconds = 1; });
    ASSERT_TRUE(window.WaitForCount(1, 30000));
    ASSERT_TRUE(WaitUntil([&] { return sleepsUntil() > Clock::now(); }, 30000));
    // With an interval of 1 s the next poll is at most about a second away; the second one is
    // margin for a slow run.
    EXPECT_LE(sleepsUntil(), Clock::now() + std::chrono::seconds(2));
    port->DetachWindow(window.handle());

    ChangeSettings([](RequestSettings& s) { s.pollingIntervalSeconds = 0; });
    ASSERT_TRUE(WaitUntil([&] { return sleepsUntil() == Clock::time_point::max(); }, 30000));
    // The thread has no wake-up time here, so the stop itself must wake it for this call to
    // return.
    StopSnmpThread();
    EXPECT_EQ(GetSnmpThread(), nullptr);
}

TEST_F(RequestThread, TimeOutDropsQueuedRefreshesButConnectionsAndTasks) {
    StartThread(1);
    auto lcs3 = Lcs3();
    auto port = CapPort(1);
    StandIn::Options connectionOptions;
    connectionOptions.name = "Connection 5";
    connectionOptions.group = 6;
    connectionOptions.i1 = 4;
    connectionOptions.columns = Columns({34002});
    auto connection = MakeStandIn(std::move(connectionOptions));
    const std::string lcs3Oid = OidOf(*lcs3, 8011);
    // No count is given, so the fault stays armed and each request for this object is lost.
    ASSERT_EQ(sim.Command("fault drop prefix=" + lcs3Oid), "");

    lcs3->QueueRefresh();
    ASSERT_TRUE(WaitUntil([&] { return !GetsNaming(lcs3Oid).empty(); }, 30000));
    // Queued ahead of the connection. When the connection's GET shows up while this object was
    // never asked for, its refresh was dropped and is not merely late.
    port->QueueRefresh();
    connection->QueueRefresh();
    // A user's command queued as a task (a link deletion) is never dropped.
    auto ran = std::make_shared<std::atomic<bool>>(false);
    ASSERT_EQ(QueueRequestTask([ran] { *ran = true; }), 0);
    const std::string connectionOid = OidOf(*connection, 34002);
    ASSERT_TRUE(WaitUntil([&] { return !GetsNaming(connectionOid).empty(); }, 30000));
    ASSERT_TRUE(WaitUntil(QueuesEmpty, 30000));
    EXPECT_TRUE(ran->load());
    EXPECT_TRUE(GetsNaming(OidOf(*port, 18501)).empty());
    EXPECT_EQ(GetSnmpThread()->RefreshQueueLength(), 0u);
    ASSERT_FALSE(Errors().empty());
    EXPECT_TRUE(Errors()[0].ends_with(", LCS3, Timeout error, System not responding."));
}

TEST_F(RequestThread, StopWaitsForTheRequestUnderWay) {
    ChangeSettings([](RequestSettings& s) { s.retryCount = 1; });
    StartThread(1);  // 1 s, then 2 s for the retry
    auto lcs3 = Lcs3();
    const std::string oid = OidOf(*lcs3, 8011);
    ASSERT_EQ(sim.Command("fault drop"), "");
    // Taken before the request goes out, so a slow look at the log cannot shorten the wait measured.
    auto firstSend = Clock::now();
    lcs3->QueueRefresh();
    ASSERT_TRUE(WaitUntil([&] { return !GetsNaming(oid).empty(); }, 30000));
    StopSnmpThread();
    // The two attempts take 1 s + 2 s = 3 s; the limit lies half a second lower but well above the
    // first attempt alone.
    EXPECT_GT(Clock::now() - firstSend, std::chrono::milliseconds(2500));
    EXPECT_EQ(GetsNaming(oid).size(), 2u);  // the request and its retry
    EXPECT_EQ(GetSnmpThread(), nullptr);
    EXPECT_FALSE(SessionsOpen());
    // The one reference left is the test's own.
    EXPECT_EQ(lcs3->RefCount(), 1);  // the queue let go of it
}

}  // namespace

namespace {

// Counts the calls and hands out the simulator's address, so the sessions opened after dialling
// reach it. The counters are atomic because the request thread may call while the test reads.
class FakeLink final : public INodeLink {
public:
    std::string DialNode() override {
        ++dials;
        return "127.0.0.1";
    }
    void HangUp() override { ++hangUps; }
    std::atomic<int> dials{0};
    std::atomic<int> hangUps{0};
};

TEST_F(RequestThread, FirstLoadRunsOverTheLinkBeforeAnyWindowIsShown) {
    frame->SetActive(false);  // not asked before the first registration
    auto link = std::make_shared<FakeLink>();
    auto node = Lcs3();
    StartSnmpThread("", 1, node, link);
    // No window was attached, so the values can only come from the object passed to
    // StartSnmpThread.
    ASSERT_TRUE(WaitUntil([&] { return node->GetString(8008) == "CLEI-LCS3"; }, 30000));
    EXPECT_EQ(link->dials.load(), 1);
    StopSnmpThread();
    // Checked after the stop, since the link is to be given back when the thread ends.
    EXPECT_EQ(link->hangUps.load(), 1);
}

TEST_F(RequestThread, PostsWaitWhileTheUserInterfaceIsBusy) {
    StartThread();
    auto port = CapPort(1);
    winmsg::MessageRecorder window;
    port->AttachWindow(window.handle());
    // Read before the busy state is set, so that only questions asked from here on are counted.
    const int asked = frame->BusyAsks();
    frame->SetBusy(true);
    port->QueueRefresh();
    // The thread has asked three times whether it may post: it is holding back.
    ASSERT_TRUE(WaitUntil([&] { return frame->BusyAsks() >= asked + 3; }, 30000));
    // Neither the object's window nor the main frame has got a message, though the refresh was
    // queued.
    EXPECT_EQ(window.Count(), 0u);
    EXPECT_EQ(frame->Window().Count(), 0u);
    frame->SetBusy(false);
    ASSERT_TRUE(window.WaitForCount(1, 30000));
    EXPECT_GE(frame->Window().Count(), 1u);
    port->DetachWindow(window.handle());
}

}  // namespace
