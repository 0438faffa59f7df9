// Object windows of the running terminal against k71q-sim: the node's window
// at start-up, renaming the node, navigation, Open Again, objects that
// disappear and the busy gate.
#include <gtest/gtest.h>

#include <QtCore/QElapsedTimer>
#include <QtTest/QTest>
#include <QtGui/QFocusEvent>
#include <QtGui/QAction>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMdiArea>
#include <QtWidgets/QMdiSubWindow>
#include <QtCore/QDir>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QTreeWidget>

#include <atomic>
#include <memory>
#include <utility>

#include "testsupport/ObjectOid.h"
#include "testsupport/qt/RunningTerminal.h"
#include "testsupport/qt/TerminalTestSupport.h"
#include "node/Card.h"
#include "node/Port.h"
#include "node/Shelf.h"
#include "node/SnmpRequests.h"
#include "node/SnmpThread.h"
#include "node/System.h"
#include "pages/EquipmentPages.h"
#include "pages/PageFactory.h"
#include "platform/registry/Registry.h"
#include "shell/MainFrame.h"
#include "shell/ObjectWindow.h"
#include "shell/PelmApp.h"
#include "shell/Settings.h"
#include "shell/TemplateProgressDlg.h"

namespace k71q::shell {
namespace {
namespace reg = k71q::registry;
using testsupport::BoxRecorder;
using testsupport::OidOf;
using testsupport::WaitFor;

class ObjectWindowTest : public ::testing::Test, protected testsupport::RunningTerminal {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(StartNode({}, error, {kSnmpServiceKey, kSlotControlKey})) << error;
        reg::WriteProfileInt(kOptions, "ShowSaveWarning", 0);
    }
    void TearDown() override { StopTerminal(); }

    void Start(int busyTimerMs = 10000) {
        AppSeams seams = testsupport::NodeSeams(sim.SnmpPort());
        seams.busyTimerMs = busyTimerMs;
        ASSERT_TRUE(StartTerminal(seams));
        Foreground();
    }
    // The request thread refreshes only while the terminal is in front.
    void Foreground() { frame->Link()->m_active = true; }
    bool Wait(const std::function<bool()>& done, int ms = 30000) {
        return WaitFor([&] {
            Foreground();
            return done();
        }, ms);
    }
    node::CSystem* System() { return dynamic_cast<node::CSystem*>(app->NodeObject().get()); }
    bool Drain() { return testsupport::SettleRequests(sim, 30000, [this] { Foreground(); }); }
    static QTreeWidget* ListOf(pages::CObjectPage* page) { return page->findChild<QTreeWidget*>(); }
    static std::string Row(QTreeWidget* list, const char* name) {
        if (!list) return {};
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            if (list->topLevelItem(i)->text(0) == name) return list->topLevelItem(i)->text(1).toStdString();
        return {};
    }
    void SendFocus(QWidget* w, QEvent::Type type) {
        QFocusEvent e(type, Qt::OtherFocusReason);
        QCoreApplication::sendEvent(w, &e);
    }

