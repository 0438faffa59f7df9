// Connections, virtual links and the create and delete transactions against
// k71q-sim: the request log for order, the simulator's `get` for values.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "SimFixture.h"
#include "node/Card.h"
#include "node/Connection.h"
#include "node/ConnectionActuals.h"
#include "node/InputDialog.h"
#include "node/Link.h"
#include "node/PageKinds.h"
#include "node/Port.h"
#include "node/Shelf.h"
#include "node/System.h"
#include "platform/winmsg/Commands.h"
#include "platform/winmsg/MessageRecorder.h"

namespace k71q::node::testing {
namespace {

const std::string E1 = "1.3.6.1.4.1.1713.1.1.1.";

// Runs a callable on the request thread when its turn in the refresh queue comes.
class OnRequestThread final : public CManagedObject {
public:
    // The work may be empty. The object is then a plain marker that shows when the queue has come
    // this far.
    explicit OnRequestThread(std::function<void()> work) : m_work(std::move(work)) {}
    void GetIndices(int& i1, int& i2, int& i3, int& i4, int& i5, int& i6) override {
        i1 = i2 = i3 = i4 = i5 = i6 = -1;
    }
    std::string GetName() override { return "Test step"; }
    // Group 6: a time-out's purge of the refresh queue keeps it.
    int GetMibGroup(int) override { return 6; }
    int Refresh() override {
        if (m_work) m_work();
        // Set last: the atomic store makes what the work wrote, such as locals a test captured by
        // reference, visible to the test thread once it sees Done().
        m_done = true;
        return 0;
    }
    bool Done() const { return m_done.load(); }

private:
    std::function<void()> m_work;
    std::atomic<bool> m_done{false};
};

// Stands in for the creation dialog. Its getters return fixed values instead of reading edit
// fields, and its window is a recorder, so the IDOK that ends a creation can be waited for and
// counted.
class TestDialog final : public CInputDialog {
public:
    // The base is built with no window because the recorder, a member of this class, does not
    // exist yet at that point. The handle is set in the body, when it does.
    explicit TestDialog(const InputValues& v) : CInputDialog(0, winmsg::kNoWindow), values(v) {
        SetWindow(window.handle());
    }
    std::int32_t GetIfIndexA() override { return values.ifIndexA; }
    std::int32_t GetShelfA() override { return values.shelfA; }
    std::int32_t GetSlotA() override { return values.slotA; }
    std::int32_t GetPortA() override { return values.portA; }
    std::int32_t GetVpiA() override { return values.vpiA; }
    std::int32_t GetVciA() override { return values.vciA; }
    std::int32_t GetIfIndexZ() override { return values.ifIndexZ; }
    std::int32_t GetShelfZ() override { return values.shelfZ; }
    std::int32_t GetSlotZ() override { return values.slotZ; }
    std::int32_t GetPortZ() override { return values.portZ; }
    std::int32_t GetVpiZ() override { return values.vpiZ; }
    std::int32_t GetVciZ() override { return values.vciZ; }
    std::int32_t GetPriorityA() override { return values.priorityA; }
    std::int32_t GetPriorityZ() override { return values.priorityZ; }
    std::int32_t GetAdminState() override { return values.adminState; }
    std::int32_t GetTopology() override { return values.topology; }
    std::int32_t GetEpdEnable() override { return values.epdEnable; }

