// The racks hold, for every choice that a page shows as radio buttons or a
// combo box (and for the status lines beside them), a value that one of those
// choices names, as a node's own defaults would; checked with net-snmp's
// snmpget against the running program.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "testsupport/SimProcess.h"

using namespace k71q::testsupport;
using namespace std::chrono_literals;

namespace {

const std::string kE1 = ".1.3.6.1.4.1.1713.1.1.1.";

// One enumerated column (under E1, the instance follows) and the codes that
// its radio buttons, list entries or status texts name.
struct Enumerated {
    const char* name;
    const char* column;
    std::set<int> allowed;
};
using Columns = std::vector<Enumerated>;

const std::set<int> kEnableDisable = {1, 2};
const std::set<int> kOperational = {1, 2};                   // enabled, disabled
const std::set<int> kAvailability = {1, 2, 3, 4, 5, 6, 7};   // operable ... unknown
const std::set<int> kTestModes = {2, 3, 4, 5, 6, 7, 8, 9, 10, 11};  // the visible mode radios
const std::set<int> kIdslTestModes = {2, 3, 7, 8, 10, 12, 13, 14, 15, 16};

const Columns kNode = {{"MCP synchronization", "1.8", {1, 2}}};
const Columns kLineShelf = {{"LCS clock provisioning", "2.1.1.9", {1, 2, 3, 4}}};
const Columns kCard = {{"operational state", "3.1.1.11", kOperational},
                       {"administrative state", "3.1.1.12", {1, 2}},
                       {"availability", "3.1.1.13", kAvailability}};
const Columns kCellCard = {{"addressing mode (NNI, UNI)", "3.1.1.32", {2, 3}}};
const Columns kPort = {{"operational state", "4.1.1.1.6", kOperational},
                       {"administrative state", "4.1.1.1.7", {1, 2}},
                       {"availability", "4.1.1.1.8", kAvailability}};
// DS3 and E3 ports (trunk table, trunk-mapped index); the MLA family has no PLCP timing.
const Columns kDs3 = {{"DS3 line type", "4.2.1.1.1.1", {1, 2, 3, 4}}, {"line build out", "4.2.1.1.1.5", {1, 2}}};
const Columns kE3 = {{"E3 line type", "4.2.1.1.1.1", {5, 6, 7}},
                     {"receive equalization", "4.2.1.1.1.43", {1, 2, 3, 4}},
                     {"trail trace", "4.2.1.1.1.46", kEnableDisable}};
const Columns kDs3E3Common = {{"cell scrambling", "4.2.1.1.1.6", kEnableDisable},
                              {"HEC coset", "4.2.1.1.1.7", kEnableDisable},
                              {"test mode", "4.2.1.1.1.8", kTestModes}};
const Columns kTimingWithPlcp = {{"timing", "4.2.1.1.1.4", {1, 2, 3, 4}}};
const Columns kTimingOfMlaFamily = {{"timing", "4.2.1.1.1.4", {1, 2}}};
const Columns kOc3 = {{"facility type", "4.2.6.1.1.1", {1, 2}},
                      {"loss of cell delineation", "4.2.6.1.1.2", kEnableDisable},
                      {"payload label mismatch", "4.2.6.1.1.3", kEnableDisable},
                      {"timing option", "4.2.6.1.1.6", {1, 2, 3}},
                      {"test mode", "4.2.6.1.1.10", kTestModes}};
const Columns kOc3Trunk = {{"trace identifier mismatch", "4.2.6.1.1.4", kEnableDisable},
                           {"RDI mode", "4.2.6.1.1.5", {1, 2, 3}},
                           {"Section trace", "4.2.6.3.1.1.1", kEnableDisable},
                           {"Section trace size", "4.2.6.3.1.1.2", {16, 64}},
                           {"Path trace", "4.2.6.3.2.1.1", kEnableDisable},
                           {"Path trace size", "4.2.6.3.2.1.2", {16, 64}}};
const Columns kCap2 = {{"managed interface", "4.2.2.1.1.41", {1, 2}},
                       {"test mode", "4.2.2.1.1.23", kTestModes}};
const Columns kDslLine = {{"managed interface", "4.2.5.1.1.1.1.28", {1, 2}}};
// The DMT page's Enable/Disable pairs (DMT4, DMT4F).
const Columns kDmtOptions = {{"const margin improvement", "4.2.5.1.1.1.1.37", kEnableDisable},
                       {"trellis coding modulation", "4.2.5.1.1.1.1.39", kEnableDisable},
                       {"FDQ adaptation", "4.2.5.1.1.1.1.40", kEnableDisable},
                       {"RA fast path margin", "4.2.5.1.1.1.1.38", kEnableDisable},
                       {"forward error correction", "4.2.5.1.1.1.1.33", kEnableDisable},
                       {"ATUR FEC", "4.2.5.1.5.1.1.32", kEnableDisable},
                       {"interleave path", "4.2.5.1.1.1.1.34", kEnableDisable},
                       {"ATUR interleave", "4.2.5.1.5.1.1.33", kEnableDisable},
                       {"bitswap", "4.2.5.1.1.1.1.42", kEnableDisable}};
const Columns kDmt4f = {{"ATUC advanced config", "4.2.5.1.1.1.1.89", {1, 2}},
                        {"ATUC operation mode", "4.2.5.1.1.1.1.88", {1}}};
// The rates page's ATUC combo: RADSL mode on CAP4, DMT4 and DMT4F, startup mode on SDSL.
const Columns kRadsl = {{"RADSL mode ATUC", "4.2.5.1.1.1.1.1", {1, 2}}};
const Columns kSdsl = {{"startup mode (Fixed, EOC Fast)", "4.2.5.1.1.1.1.1", {1, 4, 5}}};
// The rates page's ATUR combo and the test page of those four.
const Columns kRatesAturAndTest = {{"RADSL mode ATUR", "4.2.5.1.5.1.1.1", {1, 2}},
                                   {"test mode", "4.2.5.1.1.1.1.25", kTestModes}};
const Columns kIdsl = {{"IDSL mode", "4.2.5.1.1.1.1.55", {1, 2, 3, 4}},
                       {"IDSL test mode", "4.2.5.1.1.1.1.25", kIdslTestModes}};
const Columns kIdslChannel = {{"channel mapping", "4.2.5.1.1.2.1.3", {1, 2, 3}},
                              {"inter-working function", "4.2.5.1.1.2.1.4", {1, 2, 3, 4, 5, 6}},
                              {"network inter-working", "4.2.5.1.1.2.1.5", kEnableDisable}};
// Every port of a T1/E1 card: the IMUX port and the DS1 or E1 lines.
const Columns kT1E1 = {{"DS1 line type (ESF, SF)", "4.2.5.1.1.1.1.56", {1, 2}},
                       {"transmit clock source", "4.2.5.1.1.1.1.57", {1, 2}},
                       {"test mode", "4.2.5.1.1.1.1.25", kTestModes}};

// The connection page's topology radios and the status page of a connection.
const Columns kConnection = {{"topology", "6.2.2.1.8", {1, 2, 3}},
                             {"operational state", "6.2.2.1.11", kOperational},
                             {"administrative state", "6.2.2.1.12", {1, 2}},
                             {"availability", "6.2.2.1.13", kAvailability}};
// The protection group page's radio groups and its status page.
const Columns kProtectionGroup = {{"switching mode", "7.1.1.1.4", {1, 2}},
                                  {"reversion mode", "7.1.1.1.5", {1, 2}},
                                  {"lockout", "7.1.1.1.6", {1, 2}},
                                  {"force switch", "7.1.1.1.7", {1, 2, 3}},
                                  {"manual switch", "7.1.1.1.8", {1, 2, 3}},
                                  {"clear", "7.1.1.1.9", {1, 2}},
                                  {"operational state", "7.1.1.1.11", kOperational},
                                  {"administrative state", "7.1.1.1.12", {1, 2}},
                                  {"availability", "7.1.1.1.13", kAvailability}};

// Interface indexes ((shelf - 1) * 100 + slot) * 10 + port of a card's ports.
std::vector<std::string> Ports(int shelfAndSlot, int count)
{
    std::vector<std::string> out;
    for (int p = 1; p <= count; ++p)
        out.push_back(std::to_string(shelfAndSlot * 10 + p));
    return out;
}

std::vector<std::string> Channels(const std::vector<std::string>& ports)
{
    std::vector<std::string> out;
    for (const auto& port : ports)
        for (int channel = 1; channel <= 8; ++channel)
            out.push_back(port + "." + std::to_string(channel));
    return out;
}

std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> lists)
{
    std::vector<std::string> out;
    for (const auto& list : lists)
        out.insert(out.end(), list.begin(), list.end());
    return out;
}