    BoxRecorder boxes;
};

TEST_F(ObjectWindowTest, NodeWindowOpensAtStartAndRenamingSendsOneSet) {
    Start();
    node::CSystem* sys = System();
    const std::string nameOid = OidOf(*sys, 4001);
    // The node name is a text.
    ASSERT_NE(sim.Control("set " + nameOid + " string \"Node-A\"").find("ok"), std::string::npos);
    auto views = AllViews(frame->MdiArea());
    ASSERT_EQ(views.size(), 1u);
    CPelmView* view = views[0];
    EXPECT_EQ(view->Document().Object(), app->NodeObject().get());
    EXPECT_EQ(view->ChildFrame()->windowTitle(), "System");
    ASSERT_EQ(view->Sheet()->count(), 2);
    EXPECT_EQ(view->Sheet()->tabText(0), "System");
    EXPECT_EQ(view->Sheet()->tabText(1), "Config");
    EXPECT_EQ(frame->CurrentMenu(), 129);
    EXPECT_TRUE(frame->Action(cmd::OpenAgain)->isEnabled());
    EXPECT_TRUE(frame->Action(cmd::Down)->isEnabled());
    EXPECT_FALSE(frame->Action(cmd::Next)->isEnabled());
    bool enabled = true;
    EXPECT_TRUE(view->IsCommandEnabled(kCmdCreateTemplate, enabled));
    EXPECT_FALSE(enabled);  // the node is no shelf, card or port

    view->Sheet()->setCurrentIndex(1);
    auto* page = dynamic_cast<pages::CSystemConfigPage*>(view->Tabs()[1]->Page());
    ASSERT_NE(page, nullptr);
    sys->QueueRefresh();
    ASSERT_TRUE(Wait([&] { return page->NodeNameEdit()->text() == "Node-A" && page->NodeNameEdit()->isEnabled(); }));
    EXPECT_EQ(Row(ListOf(page), "System Name"), "k71q-sim");
    EXPECT_EQ(Row(ListOf(page), "Location"), "Lab rack 1");
    EXPECT_EQ(Row(ListOf(page), "Software Version"), "6.0.3");

    // Leaving the field unchanged sends nothing.
    sim.Control("clear-log");
    QLineEdit* edit = page->NodeNameEdit();
    SendFocus(edit, QEvent::FocusIn);
    SendFocus(edit, QEvent::FocusOut);
    ASSERT_TRUE(Drain());
    EXPECT_TRUE(sim.LogLines("set", nameOid).empty());

    SendFocus(edit, QEvent::FocusIn);
    edit->setText("Renamed-1");
    SendFocus(edit, QEvent::FocusOut);
    EXPECT_FALSE(edit->isEnabled());  // grey until the refreshed values arrive
    ASSERT_TRUE(Wait([&] { return sim.LogLines("set", nameOid).size() == 1; }));
    EXPECT_NE(sim.Control("get " + nameOid).find("Renamed-1"), std::string::npos);
    // The node is read again and the page shows its own value.
    sys->QueueRefresh();
    ASSERT_TRUE(Wait([&] { return edit->isEnabled(); }));
    EXPECT_EQ(edit->text(), "Renamed-1");
    EXPECT_EQ(sim.LogLines("set", nameOid).size(), 1u);
}

// The Node Name as a user leaves it: the focus in the field, a new name
// typed, a click on the list. Each change sends one SET, and the node's next
// values bring the field back for the next change.
TEST_F(ObjectWindowTest, NodeNameLeftForTheListSendsOneSetPerChange) {
    Start();
    CPelmView* view = AllViews(frame->MdiArea()).at(0);
    view->Sheet()->setCurrentIndex(1);
    auto* page = dynamic_cast<pages::CSystemConfigPage*>(view->Tabs()[1]->Page());
    ASSERT_NE(page, nullptr);
    QLineEdit* edit = page->NodeNameEdit();
    ASSERT_TRUE(Wait([&] { return page->IsShown() && edit->isEnabled(); }));
    const std::string nameOid = OidOf(*System(), 4001);
    frame->activateWindow();
    ASSERT_TRUE(Wait([&] { return QApplication::activeWindow() == frame; }));
    for (const char* name : {"USER-1", "USER-2"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(Drain());
        sim.Control("clear-log");
        edit->setFocus(Qt::MouseFocusReason);
        ASSERT_TRUE(edit->hasFocus());
        edit->selectAll();
        QTest::keyClicks(edit, name);
        ListOf(page)->setFocus(Qt::MouseFocusReason);
        ASSERT_TRUE(Wait([&] { return !sim.LogLines("set", nameOid).empty(); }));
        ASSERT_TRUE(Drain());
        EXPECT_EQ(sim.LogLines("set", nameOid).size(), 1u);
        EXPECT_NE(sim.Control("get " + nameOid).find(name), std::string::npos);
        System()->QueueRefresh();
        ASSERT_TRUE(Wait([&] { return edit->isEnabled(); }));
        EXPECT_EQ(edit->text().toStdString(), name);
    }
}

TEST_F(ObjectWindowTest, CardWindowStaysGreyWithoutValuesAndNavigatesKeepingTheTab) {
    Start();
    node::CSystem* sys = System();
    node::CLineShelf* shelf = sys->GetLineShelf(0);
    ASSERT_NE(shelf, nullptr);
    node::CCard* card = shelf->GetCard(0);
    ASSERT_NE(card, nullptr);
    sim.Control("fault drop prefix=" + OidOf(*card, 8006));
    CPelmView* view = OpenObjectWindow(*frame, node::ObjectRef(card));
    ASSERT_NE(view, nullptr);
    std::vector<QString> captions;
    for (int i = 0; i < view->Sheet()->count(); ++i) captions.push_back(view->Sheet()->tabText(i));
    ASSERT_GE(captions.size(), 2u);
    EXPECT_EQ(captions[captions.size() - 2], "Config");
    EXPECT_EQ(captions.back(), "Versions");
    const int versionsTab = view->Sheet()->count() - 1;
    view->Sheet()->setCurrentIndex(versionsTab);
    auto* versions = view->Tabs()[static_cast<std::size_t>(versionsTab)]->Page();
    // The dropped request has timed out.
    ASSERT_TRUE(Wait([] { return node::GetNotRespondingMarker() == 40; }));
    QCoreApplication::processEvents();
    EXPECT_FALSE(ListOf(versions)->isEnabled());

    sim.Control("fault clear");
    card->QueueRefresh();
    // The card's values arrive: the controls greyed since creation come back.
    ASSERT_TRUE(Wait([&] { return ListOf(versions)->isEnabled(); }));
    EXPECT_EQ(card->DisplayCount(), 1);

    // Next: the next card in this window, same tab.
    EXPECT_TRUE(frame->Action(cmd::Next)->isEnabled());
    bool enabled = false;
    EXPECT_TRUE(view->IsCommandEnabled(kCmdCreateTemplate, enabled));
    EXPECT_TRUE(enabled);
    node::ObjectRef next = card->GetNext();
    ASSERT_TRUE(next);
    frame->Action(cmd::Next)->trigger();
    EXPECT_EQ(view->Document().Object(), next.get());
    EXPECT_EQ(view->Sheet()->currentIndex(), versionsTab);
    EXPECT_EQ(card->DisplayCount(), 0);
    EXPECT_EQ(next->DisplayCount(), 1);
    EXPECT_EQ(AllViews(frame->MdiArea()).size(), 2u);

    frame->Action(cmd::Previous)->trigger();
    EXPECT_EQ(view->Document().Object(), card);
    // Up: the shelf (which has no Versions tab: the first tab is shown).
    frame->Action(cmd::Up)->trigger();
    EXPECT_EQ(view->Document().Object(), shelf);
    EXPECT_LT(view->Sheet()->currentIndex(), view->Sheet()->count());
    frame->Action(cmd::Down)->trigger();
    EXPECT_EQ(view->Document().Object(), shelf->GetFirstChild().get());
}

TEST_F(ObjectWindowTest, OpenAgainAndObjectsThatDisappear) {
    Start();
    node::CLineShelf* shelf = System()->GetLineShelf(0);
    ASSERT_NE(shelf, nullptr);
    node::CCard* card = shelf->GetCard(0);
    ASSERT_NE(card, nullptr);
    ASSERT_GT(card->GetPortCount(), 0);
    node::ObjectRef port(card->GetPort(1));
    ASSERT_TRUE(port);

    CPelmView* first = OpenObjectWindow(*frame, port);
    frame->Action(cmd::OpenAgain)->trigger();
    auto views = AllViews(frame->MdiArea());
    ASSERT_EQ(views.size(), 3u);  // the node's, and two on the port
    EXPECT_EQ(views[2]->Document().Object(), port.get());
    EXPECT_NE(views[2], first);
    EXPECT_EQ(port->DisplayCount(), 2);
    EXPECT_EQ(port->Windows().size(), 2u);

    CPelmView* cardView = OpenObjectWindow(*frame, node::ObjectRef(card));
    ASSERT_TRUE(Wait([&] { return card->IsValid() && port->IsValid(); }));

    // The port goes from the node: its windows close. The card goes: its
    // window stays and the card shows as absent.
    std::vector<std::uint32_t> ids(static_cast<std::size_t>(std::max(port->GetValueCount(), 1)));
    int n = port->GetAttributeIds(ids.data());
    ASSERT_GT(n, 0);
    for (int i = 0; i < n; ++i) sim.Control("remove " + OidOf(*port, ids[static_cast<std::size_t>(i)]));
    port->QueueRefresh();
    // A closed window ends its display once it is deleted, later.
    ASSERT_TRUE(Wait([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return AllViews(frame->MdiArea()).size() == 2 && port->DisplayCount() == 0;
    }));
    EXPECT_EQ(port->DisplayCount(), 0);

    std::vector<std::uint32_t> cardIds(static_cast<std::size_t>(std::max(card->GetValueCount(), 1)));
    n = card->GetAttributeIds(cardIds.data());
    for (int i = 0; i < n; ++i) sim.Control("remove " + OidOf(*card, cardIds[static_cast<std::size_t>(i)]));
    card->QueueRefresh();
    ASSERT_TRUE(Wait([&] { return !card->GetExists(); }));
    ASSERT_TRUE(Drain());
    auto left = AllViews(frame->MdiArea());
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[1], cardView);
    EXPECT_EQ(cardView->Document().Object(), card);

    frame->Action(cmd::CloseAll)->trigger();
    // Each closed window ends its display of the object.
    ASSERT_TRUE(Wait([&] {
        // Closed windows are deleted later; this test runs outside the event loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return AllViews(frame->MdiArea()).empty() && card->DisplayCount() == 0;
    }));
    EXPECT_TRUE(card->Windows().empty());
}

// A trunk card and a port each in two windows: closing one leaves the other
// polled, so the next poll reads the object again.
TEST_F(ObjectWindowTest, ClosingOneOfTwoWindowsKeepsTheOtherPolled) {
    Start();
    node::CCard* trunk = System()->GetControlShelf()->GetCard(4);
    ASSERT_NE(dynamic_cast<node::CProtectedCard*>(trunk), nullptr);
    node::CCard* lineCard = System()->GetLineShelf(0)->GetCard(0);
    ASSERT_GT(lineCard->GetPortCount(), 0);
    for (node::ObjectRef object : {node::ObjectRef(trunk), node::ObjectRef(lineCard->GetPort(1))}) {
        SCOPED_TRACE(object->GetName());
        CPelmView* first = OpenObjectWindow(*frame, object);
        ASSERT_NE(first, nullptr);
        frame->Action(cmd::OpenAgain)->trigger();
        CPelmView* second = AllViews(frame->MdiArea()).back();
        ASSERT_NE(second, first);
        ASSERT_EQ(second->Document().Object(), object.get());
        auto close = [&](CPelmView* view, int displaysLeft) {
            view->ChildFrame()->close();
            return Wait([&] {
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                return object->DisplayCount() == displaysLeft;
            });
        };
        ASSERT_TRUE(close(first, 1));
        EXPECT_EQ(node::GetSnmpThread()->PollRegistrations(object.get()), 1);

        // Only the object's own read asks for its operational state.
        ASSERT_TRUE(Drain());
        sim.Control("clear-log");
        frame->Action(cmd::RefreshAll)->trigger();
        EXPECT_TRUE(Wait([&] { return !sim.LogLines("get", OidOf(*object, 8002)).empty(); }));
        ASSERT_TRUE(close(second, 0));
        EXPECT_EQ(node::GetSnmpThread()->PollRegistrations(object.get()), 0);
    }
}

TEST_F(ObjectWindowTest, FocusedFieldHoldsRedisplayForAWholeTimerPeriod) {
    constexpr int kPeriod = 1000;
    Start(kPeriod);
    CPelmView* view = AllViews(frame->MdiArea()).at(0);
    view->Sheet()->setCurrentIndex(1);
    auto* page = dynamic_cast<pages::CSystemConfigPage*>(view->Tabs()[1]->Page());
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(Wait([&] { return page->IsShown() && page->NodeNameEdit()->isEnabled(); }));

    const std::string sysNameOid = OidOf(*System(), 2001);
    QElapsedTimer held;
    held.start();
    SendFocus(page->NodeNameEdit(), QEvent::FocusIn);
    ASSERT_TRUE(frame->Gate().IsBusy());
    // Changed after the focus: any read of it waits at the gate.
    sim.Control("set " + sysNameOid + " string \"Held-Back\"");
    System()->QueueRefresh();
    ASSERT_TRUE(Wait([&] { return Row(ListOf(page), "System Name") == "Held-Back"; }, 30000));
    const auto ms = held.elapsed();
    // The gate opens once a whole period has passed without input, so never
    // before one period. That it opens by the second timer tick is the gate's
    // own test: here a loaded machine may stretch any period.
    EXPECT_GE(ms, kPeriod - 100);
    EXPECT_TRUE(frame->Gate().Editing());
    SendFocus(page->NodeNameEdit(), QEvent::FocusOut);
    EXPECT_FALSE(frame->Gate().Editing());
}

TEST_F(ObjectWindowTest, SaveButtonShowsInProgressUntilTheNodeAnswers) {
    Start();
    node::CSystem* sys = System();
    const std::string lastSaveOid = OidOf(*sys, 4012);
    ASSERT_NE(sim.Control("set " + lastSaveOid + " integer 4").find("ok"), std::string::npos);
    CPelmView* view = AllViews(frame->MdiArea()).at(0);
    auto* page = dynamic_cast<pages::CSystemPage*>(view->FirstPage());
    ASSERT_NE(page, nullptr);
    auto* save = qobject_cast<QPushButton*>(pages::FindControl(page, 1114));
    ASSERT_NE(save, nullptr);
    sys->QueueRefresh();
    auto status = [&] { return page->StatusLine()->count() ? page->StatusLine()->item(0)->text().toStdString() : ""; };
    ASSERT_TRUE(Wait([&] { return status() == "Last Save Result: Failed because of MCP Sync" && save->isEnabled(); }));

    sim.Control("clear-log");
    {
        // While the request thread is held no values reach the page, neither
        // the save's nor those of a read begun before the click, so the test
        // sees the page waiting however late its first look comes.
        testsupport::RequestHold hold(frame->Link());
        save->click();
        ASSERT_TRUE(Wait([&] { return status() == "Last Save Result: In Progress"; }, 30000));
        EXPECT_FALSE(save->isEnabled());
    }
    ASSERT_TRUE(Wait([&] { return sim.LogLines("set", OidOf(*sys, 4011)).size() == 1; }));
    // The node's own result replaces it with the next values (read once the
    // save is answered; a read begun before the click is shown before them).
    ASSERT_TRUE(Drain());
    ASSERT_TRUE(Wait([&] { return save->isEnabled(); }));
    const std::string answer = sim.Control("get " + lastSaveOid);
    const std::string expected[] = {"", "Last Save Result: In Progress", "Last Save Result: Failed",
                                    "Last Save Result: Succeeded", "Last Save Result: Failed because of MCP Sync"};
    int code = -1;
    for (int v = 0; v <= 4; ++v)
        if (answer.find(std::string(" ").append(std::to_string(v)).append(" ")) != std::string::npos) code = v;
    ASSERT_GE(code, 0) << answer;
    EXPECT_EQ(status(), expected[code]) << answer;
}

// Objects whose pages have given sizes, for the frame's growth.
class SizedPage : public pages::CObjectPage {
public:
    SizedPage(node::CManagedObject* o, QSize size) : CObjectPage(9100, o) { SetTemplateSize(size); }
    void ReadValues() override {}
    void ShowValues() override {}
    void BuildControls() override {}
};

class PagedObject : public node::CManagedObject {
public:
    explicit PagedObject(int kind, int group = 6) : m_kind(kind), m_group(group) {}
    bool CreateTemplate(const std::string& path) override {
        std::lock_guard lock(m_pathLock);
        m_created = path;
        return true;
    }
    bool RestoreTemplate(const std::string& path) override {
        std::lock_guard lock(m_pathLock);
        m_restored = path;
        return true;
    }
    std::string Created() {
        std::lock_guard lock(m_pathLock);
        return m_created;
    }
    std::string Restored() {
        std::lock_guard lock(m_pathLock);
        return m_restored;
    }
    int Refresh() override {
        const int status = node::CManagedObject::Refresh();
        ++m_refreshes;
        return status;
    }
    int Refreshes() const { return m_refreshes; }
    void AddPages(node::IPageSink& pages) override { pages.AddPage({m_kind, node::ObjectRef(this), 0}); }
    void GetIndices(int& i1, int& i2, int& i3, int& i4, int& i5, int& i6) override { i1 = i2 = i3 = i4 = i5 = i6 = -1; }
    std::string GetName() override { return "Sized"; }
    int GetMibGroup(int) override { return m_group; }

private:
    int m_kind;
    int m_group;
    std::mutex m_pathLock;
    std::string m_created, m_restored;
    std::atomic<int> m_refreshes{0};
};

// A page whose controls need more room than its template, as a form's do
// once it is built.
class GrowingPage : public SizedPage {
public:
    GrowingPage(node::CManagedObject* o, QSize built) : SizedPage(o, QSize(300, 150)), m_built(built) {}
    void BuildControls() override { setMinimumSize(m_built); }

private:
    QSize m_built;
};

class TwoPageObject : public PagedObject {
public:
    TwoPageObject(int first, int second) : PagedObject(first), m_second(second) {}
    void AddPages(node::IPageSink& pages) override {
        PagedObject::AddPages(pages);
        pages.AddPage({m_second, node::ObjectRef(this), 0});
    }

private:
    int m_second;
};

// An object that the request thread reads the moment it is queued. Like a
// shelf it reads its values only while a window shows it, and only the
// windows attached by then hear of them.
class EagerObject : public PagedObject {
public:
    using PagedObject::PagedObject;
    int QueueRefresh() override {
        if (IsDisplayed()) {
            MarkValid();
            SetChanged(true);
        }
        m_windowsTold = Windows().size();
        return 0;
    }
    std::size_t m_windowsTold = 0;
};

class CountingPage : public pages::CObjectPage {
public:
    CountingPage(node::CManagedObject* o, std::shared_ptr<int> shown) : CObjectPage(9100, o), m_shown(std::move(shown)) {}
    void ReadValues() override {}
    void ShowValues() override { ++*m_shown; }
    void BuildControls() override {}

private:
    std::shared_ptr<int> m_shown;
};

TEST_F(ObjectWindowTest, AWindowCountsAsShowingItsObjectBeforeTheFirstReadIsQueued) {
    Start();
    auto shown = std::make_shared<int>(0);
    pages::RegisterPageBuilder(9004, [shown](const node::PageDescriptor& d) {
        return std::make_unique<CountingPage>(d.object.get(), shown);
    });
    auto object = node::MakeObject<EagerObject>(9004);
    ASSERT_NE(OpenObjectWindow(*frame, object), nullptr);
    EXPECT_EQ(object->m_windowsTold, 1u);
    EXPECT_TRUE(object->IsValid());
    EXPECT_GT(*shown, 0);
    pages::RegisterPageBuilder(9004, nullptr);
}

TEST_F(ObjectWindowTest, FrameGrowsToAWiderObjectAndNeverShrinks) {
    Start();
    frame->resize(1600, 1200);  // room for the wide object
    pages::RegisterPageBuilder(9001, [](const node::PageDescriptor& d) {
        return std::make_unique<SizedPage>(d.object.get(), QSize(300, 150));
    });
    pages::RegisterPageBuilder(9002, [](const node::PageDescriptor& d) {
        return std::make_unique<SizedPage>(d.object.get(), QSize(900, 500));
    });
    auto narrow = node::MakeObject<PagedObject>(9001);
    auto wide = node::MakeObject<PagedObject>(9002);
    CPelmView* view = OpenObjectWindow(*frame, narrow);
    ASSERT_NE(view, nullptr);
    const QSize first = view->ChildFrame()->size();
    EXPECT_EQ(first, QSize(500, 267));  // the narrow sheet fits the first size
    bool enabled = true;
    view->IsCommandEnabled(kCmdUseTemplate, enabled);
    EXPECT_FALSE(enabled);  // templates are for shelves, cards and ports

    view->ShowObject(wide);
    const QSize grown = view->ChildFrame()->size();
    EXPECT_GE(grown.width(), 900);
    EXPECT_GE(grown.height(), 500);
    EXPECT_GE(view->width(), view->Sheet()->width());
    EXPECT_EQ(wide->DisplayCount(), 1);
    EXPECT_EQ(narrow->DisplayCount(), 0);

    view->ShowObject(narrow);
    EXPECT_EQ(view->ChildFrame()->size(), grown);

    // In a smaller frame a window grows no further than the MDI area shows,
    // on the next object as in a new window, and stays inside it.
    frame->resize(1000, 800);
    QWidget* area = frame->MdiArea()->viewport();
    ASSERT_TRUE(Wait([&] { return area->width() <= 1000 && area->height() < 800; }));
    pages::RegisterPageBuilder(9004, [](const node::PageDescriptor& d) {
        return std::make_unique<SizedPage>(d.object.get(), QSize(3000, 2000));
    });
    auto huge = node::MakeObject<PagedObject>(9004);
    CPelmView* next = OpenObjectWindow(*frame, narrow);
    next->ShowObject(huge);
    EXPECT_TRUE(area->rect().contains(next->ChildFrame()->geometry()));
    CPelmView* opened = OpenObjectWindow(*frame, huge);
    EXPECT_TRUE(area->rect().contains(opened->ChildFrame()->geometry()));

    // When the area shrinks under the windows, each comes back inside it.
    frame->resize(700, 560);
    ASSERT_TRUE(Wait([&] { return area->width() <= 700 && area->height() < 560; }));
    for (CPelmView* v : {view, next, opened})
        EXPECT_TRUE(Wait([&] { return area->rect().contains(v->ChildFrame()->geometry()); }))
            << v->ChildFrame()->geometry().x() << "," << v->ChildFrame()->geometry().y() << " "
            << v->ChildFrame()->width() << "x" << v->ChildFrame()->height() << " in " << area->width() << "x"
            << area->height();
    pages::RegisterPageBuilder(9001, nullptr);
    pages::RegisterPageBuilder(9002, nullptr);
    pages::RegisterPageBuilder(9004, nullptr);
}

// A page shown larger than its window grows it; a window the area squeezed
// grows back when the area has room again, and never shrinks for a smaller page.
TEST_F(ObjectWindowTest, WindowGrowsForTheShownPageAndBackWithTheArea) {
    Start();
    frame->resize(1600, 1200);
    QWidget* area = frame->MdiArea()->viewport();
    ASSERT_TRUE(Wait([&] { return area->width() > 1000 && area->height() > 700; }));
    pages::RegisterPageBuilder(9005, [](const node::PageDescriptor& d) {
        return std::make_unique<SizedPage>(d.object.get(), QSize(300, 150));
    });
    pages::RegisterPageBuilder(9006, [](const node::PageDescriptor& d) {
        return std::make_unique<GrowingPage>(d.object.get(), QSize(800, 450));
    });
    auto object = node::MakeObject<TwoPageObject>(9005, 9006);
    CPelmView* view = OpenObjectWindow(*frame, object);
    ASSERT_NE(view, nullptr);
    QCoreApplication::processEvents();
    const QSize first = view->ChildFrame()->size();
    auto whole = [&] {
        auto* tab = qobject_cast<CPelmPage*>(view->Sheet()->currentWidget());
        const QSize hidden = tab->Page()->size() - tab->viewport()->size();
        return hidden.width() <= 0 && hidden.height() <= 0;
    };
    auto describe = [&] {
        auto* tab = qobject_cast<CPelmPage*>(view->Sheet()->currentWidget());
        return std::to_string(tab->Page()->width()) + "x" + std::to_string(tab->Page()->height()) + " in " +
               std::to_string(tab->viewport()->width()) + "x" + std::to_string(tab->viewport()->height()) +
               ", window " + std::to_string(view->ChildFrame()->width()) + "x" +
               std::to_string(view->ChildFrame()->height());
    };
    view->Sheet()->setCurrentIndex(1);
    EXPECT_TRUE(Wait([&] { return whole(); })) << describe();
    const QSize grown = view->ChildFrame()->size();
    EXPECT_GT(grown.width(), first.width());
    EXPECT_GT(grown.height(), first.height());

    // Squeezed by a smaller frame, then given its room back.
    frame->resize(700, 560);
    ASSERT_TRUE(Wait([&] { return area->width() < grown.width() && area->height() < 560; }));
    EXPECT_TRUE(Wait([&] { return area->rect().contains(view->ChildFrame()->geometry()); })) << describe();
    frame->resize(1600, 1200);
    EXPECT_TRUE(Wait([&] { return view->ChildFrame()->size() == grown && whole(); })) << describe();

    // The smaller page leaves the window as it is.
    view->Sheet()->setCurrentIndex(0);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(view->ChildFrame()->size(), grown);
    pages::RegisterPageBuilder(9005, nullptr);
    pages::RegisterPageBuilder(9006, nullptr);
}

TEST_F(ObjectWindowTest, TemplateCommandsChooseAFileAndTheNextRefreshRunsThem) {
    Start();
    auto card = node::MakeObject<PagedObject>(9003, 3);
    CPelmView* view = OpenObjectWindow(*frame, card);
    bool enabled = false;
    view->IsCommandEnabled(kCmdCreateTemplate, enabled);
    ASSERT_TRUE(enabled);

    // Create Template: a Save dialog that may name a new file and asks
    // before overwriting one.
    const QString path = QDir(QDir::tempPath()).filePath("new-card");
    bool checked = false;
    testsupport::OnNextModal([&](QDialog* d) {
        auto* dialog = qobject_cast<QFileDialog*>(d);
        if (!dialog) {
            d->reject();
            FAIL() << "not a file dialog";
        }
        EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
        EXPECT_EQ(dialog->fileMode(), QFileDialog::AnyFile);
        EXPECT_FALSE(dialog->testOption(QFileDialog::DontConfirmOverwrite));
        EXPECT_EQ(dialog->defaultSuffix(), "ztt");
        EXPECT_TRUE(dialog->nameFilters().contains("Zentrel Template(*.ztt)"));
        checked = true;
        // As the user's Save: the dialog in front, the name typed into its
        // name field (selecting a file would leave a focused field as it is).
        auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
        if (!name) {
            d->reject();
            FAIL() << "no file name field";
        }
        QApplication::setActiveWindow(dialog);
        name->setFocus();
        name->setText(path);
        static_cast<QDialog*>(dialog)->accept();
        // Then the progress dialog runs while the request thread writes the
        // template; this stand-in reports nothing, so the test closes it.
        testsupport::OnNextModal([&](QDialog* next) {
            auto* progress = qobject_cast<CTemplateProgressDlg*>(next);
            EXPECT_NE(progress, nullptr) << next->metaObject()->className();
            testsupport::WaitFor([&] { return !card->Created().empty(); }, 20000);
            next->done(QDialog::Accepted);
        });
    });
    EXPECT_TRUE(view->OnCommand(kCmdCreateTemplate));
    EXPECT_TRUE(checked);
    ASSERT_TRUE(Wait([&] { return card->Created() == (path + ".ztt").toStdString(); }))
        << card->Created();

    // Use Template, cancelled: nothing is asked of the object.
    testsupport::OnNextModal([&](QDialog* d) {
        auto* dialog = qobject_cast<QFileDialog*>(d);
        EXPECT_NE(dialog, nullptr);
        if (dialog) {
            EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptOpen);
            EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
        }
        d->reject();
    });
    EXPECT_TRUE(view->OnCommand(kCmdUseTemplate));
    const int before = card->Refreshes();
    card->QueueRefresh();
    ASSERT_TRUE(Wait([&] { return card->Refreshes() > before; }));
    EXPECT_EQ(card->Restored(), "");
}