    InputValues values;
    winmsg::MessageRecorder window;
};

// LCS1 slot 1 port 1, 0/40, class 3 to the trunk, 1/103, class 6; unlocked, simplex A to Z, EPD off.
InputValues LineToTrunk() {
    InputValues v;
    // Shelf and slot numbers count from 1 with the control shelf first. LCS1 is therefore shelf 2,
    // and the trunk card in slot 5 sits on shelf 1.
    v.ifIndexA = 1011, v.shelfA = 2, v.slotA = 1, v.portA = 1, v.vpiA = 0, v.vciA = 40, v.priorityA = 3;
    v.ifIndexZ = 211, v.shelfZ = 1, v.slotZ = 5, v.portZ = 1, v.vpiZ = 1, v.vciZ = 103, v.priorityZ = 6;
    v.adminState = 1, v.topology = 2, v.epdEnable = 2;
    return v;
}

struct Request {
    std::string type;
    std::vector<std::string> oids;
};

// Splits a log line at white space. Sequence, time, community, type and the id word come first,
// and whatever follows is an OID. OIDs under the common prefix are shortened, so
// 1.3.6.1.4.1.1713.1.1.1.6.2.3.0 becomes E1.6.2.3.0 and can be compared with the lists in the
// tests.
std::vector<Request> Parse(const std::vector<std::string>& log) {
    std::vector<Request> out;
    for (const auto& line : log) {
        std::istringstream in(line);
        std::string seq, time, community, word;
        Request r;
        in >> seq >> time >> community >> r.type >> word;  // word: id=
        while (in >> word) r.oids.push_back(word.substr(0, E1.size()) == E1 ? "E1." + word.substr(E1.size()) : word);
        out.push_back(std::move(r));
    }
    return out;
}

// "get E1.x" for one OID, or "set E1.a E1.b" naming every OID.
std::string Describe(const Request& r, bool allOids) {
    std::string out = r.type;
    // Must come before the use of front(), which is undefined on an empty list.
    if (r.oids.empty()) return out;
    if (!allOids) return out + " " + r.oids.front();
    for (const auto& oid : r.oids) out += " " + oid;
    return out;
}

// Runs the real request thread against a simulator process. A test calls Start with its scenarios,
// triggers work, waits with Drain or a recorded window message, and then compares the request log,
// the simulator's values and the texts in the recorder frame. The log holds what came since the
// last ClearLog, so a test clears it just before the step it wants to look at.
class ConnectionSim : public ::testing::Test {
protected:
    void Start(std::vector<std::string> scenarios) {
        std::vector<std::string> args;
        for (const auto& s : scenarios) {
            args.push_back("--scenario");
            args.push_back(SourceDir() + "/" + s);
        }
        std::string error;
        ASSERT_TRUE(sim.Start(args, error)) << error;
        RequestSettings settings;
        settings.agentPort = sim.SnmpPort();
        // Without retries a request that is answered late is not sent again, which would put it in
        // the log twice and upset the exact sequences the tests expect.
        settings.retryCount = 0;
        SetRequestSettings(settings);
        frame = std::make_shared<MainFrameRecorder>();
        // The frame and the system are installed before the request thread starts, because its
        // first load works on this node and reports to this frame.
        SetMainFrame(frame);
        CSystem::InstallSystem(MakeObject<CSystem>());
        node = CSystem::GetSystem();
        // The first load reads the MIB version and every card's type.
        StartSnmpThread("127.0.0.1", 2, ObjectRef(node));
        ASSERT_TRUE(WaitUntil([&] { return node->FirstLoadDone(); }, 30000));
        // The first load may have queued further refreshes. They have to run before the log is
        // cleared, or their requests would show up in the test's own sequence.
        Drain();
        sim.ClearLog();
        frame->ClearTexts();
    }
    void TearDown() override {
        // The thread goes first, since it uses the sessions, the frame and the system that are
        // taken away after it. The remaining calls put the program-wide settings back, so that the
        // next test does not inherit a port, a marker or a MIB version.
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
    // Runs work on the request thread after everything queued before it.
    void OnThread(std::function<void()> work = {}) {
        // The step joins the refresh queue like any other object, so what was queued earlier has
        // run when Done() turns true. Because the call waits for that, the work can refer to the
        // caller's locals.
        Ref<OnRequestThread> step = MakeObject<OnRequestThread>(std::move(work));
        ASSERT_EQ(step->QueueRefresh(), 0);
        ASSERT_TRUE(WaitUntil([&] { return step->Done(); }, 30000));
    }
    // Until the refreshes that the last requests queued have run too.
    void Drain() {
        // Two steps are needed. The first runs after the requests queued by now, but these can
        // queue refreshes of their own behind it, and the second step waits for those. Refreshes
        // queued later still, by that second round, are not covered.
        OnThread();
        OnThread();
    }
    CConnectionManager& Connections() {
        auto* manager = dynamic_cast<CConnectionManager*>(node->GetConnectionManager().get());
        EXPECT_NE(manager, nullptr);
        return *manager;
    }
    CLinkManager* Links(int shelf, int slot, int port) {
        // The last argument selects the object at the port: 1 gives its link manager, 0 the port
        // itself. The result is null when the slot has no port with links, as the test with the
        // missing trunk card shows.
        return dynamic_cast<CLinkManager*>(node->FindObject(shelf, slot, port, 0, 1).get());
    }
    void WalkConnections() {
        Connections().QueueRefresh();
        Drain();
    }
    std::vector<Request> Requests() { return Parse(sim.Log()); }
    // Every logged request, described.
    std::vector<std::string> Described(bool allOids = false) {
        std::vector<std::string> out;
        for (const auto& r : Requests()) out.push_back(Describe(r, allOids));
        return out;
    }
    // The SETs since the last ClearLog in the order they were sent, with their OIDs but not their
    // values. A creation and a deletion through the same column therefore look alike here, and the
    // tests tell them apart with SimInt.
    std::vector<std::string> Sets() {
        std::vector<std::string> out;
        for (const auto& r : Requests())
            if (r.type == "set") out.push_back(Describe(r, true));
        return out;
    }
    // Compares plain text from the start of the OID. A prefix without a closing dot also matches
    // longer arcs: E1.6.2.2.1.1 would match column 14 too.
    bool Names(const std::string& prefix) {
        for (const auto& r : Requests())
            for (const auto& oid : r.oids)
                if (oid.rfind(prefix, 0) == 0) return true;
        return false;
    }
    // The integer the simulator holds, or nullopt when the variable is absent.
    std::optional<long> SimInt(const std::string& oid) {
        const int value = sim.IntValue(oid);
        // INT_MIN is how IntValue reports a variable that is not there, so a real value of INT_MIN
        // could not be told from an absent one.
        if (value == INT_MIN) return std::nullopt;
        return value;
    }
    int ErrorsContaining(const std::string& text) {
        int n = 0;
        for (const auto& e : frame->Errors()) n += e.find(text) != std::string::npos;
        return n;
    }
    // Runs a creation to its IDOK; returns the connection.
    Ref<CConnection> Create(TestDialog& dialog, bool nodeTerminated) {
        // Key 0 stands for a connection that has no id from the node yet. IDOK arrives after a
        // failed creation as well as after a good one, so callers must look at GetResult() for the
        // outcome. The Drain after it lets the follow-up reads run, and the final count then shows
        // that no second IDOK was posted.
        Ref<CConnection> connection = MakeObject<CConnection>(node, 0u, nodeTerminated);
        dialog.SetCreatingObject(ObjectRef(connection.get()));
        EXPECT_EQ(connection->StartCreate(dialog, nodeTerminated), 0);
        auto idok = dialog.window.Next(30000);
        EXPECT_TRUE(idok.has_value());
        if (idok) {
            EXPECT_EQ(idok->wParam, winmsg::IDOK);
        }
        Drain();
        EXPECT_EQ(dialog.window.Count(), 0u) << "one IDOK only";
        return connection;
    }

    SimProcess sim;
    std::shared_ptr<MainFrameRecorder> frame;
    CSystem* node = nullptr;
};

// --- walks ---------------------------------------------------------------------

TEST_F(ConnectionSim, WalkReadsTheProbeThenFifteenColumnsAndKeysRowsById) {
    Start({"sim/scenarios/default.scn", "sim/scenarios/connections.scn"});
    // The key is the row's 34002, not its instance.
    ASSERT_EQ(sim.Command("set E1.6.2.2.1.1.6 INTEGER 16"), "");
    WalkConnections();
    auto requests = Requests();
    ASSERT_GE(requests.size(), 2u);
    // The probe reads the row count first, so that an empty table costs one GET and no GETNEXT.
    EXPECT_EQ(Describe(requests[0], true), "get E1.6.2.3.0");
    const Request& first = requests[1];
    ASSERT_EQ(first.type, "getnext");
    std::vector<std::string> columns;
    for (int c = 1; c <= 15; ++c) columns.push_back("E1.6.2.2.1." + std::to_string(c));
    EXPECT_EQ(first.oids, columns);

    std::set<std::uint32_t> keys;
    for (const auto& row : Connections().Rows()) keys.insert(row->GetKey());
    // The row at instance 6 now reports 16, so 16 is in the set and 6 is not. Keys taken from the
    // instances would give 2 to 7.
    EXPECT_EQ(keys, (std::set<std::uint32_t>{2, 3, 4, 5, 16, 7}));
    Ref<CConnection> five = Connections().FindConnection(5);
    ASSERT_TRUE(five);
    EXPECT_EQ(five->GetInt(kConnIfIndexA), 1011);
    EXPECT_EQ(five->GetInt(kConnVciZ), 100);
    EXPECT_FALSE(five->IsNodeTerminated());
    EXPECT_TRUE(Connections().FindConnection(7)->IsNodeTerminated());
    EXPECT_FALSE(Connections().FindConnection(8));
}

TEST_F(ConnectionSim, EmptyProbeSendsNoGetNextAndClosesEveryRow) {
    Start({"sim/scenarios/default.scn", "sim/scenarios/connections.scn"});
    WalkConnections();
    Ref<CConnection> five = Connections().FindConnection(5);
    ASSERT_TRUE(five);
    winmsg::MessageRecorder window;
    // Attached before the second walk, because the close message goes to the windows that a row
    // has when the walk drops it.
    five->AttachWindow(window.handle());
    ASSERT_EQ(sim.Command("set E1.6.2.3.0 INTEGER 0"), "");
    sim.ClearLog();
    WalkConnections();
    EXPECT_TRUE(LogLinesOfType(sim.Log(), "getnext").empty());
    EXPECT_EQ(Connections().RowCount(), 0u);
    auto message = window.Next(10000);
    ASSERT_TRUE(message.has_value());
    EXPECT_EQ(message->wParam, winmsg::ID_FILE_CLOSE);
    // The local reference keeps the row alive beyond the recorder, which is destroyed first, so
    // the handle is taken out by hand.
    five->DetachWindow(window.handle());
}

TEST_F(ConnectionSim, LinkWalkOfOnePortEndsBeforeTheNextPortAndRereadsItsConnections) {
    Start({"sim/scenarios/default.scn", "sim/scenarios/connections.scn"});
    WalkConnections();
    CLinkManager* links = Links(2, 1, 1);
    ASSERT_NE(links, nullptr);
    sim.ClearLog();
    links->QueueRefresh();
    Drain();
    auto requests = Requests();
    std::vector<const Request*> walk;
    for (const auto& r : requests)
        if (r.type == "getnext") walk.push_back(&r);
    ASSERT_FALSE(walk.empty());
    // The link's table order: 36009 and 36010 come before 36008.
    std::vector<std::string> columns;
    for (int c : {1, 2, 3, 4, 5, 6, 7, 9, 10, 8, 11, 12, 13})
        columns.push_back("E1.5.2.1.1." + std::to_string(c) + ".1011");
    EXPECT_EQ(walk.front()->oids, columns);
    // A GETNEXT goes on from the last OID that was returned. As long as the first OID stays under
    // ifIndex 1011, the walk has stopped at the first answer from another port and not gone on
    // from it.
    for (const Request* r : walk) EXPECT_EQ(r->oids.front().rfind("E1.5.2.1.1.1.1011", 0), 0u) << r->oids.front();

    std::set<std::pair<int, int>> rows;
    for (const auto& row : links->Rows()) {
        auto* link = dynamic_cast<CVirtualLink*>(row.get());
        ASSERT_NE(link, nullptr);
        rows.insert({static_cast<int>(link->GetKey()), link->Vci()});
    }
    // The pairs are key and VCI. A link's key is the id of its connection: channel 35 belongs to
    // connection 5, while channel 50 has none and gets key 0.
    EXPECT_EQ(rows, (std::set<std::pair<int, int>>{{5, 35}, {0, 50}}));
    // Connection 5 uses a link of the port: it is read again after the walk.
    bool reread = false;
    for (const auto& r : requests) reread |= r.type == "get" && r.oids.front() == "E1.6.2.2.1.1.5";
    EXPECT_TRUE(reread);
    Ref<CVirtualLink> link = links->FindLink(5);
    ASSERT_TRUE(link);
    EXPECT_EQ(link->GetName(), "LCS1 CAP2 Slot1 Port1 Connection5 Link");
    // Connection 5 has ifIndex 1011 at its A end, and that is the port of this link.
    EXPECT_TRUE(link->IsOnEndA(*Connections().FindConnection(5)));
}

TEST_F(ConnectionSim, ActualsAreReadWhileAPageIsAttached) {
    Start({"sim/scenarios/default.scn", "sim/scenarios/connections.scn"});
    WalkConnections();
    Ref<CConnection> five = Connections().FindConnection(5);
    ASSERT_TRUE(five);
    Ref<CConnectionActuals> actuals = five->GetActuals();
    // A second call returns the same object, so pages that ask separately share one set of values.
    EXPECT_EQ(actuals.get(), five->GetActuals().get());
    sim.ClearLog();
    // The first attached page queues the read of the two actuals. Attaching is counted, so each
    // call with true needs one with false, as at the end of this test.
    five->AttachCount(true);
    Drain();
    auto gets = Described(true);
    ASSERT_FALSE(gets.empty());
    EXPECT_EQ(gets.front(), "get E1.6.2.4.1.1.5 E1.6.2.4.1.2.5");
    EXPECT_EQ(actuals->GetInt(kConnActualsFirst), 1500);
    EXPECT_EQ(actuals->GetInt(kConnActualsSecond), 77);
    // A second page queues nothing more.
    sim.ClearLog();
    five->AttachCount(true);
    Drain();
    EXPECT_TRUE(sim.Log().empty());
    five->AttachCount(false);
    five->AttachCount(false);
}

// --- creation --------------------------------------------------------------------

// The requests of the LineToTrunk creation that makes connection `id`, as Described() gives them.
std::vector<std::string> LineToTrunkCreation(int id) {
    // The order is the rule under test. The next free id is read first. Then, for each end, the
    // link's first column is read, column 13 creates the link, the link is read back and column 6
    // sets its class. Column 14 creates the connection row after both links stand, and the last
    // SET fills in its ends. With id 8 that gives "set E1.6.2.2.1.14.8" and "set E1.6.2.2.1.2.8".
    const std::string row = std::to_string(id);
    return {
        "get E1.6.2.1.0",
        "get E1.5.2.1.1.1.1011.0.40", "set E1.5.2.1.1.13.1011.0.40",
        "get E1.5.2.1.1.1.1011.0.40", "set E1.5.2.1.1.6.1011.0.40",
        "get E1.5.2.1.1.1.211.1.103", "set E1.5.2.1.1.13.211.1.103",
        "get E1.5.2.1.1.1.211.1.103", "set E1.5.2.1.1.6.211.1.103",
        "set E1.6.2.2.1.14." + row,
        "set E1.6.2.2.1.2." + row,
    };
}

TEST_F(ConnectionSim, CreationMakesBothLinksThenTheRowThenItsEnds) {
    Start({"sim/scenarios/default.scn"});
    TestDialog dialog(LineToTrunk());
    Ref<CConnection> connection = Create(dialog, false);
    EXPECT_TRUE(dialog.GetResult());
    EXPECT_EQ(connection->GetKey(), 1u);

    const std::vector<std::string> expected = LineToTrunkCreation(1);
    auto described = Described();
    // Refreshes may follow the creation, so just the front of the log is compared. The size check
    // keeps the iterator range below within the vector.
    ASSERT_GE(described.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(described.begin(), described.begin() + static_cast<long>(expected.size())),
              expected);
    // The list above names the first OID of a request. This checks the whole SET: the three
    // columns of end A, the three of end Z, then 12, 8 and 15 for admin state, topology and EPD,
    // all in one request.
    EXPECT_EQ(Describe(Requests()[expected.size() - 1], true),
              "set E1.6.2.2.1.2.1 E1.6.2.2.1.3.1 E1.6.2.2.1.4.1 E1.6.2.2.1.5.1 E1.6.2.2.1.6.1 E1.6.2.2.1.7.1 "
              "E1.6.2.2.1.12.1 E1.6.2.2.1.8.1 E1.6.2.2.1.15.1");

    struct Value {
        const char* oid;
        long value;
    };
    // Value 4 in column 13 or 14 is a creation. Columns 2 to 7 hold the two ends as entered.
    // Afterwards the next free id has moved from 1 to 2 and the row count is 1.
    const Value values[] = {
        {"E1.5.2.1.1.13.1011.0.40", 4}, {"E1.5.2.1.1.6.1011.0.40", 3}, {"E1.5.2.1.1.13.211.1.103", 4},
        {"E1.5.2.1.1.6.211.1.103", 6},  {"E1.6.2.2.1.14.1", 4},        {"E1.6.2.2.1.2.1", 1011},
        {"E1.6.2.2.1.3.1", 0},          {"E1.6.2.2.1.4.1", 40},        {"E1.6.2.2.1.5.1", 211},
        {"E1.6.2.2.1.6.1", 1},          {"E1.6.2.2.1.7.1", 103},       {"E1.6.2.2.1.12.1", 1},
        {"E1.6.2.2.1.8.1", 2},          {"E1.6.2.2.1.15.1", 2},        {"E1.6.2.1.0", 2},
        {"E1.6.2.3.0", 1},
    };
    for (const auto& v : values) EXPECT_EQ(SimInt(v.oid), v.value) << v.oid;
    // Column 5 is set for a node-terminated connection, as a later test shows, and must stay
    // untouched for one between two ports.
    for (const auto& set : Sets()) EXPECT_EQ(set.find("E1.5.2.1.1.5."), std::string::npos) << "purpose: " << set;

    // The manager holds the very object that made the creation, not a second one read from the
    // node.
    EXPECT_EQ(Connections().FindConnection(1).get(), connection.get());
    ASSERT_NE(Links(2, 1, 1), nullptr);
    ASSERT_NE(Links(1, 5, 1), nullptr);
    Ref<CVirtualLink> a = Links(2, 1, 1)->FindLink(1);
    Ref<CVirtualLink> z = Links(1, 5, 1)->FindLink(1);
    ASSERT_TRUE(a && z);
    EXPECT_EQ(a->Vci(), 40);
    EXPECT_EQ(z->Vci(), 103);
    EXPECT_TRUE(frame->Errors().empty());
}

// The recorder main frame that, at the first status text naming `when`,
// looks connection `id` up on the thread that posts it.
class LookupOnStatus final : public IMainFrame {
public:
    LookupOnStatus(std::shared_ptr<MainFrameRecorder> recorder, std::string when, int id)
        : m_recorder(std::move(recorder)), m_when(std::move(when)), m_id(id) {}
    void AddErrorText(const std::string& text) override { m_recorder->AddErrorText(text); }
    void SetStatusText(const std::string& text) override {
        m_recorder->SetStatusText(text);
        // The exchange runs after the text has matched, so other texts do not use up the one
        // lookup. It sets the flag before the lookup starts, so a status text posted from within
        // the lookup cannot start another one.
        if (text.find(m_when) != std::string::npos && !m_done.exchange(true))
            m_found = static_cast<bool>(CSystem::GetSystem()->FindConnection(m_id));
    }
    bool IsBusy() override { return m_recorder->IsBusy(); }
    bool IsApplicationActive() override { return m_recorder->IsApplicationActive(); }
    winmsg::WindowHandle MainWindow() override { return m_recorder->MainWindow(); }
    bool Looked() const { return m_done.load(); }
    bool Found() const { return m_found.load(); }

private:
    std::shared_ptr<MainFrameRecorder> m_recorder;
    std::string m_when;
    int m_id;
    std::atomic<bool> m_done{false};
    std::atomic<bool> m_found{false};
};

TEST_F(ConnectionSim, ALookupDuringACreationWalksTheTableAfterIt) {
    Start({"sim/scenarios/default.scn", "sim/scenarios/connections.scn"});
    // Connection 5 is looked up while the creation reads its first link.
    auto lookup = std::make_shared<LookupOnStatus>(frame, " Link...", 5);
    // The wrapper passes the texts on to the recorder, so the checks that use the recorder still
    // work while it is installed.
    SetMainFrame(lookup);
    TestDialog dialog(LineToTrunk());
    Ref<CConnection> connection = Create(dialog, false);
    EXPECT_TRUE(dialog.GetResult());
    // The scenario has connections up to 7, so the node gives out 8.
    EXPECT_EQ(connection->GetKey(), 8u);
    ASSERT_TRUE(lookup->Looked());
    // The lookup comes back empty instead of waiting, since the table had not been walked when it
    // ran. The walk it asks for has to wait for the creation, because its requests would otherwise
    // land between the creation's own.
    EXPECT_FALSE(lookup->Found()) << "the table was never read";

    // The creation's requests as on a node whose table was read (with the
    // re-read of both new links), then the walk.
    std::vector<std::string> expected = LineToTrunkCreation(8);
    expected.push_back("get E1.5.2.1.1.1.1011.0.40");
    expected.push_back("get E1.5.2.1.1.1.211.1.103");
    const auto described = Described();
    ASSERT_GT(described.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(described.begin(), described.begin() + static_cast<long>(expected.size())),
              expected);
    // The probe of the walk follows directly after the creation's requests, and the count below
    // shows that the one lookup led to one walk.
    EXPECT_EQ(described[expected.size()], "get E1.6.2.3.0");
    EXPECT_EQ(std::count(described.begin(), described.end(), "get E1.6.2.3.0"), 1);
    EXPECT_TRUE(Connections().HasFinishedWalk());
    EXPECT_TRUE(Connections().FindConnection(5));
    EXPECT_EQ(Connections().FindConnection(8).get(), connection.get()) << "the walk keeps the created row's object";
    SetMainFrame(frame);
}

TEST_F(ConnectionSim, CreatedLinkKeepsItsIdThoughTheNodeAnswersZero) {
    Start({"sim/scenarios/default.scn"});
    CLinkManager* links = Links(2, 1, 1);
    ASSERT_NE(links, nullptr);
    struct Case {
        bool purpose;
        std::int32_t vci;
        std::vector<std::string> sets;
    };
    // The purpose flag adds a SET of column 5 between the creation in column 13 and the class in
    // column 6. The cases use different VCIs so that the second does not meet the channel made by
    // the first.
    const Case cases[] = {
        {false, 41, {"set E1.5.2.1.1.13.1011.0.41", "set E1.5.2.1.1.6.1011.0.41"}},
        {true, 42,
         {"set E1.5.2.1.1.13.1011.0.42", "set E1.5.2.1.1.5.1011.0.42", "set E1.5.2.1.1.6.1011.0.42"}},
    };
    for (const auto& c : cases) {
        sim.ClearLog();
        int created = -1;
        std::uint32_t key = 0;
        std::int32_t readBack = -1;
        // CreateLink sends its requests itself, so it is run on the request thread. Results are
        // copied into locals there and checked once the step is done.
        OnThread([&] {
            created = links->CreateLink(2, 1, 1, 0, c.vci, 42, c.purpose, 6);
            if (Ref<CVirtualLink> link = links->FindLink(42)) {
                key = link->GetKey();
                readBack = link->GetInt(kLinkId);
            }
        });
        EXPECT_EQ(created, 1);
        EXPECT_EQ(key, 42u);
        // The node fills in a link's id when a connection row names the channel, and there is no
        // such row here. The read-back after the creation returns 0, yet the link must stay under
        // key 42, or the creation could not find it again.
        EXPECT_EQ(readBack, 0) << "the node had not linked the channel yet";
        EXPECT_EQ(Sets(), c.sets);
        if (c.purpose) {
            EXPECT_EQ(SimInt("E1.5.2.1.1.5.1011.0.42"), 4);
        }
        EXPECT_EQ(SimInt("E1.5.2.1.1.6.1011.0." + std::to_string(c.vci)), 6);
        Drain();
        links->FindOrCreateLink(0, c.vci, false)->CloseWindows();  // out of the map for the next case
    }
}

TEST_F(ConnectionSim, LinkZIsMadeOnTheOtherTrunkCardWhenTheFirstHasNoLinks) {
    Start({"node/tests/scenarios/nocard-mcs7.scn"});
    // The scenario leaves slot 5 without links, so the search for end Z has to move on to slot 6.
    EXPECT_EQ(Links(1, 5, 1), nullptr);
    ASSERT_NE(Links(1, 6, 1), nullptr);
    TestDialog dialog(LineToTrunk());
    Create(dialog, false);
    EXPECT_TRUE(dialog.GetResult());
    EXPECT_TRUE(Links(1, 6, 1)->FindLink(1));
    auto sets = Sets();
    // One creation request shows that the card without links cost no SET. The index is still 211
    // although the link is held by slot 6, because trunk links use the active trunk's index.
    EXPECT_EQ(std::count(sets.begin(), sets.end(), "set E1.5.2.1.1.13.211.1.103"), 1);
    EXPECT_EQ(SimInt("E1.5.2.1.1.11.211.1.103"), 1);
}

TEST_F(ConnectionSim, LinkZFailingOnBothTrunkCardsDeletesLinkA) {
    Start({"sim/scenarios/default.scn"});
    // The error is tied to index 211, which both trunk cards use, so the second attempt fails like
    // the first and the same SET appears twice in the list below.
    ASSERT_EQ(sim.Command("fault badvalue 1 prefix=E1.5.2.1.1.13.211"), "");
    TestDialog dialog(LineToTrunk());
    Create(dialog, false);
    EXPECT_FALSE(dialog.GetResult());
    const std::vector<std::string> expected = {
        "set E1.5.2.1.1.13.1011.0.40", "set E1.5.2.1.1.6.1011.0.40", "set E1.5.2.1.1.13.211.1.103",
        "set E1.5.2.1.1.13.211.1.103", "set E1.5.2.1.1.13.1011.0.40",
    };
    EXPECT_EQ(Sets(), expected);
    // The last SET in the list has the same OID as the first one, and the log shows no values.
    // That the variable is gone proves it was a deletion.
    EXPECT_EQ(SimInt("E1.5.2.1.1.13.1011.0.40"), std::nullopt) << "link A deleted again";
    EXPECT_EQ(ErrorsContaining("There was a problem creating LinkZ."), 1);
    // With one link missing the connection row must not be touched, not even to create and remove
    // it.
    EXPECT_FALSE(Names("E1.6.2.2.1."));
    EXPECT_EQ(Connections().RowCount(), 0u);
}

TEST_F(ConnectionSim, AChannelInUseGetsNoSet) {
    Start({"sim/scenarios/default.scn", "sim/scenarios/connections.scn"});
    InputValues v = LineToTrunk();
    v.vciA = 35;  // connection 5's
    TestDialog dialog(v);
    Create(dialog, false);
    EXPECT_FALSE(dialog.GetResult());
    // The creation has to notice the existing link when it reads the channel. A SET sent all the
    // same would change a link that connection 5 is using.
    EXPECT_TRUE(Sets().empty());
    EXPECT_EQ(ErrorsContaining("There was a problem creating LinkA."), 1);
    // The next free id is still 8, so the node has not given one away for the refused creation.
    EXPECT_EQ(SimInt("E1.6.2.1.0"), 8);
}

TEST_F(ConnectionSim, NodeTerminatedCreationMakesOnlyLinkZAndSendsSixEnds) {
    Start({"sim/scenarios/default.scn"});
    InputValues v;
    // End A is left at its defaults, since this kind of connection ends in the node itself. Its
    // creation must not read them.
    v.ifIndexZ = 211, v.shelfZ = 1, v.slotZ = 5, v.portZ = 1, v.vpiZ = 0, v.vciZ = 16, v.priorityZ = 3;
    v.adminState = 1, v.topology = 1, v.epdEnable = 1;
    TestDialog dialog(v);
    Ref<CConnection> connection = Create(dialog, true);
    EXPECT_TRUE(dialog.GetResult());
    // One link takes three SETs, as column 5 is written too. The last request carries six OIDs
    // instead of nine, because columns 2 to 4, the A end, are left out.
    const std::vector<std::string> expected = {
        "set E1.5.2.1.1.13.211.0.16",
        "set E1.5.2.1.1.5.211.0.16",
        "set E1.5.2.1.1.6.211.0.16",
        "set E1.6.2.2.1.14.1",
        "set E1.6.2.2.1.5.1 E1.6.2.2.1.6.1 E1.6.2.2.1.7.1 E1.6.2.2.1.12.1 E1.6.2.2.1.8.1 E1.6.2.2.1.15.1",
    };
    EXPECT_EQ(Sets(), expected);
    EXPECT_EQ(SimInt("E1.5.2.1.1.13.211.0.16"), 4);
    EXPECT_EQ(SimInt("E1.5.2.1.1.5.211.0.16"), 4);
    EXPECT_EQ(SimInt("E1.5.2.1.1.6.211.0.16"), 3);
    EXPECT_FALSE(Names("E1.5.2.1.1.1.1011"));
    EXPECT_TRUE(connection->IsNodeTerminated());
}

TEST_F(ConnectionSim, FailedEndPointSetTakesTheCreationBack) {
    Start({"sim/scenarios/default.scn"});
    // The prefix hits the SET that starts with column 2, the ends, but not the earlier one for
    // column 14. The row therefore exists when the failure comes and has to be taken back as well.
    ASSERT_EQ(sim.Command("fault badvalue 1 prefix=E1.6.2.2.1.2"), "");
    TestDialog dialog(LineToTrunk());
    Ref<CConnection> connection = Create(dialog, false);
    EXPECT_FALSE(dialog.GetResult());
    auto sets = Sets();
    // Nine SETs in all: four for the two links, one for the row, one for its ends and three to
    // undo them. The check also keeps end() - 3 within the vector.
    ASSERT_GE(sets.size(), 9u);
    // The row goes before its links, so no connection is left that names a deleted channel.
    const std::vector<std::string> undo = {"set E1.6.2.2.1.14.1", "set E1.5.2.1.1.13.1011.0.40",
                                           "set E1.5.2.1.1.13.211.1.103"};
    EXPECT_EQ(std::vector<std::string>(sets.end() - 3, sets.end()), undo);
    EXPECT_EQ(SimInt("E1.6.2.2.1.14.1"), std::nullopt);
    EXPECT_EQ(SimInt("E1.5.2.1.1.13.1011.0.40"), std::nullopt);
    EXPECT_EQ(SimInt("E1.5.2.1.1.13.211.1.103"), std::nullopt);
    EXPECT_EQ(ErrorsContaining("There was a problem creating the connection."), 1);
    EXPECT_EQ(Connections().RowCount(), 0u);
    // The object gives back the id it was using, so it does not pass for connection 1 any more.
    EXPECT_EQ(connection->GetKey(), 0u);
}

TEST_F(ConnectionSim, FailedReadOfTheNextIdEndsTheCreationWithoutItsOwnText) {
    Start({"sim/scenarios/default.scn"});
    // The count limits the error to one request, the read of the next id, which is the first thing
    // a creation sends.
    ASSERT_EQ(sim.Command("fault generr 1 prefix=E1.6.2.1.0 count=1"), "");
    TestDialog dialog(LineToTrunk());
    Create(dialog, false);
    EXPECT_FALSE(dialog.GetResult());
    EXPECT_TRUE(Sets().empty());
    // The texts beginning this way belong to the failed steps for the links and the row, and none
    // of these steps was reached.
    EXPECT_EQ(ErrorsContaining("There was a problem"), 0);
}

TEST_F(ConnectionSim, CreationWithoutARequestThreadEndsAtOnce) {
    Start({"sim/scenarios/default.scn"});
    StopSnmpThread();
    TestDialog dialog(LineToTrunk());
    Ref<CConnection> connection = MakeObject<CConnection>(node, 0u, false);
    // Called directly, since Create expects a return value of 0 and drains a queue that no thread
    // would work off.
    EXPECT_EQ(connection->StartCreate(dialog, false), -1);
    EXPECT_FALSE(dialog.GetResult());
    // A wait of 0 is enough: the IDOK has to be posted before StartCreate returns, or a dialog
    // waiting for it would hang.
    auto idok = dialog.window.Next(0);
    ASSERT_TRUE(idok.has_value());
    EXPECT_EQ(idok->wParam, winmsg::IDOK);
    EXPECT_FALSE(connection->IsCreating());
}

// --- deletion --------------------------------------------------------------------

TEST_F(ConnectionSim, DeletionRemovesTheRowThenBothChannelsAndClosesTheWindows) {
    Start({"sim/scenarios/default.scn", "sim/scenarios/connections.scn"});
    WalkConnections();
    Ref<CConnection> five = Connections().FindConnection(5);
    ASSERT_TRUE(five);
    winmsg::MessageRecorder window;
    five->AttachWindow(window.handle());
    sim.ClearLog();
    // A deletion is an ordinary queued SET of the row's deletion attribute. The object follows it
    // up by removing its channels and closing its windows.
    ASSERT_EQ(five->QueueSetInt(kAttrDeletionCreation, kRowDelete), 0);
    auto message = window.Next(30000);
    ASSERT_TRUE(message.has_value());
    EXPECT_EQ(message->wParam, winmsg::ID_FILE_CLOSE);
    Drain();
    // The row comes first, then the A channel 0/35 on ifIndex 1011 and the Z channel 1/100 on 211.
    // If the node refuses the row, the channels have not been touched yet, which is what the next
    // test relies on.
    const std::vector<std::string> expected = {"set E1.6.2.2.1.14.5", "set E1.5.2.1.1.13.1011.0.35",
                                               "set E1.5.2.1.1.13.211.1.100"};
    EXPECT_EQ(Sets(), expected);
    for (const char* oid : {"E1.6.2.2.1.1.5", "E1.5.2.1.1.1.1011.0.35", "E1.5.2.1.1.1.211.1.100"})
        EXPECT_EQ(SimInt(oid), std::nullopt) << oid;
    EXPECT_FALSE(Connections().FindConnection(5));
    five->DetachWindow(window.handle());
}

TEST_F(ConnectionSim, RefusedDeletionKeepsTheChannelsAndTheWindows) {
    Start({"sim/scenarios/default.scn", "sim/scenarios/connections.scn"});
    WalkConnections();
    Ref<CConnection> five = Connections().FindConnection(5);
    ASSERT_TRUE(five);
    winmsg::MessageRecorder window;
    five->AttachWindow(window.handle());
    // The count of 1 lets later requests through, so a channel deletion sent in spite of the
    // refusal would succeed and show up in the checks below.
    ASSERT_EQ(sim.Command("fault generr 1 prefix=E1.6.2.2.1.14.5 count=1"), "");
    sim.ClearLog();
    ASSERT_EQ(five->QueueSetInt(kAttrDeletionCreation, kRowDelete), 0);
    Drain();
    EXPECT_EQ(Sets(), std::vector<std::string>{"set E1.6.2.2.1.14.5"});
    // Column 11 still names connection 5 at both ends, so both links are in place and in use.
    EXPECT_EQ(SimInt("E1.5.2.1.1.11.1011.0.35"), 5);
    EXPECT_EQ(SimInt("E1.5.2.1.1.11.211.1.100"), 5);
    EXPECT_TRUE(Connections().FindConnection(5));
    // Other messages are allowed, as a refused SET may well update the window. It just must not
    // close it.
    for (const auto& m : window.TakeAll()) EXPECT_NE(m.wParam, winmsg::ID_FILE_CLOSE);
    five->DetachWindow(window.handle());
}

TEST_F(ConnectionSim, DeletingTheNodeTerminatedConnectionRemovesOnlyLinkZAndRereadsTheNode) {
    Start({"sim/scenarios/default.scn", "sim/scenarios/connections.scn"});
    WalkConnections();
    Ref<CConnection> seven = Connections().FindConnection(7);
    ASSERT_TRUE(seven);
    sim.ClearLog();
    ASSERT_EQ(seven->QueueSetInt(kAttrDeletionCreation, kRowDelete), 0);
    Drain();
    // One channel follows the row, as connection 7 has no link at its A end.
    const std::vector<std::string> expected = {"set E1.6.2.2.1.14.7", "set E1.5.2.1.1.13.211.0.16"};
    EXPECT_EQ(Sets(), expected);
    // The node's refresh reads its in-band management settings again.
    EXPECT_TRUE(WaitUntil([&] { return Names("E1.11.1.1.2.0"); }, 20000));
}

// --- closing a port's windows ----------------------------------------------------

TEST_F(ConnectionSim, ClosingAPortsWindowsClosesKnownConnectionsAndReadsNothing) {
    Start({"sim/scenarios/default.scn", "sim/scenarios/connections.scn"});
    CLinkManager* links = Links(2, 1, 1);
    ASSERT_NE(links, nullptr);
    // Links only: connection 5 is not known to the terminal yet.
    OnThread([&] { links->CTableManager::Refresh(); });
    // The base class's Refresh was called by name, since the link manager's own would read the
    // connections of its links again and so make connection 5 known.
    ASSERT_EQ(links->RowCount(), 2u);
    auto* port = dynamic_cast<CPort*>(node->FindObject(2, 1, 1, 0, 0).get());
    ASSERT_NE(port, nullptr);
    sim.ClearLog();
    // Link 5 points to a connection the terminal has not read. Closing may look among the known
    // connections but must not fetch this one, so the log stays empty and no row appears.
    port->CloseWindows();
    Drain();
    EXPECT_TRUE(sim.Log().empty());
    EXPECT_EQ(Connections().RowCount(), 0u);

    // Known, shown connection: its window closes with the port's.
    WalkConnections();
    Ref<CConnection> five = Connections().FindConnection(5);
    ASSERT_TRUE(five);
    // Read again because closing the port may have closed its links too, and they are what leads
    // from the port to connection 5.
    links->QueueRefresh();
    Drain();
    winmsg::MessageRecorder window;
    five->AttachWindow(window.handle());
    port->CloseWindows();
    auto message = window.Next(10000);
    ASSERT_TRUE(message.has_value());
    EXPECT_EQ(message->wParam, winmsg::ID_FILE_CLOSE);
    five->DetachWindow(window.handle());
}

// --- the simulator's table model, as net-snmp's tools see it -----------------------

TEST(ConnectionTableModel, RowsComeAndGoInTheTerminalsOrder) {
    SimProcess sim;
    std::string error;
    ASSERT_TRUE(sim.Start({}, error)) << error;
    auto tool = [&](const char* name, const std::vector<std::string>& args) {
        std::vector<std::string> argv = testsupport::SnmpArgs(name, "harlowe", sim.SnmpPort());
        // A loaded machine answers slower than one second: the last -t counts.
        argv.insert(argv.end() - 1, {"-t", "5"});
        argv.insert(argv.end(), args.begin(), args.end());
        return RunTool(argv, std::chrono::seconds(20));
    };
    auto value = [&](const std::string& oid) {
        testsupport::ToolResult r = tool("snmpget", {oid});
        // The tool's output is taken as a name followed by a value, and the second word is
        // returned. A non-zero exit status counts as "absent", so an unexpected time-out would
        // read that way too.
        std::istringstream in(r.out);
        std::string name, number;
        in >> name >> number;
        return r.exitCode == 0 ? number : "absent";
    };
    const std::string e1 = "1.3.6.1.4.1.1713.1.1.1.";
    EXPECT_EQ(value(e1 + "6.2.3.0"), "0");
    // A row may only be created at the next free id.
    EXPECT_NE(tool("snmpset", {e1 + "6.2.2.1.14.2", "i", "4"}).exitCode, 0);
    ASSERT_EQ(tool("snmpset", {e1 + "5.2.1.1.13.1011.0.40", "i", "4"}).exitCode, 0);
    EXPECT_EQ(value(e1 + "5.2.1.1.2.1011.0.40"), "40");
    // A new link belongs to no connection and reports 0. The value becomes 1 further down, when
    // the SET of the row's A end names ifIndex 1011, VPI 0 and VCI 40.
    EXPECT_EQ(value(e1 + "5.2.1.1.11.1011.0.40"), "0");
    ASSERT_EQ(tool("snmpset", {e1 + "6.2.2.1.14.1", "i", "4"}).exitCode, 0);
    EXPECT_EQ(value(e1 + "6.2.2.1.1.1"), "1");
    EXPECT_EQ(value(e1 + "6.2.2.1.10.1"), "0");
    EXPECT_EQ(value(e1 + "6.2.1.0"), "2");
    EXPECT_EQ(value(e1 + "6.2.3.0"), "1");
    ASSERT_EQ(tool("snmpset", {e1 + "6.2.2.1.2.1", "i", "1011", e1 + "6.2.2.1.3.1", "i", "0", e1 + "6.2.2.1.4.1",
                               "i", "40"})
                  .exitCode,
              0);
    EXPECT_EQ(value(e1 + "5.2.1.1.11.1011.0.40"), "1");
    // Value 6 deletes where 4 creates. The row goes first and the link last, the same order the
    // terminal keeps, and the row count falls back to 0.
    ASSERT_EQ(tool("snmpset", {e1 + "6.2.2.1.14.1", "i", "6"}).exitCode, 0);
    EXPECT_EQ(value(e1 + "6.2.2.1.1.1"), "absent");
    EXPECT_EQ(value(e1 + "6.2.3.0"), "0");
    ASSERT_EQ(tool("snmpset", {e1 + "5.2.1.1.13.1011.0.40", "i", "6"}).exitCode, 0);
    EXPECT_EQ(value(e1 + "5.2.1.1.1.1011.0.40"), "absent");
}

// --- without a node ----------------------------------------------------------------

class PageList : public IPageSink {
public:
    // Keeps the page kinds in the order they are added, which is the order the tests compare.
    void AddPage(PageDescriptor page) override { kinds.push_back(page.kind); }
    std::vector<int> kinds;
};

std::string Oid(CManagedObject& object, std::uint32_t id) {
    std::string text = OidOf(object, id);
    return text.rfind(E1, 0) == 0 ? "E1." + text.substr(E1.size()) : text;
}

// A walked row holds its bindings in the link's table order, columns 1 to 7, 9, 10, 8, 11, 12 and
// 13. The swap lies before column 11, so the id is still found at index 10. Values that are not
// given are 0.
snmp::VarBindList LinkRow(std::int32_t vpi, std::int32_t vci, std::int32_t id) {
    snmp::VarBindList row(13);
    for (auto& b : row) b.value = snmp::Integer{0};
    row[0].value = snmp::Integer{vpi};
    row[1].value = snmp::Integer{vci};
    row[10].value = snmp::Integer{id};
    return row;
}

// For checks that need no traffic: a system object is installed, but there is neither a simulator
// nor a request thread, so nothing here may depend on a reply.
class ConnectionObjects : public ::testing::Test {
protected:
    void SetUp() override {
        SetMibVersion(600);
        CSystem::InstallSystem(MakeObject<CSystem>());
        node = CSystem::GetSystem();
    }
    void TearDown() override {
        CSystem::InstallSystem(nullptr);
        SetMibVersion(kInitialMibVersion);
    }
    CSystem* node = nullptr;
};

TEST_F(ConnectionObjects, NamesOidsAndPages) {
    Ref<CConnection> twelve = MakeObject<CConnection>(node, 12u, false);
    EXPECT_EQ(twelve->GetName(), "Connection12");
    EXPECT_EQ(Oid(*twelve, kAttrDeletionCreation), "E1.6.2.2.1.14.12");
    EXPECT_EQ(Oid(*twelve, kConnEpdEnable), "E1.6.2.2.1.15.12");
    EXPECT_EQ(Oid(*twelve->GetActuals(), kConnActualsFirst), "E1.6.2.4.1.1.12");
    EXPECT_EQ(Oid(*twelve->GetActuals(), kConnActualsSecond), "E1.6.2.4.1.2.12");
    EXPECT_EQ(twelve->GetValueCount(), 15);
    // A connection with key 0 has no row to read. Its one value is the next free id, a scalar,
    // where connection 12 has the 15 columns of its row.
    Ref<CConnection> fresh = MakeObject<CConnection>(node, 0u, false);
    EXPECT_EQ(Oid(*fresh, kConnNextId), "E1.6.2.1.0");
    EXPECT_EQ(fresh->GetValueCount(), 1);

    auto* manager = dynamic_cast<CConnectionManager*>(node->GetConnectionManager().get());
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(node->GetConnectionManager().get(), manager);
    EXPECT_EQ(Oid(*manager, kConnId), "E1.6.2.2.1.1");
    EXPECT_EQ(manager->GetName(), "Connection Manager");

    PageList pages;
    twelve->AddPages(pages);
    EXPECT_EQ(pages.kinds, (std::vector<int>{kObjectStatusPage, kConnectionPage}));

    CCard* card = node->GetLineShelf(0)->GetCard(0);
    // The type is set by hand, as no first load reads it here. It has to come before FindObject,
    // which finds the port's links through the card.
    card->SetType(kCardCap2);
    auto* links = dynamic_cast<CLinkManager*>(node->FindObject(2, 1, 1, 0, 1).get());
    ASSERT_NE(links, nullptr);
    EXPECT_EQ(Oid(*links, kLinkVpi), "E1.5.2.1.1.1.1011");
    Ref<CVirtualLink> link = links->FindOrCreateLink(0, 40, true);
    link->SetLinkId(12);
    // The instance is ifIndex, VPI and VCI. The link id 12 set just above has no part in it.
    EXPECT_EQ(Oid(*link, kAttrDeletionCreation), "E1.5.2.1.1.13.1011.0.40");
    PageList linkPages;
    link->AddPages(linkPages);
    EXPECT_EQ(linkPages.kinds, (std::vector<int>{kObjectStatusPage, kLinkConfigPage, kOamConfigPage}));
    // Trunk links are indexed by the active trunk whichever card holds them.
    node->GetControlShelf()->GetCard(5)->SetType(kCardDs3t);
    auto* trunk = dynamic_cast<CLinkManager*>(node->FindObject(1, 6, 1, 0, 1).get());
    ASSERT_NE(trunk, nullptr);
    // Card 5 counts from 0 and is slot 6, yet the index is 211, the same as for the card in slot
    // 5.
    EXPECT_EQ(Oid(*trunk, kLinkVpi), "E1.5.2.1.1.1.211");
}

TEST_F(ConnectionObjects, EndpointsServiceClassesAndLinkOrder) {
    Ref<CConnection> connection = MakeObject<CConnection>(node, 3u, false);
    int shelf = -1, slot = -1, port = -1;
    connection->GetEndpointZ(shelf, slot, port);
    // No values have been read into this connection, so this is the default end: shelf 0, slot 5,
    // port 1.
    EXPECT_EQ(std::vector<int>({shelf, slot, port}), (std::vector<int>{0, 5, 1}));

    // Classes 1, 6 and 3 map to the indices 1, 2 and 3. The others tried here, 0 among them, give
    // 0.
    const std::pair<int, int> classes[] = {{1, 1}, {6, 2}, {3, 3}, {2, 0}, {4, 0}, {5, 0}, {0, 0}};
    for (const auto& [service, index] : classes) EXPECT_EQ(CConnection::ServiceClassToIndex(service), index) << service;

    Ref<CVirtualLink> low(new CVirtualLink(nullptr, LinkRow(2, 100, 9)));
    Ref<CVirtualLink> high(new CVirtualLink(nullptr, LinkRow(1, 200, 4)));
    // Order 2 sorts by VCI, the one field in which low is the smaller: 100 against 200. Its VPI, 2
    // against 1, and its id, 9 against 4, are both larger, so orders 1 and 0 give 1.
    EXPECT_EQ(CVirtualLink::Compare(*low, *high, 2), -1);
    EXPECT_EQ(CVirtualLink::Compare(*high, *low, 2), 1);
    EXPECT_EQ(CVirtualLink::Compare(*low, *low, 2), 0);
    EXPECT_EQ(CVirtualLink::Compare(*low, *high, 1), 1);
    EXPECT_EQ(CVirtualLink::Compare(*low, *high, 0), 1);
    EXPECT_EQ(low->GetKey(), 9u);
}

}  // namespace
}  // namespace k71q::node::testing
