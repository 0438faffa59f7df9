// The connection, port-connection, link and OAM pages' size at the test's
// font and at twice that font: measured once in the font's pixels, never
// smaller than their form. (What they show and send is tested with the
// connection windows in the running terminal.)
#include <gtest/gtest.h>

#include <QtWidgets/QApplication>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLayout>
#include <QtWidgets/QTreeWidget>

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
