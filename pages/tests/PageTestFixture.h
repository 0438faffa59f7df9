#pragma once
// What the page tests on k71q-sim share: the node under test, the pages of an
// object, a page built by the factory into a host widget, read and shown,
// the message boxes the pages raise, and the layout check at the test's font.
#include <gtest/gtest.h>

#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QWidget>

#include <memory>
#include <string>
#include <vector>

#include "node/Card.h"
#include "node/Port.h"
#include "node/Shelf.h"
#include "node/UiHost.h"
#include "pages/ObjectPage.h"
#include "pages/PageFactory.h"
#include "pages/TemplateLayout.h"
#include "testsupport/NodeUnderTest.h"

namespace k71q::pages {

struct Sink : node::IPageSink {
    void AddPage(node::PageDescriptor page) override { pages.push_back(std::move(page)); }
    winmsg::WindowHandle Window() override { return winmsg::kNoWindow; }
    std::vector<node::PageDescriptor> pages;
};

class PageTest : public ::testing::Test {
protected:
    // Starts the node with these scenarios and records the pages' message boxes.
    void StartNode(const std::vector<std::string>& scenarios, const testsupport::NodeOptions& options = {});
    void TearDown() override;
    // Drops the open pages and their hosts.
    void ClosePages();
    // Undoes StartNode.
    void StopNode();

    // Port `number` of the card at `position` of the shelf, its type set here.
    static node::CPort* Port(node::CShelf* shelf, int position, int type, int number = 1);
    // The descriptor of `kind` among the object's pages (no object when there is none).
    static node::PageDescriptor Descriptor(node::CManagedObject* object, int kind);

    // The page of `kind` among the object's pages, built by the factory, read and shown.
    template <class Page>
    Page* Open(node::CManagedObject* object, int kind) {
        return OpenDescriptor<Page>(Descriptor(object, kind));
    }
    template <class Page>
    Page* OpenDescriptor(const node::PageDescriptor& d) {
        if (!d.object) return nullptr;
        auto page = MakePage(d);
        auto* typed = dynamic_cast<Page*>(page.get());
        if (!typed) return nullptr;
        Place(std::move(page));
        ReadPage(*typed);
        hosts.back()->show();
        return typed;
    }
    // Creates the page, active, in a host widget of its template size (not yet shown);
    // both are kept until the test ends.
    void Place(std::unique_ptr<CObjectPage> page);
    // How Open reads a page before it is shown: a refresh of its object and the redisplay.
    virtual void ReadPage(CObjectPage& page) { Reread(page); }
    static void Reread(CObjectPage& page);

    // Every text whole and the page at least as wide as its template.
    static void CheckLayout(CObjectPage* page);
    // The page's lists take the room its host gives it: in a host of the
    // page's template size each visible list shows every row and column
    // whole; in a host `more` larger the page fills it and each list grows
    // by at least `grows` of that.
    static void ExpectListsTakeTheRoom(CObjectPage* page, QSize more = {300, 200}, double grows = 0.4);
    static void ExpectNoClipping(CObjectPage* page);

    template <class W = QWidget>
    static W* Ctl(QWidget* page, int id) {
        return qobject_cast<W*>(FindControl(page, id));
    }
    static void Type(QWidget* page, int id, const QString& text) { Ctl<QLineEdit>(page, id)->setText(text); }
    static void Select(QWidget* page, int id, int index) {
        auto* combo = Ctl<QComboBox>(page, id);
        combo->setCurrentIndex(index);
        emit combo->activated(index);
    }
    // The SET lines of the sim's request log.
    std::vector<std::string> Sets();

    testsupport::NodeUnderTest underTest;
    testsupport::SimProcess& sim = underTest.Sim();
    std::vector<std::unique_ptr<QWidget>> hosts;
    std::vector<std::unique_ptr<CObjectPage>> pages;
    std::vector<std::string> boxes;
};

}  // namespace k71q::pages
