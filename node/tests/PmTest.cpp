// Performance-data objects against k71q-sim: the OIDs they read, the flags
// a read leaves, the 1332 to the graph window and the counter clears.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "PageSink.h"
#include "NodeFixture.h"
#include "testsupport/Process.h"
#include "node/Card.h"
#include "node/NodeObjects.h"
#include "node/PageKinds.h"
#include "node/Pm.h"
#include "node/Port.h"
#include "node/Shelf.h"
#include "node/System.h"
#include "node/UiHost.h"
#include "platform/winmsg/MessageRecorder.h"

namespace k71q::node::testing {
namespace {

const std::string kE1 = "1.3.6.1.4.1.1713.1.1.1";

std::string E1(const std::string& rest) { return kE1 + "." + rest; }

// A sink that records descriptors and names a view window.
// The node objects of the rack, the request thread on k71q-sim with the PM overlay.
class PmObjects : public NodeFixture {
protected:
    virtual std::string BaseScenario() { return "default.scn"; }
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(StartNode({BaseScenario(), "pm.scn"}));
        mcs = CSystem::GetSystem()->GetControlShelf();
        CPm::SetPmGraphWindow(graph.handle());
    }
    void TearDown() override {
        CPm::SetPmGraphWindow(winmsg::kNoWindow);
        NodeFixture::TearDown();
    }
    CPort* Port(CShelf* shelf, int position, int type, int port = 1) {
        CCard* card = shelf->GetCard(position);
        EXPECT_NE(card, nullptr);
        if (!card) return nullptr;
        card->SetType(type);
        return card->GetPort(port);
    }
    // The PM object that a port adds with the page of `kind`.
    Ref<CPm> PmOfPort(CPort* port, int kind) {
        Sink sink;
        port->AddPages(sink);
        for (auto& page : sink.pages)
            if (page.kind == kind) return Ref<CPm>(dynamic_cast<CPm*>(page.object.get()));
        return {};
    }
    // Reads once with the given interval and waits for the read's 1332.
    void Read(CPm& pm, int code, int number) {
        graph.TakeAll();
        pm.SetIntervalCode(code);
        pm.SetIntervalNumber(number);
        ASSERT_EQ(pm.Reload(), 0);
        ASSERT_TRUE(graph.WaitForCount(1, 20000));
    }
    bool LogNames(const std::string& oid) { return !GetsNaming(oid).empty(); }

