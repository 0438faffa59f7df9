/*
 * Resolves string ids to the captions and names shown on the object pages. PageString searches a
 * table of single texts, then two arrays addressed by base id plus type, and hands what is left to
 * the terminal's table. CardTypeName and UnitTypeName read the same arrays directly by type, so
 * both routes give the same name.
 */
#include "pages/PageStrings.h"

#include <array>

#include "resources/TerminalStrings.h"

namespace k71q::pages {
namespace {

// The views point at string literals, so they stay valid for the whole run and callers may keep
// them.
struct Entry {
    unsigned id;
    std::string_view text;
};

// Searched from the top by id, so gaps and order do not matter, but a repeated id would hide its
// later entry.
constexpr Entry kStrings[] = {
    {3056, "Config"},
    {3057, "Status"},
    {3059, "Connection"},
    {3060, "Rates"},
    {3061, "OAM Config"},
    {3062, "Test"},
    {3063, "DSL Thresholds"},
    {3065, "Physical PM"},
    {3066, "Actuals"},
    {3067, "ATM PM"},
    {3070, "Environmental Alarms"},
    {3071, "Versions"},
    {3073, "DS3T"},
    {3074, "OC3T"},
    {3086, "Protection Group"},
    {3087, "Prot Grp Status"},
    {3088, "The system is running low on virtual memory, please close some windows and try again."},
    {3090, "Advanced"},
    {3091, "DMT"},
    {3092, "Queue Manager"},
    {3093, "Queue Congestion"},
    {3094, "System"},
    {3095, "E3"},
    {3096, "Queue Congestion PM"},
    {3097, "OC3 Thresholds"},
    {3098, "DS3 Thresholds"},
    {3099, "E3 Thresholds"},
    {3101, "DSL Frame Thresholds"},
    {3102, "IDSL"},
    {3121, "Last Save Result: In Progress"},
    {3122, "Last Save Result: Failed"},
    {3123, "Last Save Result: Succeeded"},
    {3124, "Last Save Result: Failed because of MCP Sync"},
    {3263, "Trace Data"},
    {3264, "Channels"},
    {3265, "STM"},
    {3266, "Link Config"},
    {3267, "STM Thresholds"},
    {3268, "DS1"},
    {3269, "E1"},
};

// Card type names, string 3130 + type.
constexpr std::array<std::string_view, 42> kCardTypes{
    "unknown", "unknown", "unknown", "MCP",   "NMP",   "DS3T",  "OC3T",    "OC12",    "MLA",   "RMLA",  "unknown",
    "unknown", "unknown", "LSM",     "RLSM",  "Cap2",  "Cap4",  "Dmt2",    "Dmt4",    "SDSL8", "LSM2",  "MLA2",
    "eMCS",    "eLCS",    "LSMT3",   "MLAT3", "IDSL8", "OC3L",  "DS3L",    "E3L",     "DS3T2", "OC3T2", "DMT4F",
    "unknown", "unknown", "unknown", "MLAE3", "LSME3", "MLAT1", "LSMT1",   "MLAE1",   "LSME1"};

// Shelf unit types, string 3200 + type.
constexpr std::array<std::string_view, 7> kUnitTypes{"unknown", "LCS",      "MCS",
                                                     "eLCS",    "eMCS",     "uRAM-LCS",
                                                     "uRAM-LCS (ETSI)"};

}  // namespace

// The negative test must precede the cast to size_t. Type 15 gives "Cap2"; type 42 gives an empty
// view, while an unnamed type such as 10 gives the text "unknown".
std::string_view CardTypeName(int type) {
    if (type < 0 || type >= static_cast<int>(kCardTypes.size())) return {};
    return kCardTypes[static_cast<std::size_t>(type)];
}

std::string_view UnitTypeName(int type) {
    if (type < 0 || type >= static_cast<int>(kUnitTypes.size())) return {};
    return kUnitTypes[static_cast<std::size_t>(type)];
}

// The lower bound is tested before the unsigned subtraction, which therefore cannot wrap. Id 3145
// misses the table, lies in 3130 to 3171 and reads card entry 15, "Cap2"; id 3206 reads unit entry
// 6.
std::string_view PageString(unsigned id) {
    for (const auto& e : kStrings)
        if (e.id == id) return e.text;
    if (id >= IDS_CARD_TYPE_BASE && id < IDS_CARD_TYPE_BASE + kCardTypes.size())
        return kCardTypes[id - IDS_CARD_TYPE_BASE];
    if (id >= IDS_UNIT_TYPE_BASE && id < IDS_UNIT_TYPE_BASE + kUnitTypes.size())
        return kUnitTypes[id - IDS_UNIT_TYPE_BASE];
    return res::TerminalString(id);
}

}  // namespace k71q::pages
