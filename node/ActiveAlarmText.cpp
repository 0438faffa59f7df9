/*
 * Turns one alarm's numbers into the texts of the alarm dialog. ReadAlarmValues() copies the
 * columns out of the row into a plain AlarmValues, and the formatting works from that copy alone,
 * without going back to the row. AlarmListCells() makes the fixed eight cells of the list, while
 * AlarmDetailRows() makes a list of named rows whose length depends on the resource type. Both
 * look names up through AlarmTableText() and name the shelf and slot through Place(), so an
 * unknown number shows as dashes in either view.
 */
#include "node/ActiveAlarmText.h"

#include "node/ActiveAlarm.h"
#include "node/TrapText.h"

namespace k71q::node {
namespace {

// Shown for a number without a name, and for a shelf, slot or port that does not apply.
constexpr std::string_view kNone = "---";

// The position in each of these tables is the number the node reports, so entries can't be
// reordered or dropped. The resource type cases in AlarmDetailRows() count the same way: 4 is
// "Port", 8 is "EnvAlm".
constexpr std::string_view kObjectTypes[] = {"NULL", "Node",   "Shelf",  "Card",  "Port",
                                             "VLnk", "Conn",   "PrtGrp", "EnvAlm", "Queue"};
constexpr std::string_view kAlarmSeverities[] = {"NULL", "Crit", "Major", "Minor", "None"};
constexpr std::string_view kAlarmCodes[] = {
    "NULL",  "FACTC", "EQPTST", "AIS",    "RDI",    "TRLOS",  "TRLOF", "TRLCD",  "PTAIS",  "PTRDI",  "PTDEG", "LNLOS", "LNLOF",
    "LNLCD", "DBFAIL", "COLTF", "SVCONG", "ENVALM", "TRPRSW", "TRLOP", "TRCID", "SIGLBL", "TRBER", "PTRATE", "PROV"};
// Runs parallel to kAlarmCodes, as both are indexed by the alarm type: type 5 is "TRLOS" in the
// list and "trunk LOS fault" in the detail. A new type needs an entry in both.
constexpr std::string_view kAlarmDescriptions[] = {"NULL",
                                                   "facility threshold crossing",
                                                   "equipment status",
                                                   "AIS",
                                                   "RDI",
                                                   "trunk LOS fault",
                                                   "trunk LOF fault",
                                                   "trunk LCD fault",
                                                   "port AIS fault",
                                                   "port RDI fault",
                                                   "port rate degrade",
                                                   "line LOS fault",
                                                   "line LOF fault",
                                                   "line LCD fault",
                                                   "db fail",
                                                   "connection on-line test fail",
                                                   "severe congestion level",
                                                   "environmental alarm",
                                                   "trunk protection switch",
                                                   "trunk LOP fault",
                                                   "trace ID mismatch",
                                                   "signal label mismatch",
                                                   "trunk BER fault",
                                                   "port error rate",
                                                   "bad provisioning"};
// As the dialog has always named them (entry 10 repeats "swDownloadFailed").
constexpr std::string_view kAlarmCardEvents[] = {
    "NULL",         "unknown",         "arrived",          "departed",     "reset",
    "swDownloadFailed", "swVerMismatch", "portTestFailed", "portSwFailed", "portSwFailReset",
    "swDownloadFailed", "portHwFailed",  "portHwFailReset", "portFailed",   "portFailReset"};

// Prints the same 32 bits without a sign, so -1 comes out as 4294967295.
std::string Unsigned(std::int32_t v) { return std::to_string(static_cast<std::uint32_t>(v)); }

std::string TwoDigits(std::uint32_t v) { return std::string(v < 10 ? "0" : "").append(std::to_string(v)); }

// Shelf and slot names; the detail spells the trunk slots out.
std::pair<std::string, std::string> Place(const AlarmValues& a, bool detail) {
    // A nonzero shelf is named by its number, and its slots keep theirs except 25: shelf 2 with
    // slot 25 gives "LCS2" and "LSM".
    if (a.shelf != 0) {
        return {"LCS" + std::to_string(a.shelf), a.slot == 25 ? "LSM" : std::to_string(a.slot)};
    }
    // On shelf 0 the slot decides both names. Slot 0 gives dashes for both, while a slot without a
    // name, such as 1 or 22, still gives "MCS" with a dashed slot. Slots 9 to 20 count from one
    // again, so slot 12 is "MLA4".
    std::string shelf = a.slot != 0 ? "MCS" : std::string(kNone);
    std::string slot;
    if (a.slot == 3 || a.slot == 4) slot = "NMP";
    else if (a.slot == 5 || a.slot == 6) slot = "MCP";
    else if (a.slot == 7) slot = detail ? "Trunk-B" : "TRK-B";
    else if (a.slot == 8) slot = detail ? "Trunk-A" : "TRK-A";
    else if (a.slot >= 9 && a.slot <= 20) slot = "MLA" + std::to_string(a.slot - 8);
    else if (a.slot == 21) slot = detail ? "Trunk-Active" : "TRKACT";
    else slot = kNone;
    return {shelf, slot};
}

}  // namespace

// These spans carry each table's length along, which AlarmTableText() needs for its range check.
// They point at arrays of static lifetime, so the views handed out stay valid.
const std::span<const std::string_view> g_strObjectTypes{kObjectTypes};
const std::span<const std::string_view> g_strAlarmSeverities{kAlarmSeverities};
const std::span<const std::string_view> g_strAlarmCodes{kAlarmCodes};
const std::span<const std::string_view> g_strAlarmDescriptions{kAlarmDescriptions};
const std::span<const std::string_view> g_strAlarmCardEvents{kAlarmCardEvents};

std::string_view AlarmTableText(std::span<const std::string_view> table, std::int64_t index) {
    // The sign is tested before the cast, as a negative index would turn into a huge unsigned one.
    // With the 25 alarm codes, 24 is the last that has a name; 25 and -1 both give dashes.
    if (index < 0 || index >= static_cast<std::int64_t>(table.size())) return kNone;
    return table[static_cast<std::size_t>(index)];
}

AlarmValues ReadAlarmValues(CActiveAlarm& alarm) {
    AlarmValues a;
    a.index = alarm.GetInt(kAlarmIndex);
    // GetInt() gives a signed number; the cast keeps a count of seconds above 2147483647 from
    // showing as negative.
    a.timestamp = static_cast<std::uint32_t>(alarm.GetInt(kAlarmTimestamp));
    a.type = alarm.GetInt(kAlarmType);
    a.severity = alarm.GetInt(kAlarmSeverity);
    a.description = alarm.GetString(kAlarmDescription);
    a.event = alarm.GetInt(kAlarmEvent);
    a.resourceType = alarm.GetInt(kAlarmResourceType);
    a.shelf = alarm.GetInt(kAlarmShelf);
    a.slot = alarm.GetInt(kAlarmSlot);
    a.port = alarm.GetInt(kAlarmPort);
    a.resource1 = alarm.GetInt(kAlarmResource1);
    a.resource2 = alarm.GetInt(kAlarmResource2);
    a.detail = alarm.GetInt(kAlarmDetail);
    return a;
}

std::string FormatAlarmTimestamp(std::uint32_t seconds) {
    // Days are not wrapped or padded, the other parts are: 93784 seconds is 1 day, 2 hours, 3
    // minutes and 4 seconds, and reads "1:02:03:04".
    const std::uint32_t days = seconds / 86400, hours = seconds / 3600 % 24, minutes = seconds / 60 % 60;
    return std::to_string(days) + ":" + TwoDigits(hours) + ":" + TwoDigits(minutes) + ":" + TwoDigits(seconds % 60);
}

std::array<std::string, 8> AlarmListCells(const AlarmValues& a) {
    auto [shelf, slot] = Place(a, false);
    // The order is that of kAlarmColumns and kAlarmSortAttributes in the header; moving a cell
    // means moving its entry in both, or a column would show one value and sort by another.
    return {std::to_string(a.index),
            FormatAlarmTimestamp(a.timestamp),
            std::string(AlarmTableText(g_strAlarmCodes, a.type)),
            std::string(AlarmTableText(g_strAlarmSeverities, a.severity)),
            std::string(AlarmTableText(g_strObjectTypes, a.resourceType)),
            shelf,
            slot,
            a.port == 0 ? std::string(kNone) : std::to_string(a.port)};
}

// The first six rows appear for every alarm. "Alarm Trap ID" is looked up from the type, whereas
// "Description" is the text read from the node.
std::vector<std::pair<std::string, std::string>> AlarmDetailRows(const AlarmValues& a) {
    std::vector<std::pair<std::string, std::string>> rows{
        {"Index", Unsigned(a.index)},
        {"Alarm Severity", std::string(AlarmTableText(g_strAlarmSeverities, a.severity))},
        {"Alarm Timestamp", FormatAlarmTimestamp(a.timestamp)},
        {"Alarm Trap ID", std::string(AlarmTableText(g_strAlarmDescriptions, a.type))},
        {"Description", a.description},
        {"Resource Type", std::string(AlarmTableText(g_strObjectTypes, a.resourceType))},
    };
    auto [shelf, slot] = Place(a, true);
    // Leaves the row out when the event is 0. Cards don't use it: their event is looked up by
    // name, and 0 shows as "NULL".
    auto trapEnum = [&] {
        if (a.event != 0) rows.emplace_back("Trap Enum", Unsigned(a.event));
    };
    switch (a.resourceType) {
        case 1:
            trapEnum();
            break;
        case 2:
            trapEnum();
            rows.emplace_back("Shelf I.D.", shelf);
            break;
        case 3:
            rows.emplace_back("Trap Enum", std::string(AlarmTableText(g_strAlarmCardEvents, a.event)));
            rows.emplace_back("Shelf I.D.", shelf);
            rows.emplace_back("Slot I.D.", slot);
            break;
        case 4:
            trapEnum();
            rows.emplace_back("Shelf I.D.", shelf);
            rows.emplace_back("Slot I.D.", slot);
            rows.emplace_back("Port I.D.", Unsigned(a.port));
            break;
        // The two resource numbers change meaning with the type: VPI and VCI here, a connection ID
        // for type 6, a destination and queue number for type 9.
        case 5:
            trapEnum();
            rows.emplace_back("vclVpi", Unsigned(a.resource1));
            rows.emplace_back("vclVci", Unsigned(a.resource2));
            break;
        case 6:
            trapEnum();
            rows.emplace_back("Connection ID", Unsigned(a.resource1));
            break;
        case 7:
            trapEnum();
            break;
        case 8:
            // The text is chosen by the first resource number, not by the event: 2 looks up trap
            // string 3702. Widening before the addition keeps a large number from overflowing 32
            // bits.
            rows.emplace_back("Trap Enum", std::string(TrapString(3700 + std::int64_t{a.resource1})));
            break;
        case 9:
            trapEnum();
            rows.emplace_back("Queue Destination", Unsigned(a.resource1));
            rows.emplace_back("Queue Number", Unsigned(a.resource2));
            break;
        // Type 0 and unknown types get no rows of their own, only the common ones and the detail
        // below.
        default:
            break;
    }
    if (a.detail != 0) rows.emplace_back("Detail", Unsigned(a.detail));
    return rows;
}

}  // namespace k71q::node
