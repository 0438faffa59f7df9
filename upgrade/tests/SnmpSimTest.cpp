// The SNMP wrapper, the MCP control and the version exports against the
// simulated node.
#include <unistd.h>

#include <array>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include <gtest/gtest.h>

#include "SimFixture.h"
#include "ZTSum.h"
#include "access/snmpsession/MibwireInternal.h"
#include "platform/sync/Sync.h"
#include "platform/winmsg/WinMsg.h"
#include "upgrade/Exports.h"
#include "upgrade/MCPControl.h"
#include "upgrade/common/SNMPEx.h"
#include "upgrade/common/Trace.h"
#include "upgrade/common/UpgradeLog.h"

namespace zt {
namespace {

using test::SimNode;

// The numeric form of the prefix that control lines write as E1. Request counts, fault prefixes
// and the Net-SNMP tools in these tests are given the full number.
constexpr const char* kE1 = "1.3.6.1.4.1.1713.1.1.1";
std::string E1(const std::string& tail) { return std::string(kE1) + "." + tail; }

// Gives an empty string for a missing file as well as for an empty one.
std::string ReadAll(const std::string& path) {
    std::string text;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        char b[4096];
        size_t n;
        while ((n = std::fread(b, 1, sizeof b, f)) > 0) text.append(b, n);
        std::fclose(f);
    }
    return text;
}

// Output of a command line, bounded by timeout(1).
std::string RunTool(const std::string& command) {
    // Error output is merged in, so a test can search for the text of a refused request. If the
    // shell can't be started the result is empty.
    std::string out;
    if (FILE* p = ::popen(("timeout 10 " + command + " 2>&1").c_str(), "r")) {
        char b[512];
        size_t n;
        while ((n = std::fread(b, 1, sizeof b, p)) > 0) out.append(b, n);
        ::pclose(p);
    }
    return out;
}

// Gives each test the shared node in its plain pair state and a manual clock of its own, so waits
// of minutes pass at once and their exact length can be checked.
class SimTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Mibwire's pauses between failed attempts pass on a test clock.
        static k71q::sync::ManualClock mibwirePauses;
        // The SNMP layer keeps this pointer for the rest of the process, hence the static clock.
        // Its pauses don't show in the fixture's clock.
        k71q::mibwire::SetSleeper(&mibwirePauses);
    }

    void SetUp() override {
        std::string error;
        sim = SimNode::Instance(error);
        ASSERT_NE(sim, nullptr) << error;
        sim->ApplyPreset("pair");
    }

    // A started control on the manual clock; short time-outs, the node is local.
    std::unique_ptr<TMCPControl> Started(int timeoutMs = 1000) {
        auto ctl = std::make_unique<TMCPControl>(&clock);
        ctl->Start("127.0.0.1", timeoutMs, 0);
        return ctl;
    }

    SimNode* sim = nullptr;
    k71q::sync::ManualClock clock;
};

// The version fields start as "previous", so a read that leaves them untouched can be told from
// one that writes "N/A".
UpgradeRequest Request() {
    UpgradeRequest req {};
    req.size = sizeof req;
    std::strcpy(req.nodeAddress, "127.0.0.1");
    std::strcpy(req.softwareVersion, "previous");
    std::strcpy(req.mibVersion, "previous");
    return req;
}

TEST_F(SimTest, VersionReadsOfASilentNode) {
    // Same code as the exports, with a short time-out so that eight attempts stay quick.
    sim->MustControl("fault drop");
    // Failed reads must overwrite the old texts with "N/A"; keeping "previous" would present a
    // stale version as the node's own.
    UpgradeRequest req = Request();
    ReadSoftwareVersion(req, 20, 0);
    ReadMibVersion(req, 20, 0);
    EXPECT_STREQ(req.softwareVersion, "N/A");
    EXPECT_STREQ(req.mibVersion, "N/A");
    sim->MustControl("fault clear");

    // The request's read community is the one used; an unknown one is never answered.
    req = Request();
    std::strcpy(req.readCommunity, "nosuch");
    ReadSoftwareVersion(req, 20, 0);
    EXPECT_STREQ(req.softwareVersion, "N/A");
    // The same record is used again, so a version that was "N/A" is replaced once the community is
    // accepted.
    std::strcpy(req.readCommunity, "kestra");
    ReadSoftwareVersion(req, 1000, 0);
    EXPECT_STREQ(req.softwareVersion, "6.0.3");
}

