// k71q-sim as a process, checked with net-snmp's command-line tools and the
// platform's trap listener and session.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>
#include <sys/stat.h>

#include "testsupport/SimProcess.h"
#include "platform/snmp/Ber.h"
#include "platform/snmp/Session.h"
#include "platform/snmp/TrapListener.h"
#include "sim/DefaultScenario.h"
#include "sim/Scenario.h"

using namespace k71q;
using namespace k71q::testsupport;
using namespace std::chrono_literals;

namespace {

const std::vector<std::string> kNoMibs = {"MIBS=", "MIBDIRS=/dev/null", "SNMPCONFPATH=/dev/null"};
const char* kVersionOid = "1.3.6.1.4.1.1713.1.1.1.1.16.0";
const char* kSaveOid = "1.3.6.1.4.1.1713.1.1.1.1.9.0";

ToolResult Snmp(const char* tool, const std::string& community, int port, std::vector<std::string> rest,
                std::vector<std::string> options = {}, std::chrono::milliseconds limit = 20s)
{
    auto argv = SnmpArgs(tool, community, port);
    argv.insert(argv.begin() + 1, options.begin(), options.end());
    argv.insert(argv.end(), rest.begin(), rest.end());
    return RunTool(argv, limit, kNoMibs);
}

class SimNodeTest : public ::testing::Test {
protected:
    void StartNode(std::vector<std::string> args = {})
    {
        std::string error;
        ASSERT_TRUE(m_node.Start(args, error)) << error;
    }
    SimProcess m_node;
};

} // namespace

TEST_F(SimNodeTest, WalkOfTheEnterpriseTreeGivesTheScenarioInOrder)
{
    StartNode();
    // Some 5,300 round trips: 11 s on a busy eight-core machine, over 20 s on
    // two loaded cores, so its bound is for a hang only.
    auto walk = Snmp("snmpwalk", "kestra", m_node.SnmpPort(), {"1.3.6.1.4.1.1713"}, {}, 120s);
    ASSERT_EQ(walk.exitCode, 0) << walk.err;
    EXPECT_EQ(walk.err.find("not increasing"), std::string::npos) << walk.err;

    std::vector<std::string> walked;
    std::istringstream lines(walk.out);
    std::string last;
    for (std::string line; std::getline(lines, line); last = line)
        if (line.rfind('.', 0) == 0)
            walked.push_back(line.substr(0, line.find(' ')));
    EXPECT_EQ(last, "End of MIB") << "the walk ran into the agent's end of the MIB";

    sim::Scenario rack;
    sim::LoadScenarioText(sim::DefaultScenarioText(), "default", ".", rack);
    std::vector<std::string> expected;
    for (const auto& [oid, entry] : rack.mib.All())
        if (sim::HasPrefix(oid, {1, 3, 6, 1, 4, 1, 1713}))
            expected.push_back("." + sim::FormatOid(oid));
    ASSERT_GT(expected.size(), 1000u);
    EXPECT_EQ(walked, expected);
    EXPECT_EQ(m_node.Stop(), 0);
}

