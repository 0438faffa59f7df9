#pragma once
// The texts of the Active Alarms dialog: the cells of one alarm in the list
// and the rows of its detail. Pure: built from the alarm's numbers only.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace k71q::node {

class CActiveAlarm;

extern const std::span<const std::string_view> g_strObjectTypes;        // resource type 0-9
extern const std::span<const std::string_view> g_strAlarmSeverities;    // 0-4
extern const std::span<const std::string_view> g_strAlarmCodes;         // alarm type 0-24
extern const std::span<const std::string_view> g_strAlarmDescriptions;  // alarm type 0-24
extern const std::span<const std::string_view> g_strAlarmCardEvents;    // card event 0-14

// A value outside its table shows "---".
std::string_view AlarmTableText(std::span<const std::string_view> table, std::int64_t index);

// One alarm's numbers, as the table walk read them.
struct AlarmValues {
    std::int32_t index = 0;        // 50001
    std::uint32_t timestamp = 0;   // 50002, seconds
    std::int32_t type = 0;         // 50003
    std::int32_t severity = 0;     // 50005
    std::string description;       // 50006
    std::int32_t event = 0;        // 50007
    std::int32_t resourceType = 0; // 50008
    std::int32_t shelf = 0;        // 50009
    std::int32_t slot = 0;         // 50010
    std::int32_t port = 0;         // 50011
    std::int32_t resource1 = 0;    // 50012
    std::int32_t resource2 = 0;    // 50013
    std::int32_t detail = 0;       // 50014
};

AlarmValues ReadAlarmValues(CActiveAlarm& alarm);

inline constexpr std::array<std::string_view, 8> kAlarmColumns{"Index", "Timestamp", "Id",   "Severity",
                                                              "Resource", "Shelf", "Slot", "Port"};
// The attribute that each list column sorts by.
inline constexpr std::array<std::uint32_t, 8> kAlarmSortAttributes{50001, 50002, 50003, 50005,
                                                                   50008, 50009, 50010, 50011};

// "days:hh:mm:ss".
std::string FormatAlarmTimestamp(std::uint32_t seconds);
std::array<std::string, 8> AlarmListCells(const AlarmValues& alarm);
// (name, value) rows of the detail list, in order.
std::vector<std::pair<std::string, std::string>> AlarmDetailRows(const AlarmValues& alarm);

}  // namespace k71q::node