// The scan reads slot 5 first and slot 6 only adds to it: a slot 6 that
// answers does not make up for a slot 5 that says nothing, and no pair of
// answers gives an invalid configuration.
TEST_F(SimTest, ScanTypes) {
    constexpr int kActive = 0x8000, kStandby = 0x4000, kAlone = 0x800;
    const std::string slot5 = "1.3.6.1.4.1.1713.1.1.1.3.1.1.10.0.5";
    // Type, active and standby are checked apart because they don't follow from each other. With
    // both slots active the later read of slot 6 wins, which leaves active 6, no standby and the
    // type kMcpSingle. When slot 5 is neither, active is 6 but the type is still kMcpNoAnswer.
    const struct {
        const char* name;
        int slot5;  // -1: slot 5 never answers
        int slot6;
        int oper6;
        int type, active, standby;
    } cases[] = {
        {"5 active, 6 standby", kActive, kStandby, 1, kMcpPair, 5, 6},
        {"5 active, 6 standby disabled", kActive, kStandby, 2, kMcpStandbyDisabled, 5, 6},
        {"5 standby alone, 6 active", kStandby | kAlone, kActive, 1, kMcpOneInstalled, 6, 5},
        {"5 neither, 6 active", 0, kActive, 1, kMcpNoAnswer, 6, -1},
        {"5 standby alone, 6 standby", kStandby | kAlone, kStandby, 1, kMcpPair, -1, 6},
        {"both active", kActive, kActive, 1, kMcpSingle, 6, -1},
        {"5 silent", -1, kActive, 1, kMcpNoAnswer, -1, -1},
        {"5 active, 6 neither", kActive, 0, 1, kMcpSingle, 5, -1},
    };
    for (const auto& c : cases) {
        // A silent slot still gets a value, 0; it is the drop fault below that keeps the node from
        // answering for it.
        sim->MustControl("set " + slot5 + " INTEGER " + std::to_string(c.slot5 < 0 ? 0 : c.slot5) + " read-only");
        sim->MustControl("set E1.3.1.1.10.0.6 INTEGER " + std::to_string(c.slot6) + " read-only");
        sim->MustControl("set E1.3.1.1.11.0.6 INTEGER " + std::to_string(c.oper6) + " read-only");
        // Lifts the drop fault of the case before; without this a case placed after the silent one
        // would find slot 5 silent too.
        sim->MustControl("fault clear");
        if (c.slot5 < 0) sim->MustControl("fault drop prefix=" + slot5);
        // The short time-out matters for the silent case, where slot 5 is read several times
        // before the scan gives up.
        auto ctl = Started(20);
        EXPECT_EQ(ctl->Type(), c.type) << c.name;
        EXPECT_EQ(ctl->ActiveSlot(), c.active) << c.name;
        EXPECT_EQ(ctl->StandbySlot(), c.standby) << c.name;
        // Connected follows the type and not the slots: slot 6 can be known as active while the
        // control still counts as not connected.
        EXPECT_EQ(ctl->Connected(), c.type != kMcpNoAnswer) << c.name;
    }
    sim->MustControl("fault clear");
}

TEST_F(SimTest, ScanDebugLineAndSilentNode) {
    ::setenv("K71Q_DEBUG", "1", 1);
    // Capturing has to begin before Started(), since the scan that prints the line runs inside it.
    testing::internal::CaptureStderr();
    auto ctl = Started();
    const std::string debug = testing::internal::GetCapturedStderr();
    ::unsetenv("K71Q_DEBUG");
    EXPECT_NE(debug.find("SnmpScanMCPS: ActiveMCP=5, StandbyMCP=6\r\n"), std::string::npos) << debug;

    sim->MustControl("fault drop");
    auto silent = Started(10);
    EXPECT_EQ(silent->Type(), kMcpNoAnswer);
    EXPECT_FALSE(silent->Connected());
    EXPECT_EQ(clock.TotalSleptMs(), 8u * 5000u);  // eight pauses between nine reads of slot 5
    sim->MustControl("fault clear");
}

