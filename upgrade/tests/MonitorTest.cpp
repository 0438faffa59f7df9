// The upgrade monitor against the simulated node's counters and in test mode.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include <gtest/gtest.h>

#include "EngineTestSupport.h"
#include "SimFixture.h"
#include "ZTSum.h"
#include "access/snmpsession/MibwireInternal.h"
#include "platform/sync/Sync.h"
#include "upgrade/Engines.h"
#include "upgrade/Monitor.h"
#include "upgrade/common/Profile.h"

namespace zt {
namespace {

using test::FrontEnd;
using test::Seen;
using test::SimNode;

const char* const kRemaining = "E1.1.17.0";
const char* const kUpgraded = "E1.1.18.0";
// State of the card in slot 6, the standby of the "pair" preset: 2 is locked, 1 is unlocked.
const char* const kStandbyAdmin = "E1.3.1.1.12.0.6";

// Calls the state decision directly, without a node. In the table -1 stands for a counter that
// gave no value and -2 for one of the wrong type; the flag tells whether counts were seen before,
// which turns a missing remaining count from kNoData into kConnectionLost.
TEST(MonitorStateTest, StatesAndPercent) {
    const struct {
        int remaining, upgraded;
        bool seen;
        int state;
    } cases[] = {
        {0, 1, false, TUpgradeMonitor::kNoUpgrade},  {-1, 3, true, TUpgradeMonitor::kConnectionLost},
        {-1, -1, false, TUpgradeMonitor::kNoData},   {-1, -1, true, TUpgradeMonitor::kConnectionLost},
        {-2, 1, false, TUpgradeMonitor::kWrongAnswer}, {3, -2, true, TUpgradeMonitor::kWrongAnswer},
        {0, 4, true, TUpgradeMonitor::kComplete},    {-1, 2, false, TUpgradeMonitor::kNoData},
        {2, -1, true, TUpgradeMonitor::kNoData},     {3, 1, false, TUpgradeMonitor::kInProgress},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TUpgradeMonitor::State(c.remaining, c.upgraded, c.seen), c.state)
            << c.remaining << "/" << c.upgraded << "/" << c.seen;
    // Upgraded comes first, then remaining, and the share is cut to a whole number: 5 / (5 + 3) is
    // 62.5 percent and gives 62.
    EXPECT_EQ(TUpgradeMonitor::Percent(5, 3), 62);
    EXPECT_EQ(TUpgradeMonitor::Percent(0, 3), 0);
    EXPECT_EQ(TUpgradeMonitor::Percent(4, 0), 100);
}

// Runs the monitor against the shared simulated node with a recording front-end. Tests script the
// run through front.onRecord, which moves the node's counters when a given progress record
// arrives, and then check the records, the log file and whether the standby was unlocked.
class MonitorTest : public ::testing::Test {
protected:
    // The clock is static because the SNMP layer keeps using it after this function returns. It is
    // separate from the fixture's own clock, so pauses between failed SNMP attempts don't count in
    // the times the tests measure.
    static void SetUpTestSuite() {
        static k71q::sync::ManualClock pauses;
        k71q::mibwire::SetSleeper(&pauses);
    }

    void SetUp() override {
        std::string error;
        sim = SimNode::Instance(error);
        ASSERT_NE(sim, nullptr) << error;
        // The preset sets the standby's state back to 1, so the lock below has to come after it.
        sim->ApplyPreset("pair");
        // The upgrade left the standby locked.
        sim->MustControl(std::string("set ") + kStandbyAdmin + " INTEGER 2 read-write");
        sim->MustControl("clear-log");
        std::memset(&req, 0, sizeof req);
        req.size = sizeof req;
        std::strcpy(req.nodeAddress, "127.0.0.1");
        logPath = test::TempDir() + "/monitor.log";
        // A log left at this path by an earlier run could satisfy the text searches of this one.
        std::remove(logPath.c_str());
        std::strcpy(req.monitorLog, logPath.c_str());
        // Puts the address of front into the request, so front has to outlive whatever runs on
        // req.
        front.Attach(req);
        // A settings file left behind would change the mode of the next monitor, so it is removed
        // before and after each test.
        std::remove(TUpgradeMonitor::SettingsFile().c_str());
    }
    void TearDown() override { std::remove(TUpgradeMonitor::SettingsFile().c_str()); }

    // Takes two separate commands, so a poll between them would see a mixed pair. The tests avoid
    // that by calling it before the monitor starts or from the hook, while the monitor waits in
    // its callback.
    void SetCounters(int remaining, int upgraded) {
        sim->MustControl(std::string("set ") + kRemaining + " INTEGER " + std::to_string(remaining) + " read-only");
        sim->MustControl(std::string("set ") + kUpgraded + " INTEGER " + std::to_string(upgraded) + " read-only");
    }