TEST_F(SimNodeTest, GetSetAndTheirErrorsAsNetSnmpSeesThem)
{
    StartNode();
    const int port = m_node.SnmpPort();
    auto version = Snmp("snmpget", "kestra", port, {kVersionOid});
    EXPECT_EQ(version.exitCode, 0) << version.err;
    EXPECT_EQ(version.out, std::string(".") + kVersionOid + " \"6.0\"\n");

    auto set = Snmp("snmpset", "harlowe", port, {kSaveOid, "i", "1"});
    EXPECT_EQ(set.exitCode, 0) << set.err;
    auto back = Snmp("snmpget", "kestra", port, {kSaveOid});
    EXPECT_EQ(back.out, std::string(".") + kSaveOid + " 1\n");

    // a SET on the read community: noSuchName naming the first binding, nothing stored
    auto readSet = Snmp("snmpset", "kestra", port, {kSaveOid, "i", "2", "1.3.6.1.2.1.1.5.0", "s", "x"});
    EXPECT_NE(readSet.exitCode, 0);
    EXPECT_NE(readSet.err.find("(noSuchName)"), std::string::npos) << readSet.err;
    EXPECT_NE(readSet.err.find(std::string("Failed object: .") + kSaveOid), std::string::npos) << readSet.err;
    EXPECT_EQ(m_node.Control(std::string("get ") + kSaveOid), std::string(kSaveOid) + " INTEGER 1 read-write\nok\n");

    // a wrong type and a read-only variable, as SNMPv1 reports them
    auto wrongType = Snmp("snmpset", "harlowe", port, {kSaveOid, "s", "1"});
    EXPECT_NE(wrongType.err.find("(badValue)"), std::string::npos) << wrongType.err;
    auto readOnly = Snmp("snmpset", "harlowe", port, {kVersionOid, "s", "7.0"});
    EXPECT_NE(readOnly.err.find("(noSuchName)"), std::string::npos) << readOnly.err;

    // the third of three bindings is missing: the whole GET fails at index 3
    auto third = Snmp("snmpget", "kestra", port, {kVersionOid, kSaveOid, "1.3.6.1.4.1.1713.1.1.1.1.99.0"}, {"-Cf"});
    EXPECT_NE(third.exitCode, 0);
    EXPECT_NE(third.err.find("(noSuchName)"), std::string::npos) << third.err;
    EXPECT_NE(third.err.find("Failed object: .1.3.6.1.4.1.1713.1.1.1.1.99.0"), std::string::npos) << third.err;
    EXPECT_EQ(third.out, "");

    // absent shelves and unconfigured card positions do not exist
    for (const char* absent : {"1.3.6.1.4.1.1713.1.1.1.2.1.1.2.7", "1.3.6.1.4.1.1713.1.1.1.3.1.1.6.1.6"}) {
        auto r = Snmp("snmpget", "kestra", port, {absent});
        EXPECT_NE(r.err.find("(noSuchName)"), std::string::npos) << absent << ": " << r.err;
    }

    // an unknown community is never answered
    auto stranger = Snmp("snmpget", "public", port, {kVersionOid});
    EXPECT_NE(stranger.err.find("Timeout"), std::string::npos) << stranger.err;
    EXPECT_EQ(stranger.out, "");
    EXPECT_EQ(m_node.Stop(), 0);
}

TEST_F(SimNodeTest, RequestLogShowsBatchesWithoutCommunities)
{
    StartNode({"--read-community", "r3ad-secret", "--write-community", "wr1te-secret"});
    const int port = m_node.SnmpPort();
    ASSERT_EQ(m_node.Control("clear-log"), "ok\n");
    auto get = Snmp("snmpget", "r3ad-secret", port, {kVersionOid, kSaveOid, "1.3.6.1.2.1.1.5.0"});
    EXPECT_EQ(get.exitCode, 0) << get.err;
    Snmp("snmpset", "wr1te-secret", port, {kSaveOid, "i", "1"});
    Snmp("snmpget", "kestra", port, {kVersionOid}); // the default is not in force now
    EXPECT_EQ(m_node.Control("count"), "3\nok\n");

    std::string log = m_node.Control("log");
    std::istringstream lines(log);
    std::vector<std::string> entries;
    for (std::string line; std::getline(lines, line);)
        entries.push_back(line);
    ASSERT_EQ(entries.size(), 4u) << log;
    EXPECT_NE(entries[0].find(std::string(" read get id=")), std::string::npos) << entries[0];
    EXPECT_NE(entries[0].find(std::string(" ") + kVersionOid + " " + kSaveOid + " 1.3.6.1.2.1.1.5.0"), std::string::npos)
        << entries[0];
    EXPECT_NE(entries[1].find(" write set id="), std::string::npos) << entries[1];
    EXPECT_NE(entries[2].find(" unknown get id="), std::string::npos) << entries[2];
    EXPECT_EQ(entries[3], "ok");
    EXPECT_EQ(log.find("secret"), std::string::npos);
    EXPECT_EQ(log.find("kestra"), std::string::npos);
    EXPECT_EQ(m_node.Stop(), 0);
}

