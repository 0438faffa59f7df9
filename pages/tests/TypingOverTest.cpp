// Typing over a value on every page whose refresh writes an edit the user
// can type into, the request thread on k71q-sim: the user selects a field's
// whole text, a poll brings the same values, and what the user types then
// replaces the text.
#include <gtest/gtest.h>

#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

#include <functional>
#include <string>
#include <vector>

#include "node/Card.h"
#include "node/Link.h"
#include "node/NodeTypes.h"
#include "node/PageKinds.h"
#include "node/Port.h"
#include "node/Shelf.h"
#include "node/System.h"
#include "pages/DslPages.h"
#include "pages/EquipmentPages.h"
#include "pages/IdslPages.h"
#include "pages/EditText.h"
#include "pages/QueuePages.h"
#include "pages/TestPages.h"
#include "pages/tests/PageTestFixture.h"
#include "testsupport/ObjectOid.h"
#include "testsupport/qt/CutCells.h"
#include "testsupport/SimProcess.h"
#include "testsupport/qt/TerminalTestSupport.h"

namespace k71q::pages {
namespace {
using testsupport::OidOf;

class TypingOver : public PageTest {
protected:
    void SetUp() override {
        StartNode({"default.scn", "lines.scn", "queues.scn", "connections.scn"});
        if (HasFatalFailure()) return;
        system = node::CSystem::GetSystem();
        mcs = system->GetControlShelf();
        lcs1 = system->GetLineShelf(0);
    }
    void TearDown() override {
        ClosePages();
        objects.clear();
        if (system && system->DisplayCount() > 0) system->EndDisplay();
        StopNode();
    }
    // The page of `kind` on `object`, read from the node and shown; the object
    // is kept until the test ends.
    CObjectPage* OpenOn(node::ObjectRef object, int kind) {
        objects.push_back(object);
        return OpenDescriptor<CObjectPage>({kind, object, 0});
    }
    CObjectPage* OpenPortPage(node::CPort* port, int kind) {
        node::PageDescriptor d = Descriptor(port, kind);
        objects.push_back(d.object);
        return OpenDescriptor<CObjectPage>(d);
    }
    node::CManagedObject* Manager(node::CPort* port) { return Descriptor(port, node::kQueueManagerPage).object.get(); }
    void PutText(node::CManagedObject& object, std::uint32_t id, const std::string& text) {
        ASSERT_EQ(sim.Command("set " + OidOf(object, id) + " s \"" + text + "\""), "");
    }
    void PutInt(node::CManagedObject& object, std::uint32_t id, int value) {
        ASSERT_EQ(sim.Command("set " + OidOf(object, id) + " i " + std::to_string(value)), "");
    }

