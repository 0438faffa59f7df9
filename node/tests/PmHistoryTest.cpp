// The PM history against k71q-sim: which records it creates, what they read,
// and when its fetch has ended.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PageSink.h"
#include "NodeFixture.h"
#include "node/Card.h"
#include "node/NodeObjects.h"
#include "node/PageKinds.h"
#include "node/Pm.h"
#include "node/PmHistory.h"
#include "node/Port.h"
#include "node/Shelf.h"
#include "node/System.h"
#include "platform/winmsg/MessageRecorder.h"

namespace k71q::node::testing {
namespace {

const std::string kE1 = "1.3.6.1.4.1.1713.1.1.1.";

class PmHistoryTest : public NodeFixture {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(StartNode({"default.scn", "pm.scn"}));
        mcs = CSystem::GetSystem()->GetControlShelf();
        CPm::SetPmGraphWindow(graph.handle());
    }
    void TearDown() override {
        CPm::SetPmGraphWindow(winmsg::kNoWindow);
        NodeFixture::TearDown();
    }
    CPort* Port(int position, int type) {
        CCard* card = mcs->GetCard(position);
        if (!card) return nullptr;
        card->SetType(type);
        return card->GetPort(1);
    }
    std::vector<std::string> FirstGetOids() { return NodeFixture::FirstGetOids(kE1); }
    bool WaitEnded(const CPmHistory& h) { return WaitUntil([&] { return h.AllRecordsEnded(); }, 30000); }

