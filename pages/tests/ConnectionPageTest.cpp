// The connection, port-connection, link and OAM pages' size at the test's
// font and at twice that font: measured once in the font's pixels, never
// smaller than their form. The radios that these pages and the protection
// group page send on their own, against k71q-sim. (The rest of what they
// show and send is tested with the connection windows in the running terminal.)
#include <gtest/gtest.h>

#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLayout>
#include <QtWidgets/QTreeWidget>

#include <string>

#include "node/Card.h"
#include "node/Connection.h"
#include "node/Link.h"
#include "node/NodeTypes.h"
#include "node/PageKinds.h"
#include "node/Shelf.h"
#include "node/System.h"
#include "pages/ConnectionPages.h"
#include "pages/TemplateLayout.h"
#include "pages/tests/PageTestFixture.h"
#include "testsupport/Process.h"
#include "testsupport/SimProcess.h"
#include "testsupport/qt/TerminalTestSupport.h"

namespace k71q::pages {
namespace {

class ConnectionPageSizes : public PageTest {
protected:
    void SetUp() override { StartNode({"default.scn"}); }
    // The pages point at the objects, which live on the node's system.
    void TearDown() override {
        ClosePages();
        connection = link = group = nullptr;
        PageTest::TearDown();
    }
    // The objects are made here, not read from the node: the size is what counts.
    void ReadPage(CObjectPage&) override {}

