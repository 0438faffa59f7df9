// The active alarm rows and the texts the Active Alarms dialog makes of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "TableTestSupport.h"
#include "node/ActiveAlarm.h"
#include "node/ActiveAlarmText.h"
#include "node/SnmpRequests.h"

using namespace k71q::node;
using namespace k71q::node::testing;

namespace {

using Cells = std::array<std::string, 8>;
using Detail = std::vector<std::pair<std::string, std::string>>;

using ActiveAlarms = AlarmSimFixture;

TEST_F(ActiveAlarms, SimulatedAlarmsReadAsTheDialogShowsThem) {
    auto manager = MakeObject<CActiveAlarmManager>();
    ASSERT_EQ(manager->Refresh(), 0);
    auto cells = [&](std::uint32_t key) {
        auto row = manager->FindRow(key);
        EXPECT_TRUE(row);
        return row ? AlarmListCells(ReadAlarmValues(static_cast<CActiveAlarm&>(*row))) : Cells{};
    };
    EXPECT_EQ(cells(1), (Cells{"0", "1:01:01:01", "PTAIS", "Major", "Port", "LCS2", "7", "1"}));
    EXPECT_EQ(cells(2), (Cells{"1", "0:00:00:59", "EQPTST", "Crit", "Card", "MCS", "MLA6", "---"}));
    EXPECT_EQ(cells(3), (Cells{"2", "0:01:00:00", "TRPRSW", "Minor", "Card", "MCS", "TRKACT", "---"}));
    EXPECT_EQ(cells(4), (Cells{"3", "0:23:59:59", "ENVALM", "Major", "EnvAlm", "---", "---", "---"}));
    EXPECT_EQ(cells(5), (Cells{"4", "0:00:02:00", "COLTF", "Minor", "Conn", "---", "---", "---"}));

    auto detail = [&](std::uint32_t key) {
        return AlarmDetailRows(ReadAlarmValues(static_cast<CActiveAlarm&>(*manager->FindRow(key))));
    };
    // A port alarm with event 0 has no "Trap Enum".
    EXPECT_EQ(detail(1), (Detail{{"Index", "0"},
                                 {"Alarm Severity", "Major"},
                                 {"Alarm Timestamp", "1:01:01:01"},
                                 {"Alarm Trap ID", "port AIS fault"},
                                 {"Description", "port AIS fault"},
                                 {"Resource Type", "Port"},
                                 {"Shelf I.D.", "LCS2"},
                                 {"Slot I.D.", "7"},
                                 {"Port I.D.", "1"}}));
    // A card alarm names its event even when it is 0.
    Detail card = detail(2);
    ASSERT_GE(card.size(), 9u);
    EXPECT_EQ((Detail(card.begin() + 6, card.end())),
              (Detail{{"Trap Enum", "NULL"}, {"Shelf I.D.", "MCS"}, {"Slot I.D.", "MLA6"}}));
    Detail trunk = detail(3);
    ASSERT_GE(trunk.size(), 9u);
    EXPECT_EQ((Detail(trunk.begin() + 6, trunk.end())),
              (Detail{{"Trap Enum", "arrived"}, {"Shelf I.D.", "MCS"}, {"Slot I.D.", "Trunk-Active"}}));
    Detail env = detail(4);
    ASSERT_GE(env.size(), 8u);
    EXPECT_EQ((Detail(env.begin() + 6, env.end())), (Detail{{"Trap Enum", "MCS Fan Tray"}, {"Detail", "5"}}));
    Detail conn = detail(5);
    ASSERT_GE(conn.size(), 8u);
    EXPECT_EQ((Detail(conn.begin() + 6, conn.end())), (Detail{{"Trap Enum", "7"}, {"Connection ID", "42"}}));

    // A second walk keeps one row per alarm.
    auto first = manager->FindRow(1);
    ASSERT_EQ(manager->Refresh(), 0);
    EXPECT_EQ(manager->RowCount(), 5u);
    EXPECT_EQ(manager->FindRow(1), first);
}

// A row's own refresh reads its alarm's instance: a GET of bare column OIDs
// would be answered noSuchName by any agent.
TEST_F(ActiveAlarms, RowRefreshReadsTheColumnsAtTheRowsInstance) {
    auto manager = MakeObject<CActiveAlarmManager>();
    auto row = MakeObject<CActiveAlarm>(manager.get(), 3u);  // alarm index 2
    row->AllocValues();
    sim.ClearLog();
    ASSERT_EQ(row->Refresh(), 0);
    EXPECT_EQ(row->GetKey(), 3u);
    EXPECT_EQ(row->GetInt(kAlarmIndex), 2);
    EXPECT_EQ(AlarmListCells(ReadAlarmValues(*row)),
              (Cells{"2", "0:01:00:00", "TRPRSW", "Minor", "Card", "MCS", "TRKACT", "---"}));
    auto gets = LogLinesOfType(sim.Log(), "get");
    ASSERT_EQ(gets.size(), 1u);
    EXPECT_EQ(OidCount(gets[0]), 14);
    for (int column = 1; column <= 14; ++column) {
        const std::string oid = std::string(kAlarmColumnPrefix) + std::to_string(column) + ".2 ";
        EXPECT_NE((gets[0] + " ").find(oid), std::string::npos) << oid << " in " << gets[0];
    }
    // The probe's scalars keep their own instance.
    std::int32_t rows = -1;
    auto probe = MakeObject<CActiveAlarm>(manager.get(), 0u);
    probe->SetNotify(false);
    ASSERT_EQ(probe->ReadTableProbe(rows), 0);
    EXPECT_EQ(rows, 5);
}

// The marker of a time-out belongs to the node: the next walk's own probe
// object must not wipe it, so the walk that succeeds says the node is back.
TEST_F(ActiveAlarms, WalkAfterATimedOutWalkReportsSystemResponding) {
    auto manager = MakeObject<CActiveAlarmManager>();
    ASSERT_EQ(sim.Command("fault drop prefix=" + std::string(kAlarmColumnPrefix, std::strlen(kAlarmColumnPrefix) - 1) +
                          " count=1"),
              "");
    manager->Refresh();
    EXPECT_EQ(GetNotRespondingMarker(), kStatusTimeout);
    auto countResponding = [&] {
        auto errors = frame->Errors();
        return std::count(errors.begin(), errors.end(), std::string("System Responding"));
    };
    EXPECT_EQ(countResponding(), 0);
    ASSERT_EQ(manager->Refresh(), 0);
    EXPECT_EQ(manager->RowCount(), 5u);
    EXPECT_EQ(countResponding(), 1);
    EXPECT_EQ(GetNotRespondingMarker(), 0);
    // Once said, a further success says nothing.
    ASSERT_EQ(manager->Refresh(), 0);
    EXPECT_EQ(countResponding(), 1);
}

TEST(ActiveAlarm, KeyIsTheIndexPlusOneAndFollowsAChangedIndex) {
    SetMibVersion(600);
    auto manager = MakeObject<CActiveAlarmManager>();
    k71q::snmp::VarBindList walked(14);
    for (int i = 0; i < 14; ++i) walked[static_cast<std::size_t>(i)].value = k71q::snmp::Integer{i == 0 ? 0 : 5};
    auto row = MakeObject<CActiveAlarm>(manager.get(), walked);
    EXPECT_EQ(row->GetKey(), 1u);
    EXPECT_EQ(row->GetName(), "Active Alarm1");
    EXPECT_TRUE(row->IsLoaded());
    manager->InsertRow(row.get());

    // A read that finds the alarm under index 9 moves it to key 10, not a second entry.
    walked[0].value = k71q::snmp::Integer{9};
    row->SetValueList(walked);
    row->AdoptIndex();
    EXPECT_EQ(row->GetKey(), 10u);
    EXPECT_EQ(manager->RowCount(), 1u);
    EXPECT_EQ(manager->FindRow(10).get(), row.get());
    EXPECT_FALSE(manager->FindRow(1));

    // A row read outside the map joins it.
    auto loose = MakeObject<CActiveAlarm>(manager.get(), 3u);
    walked[0].value = k71q::snmp::Integer{2};
    loose->SetValueList(walked);
    loose->AdoptIndex();
    EXPECT_EQ(manager->FindRow(3).get(), loose.get());
    SetMibVersion(kInitialMibVersion);
}

TEST(ActiveAlarmText, ValuesOutsideTheTablesAndTimeStamps) {
    EXPECT_EQ(FormatAlarmTimestamp(90061), "1:01:01:01");
    EXPECT_EQ(FormatAlarmTimestamp(59), "0:00:00:59");
    EXPECT_EQ(FormatAlarmTimestamp(0xFFFFFFFFu), "49710:06:28:15");

    AlarmValues odd;
    odd.type = 25;
    odd.severity = -1;
    odd.resourceType = 10;
    odd.shelf = 3;
    odd.slot = 25;
    EXPECT_EQ(AlarmListCells(odd), (Cells{"0", "0:00:00:00", "---", "---", "---", "LCS3", "LSM", "---"}));
    // Entry 10 of the card events repeats "swDownloadFailed".
    EXPECT_EQ(AlarmTableText(g_strAlarmCardEvents, 10), "swDownloadFailed");
    EXPECT_EQ(AlarmTableText(g_strAlarmCardEvents, 15), "---");

    AlarmValues queue;
    queue.resourceType = 9;
    queue.event = -1;  // unsigned in the detail
    queue.resource1 = 3;
    queue.resource2 = 4;
    Detail rows = AlarmDetailRows(queue);
    EXPECT_EQ((Detail(rows.begin() + 6, rows.end())),
              (Detail{{"Trap Enum", "4294967295"}, {"Queue Destination", "3"}, {"Queue Number", "4"}}));
    AlarmValues control;
    control.resourceType = 2;
    Detail shelfRows = AlarmDetailRows(control);
    EXPECT_EQ(shelfRows.back(), (std::pair<std::string, std::string>{"Shelf I.D.", "---"}));
}

}  // namespace