    // Runs the monitor on the test's thread and returns when it has ended. Its waits pass on the
    // manual clock, so half an hour of polling takes little real time.
    void RunMonitor() {
        TUpgradeMonitor monitor(&req, &clock);
        monitor.Run();
    }

    // Picks out the progress records, code 0x400E: text holds the upgraded count as shown, detail
    // the remaining count and value the percentage.
    std::vector<Seen> Progress() const {
        std::vector<Seen> out;
        for (const Seen& s : front.Records())
            if (s.code == 0x400E) out.push_back(s);
        return out;
    }
    // The last record, or a zeroed one when nothing was reported; its code 0 then fails the
    // comparisons instead of reading past an empty list.
    Seen Final() const {
        const auto records = front.Records();
        return records.empty() ? Seen {} : records.back();
    }

    SimNode* sim = nullptr;
    k71q::sync::ManualClock clock;
    UpgradeRequest req {};
    FrontEnd front;
    std::string logPath;
};

TEST_F(MonitorTest, FollowsTheNodesCountersToTheEndAndUnlocksTheStandby) {
    // Each progress record moves the node one card on: 3/0 -> 2/1 -> 1/2 -> 0/3.
    SetCounters(3, 0);
    int step = 0;
    front.onRecord = [&](const Seen& s) {
        // The limit on step keeps later progress records from pushing the remaining counter below
        // 0.
        if (s.code == 0x400E && step < 3) {
            ++step;
            SetCounters(3 - step, step);
        }
        return 0;
    };
    RunMonitor();

    const auto progress = Progress();
    ASSERT_GE(progress.size(), 4u);
    // The shown upgraded count is one above the node's counter: 3 remaining and 0 upgraded appear
    // as "1" and "3", and 1 / (1 + 3) gives 25. The last pair, 0 and 3, appears as "4" and "0"
    // with 100.
    const struct {
        const char* text;
        const char* detail;
        int value;
    } expected[] = {{"1", "3", 25}, {"2", "2", 50}, {"3", "1", 75}, {"4", "0", 100}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(progress[i].text, expected[i].text) << i;
        EXPECT_EQ(progress[i].detail, expected[i].detail) << i;
        EXPECT_EQ(progress[i].value, expected[i].value) << i;
    }
    const Seen last = Final();
    EXPECT_EQ(last.code, 0x3002u);
    EXPECT_EQ(last.text, "4 cards upgraded");
    // The counters reach their end without a wait that would make the monitor ask something.
    EXPECT_TRUE(front.Questions().empty());
    EXPECT_EQ(sim->IntValue(kStandbyAdmin), 1) << "standby unlocked after the upgrade ended";

    const std::string log = test::ReadFile(logPath);
    for (const char* line : {"Start Upgrade Monitoring Zentrel 127.0.0.1", "Upgrade Monitor Version: ",
                             "Checking Counts", "Cards Remaining: 3", "Cards Upgraded: 1", "Unlocking Standby MCP",
                             "Upgrade Monitoring Complete"})
        EXPECT_NE(log.find(line), std::string::npos) << line;
}

TEST_F(MonitorTest, TestModeUsesTheSettingsFileAndLeavesTheNodeAlone) {
    ::mkdir(K71qConfigFolder().c_str(), 0700);
    // Complete=4 is shown as 5 and Pending=3 as 3, so the first percentage is 5 / 8, cut to 62.
    test::WriteFile(TUpgradeMonitor::SettingsFile(), "[OPTIONS]\r\nMode=1\r\nPending=3\r\nComplete=4\r\n");
    // Rewriting the file during the run shows that the monitor reads it again at later polls:
    // Pending=0 is what ends the run.
    front.onRecord = [&](const Seen& s) {
        if (s.code == 0x400E && s.text == "5")
            test::WriteFile(TUpgradeMonitor::SettingsFile(), "[OPTIONS]\r\nMode=1\r\nPending=0\r\nComplete=4\r\n");
        return 0;
    };
    RunMonitor();

    const auto questions = front.Questions();
    // The one question is the notice about test mode; no rule is set, so the fallback of 1 answers
    // it.
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].code, 0x2090u);
    EXPECT_NE(questions[0].message.find("Monitor is running in Test mode."), std::string::npos);
    const auto progress = Progress();
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress[0].text, "5");
    EXPECT_EQ(progress[0].detail, "3");
    EXPECT_EQ(progress[0].value, 62);
    EXPECT_EQ(Final().code, 0x3002u);
    EXPECT_EQ(Final().text, "5 cards upgraded");
    EXPECT_EQ(sim->CountRequests("set"), 0) << "test mode never unlocks";
    EXPECT_EQ(sim->IntValue(kStandbyAdmin), 2);
}

