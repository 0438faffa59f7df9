// Event Viewer rows: the name tables, the row texts of each trap kind, and
// records received through the trap thread from k71q-sim and snmptrap.
#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <mutex>
#include <sstream>

#include "SimFixture.h"
#include "node/TrapText.h"
#include "node/TrapThread.h"
#include "node/UiHost.h"
#include "platform/net/Socket.h"
#include "platform/snmp/Ber.h"
#include "platform/winmsg/Commands.h"
#include "platform/winmsg/MessageRecorder.h"

using namespace k71q::node;
using namespace k71q::node::testing;
namespace snmp = k71q::snmp;
namespace net = k71q::net;
namespace winmsg = k71q::winmsg;

namespace {

using Cells = std::array<std::string, 8>;

// 09:05:03 UTC on 4 July 2000 (the tests run with TZ=UTC).
constexpr std::int64_t kJuly4th = 962701503;

// Bindings by name, so a case sets the ones it needs and the rest stay 0. There is no b4 because a
// record has no word for binding 4; Record writes 0 for binding 1.
struct Bindings {
    std::int32_t b2 = 0, b3 = 0, b5 = 0, b6 = 0, b7 = 0, b8 = 0, b9 = 0, b10 = 0;
};

// Fills the 17 words by hand instead of decoding a trap: 0-3 are the agent address, 4 the receive
// time, 5 the time stamp, 6 and 7 the specific and generic numbers, 8-16 the bindings without the
// fourth. Because of that gap b5 sits in word 11 and b7 in word 13.
TrapRecord Record(int generic, int specific, Bindings b, std::int64_t when = kJuly4th) {
    TrapRecord r;
    r.words = {10, 1, 2, 3, when, 500, specific, generic, 0, b.b2, b.b3, b.b5, b.b6, b.b7, b.b8, b.b9, b.b10};
    return r;
}

TEST(TrapText, RowsOfEachKindAreWordedAsTheViewerShowsThem) {
    struct Case {
        const char* what;
        TrapRecord record;
        // For the enterprise traps below, 1 goes with SET, 2 with CLEAR and 0 with a row that has
        // no state. The generic LINKUP row keeps 0 although its state reads CLEAR.
        int image;
        Cells cells;
    };
    // The binding that names the port depends on the kind: b6 for PTAIS and PROV, b5 for
    // coldStart. A port number such as 2071 reads as LCS 2, slot 07, port 1. Severity comes from
    // b3, where 7 has no name and shows as dashes.
    const Case cases[] = {
        {"PTAIS SET", Record(6, 8, {.b3 = 2, .b5 = 1, .b6 = 2071, .b7 = 6}), 1,
         {"PTAIS", "SET", "Major", "LCS2,Slot7,Port1", "ds1AIS", "10.1.2.3", "07-04-2000", "09:05:03"}},
        {"PTAIS on an MLA", Record(6, 8, {.b3 = 1, .b5 = 2, .b6 = 90, .b7 = 2}), 2,
         {"PTAIS", "CLEAR", "Crit", "MCS,MLA1", "ds3AIS", "10.1.2.3", "07-04-2000", "09:05:03"}},
        {"ENVALM takes its state from b7", Record(6, 17, {.b3 = 3, .b5 = 9, .b6 = 0, .b7 = 2}), 2,
         {"ENVALM", "CLEAR", "Minor", "MCS Fan Tray", "---", "10.1.2.3", "07-04-2000", "09:05:03"}},
        {"EQPTST on the LSM", Record(6, 2, {.b3 = 2, .b5 = 3, .b6 = 25, .b7 = 4}), 0,
         {"EQPTST", "---", "Major", "LCS3,LSM", "dgnFailed", "10.1.2.3", "07-04-2000", "09:05:03"}},
        {"FACTC", Record(6, 1, {.b3 = 4, .b5 = 0, .b6 = 1}), 0,
         {"FACTC", "---", "None", "MCS", "cvLineNe15Min", "10.1.2.3", "07-04-2000", "09:05:03"}},
        {"PROV takes its state from b10", Record(6, 24, {.b3 = 7, .b5 = 1, .b6 = 1052, .b9 = 39, .b10 = 1}), 1,
         {"PROV", "SET", "---", "LCS1,Slot5,Port2", "ATUR EOC and ATUC Over 1152Kbps Not Supported", "10.1.2.3",
          "07-04-2000", "09:05:03"}},
        {"coldStart", Record(0, 0, {.b2 = 2, .b3 = 1, .b5 = 3041}), 0,
         {"COLDSTART", "---", "Crit", "LCS3,Slot4,Port1", "ConfigUpdate", "10.1.2.3", "07-04-2000", "09:05:03"}},
        {"generic trap state from its specific number", Record(3, 5, {.b2 = 9, .b5 = 2, .b6 = 210}), 0,
         {"LINKUP", "CLEAR", "---", "MCS,TRKACT", "---", "10.1.2.3", "07-04-2000", "09:05:03"}},
        {"TRPRSW", Record(6, 18, {.b5 = 4}), 0,
         {"TRPRSW", "---", "---", "ProtGrpId4", "---", "10.1.2.3", "07-04-2000", "09:05:03"}},
        {"SVCONG", Record(6, 16, {.b5 = 1, .b6 = 1000, .b7 = 3, .b8 = 7}), 1,
         {"SVCONG", "SET", "---", "LCS1", "QDest3,QNum7", "10.1.2.3", "07-04-2000", "09:05:03"}},
        {"unknown specific number", Record(6, 31, {.b5 = 1, .b6 = 2071}), 0,
         {"---", "---", "---", "---", "---", "10.1.2.3", "07-04-2000", "09:05:03"}},
    };
    for (const auto& c : cases) {
        TrapRow row = FormatTrapRow(c.record);
        EXPECT_EQ(row.cells, c.cells) << c.what;
        EXPECT_EQ(row.image, c.image) << c.what;
    }
}

TEST(TrapText, DetailTextsOfTheEnterpriseTraps) {
    struct Case {
        int specific;
        std::int32_t b6, b7, b8, b9;
        const char* text;
    };
    // The limits matter most. For trap 1, which reads b6, 165 is the last named threshold and 166
    // gives dashes. For trap 24, which reads b9, 0 gives the heading text and 40, one past the
    // last status, an empty text. Trap 4 keeps the sign of b7.
    const Case cases[] = {
        {1, 165, 0, 0, 0, "feErrRetrainsDaily"}, {1, 166, 0, 0, 0, "---"},    {2, 0, 14, 0, 0, "portFailReset"},
        {3, 0, 1, 32, 0, "vpi1,vci32"},          {4, 0, -1, 5, 0, "vpi-1,vci5"}, {6, 0, 7, 0, 0, "ds1Lof"},
        {12, 0, 8, 0, 0, "---"},                 {7, 0, 8, 0, 0, "idslNtActivation"}, {9, 0, 4, 0, 0, "oc3PathRDI"},
        {10, 0, 3, 0, 0, "upstream"},            {15, 0, 12, 0, 0, "ConnId12"}, {20, 0, 3, 0, 0, "oc3SectionTraceMismatch"},
        {21, 0, 2, 0, 0, "oc3PathLabelMismatch"}, {22, 0, 3, 0, 0, "oc3SignalDegraded"}, {23, 0, 2, 0, 0, "errCRC"},
        {24, 0, 0, 0, 0, "Bad Prov. Status"},    {24, 0, 0, 0, 40, ""},          {5, 0, 2, 0, 0, "---"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TrapDetailText(c.specific, c.b6, c.b7, c.b8, c.b9), c.text) << "trap " << c.specific;
}

TEST(TrapText, EnumLookupStopsAtTheEndMarker) {
    EXPECT_EQ(LookupEnumName(g_strTrapSeverities, -1), "---");
    EXPECT_EQ(LookupEnumName(g_strTrapSeverities, 4), "None");
    EXPECT_EQ(LookupEnumName(g_strTrapSeverities, 5), "---");
    EXPECT_EQ(LookupEnumName(g_strTrapSeverities, 7), "---");
    EXPECT_EQ(LookupEnumName(g_strPmThresholds, 1), "cvLineNe15Min");
    EXPECT_EQ(LookupEnumName(g_strPmThresholds, 49), "atmHEC15Min");
    // The size includes the end marker: the names run from 0 to 165, and the marker takes place
    // 166.
    EXPECT_EQ(g_strPmThresholds.size(), 167u);
    // The viewer's card events keep "dgnFailed" at 4 (the alarm dialog's table differs).
    EXPECT_EQ(LookupEnumName(g_strCardEvents, 4), "dgnFailed");
    EXPECT_EQ(LookupEnumName(g_strCardEvents, 10), "portSwFailReset");
}

// ENVALM finds its place at 3700 + b5. The LCS fan trays fill 3710 to 3721, then each LCS has four
// scan points: point p of LCS n is 3721 + 4 * (n - 1) + p, so point 4 of LCS 12 is 3769. The
// double blanks in three LCS1 names are part of the expected text.
TEST(TrapText, EnvironmentalPointNames) {
    const std::pair<int, const char*> cases[] = {
        {3700, "Environmental Alarm Index"}, {3704, "MCS Scan Point 4"}, {3705, "MCS Fuse 1 Fail"},
        {3709, "MCS Fan Tray"},              {3710, "LCS1 Fan Tray"},    {3721, "LCS12 Fan Tray"},
        {3722, "LCS1  Scan Point 1"},        {3724, "LCS1  Scan Point 3"}, {3725, "LCS1 Scan Point 4"},
        {3726, "LCS2 Scan Point 1"},         {3769, "LCS12 Scan Point 4"}, {3770, ""},
        {3699, "---"},
    };
    for (const auto& [number, text] : cases) {
        // 3699 is below the table: the ENVALM resource of b5 = -1 is an empty text, not another entry.
        if (number == 3699) EXPECT_EQ(TrapResourceText(17, -1, 0), "");
        else EXPECT_EQ(TrapString(number), text) << number;
    }
}

// Trap 15 prints b7 after ConnId, which makes each record recognisable. The input is in order of
// arrival, as the receiver keeps it, and FormatTrapRows has to turn it round.
TEST(TrapText, RowsAreNewestFirst) {
    std::vector<TrapRecord> records;
    for (int i = 0; i < 3; ++i) records.push_back(Record(6, 15, {.b7 = i}));
    auto rows = FormatTrapRows(records);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].cells[4], "ConnId2");
    EXPECT_EQ(rows[2].cells[4], "ConnId0");
}

