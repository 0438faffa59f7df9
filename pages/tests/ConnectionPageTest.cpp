// The connection, port-connection, link and OAM pages' size at the test's
// font and at twice that font: measured once in the font's pixels, never
// smaller than their form. (What they show and send is tested with the
// connection windows in the running terminal.)
#include <gtest/gtest.h>

#include <QtWidgets/QApplication>
#include <QtWidgets/QLayout>

#include <string>

#include "node/Connection.h"
#include "node/Link.h"
#include "node/NodeTypes.h"
#include "node/PageKinds.h"
#include "node/System.h"
#include "pages/ConnectionPages.h"
#include "pages/TemplateLayout.h"
#include "pages/tests/PageTestFixture.h"
#include "testsupport/qt/TerminalTestSupport.h"

namespace k71q::pages {
namespace {

class ConnectionPageSizes : public PageTest {
protected:
    void SetUp() override { StartNode({"default.scn"}); }
    // The pages point at the objects, which live on the node's system.
    void TearDown() override {
        ClosePages();
        connection = link = nullptr;
        PageTest::TearDown();
    }
    // The objects are made here, not read from the node: the size is what counts.
    void ReadPage(CObjectPage&) override {}

    node::ObjectRef connection, link;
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

}  // namespace
}  // namespace k71q::pages
