// The node's first load and the display-data fetches against k71q-sim.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "SimFixture.h"
#include "node/Card.h"
#include "node/MainFrameRecorder.h"
#include "node/Port.h"
#include "node/NodeObjects.h"
#include "node/Shelf.h"
#include "node/TableManager.h"
#include "node/SnmpRequests.h"
#include "node/SnmpThread.h"
#include "node/System.h"
#include "node/TrapThread.h"
#include "platform/winmsg/Commands.h"
#include "platform/winmsg/MessageRecorder.h"

namespace k71q::node::testing {
namespace {

// Ends in a dot, so that suffixes are appended without one and Classify can cut it off by length.
const std::string E1 = "1.3.6.1.4.1.1713.1.1.1.";

// Keeps what the first load reports for comparison afterwards. `ended` is a counter and not a
// flag, so that a load reporting its end twice is noticed.
class Report final : public IFirstLoadReport {
public:
    void SetStartupError(const std::string& text) override { error = text; }
    void SetNodeTooOld() override { tooOld = true; }
    void SetVersionProbeFailed() override { probeFailed = true; }
    void FirstLoadEnded() override {
        ++ended;
        if (onEnded) onEnded();
    }
    std::function<void()> onEnded;  // on the request thread
    std::string error;
    bool tooOld = false;
    bool probeFailed = false;
    int ended = 0;
};

// The OIDs that one request-log line names.
std::vector<std::string> OidsOf(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> out;
    std::string word;
    bool after = false;
    // The flag is set after the push, so the `id=` word itself stays out and the words behind it
    // are taken. A line without `id=` gives an empty list, which is why callers test for that
    // before reading oids[0].
    while (in >> word) {
        if (after) out.push_back(word);
        if (word.rfind("id=", 0) == 0) after = true;
    }
    return out;
}

std::string Scenario(const std::string& name) { return SourceDir() + "/" + name; }

// Runs a CSystem against a simulator process. StartSim comes first; then a test either calls
// OpenDirect and runs Refresh on its own thread, getting the status back, or calls StartSnmpThread
// and waits with WaitUntil while the request thread does the load. The second way is needed
// wherever something is queued, because queueing does nothing without that thread.
class NodeLoad : public ::testing::Test {
protected:
    void StartSim(std::vector<std::string> args, int retries = 0) {
        std::string error;
        ASSERT_TRUE(sim.Start(args, error)) << error;
        // The agent port is known only once the simulator runs, and the settings have to be in
        // place before sessions are opened. With the default of 0 retries a dropped request is
        // logged once, which keeps the GET counts in the tests simple.
        RequestSettings settings;
        settings.agentPort = sim.SnmpPort();
        settings.retryCount = retries;
        SetRequestSettings(settings);
        frame = std::make_shared<MainFrameRecorder>();
        SetMainFrame(frame);
        CSystem::InstallSystem(MakeObject<CSystem>());
        // A bare pointer that holds no reference: after another InstallSystem it must not be used
        // any more.
        system = CSystem::GetSystem();
        report = std::make_shared<Report>();
        system->SetFirstLoadReport(report);
    }
    void OpenDirect() {
        OpenSessions("127.0.0.1", 1, 0);
        ASSERT_TRUE(SessionsOpen());
    }
    void TearDown() override {
        // The request thread goes first, since it uses the sessions, the main frame and the system
        // that are taken away below. The settings, the unsaved flag, the marker and the MIB
        // version are process-wide and would otherwise leak into the next test.
        StopSnmpThread();
        CloseSessions();
        SetMainFrame(nullptr);
        SetRequestSettings({});
        SetUnsavedChanges(false);
        ResetNotRespondingMarker();
        CSystem::InstallSystem(nullptr);
        SetMibVersion(kInitialMibVersion);
        sim.Stop();
    }
    std::vector<std::string> Gets() { return LogLinesOfType(sim.Log(), "get"); }
    std::vector<std::string> Sets() { return LogLinesOfType(sim.Log(), "set"); }
    int CountErrorsContaining(const std::string& text) {
        auto errors = frame->Errors();
        return static_cast<int>(std::count_if(errors.begin(), errors.end(), [&](const std::string& e) {
            return e.find(text) != std::string::npos;
        }));
    }

