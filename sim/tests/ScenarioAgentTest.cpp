// The scenario parser, the rack shorthands and the agent's SNMPv1 rules,
// without sockets.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>

#include "platform/snmp/Ber.h"
#include "sim/Agent.h"
#include "sim/Control.h"
#include "sim/DefaultScenario.h"
#include "sim/Faults.h"
#include "sim/Scenario.h"

using namespace k71q;
using namespace k71q::sim;

namespace {

// Text that does not parse records a test failure and yields an empty Oid, so the test goes on
// instead of dereferencing an empty optional. The prefix E1 stands for 1.3.6.1.4.1.1713.1.1.1, and
// the tests use both spellings for the same row.
Oid O(const char* text)
{
    auto oid = ParseOid(text);
    EXPECT_TRUE(oid) << text;
    return oid ? *oid : Oid{};
}

// The name t.scn is what the expected error messages begin with, so changing it here breaks
// MalformedLinesNameFileAndLine.
Scenario Load(const std::string& text)
{
    Scenario s;
    LoadScenarioText(text, "t.scn", ".", s);
    return s;
}

// Text that loads without an error gives "(no error)", which matches none of the expected
// messages, so a malformed line that is accepted shows up as a failure. Exceptions other than
// ScenarioError pass through.
std::string LoadError(const std::string& text)
{
    try {
        Load(text);
    } catch (const ScenarioError& e) {
        return e.what();
    }
    return "(no error)";
}

// The fixed request id 77 lets a test check that the response carries the id of its request.
snmp::Message Request(snmp::PduType type, const std::string& community, std::vector<snmp::VarBind> bindings)
{
    snmp::Message m;
    m.community = community;
    snmp::Pdu p;
    p.type = type;
    p.requestId = 77;
    p.bindings = std::move(bindings);
    m.pdu = p;
    return m;
}

snmp::VarBind Null(const char* oid)
{
    return {O(oid), snmp::Null{}};
}

// The optional is dereferenced unchecked, so it must hold a message. The result points into m,
// which has to live as long as the reference is used.
const snmp::Pdu& PduOf(const std::optional<snmp::Message>& m)
{
    return std::get<snmp::Pdu>(m->pdu);
}

const char* kFixture = R"(
1.3.6.1.2.1.1.5.0 STRING "node"
E1.1.9.0  INTEGER 2
E1.1.16.0 STRING "6.0" read-only
E1.1.2.0  IPADDRESS 10.0.0.1 rw
E1.1.20.0 x "00 ff 1A"
)";

} // namespace

TEST(Scenario, LinesGiveTypedValuesAndAccess)
{
    Scenario s = Load(std::string(kFixture) + "E1.1.21.0 TIMETICKS 4294967295\nE1.1.22.0 o E1.3\n# comment\n  \n");
    // Five fixture rows and the two added here; the comment line and the blank line add none.
    ASSERT_EQ(s.mib.Size(), 7u);
    // The fixture writes this row with E1 and the lookup spells the OID out, so the match also
    // proves that the short form is expanded.
    EXPECT_EQ(s.mib.Find(O("1.3.6.1.4.1.1713.1.1.1.1.16.0"))->value, Value::Text("6.0"));
    EXPECT_EQ(s.mib.Find(O("1.3.6.1.4.1.1713.1.1.1.1.16.0"))->access, Access::ReadOnly);
    EXPECT_EQ(s.mib.Find(O("1.3.6.1.4.1.1713.1.1.1.1.9.0"))->access, Access::ReadWrite);
    EXPECT_EQ(s.mib.Find(O("E1.1.2.0"))->value.bytes, (std::vector<std::uint8_t>{10, 0, 0, 1}));
    EXPECT_EQ(s.mib.Find(O("E1.1.20.0"))->value.bytes, (std::vector<std::uint8_t>{0x00, 0xff, 0x1a}));
    // The largest unsigned 32-bit value must come back as a positive number, which a signed 32-bit
    // field could not hold.
    EXPECT_EQ(s.mib.Find(O("E1.1.21.0"))->value.number, 4294967295);
    EXPECT_EQ(s.mib.Find(O("E1.1.22.0"))->value.oid, O("1.3.6.1.4.1.1713.1.1.1.3"));
}