TEST_F(MonitorTest, LostNodeEndsAsConnectionLostAndKeepsTheStandbyLocked) {
    SetCounters(3, 1);
    // The fault starts once the counts 3 and 1 have been reported, so the monitor has seen an
    // upgrade and must treat the silence as a lost connection, not as missing data.
    front.onRecord = [&](const Seen& s) {
        if (s.code == 0x400E && s.text == "2") sim->MustControl("fault nosuchname 1");
        return 0;
    };
    // Cancel is what ends the wait; the fallback of 1 would not be that answer.
    front.Answer("Connection to Zentrel was lost", ZT_IDCANCEL);
    RunMonitor();
    // The node is shared by the tests of this process, so the fault is lifted before the checks,
    // where a failed ASSERT would leave early.
    sim->MustControl("fault clear");

    const auto questions = front.Questions();
    ASSERT_GE(questions.size(), 2u);
    EXPECT_EQ(questions[0].code, 0x2110u);  // OK/Cancel after 600 s
    EXPECT_NE(questions[0].message.find("Connection to Zentrel was lost"), std::string::npos);
    EXPECT_GE(clock.NowMs(), 600u * 1000u);
    // While waiting, the last counts seen are shown.
    const auto progress = Progress();
    // The first record comes from a real answer; the second repeats "2" and "3" although the node
    // no longer gives its counters.
    ASSERT_GE(progress.size(), 3u);
    EXPECT_EQ(progress[1].text, "2");
    EXPECT_EQ(progress[1].detail, "3");
    const Seen last = Final();
    EXPECT_EQ(last.code, 0xB002u);
    EXPECT_EQ(last.text, "Connection lost");
    EXPECT_EQ(sim->IntValue(kStandbyAdmin), 2) << "no unlock while the upgrade may still run";
}

TEST_F(MonitorTest, NodeWithoutCountersGivesUpAfterHalfAnHour) {
    // With both objects gone no count is ever seen, so this run ends by the monitor's own time
    // limit and not by the question about a lost connection.
    sim->MustControl(std::string("remove ") + kRemaining);
    sim->MustControl(std::string("remove ") + kUpgraded);
    RunMonitor();
    const auto progress = Progress();
    ASSERT_GE(progress.size(), 2u);
    EXPECT_EQ(progress[0].text, "1");
    EXPECT_EQ(progress[0].detail, "All");
    EXPECT_EQ(progress[0].value, 0);
    // One record for each poll of 5 s over 1800 s makes at least 360.
    EXPECT_GE(progress.size(), 1800u / 5u);
    EXPECT_GE(clock.NowMs(), 1800u * 1000u);
    const auto questions = front.Questions();
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_NE(questions[0].message.find("The Monitor timed-out waiting for data"), std::string::npos);
    EXPECT_EQ(Final().code, 0xB002u);
    // The text is "Complete", but the code 0xB002 is the one the lost connection ends with, and
    // the standby stays locked here too.
    EXPECT_EQ(Final().text, "Complete");
    EXPECT_NE(test::ReadFile(logPath).find("Monitor Timedout"), std::string::npos);
    EXPECT_EQ(sim->IntValue(kStandbyAdmin), 2);
}

TEST_F(MonitorTest, NoUpgradeSeenAsksAfterTenMinutesBothWays) {
    SetCounters(0, 0);
    // Rules are tried in the order they were added. The first answers Yes once and is then used
    // up, so the same question falls through to the second rule, No.
    front.Answer("It appears that an upgrade is not in progress", ZT_IDYES, 1);
    front.Answer("It appears that an upgrade is not in progress", ZT_IDNO);
    RunMonitor();
    const auto questions = front.Questions();
    ASSERT_EQ(questions.size(), 2u);
    EXPECT_EQ(questions[0].code, 0x2030u);
    // Yes restarted the ten minutes.
    EXPECT_GE(clock.NowMs(), 1200u * 1000u);
    const auto progress = Progress();
    ASSERT_FALSE(progress.empty());
    // With no upgrade seen the shown count is a plain 0, without the one that is added while cards
    // are being upgraded; the final text still says 1 card.
    EXPECT_EQ(progress[0].text, "0");
    EXPECT_EQ(progress[0].value, 100);
    EXPECT_EQ(Final().code, 0x3002u);
    EXPECT_EQ(Final().text, "1 card upgraded");
    EXPECT_NE(test::ReadFile(logPath).find("No upgrade detected."), std::string::npos);
    // No ends the run as a normal completion, so the standby is unlocked.
    EXPECT_EQ(sim->IntValue(kStandbyAdmin), 1);
}