    SimProcess sim;
    std::shared_ptr<MainFrameRecorder> frame;
    CSystem* system = nullptr;
    std::shared_ptr<Report> report;
};

// What a GET of the first load reads, from its first OID.
std::string Classify(const std::vector<std::string>& oids) {
    // A request is recognised by its first OID together with the number of OIDs, so a GET that
    // starts alike but reads a different set of values turns up as "other". The substr lengths cut
    // off the column: "3.1.1.6.0.3" loses the 8 characters of "3.1.1.6." and becomes "card 0.3".
    if (oids.empty()) return "?";
    const std::string& o = oids[0];
    if (o.rfind(E1, 0) != 0) return "?";
    std::string rest = o.substr(E1.size());
    if (rest == "1.16.0" && oids.size() == 1) return "probe";
    if (rest == "11.1.1.2.0" && oids.size() == 3) return "inband";
    if (rest.rfind("2.1.1.7.", 0) == 0 && oids.size() == 2) return "shelf " + rest.substr(8);
    if (rest.rfind("10.1.1.2.", 0) == 0 && oids.size() == 3) return "env " + rest.substr(9);
    if (rest.rfind("3.1.1.6.", 0) == 0 && oids.size() == 4) return "card " + rest.substr(8);
    return "other " + rest;
}

// The first load's GETs on the built-in rack, classified.
std::vector<std::string> FirstLoadOrder() {
    std::vector<std::string> expected{"probe", "inband"};
    for (int s = 0; s < 13; ++s) expected.push_back("shelf " + std::to_string(s));
    // Row 9 is read before rows 1 to 8. The order is part of the expectation, as the lists are
    // compared element by element.
    for (int row : {9, 1, 2, 3, 4, 5, 6, 7, 8}) expected.push_back("env " + std::to_string(row));
    for (int slot = 3; slot <= 20; ++slot) expected.push_back("card 0." + std::to_string(slot));
    for (int s = 1; s <= 3; ++s) {
        // Each line shelf has one row at s + 9 and four from 4 * s + 18: shelf 1 reads 10 and 22
        // to 25, shelf 3 reads 12 and 30 to 33. These are the five entries EnvAlarms() holds for
        // LCS1.
        expected.push_back("env " + std::to_string(s + 9));
        for (int k = 0; k < 4; ++k) expected.push_back("env " + std::to_string(4 * s + 18 + k));
        for (int slot = 1; slot <= 25; ++slot) expected.push_back("card " + std::to_string(s) + "." + std::to_string(slot));
    }
    return expected;
}

TEST_F(NodeLoad, FirstLoadReadsInOrderAndSkipsNothingOnAHealthyRack) {
    StartSim({});
    OpenDirect();
    system->Refresh();

    const std::vector<std::string> expected = FirstLoadOrder();
    std::vector<std::string> seen;
    for (const auto& line : Gets()) seen.push_back(Classify(OidsOf(line)));
    EXPECT_EQ(seen, expected);
    // No request thread runs here, so nothing queued can go out. With the thread, the same rack
    // does get a SET, as UnconfiguredCardGetsItsDefaultTypeOnce shows.
    EXPECT_TRUE(Sets().empty());

    // The card fetch of MCS position 0 reads 8015, 8003, 8004, 8001 of slot 3.
    auto gets = Gets();
    auto first = std::find_if(gets.begin(), gets.end(), [](const std::string& l) { return Classify(OidsOf(l)) == "card 0.3"; });
    ASSERT_NE(first, gets.end());
    EXPECT_EQ(OidsOf(*first), (std::vector<std::string>{E1 + "3.1.1.6.0.3", E1 + "3.1.1.12.0.3", E1 + "3.1.1.13.0.3",
                                                         E1 + "3.1.1.10.0.3"}));

    EXPECT_EQ(GetMibVersion(), 600);
    EXPECT_TRUE(system->FirstLoadDone());
    EXPECT_EQ(report->ended, 1);
    EXPECT_FALSE(report->probeFailed);
    EXPECT_FALSE(report->tooOld);
    EXPECT_TRUE(report->error.empty());
    EXPECT_TRUE(frame->Errors().empty()) << frame->Errors().front();

    // What the bars draw afterwards.
    CControlShelf* mcs = system->GetControlShelf();
    EXPECT_TRUE(mcs->GetExists());
    // GetCard counts positions from 0 and the first one on this rack's control shelf is slot 3, so
    // position 4 is slot 7. On a line shelf position 0 is slot 1.
    EXPECT_EQ(mcs->GetCard(4)->GetName(), "MCS DS3T Trunk Slot7");
    EXPECT_EQ(mcs->GetCard(12)->GetType(), 28);
    EXPECT_EQ(system->GetLineShelf(6), nullptr);  // MLA7 holds a DS3L
    // GetLineShelf counts from 0 too: index 3 is LCS4, which is shelf 4 in the OIDs. The object is
    // handed out although the shelf does not exist.
    CLineShelf* lcs4 = system->GetLineShelf(3);
    ASSERT_NE(lcs4, nullptr);
    EXPECT_FALSE(lcs4->GetExists());
    std::uint32_t text = 1, background = 1;
    lcs4->GetColors(text, background);
    EXPECT_EQ(background, 0xC0C0C0u);
    CLineShelf* lcs1 = system->GetLineShelf(0);
    EXPECT_EQ(lcs1->GetCard(0)->GetName(), "LCS1 CAP2 Slot1");
    EXPECT_FALSE(lcs1->GetCard(10)->GetExists());
    EXPECT_EQ(lcs1->GetCard(10)->GetName(), "LCS1 LC Slot11");
    EXPECT_EQ(lcs1->GetCard(24)->GetName(), "LCS1 LSM");
    EXPECT_EQ(lcs1->EnvAlarms().size(), 5u);

    // Later refreshes only re-fetch the shelves' display data.
    sim.ClearLog();
    EXPECT_EQ(system->Refresh(), kStatusOk);
    seen.clear();
    for (const auto& line : Gets()) seen.push_back(Classify(OidsOf(line)));
    std::vector<std::string> shelves;
    // Shelf 0 is the control shelf. The absent LCS4 is still asked for; what drops out is the
    // shelf for which GetLineShelf gives null.
    for (int s = 0; s < 13; ++s) {
        if (s != 7) shelves.push_back("shelf " + std::to_string(s));  // LCS7 is no longer handed out
    }
    EXPECT_EQ(seen, shelves);
}

TEST_F(NodeLoad, InbandConnectionLoadsTheConnectionTableOnceAfterTheFirstLoad) {
    StartSim({"--scenario", Scenario("sim/scenarios/default.scn"), "--scenario",
              Scenario("sim/scenarios/connections.scn")});
    // The in-band management connection is 7.
    ASSERT_EQ(sim.Command("set " + E1 + "11.1.1.4.0 INTEGER 7"), "");
    std::atomic<std::size_t> atEnd{0};
    // Runs on the request thread, hence the atomic. The log size at this moment divates the
    // requests of the first load from those that follow it.
    report->onEnded = [&] { atEnd = sim.Log().size(); };
    StartSnmpThread("127.0.0.1", 2, ObjectRef(static_cast<CManagedObject*>(system)));
    ASSERT_TRUE(WaitUntil([&] { return system->FirstLoadDone(); }, 60000));
    ASSERT_TRUE(WaitUntil(QueuesEmpty, 60000));

    // Up to the wait dialog's end: the first load as on any rack.
    const std::vector<std::string> log = sim.Log();
    ASSERT_GE(log.size(), atEnd.load());
    std::vector<std::string> load;
    for (std::size_t i = 0; i < atEnd; ++i) {
        std::vector<std::string> oids = OidsOf(log[i]);
        // Lines other than GETs are kept as they are, so a SET or GETNEXT during the load breaks
        // the comparison instead of going unnoticed.
        load.push_back(log[i].find(" get ") != std::string::npos ? Classify(oids) : log[i]);
    }
    EXPECT_EQ(load, FirstLoadOrder());

    // After it, one walk of the connection table: the row count, then the rows.
    std::vector<std::size_t> table;
    for (std::size_t i = atEnd; i < log.size(); ++i) {
        std::vector<std::string> oids = OidsOf(log[i]);
        if (!oids.empty() && oids[0].rfind(E1 + "6.2.", 0) == 0) table.push_back(i);
    }
    ASSERT_GE(table.size(), 2u);
    EXPECT_EQ(OidsOf(log[table[0]]), std::vector<std::string>{E1 + "6.2.3.0"});
    for (std::size_t k = 1; k < table.size(); ++k) {
        // Neighbouring log positions mean that no other request got in between two steps of the
        // walk.
        EXPECT_EQ(table[k], table[k - 1] + 1) << "the walk runs in one piece";
        EXPECT_NE(log[table[k]].find(" getnext "), std::string::npos) << log[table[k]];
    }
    // The Ref is kept in a local because `connections` is a bare pointer into the same object.
    ObjectRef manager = system->GetConnectionManager();
    auto* connections = dynamic_cast<CTableManager*>(manager.get());
    ASSERT_NE(connections, nullptr);
    EXPECT_TRUE(connections->HasFinishedWalk());
    EXPECT_EQ(connections->RowCount(), 6u);
    EXPECT_EQ(system->Inband().GetConnectionValue34008(), 16);
    EXPECT_TRUE(frame->Errors().empty()) << frame->Errors().front();
}

TEST_F(NodeLoad, SilentNodeFailsTheProbeAndEndsTheLoadAfterOneShelfRequest) {
    // With one retry each request is sent twice. The probe makes five tries of its own, giving 5 *
    // 2 = 10 GETs, and the single request for shelf 0 adds 2, which makes the 12 below.
    StartSim({"--scenario", SourceDir() + "/sim/scenarios/silent.scn"}, 1);
    OpenDirect();
    EXPECT_EQ(system->Refresh(), kStatusTimeout);
    auto gets = Gets();
    ASSERT_EQ(gets.size(), 12u);
    for (std::size_t i = 0; i < 10; ++i) EXPECT_EQ(Classify(OidsOf(gets[i])), "probe") << gets[i];
    EXPECT_EQ(Classify(OidsOf(gets[10])), "shelf 0");
    EXPECT_EQ(Classify(OidsOf(gets[11])), "shelf 0");
    EXPECT_TRUE(report->probeFailed);
    EXPECT_FALSE(report->tooOld);
    EXPECT_EQ(report->error, "Failed to get system version, either system not found or busy.");
    EXPECT_EQ(report->ended, 1);
    EXPECT_TRUE(system->VersionProbeFailed());
    // Without a version from the node the initial value stays in force.
    EXPECT_EQ(GetMibVersion(), 101);
}

TEST_F(NodeLoad, VersionTextDecidesTheCodeAndTheRefusals) {
    StartSim({});
    OpenDirect();
    struct Case {
        const char* text;
        int code;
        bool tooOld;
        bool failed;
    };
    // The part after the dot does not count: 5.99 gives 500 and 3.5 gives 300. A leading 1 gives
    // 101 and not 100. Text that does not start with a number fails the probe and leaves 101.
    const Case cases[] = {{"6.0", 600, false, false}, {"5.99", 500, false, false}, {"4.0", 400, false, false},
                          {"3.5", 300, true, false},  {"1.9", 101, true, false},   {"V5", 101, false, true}};
    for (const auto& c : cases) {
        ASSERT_EQ(sim.Command("set " + E1 + "1.16.0 STRING \"" + c.text + "\" read-only"), "");
        // A fresh system and report for each case keep the flags of the case before out of the
        // checks. From here on the fixture's `system` is out of date, so the loop goes through
        // GetSystem().
        CSystem::InstallSystem(MakeObject<CSystem>());
        auto r = std::make_shared<Report>();
        CSystem::GetSystem()->SetFirstLoadReport(r);
        // The status tells whether the node answered, not whether its version is acceptable, so it
        // is kStatusOk for the refused texts as well.
        EXPECT_EQ(CSystem::GetSystem()->ProbeMibVersion(), kStatusOk);
        EXPECT_EQ(GetMibVersion(), c.code) << c.text;
        EXPECT_EQ(r->tooOld, c.tooOld) << c.text;
        EXPECT_EQ(r->probeFailed, c.failed) << c.text;
        EXPECT_EQ(r->error.empty(), !c.failed) << c.text;
    }
}

TEST_F(NodeLoad, ProbeAnsweredOnTheThirdTry) {
    StartSim({});
    OpenDirect();
    // Dropped requests still appear in the log. With 0 retries each try is one GET, so two lost
    // and one answered make the 3 counted below.
    ASSERT_EQ(sim.Command("fault drop prefix=" + E1 + "1.16.0 count=2"), "");
    EXPECT_EQ(system->ProbeMibVersion(), kStatusOk);
    EXPECT_EQ(GetMibVersion(), 600);
    EXPECT_TRUE(report->error.empty());
    EXPECT_FALSE(report->probeFailed);
    EXPECT_EQ(Gets().size(), 3u);
}

TEST_F(NodeLoad, TimeoutOnALineShelfSkipsTheShelvesAfterIt) {
    StartSim({"--scenario", Scenario("node/tests/scenarios/full-rack.scn")});
    OpenDirect();
    // LCS3's first card request gets no answer.
    ASSERT_EQ(sim.Command("fault drop prefix=" + E1 + "3.1.1.6.3"), "");
    EXPECT_EQ(system->Refresh(), kStatusTimeout);
    auto gets = Gets();
    ASSERT_FALSE(gets.empty());
    EXPECT_EQ(Classify(OidsOf(gets.back())), "card 3.1");
    for (const auto& line : gets) {
        std::string what = Classify(OidsOf(line));
        // Either "card 4." or "env 13", the row 4 + 9 of LCS4, would show that the load had moved
        // on to the next shelf.
        EXPECT_TRUE(what.rfind("card 4.", 0) != 0 && what != "env 13" && what.rfind("other", 0) != 0) << what;
    }
    // The end is reported after a time-out too; code waiting for it would otherwise hang on a node
    // that stops answering.
    EXPECT_EQ(report->ended, 1);
    EXPECT_TRUE(system->FirstLoadDone());
    EXPECT_EQ(CountErrorsContaining(", LCS3 LC Slot1, Timeout error, System not responding."), 1);
}

TEST_F(NodeLoad, StmRack) {
    StartSim({"--scenario", SourceDir() + "/sim/scenarios/stm.scn"});
    OpenDirect();
    system->Refresh();
    CControlShelf* mcs = system->GetControlShelf();
    EXPECT_TRUE(system->IsStmNode());
    EXPECT_EQ(mcs->GetSlotCount(), 17);
    EXPECT_EQ(mcs->GetMaxSlots(), 18);
    // Position 4 is slot 4 on this rack, where the default rack has slot 7 there, so a slot number
    // must not be derived from the position by a fixed offset.
    EXPECT_EQ(mcs->GetCard(4)->GetName(), "MCS STM Trunk Slot4");
    EXPECT_EQ(system->GetLineShelf(6), nullptr);  // an E3L feeds no line shelf
}

TEST_F(NodeLoad, PortFetchReadsEveryPortOfACardInOneRequest) {
    StartSim({"--scenario", Scenario("node/tests/scenarios/sdsl-lcs1.scn")});
    OpenDirect();
    system->Refresh();
    ASSERT_TRUE(system->FirstLoadDone());
    sim.ClearLog();
    CLineShelf* lcs1 = system->GetLineShelf(0);
    EXPECT_EQ(lcs1->FetchPortDisplayData(), kStatusOk);
    std::vector<std::string> sdsl, cap;
    // The other cards are fetched as well; the two of interest are picked by their first OID, the
    // one for port 1 of slot 1 and of slot 2.
    for (const auto& line : Gets()) {
        auto oids = OidsOf(line);
        if (!oids.empty() && oids[0] == E1 + "4.1.1.1.5.1011") sdsl = oids;
        if (!oids.empty() && oids[0] == E1 + "4.1.1.1.5.1021") cap = oids;
    }
    // Four values for each of 8 ports. Port p starts at (p - 1) * 4, so entry 31 is the fourth
    // value of port 8, with index 1018: 1000 for LCS1, 10 for slot 1, 8 for the port. The fourth
    // value comes from a table that differs with the card type.
    ASSERT_EQ(sdsl.size(), 32u);
    EXPECT_EQ(sdsl[1], E1 + "4.1.1.1.7.1011");
    EXPECT_EQ(sdsl[2], E1 + "4.1.1.1.8.1011");
    EXPECT_EQ(sdsl[3], E1 + "4.2.5.1.1.1.1.28.1011");
    EXPECT_EQ(sdsl[31], E1 + "4.2.5.1.1.1.1.28.1018");
    ASSERT_EQ(cap.size(), 8u);
    EXPECT_EQ(cap[3], E1 + "4.2.2.1.1.41.1021");
    EXPECT_TRUE(frame->Errors().empty());
    // The values reach the ports: the CAP2 card reports "Trap Disable" 1, the
    // sim's default availability.
    CPort* port = lcs1->GetCard(1)->GetPort(2);
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(port->GetDisplayValue(), 1);
    std::string availability = sim.Command("get " + E1 + "4.1.1.1.8.1022");
    EXPECT_NE(availability.find("INTEGER " + std::to_string(port->GetAvailability())), std::string::npos)
        << availability;
}

TEST_F(NodeLoad, PortFetchErrorGoesToThePortTheErrorIndexNames) {
    StartSim({"--scenario", Scenario("node/tests/scenarios/sdsl-lcs1.scn")});
    OpenDirect();
    system->Refresh();
    // Drops the texts of the first load, so that the single error expected below is the one from
    // the port fetch.
    frame->ClearTexts();
    // Binding 6 is port 2's administrative state.
    ASSERT_EQ(sim.Command("fault badvalue 6 prefix=" + E1 + "4.1.1.1.5.1011 count=1"), "");
    system->GetLineShelf(0)->FetchPortDisplayData();
    auto errors = frame->Errors();
    ASSERT_EQ(errors.size(), 1u) << errors.front();
    // SNMP error indexes count from 1: (6 - 1) / 4 = 1 selects the second port and the remainder 1
    // the second of its four values.
    EXPECT_NE(errors[0].find(", LCS1 SDSL Slot1 Port2, Bad value: Administrative State."), std::string::npos)
        << errors[0];
    EXPECT_FALSE(system->GetLineShelf(0)->GetCard(0)->GetPort(2)->GetExists());
}

TEST_F(NodeLoad, UnconfiguredCardGetsItsDefaultTypeOnce) {
    StartSim({});
    StartSnmpThread("127.0.0.1", 1, ObjectRef(static_cast<CManagedObject*>(system)));
    const std::string conf = E1 + "3.1.1.6.2.5";  // LCS2 slot 5, configured type
    // The SET goes through the queue and may follow the end of the load, so both conditions are
    // waited for.
    ASSERT_TRUE(WaitUntil([&] { return system->FirstLoadDone() && !Sets().empty(); }, 30000));
    auto sets = Sets();
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(OidsOf(sets[0]), std::vector<std::string>{conf});
    EXPECT_NE(sim.Command("get " + conf).find("INTEGER 15"), std::string::npos);

    // The next fetch sees type 15: no second SET.
    sim.ClearLog();
    CLineShelf* lcs2 = system->GetLineShelf(1);
    lcs2->QueueRefresh();
    const std::string lsm = E1 + "3.1.1.6.2.25";
    // Slot 25 is the last card read on a shelf, so once its GET is logged slot 5 has been fetched
    // again. Waiting for empty queues afterwards gives a second SET, if one had been queued, the
    // time to reach the log.
    ASSERT_TRUE(WaitUntil([&] {
        for (const auto& line : Gets())
            if (!OidsOf(line).empty() && OidsOf(line)[0] == lsm) return true;
        return false;
    }, 30000));
    ASSERT_TRUE(WaitUntil(QueuesEmpty, 30000));
    EXPECT_TRUE(Sets().empty());
    EXPECT_EQ(lcs2->GetCard(4)->GetType(), 15);
}

TEST_F(NodeLoad, ShownNodeTellsTheTrapThreadItsNmpAddresses) {
    StartSim({});
    OpenDirect();
    TrapThreadConfig config;
    config.bindAddress = 0x7F000001;
    // Port 0 lets the system pick a free one, so the test does not depend on a fixed port being
    // available.
    config.port = 0;
    CTrapThread* traps = StartTrapThread(config);
    ASSERT_NE(traps, nullptr);
    system->Refresh();  // first load: the node's own values are not read
    EXPECT_FALSE(traps->IsTrustedSource(0x7F000002));
    // BeginDisplay makes the node count as shown, and this second Refresh then reads its own
    // values too, among them the NMP addresses passed to the trap thread.
    system->BeginDisplay();
    system->Refresh();
    system->EndDisplay();
    // The default rack's NMP2 is 127.0.0.2.
    EXPECT_TRUE(traps->IsTrustedSource(0x7F000002));
    EXPECT_FALSE(traps->IsTrustedSource(0x7F000003));
    StopTrapThread();
}

TEST_F(NodeLoad, BarsAskForChildrenWhileTheFirstLoadCreatesThem) {
    StartSim({"--scenario", Scenario("node/tests/scenarios/full-rack.scn")});
    StartSnmpThread("127.0.0.1", 1, ObjectRef(static_cast<CManagedObject*>(system)));
    // One entry for each position of 13 shelves with up to 25 slots, found at s * 25 + p. The
    // pointers are compared and not followed, so an entry may outlive its card.
    std::vector<CCard*> seen(13 * 25, nullptr);
    bool stable = true;
    // Bounds the loop if the load does not finish; the check of FirstLoadDone() after it then
    // fails.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!system->FirstLoadDone() && std::chrono::steady_clock::now() < deadline) {
        for (int s = 0; s < 13; ++s) {
            CShelf* shelf = s == 0 ? static_cast<CShelf*>(system->GetControlShelf()) : system->ExistingLineShelf(s - 1);
            if (!shelf) shelf = system->GetLineShelf(s - 1);
            if (!shelf) continue;
            std::uint32_t text = 0, background = 0;
            shelf->GetColors(text, background);
            for (int p = 0; p < shelf->GetMaxSlots(); ++p) {
                CCard* card = shelf->GetCard(p);
                if (!card) continue;
                auto& slot = seen[static_cast<std::size_t>(s * 25 + p)];
                // A changed pointer counts just for shelves with 25 slots. A shelf reporting
                // another count may exchange its cards during the load.
                if (slot && slot != card && shelf->GetSlotCount() == 25) stable = false;
                slot = card;
                card->GetColors(text, background);
                (void)card->GetName();
                // The Ref keeps the port alive while its colors are read, even if the request
                // thread lets go of it in the meantime.
                if (Ref<CPort> port = card->GetPortRef(1)) port->GetColors(text, background);
            }
        }
    }
    EXPECT_TRUE(system->FirstLoadDone());
    EXPECT_TRUE(stable);
    EXPECT_EQ(system->GetLineShelf(11)->GetCard(0)->GetName(), "LCS12 DMT4 Slot1");
}

TEST_F(NodeLoad, UnshownNodeRefetchesShelvesAndPostsOneRedisplayPerRefresh) {
    StartSim({});
    StartSnmpThread("127.0.0.1", 1, ObjectRef(static_cast<CManagedObject*>(system)));
    ASSERT_TRUE(WaitUntil([&] { return system->FirstLoadDone(); }, 30000));
    winmsg::MessageRecorder bar;
    // Attaching the window gives the redisplay message somewhere to go; it does not make the node
    // count as shown.
    system->AttachWindow(bar.handle());
    sim.ClearLog();
    system->QueueRefresh();
    // Twelve shelves: LCS7 is fed by a DS3L and no longer asked for. (The
    // card refreshed after its default-type SET may read in between.)
    auto shelfGets = [&] {
        std::vector<std::string> out;
        for (const auto& line : Gets()) {
            std::string what = Classify(OidsOf(line));
            if (what.rfind("shelf ", 0) == 0) out.push_back(what);
        }
        return out;
    };
    ASSERT_TRUE(WaitUntil([&] { return shelfGets().size() >= 12; }, 30000));
    ASSERT_TRUE(bar.WaitForCount(1, 30000));
    // Counting starts after the queues are empty, so that a second redisplay caused by the same
    // refresh would already be among the messages.
    ASSERT_TRUE(WaitUntil(QueuesEmpty, 30000));
    int redisplays = 0;
    for (const auto& m : bar.TakeAll()) redisplays += m.message == winmsg::WM_COMMAND && m.wParam == winmsg::ID_REDISPLAY;
    EXPECT_EQ(redisplays, 1);
    std::vector<std::string> expected;
    for (int s = 0; s < 13; ++s) {
        if (s != 7) expected.push_back("shelf " + std::to_string(s));
    }
    EXPECT_EQ(shelfGets(), expected);
    system->DetachWindow(bar.handle());
}

TEST_F(NodeLoad, OnlyAnAnsweredSaveClearsTheUnsavedFlag) {
    StartSim({});
    OpenDirect();
    // No first load runs in this test, so the version has to be set by hand.
    SetMibVersion(600);
    struct Case {
        int value;
        bool sessions;
        int status;
        bool unsavedAfter;
    };
    // The flag is cleared by value 1 with an answer: value 2 is answered and leaves it set, and
    // value 1 without sessions is not sent. That case must stay last, because the sessions are not
    // opened again.
    const Case cases[] = {{2, true, kStatusOk, true}, {1, true, kStatusOk, false}, {1, false, kStatusNoRequest, true}};
    for (const auto& c : cases) {
        if (!c.sessions) CloseSessions();
        SetUnsavedChanges(true);
        SetItem item = SetItem::Integer(4011, c.value);
        EXPECT_EQ(system->SendSet(&item, 1, true, 0), c.status) << c.value;
        EXPECT_EQ(HasUnsavedChanges(), c.unsavedAfter) << c.value << " " << c.sessions;
    }
    // Two of the three cases reach the node; the one without sessions leaves no line in the log.
    EXPECT_EQ(Sets().size(), 2u);
}

}  // namespace
}  // namespace k71q::node::testing