// Records received through the trap thread.
class FakeViewers final : public DialogHost {
public:
    // A recorder takes the place of the viewer window. The trap thread gets its handle to send
    // notices to, while this object keeps owning the recorder.
    winmsg::WindowHandle OpenEventViewer(CTrapThread&) override {
        std::lock_guard lock(m_lock);
        viewers.push_back(std::make_unique<winmsg::MessageRecorder>());
        return viewers.back()->handle();
    }
    void ShowMessage(std::string_view) override {}
    std::vector<std::unique_ptr<winmsg::MessageRecorder>> viewers;

private:
    std::mutex m_lock;
};

class ReceivedTraps : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(sim.Start({}, error)) << error;
        viewers = std::make_shared<FakeViewers>();
        SetDialogHost(viewers);
        RequestSettings settings;
        settings.agentPort = sim.SnmpPort();
        SetRequestSettings(settings);
        OpenSessions("127.0.0.1", 1, 0);
        ASSERT_TRUE(SessionsOpen());
        TrapThreadConfig config;
        config.bindAddress = 0x7F000001;
        config.port = 0;
        traps = StartTrapThread(config);
        ASSERT_NE(traps, nullptr);
    }
    // Goes the opposite way to SetUp: the receiver stops before the sessions and the dialog host
    // it works with are taken away.
    void TearDown() override {
        StopTrapThread();
        CloseSessions();
        SetRequestSettings({});
        SetDialogHost(nullptr);
        sim.Stop();
    }
    std::string Port() const { return std::to_string(traps->Port()); }
    // Traps arrive on another thread some time after the send, so this polls for up to 30 seconds
    // instead of checking once.
    bool WaitForRecords(std::size_t n) {
        return WaitUntil([&] { return traps->Records().size() >= n; }, 30000);
    }
    // Date and time of a receive time, as the viewer shows it.
    static std::pair<std::string, std::string> Stamp(std::int64_t t) {
        // The expected text comes from the formatter itself, so a comparison with it shows which
        // time a row used, not that the format is right. The fixed 4 July texts check the format.
        TrapRecord r;
        r.words[4] = t;
        TrapRow row = FormatTrapRow(r);
        return {row.cells[6], row.cells[7]};
    }

    SimProcess sim;
    std::shared_ptr<FakeViewers> viewers;
    CTrapThread* traps = nullptr;
};

