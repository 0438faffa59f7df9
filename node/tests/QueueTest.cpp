// Port queues and the protection group against k71q-sim with the queue
// overlay: the GETs a manager refresh sends, where it stops, the OIDs of
// each queue, the congestion clear and the group's SET and re-read.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "PageSink.h"
#include "NodeFixture.h"
#include "node/Card.h"
#include "node/PageKinds.h"
#include "node/Pm.h"
#include "node/Port.h"
#include "node/ProtectionGroup.h"
#include "node/Queue.h"
#include "node/Shelf.h"
#include "node/System.h"
#include "node/UiHost.h"

namespace k71q::node::testing {
namespace {

// Root of the object identifiers this file expects. E1 adds the joining dot, so
// E1("7.1.1.1.2.211") is kE1 followed by ".7.1.1.1.2.211", and arguments must not begin with a
// dot.
const std::string kE1 = "1.3.6.1.4.1.1713.1.1.1";
std::string E1(const std::string& rest) { return kE1 + "." + rest; }

class QueueObjects : public NodeFixture {
protected:
    void SetUp() override {
        // A fatal failure inside StartNode only leaves StartNode; the wrapper also ends SetUp,
        // before the shelf pointers are fetched from a node that did not start.
        ASSERT_NO_FATAL_FAILURE(StartNode({"default.scn", "queues.scn"}));
        mcs = CSystem::GetSystem()->GetControlShelf();
        lcs1 = CSystem::GetSystem()->GetLineShelf(0);
    }
    // Gives port 1 of the card after setting its type. A missing card is reported with EXPECT,
    // since ASSERT cannot be used in a function that returns a value, so callers still have to
    // check for null.
    CPort* Port(CShelf* shelf, int position, int type) {
        CCard* card = shelf->GetCard(position);
        EXPECT_NE(card, nullptr);
        if (!card) return nullptr;
        card->SetType(type);
        return card->GetPort(1);
    }
    // The object of the port's page descriptor of `kind`.
    static ObjectRef PageObject(CManagedObject& owner, int kind) {
        Sink sink;
        owner.AddPages(sink);
        for (auto& page : sink.pages)
            if (page.kind == kind) return page.object;
        // An owner without a page of this kind gives a default reference, which callers detect
        // through the result of their cast.
        return {};
    }
    static CQueueManager* Manager(CPort* port) {
        return dynamic_cast<CQueueManager*>(PageObject(*port, kQueueManagerPage).get());
    }
    // The GETs of the log: first OID and number of bindings of each.
    std::vector<std::pair<std::string, int>> Gets() {
        std::vector<std::pair<std::string, int>> out;
        // A word counts as a binding when it starts with "1.3.6.", which skips the leading fields
        // of the log line. A GET naming 19 OIDs becomes {first OID, 19}; one naming none becomes
        // {"", 0}.
        for (const auto& line : LogLinesOfType(sim.Log(), "get")) {
            std::istringstream in(line);
            std::string word, first;
            int n = 0;
            while (in >> word)
                if (word.rfind("1.3.6.", 0) == 0) {
                    if (first.empty()) first = word;
                    ++n;
                }
            out.emplace_back(first, n);
        }
        return out;
    }
    CControlShelf* mcs = nullptr;
    CLineShelf* lcs1 = nullptr;
};

// Refreshes the same manager twice: first with every queue answering, then with the second queue's
// GET dropped, to show that the refresh gives up instead of going on to the remaining four.
TEST_F(QueueObjects, ManagerReadsSixQueuesAndStopsAtTheFirstSilentOne) {
    CPort* port = Port(lcs1, 0, kCardCap2);
    ASSERT_TRUE(port);
    CQueueManager* manager = Manager(port);
    ASSERT_TRUE(manager);
    EXPECT_EQ(manager->GetName(), "Queue Manager");
    // The log is emptied so that the counts below cover this refresh alone.
    sim.ClearLog();
    EXPECT_EQ(manager->Refresh(), kStatusOk);
    const auto gets = Gets();
    // Fatal on purpose: the loop indexes six entries and would run past the end of a shorter list.
    ASSERT_EQ(gets.size(), 6u);
    // The first number changes slowest, so index = (first - 1) * 3 + (second - 1); "2.3" is (2 -
    // 1) * 3 + 2 = 5, the last queue.
    const char* instances[] = {"1.1", "1.2", "1.3", "2.1", "2.2", "2.3"};
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(gets[i].first, E1(std::string("12.1.1.1.1011.") + instances[i]));
        EXPECT_EQ(gets[i].second, 19);
    }
    EXPECT_TRUE(manager->IsValid());
    // Each queue holds its own row (the overlay's values differ by queue).
    EXPECT_EQ(manager->Queue(0)->GetInt(42010), 7);
    EXPECT_EQ(manager->Queue(0)->GetInt(42016), 700);
    EXPECT_EQ(manager->Queue(5)->GetInt(42004), 604);
    EXPECT_EQ(manager->Queue(5)->GetInt(42003), 3);
    // Column numbers do not follow the ids, and 42018 even lives in another table (12.2 rather
    // than 12.1), but all three share the instance 1011.1.1.
    EXPECT_EQ(OidOf(*manager->Queue(0), 42005), E1("12.1.1.5.1011.1.1"));
    EXPECT_EQ(OidOf(*manager->Queue(0), 42019), E1("12.1.1.11.1011.1.1"));
    EXPECT_EQ(OidOf(*manager->Queue(0), 42018), E1("12.2.1.8.1011.1.1"));