// Port 1 of the first card of that type on the shelf, once the node has named the types.
node::CPort* PortOfType(node::CShelf* shelf, int type) {
    for (int i = 0; shelf && i < shelf->GetSlotCount(); ++i)
        if (node::CCard* card = shelf->GetCard(i); card && card->GetType() == type) return card->GetPort(1);
    return nullptr;
}

// Where a widget lies in the MDI area's visible part.
QRect InArea(QMdiArea* area, QWidget* w) { return {w->mapTo(area->viewport(), QPoint(0, 0)), w->size()}; }

TEST_F(ObjectWindowTest, PortWindowsAreFilledByTheirSheet) {
    Start();
    node::CPort* dmt = nullptr;
    node::CPort* trunk = nullptr;
    ASSERT_TRUE(Wait([&] {
        dmt = PortOfType(System()->GetLineShelf(0), node::kCardDmt4);
        trunk = PortOfType(System()->GetControlShelf(), node::kCardDs3t);
        return dmt && trunk;
    }));
    for (node::CPort* port : {trunk, dmt}) {
        CPelmView* view = OpenObjectWindow(*frame, node::ObjectRef(port));
        ASSERT_NE(view, nullptr);
        // And so it stays when the user makes the window larger.
        view->ChildFrame()->resize(view->ChildFrame()->size() + QSize(40, 30));
        EXPECT_TRUE(Wait([&] { return view->Sheet()->geometry() == view->rect(); }))
            << port->GetName() << ": sheet " << view->Sheet()->width() << "x" << view->Sheet()->height() << " in "
            << view->width() << "x" << view->height();
    }
}

