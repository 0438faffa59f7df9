/*
 * Turns a stored trap record into the eight text cells and the image number of one list row.
 * FormatTrapRow takes the numbers out of the record's words, looks up type, state, severity and
 * class itself, and leaves the place and the detail to TrapResourceText and TrapDetailText, which
 * choose by the specific trap number. Enum numbers go through LookupEnumName, where a miss gives
 * dashes; text numbers from 3600 and 3700 go through TrapString, where a miss gives an empty text.
 * In each table the position of a string is the number it stands for, so the order must not
 * change.
 */
#include "node/TrapText.h"

#include <ctime>

namespace k71q::node {
namespace {

// The spans below include this marker, so the size of a table is one more than its number of
// names. It is found by comparing text, so no real name may be spelled like it.
constexpr std::string_view kEnd = "endofarray";
// Many tables hold the same dashes in slot 0, so a value of 0 and an unknown number look alike in
// the row.
constexpr std::string_view kNone = "---";

// Indexed by the specific trap number, the same number that the functions below test: 2 is EQPTST,
// 17 ENVALM, 18 TRPRSW and 24 PROV. A name inserted in the middle would part the names from those
// tests.
constexpr std::string_view kTrapTypes[] = {
    "NULL", "FACTC", "EQPTST", "AIS", "RDI", "TRLOS", "TRLOF", "TRLCD", "PTAIS", "PTRDI", "PTDEG", "LNLOS", "LNLOF",
    "LNLCD", "DBFAIL", "COLTF", "SVCONG", "ENVALM", "TRPRSW", "TRLOP", "TRCID", "SIGLBL", "TRBER", "PTRATE", "PROV",
    kEnd};
// SNMPv1 numbers its generic traps 0 to 5 and uses 6 for enterprise traps. The marker stands at 6,
// and FormatTrapRow tests for 0 to 5.
constexpr std::string_view kGenericTraps[] = {"COLDSTART", "WARMSTART", "LINKDOWN", "LINKUP", "AUTH", "EGPLOSS", kEnd};
// Positions 1 and 2 serve as image numbers too, see FormatTrapRow.
constexpr std::string_view kTrapStates[] = {"---", "SET", "CLEAR", kEnd};
constexpr std::string_view kTrapClasses[] = {"---", "Alarm", "ConfigUpdate", "ThreshCross", "EnvAlarm", kEnd};
constexpr std::string_view kTrapSeverities[] = {"---", "Crit", "Major", "Minor", "None", kEnd};
// From here to kErrorKinds the index is b7, and TrapDetailText picks the table by the specific
// number. "none" in slot 1 is a value the node can send, not a failed lookup.
constexpr std::string_view kLofKinds[] = {"---",   "none",   "dslLof", "trunkDs3Lof", "trunkPlcpLof",
                                          "oc3Lof", "e3Lof", "ds1Lof", kEnd};
constexpr std::string_view kRdiKinds[] = {"---",        "none",       "ds3RDI", "plcpRDI", "oc3PathRDI",
                                          "oc3LineRDI", "e3RDI",      "ds1RDI", kEnd};
constexpr std::string_view kAisKinds[] = {"---",   "none",   "ds3AIS",  "oc3PathAIS", "oc3LineAIS",
                                          "e3AIS", "ds1AIS", "idslLMI", kEnd};
constexpr std::string_view kLcdKinds[] = {"---",   "none",   "ds3LCD", "oc3LCD", "dslLCD", "e3LCD", "ds1SequenceError",
                                          "ds1ExcessiveDelay", "idslNtActivation", kEnd};
constexpr std::string_view kDirections[] = {"---", "none", "downstream", "upstream", kEnd};
constexpr std::string_view kTraceKinds[] = {"---", "none", "oc3PathTraceMismatch", "oc3SectionTraceMismatch", kEnd};
constexpr std::string_view kLabelKinds[] = {"---", "none", "oc3PathLabelMismatch", "oc3PathUnequipped", kEnd};
constexpr std::string_view kSignalKinds[] = {"---", "none", "oc3SignalFailure", "oc3SignalDegraded", kEnd};
constexpr std::string_view kErrorKinds[] = {"---", "none", "errCRC", "errFEBE", kEnd};
// As the viewer has always named them (the alarm dialog's own table differs).
constexpr std::string_view kCardEvents[] = {
    "---",         "unknown",        "arrived",        "departed",   "dgnFailed",    "reset",
    "swDownloadFailed", "swVerMismatch", "portTestFailed", "portSwFailed", "portSwFailReset", "portHwFailed",
    "portHwFailReset",  "portFailed",    "portFailReset",  kEnd};
// Indexed by b6 of a FACTC trap: 1 is cvLineNe15Min, 2 is esLineNe15Min. The names are not grouped
// throughout, and a new one belongs just before kEnd, since each name after an insertion would
// move to another number.
constexpr std::string_view kPmThresholds[] = {
    "---",
    "cvLineNe15Min", "esLineNe15Min", "cvPathNe15Min", "esPathNe15Min", "sesPathNe15Min", "sasPathNe15Min",
    "uasPathNe15Min", "cvPlcpNe15Min", "esPlcpNe15Min", "sesPlcpNe15Min", "aefsPlcpNe15Min", "uasPlcpNe15Min",
    "cvLineFe15Min", "esLineFe15Min", "cvPathFe15Min", "esPathFe15Min", "sesPathFe15Min", "sasPathFe15Min",
    "uasPathFe15Min", "cvPlcpFe15Min", "esPlcpFe15Min", "sesPlcpFe15Min", "aefsPlcpFe15Min", "uasPlcpFe15Min",
    "cvLineNeDaily", "esLineNeDaily", "cvPathNeDaily", "esPathNeDaily", "sesPathNeDaily", "sasPathNeDaily",
    "uasPathNeDaily", "cvPlcpNeDaily", "esPlcpNeDaily", "sesPlcpNeDaily", "aefsPlcpNeDaily", "uasPlcpNeDaily",
    "cvLineFeDaily", "esLineFeDaily", "cvPathFeDaily", "esPathFeDaily", "sesPathFeDaily", "sasPathFeDaily",
    "uasPathFeDaily", "cvPlcpFeDaily", "esPlcpFeDaily", "sesPlcpFeDaily", "aefsPlcpFeDaily", "uasPlcpFeDaily",
    "atmHEC15Min", "atmOCD15Min", "atmRxCell15Min", "atmTxCell15Min", "cmIntermediate5Min", "lofPathNe15Min",
    "losLineNe15Min", "lprLineNe15Min", "lofPathFe15Min", "losLineFe15Min", "lprLineFe15Min", "lofPathNeDaily",
    "losLineNeDaily", "lprLineNeDaily", "lofPathFeDaily", "losLineFeDaily", "lprLineFeDaily", "ocnCvSectionNe15Min",
    "ocnEsSectionNe15Min", "ocnSesSectionNe15Min", "ocnSefsSectionNe15Min", "ocnCvLineNe15Min", "ocnEsLineNe15Min",
    "ocnSesLineNe15Min", "ocnUasLineNe15Min", "ocnFcLineNe15Min", "ocnCvLineFe15Min", "ocnEsLineFe15Min",
    "ocnSesLineFe15Min", "ocnUasLineFe15Min", "ocnFcLineFe15Min", "ocnCvPathNe15Min", "ocnEsPathNe15Min",
    "ocnSesPathNe15Min", "ocnFcPathNe15Min", "ocnUasPathNe15Min", "ocnCvPathFe15Min", "ocnEsPathFe15Min",
    "ocnSesPathFe15Min", "ocnFcPathFe15Min", "ocnUasPathFe15Min", "ocnCvSectionNeDaily", "ocnEsSectionNeDaily",
    "ocnSesSectionNeDaily", "ocnSefsSectionNeDaily", "ocnCvLineNeDaily", "ocnEsLineNeDaily", "ocnSesLineNeDaily",
    "ocnUasLineNeDaily", "ocnFcLineNeDaily", "ocnCvLineFeDaily", "ocnEsLineFeDaily", "ocnSesLineFeDaily",
    "ocnUasLineFeDaily", "ocnFcLineFeDaily", "ocnCvPathNeDaily", "ocnEsPathNeDaily", "ocnSesPathNeDaily",
    "ocnFcPathNeDaily", "ocnUasPathNeDaily", "ocnCvPathFeDaily", "ocnEsPathFeDaily", "ocnSesPathFeDaily",
    "ocnFcPathFeDaily", "ocnUasPathFeDaily", "lcdLineNe15Min", "lcdLineNeDaily", "e3BbeLineNe15Min",
    "e3EsLineNe15Min", "e3SesLineNe15Min", "e3UatLineNe15Min", "e3BbePathNe15Min", "e3EsPathNe15Min",
    "e3SesPathNe15Min", "e3UatPathNe15Min", "e3BbePlcpNe15Min", "e3EsPlcpNe15Min", "e3SesPlcpNe15Min",
    "e3UatPlcpNe15Min", "e3BbePathFe15Min", "e3EsPathFe15Min", "e3SesPathFe15Min", "e3UatPathFe15Min",
    "e3BbePlcpFe15Min", "e3EsPlcpFe15Min", "e3SesPlcpFe15Min", "e3UatPlcpFe15Min", "e3BbeLineNeDaily",
    "e3EsLineNeDaily", "e3SesLineNeDaily", "e3UatLineNeDaily", "e3BbePathNeDaily", "e3EsPathNeDaily",
    "e3SesPathNeDaily", "e3UatPathNeDaily", "e3BbePlcpNeDaily", "e3EsPlcpNeDaily", "e3SesPlcpNeDaily",
    "e3UatPlcpNeDaily", "e3BbePathFeDaily", "e3EsPathFeDaily", "e3SesPathFeDaily", "e3UatPathFeDaily",
    "e3BbePlcpFeDaily", "e3EsPlcpFeDaily", "e3SesPlcpFeDaily", "e3UatPlcpFeDaily", "sesLineNe15Min",
    "uasLineNe15Min", "sesLineNeDaily", "uasLineNeDaily", "neLofRetrains15Min", "errRetrains15Min",
    "feErrRetrains15Min", "neLofRetrainsDaily", "errRetrainsDaily", "feErrRetrainsDaily",
    kEnd};

// No end marker here: TrapString takes the range from the array size, 3600 to 3639 for these 40
// texts. Its test comes first, so beyond 100 entries this table would cover the numbers from 3700
// on.
constexpr std::string_view kProvTexts[] = {
    "Bad Prov. Status",  // 3600
    "none",  // 3601
    "Prov. Fail",  // 3602
    "Real-Time Fail",  // 3603
    "PM Thresh. Fail",  // 3604
    "Admin. State Fail",  // 3605
    "Managed I/F Fail",  // 3606
    "Test Duration Fail",  // 3607
    "Test Mode Fail",  // 3608
    "Test Command Fail",  // 3609
    "ATUC Min/Max Rate Not Same",  // 3610
    "ATUC Max Rate Too Large",  // 3611
    "ATUC Min Rate Too Large",  // 3612
    "ATUC Max Rate Too Small",  // 3613
    "ATUC Rate Mode Fail",  // 3614
    "ATUC Tx Power Reduction Fail",  // 3615
    "ATUC Noise Margin Fail",  // 3616
    "ATUR Min/Max Rate Not Same",  // 3617
    "ATUR Max Rate Too Large",  // 3618
    "ATUR Min Rate Too Large",  // 3619
    "ATUR Max Rate Too Small",  // 3620
    "ATUR Rate Mode Fail",  // 3621
    "ATUR Tx Power Reduction Fail",  // 3622
    "ATUR Noise Margin Fail",  // 3623
    "ATUR Interleave Too Large",  // 3624
    "ATUR Interleave Too Small",  // 3625
    "Interworking Function Fail",  // 3626
    "ATUC Line Type Fail",  // 3627
    "ATUC Tx Clock Src Fail",  // 3628
    "ATUC Port Lock Fail",  // 3629
    "ATUC Port Locked and Line Type Fail",  // 3630
    "Internal Software Error",  // 3631
    "Unknown Transceiver Error",  // 3632
    "Incompatible CPE",  // 3633
    "ATUR EOC Not Supported",  // 3634
    "ATUR EOC Supported",  // 3635
    "ATUR Over 1152Kbps Not Supported",  // 3636
    "ATUC Over 1152Kbps Not Supported",  // 3637
    "ATUC and ATUR Over 1152Kbps Not Supported",  // 3638
    "ATUR EOC and ATUC Over 1152Kbps Not Supported",  // 3639
};

// These ten texts fill 3700 to 3709, and the shelf texts start at 3710. An eleventh entry would
// hide "LCS1 Fan Tray", because this table is tested before the shelf range.
constexpr std::string_view kEnvTexts[] = {
    "Environmental Alarm Index", "MCS Scan Point 1", "MCS Scan Point 2", "MCS Scan Point 3", "MCS Scan Point 4",
    "MCS Fuse 1 Fail",           "MCS Fuse 2 Fail",  "MCS Fuse 3 Fail",  "MCS Fuse 4 Fail",  "MCS Fan Tray",
};

std::string Dec(std::int64_t v) { return std::to_string(v); }

// Pads a single digit, 7 to "07"; longer numbers pass unchanged.
std::string TwoDigits(long v) {
    std::string s = std::to_string(v);
    return s.size() < 2 ? "0" + s : s;
}

}  // namespace

// A const object at namespace scope is normally private to its unit; the extern declarations in
// the header make these visible to others. The arrays behind them are static, so a view returned
// from a lookup stays valid for the whole run.
const EnumTable g_strTrapTypes{kTrapTypes};
const EnumTable g_strGenericTraps{kGenericTraps};
const EnumTable g_strTrapStates{kTrapStates};
const EnumTable g_strTrapClasses{kTrapClasses};
const EnumTable g_strTrapSeverities{kTrapSeverities};
const EnumTable g_strLofKinds{kLofKinds};
const EnumTable g_strRdiKinds{kRdiKinds};
const EnumTable g_strAisKinds{kAisKinds};
const EnumTable g_strLcdKinds{kLcdKinds};
const EnumTable g_strDirections{kDirections};
const EnumTable g_strTraceKinds{kTraceKinds};
const EnumTable g_strLabelKinds{kLabelKinds};
const EnumTable g_strSignalKinds{kSignalKinds};
const EnumTable g_strErrorKinds{kErrorKinds};
const EnumTable g_strCardEvents{kCardEvents};
const EnumTable g_strPmThresholds{kPmThresholds};

std::string_view LookupEnumName(EnumTable table, std::int64_t index) {
    if (index < 0) return kNone;
    // Walked rather than indexed directly, so that the marker ends the search wherever it stands.
    // In kTrapStates index 2 gives "CLEAR", while 3 and 500 both meet the marker and give dashes.
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (table[i] == kEnd) return kNone;
        if (static_cast<std::int64_t>(i) == index) return table[i];
    }
    // Reached only for a table without a marker, when the index lies past its end.
    return kNone;
}

