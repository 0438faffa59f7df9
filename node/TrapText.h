#pragma once
// What the Event Viewer shows for a trap record: the name tables that turn
// trap numbers into text and the eight cells of one row. Pure: no state
// beyond the constant tables, callable from any thread.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "node/TrapThread.h"

namespace k71q::node {

// Each table ends with "endofarray", which is not a name.
using EnumTable = std::span<const std::string_view>;

extern const EnumTable g_strTrapTypes;
extern const EnumTable g_strGenericTraps;
extern const EnumTable g_strTrapStates;
extern const EnumTable g_strTrapClasses;
extern const EnumTable g_strTrapSeverities;
extern const EnumTable g_strLofKinds;
extern const EnumTable g_strRdiKinds;
extern const EnumTable g_strAisKinds;
extern const EnumTable g_strLcdKinds;
extern const EnumTable g_strDirections;
extern const EnumTable g_strTraceKinds;
extern const EnumTable g_strLabelKinds;
extern const EnumTable g_strSignalKinds;
extern const EnumTable g_strErrorKinds;
extern const EnumTable g_strCardEvents;
extern const EnumTable g_strPmThresholds;

// "---" for a negative index or one at or past "endofarray".
std::string_view LookupEnumName(EnumTable table, std::int64_t index);

// The terminal's texts for a provisioning failure (3600 + n) and an
// environmental alarm point (3700 + n); empty for a number without text.
std::string_view TrapString(std::int64_t id);

// Images of the viewer's list: 0 plain, 1 SET, 2 CLEAR.
struct TrapRow {
    int image = 0;
    // "Trap Desc.", "State", "Severity", "Detail1", "Detail2", "System IP", "Date", "Time".
    std::array<std::string, 8> cells;
};

inline constexpr std::array<std::string_view, 8> kTrapColumns{
    "Trap Desc.", "State", "Severity", "Detail1", "Detail2", "System IP", "Date", "Time"};

// Detail1: the place a trap concerns, from its specific number, b5 and b6.
std::string TrapResourceText(std::int64_t specific, std::int32_t b5, std::int32_t b6);
// Detail2 of an enterprise trap, from its specific number and b6 ... b9.
std::string TrapDetailText(std::int64_t specific, std::int32_t b6, std::int32_t b7, std::int32_t b8, std::int32_t b9);
// The row of one record; date and time in the process's local time zone.
TrapRow FormatTrapRow(const TrapRecord& record);
// The viewer's rows of a trap list kept oldest first: newest first.
std::vector<TrapRow> FormatTrapRows(std::span<const TrapRecord> oldestFirst);

}  // namespace k71q::node