TEST(Scenario, MalformedLinesNameFileAndLine)
{
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {"E1.1.1.0 INTEGER", "t.scn:1: expected: OID"},
        {"\n\nE1.1.1.0 INTEGER 2147483648", "t.scn:3: bad INTEGER"},
        {"E1.1.1.0 COUNTER32 -1", "t.scn:1: bad COUNTER32"},
        {"E1.1.1.0 FLOAT 1", "t.scn:1: unknown type"},
        {"1.3.6.x.1 INTEGER 1", "t.scn:1: bad OID"},
        {"1.3.6. INTEGER 1", "t.scn:1:"},
        {"5.1 INTEGER 1", "t.scn:1: OID \"5.1\" cannot be encoded"},
        {"E1.1.1.0 IPADDRESS 10.0.0.256", "t.scn:1: bad IpAddress"},
        {"E1.1.1.0 IPADDRESS 10.0.0", "t.scn:1: bad IpAddress"},
        {"E1.1.1.0 HEX abc", "t.scn:1: hex string"},
        {"E1.1.1.0 STRING \"open", "t.scn:1: unterminated quote"},
        {"E1.1.1.0 INTEGER 1 writable", "t.scn:1: unknown access"},
        {"%card LCS1 26 CAP2", "t.scn:1: line shelf slots are 1 to 25"},
        {"%card MCS 2 NMP", "t.scn:1: control shelf slots are 3 to 20"},
        {"%card LCS13 1 CAP2", "t.scn:1: unknown shelf"},
        {"%card LCS1 1 CAP9", "t.scn:1: unknown card type"},
        {"%card LCS1 1 CAP2 colour=red", "t.scn:1: unknown option"},
        {"%card LCS1 1 CAP2 admin=x", "t.scn:1: option admin needs an integer"},
        {"%envalarm 5-2", "t.scn:1: bad alarm row range"},
        {"%queues", "t.scn:1: expected: %queues IFINDEX"},
        {"%queues 1011 2", "t.scn:1: expected: %queues IFINDEX"},
        {"%queues x1", "t.scn:1: expected: %queues IFINDEX"},
        {"%bogus", "t.scn:1: unknown directive"},
        {"%remove E1.9", "t.scn:1: %remove: nothing"},
        {"%include /nonexistent/x.scn", "t.scn:1: in included file: /nonexistent/x.scn:0: cannot read"},
    };
    // The expected text has to occur somewhere in the message, so a case may give just the part
    // that matters.
    for (const auto& c : cases)
        EXPECT_NE(LoadError(c.text).find(c.error), std::string::npos) << c.text << " -> " << LoadError(c.text);
}

TEST(Scenario, IncludeOverlayAndRemove)
{
    auto dir = std::string(::testing::TempDir());
    {
        // Both streams live in this inner block so that they are flushed and closed before the
        // loader opens the files.
        std::ofstream base(dir + "/base.scn");
        base << kFixture;
        std::ofstream loop(dir + "/loop.scn");
        loop << "%include loop.scn\n";
    }
    Scenario s;
    // The lines work in order: the include brings "6.0", the next line replaces it with "5.1", and
    // %remove takes away the whole subtree below its OID, here the one system row. The dir
    // argument is where base.scn is looked up.
    LoadScenarioText("%include base.scn\nE1.1.16.0 STRING \"5.1\" read-only\n%remove 1.3.6.1.2.1.1\n", "o.scn", dir, s);
    EXPECT_EQ(s.mib.Find(O("E1.1.16.0"))->value, Value::Text("5.1"));
    EXPECT_EQ(s.mib.Find(O("1.3.6.1.2.1.1.5.0")), nullptr);
    EXPECT_NE(s.mib.Find(O("E1.1.9.0")), nullptr);

    Scenario l;
    try {
        // The file includes itself, so loading ends only because the nesting depth is limited; the
        // limit must surface as a ScenarioError.
        LoadScenarioFile(dir + "/loop.scn", l);
        FAIL() << "endless include accepted";
    } catch (const ScenarioError& e) {
        EXPECT_NE(std::string(e.what()).find("nested too deeply"), std::string::npos) << e.what();
    }
}