TEST_F(MonitorTest, CountingBackEndsWithTheEarlierCounts) {
    SetCounters(2, 7);
    front.onRecord = [&](const Seen& s) {
        // Moves the counters the wrong way, from 2 remaining and 7 upgraded to 3 and 6, which the
        // monitor takes as the end of the upgrade.
        if (s.code == 0x400E && s.text == "8") SetCounters(3, 6);
        return 0;
    };
    RunMonitor();
    EXPECT_EQ(Final().code, 0x3002u);
    EXPECT_EQ(Final().text, "10 cards upgraded");  // 8 upgraded + 2 remaining of the earlier poll
    EXPECT_EQ(sim->IntValue(kStandbyAdmin), 1) << "a count that falls still ends with the unlock";
    EXPECT_NE(test::ReadFile(logPath).find("Unlocking Standby MCP"), std::string::npos);
}

TEST_F(MonitorTest, ModeOtherThanZeroOrOneWatchesTheNodeButNeverUnlocks) {
    ::mkdir(K71qConfigFolder().c_str(), 0700);
    // The counts of 9 would show up as 10 if the file were used, so they can't be confused with
    // the node's own.
    test::WriteFile(TUpgradeMonitor::SettingsFile(), "[OPTIONS]\r\nMode=2\r\nPending=9\r\nComplete=9\r\n");
    SetCounters(1, 2);
    front.onRecord = [&](const Seen& s) {
        if (s.code == 0x400E && s.text == "3") SetCounters(0, 3);
        return 0;
    };
    RunMonitor();
    EXPECT_TRUE(front.Questions().empty()) << "not the test mode";
    EXPECT_EQ(Final().text, "4 cards upgraded") << "the node's counters, not the file's";
    // Unlike the run with mode 0, this one completes without a SET, and the standby keeps the
    // state 2 given in SetUp.
    EXPECT_EQ(sim->CountRequests("set"), 0);
    EXPECT_EQ(sim->IntValue(kStandbyAdmin), 2);
}

TEST_F(MonitorTest, WrongAnswerTypeEndsAtOnce) {
    // The object still exists but holds a text, which is a wrong answer and not a missing one; the
    // monitor therefore doesn't wait for it to come back.
    sim->MustControl(std::string("set ") + kRemaining + " STRING \"three\" read-only");
    RunMonitor();
    const auto progress = Progress();
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress[0].text, "N/A");
    EXPECT_EQ(progress[0].detail, "N/A");
    EXPECT_EQ(Final().code & 0x1000u, 0x1000u);
    // The limit is one poll interval of 5 s: staying below it means the first poll decided.
    EXPECT_LT(clock.NowMs(), 5000u) << "no poll wait (the unlock itself takes its own pauses)";
    EXPECT_EQ(sim->IntValue(kStandbyAdmin), 1) << "a wrong answer still ends with the unlock";
}

TEST_F(MonitorTest, ExportReturnsAtOnceAndEndsWithTheFinalRecord) {
    RegisterEngines();
    // Has to be set before the export starts the worker, which would otherwise wait in real time.
    SetEngineClock(&clock);
    SetCounters(1, 2);
    std::mutex gate;
    gate.lock();  // holds the worker in its first callback
    front.onRecord = [&](const Seen& s) {
        // The counter 2 is shown as "3", so the worker stops here on its first progress record.
        // After SetCounters the text becomes "4" and the gate isn't touched again.
        if (s.code == 0x400E && s.text == "3") {
            std::lock_guard<std::mutex> wait(gate);
            SetCounters(0, 3);
        }
        return 0;
    };
    EXPECT_EQ(MonitorZentrel(&req), 0);
    // Certain and not a matter of timing: FrontEnd stores a record after the hook returns, and the
    // hook is held by the gate.
    EXPECT_TRUE(front.Records().empty()) << "the export returned before the worker reported";
    gate.unlock();
    // The worker uses req, front, clock and gate, which belong to this test, so the test must wait
    // for the final record before it goes on.
    ASSERT_TRUE(front.WaitFinished(60));
    // The engines must not keep a pointer to a clock that goes away with the fixture.
    SetEngineClock(nullptr);
    EXPECT_EQ(Final().code, 0x3002u);
    EXPECT_EQ(Final().text, "4 cards upgraded");
}

}  // namespace
}  // namespace zt