// At a large font a port's window in a maximised frame stays inside the MDI
// area with its title and tabs in view; its page scrolls inside it.
TEST_F(ObjectWindowTest, PortWindowKeepsTitleAndTabsInViewAtLargeFonts) {
    Start();
    frame->showMaximized();
    node::CPort* dmt = nullptr;
    ASSERT_TRUE(Wait([&] { return frame->isMaximized() && (dmt = PortOfType(System()->GetLineShelf(0), node::kCardDmt4)); }));
    QMdiArea* area = frame->MdiArea();
    for (double factor : {1.5, 2.0}) {
        const testsupport::ScaledAppFont scaled(factor);
        // The bars take the font first, and the MDI area what they leave:
        // its size held over one round of events.
        QSize before;
        ASSERT_TRUE(Wait([&] {
            const QSize now = area->viewport()->size();
            return std::exchange(before, now) == now;
        })) << factor;
        CPelmView* view = OpenObjectWindow(*frame, node::ObjectRef(dmt));
        ASSERT_NE(view, nullptr);
        QCoreApplication::processEvents();
        const QRect work = area->viewport()->rect();
        EXPECT_TRUE(work.contains(view->ChildFrame()->geometry()))
            << factor << ": window " << view->ChildFrame()->width() << "x" << view->ChildFrame()->height() << "+"
            << view->ChildFrame()->x() << "+" << view->ChildFrame()->y() << " in " << work.width() << "x" << work.height();
        EXPECT_TRUE(work.contains(InArea(area, view->Sheet()->tabBar()))) << factor;
        // Each page scrolls to its far corner.
        for (int i = 0; i < view->Sheet()->count(); ++i) {
            view->Sheet()->setCurrentIndex(i);
            QCoreApplication::processEvents();
            CPelmPage* tab = view->Tabs()[static_cast<std::size_t>(i)];
            const QSize hidden = tab->Page()->size() - tab->viewport()->size();
            EXPECT_GE(tab->horizontalScrollBar()->maximum(), hidden.width()) << factor << " " << i;
            EXPECT_GE(tab->verticalScrollBar()->maximum(), hidden.height()) << factor << " " << i;
        }
        view->ChildFrame()->close();
    }
}

