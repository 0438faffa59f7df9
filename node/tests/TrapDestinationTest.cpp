// The trap destination table against k71q-sim: what its entries name, what a
// refresh reads and when the open dialog is told to refill.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "SimFixture.h"
#include "node/System.h"
#include "node/TrapDestination.h"
#include "platform/winmsg/Commands.h"
#include "platform/winmsg/MessageRecorder.h"

namespace k71q::node::testing {
namespace {

// Column and entry follow the prefix in that order, so "4.3" is the community of entry 3.
const std::string kEntryPrefix = "1.3.6.1.4.1.1713.1.1.2.1.2.3.1.";

// A dialog that runs `body` in place of its modal loop.
class FakeDialog final : public IListDialog {
public:
    explicit FakeDialog(std::function<void(winmsg::MessageRecorder&)> body) : m_body(std::move(body)) {}
    winmsg::WindowHandle Window() override { return window.handle(); }
    // Runs the body to its end before returning, so OpenDialog returns after all checks in it are
    // done. The 1 is the result that OpenDialog hands on to its caller.
    int RunModal() override {
        m_body(window);
        return 1;
    }
    winmsg::MessageRecorder window;

private:
    std::function<void(winmsg::MessageRecorder&)> m_body;
};

std::size_t RereadPosts(winmsg::MessageRecorder& window) {
    std::size_t n = 0;
    for (const auto& m : window.TakeAll())
        if (m.message == winmsg::WM_COMMAND && (m.wParam & 0xFFFF) == winmsg::ID_TRAP_DESTINATIONS_READ) ++n;
    return n;
}

class TrapDestinationTest : public SimFixture {
protected:
    void SetUp() override {
        // The base class comes first, since the sessions opened below need its simulator. No SNMP
        // thread is started here; a test that queues SETs starts it itself.
        SimFixture::SetUp();
        SetMibVersion(600);
        OpenSessions("127.0.0.1", 1, 0);
        ASSERT_TRUE(SessionsOpen());
    }
    void TearDown() override {
        SetTrapDestinationsDialogFactory(nullptr);
        SetMibVersion(kInitialMibVersion);
        SimFixture::TearDown();
    }
    // Opens the manager's dialog with `body` as its modal loop.
    void RunDialog(CTrapDestinationManager& manager, std::function<void(winmsg::MessageRecorder&)> body) {
        // The factory refers to this call's arguments, so it is meant for the OpenDialog call
        // below. The dialog gets its own copy of the body.
        SetTrapDestinationsDialogFactory([&](CTrapDestinationManager& m, winmsg::WindowHandle) {
            EXPECT_EQ(&m, &manager);
            return std::make_unique<FakeDialog>(body);
        });
        EXPECT_EQ(manager.OpenDialog(winmsg::kNoWindow), 1);
    }
    // Entries named by the GETs of the log, in order.
    std::vector<std::string> EntriesRead() {
        std::vector<std::string> out;
        for (const auto& line : LogLinesOfType(sim.Log(), "get")) {
            std::istringstream in(line);
            std::string word;
            // Keeps the OIDs of this table and cuts the prefix off, leaving "column.entry" such as
            // "5.20". GETs for other objects leave no trace in the result.
            while (in >> word)
                if (word.rfind(kEntryPrefix, 0) == 0) out.push_back(word.substr(kEntryPrefix.size()));
        }
        return out;
    }
};

TEST_F(TrapDestinationTest, EntriesNameTheirRowOfTableOneAndShareOneName) {
    auto manager = MakeObject<CTrapDestinationManager>(CSystem::GetSystem());
    EXPECT_EQ(manager->GetKind(), 1);
    EXPECT_EQ(manager->GetMibGroup(0), 14);
    // Entries count from 1 to 20; the numbers on either side give null.
    EXPECT_EQ(manager->GetEntry(0), nullptr);
    EXPECT_EQ(manager->GetEntry(21), nullptr);
    CTrapDestination* third = manager->GetEntry(3);
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->GetName(), "Trap");
    EXPECT_EQ(manager->GetEntry(20)->GetName(), "Trap");
    EXPECT_EQ(OidOf(*third, kTrapRowStatus), kEntryPrefix + "2.3");
    EXPECT_EQ(OidOf(*third, kTrapCommunity), kEntryPrefix + "4.3");
    EXPECT_EQ(OidOf(*manager->GetEntry(20), kTrapInterface), kEntryPrefix + "5.20");
    // The node object hands out one manager of its own.
    ObjectRef a = CSystem::GetSystem()->GetTrapDestinationManager();
    ASSERT_NE(dynamic_cast<CTrapDestinationManager*>(a.get()), nullptr);
    // The reference held in a keeps the first manager alive, so equal addresses do mean the same
    // object.
    EXPECT_EQ(a.get(), CSystem::GetSystem()->GetTrapDestinationManager().get());
}

TEST_F(TrapDestinationTest, RefreshReadsEveryEntryAndTellsOnlyTheOpenDialog) {
    auto manager = MakeObject<CTrapDestinationManager>(CSystem::GetSystem());
    winmsg::WindowHandle shown = winmsg::kNoWindow;
    RunDialog(*manager, [&](winmsg::MessageRecorder& window) {
        // Kept for the check after the dialog has closed, when DialogWindow() is back to
        // kNoWindow.
        shown = window.handle();
        EXPECT_EQ(manager->DialogWindow(), window.handle());
        // An absent entry doesn't end the refresh: 3 to 19 are missing too, and entry 20 is still
        // asked for. The result is that of a failed entry, although 1 and 2 were read.
        EXPECT_EQ(manager->Refresh(), kStatusNoSuchName);  // entry 20 is absent
        // One post for the whole table, not one for each entry.
        EXPECT_EQ(RereadPosts(window), 1u);
    });
    EXPECT_NE(shown, winmsg::kNoWindow);
    EXPECT_EQ(manager->DialogWindow(), winmsg::kNoWindow);
    // The rack's entries 1 and 2; the absent ones read as row status 0.
    CTrapDestination* first = manager->GetEntry(1);
    EXPECT_EQ(first->GetInt(kTrapRowStatus), 1);
    EXPECT_EQ(first->GetString(kTrapCommunity), "public");
    int a = 0, b = 0, c = 0, d = 0;
    manager->GetEntry(2)->GetIpAddress(kTrapAddress, a, b, c, d);
    EXPECT_EQ((std::vector<int>{a, b, c, d}), (std::vector<int>{127, 0, 0, 3}));
    for (int entry = 3; entry <= 20; ++entry) EXPECT_EQ(manager->GetEntry(entry)->GetInt(kTrapRowStatus), 0) << entry;
    const auto read = EntriesRead();
    EXPECT_EQ(read.front(), "1.1");
    EXPECT_EQ(read.back(), "5.20");
    // 20 entries of 5 columns each make 100 cells, each read once.
    EXPECT_EQ(read.size(), 100u);
}

TEST_F(TrapDestinationTest, SilentNodeStopsAfterTheFirstEntryAndStillRefills) {
    auto manager = MakeObject<CTrapDestinationManager>(CSystem::GetSystem());
    ASSERT_EQ(sim.Command("fault drop"), "");
    sim.ClearLog();
    RunDialog(*manager, [&](winmsg::MessageRecorder& window) {
        // A timeout ends the refresh at entry 1, unlike a missing entry, so a silent node doesn't
        // cost the wait for all 20.
        EXPECT_EQ(manager->Refresh(), kStatusTimeout);
        EXPECT_EQ(RereadPosts(window), 1u);
    });
    const auto read = EntriesRead();
    // Without this check the loop below would also pass if nothing had been read.
    ASSERT_FALSE(read.empty());
    for (const auto& cell : read) EXPECT_EQ(cell.substr(cell.find('.') + 1), "1") << cell;
}

TEST_F(TrapDestinationTest, SetOnAnEntryMakesTheOpenListReadTheTableAgain) {
    // A failed ASSERT inside StartThread would return from that helper alone; this wrapper ends
    // the test as well.
    ASSERT_NO_FATAL_FAILURE(StartThread());
    auto manager = MakeObject<CTrapDestinationManager>(CSystem::GetSystem());
    RunDialog(*manager, [&](winmsg::MessageRecorder& window) {
        const std::vector<SetItem> items{SetItem::String(kTrapCommunity, "monitor"), SetItem::Ip(kTrapAddress, 192, 0, 2, 7),
                                         SetItem::Integer(kTrapInterface, kTrapOverInband),
                                         SetItem::Integer(kTrapRowStatus, kTrapCreate)};
        // The 0 means that the SET was queued. Its outcome comes later from the SNMP thread, so
        // the body waits for the post before it checks anything.
        EXPECT_EQ(manager->GetEntry(3)->QueueSetItems(items), 0);
        // Whatever reload the dialog queued may have run before the SET: one comes after it.
        ASSERT_TRUE(window.WaitForCount(1, 30000));
        EXPECT_EQ(RereadPosts(window), 1u);
        // The new entry reads as row status 1, like the rack's existing entry 1.
        EXPECT_EQ(manager->GetEntry(3)->GetInt(kTrapRowStatus), 1);
    });
    EXPECT_EQ(manager->GetEntry(3)->GetString(kTrapCommunity), "monitor");
}

}  // namespace
}  // namespace k71q::node::testing