// The first argument of LockMCP chooses the card by role, 0 for the standby and 1 for the active
// one; the second locks or unlocks. Success is checked on the node itself, not just by the return
// value.
TEST_F(SimTest, LockAndUnlockTheStandby) {
    auto ctl = Started();
    const std::string admin6 = E1("3.1.1.12.0.6");
    const uint64_t before = clock.NowMs();
    EXPECT_TRUE(ctl->LockMCP(0, true));
    EXPECT_EQ(sim->IntValue(admin6), 2);
    EXPECT_EQ(sim->IntValue(E1("3.1.1.11.0.6")), 2);  // disabled once locked
    EXPECT_EQ(sim->CountRequests("set", admin6), 1);
    // Compared with the count for slot 6 alone, this shows that no other object was written.
    EXPECT_EQ(sim->CountRequests("set"), 1);
    EXPECT_EQ(clock.NowMs() - before, 2000u + 5000u);  // the read-back pause and the rescan pause
    EXPECT_EQ(ctl->Type(), kMcpStandbyDisabled);       // rescanned after the lock

    EXPECT_TRUE(ctl->LockMCP(0, false));
    EXPECT_EQ(sim->IntValue(admin6), 1);
    EXPECT_EQ(sim->IntValue(E1("3.1.1.11.0.6")), 1);
    // The log isn't cleared in between, so this is one SET for the lock and one for the unlock.
    EXPECT_EQ(sim->CountRequests("set", admin6), 2);
}

TEST_F(SimTest, LockingTheActiveSwitchesOver) {
    auto ctl = Started();
    // Locking the active card in slot 5 makes the node hand over to slot 6, and the rescan after
    // the lock brings the control's own slot numbers up to date.
    EXPECT_TRUE(ctl->LockMCP(1, true));
    EXPECT_EQ(sim->IntValue(E1("3.1.1.12.0.5")), 2);
    EXPECT_EQ(sim->IntValue(E1("3.1.1.10.0.6")), 0x8000);
    EXPECT_EQ(ctl->ActiveSlot(), 6);
    EXPECT_EQ(ctl->StandbySlot(), 5);

    // The standby is locked already: one SET, its read-back ends the rounds, and the lock still rescans.
    sim->MustControl("clear-log");
    const uint64_t before = clock.NowMs();
    // The standby is now slot 5, locked by the step before.
    EXPECT_TRUE(ctl->LockMCP(0, true));
    EXPECT_EQ(sim->CountRequests("set"), 1);
    // The read-back pause of 2000 ms and the rescan pause of 5000 ms, the same as for a lock that
    // changes something.
    EXPECT_EQ(clock.NowMs() - before, 7000u);
}

TEST_F(SimTest, LockFailures) {
    sim->ApplyPreset("single");
    auto ctl = Started();
    EXPECT_FALSE(ctl->LockMCP(0, true));  // no standby after two scans
    // Without a standby there is no card to address, so nothing may be written.
    EXPECT_EQ(sim->CountRequests("set"), 0);

    // A lock the node refuses: five SETs, read-backs unchanged, false.
    sim->ApplyPreset("pair");
    // Read-only makes the node refuse the SET while the value can still be read as 1, so the
    // read-back never shows the lock.
    sim->MustControl("set E1.3.1.1.12.0.6 INTEGER 1 read-only");
    // A new control is needed: the first one scanned the single configuration and knows no
    // standby.
    auto refused = Started();
    EXPECT_FALSE(refused->LockMCP(0, true));
    EXPECT_EQ(sim->CountRequests("set", E1("3.1.1.12.0.6")), 5);
    // The node outlives this test, so the object is made writable again.
    sim->MustControl("set E1.3.1.1.12.0.6 INTEGER 1 read-write");
}