// OIDs below are worked out by hand from the node's MIB layout.
TEST(Scenario, CardShorthandWritesCardAndPortRows)
{
    // The option conf=1 changes just the configured type: column 6 of the CAP2 row becomes 1 while
    // column 7 keeps the card's own type, 15.
    Scenario s = Load("%card LCS2 5 CAP2 conf=1\n%card MCS 15 DS3L\n%card MCS 3 NMP\n%card LCS3 1 IDSL\n");
    const auto& mib = s.mib;
    // card row of line shelf 2 (shelf number 3, instance 2), slot 5
    EXPECT_EQ(mib.Find(O("1.3.6.1.4.1.1713.1.1.1.3.1.1.6.2.5"))->value, Value::Int(1));   // configured type
    EXPECT_EQ(mib.Find(O("1.3.6.1.4.1.1713.1.1.1.3.1.1.7.2.5"))->value, Value::Int(15));  // actual type
    EXPECT_EQ(mib.Find(O("1.3.6.1.4.1.1713.1.1.1.3.1.1.10.2.5"))->value, Value::Int(0));  // conditions
    // its two CAP ports: interface index ((3-1)*100+5)*10+p
    EXPECT_NE(mib.Find(O("1.3.6.1.4.1.1713.1.1.1.4.1.1.1.5.2051")), nullptr);
    EXPECT_NE(mib.Find(O("1.3.6.1.4.1.1713.1.1.1.4.1.1.1.8.2052")), nullptr);
    // Port 1 is ((3-1)*100+5)*10+1 = 2051, so 2053 would be a third port, which this card does not
    // have.
    EXPECT_EQ(mib.Find(O("1.3.6.1.4.1.1713.1.1.1.4.1.1.1.5.2053")), nullptr);
    EXPECT_EQ(mib.Find(O("1.3.6.1.4.1.1713.1.1.1.4.2.2.1.1.41.2052"))->value, Value::Int(1)); // Trap Disable
    // MLA7 on the control shelf: slot 15, its one port 151
    EXPECT_EQ(mib.Find(O("1.3.6.1.4.1.1713.1.1.1.3.1.1.6.0.15"))->value, Value::Int(28));
    // The control shelf counts as shelf 1 in the same formula: ((1-1)*100+15)*10+1 = 151.
    EXPECT_NE(mib.Find(O("1.3.6.1.4.1.1713.1.1.1.4.1.1.1.7.151")), nullptr);
    // NMP cards carry no port rows
    EXPECT_NE(mib.Find(O("1.3.6.1.4.1.1713.1.1.1.3.1.1.6.0.3")), nullptr);
    // Index 31 is what port 1 of slot 3 would have.
    EXPECT_EQ(mib.Find(O("1.3.6.1.4.1.1713.1.1.1.4.1.1.1.5.31")), nullptr);
    // IDSL port 8 of LCS3 slot 1 (index 3018): DSL column 28 and channel 8
    EXPECT_NE(mib.Find(O("1.3.6.1.4.1.1713.1.1.1.4.2.5.1.1.1.1.28.3018")), nullptr);
    // Channel rows are indexed by port and channel, and their column 1 repeats the channel number.
    EXPECT_EQ(mib.Find(O("1.3.6.1.4.1.1713.1.1.1.4.2.5.1.1.2.1.1.3018.8"))->value, Value::Int(8));
    // its settings, actual values and error counters by type and access
    const struct {
        const char* oid;
        ValueType type;
        Access access;
    } rows[] = {
        {"E1.4.2.5.1.1.1.1.28.3018", ValueType::Integer, Access::ReadWrite},    // 14028 alarm reporting
        {"E1.4.2.5.1.4.1.1.34.3018", ValueType::Integer, Access::ReadOnly},     // 15634 failure status
        {"E1.4.2.5.1.3.1.1.2.3018", ValueType::Counter32, Access::ReadOnly},    // 15302
        {"E1.4.2.5.1.4.1.1.1.3018", ValueType::Counter32, Access::ReadOnly},    // 15601
        {"E1.4.2.5.1.4.1.1.21.3018", ValueType::Counter32, Access::ReadOnly},   // 15621
    };
    for (const auto& row : rows) {
        const Entry* e = mib.Find(O(row.oid));
        // An assertion that ends the test is needed here because the next lines dereference the
        // entry.
        ASSERT_NE(e, nullptr) << row.oid;
        EXPECT_EQ(e->value.type, row.type) << row.oid;
        EXPECT_EQ(e->access, row.access) << row.oid;
    }
}

TEST(Scenario, CardOverCardAndNoCardLeaveNoStaleRows)
{
    // The second card on a slot must first clear what the first one wrote. Overwriting alone would
    // leave ports 1053 to 1058 and the DSL and channel rows of the eight-port card behind.
    Scenario s = Load("%card LCS1 5 IDSL\n%card LCS1 5 CAP2\n%card MCS 9 MLA\n%nocard MCS 9\n");
    // IDSL had 8 ports (1051-1058) and channel rows; the CAP2 has 2 and no DSL rows
    EXPECT_NE(s.mib.Find(O("E1.4.1.1.1.5.1052")), nullptr);
    EXPECT_EQ(s.mib.Find(O("E1.4.1.1.1.5.1053")), nullptr);
    EXPECT_EQ(s.mib.Find(O("E1.4.2.5.1.1.1.1.28.1051")), nullptr);
    EXPECT_EQ(s.mib.Find(O("E1.4.2.5.1.1.2.1.1.1051.1")), nullptr);
    EXPECT_EQ(s.mib.Find(O("E1.3.1.1.7.1.5"))->value, Value::Int(15));
    // nothing of MLA1 is left
    for (const auto& [oid, entry] : s.mib.All()) {
        // E1 has ten arcs and the card table adds 3.1.1 and a column, so the shelf is arc 14 and
        // the slot arc 15, counted from 0, in an OID of 16 arcs. Shelf 0 with slot 9 is the card
        // just removed.
        EXPECT_FALSE(HasPrefix(oid, O("E1.3")) && oid.size() == 16 && oid[14] == 0 && oid[15] == 9) << FormatOid(oid);
        // 91 is the interface index of slot 9, port 1.
        EXPECT_FALSE(HasPrefix(oid, O("E1.4.1.1.1")) && oid.back() == 91) << FormatOid(oid);
    }
    // Slot 21 is one past the end, which shows that %nocard keeps the same slot range as %card.
    EXPECT_NE(LoadError("%nocard MCS 21").find("t.scn:1: control shelf slots"), std::string::npos);
}

