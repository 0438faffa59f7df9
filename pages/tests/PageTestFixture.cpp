#include "pages/tests/PageTestFixture.h"

namespace k71q::pages {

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
    EXPECT_EQ(page.Object()->Refresh(), 0);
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

std::vector<std::string> PageTest::Sets() { return testsupport::LogLinesOfType(sim.Log(), "set"); }

}  // namespace k71q::pages