TEST_F(SimTest, CommitOutcomes) {
    // The outcome is the status the simulated node reports after a commit. 3 is success; 4 and 2
    // end the wait at the first poll as failures; 1 keeps the control polling until its time runs
    // out.
    const struct {
        int outcome;
        bool result;
        int polls;
    } cases[] = {{3, true, 1}, {4, false, 1}, {2, false, 1}, {1, false, 6}};
    const std::string status = E1("1.10.0");
    for (const auto& c : cases) {
        sim->ApplyPreset("pair");
        sim->MustControl("set 1.3.6.1.4.1.99999.1.1.0 INTEGER " + std::to_string(c.outcome));
        auto ctl = Started();
        // Comes after the scan in Started(), so the counts below belong to the commit alone.
        sim->MustControl("clear-log");
        const uint64_t before = clock.NowMs();
        EXPECT_EQ(ctl->CommitMIB(5000), c.result) << c.outcome;
        EXPECT_EQ(sim->CountRequests("set", E1("1.9.0")), 1) << c.outcome;
        EXPECT_EQ(sim->CountRequests("get", status), c.polls) << c.outcome;
        if (c.outcome == 1) {
            // Six polls with five pauses of one second between them make up the 5000 ms.
            EXPECT_EQ(clock.NowMs() - before, 5000u);  // one poll a second until the time-out
        }
    }
    TMCPControl none(&clock);
    // A control that was never started has no session, so the commit fails.
    EXPECT_FALSE(none.CommitMIB(5000));
}

// The results tell three cases apart: 1 when the standby is in the wanted state, 2 when it isn't
// or its state can't be read, 0 when the control has no session. The standby is enabled here, so
// waiting for true succeeds and waiting for false does not.
TEST_F(SimTest, WaitForOperationalState) {
    auto ctl = Started();
    uint64_t t0 = clock.NowMs();
    EXPECT_EQ(ctl->SnmpWait(0, true, 30), 1);
    EXPECT_EQ(clock.NowMs() - t0, 1000u);
    t0 = clock.NowMs();
    EXPECT_EQ(ctl->SnmpWait(0, false, 30), 2);
    EXPECT_EQ(clock.NowMs() - t0, 5000u);
    // With the state object gone the wait ends after one second instead of the five above, though
    // both give 2.
    sim->MustControl("remove E1.3.1.1.11.0.6");
    t0 = clock.NowMs();
    EXPECT_EQ(ctl->SnmpWait(0, true, 30), 2);
    EXPECT_EQ(clock.NowMs() - t0, 1000u);
    TMCPControl none(&clock);
    EXPECT_EQ(none.SnmpWait(0, true, 30), 0);
}

TEST_F(SimTest, UsableConfiguration) {
    // With a plain pair the first scan is enough.
    EXPECT_TRUE(Started()->WaitForUsableConfiguration());
    sim->ApplyPreset("slot6-only");
    auto ctl = Started();
    const uint64_t t0 = clock.NowMs();
    EXPECT_FALSE(ctl->WaitForUsableConfiguration());
    // The control keeps trying for eight minutes, 480000 ms. The upper bound allows for the last
    // round to overrun by less than three seconds.
    EXPECT_GE(clock.NowMs() - t0, 480000u);
    EXPECT_LT(clock.NowMs() - t0, 480000u + 3000u);
}