// One sim control line per trap kind the viewer knows, with bindings 1-10.
std::string SimTrap(const std::string& port, int generic, int specific, std::initializer_list<int> bindings) {
    std::string line = "trap " + port + " 1.3.6.1.4.1.1713 " + std::to_string(generic) + " " +
                       std::to_string(specific) + " 4242";
    // Bindings are numbered by their place in the list, so an unused one in front needs a filler
    // value. A list may stop early; the record then holds 0 for the rest.
    int n = 0;
    for (int value : bindings) line += " 1.3.6.1.4.1.1713.1.2.3." + std::to_string(++n) + " INTEGER " + std::to_string(value);
    return line;
}

TEST_F(ReceivedTraps, SimulatedNodeTrapsBecomeTheViewersRows) {
    // The two clock readings enclose all receive times: one is taken before the first send, the
    // other once the last record is in.
    std::int64_t before = std::time(nullptr);
    // b1 .. b10; binding 4 is not kept.
    ASSERT_EQ(sim.Command(SimTrap(Port(), 6, 8, {0, 1, 2, 99, 1, 2071, 6, 0, 0, 0})), "");
    ASSERT_EQ(sim.Command(SimTrap(Port(), 6, 17, {0, 4, 1, 0, 9, 0, 1, 0, 0, 0})), "");
    ASSERT_EQ(sim.Command(SimTrap(Port(), 6, 2, {0, 1, 2, 0, 3, 25, 3, 0, 0, 0})), "");
    ASSERT_EQ(sim.Command(SimTrap(Port(), 6, 24, {0, 2, 3, 0, 1, 1052, 0, 0, 10, 2})), "");
    ASSERT_EQ(sim.Command(SimTrap(Port(), 0, 0, {0, 2, 1, 0, 0})), "");
    ASSERT_TRUE(WaitForRecords(5));
    std::int64_t after = std::time(nullptr);
    auto records = traps->Records();
    auto rows = FormatTrapRows(records);
    ASSERT_EQ(rows.size(), 5u);
    const std::array<std::string, 5> expected[] = {
        {"COLDSTART", "---", "Crit", "MCS", "ConfigUpdate"},
        {"PROV", "CLEAR", "Minor", "LCS1,Slot5,Port2", "ATUC Min/Max Rate Not Same"},
        {"EQPTST", "---", "Major", "LCS3,LSM", "departed"},
        {"ENVALM", "SET", "Crit", "MCS Fan Tray", "---"},
        {"PTAIS", "SET", "Major", "LCS2,Slot7,Port1", "ds1AIS"},
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        for (std::size_t c = 0; c < 5; ++c) EXPECT_EQ(rows[i].cells[c], expected[i][c]) << "row " << i << " cell " << c;
        EXPECT_EQ(rows[i].cells[5], "127.0.0.1");
        // Rows run newest first and records oldest first, so with five traps row 0 belongs to
        // record 4 and row 4 to record 0.
        std::int64_t t = records[records.size() - 1 - i].ReceiveTime();
        EXPECT_GE(t, before);
        EXPECT_LE(t, after);
        EXPECT_EQ(rows[i].cells[6], Stamp(t).first);
        EXPECT_EQ(rows[i].cells[7], Stamp(t).second);
    }
    EXPECT_EQ(rows[4].image, 1);
}