TEST(Scenario, DefaultRackHoldsWhatTheTerminalReads)
{
    Scenario s;
    LoadScenarioText(DefaultScenarioText(), "default", ".", s);
    const auto& mib = s.mib;
    // A missing row gives -999, so it fails the comparison with a readable value instead of
    // dereferencing null.
    auto intAt = [&](const char* oid) {
        const Entry* e = mib.Find(O(oid));
        return e ? e->value.number : -999;
    };
    EXPECT_EQ(mib.Find(O("1.3.6.1.4.1.1713.1.1.1.1.16.0"))->value, Value::Text("6.0"));
    // control shelf: NMP 3-4, MCP 5-6, DS3T 7-8, MLA 9-20 with DS3L at slot 15
    for (int slot = 3; slot <= 20; ++slot) {
        std::string oid = "1.3.6.1.4.1.1713.1.1.1.3.1.1.6.0." + std::to_string(slot);
        // The conditions are tried from left to right, so slots 3-4 give 4, 5-6 give 3 and 7-8
        // give 5; slot 15 has to be picked out before the remaining slots fall through to 8.
        int want = slot <= 4 ? 4 : slot <= 6 ? 3 : slot <= 8 ? 5 : slot == 15 ? 28 : 8;
        EXPECT_EQ(intAt(oid.c_str()), want) << "slot " << slot;
    }
    // control shelf and line shelves 1-3 exist; LCS7 (behind the DS3L) and LCS4 do not
    EXPECT_EQ(intAt("1.3.6.1.4.1.1713.1.1.1.2.1.1.2.0"), 1);
    EXPECT_EQ(intAt("1.3.6.1.4.1.1713.1.1.1.2.1.1.2.1"), 1);
    EXPECT_EQ(mib.Find(O("1.3.6.1.4.1.1713.1.1.1.2.1.1.2.7")), nullptr);
    EXPECT_EQ(mib.Find(O("1.3.6.1.4.1.1713.1.1.1.2.1.1.2.4")), nullptr);
    // line shelf 1: CAP2, DMT4, SDSL and IDSL cards and the LSM at position 24 (slot 25)
    EXPECT_EQ(intAt("1.3.6.1.4.1.1713.1.1.1.3.1.1.6.1.1"), 15);
    EXPECT_EQ(intAt("1.3.6.1.4.1.1713.1.1.1.3.1.1.6.1.3"), 18);
    EXPECT_EQ(intAt("1.3.6.1.4.1.1713.1.1.1.3.1.1.6.1.4"), 19);
    EXPECT_EQ(intAt("1.3.6.1.4.1.1713.1.1.1.3.1.1.6.1.5"), 26);
    EXPECT_EQ(intAt("1.3.6.1.4.1.1713.1.1.1.3.1.1.6.1.25"), 13);
    // the one existing card without a configured type
    EXPECT_EQ(intAt("1.3.6.1.4.1.1713.1.1.1.3.1.1.6.2.5"), 1);
    // an unconfigured position has no row
    EXPECT_EQ(mib.Find(O("1.3.6.1.4.1.1713.1.1.1.3.1.1.6.1.6")), nullptr);
}