std::string_view TrapString(std::int64_t id) {
    if (id >= 3600 && id < 3600 + static_cast<std::int64_t>(std::size(kProvTexts))) return kProvTexts[id - 3600];
    if (id >= 3700 && id < 3700 + static_cast<std::int64_t>(std::size(kEnvTexts))) return kEnvTexts[id - 3700];
    if (id >= 3710 && id <= 3769) {
        // The result is a view, so the composed strings must outlive the call. They are built
        // once, on the first request, and C++ makes that first build safe when several threads ask
        // together.
        static const auto shelfTexts = [] {
            // 12 fan trays come first, then 4 scan points for each of 12 shelves: 12 + 48 = 60
            // texts for 3710 to 3769.
            std::array<std::string, 60> texts;
            for (int shelf = 1; shelf <= 12; ++shelf) {
                texts[static_cast<std::size_t>(shelf - 1)] = "LCS" + Dec(shelf) + " Fan Tray";
                for (int point = 1; point <= 4; ++point) {
                    // The first three points of LCS1 have always been written with two blanks.
                    std::string gap = shelf == 1 && point < 4 ? "  " : " ";
                    // Shelf 2, point 3 lands in slot 12 + 4 + 2 = 18 and so answers to number
                    // 3728. The last one, shelf 12, point 4, lands in slot 59, number 3769.
                    texts[static_cast<std::size_t>(12 + (shelf - 1) * 4 + point - 1)] =
                        "LCS" + Dec(shelf) + gap + "Scan Point " + Dec(point);
                }
            }
            return texts;
        }();
        return shelfTexts[static_cast<std::size_t>(id - 3710)];
    }
    return {};
}