TEST_F(ReceivedTraps, SnmptrapPtaisReadsAsTheViewerRow) {
    // The empty -m and the /dev/null path keep net-snmp from loading MIB files, so the result does
    // not depend on the machine. After the target come enterprise, agent address, generic 6,
    // specific 8 and time stamp.
    std::vector<std::string> argv{"snmptrap", "-v", "1", "-c", "public", "-m", "", "-M", "/dev/null",
                                  "--clientaddr=127.0.0.1", "127.0.0.1:" + Port(), "1.3.6.1.4.1.1713", "127.0.0.1",
                                  "6", "8", "77"};
    const int values[] = {0, 1, 2, 0, 1, 2071, 6};
    for (int i = 0; i < 7; ++i)
        argv.insert(argv.end(), {"1.3.6.1.4.1.1713.1.2.3." + std::to_string(i + 1), "i", std::to_string(values[i])});
    auto result = RunTool(argv, std::chrono::seconds(10));
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
    ASSERT_TRUE(WaitForRecords(1));
    TrapRecord record = traps->Records()[0];
    TrapRow row = FormatTrapRow(record);
    auto [date, time] = Stamp(record.ReceiveTime());
    EXPECT_EQ(row.cells, (Cells{"PTAIS", "SET", "Major", "LCS2,Slot7,Port1", "ds1AIS", "127.0.0.1", date, time}));
    // The same record received at 09:05:03 on 4 July 2000.
    record.words[4] = kJuly4th;
    EXPECT_EQ(FormatTrapRow(record).cells,
              (Cells{"PTAIS", "SET", "Major", "LCS2,Slot7,Port1", "ds1AIS", "127.0.0.1", "07-04-2000", "09:05:03"}));
}