TEST_F(SimNodeTest, InjectedFaults)
{
    StartNode();
    const int port = m_node.SnmpPort();
    // drop the next request only
    ASSERT_EQ(m_node.Control("fault drop count=1"), "ok\n");
    EXPECT_NE(Snmp("snmpget", "kestra", port, {kVersionOid}).err.find("Timeout"), std::string::npos);
    EXPECT_EQ(Snmp("snmpget", "kestra", port, {kVersionOid}).exitCode, 0);

    // an error at a given index for one subtree
    ASSERT_EQ(m_node.Control("fault generr 2 prefix=E1.3"), "ok\n");
    auto gen = Snmp("snmpget", "kestra", port, {kVersionOid, "1.3.6.1.4.1.1713.1.1.1.3.1.1.6.0.3"}, {"-Cf"});
    EXPECT_NE(gen.err.find("(genError)"), std::string::npos) << gen.err;
    EXPECT_NE(gen.err.find("Failed object: .1.3.6.1.4.1.1713.1.1.1.3.1.1.6.0.3"), std::string::npos) << gen.err;
    EXPECT_EQ(Snmp("snmpget", "kestra", port, {kVersionOid}).exitCode, 0) << "other subtrees unaffected";
    ASSERT_EQ(m_node.Control("fault clear"), "ok\n");

    // a reply with the wrong request id or garbage is no answer to net-snmp
    for (const char* fault : {"fault wrongid count=1", "fault garbage count=1"}) {
        ASSERT_EQ(m_node.Control(fault), "ok\n");
        auto r = Snmp("snmpget", "kestra", port, {kVersionOid});
        EXPECT_NE(r.exitCode, 0) << fault;
        EXPECT_EQ(r.out, "") << fault;
    }

    // a delayed reply arrives late but arrives; our own session sees both
    ASSERT_EQ(m_node.Control("fault delay 1500 count=1"), "ok\n");
    snmp::SessionConfig cfg;
    cfg.address = "127.0.0.1";
    cfg.community = "kestra";
    cfg.port = static_cast<std::uint16_t>(port);
    cfg.timeout = 300ms;
    cfg.retries = 0;
    int lastError = 0;
    auto session = snmp::Session::Open(cfg, lastError);
    ASSERT_TRUE(session) << lastError;
    snmp::VarBindList ask = {{*snmp::ParseOid(kVersionOid), snmp::Null{}}};
    auto early = session->Request(snmp::PduType::Get, ask);
    EXPECT_FALSE(early.answered);
    EXPECT_EQ(early.lastError, snmp::kErrTimeout);
    ASSERT_EQ(m_node.Control("fault delay 200 count=1"), "ok\n");
    cfg.timeout = 5000ms;
    auto patient = snmp::Session::Open(cfg, lastError);
    ASSERT_TRUE(patient) << lastError;
    auto late = patient->Request(snmp::PduType::Get, ask);
    EXPECT_TRUE(late.answered);
    EXPECT_EQ(late.errorStatus, 0);
    EXPECT_EQ(m_node.Stop(), 0);
}

TEST_F(SimNodeTest, TrapFromTheControlChannelReachesAListener)
{
    StartNode();
    int lastError = 0;
    auto listener = snmp::TrapListener::Open({net::kLoopbackAddress, 0}, lastError);
    ASSERT_TRUE(listener) << lastError;
    std::string cmd = "trap 127.0.0.1:" + std::to_string(listener->Port()) +
                      " E1 6 17 4242 E2.1.4.2.1.1 INTEGER 9 E1.1.16.0 STRING \"6.0\" E2.1.4.2.1.3 COUNTER32 7";
    ASSERT_EQ(m_node.Control(cmd), "ok\n");
    snmp::ReceivedTrap got;
    ASSERT_EQ(listener->Wait(got, 5000ms), snmp::TrapListener::WaitResult::Trap);
    EXPECT_EQ(got.source.address, net::kLoopbackAddress);
    EXPECT_EQ(got.source.port, m_node.SnmpPort()) << "sent from the agent's own socket";
    EXPECT_EQ(got.community, "kestra");
    EXPECT_EQ(got.trap.enterprise, (snmp::Oid{1, 3, 6, 1, 4, 1, 1713, 1, 1, 1}));
    EXPECT_EQ(got.trap.genericTrap, 6);
    EXPECT_EQ(got.trap.specificTrap, 17);
    EXPECT_EQ(got.trap.timeStamp, 4242u);
    EXPECT_EQ(got.trap.agentAddress.octets, (std::array<std::uint8_t, 4>{127, 0, 0, 1}));
    ASSERT_EQ(got.trap.bindings.size(), 3u);
    EXPECT_EQ(got.trap.bindings[0].value, snmp::Value(snmp::Integer{9}));
    EXPECT_EQ(got.trap.bindings[1].value, snmp::Value(snmp::OctetString::FromText("6.0")));
    EXPECT_EQ(got.trap.bindings[2].value, snmp::Value(snmp::Counter32{7}));
    EXPECT_EQ(m_node.Stop(), 0);
}