// Types 17 and 18 name something other than a slot and are settled first. The rest name a shelf,
// slot and port, which are worked out as numbers and then put into words.
std::string TrapResourceText(std::int64_t t, std::int32_t b5, std::int32_t b6) {
    // b5 counts from 3700: 12 gives 3712, "LCS3 Fan Tray". It is widened first so that the sum
    // cannot overflow. A number without text leaves the cell empty, not dashed.
    if (t == 17) return std::string(TrapString(3700 + std::int64_t{b5}));
    if (t == 18) return "ProtGrpId" + Dec(b5);
    if (t < 0 || t > 24) return std::string(kNone);
    std::int64_t shelf, slot, port;
    // These two types send shelf and slot as separate numbers and no port.
    if (t == 2 || t == 14) {
        shelf = b5, slot = b6, port = 0;
    } else {
        // The other types pack the place into one number, types 0 and 1 in b5 and the rest in b6.
        std::int64_t v = (t == 0 || t == 1) ? b5 : b6;
        // The last digit is the port, the two before it the slot, the rest the shelf: 3124 is
        // shelf 3, slot 12, port 4 and reads "LCS3,Slot12,Port4".
        shelf = v / 1000, slot = (v % 1000) / 10, port = v % 10;
    }
    std::string text = shelf != 0 ? "LCS" + Dec(shelf) : "MCS";
    // Slot 0 means the shelf as a whole, and a port digit is then ignored.
    if (slot == 0) return text;
    if (shelf != 0) {
        // Slot 25 of an LCS has a name of its own and shows no port.
        if (slot == 25) return text + ",LSM";
        text += ",Slot" + Dec(slot);
        if (port != 0) text += ",Port" + Dec(port);
        return text;
    }
    // On the MCS, slots 9 to 20 become MLA1 to MLA12, so a packed 90 reads "MCS,MLA1". Ports are
    // not shown for this shelf.
    if (slot >= 9 && slot <= 20) return text + ",MLA" + Dec(slot - 8);
    switch (slot) {
        case 21: return text + ",TRKACT";
        case 7: return text + ",TRK-B";
        case 8: return text + ",TRK-A";
        case 3:
        case 4: return text + ",NMP";
        case 5:
        case 6: return text + ",MCP";
        // A slot without a name, such as 1, shows the shelf alone.
        default: return text;
    }
}