TEST_F(ReceivedTraps, EveryKindTheViewerNamesArrivesFromTheSimulatedNode) {
    auto script = RunTool({"/usr/bin/python3", SourceDir() + "/sim/traps/send_event_traps.py", "--print", Port()},
                          std::chrono::seconds(10));
    ASSERT_EQ(script.exitCode, 0) << script.out << script.err;
    std::istringstream lines(script.out);
    std::string line;
    int sent = 0;
    while (std::getline(lines, line)) {
        ASSERT_EQ(sim.Command(line), "") << line;
        ++sent;
    }
    // 25 enterprise traps, specific 0 to 24, and 6 generic ones. The row numbers computed below
    // rely on this count and order.
    ASSERT_EQ(sent, 31);
    ASSERT_TRUE(WaitForRecords(31));
    auto rows = FormatTrapRows(traps->Records());
    // Newest first: the six generic traps, then PROV back to NULL.
    for (int generic = 0; generic < 6; ++generic)
        EXPECT_EQ(rows[static_cast<std::size_t>(5 - generic)].cells[0], LookupEnumName(g_strGenericTraps, generic));
    // Specific 0 was sent first and stands in row 30; specific 24 stands in row 6.
    for (int specific = 0; specific <= 24; ++specific) {
        const TrapRow& row = rows[static_cast<std::size_t>(30 - specific)];
        EXPECT_EQ(row.cells[0], LookupEnumName(g_strTrapTypes, specific));
        // Every named kind fills its place and, where it has one, its detail.
        if (specific != 0) {
            EXPECT_NE(row.cells[3], "---") << specific;
        }
        // The kinds excluded here may show dashes as their detail. For the others dashes would
        // mean a failed lookup.
        const bool hasDetail = specific != 0 && specific != 5 && specific != 11 && specific != 14 &&
                               specific != 17 && specific != 18 && specific != 19;
        if (hasDetail) {
            EXPECT_NE(row.cells[4], "---") << specific;
        }
    }
    EXPECT_EQ(rows[6].cells[4], "Prov. Fail");
    EXPECT_EQ(rows[6].cells[1], "SET");
    EXPECT_EQ(rows[13].cells[3], "MCS Fan Tray");
}