struct Expectation {
    std::string what;
    std::set<int> allowed;
};

// OID -> what it is and the codes allowed there.
void Add(std::map<std::string, Expectation>& into, const Columns& columns, const std::vector<std::string>& instances)
{
    for (const auto& column : columns)
        for (const auto& instance : instances)
            into[kE1 + column.column + "." + instance] = {column.name, column.allowed};
}

// The default rack: NMP 3-4, MCP 5-6, DS3T 7-8, MLA 9-20 with a DS3L at 15;
// LCS1-3 with their CAP2, DMT4, SDSL and IDSL cards and their LSMs.
std::map<std::string, Expectation> DefaultRack()
{
    const auto mlaOc3 = Join({Ports(9, 1), Ports(10, 1), Ports(11, 1), Ports(12, 1), Ports(13, 1), Ports(14, 1),
                              Ports(16, 1), Ports(17, 1), Ports(18, 1), Ports(19, 1), Ports(20, 1)});
    const auto lsms = Join({Ports(125, 1), Ports(225, 1), Ports(325, 1)});
    const auto cap2 = Join({Ports(101, 2), Ports(102, 2), Ports(205, 2)});
    const auto dmt4 = Join({Ports(103, 4), Ports(201, 4)});
    const auto sdsl = Join({Ports(104, 8), Ports(202, 8)});
    const auto idsl = Join({Ports(105, 8), Ports(301, 8)});
    const auto trunks = Join({Ports(7, 1), Ports(8, 1)});
    const auto ds3l = Ports(15, 1);

    std::vector<std::string> cards, cellCards;
    for (int slot = 3; slot <= 20; ++slot) {
        cards.push_back("0." + std::to_string(slot));
        if (slot >= 7)
            cellCards.push_back("0." + std::to_string(slot));
    }
    for (const char* card : {"1.1", "1.2", "1.3", "1.4", "1.5", "1.25", "2.1", "2.2", "2.5", "2.25", "3.1", "3.25"})
        cards.push_back(card);
    for (const char* lsm : {"1.25", "2.25", "3.25"})
        cellCards.push_back(lsm);

    std::map<std::string, Expectation> rack;
    Add(rack, kNode, {"0"});
    Add(rack, kLineShelf, {"1", "2", "3"});
    Add(rack, kCard, cards);
    Add(rack, kCellCard, cellCards);
    Add(rack, kPort, Join({trunks, mlaOc3, ds3l, lsms, cap2, dmt4, sdsl, idsl}));
    // both trunk slots answer through the active trunk, 211
    for (const auto* columns : {&kDs3, &kDs3E3Common})
        Add(rack, *columns, {"211", ds3l[0]});
    Add(rack, kTimingWithPlcp, {"211"});
    Add(rack, kTimingOfMlaFamily, ds3l);
    Add(rack, kOc3, Join({mlaOc3, lsms}));
    Add(rack, kCap2, cap2);
    Add(rack, kDslLine, Join({dmt4, sdsl, idsl}));
    Add(rack, kDmtOptions, dmt4);
    Add(rack, kRadsl, dmt4);
    Add(rack, kSdsl, sdsl);
    Add(rack, kRatesAturAndTest, Join({dmt4, sdsl}));
    Add(rack, kIdsl, idsl);
    Add(rack, kIdslChannel, Channels(idsl));
    return rack;
}