TEST(Scenario, QueuesShorthandWritesSixDistinctQueueRows)
{
    Scenario s = Load("%queues 1011\n");
    // Two values of d times three of p make six queues, each with 11 columns in one table and 8 in
    // the other: 6 * 19 = 114 rows. As the loops below find each of them, the exact size rules out
    // extra rows.
    EXPECT_EQ(s.mib.Size(), 6u * 19u);
    std::set<std::int64_t> sizes;
    for (std::uint32_t d = 1; d <= 2; ++d) {
        for (std::uint32_t p = 1; p <= 3; ++p) {
            for (std::uint32_t c = 1; c <= 11; ++c) {
                Oid oid = O("1.3.6.1.4.1.1713.1.1.1.12.1.1");
                // The index follows the column as interface, d, p, so the first row looked up ends
                // in 1.1011.1.1.
                oid.insert(oid.end(), {c, 1011, d, p});
                EXPECT_NE(s.mib.Find(oid), nullptr) << c;
            }
            for (std::uint32_t c = 1; c <= 8; ++c) {
                Oid oid = O("1.3.6.1.4.1.1713.1.1.1.12.2.1");
                oid.insert(oid.end(), {c, 1011, d, p});
                EXPECT_NE(s.mib.Find(oid), nullptr) << c;
            }
            Oid size = O("1.3.6.1.4.1.1713.1.1.1.12.1.1.4.1011");
            size.insert(size.end(), {d, p});
            const Entry* e = s.mib.Find(size);
            ASSERT_TRUE(e);
            sizes.insert(e->value.number);
        }
    }
    // A set drops duplicates, so six elements mean that no two queues share a size.
    EXPECT_EQ(sizes.size(), 6u);
}

TEST(Scenario, StmVariantAndOverlaysLoadFromTheirFiles)
{
    // The scenario files are found through the environment variable K71Q_SOURCE_DIR. When it is
    // not set, the path starts at the root directory and the loads below depend on files being
    // there.
    const std::string dir = std::string(std::getenv("K71Q_SOURCE_DIR") ? std::getenv("K71Q_SOURCE_DIR") : "") + "/sim/scenarios/";
    Scenario stm;
    LoadScenarioFile(dir + "stm.scn", stm);
    EXPECT_EQ(stm.mib.Find(O("1.3.6.1.4.1.1713.1.1.1.2.1.1.2.0"))->value, Value::Int(4));
    EXPECT_EQ(stm.mib.Find(O("1.3.6.1.4.1.1713.1.1.1.3.1.1.6.0.3")), nullptr);
    EXPECT_EQ(stm.mib.Find(O("1.3.6.1.4.1.1713.1.1.1.3.1.1.6.0.7"))->value, Value::Int(6));

    struct Case {
        const char* file;
        const char* version; // nullptr: no version variable
    } cases[] = {{"version-6.0.scn", "6.0"}, {"version-5.1.scn", "5.1"}, {"version-4.0.scn", "4.0"},
                 {"version-3.5.scn", "3.5"}, {"version-V5.scn", "V5"},   {"no-version.scn", nullptr}};
    for (const auto& c : cases) {
        Scenario s;
        LoadScenarioFile(dir + c.file, s);
        // The row is looked up once and may be null: no-version.scn must leave it out altogether,
        // while the other files must hold exactly their version text.
        const Entry* e = s.mib.Find(O("1.3.6.1.4.1.1713.1.1.1.1.16.0"));
        if (c.version)
            EXPECT_TRUE(e && e->value == Value::Text(c.version)) << c.file;
        else
            EXPECT_EQ(e, nullptr) << c.file;
        // A variant must bring a whole rack with it and not just its version row.
        EXPECT_GT(s.mib.Size(), 1000u) << c.file;
    }
    Scenario silent;
    LoadScenarioFile(dir + "silent.scn", silent);
    EXPECT_TRUE(silent.switches.silent);
    Scenario readSet;
    LoadScenarioFile(dir + "silent-read-set.scn", readSet);
    EXPECT_TRUE(readSet.switches.silentReadCommunitySet);
    // The two switches are separate: silence towards a SET with the read community must not turn
    // on full silence.
    EXPECT_FALSE(readSet.switches.silent);
}

TEST(Agent, GetFailsWholePduAtTheFirstMissingBinding)
{
    Agent agent(Load(kFixture), {});
    auto ok = agent.Handle(Request(snmp::PduType::Get, "kestra", {Null("E1.1.16.0"), Null("E1.1.9.0")}));
    ASSERT_TRUE(ok);
    EXPECT_EQ(PduOf(ok).errorStatus, 0);
    EXPECT_EQ(PduOf(ok).requestId, 77);
    EXPECT_EQ(PduOf(ok).type, snmp::PduType::Response);
    EXPECT_EQ(PduOf(ok).bindings[0].value, snmp::Value(snmp::OctetString::FromText("6.0")));
    EXPECT_EQ(PduOf(ok).bindings[1].value, snmp::Value(snmp::Integer{2}));

    // The third name lacks its instance .0 and so names no row. The fourth is missing too, but the
    // error index counts from 1 and reports the first failure, 3.
    auto bad = agent.Handle(
        Request(snmp::PduType::Get, "kestra", {Null("E1.1.16.0"), Null("E1.1.9.0"), Null("E1.1.9"), Null("E1.1.99.0")}));
    ASSERT_TRUE(bad);
    EXPECT_EQ(PduOf(bad).errorStatus, snmp::kNoSuchName);
    EXPECT_EQ(PduOf(bad).errorIndex, 3);
    // the request's bindings come back unchanged
    EXPECT_EQ(PduOf(bad).bindings[0].value, snmp::Value(snmp::Null{}));
}