// Sends PTAIS traps numbered by b7 from `from`; every 200 it waits until the
// receiver has caught up, so the socket buffer never overflows.
void Burst(CTrapThread& traps, std::uint32_t from, int count, const std::function<bool(int sent)>& caughtUp) {
    // ASSERT needs a function that returns void, and a failed one leaves this helper, not the test
    // that called it.
    std::error_code ec;
    // Bound to the wanted sender address with a free port, because the source address decides
    // whether the receiver keeps or drops a trap.
    auto socket = net::UdpSocket::Bind({from, 0}, ec);
    ASSERT_TRUE(socket) << ec.message();
    for (int i = 0; i < count; ++i) {
        snmp::TrapPdu trap;
        trap.enterprise = {1, 3, 6, 1, 4, 1, 1713};
        trap.agentAddress.octets = {127, 0, 0, 1};
        trap.genericTrap = 6;
        trap.specificTrap = 8;
        for (int b = 1; b <= 7; ++b)
            trap.bindings.push_back({{1, 3, 6, 1, 4, 1, 1713, 1, 2, 3, static_cast<std::uint32_t>(b)},
                                     snmp::Integer{b == 7 ? i : b == 6 ? 2071 : 1}});
        snmp::Message message;
        message.community = "public";
        message.pdu = trap;
        auto bytes = snmp::EncodeMessage(message);
        ASSERT_TRUE(socket->SendTo(bytes, {0x7F000001, traps.Port()}, ec)) << ec.message();
        // Waits after 200, 400 and so on, and after the last trap: a burst of 500 stops at 200,
        // 400 and 500. caughtUp is given i + 1, the number sent so far.
        if (i % 200 == 199 || i == count - 1) {
            ASSERT_TRUE(WaitUntil([&] { return caughtUp(i + 1); }, 30000)) << "stalled after " << i;
        }
    }
}

TEST_F(ReceivedTraps, BurstFromTheNodeLeavesTheNewest256AndOthersNone) {
    auto viewer = traps->OpenEventViewer();
    ASSERT_NE(viewer, winmsg::kNoWindow);
    // Not the node.
    Burst(*traps, 0x7F000002, 500, [&](int sent) { return traps->DroppedCount() == static_cast<std::uint64_t>(sent); });
    EXPECT_TRUE(traps->Records().empty());
    // Reading the list while the burst arrives never waits on the receiver for long.
    std::atomic<bool> done{false};
    std::atomic<int> reads{0};
    // Takes and formats snapshots without pause while traps are being stored; none of them may
    // hold more than the limit.
    std::thread reader([&] {
        while (!done.load()) {
            auto rows = FormatTrapRows(traps->Records());
            EXPECT_LE(rows.size(), kMaxTrapRecords);
            ++reads;
        }
    });
    // The list stops growing at 256, so its size cannot show progress. Word 13 of the newest
    // record, b7, can: after 200 sent it must be 199.
    Burst(*traps, 0x7F000001, 10000, [&](int sent) {
        auto r = traps->Records();
        return !r.empty() && r.back().words[13] == sent - 1;
    });
    // Must be set before the join, or the reader would never leave its loop. Burst comes back here
    // even after a failed ASSERT, so the thread is joined then too.
    done = true;
    reader.join();
    EXPECT_GT(reads.load(), 0);
    EXPECT_EQ(traps->DroppedCount(), 500u);
    auto records = traps->Records();
    ASSERT_EQ(records.size(), kMaxTrapRecords);
    auto rows = FormatTrapRows(records);
    EXPECT_EQ(rows.front().cells[0], "PTAIS");
    // 10000 sent less 256 kept makes 9744 the oldest number left.
    EXPECT_EQ(records.front().words[13], 9744);
    EXPECT_EQ(records.back().words[13], 9999);
    // One notice serves every trap until the list is next read: the viewer
    // was told, and a trap after the last read tells it again.
    const std::size_t told = viewers->viewers[0]->Count();
    EXPECT_GE(told, 1u);
    // Its b7 is 0, which cannot be mistaken for the previous newest, 9999.
    Burst(*traps, 0x7F000001, 1, [&](int) {
        auto r = traps->Records();
        return !r.empty() && r.back().words[13] == 0;
    });
    EXPECT_EQ(viewers->viewers[0]->Count(), told + 1);
}

}  // namespace