    node::CSystem* system = nullptr;
    node::CControlShelf* mcs = nullptr;
    node::CLineShelf* lcs1 = nullptr;
    std::vector<node::ObjectRef> objects;
};

TEST_F(TypingOver, ARefreshWithTheSameTextKeepsAWholeSelectionOnEveryPage) {
    node::CPort* idsl = Port(lcs1, 4, node::kCardIdsl);
    node::CPort* sdsl = Port(lcs1, 3, node::kCardSdsl);
    node::CPort* dmt4 = Port(lcs1, 2, node::kCardDmt4);
    node::CPort* queued = Port(lcs1, 0, node::kCardCap2);
    node::CPort* e3 = Port(mcs, 10, node::kCardMlae3);
    auto link = node::MakeObject<node::CVirtualLink>(queued, 0, 35);
    PutText(*link, node::kLinkDestinationId, "LOC-A");
    // The trail's texts are the user's to set with "Direct Mapping G804".
    node::ObjectRef trace = Descriptor(e3, node::kTraceDataPage).object;
    ASSERT_TRUE(trace);
    PutInt(*trace, 12001, 5);
    PutText(*trace, 12017, "E3-EXPECTED");
    PutText(*trace, 12018, "E3-TRAIL");
    // The node object reads its own values only while a window shows it,
    // and the shelves only on its first read.
    system->BeginDisplay();
    system->Refresh();

    struct Case {
        const char* page;
        std::function<CObjectPage*()> open;
        std::vector<int> edits;
    };
    const Case cases[] = {
        {"System Config", [&] { return OpenOn(node::ObjectRef(system), node::kSystemConfigPage); }, {1139}},
        {"OAM Config", [&] { return OpenOn(link, node::kOamConfigPage); }, {1051}},
        {"IDSL", [&] { return OpenPortPage(idsl, node::kIdslPage); }, {idslid::Duration, idslid::Address}},
        {"Channels", [&] { return OpenPortPage(idsl, node::kChannelsPage); }, {channelid::Vci}},
        {"Queue Manager", [&] { return OpenOn(node::ObjectRef(Manager(queued)), node::kQueueManagerPage); },
         {1364, 1367, 1368, 1369}},
        {"Queue Congestion", [&] { return OpenOn(node::ObjectRef(Manager(queued)), node::kQueueCongestionPage); },
         {1363, 1370, 1371, 1372, 1373, 1374}},
        {"Test", [&] { return OpenPortPage(sdsl, node::kTestPage); }, {testid::Duration}},
        {"Trace Data", [&] { return OpenOn(trace, node::kTraceDataPage); }, {1284, 1174}},
        {"DSL Rates", [&] { return OpenPortPage(dmt4, node::kDslRatesPage); }, {1232}},
    };
    for (const Case& c : cases) {
        for (int id : c.edits) {
            SCOPED_TRACE(std::string(c.page) + ", edit " + std::to_string(id));
            // A fresh page each time: typing leaves a page with edits that a refresh keeps.
            ClosePages();
            CObjectPage* page = c.open();
            ASSERT_TRUE(page);
            auto* edit = Ctl<QLineEdit>(page, id);
            ASSERT_TRUE(edit);
            ASSERT_TRUE(edit->isEnabled());
            const std::string shown = edit->text().toStdString();
            ASSERT_FALSE(shown.empty());
            edit->setFocus();
            edit->selectAll();
            Reread(*page);
            EXPECT_EQ(edit->text().toStdString(), shown);
            EXPECT_EQ(edit->selectedText().toStdString(), shown);
            QTest::keyClicks(edit, "7");
            EXPECT_EQ(edit->text().toStdString(), "7");
        }
    }
}

// Every edit with a typing limit that a refresh writes, the node holding a
// value longer than the limit: the value is shown whole and follows the node
// until the user changes it, and only what the user changed is sent.
TEST_F(TypingOver, AValueLongerThanTheTypingLimitIsShownWholeAndSentOnlyWhenChanged) {
    node::CPort* queued = Port(lcs1, 0, node::kCardCap2);
    node::CPort* e3 = Port(mcs, 10, node::kCardMlae3);
    auto link = node::MakeObject<node::CVirtualLink>(queued, 0, 35);
    node::ObjectRef trace = Descriptor(e3, node::kTraceDataPage).object;
    ASSERT_TRUE(trace);
    PutInt(*trace, 12001, 5);  // the trail's texts are the user's with G804
    system->BeginDisplay();
    system->Refresh();

    struct Case {
        const char* page;
        std::function<CObjectPage*()> open;
        node::CManagedObject* object;
        std::uint32_t attribute;
        int edit;
        int limit;
        bool applies;  // sent with Apply Changes, not on leaving the field
    };
    const Case cases[] = {
        {"Node Name", [&] { return OpenOn(node::ObjectRef(system), node::kSystemConfigPage); }, system,
         4001, 1139, 16, false},
        {"Location ID", [&] { return OpenOn(link, node::kOamConfigPage); }, link.get(), node::kLinkDestinationId,
         1051, 16, false},
        {"Trail transmit", [&] { return OpenOn(trace, node::kTraceDataPage); }, trace.get(), 12018, 1284, 15, true},
    };
    const std::string longValue = "0123456789ABCDEFGHIJ";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        ClosePages();
        PutText(*c.object, c.attribute, longValue);
        CObjectPage* page = c.open();
        ASSERT_TRUE(page);
        auto* edit = Ctl<QLineEdit>(page, c.edit);
        ASSERT_TRUE(edit);
        EXPECT_EQ(TypingLimit(edit), c.limit);
        // Somewhere else to go in the page's window, and the window active, so that the focus really moves.
        QWidget* host = page->parentWidget();
        auto* elsewhere = new QPushButton("elsewhere", host);
        elsewhere->show();
        host->activateWindow();
        ASSERT_TRUE(testsupport::WaitFor([&] { return QApplication::activeWindow() == host; }, 20000));
        const std::string oid = OidOf(*c.object, c.attribute);
        const auto leave = [&] {
            elsewhere->setFocus(Qt::MouseFocusReason);
            if (c.applies) Ctl<QPushButton>(page, kIdApplyChanges)->click();
        };
        EXPECT_EQ(edit->text().toStdString(), longValue);
        EXPECT_EQ(testsupport::CutEditText(edit, page), "");

        sim.ClearLog();
        Reread(*page);
        Reread(*page);
        EXPECT_EQ(edit->text().toStdString(), longValue);
        EXPECT_EQ(testsupport::CutEditText(edit, page), "");
        EXPECT_FALSE(page->IsDirty());
        edit->setFocus(Qt::MouseFocusReason);
        ASSERT_TRUE(edit->hasFocus());
        leave();
        ASSERT_TRUE(testsupport::SettleRequests(sim));
        EXPECT_TRUE(sim.LogLines("set", oid).empty());

        PutText(*c.object, c.attribute, "SHORT2");
        Reread(*page);
        EXPECT_EQ(edit->text().toStdString(), "SHORT2");

        PutText(*c.object, c.attribute, longValue);
        Reread(*page);
        EXPECT_EQ(edit->text().toStdString(), longValue);
        edit->setFocus(Qt::MouseFocusReason);
        edit->end(false);
        QTest::keyClicks(edit, "K");
        EXPECT_EQ(edit->text().toStdString(), longValue);
        edit->selectAll();
        QTest::keyClicks(edit, "NEW");
        EXPECT_EQ(edit->text().toStdString(), "NEW");
        sim.ClearLog();
        leave();
        ASSERT_TRUE(testsupport::SettleRequests(sim));
        EXPECT_EQ(sim.LogLines("set", oid).size(), 1u);
        EXPECT_NE(sim.Get(oid).find("\"NEW\""), std::string::npos) << sim.Get(oid);
    }
}

}  // namespace
}  // namespace k71q::pages