    CControlShelf* mcs = nullptr;
    winmsg::MessageRecorder graph;  // stands in for the PM graph window
};

class PmObjectsStm : public PmObjects {
protected:
    std::string BaseScenario() override { return "stm.scn"; }
};

TEST_F(PmObjects, ReadsTheIntervalThatThePageSelects) {
    CPort* trunk = Port(mcs, 4, kCardDs3t);
    CPort* mla = Port(mcs, 6, kCardMla);
    CPort* dmt4 = Port(CSystem::GetSystem()->GetLineShelf(0), 2, kCardDmt4);
    ASSERT_TRUE(trunk && mla && dmt4);
    Ref<CPm> trunkAtm = PmOfPort(trunk, kAtmPmPage), mlaAtm = PmOfPort(mla, kAtmPmPage);
    auto trunkDs3 = MakeObject<CDs3Pm>(trunk);
    auto sdsl = MakeObject<CSdslPm>(dmt4);
    ASSERT_TRUE(trunkAtm && mlaAtm);
    struct Case {
        CPm* pm;
        int code, bin;
        std::string firstOid;
    };
    const std::vector<Case> cases = {
        {trunkAtm.get(), kPmNearCurrent, 1, "9.2.1.1.2.211.1"},
        {trunkAtm.get(), kPmNearDay, 2, "9.2.2.1.2.211.2"},
        {mlaAtm.get(), kPmNearCurrent, 1, "9.2.1.1.2.91.1"},
        {trunkDs3.get(), kPmNearCurrent, 1, "9.1.1.1.1.2.211.1"},
        {trunkDs3.get(), kPmNearEarlier, 5, "9.1.1.1.1.2.211.5"},
        {trunkDs3.get(), kPmFarDay, 1, "9.1.1.4.1.2.211.1"},
        {sdsl.get(), kPmNearCurrent, 1, "9.1.3.1.1.2.1031.1"},
        {sdsl.get(), kPmFarCurrent, 1, "9.1.3.5.1.2.1031.1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.firstOid);
        sim.ClearLog();
        c.pm->ClearNewData();
        Read(*c.pm, c.code, c.bin);
        EXPECT_EQ(FirstGetOids(), std::vector<std::string>{E1(c.firstOid)});
        // Every variable was there: the read stored its values.
        EXPECT_TRUE(c.pm->IsLoaded());
        EXPECT_TRUE(c.pm->HasNewData());
        EXPECT_EQ(c.pm->AnsweredCount(), c.pm->GetValueCount());
    }
    EXPECT_TRUE(Errors().empty()) << Errors().front();
    // Unsigned whatever type the node sent: Gauge32 above 2^31, Counter32, INTEGER status.
    Read(*trunkAtm, kPmNearCurrent, 1);
    EXPECT_EQ(trunkAtm->GetCounter(28003), 3000000000u);
    EXPECT_EQ(trunkAtm->GetCounter(28005), 1200u);
    EXPECT_EQ(trunkAtm->GetCounter(28011), 1u);
    // The elapsed times are the port's own variables.
    sim.ClearLog();
    Read(*sdsl, kPmNearCurrent, 1);
    EXPECT_TRUE(LogNames(E1("4.2.5.1.4.1.1.11.1031")));
    EXPECT_EQ(sdsl->GetCounter(15611), 900u);
}

TEST_F(PmObjects, QueueCongestionReadsTheSelectedQueue) {
    CPort* mla = Port(mcs, 6, kCardMla);
    ASSERT_TRUE(mla);
    Ref<CPm> pm = PmOfPort(mla, kQueueCongestionPmPage);
    auto* queue = dynamic_cast<CQueueCongestionPm*>(pm.get());
    ASSERT_TRUE(queue);
    queue->SetQueue(1, 2);  // Low, Ingress
    Read(*queue, kPmNearCurrent, 1);
    EXPECT_EQ(FirstGetOids(), std::vector<std::string>{E1("9.2.5.1.1.91.2.1")});
    EXPECT_EQ(queue->GetCounter(44004), 17u);
    queue->SetQueue(2, 2);
    EXPECT_EQ(queue->SelectedQueueIndex(), 4);
    queue->SetQueue(3, 1);
    EXPECT_EQ(queue->SelectedQueueIndex(), 2);
}

TEST_F(PmObjects, AQueuedRefreshWithoutARequestedReadSendsAndPostsNothing) {
    CPort* trunk = Port(mcs, 4, kCardDs3t);
    CPort* mla = Port(mcs, 6, kCardMla);
    Ref<CPm> idle = PmOfPort(trunk, kAtmPmPage), marker = PmOfPort(mla, kAtmPmPage);
    ASSERT_TRUE(idle && marker);
    Read(*idle, kPmNearCurrent, 1);
    sim.ClearLog();
    graph.TakeAll();
    // The idle object is queued first; the marker's read shows both ran.
    ASSERT_EQ(idle->QueueRefresh(), 0);
    ASSERT_EQ(marker->Reload(), 0);
    ASSERT_TRUE(graph.WaitForCount(1, 20000));
    EXPECT_EQ(FirstGetOids(), std::vector<std::string>{E1("9.2.1.1.2.91.1")});
    auto posts = graph.TakeAll();
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].message, winmsg::WM_COMMAND);
    EXPECT_EQ(posts[0].wParam, static_cast<std::uint64_t>(kCmdPmRecordRead));
    EXPECT_EQ(posts[0].lParam, 0);
    // A read asked for while the object waits in the queue is not lost.
    idle->RequestRead();
    ASSERT_EQ(idle->QueueRefresh(), 0);
    ASSERT_TRUE(graph.WaitForCount(1, 20000));
    EXPECT_EQ(FirstGetOids().back(), E1("9.2.1.1.2.211.1"));
}

TEST_F(PmObjects, ATimedOutReadKeepsBothFlagsAndStillPosts) {
    CPort* trunk = Port(mcs, 4, kCardDs3t);
    Ref<CPm> fresh = PmOfPort(trunk, kAtmPmPage);
    auto loaded = MakeObject<CDs3Pm>(trunk);
    ASSERT_TRUE(fresh);
    Read(*loaded, kPmNearCurrent, 1);
    loaded->ClearNewData();
    ASSERT_EQ(sim.Command("fault drop prefix=" + E1("9")), "");
    sim.ClearLog();
    for (CPm* pm : {fresh.get(), static_cast<CPm*>(loaded.get())}) {
        const bool wasLoaded = pm->IsLoaded();
        Read(*pm, kPmNearCurrent, 1);  // waits for the 1332 of the timed-out read
        EXPECT_EQ(pm->IsLoaded(), wasLoaded) << pm->GetName();
        EXPECT_FALSE(pm->HasNewData()) << pm->GetName();
        EXPECT_FALSE(pm->IsReadRequested()) << pm->GetName();
    }
    EXPECT_FALSE(GetsNaming(E1("9.1.1.1.1.2.211.1")).empty());  // the dropped request went out
    // LoadOnce queues nothing for a loaded object.
    EXPECT_EQ(loaded->LoadOnce(), 1);
}