// The card types that only lines.scn brings, over the default rack.
std::map<std::string, Expectation> LinesOverlay()
{
    const auto oc3Trunk = Ports(7, 1);
    const auto e3 = Join({Ports(13, 1), Ports(225, 1)});  // MLAE3, LSME3
    const auto ds3 = Join({Ports(12, 1), Ports(125, 1)}); // MLAT3, LSMT3
    const auto cap4 = Ports(106, 4);
    const auto dmt4f = Ports(107, 4);

    std::map<std::string, Expectation> rack;
    Add(rack, kCellCard, {"0.7", "0.8", "0.10", "0.11", "0.12", "0.13", "0.14", "1.25", "2.25", "3.25", "4.25"});
    Add(rack, kOc3, Join({oc3Trunk, Ports(14, 1)}));  // OC3T2, OC3L
    Add(rack, kOc3Trunk, oc3Trunk);
    for (const auto* columns : {&kDs3, &kDs3E3Common, &kTimingWithPlcp})
        Add(rack, *columns, {"211"});                 // DS3T2
    Add(rack, kDs3, ds3);
    Add(rack, kE3, e3);
    Add(rack, kDs3E3Common, Join({ds3, e3}));
    Add(rack, kTimingOfMlaFamily, {ds3[0], e3[0]});
    Add(rack, kTimingWithPlcp, {ds3[1], e3[1]});
    Add(rack, kT1E1, Join({Ports(10, 5), Ports(11, 5), Ports(325, 5), Ports(425, 5)}));
    Add(rack, kRadsl, Join({cap4, dmt4f}));
    Add(rack, kRatesAturAndTest, Join({cap4, dmt4f}));
    Add(rack, kDslLine, Join({cap4, dmt4f}));
    Add(rack, kDmtOptions, {dmt4f.begin() + 1, dmt4f.end()});  // port 1 keeps no choice for the DMT page's tests
    Add(rack, kDmt4f, dmt4f);
    return rack;
}