TEST_F(SimNodeTest, StartUpScenarios)
{
    // silent: every request dropped, but seen
    StartNode({"--scenario", ScenarioDir() + "silent.scn"});
    auto silent = Snmp("snmpget", "harlowe", m_node.SnmpPort(), {kVersionOid});
    EXPECT_NE(silent.err.find("Timeout"), std::string::npos) << silent.err;
    EXPECT_EQ(m_node.Control("count"), "1\nok\n");
    EXPECT_EQ(m_node.Stop(), 0);

    // no version text: that one variable is noSuchName, the rest answers
    StartNode({"--scenario", ScenarioDir() + "no-version.scn"});
    auto none = Snmp("snmpget", "kestra", m_node.SnmpPort(), {kVersionOid});
    EXPECT_NE(none.err.find("(noSuchName)"), std::string::npos) << none.err;
    EXPECT_EQ(Snmp("snmpget", "kestra", m_node.SnmpPort(), {kSaveOid}).exitCode, 0);
    EXPECT_EQ(m_node.Stop(), 0);

    // the read-community SET is ignored under the switch
    StartNode({"--scenario", ScenarioDir() + "silent-read-set.scn"});
    auto quiet = Snmp("snmpset", "kestra", m_node.SnmpPort(), {kSaveOid, "i", "1"});
    EXPECT_NE(quiet.err.find("Timeout"), std::string::npos) << quiet.err;
    EXPECT_EQ(m_node.Stop(), 0);

    for (const char* v : {"5.1", "V5"}) {
        StartNode({"--scenario", ScenarioDir() + "version-" + v + ".scn"});
        auto r = Snmp("snmpget", "kestra", m_node.SnmpPort(), {kVersionOid});
        EXPECT_EQ(r.out, std::string(".") + kVersionOid + " \"" + v + "\"\n") << r.err;
        EXPECT_EQ(m_node.Stop(), 0);
    }
}

