// Table walks of the active alarm table against k71q-sim, and against a
// scripted agent for replies that a sound node never sends.
#include <gtest/gtest.h>

#include <algorithm>

#include "TableTestSupport.h"
#include "node/ActiveAlarm.h"
#include "node/ActiveAlarmText.h"
#include "platform/winmsg/Commands.h"
#include "platform/winmsg/MessageRecorder.h"

using namespace k71q::node;
using namespace k71q::node::testing;
namespace snmp = k71q::snmp;
namespace winmsg = k71q::winmsg;

namespace {

// Sorted, so that a comparison does not depend on the order in which Rows returns them.
std::vector<std::uint32_t> Keys(CTableManager& manager) {
    std::vector<std::uint32_t> keys;
    for (const auto& row : manager.Rows()) keys.push_back(row->GetKey());
    std::sort(keys.begin(), keys.end());
    return keys;
}

// The local reference ends with the function, so the result is good only while the manager keeps
// the row; do not hold it across a refresh that may drop it.
CActiveAlarm& Alarm(CTableManager& manager, std::uint32_t key) {
    Ref<CTableRow> row = manager.FindRow(key);
    EXPECT_TRUE(row) << "no row with key " << key;
    return static_cast<CActiveAlarm&>(*row);
}

// TakeAll empties the recorder, so a second call for the same window sees only what came later.
bool GotClose(winmsg::MessageRecorder& window) {
    for (const auto& m : window.TakeAll())
        if (m.wParam == winmsg::ID_FILE_CLOSE) return true;
    return false;
}

using TableWalk = AlarmSimFixture;

TEST_F(TableWalk, LoadsEveryAlarmWithItsColumns) {
    auto manager = MakeObject<CActiveAlarmManager>();
    EXPECT_FALSE(manager->IsLoaded());
    ASSERT_EQ(manager->Refresh(), 0);
    EXPECT_TRUE(manager->IsLoaded());
    // A key is the row's index plus one: the node's indices 0 to 4 become the keys 1 to 5.
    EXPECT_EQ(Keys(*manager), (std::vector<std::uint32_t>{1, 2, 3, 4, 5}));
    CActiveAlarm& first = Alarm(*manager, 1);
    EXPECT_EQ(first.GetName(), "Active Alarm1");
    EXPECT_EQ(first.GetInt(kAlarmTimestamp), 90061);
    EXPECT_EQ(first.GetString(kAlarmDescription), "port AIS fault");
    EXPECT_EQ(Alarm(*manager, 5).GetInt(kAlarmResource1), 42);
    // One pre-read, then one GETNEXT per row and the one that leaves the table.
    EXPECT_EQ(GetNextCount(), 6);
    EXPECT_TRUE(frame->Errors().empty());
    auto statuses = frame->Statuses();
    ASSERT_FALSE(statuses.empty());
    EXPECT_EQ(statuses.back(), "Ready");
    EXPECT_NE(std::find(statuses.begin(), statuses.end(), "Getting data for Active Alarm Manager..."), statuses.end());
}

TEST_F(TableWalk, EmptyTableSendsNoGetNextAndClosesEveryRow) {
    auto manager = MakeObject<CActiveAlarmManager>();
    ASSERT_EQ(manager->Refresh(), 0);
    winmsg::MessageRecorder window;
    // This reference keeps the row alive after the manager lets go of it, so its state can still
    // be checked.
    Ref<CTableRow> shown = manager->FindRow(3);
    ASSERT_TRUE(shown);
    shown->AttachWindow(window.handle());

    // The pre-read asks for this variable. Its value of 0 tells the manager that there is nothing
    // to walk, and the rows it still holds are closed.
    ASSERT_EQ(sim.Command("set 1.3.6.1.4.1.1713.1.1.2.1.4.1.0 INTEGER 0"), "");
    sim.ClearLog();
    ASSERT_EQ(manager->Refresh(), 0);
    EXPECT_EQ(GetNextCount(), 0);
    EXPECT_EQ(manager->RowCount(), 0u);
    EXPECT_FALSE(shown->IsInMap());
    EXPECT_TRUE(window.WaitForCount(1, 30000));
    EXPECT_TRUE(GotClose(window));
}

TEST_F(TableWalk, MergesAddedRekeyedAndRemovedRowsIntoTheSameObjects) {
    auto manager = MakeObject<CActiveAlarmManager>();
    ASSERT_EQ(manager->Refresh(), 0);
    // Held so that the test can check that the second walk fills the same object, and can watch
    // those that leave.
    Ref<CTableRow> kept = manager->FindRow(1);
    Ref<CTableRow> removed = manager->FindRow(2);
    Ref<CTableRow> rekeyed = manager->FindRow(4);
    winmsg::MessageRecorder keptWindow, removedWindow, rekeyedWindow;
    kept->AttachWindow(keptWindow.handle());
    removed->AttachWindow(removedWindow.handle());
    rekeyed->AttachWindow(rekeyedWindow.handle());

    SetColumn(5, 0, "INTEGER 1");   // kept row: severity now Crit
    RemoveRow(1);                   // key 2 leaves the node
    SetColumn(1, 3, "INTEGER 8");   // row 3 now carries index 8: key 9
    AddRow(6, 6, 24);               // a new alarm with index 6

    ASSERT_EQ(manager->Refresh(), 0);
    // From 1 to 5, key 2 was removed and key 4 became 9 through its new index 8; the added index 6
    // gives key 7.
    EXPECT_EQ(Keys(*manager), (std::vector<std::uint32_t>{1, 3, 5, 7, 9}));
    EXPECT_EQ(manager->FindRow(1), kept);
    EXPECT_EQ(kept->GetInt(kAlarmSeverity), 1);
    EXPECT_EQ(manager->FindRow(9)->GetInt(kAlarmTimestamp), 86399);
    EXPECT_EQ(manager->FindRow(7)->GetInt(kAlarmType), 24);

    ASSERT_TRUE(removedWindow.WaitForCount(1, 30000));
    EXPECT_TRUE(GotClose(removedWindow));
    ASSERT_TRUE(rekeyedWindow.WaitForCount(1, 30000));
    // A changed index counts as one row gone and another come, so the window opened on the old key
    // is closed.
    EXPECT_TRUE(GotClose(rekeyedWindow));
    EXPECT_FALSE(GotClose(keptWindow));
}

TEST_F(TableWalk, TimeOutKeepsTheRowsNotReachedAndMakesOneLine) {
    auto manager = MakeObject<CActiveAlarmManager>();
    ASSERT_EQ(manager->Refresh(), 0);
    winmsg::MessageRecorder window;
    Ref<CTableRow> late = manager->FindRow(5);
    late->AttachWindow(window.handle());

    // Rows 3 and 4 go; a complete walk would close them, this one ends at the third GETNEXT.
    RemoveRow(3);
    RemoveRow(4);
    // The walk asks for what follows the last row seen. The first GETNEXT starts at the column
    // itself and gets index 0, the second gets index 1, and the third asks from column 1, index 1,
    // which is the name dropped here.
    ASSERT_EQ(sim.Command("fault drop prefix=" + std::string(kAlarmColumnPrefix) + "1.1 count=1"), "");
    ASSERT_EQ(manager->Refresh(), 0);
    // The rows taken from the node had indices 3 and 4, keys 4 and 5. They stay because a walk
    // that was cut short cannot tell a missing row from one it did not reach.
    EXPECT_EQ(Keys(*manager), (std::vector<std::uint32_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(ErrorsContaining("Timeout error").size(), 1u);
    EXPECT_EQ(ErrorsContaining("Active Alarm Manager").size(), 1u);
    // The walk ran on this thread: anything it posted is queued already.
    EXPECT_FALSE(window.WaitForCount(1, 0) && GotClose(window));

    // The next walk completes and drops them.
    ASSERT_EQ(manager->Refresh(), 0);
    EXPECT_EQ(Keys(*manager), (std::vector<std::uint32_t>{1, 2, 3}));
    EXPECT_TRUE(window.WaitForCount(1, 30000) && GotClose(window));
}

// A list dialog that is modal until the walk's IDOK arrives (bounded).
class FakeListDialog final : public IListDialog {
public:
    FakeListDialog(CTableManager& manager, bool& finished) : m_manager(manager), m_finished(finished) {}
    winmsg::WindowHandle Window() override { return m_window.handle(); }
    int RunModal() override {
        auto m = m_window.Next(5000);
        // Evaluated when the message arrives, so finished also proves that the walk was over
        // before IDOK was posted. After five seconds without a message it becomes false and the
        // dialog ends anyway.
        m_finished = m && m->wParam == winmsg::IDOK && m_manager.IsWalkFinished();
        return 1;
    }

private:
    winmsg::MessageRecorder m_window;
    CTableManager& m_manager;
    bool& m_finished;
};

TEST_F(TableWalk, OpeningTheDialogWalksOnTheRequestThreadAndEndsWithIdok) {
    auto manager = MakeObject<CActiveAlarmManager>();
    bool finished = false;
    // The factory refers to the local flag, so it must be taken out again before the test ends.
    SetListDialogFactory(13, [&](CTableManager& m, winmsg::WindowHandle) {
        return std::make_unique<FakeListDialog>(m, finished);
    });
    // The table is not loaded yet, so opening the dialog starts the walk. The call returns only
    // when RunModal does, with its result of 1.
    EXPECT_EQ(manager->OpenDialog(winmsg::kNoWindow), 1);
    EXPECT_TRUE(finished);
    EXPECT_EQ(manager->RowCount(), 5u);
    EXPECT_FALSE(manager->IsDisplayed());

    // A failed pre-read starts no walk but still releases the dialog.
    ASSERT_EQ(sim.Command("remove 1.3.6.1.4.1.1713.1.1.2.1.4.1.0"), "1\n");
    sim.ClearLog();
    finished = false;
    EXPECT_EQ(manager->IsLoaded(), true);
    // OpenDialog blocks this thread until IDOK arrives, so the refresh has to come from another
    // one.
    std::thread walker([&] {
        // A loaded table is refreshed by its dialog's Refresh; here by hand.
        WaitUntil([&] { return manager->IsDisplayed(); }, 30000);
        EXPECT_EQ(manager->Refresh(), -1);
    });
    EXPECT_EQ(manager->OpenDialog(winmsg::kNoWindow), 1);
    walker.join();
    SetListDialogFactory(13, nullptr);
    EXPECT_TRUE(finished);
    EXPECT_EQ(GetNextCount(), 0);
    // A failed pre-read says nothing about the rows, so the five from the first walk remain.
    EXPECT_EQ(manager->RowCount(), 5u);
}


// Builds the name of a column or of one cell: ColumnOid(5, {0}) is the table's prefix followed by
// 5 and then 0.
snmp::Oid ColumnOid(int column, std::initializer_list<std::uint32_t> instance = {}) {
    snmp::Oid oid{1, 3, 6, 1, 4, 1, 1713, 1, 1, 2, 1, 4, 2, 1, static_cast<std::uint32_t>(column)};
    oid.insert(oid.end(), instance.begin(), instance.end());
    return oid;
}

// The request engine pointed at a scripted agent.
class ScriptedWalk : public ::testing::Test {
protected:
    void Connect(ScriptedAgent& agent) {
        SetMibVersion(600);
        RequestSettings settings;
        settings.agentPort = agent.Port();
        // Without retries each request reaches the agent once, which lets the tests count them
        // exactly.
        settings.retryCount = 0;
        SetRequestSettings(settings);
        frame = std::make_shared<MainFrameRecorder>();
        SetMainFrame(frame);
        OpenSessions("127.0.0.1", 1, 0);
        ASSERT_TRUE(SessionsOpen());
    }
    // Settings, main frame and MIB version are global and outlast the fixture, so they are put
    // back for the tests that follow.
    void TearDown() override {
        CloseSessions();
        SetMainFrame(nullptr);
        SetRequestSettings({});
        SetMibVersion(kInitialMibVersion);
    }
    // The pre-read of 50015 answers `rows`.
    static bool AnswerProbe(const snmp::Pdu& request, snmp::Pdu& reply, int rows) {
        // Returns false for a GETNEXT and leaves the reply untouched, so the caller can script it.
        if (request.type != snmp::PduType::Get) return false;
        reply.bindings = request.bindings;
        for (auto& b : reply.bindings) b.value = snmp::Integer{rows};
        return true;
    }
    std::shared_ptr<MainFrameRecorder> frame;
};

TEST_F(ScriptedWalk, AgentThatRepeatsAnOidEndsTheWalkWithoutDroppingRows) {
    ScriptedAgent agent([](const snmp::Pdu& request) {
        snmp::Pdu reply;
        if (AnswerProbe(request, reply, 3)) return reply;
        // Always the first row, whatever was asked.
        for (int column = 1; column <= 14; ++column)
            reply.bindings.push_back({ColumnOid(column, {0}), snmp::Integer{column == 1 ? 0 : 9}});
        return reply;
    });
    Connect(agent);
    auto manager = MakeObject<CActiveAlarmManager>();
    // Key 50 is unknown to the agent. A complete walk would remove this row, so its survival shows
    // that the walk was treated as broken off.
    auto earlier = MakeObject<CActiveAlarm>(manager.get(), 50u);
    manager->InsertRow(earlier.get());

    ASSERT_EQ(manager->Refresh(), 0);
    // The first GETNEXT brings index 0, stored as key 1. The second asks from there and gets the
    // same name back, so going on would never end.
    EXPECT_EQ(agent.Requests(), 3);  // the pre-read and two GETNEXTs
    EXPECT_TRUE(manager->FindRow(1));
    EXPECT_EQ(manager->FindRow(50).get(), earlier.get());
    auto errors = frame->Errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("Active Alarm Manager, Unexpected error."), std::string::npos);
}

TEST_F(ScriptedWalk, ColumnOfAnotherRowIsNotTakenAndTheNextRequestRealigns) {
    // The agent fills the list on another thread while the test's own thread is inside Refresh.
    std::mutex lock;
    std::vector<snmp::Pdu> getNexts;
    ScriptedAgent agent([&](const snmp::Pdu& request) {
        snmp::Pdu reply;
        if (AnswerProbe(request, reply, 2)) return reply;
        std::lock_guard guard(lock);
        getNexts.push_back(request);
        // The first GETNEXT gets a row; each later one gets status 2, noSuchName, which in SNMPv1
        // marks the end of what can be walked.
        if (getNexts.size() > 1) {
            reply.bindings = request.bindings;
            reply.errorStatus = 2;  // end of the view
            reply.errorIndex = 1;
            return reply;
        }
        for (int column = 1; column <= 14; ++column) {
            // Column 5 has no value for row 0 and skips to row 1.
            std::uint32_t instance = column == 5 ? 1 : 0;
            reply.bindings.push_back({ColumnOid(column, {instance}), snmp::Integer{column == 1 ? 0 : 100 + column}});
        }
        return reply;
    });
    Connect(agent);
    auto manager = MakeObject<CActiveAlarmManager>();
    ASSERT_EQ(manager->Refresh(), 0);
    ASSERT_EQ(manager->RowCount(), 1u);
    Ref<CTableRow> row = manager->FindRow(1);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->GetInt(kAlarmTimestamp), 102);
    // The value sent for column 5 was 105, but it was named for row 1, so row 0 keeps 0. Columns 2
    // and 14 did belong to row 0 and give 102 and 114.
    EXPECT_EQ(row->GetInt(kAlarmSeverity), 0);
    EXPECT_EQ(row->GetInt(kAlarmDetail), 114);
    std::lock_guard guard(lock);
    ASSERT_EQ(getNexts.size(), 2u);
    EXPECT_EQ(getNexts[1].bindings[0].name, ColumnOid(1, {0}));
    // Column 5 is asked again from row 0, like the other columns. Going on from the row 1 name it
    // returned would pass over row 1's own value.
    EXPECT_EQ(getNexts[1].bindings[4].name, ColumnOid(5, {0}));
    EXPECT_TRUE(frame->Errors().empty());
}

// The row map on its own.
TEST(TableMap, KeysSharingABucketStayApartAndOnlyTheirOwnRowRemovesThem) {
    // A precondition: if the keys fell into different buckets, the test would no longer cover a
    // shared one.
    ASSERT_EQ(CTableManager::BucketOf(0x10), CTableManager::BucketOf(0x1F));
    auto manager = MakeObject<CActiveAlarmManager>();
    auto a = MakeObject<CActiveAlarm>(manager.get(), 0x10u);
    auto b = MakeObject<CActiveAlarm>(manager.get(), 0x1Fu);
    auto stranger = MakeObject<CActiveAlarm>(manager.get(), 0x10u);
    manager->InsertRow(a.get());
    manager->InsertRow(b.get());
    // One reference is the test's and the other the map's.
    EXPECT_EQ(a->RefCount(), 2);
    // Cleared after the inserts, so the flag shows only what the removals do.
    manager->SetChanged(false);

    // Key and object must both match: neither the right key with another object nor the right
    // object under another key removes anything.
    manager->RemoveRow(0x10, stranger.get());  // another object under that key
    manager->RemoveRow(0x11, a.get());         // absent key
    EXPECT_FALSE(manager->IsChanged());
    EXPECT_EQ(manager->RowCount(), 2u);

    manager->RemoveRow(0x10, a.get());
    EXPECT_TRUE(manager->IsChanged());
    EXPECT_FALSE(a->IsInMap());
    EXPECT_EQ(a->RefCount(), 1);
    // Taking out one row must leave the other row of the bucket reachable.
    EXPECT_EQ(manager->FindRow(0x1F).get(), b.get());
    EXPECT_FALSE(manager->FindRow(0x10));
}

TEST(TableMap, ARowClosesOnceAndLeavesItsManager) {
    auto manager = MakeObject<CActiveAlarmManager>();
    auto row = MakeObject<CActiveAlarm>(manager.get(), 7u);
    manager->InsertRow(row.get());
    ASSERT_EQ(row->GetManager(), manager.get());
    // The row has no window here; closing still takes it out of the map and clears its pointer to
    // the manager.
    row->CloseWindows();
    EXPECT_TRUE(row->IsClosed());
    EXPECT_EQ(manager->RowCount(), 0u);
    EXPECT_EQ(row->GetManager(), nullptr);
}

TEST(TableMap, DestroyingTheManagerReleasesEveryRow) {
    auto manager = MakeObject<CActiveAlarmManager>();
    auto row = MakeObject<CActiveAlarm>(manager.get(), 3u);
    manager->InsertRow(row.get());
    ASSERT_EQ(row->RefCount(), 2);
    // Gives up the manager while the test still holds the row. The map's reference goes, and the
    // row's pointer back is cleared so that it cannot lead to a destroyed manager.
    manager.Reset();
    EXPECT_EQ(row->RefCount(), 1);
    EXPECT_FALSE(row->IsInMap());
    EXPECT_EQ(row->GetManager(), nullptr);
}

}  // namespace