TEST(Agent, GetNextWalksInOrderAndEndsWithNoSuchName)
{
    Agent agent(Load(kFixture), {});
    std::vector<Oid> walked;
    // Starting above every row, each answer's name becomes the next request's name. Five rows and
    // the final noSuchName take six requests; the guard of 20 stops the loop should the agent fail
    // to advance.
    Oid at = O("1.3");
    for (int guard = 0; guard < 20; ++guard) {
        auto r = agent.Handle(Request(snmp::PduType::GetNext, "harlowe", {{at, snmp::Null{}}}));
        ASSERT_TRUE(r);
        if (PduOf(r).errorStatus != 0) {
            EXPECT_EQ(PduOf(r).errorStatus, snmp::kNoSuchName);
            EXPECT_EQ(PduOf(r).errorIndex, 1);
            break;
        }
        at = PduOf(r).bindings[0].name;
        walked.push_back(at);
    }
    std::vector<Oid> want = {O("1.3.6.1.2.1.1.5.0"), O("E1.1.2.0"), O("E1.1.9.0"), O("E1.1.16.0"), O("E1.1.20.0")};
    EXPECT_EQ(walked, want); // 1.1.9 before 1.1.16: arcs compare as numbers
}

// With the default communities, "harlowe" may read and write and "kestra" may only read. A new
// agent is built after each change of a switch.
TEST(Agent, CommunitiesDecideWhoIsAnswered)
{
    Scenario s = Load(kFixture);
    Agent agent(s, {});
    auto set = [&](const char* community) {
        return agent.Handle(Request(snmp::PduType::Set, community, {{O("E1.1.9.0"), snmp::Integer{1}}}));
    };
    // A SET with the read community is answered with noSuchName at index 1 and stores nothing,
    // whereas an unknown or empty community gets no answer at all.
    auto readSet = set("kestra");
    ASSERT_TRUE(readSet);
    EXPECT_EQ(PduOf(readSet).errorStatus, snmp::kNoSuchName);
    EXPECT_EQ(PduOf(readSet).errorIndex, 1);
    EXPECT_EQ(agent.Mib().Find(O("E1.1.9.0"))->value, Value::Int(2));

    EXPECT_FALSE(set("public"));
    EXPECT_FALSE(agent.Handle(Request(snmp::PduType::Get, "", {Null("E1.1.9.0")})));

    // This switch silences the refused SET alone; a GET with the same community must still be
    // answered.
    s.switches.silentReadCommunitySet = true;
    Agent quiet(s, {});
    EXPECT_FALSE(quiet.Handle(Request(snmp::PduType::Set, "kestra", {{O("E1.1.9.0"), snmp::Integer{1}}})));
    EXPECT_TRUE(quiet.Handle(Request(snmp::PduType::Get, "kestra", {Null("E1.1.9.0")})));

    // Communities passed to the agent replace the defaults, so "kestra" is unknown here, and the
    // write community w0 may read as well.
    Agent other(s, Communities{"r0", "w0"});
    EXPECT_FALSE(other.Handle(Request(snmp::PduType::Get, "kestra", {Null("E1.1.9.0")})));
    EXPECT_TRUE(other.Handle(Request(snmp::PduType::Get, "w0", {Null("E1.1.9.0")})));

    // Full silence wins even over a community that is otherwise accepted.
    s.switches.silent = true;
    Agent silent(s, {});
    EXPECT_FALSE(silent.Handle(Request(snmp::PduType::Get, "harlowe", {Null("E1.1.9.0")})));
}