TEST_F(PmObjects, ClearsSetTheOwnersClearAttribute) {
    CPort* trunk = Port(mcs, 4, kCardDs3t);
    CPort* dmt4 = Port(CSystem::GetSystem()->GetLineShelf(0), 2, kCardDmt4);
    Ref<CPm> atm = PmOfPort(trunk, kAtmPmPage);
    auto sdsl = MakeObject<CSdslPm>(dmt4);
    ASSERT_TRUE(atm);
    struct Case {
        CPm* pm;
        bool flag;
        std::string oid;
    };
    const std::vector<Case> cases = {
        {atm.get(), true, "4.2.1.1.1.33.211"},     // 12020
        {sdsl.get(), true, "4.2.5.1.1.1.1.24.1031"},   // 14024 ATUC
        {sdsl.get(), false, "4.2.5.1.5.1.1.24.1031"},  // 16024 ATUR
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.oid);
        sim.ClearLog();
        c.pm->ResetCounters(c.flag);
        ASSERT_TRUE(WaitUntil([&] { return sim.IntValue(E1(c.oid)) == 2; }, 20000)) << sim.Get(E1(c.oid));
        auto sets = LogLinesOfType(sim.Log(), "set");
        ASSERT_EQ(sets.size(), 1u);
        EXPECT_EQ(OidCount(sets[0]), 1);
    }
}

TEST_F(PmObjects, PagesGetTheViewWithoutAPollRegistration) {
    CPort* trunk = Port(mcs, 4, kCardDs3t);
    Ref<CPm> atm = PmOfPort(trunk, kAtmPmPage);
    ASSERT_TRUE(atm);
    const int refs = atm->RefCount();
    Sink sink;
    winmsg::MessageRecorder view;
    sink.window = view.handle();
    atm->AddPages(sink);
    ASSERT_EQ(sink.pages.size(), 1u);
    EXPECT_EQ(sink.pages[0].kind, kAtmPmPage);
    EXPECT_EQ(atm->Windows(), std::vector<winmsg::WindowHandle>{view.handle()});
    EXPECT_EQ(atm->RefCount(), refs + 1);  // the descriptor only; no poll entry
    sink.pages.clear();
    // Its read tells the view.
    Read(*atm, kPmNearCurrent, 1);
    auto message = view.Next(5000);
    ASSERT_TRUE(message);
    EXPECT_EQ(message->wParam, winmsg::ID_REDISPLAY);
    // Closing the port's window takes the view off the PM object too.
    trunk->DetachWindowEverywhere(view.handle());
    EXPECT_TRUE(atm->Windows().empty());
    // The request thread lets go of its own reference just after the post.
    EXPECT_TRUE(testsupport::WaitUntil([&] { return atm->RefCount() == refs; }, 10000)) << atm->RefCount();
}

TEST_F(PmObjectsStm, Oc3PmOfTheStmTrunk) {
    mcs->SetType(kUnitEmcs);
    CPort* trunk = Port(mcs, 4, kCardOc3t);
    CPort* e3l = Port(mcs, 12, kCardE3l);
    ASSERT_TRUE(trunk && e3l);
    auto oc3 = MakeObject<COc3Pm>(trunk);
    EXPECT_EQ(oc3->GetName(), "STM PM");
    EXPECT_EQ(MakeObject<CDs3Pm>(e3l)->GetKind(), kPmE3);
    Read(*oc3, kPmNearCurrent, 1);
    EXPECT_EQ(FirstGetOids(), std::vector<std::string>{E1("9.1.4.1.1.6.71.1")});
    EXPECT_TRUE(LogNames(E1("9.1.4.1.1.11.71.1")));  // 25011
    EXPECT_EQ(oc3->AnsweredCount(), 16);
    EXPECT_EQ(oc3->GetCounter(25011), 111u);
    sim.ClearLog();
    Read(*oc3, kPmFarCurrent, 1);
    EXPECT_EQ(FirstGetOids(), std::vector<std::string>{E1("9.1.4.3.1.2.71.1")});
    EXPECT_EQ(oc3->AnsweredCount(), 11);
    EXPECT_TRUE(Errors().empty()) << Errors().front();
    mcs->SetType(kUnitLcs);
    EXPECT_EQ(oc3->GetName(), "OC3 PM");
}

}  // namespace
}  // namespace k71q::node::testing