    // The prefix ends in the instance 1.2, so queue 1.1 still answers. That makes two GETs in the
    // log: one answered, one timed out.
    ASSERT_EQ(sim.Command("fault drop prefix=" + E1("12.1.1.1.1011.1.2")), "");
    sim.ClearLog();
    EXPECT_EQ(manager->Refresh(), kStatusTimeout);
    const auto silent = Gets();
    ASSERT_EQ(silent.size(), 2u);
    EXPECT_EQ(silent[0].first, E1("12.1.1.1.1011.1.1"));
    EXPECT_EQ(silent[1].first, E1("12.1.1.1.1011.1.2"));
}

TEST_F(QueueObjects, QueueOidsFollowThePortsSlotRule) {
    struct Case {
        CShelf* shelf;
        int position, type, index;
        std::string oid;
    };
    // The two control shelf rows agree with (position + 3) * 10 + port: (6 + 3) * 10 + 1 = 91 and
    // (12 + 3) * 10 + 1 = 151. The line shelf row has 1011 for position 0. The last two numbers
    // come from the queue index, so 3 gives 2.1 and 5 gives 2.3.
    const std::vector<Case> cases = {
        {lcs1, 0, kCardCap2, 0, "12.1.1.5.1011.1.1"},
        {mcs, 6, kCardMla, 3, "12.1.1.5.91.2.1"},
        {mcs, 12, kCardDs3l, 5, "12.1.1.5.151.2.3"},
    };
    for (const auto& c : cases) {
        // The checks are the same lines for each case, so the trace tells which one failed.
        SCOPED_TRACE(c.oid);
        CPort* port = Port(c.shelf, c.position, c.type);
        ASSERT_TRUE(port);
        CQueueManager* manager = Manager(port);
        ASSERT_TRUE(manager);
        CQueue* queue = manager->Queue(c.index);
        ASSERT_TRUE(queue);
        // The queue's own priority and direction must lead back to the index it was fetched with.
        EXPECT_EQ(QueueIndexOf(queue->Priority(), queue->Direction()), c.index);
        EXPECT_EQ(OidOf(*queue, 42005), E1(c.oid));
        // The node has the row: a read fills every column.
        EXPECT_EQ(queue->Refresh(), kStatusOk);
        EXPECT_EQ(queue->AnsweredCount(), 19);
    }
    // Valid indexes are 0 to 5; the first one past the end gives null.
    EXPECT_EQ(Manager(Port(mcs, 6, kCardMla))->Queue(6), nullptr);
}

TEST_F(QueueObjects, CongestionClearSetsCountsClearOnTheSelectedQueue) {
    CPort* port = Port(lcs1, 0, kCardCap2);
    ASSERT_TRUE(port);
    auto* pm = dynamic_cast<CQueueCongestionPm*>(PageObject(*port, kQueueCongestionPmPage).get());
    ASSERT_TRUE(pm);
    ASSERT_TRUE(pm->CanClear());
    // The congestion page must work on the very manager object that the port's queue manager page
    // shows, not on a second one.
    EXPECT_EQ(pm->QueueManager().get(), static_cast<CManagedObject*>(Manager(port)));
    // The selection decides the instance of the SET: (2, 2) ends its OID in 2.2.
    pm->SetQueue(2, 2);
    sim.ClearLog();
    pm->ResetCounters(true);
    const std::string clear = E1("12.2.1.8.1011.2.2");
    // The SET is not taken as done when ResetCounters returns, so the simulator's value is polled.
    // The log is read only afterwards, when the SET must be in it.
    ASSERT_TRUE(WaitUntil([&] { return sim.IntValue(clear) == 2; }, 20000));
    const auto sets = LogLinesOfType(sim.Log(), "set");
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_NE(sets[0].find(clear), std::string::npos);
    // Queue 1.1 still holds 1, so the clear did not spill over to a queue that was not selected.
    EXPECT_EQ(sim.IntValue(E1("12.2.1.8.1011.1.1")), 1);
}

TEST_F(QueueObjects, ProtectionGroupSetReReadsTheGroupBeforeTheTrunkCard) {
    auto* trunk = dynamic_cast<CProtectedCard*>(mcs->GetCard(4));
    ASSERT_TRUE(trunk);
    trunk->SetType(kCardDs3t);
    Sink sink;
    trunk->AddPages(sink);
    // Needed before the indexing below: the size is unsigned, and size() - 2 would wrap with fewer
    // than two pages.
    ASSERT_GE(sink.pages.size(), 2u);
    const auto& status = sink.pages[sink.pages.size() - 2];
    const auto& group = sink.pages.back();
    EXPECT_EQ(status.kind, kObjectStatusPage);
    EXPECT_EQ(status.argument, 1);
    EXPECT_EQ(group.kind, kProtectionGroupPage);
    // Both pages share one group object, so a change made through either shows in the other.
    EXPECT_EQ(group.object.get(), status.object.get());
    auto* pg = dynamic_cast<CProtectionGroup*>(group.object.get());
    ASSERT_TRUE(pg);
    EXPECT_EQ(pg->GetRefreshTarget(), static_cast<CManagedObject*>(trunk));
    EXPECT_EQ(OidOf(*pg, 32002), E1("7.1.1.1.2.211"));

    sim.ClearLog();
    ASSERT_EQ(pg->QueueSetInt(32007, 2), 0);
    const std::string force = E1("7.1.1.1.7.211");
    // The trunk card's GET is expected last. Once it is logged, the group's SET and re-read are
    // there too, and the log can be checked without a race.
    ASSERT_TRUE(WaitUntil([&] { return !GetsNaming(E1("3.1.1.4.0.7")).empty(); }, 20000));
    const auto sets = LogLinesOfType(sim.Log(), "set");
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(sets[0].substr(sets[0].size() - force.size()), force);
    EXPECT_EQ(sim.IntValue(force), 2);
    const auto gets = Gets();
    ASSERT_GE(gets.size(), 2u);
    // The log was cleared before the SET, so the first GET being the group's, with 14 bindings,
    // proves that the group was read ahead of the card.
    EXPECT_EQ(gets[0].first, E1("7.1.1.1.1.211"));
    EXPECT_EQ(gets[0].second, 14);
    EXPECT_EQ(pg->GetInt(32007), 2);
}

}  // namespace
}  // namespace k71q::node::testing