    node::ObjectRef connection, link, group;
};

TEST_F(ConnectionPageSizes, LayoutSizesThePageForItsFontOnce) {
    node::CSystem* system = node::CSystem::GetSystem();
    node::CPort* port = Port(system->GetControlShelf(), 12, node::kCardDs3l);
    connection = node::MakeObject<node::CConnection>(system, 0u, false);
    link = node::MakeObject<node::CVirtualLink>(port, 0, 35);
    struct Case {
        int kind;
        node::CManagedObject* object;
        QSize templatePixels;
    };
    const Case cases[] = {
        {node::kConnectionPage, connection.get(), {420, 300}},
        {node::kPortConnectionsPage, port, {420, 220}},
        {node::kLinkConfigPage, link.get(), {420, 200}},
        {node::kOamConfigPage, link.get(), {420, 200}},
    };
    for (int factor : {1, 2}) {
        const testsupport::ScaledAppFont scaled(factor);
        for (const Case& c : cases) {
            auto* page = OpenDescriptor<CObjectPage>({c.kind, node::ObjectRef(c.object), 0});
            ASSERT_TRUE(page) << c.kind;
            const QSize form = page->layout()->totalSizeHint();
            const QSize need = form.expandedTo(ScaledToFont(c.templatePixels, page->font()));
            const std::string where = "font x" + std::to_string(factor) + " " + page->metaObject()->className();
            EXPECT_LE(page->width(), need.width() + need.width() / 10) << where << ", form " << form.width();
            EXPECT_LE(page->height(), need.height() + need.height() / 10) << where << ", form " << form.height();
            const QSize least = page->layout()->totalMinimumSize();
            EXPECT_TRUE(page->width() >= least.width() && page->height() >= least.height()) << where;
            ExpectNoClipping(page);
        }
    }
}

// The port's Connection list, empty as on a port without links: every
// caption whole and no sideways scroll at the page's size, and the list
// grows with the page, at the test's font and at one and a half times it.
TEST_F(ConnectionPageSizes, LayoutPortListTakesTheRoomOfItsPage) {
    node::CPort* port = Port(node::CSystem::GetSystem()->GetLineShelf(0), 4, node::kCardIdsl);
    for (double factor : {1.0, 1.5}) {
        SCOPED_TRACE("font x" + std::to_string(factor));
        const testsupport::ScaledAppFont scaled(factor);
        ExpectListsTakeTheRoom(OpenDescriptor<CObjectPage>({node::kPortConnectionsPage, node::ObjectRef(port), 0}),
                               {370, 200});
        ClosePages();
    }
}

// Connection 5, its link at LCS1 slot 1 port 1 (0/35) and the protection
// group, read from the sim.
class ImmediateChoices : public ConnectionPageSizes {
protected:
    void SetUp() override { StartNode({"default.scn", "connections.scn", "queues.scn"}); }
    void ReadPage(CObjectPage& page) override { Reread(page); }
};

TEST_F(ImmediateChoices, ARadioSendsOnlyANewChoiceAndGreysThePageUntilTheAnswer) {
    node::CSystem* system = node::CSystem::GetSystem();
    auto* connections = dynamic_cast<node::CConnectionManager*>(system->GetConnectionManager().get());
    ASSERT_TRUE(connections);
    connection = node::ObjectRef(connections->FindOrCreate(5).get());
    node::CPort* port = Port(system->GetLineShelf(0), 0, node::kCardCap2);
    link = node::MakeObject<node::CVirtualLink>(port, 0, 35);
    auto* trunk = dynamic_cast<node::CProtectedCard*>(system->GetControlShelf()->GetCard(4));
    ASSERT_TRUE(trunk);
    trunk->SetType(node::kCardDs3t);
    group = trunk->ProtectionGroup();
    const std::string e1 = "1.3.6.1.4.1.1713.1.1.1.";
    struct Case {
        int kind;
        node::CManagedObject* object;
        int chosen, other, elsewhere;  // the node's choice, another in its group, a radio of another group
        std::string oid;
        int sent;
    };
    const Case cases[] = {
        {node::kConnectionPage, connection.get(), 1016, 1017, 1340, e1 + "6.2.2.1.8.5", 2},
        {node::kOamConfigPage, link.get(), 1061, 1062, 1056, e1 + "5.2.1.1.4.1011.0.35", 2},
        {node::kProtectionGroupPage, group.get(), 1112, 1055, 1108, e1 + "7.1.1.1.7.211", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.oid);
        sim.ClearLog();
        auto* page = OpenDescriptor<CObjectPage>({c.kind, node::ObjectRef(c.object), 0});
        ASSERT_TRUE(page);
        auto* chosen = Ctl<QAbstractButton>(page, c.chosen);
        auto* other = Ctl<QAbstractButton>(page, c.other);
        ASSERT_TRUE(chosen->isChecked());
        ASSERT_TRUE(Ctl(page, c.elsewhere)->isEnabled());
        chosen->click();
        EXPECT_TRUE(Ctl(page, c.elsewhere)->isEnabled());
        other->click();
        EXPECT_TRUE(other->isChecked());
        EXPECT_FALSE(Ctl(page, c.elsewhere)->isEnabled());
        EXPECT_FALSE(chosen->isEnabled());
        ASSERT_TRUE(testsupport::WaitUntil([&] { return sim.IntValue(c.oid) == c.sent; }, 20000));
        // SETs leave in order: a re-click's would be logged before this one.
        const auto sets = Sets();
        ASSERT_FALSE(sets.empty());
        EXPECT_EQ(sets.size(), 1u);
        EXPECT_EQ(testsupport::OidCount(sets.back()), 1);
        EXPECT_NE(sets.back().find(c.oid), std::string::npos);
        Reread(*page);
        EXPECT_TRUE(Ctl(page, c.elsewhere)->isEnabled());
        EXPECT_TRUE(other->isChecked());
    }
}

// The port's Connection page: each heading stands over its own columns, at
// the test's font and at twice it.
TEST_F(ConnectionPageSizes, HeadingsStandOverTheirColumns) {
    node::CSystem* system = node::CSystem::GetSystem();
    node::CPort* port = Port(system->GetControlShelf(), 12, node::kCardDs3l);
    const struct {
        const char* text;
        int first, last;
    } spans[] = {{"ID", 0, 0}, {"|--------------Link A--------------|", 2, 3}, {"|--------------Link Z--------------|", 4, 5}};
    for (int factor : {1, 2}) {
        const testsupport::ScaledAppFont scaled(factor);
        auto* page = OpenDescriptor<CObjectPage>({node::kPortConnectionsPage, node::ObjectRef(port), 0});
        ASSERT_TRUE(page);
        page->show();
        auto* list = page->findChild<QTreeWidget*>();
        ASSERT_TRUE(list);
        for (const auto& span : spans) {
            QLabel* heading = nullptr;
            for (QLabel* label : page->findChildren<QLabel*>())
                if (label->text() == span.text) heading = label;
            ASSERT_TRUE(heading) << span.text;
            const std::string where = "font x" + std::to_string(factor) + " " + span.text;
            QHeaderView* header = list->header();
            auto columns = [&] {
                const int start = list->viewport()->mapTo(page, QPoint(header->sectionViewportPosition(span.first), 0)).x();
                const int end = list->viewport()->mapTo(page, QPoint(header->sectionViewportPosition(span.last) +
                                                                         header->sectionSize(span.last), 0)).x();
                return std::make_pair(start, end);
            };
            auto place = [&] {
                const int x = heading->mapTo(page, QPoint(0, 0)).x();
                return std::make_pair(x, x + heading->sizeHint().width());
            };
            EXPECT_TRUE(testsupport::WaitFor([&] {
                return heading->isVisible() && place().first >= columns().first && place().second <= columns().second;
            }, 10000)) << where << ": heading " << place().first << "-" << place().second << ", columns "
                       << columns().first << "-" << columns().second;
        }
        ClosePages();
    }
}

}  // namespace
}  // namespace k71q::pages