// The connections overlay's six connections and the queues overlay's protection group.
std::map<std::string, Expectation> ConnectionsAndProtectionGroup()
{
    std::map<std::string, Expectation> rack;
    Add(rack, kConnection, {"2", "3", "4", "5", "6", "7"});
    Add(rack, kProtectionGroup, {"211"});
    return rack;
}

// Reads every OID of `rack` with snmpget, 40 to a GET as the terminal reads,
// and checks each value against its choices.
void ExpectEveryChoiceHeld(const std::vector<std::string>& scenarios, const std::map<std::string, Expectation>& rack)
{
    SimProcess node;
    std::string error;
    std::vector<std::string> args;
    for (const auto& scenario : scenarios)
        args.insert(args.end(), {"--scenario", ScenarioDir() + scenario});
    ASSERT_TRUE(node.Start(args, error)) << error;

    std::map<std::string, int> answered;
    std::vector<std::string> batch;
    auto flush = [&] {
        auto argv = SnmpArgs("snmpget", "kestra", node.SnmpPort());
        argv.insert(argv.begin() + 1, "-Cf");  // a missing variable fails the GET whole, as for the terminal
        argv.insert(argv.end(), batch.begin(), batch.end());
        const auto r = RunTool(argv, 20s, {"MIBS=", "MIBDIRS=/dev/null", "SNMPCONFPATH=/dev/null"});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        std::istringstream lines(r.out);
        for (std::string line; std::getline(lines, line);) {
            const auto blank = line.find(' ');
            if (blank != std::string::npos)
                answered[line.substr(0, blank)] = std::atoi(line.c_str() + blank + 1);
        }
        batch.clear();
    };
    for (const auto& [oid, expectation] : rack) {
        batch.push_back(oid);
        if (batch.size() == 40)
            flush();
    }
    if (!batch.empty())
        flush();

    for (const auto& [oid, expectation] : rack) {
        const auto it = answered.find(oid);
        if (it == answered.end())
            ADD_FAILURE() << expectation.what << " " << oid << ": no value";
        else
            EXPECT_TRUE(expectation.allowed.count(it->second)) << expectation.what << " " << oid << " = " << it->second;
    }
    EXPECT_EQ(node.Stop(), 0);
}

} // namespace

TEST(EnumeratedValuesTest, EveryChoiceAPageShowsOfTheDefaultRackHoldsOneOfItsCodes)
{
    ExpectEveryChoiceHeld({}, DefaultRack());  // the built-in rack
}

TEST(EnumeratedValuesTest, CardTypesOfTheLinesOverlayHoldOneOfTheirCodesToo)
{
    ExpectEveryChoiceHeld({"default.scn", "lines.scn"}, LinesOverlay());
}

TEST(EnumeratedValuesTest, ConnectionsAndTheProtectionGroupOfTheOverlaysHoldOneOfTheirCodes)
{
    ExpectEveryChoiceHeld({"default.scn", "connections.scn", "queues.scn"}, ConnectionsAndProtectionGroup());
}