TEST(Agent, SetIsAllOrNothing)
{
    Agent agent(Load(kFixture), {});
    auto set = [&](std::vector<snmp::VarBind> b) { return agent.Handle(Request(snmp::PduType::Set, "harlowe", std::move(b))); };
    struct Case {
        snmp::VarBind second;
        std::int32_t status;
    } cases[] = {
        {{O("E1.1.16.0"), snmp::OctetString::FromText("7.0")}, snmp::kNoSuchName}, // read-only
        {{O("E1.1.77.0"), snmp::Integer{1}}, snmp::kNoSuchName},                   // absent
        {{O("E1.1.2.0"), snmp::OctetString::FromText("10.0.0.2")}, snmp::kBadValue}, // wrong type
        {{O("E1.1.2.0"), snmp::Null{}}, snmp::kBadValue},
    };
    for (const auto& c : cases) {
        auto r = set({{O("E1.1.9.0"), snmp::Integer{1}}, c.second});
        ASSERT_TRUE(r);
        EXPECT_EQ(PduOf(r).errorStatus, c.status) << FormatOid(c.second.name);
        EXPECT_EQ(PduOf(r).errorIndex, 2);
        EXPECT_EQ(agent.Mib().Find(O("E1.1.9.0"))->value, Value::Int(2)) << "first binding stored";
    }
    // The same two rows accept a SET once the address comes as an IpAddress and not as text, so
    // the refusals above were due to the second binding alone.
    auto ok = set({{O("E1.1.9.0"), snmp::Integer{1}}, {O("E1.1.2.0"), snmp::IpAddress{{10, 1, 2, 3}}}});
    ASSERT_TRUE(ok);
    EXPECT_EQ(PduOf(ok).errorStatus, 0);
    EXPECT_EQ(PduOf(ok).bindings[1].value, snmp::Value(snmp::IpAddress{{10, 1, 2, 3}}));
    EXPECT_EQ(agent.Mib().Find(O("E1.1.9.0"))->value, Value::Int(1));
    EXPECT_EQ(agent.Mib().Find(O("E1.1.2.0"))->value.bytes, (std::vector<std::uint8_t>{10, 1, 2, 3}));
}

TEST(Agent, SetHooksRefuseOrActByLongestPrefix)
{
    Agent agent(Load(kFixture), {});
    int applied = 0;
    // A hook is a check and an action; null in place of the check means that this hook refuses
    // nothing.
    agent.Hooks().Add(O("E1.1"), {nullptr, [&](const Oid&, const Value&, MibStore&) { ++applied; }});
    // the save command accepts only 1 and 2, and a save clears the configuration name
    agent.Hooks().Add(O("E1.1.9"),
                      {[](const Oid&, const Value& v, const MibStore&) {
                           return v.number == 1 || v.number == 2 ? snmp::kNoError : snmp::kBadValue;
                       },
                       [](const Oid&, const Value&, MibStore& mib) {
                           // The action writes straight into the store, so it can change a row
                           // that a SET from outside could not, as it is read-only.
                           mib.Put(O("E1.1.16.0"), {Value::Text("saved"), Access::ReadOnly});
                       }});
    // The address binding passes, but the check for E1.1.9 refuses 9. The count staying 0 shows
    // that no action runs until all the checks have passed.
    auto r = agent.Handle(Request(snmp::PduType::Set, "harlowe",
                                  {{O("E1.1.2.0"), snmp::IpAddress{{1, 1, 1, 1}}}, {O("E1.1.9.0"), snmp::Integer{9}}}));
    EXPECT_EQ(PduOf(r).errorStatus, snmp::kBadValue);
    EXPECT_EQ(PduOf(r).errorIndex, 2);
    EXPECT_EQ(applied, 0);
    r = agent.Handle(Request(snmp::PduType::Set, "harlowe", {{O("E1.1.9.0"), snmp::Integer{1}}}));
    EXPECT_EQ(PduOf(r).errorStatus, 0);
    EXPECT_EQ(agent.Mib().Find(O("E1.1.16.0"))->value, Value::Text("saved"));
    EXPECT_EQ(applied, 0) << "only the longest prefix's hook runs";
}

TEST(Faults, PrefixAndCountSelectRequests)
{
    FaultTable t;
    // The members are kind, argument, prefix and count. This fault takes one request that has a
    // binding under E1.3; the delay below has an empty prefix and takes two requests of whatever
    // kind.
    t.Add({FaultKind::GenErr, 2, O("E1.3"), 1});
    t.Add({FaultKind::Delay, 50, {}, 2});
    snmp::Pdu card;
    card.bindings = {Null("E1.1.1.0"), Null("E1.3.1.1.6.0.3")};
    snmp::Pdu node;
    node.bindings = {Null("E1.1.1.0")};
    // The node request has nothing under E1.3, so it falls through to the delay and leaves it one
    // use. The first card request takes the earlier error fault and uses it up, the second takes
    // the last delay, and a used-up fault leaves the table.
    EXPECT_EQ(t.Take(node)->kind, FaultKind::Delay);
    EXPECT_EQ(t.Take(card)->kind, FaultKind::GenErr);
    EXPECT_EQ(t.Take(card)->kind, FaultKind::Delay);
    EXPECT_FALSE(t.Take(card));
    EXPECT_TRUE(t.All().empty());
}

