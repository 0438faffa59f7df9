/*
 * Fills and clears the per-port tables of a simulated card. PutPortRows asks IdsFor for the id
 * list of a card type and port, Expand turns that list into numbers, and PortColumn maps each
 * number to a table column. The starting value and access of a row then follow from the id group
 * it belongs to. RemovePortRows works by column ranges instead, without knowing which card type
 * was there, so a new column in PortColumn has to be covered by a delete loop too. The state kept
 * between calls is the per-thread cache inside In.
 */
#include "sim/PortRows.h"

#include "node/NodeTypes.h"

#include <array>
#include <charconv>
#include <set>
#include <string_view>
#include <vector>

namespace k71q::sim {

namespace {

// The branch that ParseOid expands from "E1"; Under appends the table arcs to it.
const Oid kE1 = {1, 3, 6, 1, 4, 1, 1713, 1, 1, 1};

// The ids the terminal reads for each port type (settings, then actual values).
constexpr std::string_view kDs3Ids =
    "12008, 12009, 12010, 12001-12007, 24002, 24003, 24008, 24009, 24005, 24006, 24011, 24012, 24014, 24015, 24029, "
    "24030, 24023, 24024, 24032, 24033, 24020, 24021, 24026, 24027, 24017, 24018, 12012, 10018, 10020, 10019";
// Differs from the DS3 list by 12013-12019 and six ids from 24041 to 24048. PutPortRows compares a
// port's list with this one to recognise E3, so its text must stay different from the other lists.
constexpr std::string_view kE3Ids =
    "12008, 12009, 12010, 12001-12007, 24002, 24003, 24008, 24009, 24005, 24006, 24011, 24012, 24014, 24015, 24029, "
    "24030, 24023, 24024, 24032, 24033, 24020, 24021, 24026, 24027, 24041, 24042, 24017, 24018, 24044, 24045, 24047, "
    "24048, 10018, 12012-12019, 10020, 10019";
constexpr std::string_view kOc3TrunkIds =
    "13001-13011, 13020-13024, 13030-13034, 13101-13118, 10018, 10020, 10019, 13014, 13015";
// Lacks the trace ids 13020-13024 and 13030-13034 of the trunk list, so these cards get no rows in
// the two trace tables.
constexpr std::string_view kOc3OtherIds =
    "13001, 13002, 13003, 13006, 13008-13011, 13101-13118, 10018, 10020, 10019, 13014, 13015";
constexpr std::string_view kCap4Ids =
    "14001-14013, 14077, 14079, 14081, 14078, 14080, 14082, 14014, 14025-14027, 16001-16014, 16025-16027, 14028, "
    "14051-14054, 14029, 14030, 14032, 14045, 14046, 14049, 14050, 16028, 16029, 16036, "
    "15004, 15001, 15003, 15301-15303, 15312-15314, 15601-15605, 15607, 15608, 15610-15613, 15621, 15622, 15008, "
    "15007, 15006, 15304, 15005, 15606, 15617-15619, 15609, 15624, 15615, 15310, 15311, 15614, 15306, 17001, 17003, "
    "17307-17309, 17008, 17007, 17301, 17004, 17005, 15634";
constexpr std::string_view kDmt4Ids =
    "14001-14013, 14077, 14079, 14081, 14078, 14080, 14082, 14014, 14025-14027, 16001-16014, 16025-16027, 14028, "
    "14051-14054, 14029, 14031, 14032, 14045, 14046, 14043, 14044, 14035, 14036, 16034, 16035, 14049, 14050, 16028, "
    "16036, 16031, 14047, 14048, 14041, 14038, 14033, 14034, 14037, 14039, 14040, 14042, 16032, 16033, "
    "15001, 15002, 15012, 15301-15303, 15312-15315, 15601-15605, 15607, 15608, 15610-15613, 15621, 15622, 15305, "
    "15009, 15306, 15307, 15005, 15004, 15606, 15616-15620, 15623, 15609, 15624, 15615, 15308-15311, 17001, 17002, "
    "17301, 17307-17310, 17304, 17010, 17305, 17006, 17005, 17004, 15634";
constexpr std::string_view kSdslIds =
    "14001, 14002, 14004, 14005, 14007-14010, 14012, 14013, 14077, 14078, 14025-14027, 16001-16014, 16025-16027, "
    "14028, 14051-14054, 14045, "
    "15004, 15001-15003, 15301-15303, 15314, 15601-15605, 15607, 15608, 15610-15613, 15617, 15618, 15621, 15622, 15634";
constexpr std::string_view kIdslIds =
    "14004, 14005, 14007-14010, 14012, 14013, 14077, 14078, 14025-14027, 14051-14054, 14030, 14055, 14028, "
    "15302, 15303, 15602, 15603, 15601, 15604, 15605, 15617, 15618, 15607, 15608, 15621, 15622, 15009, 15304, 15610, "
    "15614, 17305, 15611-15613, 15634";
constexpr std::string_view kDmt4fIds =
    "14001-14013, 14077, 14079, 14081, 14078, 14080, 14082, 14014, 14025-14028, 14083-14089, 16037-16041, "
    "16001-16014, 16025-16027, 14051-14054, 14029, 14031, 14032, 14045, 14046, 14043, 14044, 14035, 14036, 16034, "
    "16035, 14049, 14050, 16028, 16036, 16031, 14047, 14048, 14041, 14038, 14033, 14034, 14037, 14039, 14040, 14042, "
    "16032, 16033, "
    "15001-15003, 15012, 15301-15303, 15312-15315, 15601-15605, 15607, 15608, 15610-15613, 15621, 15622, 15305, "
    "15307, 15005, 15004, 15606, 15616-15620, 15623, 15609, 15624, 15615, 15308-15311, 17001, 17003, 17002, 17301, "
    "17307-17310, 17304, 17010, 17305, 17006, 17005, 17004, 15634, 15316";
constexpr std::string_view kDs1E1Ids =
    "14025-14027, 14057, 14056, 14058, 14004, 14005, 14047, 14007-14010, 14048, 14012, 14013, 14051-14054, 14060, "
    "14059, 14061, 14062, 14069, 14068, 14070, 14071, 14064, 14063, 14065-14067, 14073, 14072, 14074-14076, 10020, "
    "10019, "
    "15301, 15604, 15605, 15616-15618, 15620, 15625-15633, 15607, 15608, 15621, 15622, 15611-15613, 15634";
constexpr std::string_view kImuxIds =
    "14025-14027, 14057, 14056, 14004, 14005, 14007-14010, 14012, 14013, 14051-14054, 10020, 10019, "
    "15301, 15602, 15603, 15010, 15011, 15604, 15605, 15617, 15618, 15607, 15608, 15621, 15622, 15601, 15611-15613, "
    "15634";

// Error and event counters of the line tables (Counter32).
constexpr std::string_view kCounterIds =
    "15302, 15303, 15308-15311, 15601-15610, 15614-15633";
// Trace texts (OCTET STRING); the received ones are read-only.
constexpr std::string_view kTraceIds = "12017-12019, 13022-13024, 13032-13034";
// Each of these also stands in kTraceIds, since PutPortRows consults this list only after that one
// has matched.
constexpr std::string_view kReceivedTraceIds = "12019, 13024, 13034";

// What a node holds in its settings until someone sets them: every setting
// that a page offers as radio buttons or a list holds one of its codes.
struct SettingDefault {
    std::uint32_t id;
    std::int32_t value;
};
constexpr SettingDefault kSettingDefaults[] = {
    {12001, 1},                // DS3 line type: Direct Mapping CBit
    {12004, 1},                // timing: Loop
    {12005, 1},                // line build out: Low
    {12006, 2},                // cell scrambling: Enable
    {12007, 2},                // HEC coset: Enable
    {12008, kTestModeLine},
    {12013, 1},                // E3 receive equalization: Low
    {12016, 2},                // E3 trail trace: Disable
    {13001, 1},                // facility type: SONET
    {13002, 1}, {13003, 1}, {13004, 1},  // LCD, PLM and TIM handling: Enable
    {13005, 1},                // RDI mode: Default
    {13006, 1},                // timing option: Loop
    {13010, kTestModeLine},
    {13020, 2}, {13030, 2},    // Section and Path traces: Disable
    {13021, 16}, {13031, 16},  // trace sizes
    {14001, 1},                // RADSL mode None; on SDSL the startup mode Fixed
    {14025, kTestModeLine},
    {14028, 1},                // alarms reported
    {14033, 1}, {14034, 1}, {14037, 1}, {14038, 1}, {14039, 1}, {14040, 1}, {14042, 1},  // DMT options: Enable
    {14055, 1},                // IDSL mode: 2B+D bonded
    {14056, 1},                // DS1 line type: ESF
    {14057, 1},                // transmit clock source: Loop
    {14088, 1}, {14089, 1},    // DMT4F operation mode and advanced config: Auto
    {16001, 1},                // ATUR RADSL mode: None
    {16032, 1}, {16033, 1},    // ATUR FEC and interleave: Enable
};
// Used for 12001 in place of the table's value, because DS3 and E3 ports share that id.
constexpr std::int32_t kE3LineType = 5;  // Direct Mapping G804
constexpr std::int32_t kAddressingNni = 2;

// The E3 case has to come before the loop, whose entry for 12001 holds the DS3 value and would be
// returned first. An id without an entry starts at 0.
std::int32_t SettingDefaultOf(std::uint32_t id, bool e3)
{
    if (id == 12001 && e3)
        return kE3LineType;
    for (const auto& setting : kSettingDefaults)
        if (setting.id == id)
            return setting.value;
    return 0;
}

// Turns "12008, 12001-12003" into 12008, 12001, 12002, 12003, in list order. Items must be plain
// numbers or ascending ranges, since the results of from_chars are not looked at; a range that
// runs backwards adds nothing.
std::vector<std::uint32_t> Expand(std::string_view list)
{
    std::vector<std::uint32_t> out;
    std::size_t pos = 0;
    while (pos < list.size()) {
        std::size_t end = list.find(',', pos);
        std::string_view item = list.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
        // Moves past the comma at once; after the last item pos reaches the end and the loop
        // stops.
        pos = end == std::string_view::npos ? list.size() : end + 1;
        while (!item.empty() && item.front() == ' ')
            item.remove_prefix(1);
        std::uint32_t first = 0, last = 0;
        auto dash = item.find('-');
        std::from_chars(item.data(), item.data() + (dash == std::string_view::npos ? item.size() : dash), first);
        // A single number is handled as a range of one.
        last = first;
        if (dash != std::string_view::npos)
            std::from_chars(item.data() + dash + 1, item.data() + item.size(), last);
        for (std::uint32_t id = first; id <= last; ++id)
            out.push_back(id);
    }
    return out;
}

// Expands a list on its first use in a thread and answers later calls from the stored set. The key
// is the address of the text and not its content, so pass only lists that outlive the thread, such
// as the constants above. Being thread_local, the cache needs no lock.
bool In(std::string_view list, std::uint32_t id)
{
    static thread_local std::vector<std::pair<const char*, std::set<std::uint32_t>>> cache;
    for (auto& [key, ids] : cache)
        if (key == list.data())
            return ids.count(id) != 0;
    auto ids = Expand(list);
    cache.emplace_back(list.data(), std::set<std::uint32_t>(ids.begin(), ids.end()));
    return cache.back().second.count(id) != 0;
}

// Port table arcs after E1 and the column, without the instance; the DS3/E3
// trunk table is the only one indexed through the active trunk.
bool PortColumn(std::uint32_t id, std::vector<std::uint32_t>& arcs, bool& trunkMapped)
{
    // The last three digits of the id. In some tables they are the column as they stand, in others
    // an offset is taken off: 15604 gives 604 and then column 4.
    const std::uint32_t item = id % 1000;
    trunkMapped = false;
    // The trunk table's columns 1 to 49 are spread over several id groups. Here 12001-12010 give 1
    // to 10, 12011 and 12012 give 35 and 36, 12013-12019 give 43 to 49, and 12020 and 12021 give
    // 33 and 34.
    if (id >= 12001 && id <= 12021) {
        trunkMapped = true;
        std::uint32_t col = 0;
        if (id <= 12010)
            col = item;
        else if (id == 12011 || id == 12012)
            col = id == 12011 ? 35 : 36;
        else if (id <= 12019)
            col = 43 + (id - 12013);
        else
            col = id == 12020 ? 33 : 34;
        arcs = {4, 2, 1, 1, 1, col};
        return true;
    }
    // Every third id belongs to the same run of columns: 24002, 24005 and so on up to 24032 give
    // 11 to 21.
    if (id >= 24002 && id <= 24033 && (id - 24002) % 3 == 0) {
        trunkMapped = true;
        arcs = {4, 2, 1, 1, 1, 11 + (id - 24002) / 3};
        return true;
    }
    // The ids one higher fill the next run, so 24003 to 24033 give 22 to 32.
    if (id >= 24003 && id <= 24033 && (id - 24003) % 3 == 0) {
        trunkMapped = true;
        arcs = {4, 2, 1, 1, 1, 22 + (id - 24003) / 3};
        return true;
    }
    if (id == 24041 || id == 24044 || id == 24047 || id == 24042 || id == 24045 || id == 24048) {
        trunkMapped = true;
        // Two runs are interleaved here and told apart by the remainder of the id. 24041, 24044
        // and 24047 leave 2 and give 37, 38 and 39; 24042, 24045 and 24048 leave 0 and give 40, 41
        // and 42.
        const std::uint32_t col = (id % 3 == 2) ? 37 + (id - 24041) / 3 : 40 + (id - 24042) / 3;
        arcs = {4, 2, 1, 1, 1, col};
        return true;
    }
    // Seven DSL tables follow, numbered 1 to 7 by their fifth arc. Their widest columns set the
    // limits of the delete loops: 89 for table 1 in RemoveCard of sim/Scenario.cpp, and 41 for the
    // other six in RemovePortRows.
    if (id >= 14001 && id <= 14089) { arcs = {4, 2, 5, 1, 1, 1, 1, item}; return true; }
    if (id >= 15001 && id <= 15012) { arcs = {4, 2, 5, 1, 2, 1, 1, item}; return true; }
    if (id >= 15301 && id <= 15316) { arcs = {4, 2, 5, 1, 3, 1, 1, item - 300}; return true; }
    if (id >= 15601 && id <= 15634) { arcs = {4, 2, 5, 1, 4, 1, 1, item - 600}; return true; }
    if (id >= 16001 && id <= 16041) { arcs = {4, 2, 5, 1, 5, 1, 1, item}; return true; }
    if (id >= 17001 && id <= 17010) { arcs = {4, 2, 5, 1, 6, 1, 1, item}; return true; }
    if (id >= 17301 && id <= 17310) { arcs = {4, 2, 5, 1, 7, 1, 1, item - 300}; return true; }
    // In these four tables the offsets bring each group back to column 1: 13101 gives 101 - 100,
    // 13020 gives 20 - 19 and 13030 gives 30 - 29.
    if (id >= 13001 && id <= 13015) { arcs = {4, 2, 6, 1, 1, item}; return true; }
    if (id >= 13101 && id <= 13118) { arcs = {4, 2, 6, 2, 1, item - 100}; return true; }
    if (id >= 13020 && id <= 13024) { arcs = {4, 2, 6, 3, 1, 1, item - 19}; return true; }
    if (id >= 13030 && id <= 13034) { arcs = {4, 2, 6, 3, 2, 1, item - 29}; return true; }
    return false;
}

// A type without a list gives an empty view, which Expand turns into no ids, so PutPortRows writes
// nothing for it.
std::string_view IdsFor(int type, int port)
{
    using namespace k71q::node;
    switch (type) {
    case kCardDs3t: case kCardLsmt3: case kCardMlat3: case kCardDs3l: case kCardDs3t2: return kDs3Ids;
    case kCardE3l: case kCardMlae3: case kCardLsme3: return kE3Ids;
    case kCardOc3t: case kCardOc3t2: return kOc3TrunkIds;
    case kCardMla: case kCardLsm: case kCardLsm2: case kCardMla2: case kCardOc3l: return kOc3OtherIds;
    case kCardCap4: return kCap4Ids;
    case kCardDmt4: return kDmt4Ids;
    case kCardSdsl: return kSdslIds;
    case kCardIdsl: return kIdslIds;
    case kCardDmt4f: return kDmt4fIds;
    // Port 1 of the T1/E1 cards is the IMUX port.
    case kCardMlat1: case kCardLsmt1: case kCardMlae1: case kCardLsme1: return port == 1 ? kImuxIds : kDs1E1Ids;
    default: return {};
    }
}

Oid Under(const std::vector<std::uint32_t>& arcs)
{
    Oid oid = kE1;
    oid.insert(oid.end(), arcs.begin(), arcs.end());
    return oid;
}

} // namespace

// Writes through Put, so rows already present are replaced. ports must stay below 10, because the
// port is the last decimal digit of the index and a tenth port would carry into the slot digits.
// With ports 0 nothing is written.
void PutPortRows(MibStore& mib, int shelf, int slot, int type, int ports)
{
    // The card table counts shelves from 0, while the parameter starts at 1.
    const auto s = static_cast<std::uint32_t>(shelf - 1);
    const auto c = static_cast<std::uint32_t>(slot);
    bool cardColumns = false;
    for (int p = 1; p <= ports; ++p) {
        const std::string_view ids = IdsFor(type, p);
        const bool e3 = ids == kE3Ids;
        // Shelf 2, slot 3, port 4 gives (100 + 3) * 10 + 4 = 1034.
        const auto ifIndex = static_cast<std::uint32_t>(((shelf - 1) * 100 + slot) * 10 + p);
        // Both trunk slots answer through the active trunk, slot 21.
        const auto trunkIndex = (shelf == 1 && (slot == 7 || slot == 8)) ? static_cast<std::uint32_t>(210 + p) : ifIndex;
        for (std::uint32_t id : Expand(ids)) {
            // These ids stand for columns of the card, not of a port. Any one of them brings all
            // three card rows, which are written once after the loop however many ports there are.
            if (id >= 10018 && id <= 10020) {
                cardColumns = true;
                continue;
            }
            std::vector<std::uint32_t> arcs;
            bool trunkMapped = false;
            if (!PortColumn(id, arcs, trunkMapped))
                continue;
            // Only the DS3/E3 trunk table takes the shared index. For port 1 in slot 7 of the
            // control shelf its rows lie at 211, while rows of other tables lie at 71. A DS3 or E3
            // card written to slot 8 later therefore replaces the rows at 211.
            arcs.push_back(trunkMapped ? trunkIndex : ifIndex);
            Entry entry;
            // The order of these tests matters. 17006 and the counter ids lie inside the ranges
            // tested further down and would become plain integers there.
            if (In(kTraceIds, id)) {
                entry = Entry{Value::Text(""), In(kReceivedTraceIds, id) ? Access::ReadOnly : Access::ReadWrite};
            } else if (id == 17006) {
                entry = Entry{Value::Text("ATUR-" + std::to_string(ifIndex)), Access::ReadOnly};  // ATU-R serial number
            } else if (In(kCounterIds, id)) {
                entry = Entry{Value{ValueType::Counter32, 0, {}, {}}, Access::ReadOnly};
            } else if ((id >= 15001 && id <= 15634) || (id >= 17001 && id <= 17310)) {
                entry = Entry{Value::Int(0), Access::ReadOnly};
            } else {
                // What no earlier test claimed counts as a setting and can be written.
                entry = Entry{Value::Int(SettingDefaultOf(id, e3)), Access::ReadWrite};
            }
            mib.Put(Under(arcs), std::move(entry));
        }
    }
    // Columns 32 to 34 lie within the 35 that RemoveCard in sim/Scenario.cpp deletes for the
    // position.
    if (cardColumns) {
        // Addressing mode (32), egress (33) and ingress (34) starvation of the card.
        for (std::uint32_t column : {32u, 33u, 34u})
            mib.Put(Under({3, 1, 1, column, s, c}), Entry{Value::Int(column == 32 ? kAddressingNni : 0), Access::ReadWrite});
    }
}

// These rows are one arc deeper than the port rows, since the channel number follows ifIndex. Each
// channel gets six columns.
void PutIdslChannelRows(MibStore& mib, std::uint32_t ifIndex, int port)
{
    struct ChannelRow {
        std::int32_t mapping, interworking, network, status;
    };
    // Mapping 18003, inter-working 18004, network inter-working 18005, status 18006 (1 valid).
    constexpr std::array<ChannelRow, 8> kRows{{
        {1, 1, 1, 1}, {2, 2, 2, 1}, {3, 3, 1, 2}, {1, 6, 2, 1},
        {2, 4, 1, 1}, {3, 1, 2, 2}, {1, 2, 1, 2}, {2, 3, 2, 1},
    }};
    for (std::uint32_t ch = 1; ch <= 8; ++ch) {
        const ChannelRow& row = kRows[ch - 1];
        // Eight VCIs per port, starting at 32, keep the ports apart: port 1 has 32 to 39 and port
        // 2 has 40 to 47. The order of the values is the order of the columns written below.
        const std::int32_t values[] = {
            static_cast<std::int32_t>(ch),                         // 18001 channel number
            32 + 8 * (port - 1) + static_cast<std::int32_t>(ch - 1), // 18002 PVC VCI
            row.mapping, row.interworking, row.network, row.status,
        };
        for (std::uint32_t column = 1; column <= 6; ++column)
            mib.Put(Under({4, 2, 5, 1, 1, 2, 1, column, ifIndex, ch}),
                    Entry{Value::Int(values[column - 1]), Access::ReadWrite});
    }
}

// Tries each port digit from 1 to 9, because the former card's port count is not known here;
// removing an absent row does nothing. The DSL line table (fifth arc 1) and the card columns 32 to
// 34 are left to the caller: RemoveCard in sim/Scenario.cpp deletes both.
void RemovePortRows(MibStore& mib, int shelf, int slot)
{
    for (std::uint32_t p = 1; p <= 9; ++p) {
        const auto ifIndex = static_cast<std::uint32_t>(((shelf - 1) * 100 + slot) * 10) + p;
        // The active trunk's row at 21x stays: the other trunk slot shares it.
        for (std::uint32_t column = 1; column <= 49; ++column)
            mib.Remove(Under({4, 2, 1, 1, 1, column, ifIndex}));
        // Table 5 is the widest with 41 columns, and the same bound serves the narrower ones.
        for (std::uint32_t table = 2; table <= 7; ++table)
            for (std::uint32_t column = 1; column <= 41; ++column)
                mib.Remove(Under({4, 2, 5, 1, table, 1, 1, column, ifIndex}));
        // The second of these tables needs all 18 columns; the first ends at 15.
        for (std::uint32_t column = 1; column <= 18; ++column) {
            mib.Remove(Under({4, 2, 6, 1, 1, column, ifIndex}));
            mib.Remove(Under({4, 2, 6, 2, 1, column, ifIndex}));
        }
        for (std::uint32_t column = 1; column <= 5; ++column) {
            mib.Remove(Under({4, 2, 6, 3, 1, 1, column, ifIndex}));
            mib.Remove(Under({4, 2, 6, 3, 2, 1, column, ifIndex}));
        }
    }
}

} // namespace k71q::sim