    CControlShelf* mcs = nullptr;
    winmsg::MessageRecorder graph;
};

TEST_F(PmHistoryTest, Ds3RecordsReadTheBinsAndDaysOfEachEnd) {
    CPort* trunk = Port(4, kCardDs3t);
    ASSERT_TRUE(trunk);
    CPmHistory history(ObjectRef(trunk), kPmDs3);
    EXPECT_EQ(history.GetRecord(0), nullptr);  // not loaded yet
    sim.ClearLog();
    history.Load(0);
    ASSERT_TRUE(WaitEnded(history));
    std::vector<std::string> want;
    for (int b = 1; b <= 12; ++b) want.push_back("9.1.1.1.1.2.211." + std::to_string(b));
    want.push_back("9.1.1.2.1.2.211.1");
    want.push_back("9.1.1.2.1.2.211.2");
    EXPECT_EQ(FirstGetOids(), want);
    ASSERT_TRUE(graph.WaitForCount(14, 20000));
    // Record 1 holds bin 1's values; record 5 the fifth bin's.
    EXPECT_EQ(history.GetRecord(0)->GetCounter(24001), 10u);
    EXPECT_EQ(history.GetRecord(4)->GetCounter(24001), 50u);
    EXPECT_EQ(history.GetRecord(4)->GetCounter(24037), 2u);

    // The far end: tables 3 and 4.
    sim.ClearLog();
    EXPECT_EQ(history.Refresh(1), 14);
    ASSERT_TRUE(WaitEnded(history));
    const auto far = FirstGetOids();
    ASSERT_EQ(far.size(), 14u);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(far[static_cast<std::size_t>(i)].rfind("9.1.1.3.1.2.211.", 0), 0u) << i;
    EXPECT_EQ(far[12], "9.1.1.4.1.2.211.1");
    EXPECT_EQ(far[13], "9.1.1.4.1.2.211.2");
    EXPECT_EQ(history.GetRecord(12)->GetCounter(24001), 70u);
}

TEST_F(PmHistoryTest, QueueRecordsReadThePagesQueue) {
    CPort* mla = Port(6, kCardMla);
    ASSERT_TRUE(mla);
    Sink sink;
    mla->AddPages(sink);
    Ref<CPm> current;
    for (auto& page : sink.pages)
        if (page.kind == kQueueCongestionPmPage) current = Ref<CPm>(dynamic_cast<CPm*>(page.object.get()));
    ASSERT_TRUE(current);
    static_cast<CQueueCongestionPm*>(current.get())->SetQueue(1, 2);  // ingress, low
    CPmHistory history(ObjectRef(mla), kPmQueueCongestion, current);
    sim.ClearLog();
    history.Load(0);
    ASSERT_TRUE(WaitEnded(history));
    std::vector<std::string> want{"9.2.5.1.1.91.2.1"};
    for (int b = 1; b <= 11; ++b) want.push_back("9.2.6.1.1.91.2.1." + std::to_string(b));
    EXPECT_EQ(FirstGetOids(), want);
    EXPECT_EQ(history.RecordTarget(), 12);
    EXPECT_EQ(history.GetRecord(12), nullptr);
}

TEST_F(PmHistoryTest, AnotherObjectsReadDoesNotEndTheFetch) {
    CPort* trunk = Port(4, kCardDs3t);
    ASSERT_TRUE(trunk);
    auto other = MakeObject<CDs3Pm>(trunk);
    // Hold every history record back; the other object's read answers at once.
    ASSERT_EQ(sim.Command("fault delay 300 prefix=" + kE1 + "9.1.1.1.1.2.211 count=12"), "");
    CPmHistory history(ObjectRef(trunk), kPmDs3);
    other->SetIntervalCode(kPmNearDay);
    ASSERT_EQ(other->Reload(), 0);  // queued first: read before the records
    history.Load(0);
    ASSERT_TRUE(graph.WaitForCount(1, 20000));
    EXPECT_TRUE(other->IsLoaded());
    EXPECT_LT(history.RecordsEnded(), 14);
    ASSERT_TRUE(WaitEnded(history));
    // The other read and the fourteen records, each posted once.
    ASSERT_TRUE(graph.WaitForCount(15, 20000));
    EXPECT_EQ(graph.TakeAll().size(), 15u);
}

// A time-out empties the refresh queue: records queued behind it are never
// read, yet each ends (and posts) so the graph does not stay fetching.
TEST_F(PmHistoryTest, ReadsDroppedByATimeOutEndTheFetch) {
    struct Case {
        const char* name;
        bool portFirst;          // the port's own refresh, queued first, times out
        std::string dropPrefix;  // "" drops the first request
        std::vector<std::string> gets;
        int loadedRecords;
    };
    const std::string bin = "9.1.1.1.1.2.211.";
    const Case cases[] = {
        {"a record times out", false, kE1 + bin + "3", {bin + "1", bin + "2", bin + "3"}, 2},
        {"another object times out", true, "", {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CPort* trunk = Port(4, kCardDs3t);
        ASSERT_TRUE(trunk);
        CPmHistory history(ObjectRef(trunk), kPmDs3);
        graph.TakeAll();
        sim.ClearLog();
        std::string fault = "fault drop count=1";
        if (!c.dropPrefix.empty()) fault += " prefix=" + c.dropPrefix;
        ASSERT_EQ(sim.Command(fault), "");
        if (c.portFirst) {
            ASSERT_EQ(trunk->QueueRefresh(), 0);
        }
        history.Load(0);
        ASSERT_TRUE(WaitEnded(history));
        ASSERT_TRUE(graph.WaitForCount(14, 20000));
        ASSERT_TRUE(WaitUntil([] { return QueuesEmpty(); }, 20000));
        auto gets = FirstGetOids();
        if (c.portFirst) {
            // Only the port's own GET went out.
            ASSERT_EQ(gets.size(), 1u);
            EXPECT_NE(gets[0].rfind("9.", 0), 0u) << gets[0];
        } else {
            EXPECT_EQ(gets, c.gets);
        }
        EXPECT_EQ(graph.TakeAll().size(), 14u);
        for (int i = 0; i < 14; ++i) EXPECT_EQ(history.GetRecord(i)->IsLoaded(), i < c.loadedRecords) << i;

        // The dropped records are read by the next fetch.
        sim.ClearLog();
        EXPECT_EQ(history.Refresh(0), 14);
        ASSERT_TRUE(WaitEnded(history));
        ASSERT_TRUE(WaitUntil([] { return QueuesEmpty(); }, 20000));
        EXPECT_EQ(FirstGetOids().size(), 14u);
        for (int i = 0; i < 14; ++i) EXPECT_TRUE(history.GetRecord(i)->IsLoaded()) << i;
        EXPECT_EQ(history.GetRecord(4)->GetCounter(24001), 50u);
    }
}

TEST_F(PmHistoryTest, RecordsThatCannotBeCreatedDoNotHoldTheFetch) {
    CPort* trunk = Port(4, kCardDs3t);
    ASSERT_TRUE(trunk);
    CPmHistory history(ObjectRef(trunk), 4);  // no PM class of that type
    history.Load(0);
    EXPECT_EQ(history.GetRecord(0), nullptr);
    EXPECT_TRUE(history.AllRecordsEnded());
    // Nothing was asked of the node.
    EXPECT_EQ(history.Refresh(0), 0);
}

}  // namespace
}  // namespace k71q::node::testing
