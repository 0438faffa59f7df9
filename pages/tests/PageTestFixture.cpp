/*
 * Runs the simulated node for the page tests, owns the pages they open and measures layouts. A
 * page goes from its descriptor to Place, which builds it in a host widget, then to Reread, which
 * loads its object and redisplays it. Place appends to `pages` and `hosts` together, so equal
 * indexes belong together. StartNode comes before work that needs the node, and TearDown closes
 * the pages before it stops that node.
 */
#include "pages/tests/PageTestFixture.h"

#include <QtWidgets/QScrollBar>
#include <QtWidgets/QTreeWidget>

#include "node/SnmpThread.h"
#include "testsupport/qt/CutCells.h"
#include "testsupport/qt/TerminalTestSupport.h"

namespace k71q::pages {

// A failed start returns before the hooks are set, and ASSERT_TRUE leaves this function but not
// the test that called it. The hook captures `this`, so it must be gone before the fixture is;
// StopNode replaces it with empty hooks.
void PageTest::StartNode(const std::vector<std::string>& scenarios, const testsupport::NodeOptions& options) {
    std::string error;
    ASSERT_TRUE(underTest.Start(scenarios, error, options)) << error;
    PageHooks hooks;
    hooks.messageBox = [this](const std::string& text) { boxes.push_back(text); };
    SetPageHooks(hooks);
}

void PageTest::TearDown() {
    ClosePages();
    StopNode();
}

void PageTest::ClosePages() {
    // Pages go before hosts: a host deletes its child widgets, so clearing `hosts` first would
    // leave the page pointers to delete the same pages again.
    pages.clear();
    hosts.clear();
}

void PageTest::StopNode() {
    SetPageHooks({});
    underTest.Stop();
}

node::CPort* PageTest::Port(node::CShelf* shelf, int position, int type, int number) {
    node::CCard* card = shelf->GetCard(position);
    card->SetType(type);
    return card->GetPort(number);
}

node::PageDescriptor PageTest::Descriptor(node::CManagedObject* object, int kind) {
    // The sink gathers the descriptors and the first of the wanted kind wins. Without a match the
    // empty descriptor has no object, which OpenDescriptor turns into a null page.
    Sink sink;
    object->AddPages(sink);
    for (auto& d : sink.pages)
        if (d.kind == kind) return d;
    return {};
}

void PageTest::Place(std::unique_ptr<CObjectPage> page) {
    auto host = std::make_unique<QWidget>();
    host->resize(page->TemplateSize());
    page->Create(host.get());
    page->SetActive(true);
    pages.push_back(std::move(page));
    hosts.push_back(std::move(host));
}

void PageTest::Reread(CObjectPage& page) {
    // A read the request thread has queued (after an Apply's SET) must end
    // first: two reads of one object interleave their batches in its value
    // list, and an Apply then compares against a half-filled list.
    EXPECT_TRUE(testsupport::WaitFor(
        [] {
            node::CSNMPThread* thread = node::GetSnmpThread();
            // No thread counts as idle. Otherwise both queues must be empty in the same poll,
            // within 20 seconds.
            return !thread || (thread->SetQueueLength() == 0 && thread->RefreshQueueLength() == 0);
        },
        20000));
    EXPECT_EQ(page.Object()->Refresh(), 0);
    // Marked by hand, so the page is told of a change even if the read brought back the same
    // values.
    page.Object()->SetChanged(true);
    page.OnObjectChanged();
}

void PageTest::ExpectNoClipping(CObjectPage* page) {
    ASSERT_TRUE(page);
    for (QWidget* w : ClippedWidgets(page))
        ADD_FAILURE() << page->Caption().toStdString() << " clipped: " << w->metaObject()->className() << " "
                      << ControlId(w);
}

void PageTest::CheckLayout(CObjectPage* page) {
    ASSERT_TRUE(page);
    ExpectNoClipping(page);
    EXPECT_LE(page->TemplateSize().width(), page->width());
}

void PageTest::ExpectListsTakeTheRoom(CObjectPage* page, QSize more, double grows) {
    ASSERT_TRUE(page);
    QWidget* host = page->parentWidget();
    ASSERT_TRUE(host);
    const std::string name = page->Caption().toStdString() + " " + page->metaObject()->className();
    std::vector<QTreeWidget*> lists;
    for (QTreeWidget* list : page->findChildren<QTreeWidget*>())
        if (list->isVisibleTo(page)) lists.push_back(list);
    ASSERT_FALSE(lists.empty()) << name;
    auto columns = [](const QTreeWidget* list) {
        int width = 0;
        for (int c = 0; c < list->columnCount(); ++c) width += list->columnWidth(c);
        return width;
    };
    // Whole: no scroll bar either way, once the columns have followed the rows.
    auto whole = [&](const QTreeWidget* list) {
        // A scroll bar whose maximum is 0 has nothing to scroll to. The cell check is separate
        // because a text can be cut inside a column that itself fits.
        return list->verticalScrollBar()->maximum() == 0 && list->horizontalScrollBar()->maximum() == 0 &&
               testsupport::CutCells(list).empty();
    };
    host->resize(page->TemplateSize());
    for (QTreeWidget* list : lists) {
        EXPECT_TRUE(testsupport::WaitFor([&] { return whole(list); }, 20000))
            << name << ", list " << ControlId(list) << ": " << list->topLevelItemCount() << " rows in "
            << list->viewport()->height() << " px, columns " << columns(list) << " px in " << list->viewport()->width()
            << " px; " << testsupport::CutCells(list);
    }
    ExpectNoClipping(page);

    std::vector<QSize> before;
    for (QTreeWidget* list : lists) before.push_back(list->size());
    host->resize(page->TemplateSize() + more);
    EXPECT_TRUE(testsupport::WaitFor([&] { return page->size() == host->size(); }, 20000))
        << name << ": " << page->width() << "x" << page->height() << " in " << host->width() << "x" << host->height();
    for (std::size_t i = 0; i < lists.size(); ++i) {
        // With the defaults, 300 by 200 more and a share of 0.4, a list must gain at least 120 px
        // in width and 80 px in height.
        const QSize grown = lists[i]->size() - before[i];
        EXPECT_GE(grown.width(), more.width() * grows) << name << ", list " << ControlId(lists[i]);
        EXPECT_GE(grown.height(), more.height() * grows) << name << ", list " << ControlId(lists[i]);
        // The columns reach the list's edge: no narrow columns beside empty room.
        EXPECT_TRUE(testsupport::WaitFor([&] { return columns(lists[i]) >= lists[i]->viewport()->width(); }, 20000))
            << name << ", list " << ControlId(lists[i]);
    }
    // Back to the template size, so later checks on this page start from the usual host.
    host->resize(page->TemplateSize());
}

std::vector<std::string> PageTest::Sets() { return testsupport::LogLinesOfType(sim.Log(), "set"); }

}  // namespace k71q::pages