std::string TrapDetailText(std::int64_t t, std::int32_t b6, std::int32_t b7, std::int32_t b8, std::int32_t b9) {
    switch (t) {
        // This type has its place in b5, which leaves b6 free for the threshold number. Types that
        // read their place from b6 carry the detail in b7 or later.
        case 1: return std::string(LookupEnumName(g_strPmThresholds, b6));
        case 2: return std::string(LookupEnumName(g_strCardEvents, b7));
        case 3:
        case 4: return "vpi" + Dec(b7) + ",vci" + Dec(b8);
        case 6:
        case 12: return std::string(LookupEnumName(g_strLofKinds, b7));
        case 7:
        case 13: return std::string(LookupEnumName(g_strLcdKinds, b7));
        case 8: return std::string(LookupEnumName(g_strAisKinds, b7));
        case 9: return std::string(LookupEnumName(g_strRdiKinds, b7));
        case 10: return std::string(LookupEnumName(g_strDirections, b7));
        case 15: return "ConnId" + Dec(b7);
        case 16: return "QDest" + Dec(b7) + ",QNum" + Dec(b8);
        case 20: return std::string(LookupEnumName(g_strTraceKinds, b7));
        case 21: return std::string(LookupEnumName(g_strLabelKinds, b7));
        case 22: return std::string(LookupEnumName(g_strSignalKinds, b7));
        case 23: return std::string(LookupEnumName(g_strErrorKinds, b7));
        // b9 counts from 3600: 2 gives 3602, "Prov. Fail". Widened before the sum, as in
        // TrapResourceText.
        case 24: return std::string(TrapString(3600 + std::int64_t{b9}));
        // Types 0, 5, 11, 14, 17, 18 and 19 have no detail and come here with the unknown numbers.
        default: return std::string(kNone);
    }
}