TEST_F(SimTest, TrunkCardsAndSyncFlag) {
    auto ctl = Started();
    EXPECT_TRUE(ctl->ScanTrunkCards());
    EXPECT_TRUE(ctl->IsSyncFlagSet());
    // Types 5, 30 and 31 fail the scan when slot 7 is not in state 1. Type 9 passes in state 2, so
    // the state of that type isn't held against the node; type 6 is shown passing in state 1.
    const struct {
        const char* type7;
        const char* oper7;
        bool ok;
    } cases[] = {{"5", "2", false}, {"30", "2", false}, {"31", "2", false}, {"6", "1", true}, {"9", "2", true}};
    for (const auto& c : cases) {
        sim->MustControl(std::string("set E1.3.1.1.7.0.7 INTEGER ") + c.type7);
        sim->MustControl(std::string("set E1.3.1.1.11.0.7 INTEGER ") + c.oper7);
        EXPECT_EQ(ctl->ScanTrunkCards(), c.ok) << c.type7 << "/" << c.oper7;
    }
    // ApplyPreset's baseline doesn't cover slot 7 or the sync flag, so this test puts them back
    // itself for the ones that follow.
    sim->MustControl("set E1.3.1.1.7.0.7 INTEGER 5");
    sim->MustControl("set E1.3.1.1.11.0.7 INTEGER 1");
    sim->MustControl("set E1.1.8.0 INTEGER 0");
    EXPECT_FALSE(ctl->IsSyncFlagSet());
    sim->MustControl("set E1.1.8.0 INTEGER 1");
    TMCPControl none(&clock);
    EXPECT_FALSE(none.ScanTrunkCards());  // no session is no answer
}

// Collects the trace texts that the code under test sends to top-level windows.
struct Listener {
    std::mutex mutex;
    std::vector<std::string> texts;
    // Declared last because its callback uses mutex and texts: they exist before the window can
    // receive anything and are still there while it is being destroyed.
    k71q::winmsg::ScopedWindow window {[this](const k71q::winmsg::Message& m) {
                                           std::string text;
                                           uint32_t tick = 0;
                                           // The message carries a pointer to a mailbox, so the
                                           // text is read out here and kept as a string of its
                                           // own.
                                           reinterpret_cast<const TTraceMailbox*>(m.lParam)->Read(text, tick);
                                           std::lock_guard<std::mutex> lock(mutex);
                                           texts.push_back(text);
                                       },
                                       k71q::winmsg::WindowKind::TopLevel};
};

TEST_F(SimTest, SnmpExValuesAndErrors) {
    TUpgradeLog log("snmp.log", 4);
    TSNMPEx snmp(&log);
    ASSERT_EQ(snmp.m_fnConnect("127.0.0.1", 1000, 0), kSnmpSuccess);
    int conditions = -1;
    EXPECT_EQ(snmp.m_fnGetCardStandardConditions(0, 5, &conditions), kSnmpSuccess);
    EXPECT_EQ(conditions, 0x8000);
    std::string os;
    EXPECT_EQ(snmp.m_fnGetCardOSVersion(0, 5, &os), kSnmpSuccess);
    EXPECT_EQ(os, "6.0.1");
    // Successful calls leave the log empty, so the single line found further down comes from the
    // failed read.
    EXPECT_EQ(ReadAll("snmp.log"), "");

    // Created after the successful reads, so the first text it holds belongs to the failing call.
    Listener listener;
    const std::vector<uint32_t> missing = {1, 3, 6, 1, 4, 1, 1713, 1, 1, 1, 1, 99, 0};
    // Starts at 5 to show that a failed read sets the result to 0 instead of leaving the old
    // number.
    int value = 5;
    EXPECT_EQ(snmp.m_fnGetVal(missing.data(), missing.size(), &value), kSnmpGetError);
    EXPECT_EQ(value, 0);
    ASSERT_GE(listener.texts.size(), 2u);
    EXPECT_EQ(listener.texts.front(), "\r\nSNMP   : Function - \"TSNMPEx::m_fnGetVal\"");
    EXPECT_EQ(listener.texts.back(), "\r\nSNMP   : ERROR - Error getting SNMP value.");
    EXPECT_EQ(ReadAll("snmp.log"), "\tSNMP    : Error Response - Error getting SNMP value.\r\n");

    // A text where a number is wanted, and the other way round.
    const std::vector<uint32_t> version = {1, 3, 6, 1, 4, 1, 1713, 1, 1, 1, 1, 11, 0};
    // The software version exists but is a text; the caller gets the same error as for a missing
    // object.
    EXPECT_EQ(snmp.m_fnGetVal(version.data(), version.size(), &value), kSnmpGetError);
    std::string text = "x";
    EXPECT_EQ(snmp.m_fnGetCardStandardConditions(0, 5, &value), kSnmpSuccess);
    const auto cond = CardOid(10, 0, 5);
    // The conditions were read as a number just above; asked for as a text they fail, and the "x"
    // is cleared.
    EXPECT_EQ(snmp.m_fnGetVal(cond.data(), cond.size(), &text), kSnmpGetError);
    EXPECT_EQ(text, "");

    // The last entry shows the text for a code beyond the known ones.
    const struct {
        int error;
        const char* text;
    } texts[] = {{0, "SNMP Success"}, {1, "Generic SNMP error."}, {2, "Error connecting to SNMP server."},
                 {3, "Error setting SNMP value."}, {4, "Error getting SNMP value."}, {5, "SNMP command timed out."},
                 {6, "Unknown SNMP error type."}};
    for (const auto& t : texts) EXPECT_STREQ(TSNMPEx::GetErrorText(t.error), t.text);
}