TEST_F(SimNodeTest, BadStartsEndWithAClearMessage)
{
    const std::string bad = std::string(::testing::TempDir()) + "/bad.scn";
    {
        std::ofstream out(bad);
        out << "# fine\nE1.1.1.0 INTEGER 1\nE1.1.2.0 IPADDRESS 300.1.1.1\n";
    }
    auto r = RunTool({SimBinary(), "--scenario", bad}, 10s, {"K71Q_PORTS=snmp=0"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find(bad + ":3: bad IpAddress"), std::string::npos) << r.err;

    auto ports = RunTool({SimBinary()}, 10s, {"K71Q_PORTS=snmp=x"});
    EXPECT_EQ(ports.exitCode, 1);
    EXPECT_NE(ports.err.find("K71Q_PORTS"), std::string::npos) << ports.err;

    auto option = RunTool({SimBinary(), "--frobnicate"}, 10s);
    EXPECT_EQ(option.exitCode, 2);
    EXPECT_NE(option.err.find("--scenario"), std::string::npos) << "usage shown";

    auto help = RunTool({SimBinary(), "--help"}, 10s);
    EXPECT_EQ(help.exitCode, 0);
    for (const char* opt : {"--scenario", "--ready", "--control", "--read-community", "--write-community"})
        EXPECT_NE(help.out.find(opt), std::string::npos) << opt;
}

TEST_F(SimNodeTest, ControlSocketIsPrivateAndGoesAtExit)
{
    StartNode();
    struct stat st{};
    ASSERT_EQ(::stat(m_node.ControlPath().c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 077, 0u);
    // a runaway line gets an error and the connection ends, the node lives on
    std::string huge(70000, 'a');
    EXPECT_EQ(m_node.Control(huge).rfind("error line longer", 0), 0u);
    EXPECT_EQ(m_node.Control("ping"), "ok\n");
    const std::string path = m_node.ControlPath();
    EXPECT_EQ(m_node.Stop(), 0);
    EXPECT_NE(::stat(path.c_str(), &st), 0);
}

TEST_F(SimNodeTest, CardTypeSetAtAnEmptyPositionCreatesTheCard)
{
    StartNode();
    const int port = m_node.SnmpPort();
    const std::string type = "1.3.6.1.4.1.1713.1.1.1.3.1.1.6.1.6";
    // an unknown type code creates nothing
    auto bad = Snmp("snmpset", "harlowe", port, {type, "i", "33"});
    EXPECT_NE(bad.err.find("(noSuchName)"), std::string::npos) << bad.err;
    EXPECT_NE(Snmp("snmpget", "kestra", port, {type}).err.find("(noSuchName)"), std::string::npos);

    auto set = Snmp("snmpset", "harlowe", port, {type, "i", "15"});
    ASSERT_EQ(set.exitCode, 0) << set.err;
    // the card and its two CAP ports (interface indexes 1061, 1062) exist now
    auto get = Snmp("snmpget", "kestra", port,
                    {type, "1.3.6.1.4.1.1713.1.1.1.3.1.1.7.1.6", "1.3.6.1.4.1.1713.1.1.1.4.2.2.1.1.1.1062"});
    EXPECT_EQ(get.exitCode, 0) << get.err;
    EXPECT_EQ(get.out, "." + type + " 15\n.1.3.6.1.4.1.1713.1.1.1.3.1.1.7.1.6 15\n.1.3.6.1.4.1.1713.1.1.1.4.2.2.1.1.1.1062 0\n");
    EXPECT_NE(Snmp("snmpget", "kestra", port, {"1.3.6.1.4.1.1713.1.1.1.4.2.2.1.1.1.1063"}).err.find("(noSuchName)"),
              std::string::npos);

    // an existing card only changes its configured type
    auto change = Snmp("snmpset", "harlowe", port, {type, "i", "16"});
    EXPECT_EQ(change.exitCode, 0) << change.err;
    EXPECT_EQ(Snmp("snmpget", "kestra", port, {"1.3.6.1.4.1.1713.1.1.1.3.1.1.7.1.6"}).out,
              ".1.3.6.1.4.1.1713.1.1.1.3.1.1.7.1.6 15\n");
    EXPECT_EQ(m_node.Stop(), 0);
}

// The IDSL port 1051 of the default rack: its channel rows, and the test
// attributes of every port family as the pages set them.
TEST_F(SimNodeTest, IdslChannelsAndTestAttributesAsNetSnmpSeesThem)
{
    StartNode();
    const int port = m_node.SnmpPort();
    const std::string e1 = "1.3.6.1.4.1.1713.1.1.1.";
    auto column = [&](int col) {
        auto walk = Snmp("snmpwalk", "kestra", port, {e1 + "4.2.5.1.1.2.1." + std::to_string(col) + ".1051"});
        EXPECT_EQ(walk.exitCode, 0) << walk.err;
        std::vector<int> values;
        std::istringstream lines(walk.out);
        // ".oid value" lines
        for (std::string line; std::getline(lines, line);)
            if (line.rfind('.', 0) == 0)
                values.push_back(std::stoi(line.substr(line.rfind(' ') + 1)));
        return values;
    };
    const auto vcis = column(2);
    ASSERT_EQ(vcis.size(), 8u);
    EXPECT_EQ(std::set<int>(vcis.begin(), vcis.end()).size(), 8u);
    const auto status = column(6);
    ASSERT_EQ(status.size(), 8u);
    EXPECT_NE(std::count(status.begin(), status.end(), 1), 0);
    EXPECT_NE(std::count(status.begin(), status.end(), 1), 8);
    EXPECT_EQ(column(4).at(4), 4);  // channel 5: FRF.5 one-to-one

    // Mode, duration and command of the DS3 trunk, the MLA, a DSL port with its
    // element address, and the CAP2 line table.
    std::vector<std::string> set;
    for (const char* oid : {"4.2.1.1.1.8.211", "4.2.1.1.1.9.211", "4.2.1.1.1.10.211", "4.2.6.1.1.9.91",
                            "4.2.6.1.1.10.91", "4.2.6.1.1.11.91", "4.2.5.1.1.1.1.25.1051", "4.2.5.1.1.1.1.26.1051",
                            "4.2.5.1.1.1.1.27.1051", "4.2.5.1.1.1.1.30.1051", "4.2.2.1.1.23.1011",
                            "4.2.2.1.1.24.1011", "4.2.2.1.1.25.1011"})
        set.insert(set.end(), {e1 + oid, "i", "2"});
    auto r = Snmp("snmpset", "harlowe", port, set);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(m_node.IntValue(e1 + "4.2.2.1.1.25.1011"), 2);
    EXPECT_EQ(m_node.IntValue(e1 + "4.2.1.1.1.10.211"), 2);
    EXPECT_EQ(m_node.Stop(), 0);
}

TEST_F(SimNodeTest, TrapDestinationColumnsNeedTheirEntryOrItsRowStatusInTheSameSet)
{
    StartNode();
    const int port = m_node.SnmpPort();
    const std::string entry = "1.3.6.1.4.1.1713.1.1.2.1.2.3.1.";
    // entry 3 is absent: its community alone is refused and stored nowhere
    auto alone = Snmp("snmpset", "harlowe", port, {entry + "4.3", "s", "monitor"});
    EXPECT_NE(alone.err.find("(noSuchName)"), std::string::npos) << alone.err;
    EXPECT_NE(Snmp("snmpget", "kestra", port, {entry + "4.3"}).err.find("(noSuchName)"), std::string::npos);

    // with its row status in the same SET the entry comes with every column, active
    auto create = Snmp("snmpset", "harlowe", port,
                       {entry + "4.3", "s", "monitor", entry + "3.3", "a", "192.0.2.7", entry + "5.3", "i", "2",
                        entry + "2.3", "i", "4"});
    ASSERT_EQ(create.exitCode, 0) << create.err;
    auto row = Snmp("snmpget", "kestra", port, {entry + "1.3", entry + "2.3", entry + "3.3", entry + "4.3", entry + "5.3"});
    EXPECT_EQ(row.out, "." + entry + "1.3 3\n." + entry + "2.3 1\n." + entry + "3.3 192.0.2.7\n." + entry +
                           "4.3 \"monitor\"\n." + entry + "5.3 2\n")
        << row.err;

    // the row status alone creates an entry (a restore writes column by column); 6 deletes it
    ASSERT_EQ(Snmp("snmpset", "harlowe", port, {entry + "2.4", "i", "1"}).exitCode, 0);
    EXPECT_EQ(Snmp("snmpset", "harlowe", port, {entry + "4.4", "s", "later"}).exitCode, 0);
    EXPECT_EQ(Snmp("snmpget", "kestra", port, {entry + "1.4", entry + "4.4"}).out,
              "." + entry + "1.4 4\n." + entry + "4.4 \"later\"\n");
    ASSERT_EQ(Snmp("snmpset", "harlowe", port, {entry + "2.4", "i", "6"}).exitCode, 0);
    EXPECT_NE(Snmp("snmpget", "kestra", port, {entry + "1.4"}).err.find("(noSuchName)"), std::string::npos);
    // entry 21 is none of the node's
    EXPECT_NE(Snmp("snmpset", "harlowe", port, {entry + "2.21", "i", "4"}).err.find("(noSuchName)"), std::string::npos);
    EXPECT_EQ(m_node.Stop(), 0);
}

// A connection created as the terminal creates it (the row status alone, then
// its columns with the administrative state) is in service at once and counts
// its cells from 0; one a restore writes cell by cell gets its counts too;
// deleting a connection takes its counts with it.
TEST_F(SimNodeTest, NewConnectionRowIsInServiceWithItsCellCounts)
{
    StartNode();
    const int port = m_node.SnmpPort();
    const std::string row = "1.3.6.1.4.1.1713.1.1.1.6.2.2.1.";
    const std::string counts = "1.3.6.1.4.1.1713.1.1.1.6.2.4.1.";
    ASSERT_EQ(Snmp("snmpset", "harlowe", port, {row + "14.1", "i", "4"}).exitCode, 0);
    std::vector<std::string> columns;
    for (auto [column, value] : {std::pair{"2", "1011"}, {"3", "0"}, {"4", "40"}, {"5", "211"}, {"6", "1"},
                                 {"7", "120"}, {"12", "2"}, {"8", "1"}, {"15", "1"}})
        columns.insert(columns.end(), {row + column + ".1", "i", value});
    ASSERT_EQ(Snmp("snmpset", "harlowe", port, columns).exitCode, 0);
    // operational, administrative, availability; ingress and egress cells
    auto get = Snmp("snmpget", "kestra", port, {row + "11.1", row + "12.1", row + "13.1", counts + "1.1", counts + "2.1"});
    EXPECT_EQ(get.out, "." + row + "11.1 1\n." + row + "12.1 2\n." + row + "13.1 1\n." + counts + "1.1 0\n." + counts +
                           "2.1 0\n")
        << get.err;

    ASSERT_EQ(Snmp("snmpset", "harlowe", port, {row + "2.2", "i", "1012"}).exitCode, 0);
    EXPECT_EQ(Snmp("snmpget", "kestra", port, {row + "11.2", row + "13.2", counts + "1.2"}).out,
              "." + row + "11.2 1\n." + row + "13.2 1\n." + counts + "1.2 0\n");

    ASSERT_EQ(Snmp("snmpset", "harlowe", port, {row + "14.1", "i", "6"}).exitCode, 0);
    EXPECT_NE(Snmp("snmpget", "kestra", port, {counts + "1.1"}).err.find("(noSuchName)"), std::string::npos);
    EXPECT_EQ(m_node.Stop(), 0);
}

// A held answer leaves only when the control channel releases it; the node
// answers other requests meanwhile.
TEST_F(SimNodeTest, HeldAnswerLeavesOnRelease)
{
    StartNode();
    ASSERT_EQ(m_node.Control(std::string("fault hold prefix=") + kVersionOid + " count=1"), "ok\n");
    std::error_code ec;
    auto manager = net::UdpSocket::Bind({net::kLoopbackAddress, 0}, ec);
    ASSERT_TRUE(manager) << ec.message();
    const net::Endpoint node{net::kLoopbackAddress, static_cast<std::uint16_t>(m_node.SnmpPort())};
    auto ask = [&](std::int32_t id) {
        snmp::Message m;
        m.community = "kestra";
        m.pdu = snmp::Pdu{snmp::PduType::Get, id, 0, 0, {{*snmp::ParseOid(kVersionOid), snmp::Null{}}}};
        return manager->SendTo(snmp::EncodeMessage(m), node, ec);
    };
    std::vector<std::uint8_t> buffer(snmp::kMaxMessageSize);
    // The id and value of the next answer within a bound; id 0 when none came.
    auto answer = [&](std::chrono::milliseconds within) -> std::pair<std::int32_t, snmp::Value> {
        const net::Datagram d = manager->ReceiveFrom(buffer, within, ec);
        if (d.status != net::IoStatus::Ok) return {0, snmp::Null{}};
        auto decoded = snmp::DecodeMessage(std::span<const std::uint8_t>(buffer.data(), d.size));
        const auto* pdu = decoded.ok() ? std::get_if<snmp::Pdu>(&decoded.message.pdu) : nullptr;
        if (!pdu || pdu->bindings.size() != 1) return {-1, snmp::Null{}};
        return {pdu->requestId, pdu->bindings[0].value};
    };
    const snmp::Value version = snmp::OctetString::FromText("6.0");

    ASSERT_TRUE(ask(41)) << ec.message();
    // Once the log shows the request, an answer not held would already be on
    // this socket: the node answers before it reads its control channel again.
    ASSERT_TRUE(WaitUntil([&] { return m_node.LogLines("get").size() == 1; }, 20000)) << m_node.Control("log");
    EXPECT_EQ(answer(0ms).first, 0) << "answered while held";
    ASSERT_TRUE(ask(42)) << ec.message();
    EXPECT_EQ(answer(20s), std::make_pair(42, version)) << "the hold took one request only";

    EXPECT_EQ(m_node.Control("release"), "1\nok\n");
    EXPECT_EQ(answer(20s), std::make_pair(41, version));
    EXPECT_EQ(m_node.Control("release"), "0\nok\n");
    EXPECT_EQ(m_node.Stop(), 0);
}