TrapRow FormatTrapRow(const TrapRecord& record) {
    const auto& w = record.words;
    // Binding values are 32-bit numbers.
    auto b = [&](int word) { return static_cast<std::int32_t>(w[static_cast<std::size_t>(word)]); };
    const std::int64_t specific = w[6];
    const std::int64_t generic = w[7];
    // MakeTrapRecord leaves out binding 4, so the distance changes: bindings 2 and 3 are at their
    // number plus 7, bindings 5 to 10 at their number plus 6. Both functions must change together.
    const std::int32_t b2 = b(9), b3 = b(10), b5 = b(11), b6 = b(12), b7 = b(13), b8 = b(14), b9 = b(15), b10 = b(16);

    TrapRow row;
    std::string_view state = kNone;
    int image = 0;
    // Types 0, 1, 2, 14 and 18 carry no state and keep the dashes and the plain image.
    if ((specific >= 3 && specific <= 13) || (specific >= 15 && specific <= 17) || (specific >= 19 && specific <= 24)) {
        // The state is normally in b5. Type 17 uses b5 for the alarm point and has its state in
        // b7; type 24 has it in b10.
        std::int32_t value = specific == 17 ? b7 : specific == 24 ? b10 : b5;
        state = LookupEnumName(g_strTrapStates, value);
        // The value is the image number itself; anything but SET or CLEAR stays plain.
        if (value == 1 || value == 2) image = value;
    }
    // A generic number from 0 to 5 takes precedence over the specific one for the name, the image
    // and Detail2. The other cells are filled the same way for both kinds.
    const bool isGeneric = generic >= 0 && generic <= 5;
    row.image = isGeneric ? 0 : image;
    row.cells[0] = std::string(isGeneric ? LookupEnumName(g_strGenericTraps, generic)
                                         : LookupEnumName(g_strTrapTypes, specific));
    row.cells[1] = std::string(state);
    row.cells[2] = std::string(LookupEnumName(g_strTrapSeverities, b3));
    row.cells[3] = TrapResourceText(specific, b5, b6);
    row.cells[4] = isGeneric ? std::string(LookupEnumName(g_strTrapClasses, b2)) : TrapDetailText(specific, b6, b7, b8, b9);
    row.cells[5] = Dec(w[0]) + "." + Dec(w[1]) + "." + Dec(w[2]) + "." + Dec(w[3]);

    std::time_t when = static_cast<std::time_t>(record.ReceiveTime());
    std::tm local{};
    // localtime_r writes into the caller's buffer, where localtime would share one between
    // threads. If the time cannot be converted, the date and time cells stay empty.
    if (localtime_r(&when, &local) != nullptr) {
        // tm_mon counts from 0 and tm_year from 1900, hence the additions. The order is month,
        // day, year.
        row.cells[6] = TwoDigits(local.tm_mon + 1) + "-" + TwoDigits(local.tm_mday) + "-" + Dec(local.tm_year + 1900L);
        row.cells[7] = TwoDigits(local.tm_hour) + ":" + TwoDigits(local.tm_min) + ":" + TwoDigits(local.tm_sec);
    }
    return row;
}

std::vector<TrapRow> FormatTrapRows(std::span<const TrapRecord> oldestFirst) {
    std::vector<TrapRow> rows;
    rows.reserve(oldestFirst.size());
    // Row i is record size - 1 - i: of three records, row 0 shows record 2.
    for (auto it = oldestFirst.rbegin(); it != oldestFirst.rend(); ++it) rows.push_back(FormatTrapRow(*it));
    return rows;
}

}  // namespace k71q::node