TEST(Control, CommandsChangeTheNodeAndFaults)
{
    Agent agent(Load(kFixture), {});
    FaultTable faults;
    RequestLog log;
    std::vector<std::uint8_t> sent;
    net::Endpoint sentTo;
    ControlContext ctx{agent, faults, log, {}, "trapc"};
    // Takes the place of a real socket: the encoded trap and its destination are kept for the
    // checks below.
    ctx.sendTrap = [&](const net::Endpoint& to, const std::vector<std::uint8_t>& d, std::string&) {
        sent = d;
        sentTo = to;
        return true;
    };
    Controller c(ctx);
    bool quit = false;
    EXPECT_EQ(c.Execute("get E1.1.16.0", quit), "1.3.6.1.4.1.1713.1.1.1.1.16.0 STRING \"6.0\" read-only\nok\n");
    // The quotes escaped inside the string belong to the value, which is stored as 5 "x".
    EXPECT_EQ(c.Execute("set E1.1.16.0 STRING \"5 \\\"x\\\"\"", quit), "ok\n");
    EXPECT_EQ(agent.Mib().Find(O("E1.1.16.0"))->value, Value::Text("5 \"x\""));
    EXPECT_EQ(agent.Mib().Find(O("E1.1.16.0"))->access, Access::ReadOnly) << "access kept";
    EXPECT_EQ(c.Execute("set E1.1.30.0 GAUGE32 7 read-only", quit), "ok\n");
    EXPECT_EQ(c.Execute("remove E1.1", quit), "5\nok\n");
    EXPECT_EQ(c.Execute("fault generr 3 prefix=E1.3 count=2", quit), "ok\n");
    EXPECT_EQ(c.Execute("fault drop", quit), "ok\n");
    EXPECT_EQ(c.Execute("fault hold count=1", quit), "ok\n");
    // Faults are listed in the order they were added, with the prefix written out in full and
    // without the parts that were not given.
    EXPECT_EQ(c.Execute("faults", quit), "generr 3 prefix=1.3.6.1.4.1.1713.1.1.1.3 count=2\ndrop\nhold count=1\nok\n");
    EXPECT_EQ(c.Execute("fault clear", quit), "ok\n");
    EXPECT_TRUE(faults.All().empty());

    // The arguments are destination, enterprise, generic trap, specific trap and time stamp, then
    // a binding as OID, type and value; agent= sets the agent address. The captured bytes are
    // decoded again, so the encoding is tested too.
    EXPECT_EQ(c.Execute("trap 127.0.0.1:9162 E1 6 12 345 E1.13.1.0 INTEGER 4 agent=10.1.2.3", quit), "ok\n");
    EXPECT_EQ(sentTo.port, 9162);
    auto decoded = snmp::DecodeMessage(sent);
    ASSERT_TRUE(decoded.ok());
    EXPECT_EQ(decoded.message.community, "trapc");
    const auto& trap = std::get<snmp::TrapPdu>(decoded.message.pdu);
    EXPECT_EQ(trap.enterprise, O("1.3.6.1.4.1.1713.1.1.1"));
    EXPECT_EQ(trap.genericTrap, 6);
    EXPECT_EQ(trap.specificTrap, 12);
    EXPECT_EQ(trap.timeStamp, 345u);
    EXPECT_EQ(trap.agentAddress.octets, (std::array<std::uint8_t, 4>{10, 1, 2, 3}));
    ASSERT_EQ(trap.bindings.size(), 1u);
    EXPECT_EQ(trap.bindings[0].value, snmp::Value(snmp::Integer{4}));

    // every refusal is one "error" line and changes nothing
    for (const char* bad : {"", "get", "get 1.3.x", "set E1.1.1.0 INTEGER nine", "fault delay", "fault melt",
                            "fault drop count=0", "fault hold 500", "release 1", "trap 127.0.0.1:0 E1 6 1 0", "trap 9162 E1 7 1 0",
                            "trap 9162 E1 6 1 0 E1.1.1.0 INTEGER", "launch", "get \"\\x0a\""}) {
        std::string out = c.Execute(bad, quit);
        EXPECT_EQ(out.rfind("error ", 0), 0u) << bad;
        // The one newline must be the last character, so an error that quotes part of its input
        // still takes a single line.
        EXPECT_EQ(out.find('\n'), out.size() - 1) << bad;
    }
    // None of the refused commands may set the flag; the quit command alone does.
    EXPECT_FALSE(quit);
    c.Execute("quit", quit);
    EXPECT_TRUE(quit);
}