TEST_F(SimTest, ActiveMcpSlot) {
    EXPECT_EQ(TSNMPEx::sm_fnGetActiveMCPSlot("127.0.0.1", &clock), 5);
    sim->ApplyPreset("switched");
    // The "switched" preset makes slot 6 the active card. It also clears the request log, so the
    // call above isn't part of the count at the end.
    EXPECT_EQ(TSNMPEx::sm_fnGetActiveMCPSlot("127.0.0.1", &clock), 6);
    // No read succeeds: the slot is unknown, not 5.
    sim->MustControl("remove E1.3.1.1.10.0.6");
    const uint64_t slept = clock.TotalSleptMs();
    EXPECT_EQ(TSNMPEx::sm_fnGetActiveMCPSlot("127.0.0.1", &clock), -1);
    // Twenty-one reads with twenty pauses of one second between them; the clock also holds earlier
    // sleep, hence the difference.
    EXPECT_EQ(clock.TotalSleptMs() - slept, 20000u);
    EXPECT_EQ(sim->CountRequests("get", E1("3.1.1.10.0.6")), 21 + 1);  // plus the one of the "switched" read
}

// Drives the node with the Net-SNMP command line tools, so its answers are checked by a client
// other than this program's own. The tools must be installed for the test to pass.
TEST_F(SimTest, NetSnmpSeesTheSwitchOver) {
    const std::string agent = "127.0.0.1:" + std::to_string(sim->SnmpPort());
    const std::string set = "snmpset -v1 -c harlowe -r 0 -t 2 -On " + agent + " ";
    // Prints the bare value without name or type, so the output can be compared whole.
    const std::string get = "snmpget -v1 -c kestra -r 0 -t 2 -Oqv " + agent + " ";
    // 7 is not a valid state: the node must answer badValue and keep the old 1.
    EXPECT_NE(RunTool(set + E1("3.1.1.12.0.5") + " i 7").find("badValue"), std::string::npos);
    EXPECT_EQ(sim->IntValue(E1("3.1.1.12.0.5")), 1);
    RunTool(set + E1("3.1.1.12.0.5") + " i 2");
    // 32768 is 0x8000, so slot 6 has become active; 16384 is 0x4000, so slot 5 is now the standby,
    // and its state 2 means disabled.
    EXPECT_EQ(RunTool(get + E1("3.1.1.10.0.6")), "32768\n");
    EXPECT_EQ(RunTool(get + E1("3.1.1.10.0.5")), "16384\n");
    EXPECT_EQ(RunTool(get + E1("3.1.1.11.0.5")), "2\n");
    // Starts a commit, whose status then reads 3 because the baseline selects that outcome.
    RunTool(set + E1("1.9.0") + " i 1");
    EXPECT_EQ(RunTool(get + E1("1.10.0")), "3\n");
}

}  // namespace
}  // namespace zt