TEST_F(ObjectWindowTest, CtrlPageDownAndUpTurnThePagesRound) {
    Start();
    node::CPort* dmt = nullptr;
    ASSERT_TRUE(Wait([&] { return (dmt = PortOfType(System()->GetLineShelf(0), node::kCardDmt4)) != nullptr; }));
    CPelmView* view = OpenObjectWindow(*frame, node::ObjectRef(dmt));
    ASSERT_NE(view, nullptr);
    QTabWidget* sheet = view->Sheet();
    const int last = sheet->count() - 1;
    ASSERT_GT(last, 1);
    sheet->setCurrentIndex(last - 1);
    auto inWindow = [&] {
        QWidget* focus = QApplication::focusWidget();
        return focus && (focus == view->ChildFrame() || view->ChildFrame()->isAncestorOf(focus));
    };
    ASSERT_TRUE(Wait(inWindow));
    // Each key goes where the focus is then, as the user's next key would.
    auto press = [&](Qt::Key key) {
        EXPECT_TRUE(inWindow());
        QTest::keyClick(QApplication::focusWidget(), key, Qt::ControlModifier);
        return sheet->currentIndex();
    };
    EXPECT_EQ(press(Qt::Key_PageDown), last);
    // The page turned to is activated as after a click; the one left is not.
    auto tabs = view->Tabs();
    EXPECT_TRUE(tabs[static_cast<std::size_t>(last)]->Created());
    EXPECT_TRUE(tabs[static_cast<std::size_t>(last)]->Page()->IsActive());
    EXPECT_FALSE(tabs[static_cast<std::size_t>(last - 1)]->Page()->IsActive());
    EXPECT_EQ(press(Qt::Key_PageDown), 0);
    EXPECT_EQ(press(Qt::Key_PageUp), last);
    EXPECT_EQ(press(Qt::Key_PageUp), last - 1);
}

}  // namespace
}  // namespace k71q::shell
