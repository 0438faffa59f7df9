// The lists and the PM graph on a desktop (Xvfb with openbox) at the font
// size of the ctest entry: screenshots go to the build folder's
// screenshots/, and every cell reads whole.
#include <gtest/gtest.h>

#include <QtGui/QGuiApplication>
#include <QtGui/QMouseEvent>
#include <QtGui/QScreen>
#include <QtGui/QWindow>

#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMdiArea>
#include <QtWidgets/QMdiSubWindow>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QTreeWidget>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "node/Card.h"
#include "node/Connection.h"
#include "node/Pm.h"
#include "node/Port.h"
#include "node/Shelf.h"
#include "node/System.h"
#include "node/TrapThread.h"
#include "pages/ActualsPages.h"
#include "pages/ConnectionPages.h"
#include "pages/DslPages.h"
#include "pages/EquipmentPages.h"
#include "pages/IdslPages.h"
#include "pages/ListColumns.h"
#include "pages/PmPages.h"
#include "pages/QueuePages.h"
#include "pages/StatusPage.h"
#include "pages/TemplateLayout.h"
#include "platform/registry/Registry.h"
#include "shell/EventViewer.h"
#include "shell/MainFrame.h"
#include "shell/NavBar.h"
#include "shell/ObjectWindow.h"
#include "shell/PmGraphDlg.h"
#include "testsupport/Process.h"
#include "testsupport/qt/CutCells.h"
#include "testsupport/qt/RunningTerminal.h"
#include "testsupport/qt/Screenshot.h"
#include "testsupport/qt/TerminalTestSupport.h"

namespace k71q::shell {
namespace {
using testsupport::CutCells;
using testsupport::IsExposed;
using testsupport::ShootScreen;
using testsupport::WaitFor;
using testsupport::WheelDown;
using testsupport::XdotoolSucceeds;

class ListsDesktopTest : public ::testing::Test, protected testsupport::RunningTerminal {
protected:
    void SetUp() override {
        if (const std::string why = testsupport::WhyNotOnTheDesktop("shell_desktop_* entries"); !why.empty()) GTEST_SKIP() << why;
        std::string error;
        ASSERT_TRUE(StartNode(Scenarios(), error)) << error;
        registry::WriteProfileInt(kOptions, "ShowSaveOption", 0);
        ASSERT_TRUE(StartTerminal());
        frame->showMaximized();
        ASSERT_TRUE(WaitFor([&] { return frame->isMaximized() && IsExposed(frame); }, 20000));
    }
    void TearDown() override {
        DestroyEventViewer();
        StopTerminal();
    }
    virtual std::vector<std::string> Scenarios() const { return {"default.scn", "pm.scn"}; }
    // k71q-sim sends `count` traps: PTAIS, COLTF and SVCONG in turn.
    void SendTraps(int count, int first = 0) {
        node::CTrapThread* traps = node::GetTrapThread();
        ASSERT_NE(traps, nullptr);
        for (int i = first; i < first + count; ++i) {
            const int specific = i % 3 == 0 ? 8 : i % 3 == 1 ? 15 : 16;
            const int values[] = {0, 1, 1 + i % 3, 0, 1 + i % 2, 2071 + 10 * (i % 4), 510 + i, 12345};
            std::string line = "trap " + std::to_string(traps->Port()) + " 1.3.6.1.4.1.1713 6 " + std::to_string(specific) + " 100";
            for (int b = 0; b < 8; ++b) line += " 1.3.6.1.4.1.1713.1.2.3." + std::to_string(b + 1) + " INTEGER " + std::to_string(values[b]);
            ASSERT_EQ(sim.Command(line), "");
        }
    }
    // The viewer that the Tools command brings up, once it is on screen and active.
    CEventViewerDlg* RunEventViewerCommand() {
        frame->Action(cmd::EventViewer)->trigger();
        CEventViewerDlg* viewer = CurrentEventViewer();
        EXPECT_NE(viewer, nullptr);
        if (!viewer) return nullptr;
        EXPECT_TRUE(WaitFor([&] { return IsExposed(viewer) && !viewer->isMinimized() && QApplication::activeWindow() == viewer; }, 20000))
            << "exposed " << IsExposed(viewer) << ", minimised " << viewer->isMinimized() << ", state " << WmState(viewer);
        return viewer;
    }
    // What xprop prints of a window's properties ("" when it could not tell).
    static std::string Xprop(std::vector<std::string> args) {
        args.insert(args.begin(), "xprop");
        return testsupport::RunTool(args, std::chrono::seconds(20)).out;
    }
    // What the window manager says of the window: "Normal", "Iconic" or "Withdrawn".
    static std::string WmState(QWidget* w) {
        const std::string out = Xprop({"-id", std::to_string(w->winId()), "WM_STATE"});
        for (const char* state : {"Normal", "Iconic", "Withdrawn"})
            if (out.find(std::string("window state: ") + state) != std::string::npos) return state;
        return "none";
    }
    // The windows that a property of the root window names, in its order
    // (_NET_CLIENT_LIST_STACKING: bottom to top; _NET_ACTIVE_WINDOW: the active one).
    static std::vector<WId> RootWindows(const char* property) {
        const std::string out = Xprop({"-root", property});
        std::vector<WId> ids;
        for (std::size_t at = out.find("0x"); at != std::string::npos; at = out.find("0x", at + 2))
            ids.push_back(static_cast<WId>(std::strtoull(out.c_str() + at, nullptr, 16)));
        return ids;
    }
    // Where the window stands in the window manager's stacking order, bottom first (-1: not there).
    static int StackPlace(const QWidget* w) {
        const auto stack = RootWindows("_NET_CLIENT_LIST_STACKING");
        const auto at = std::find(stack.begin(), stack.end(), w->winId());
        return at == stack.end() ? -1 : static_cast<int>(at - stack.begin());
    }
    static WId ActiveWindow() {
        const auto active = RootWindows("_NET_ACTIVE_WINDOW");
        return active.empty() ? 0 : active.front();
    }
    node::CPort* Trunk() { return node::CSystem::GetSystem()->GetControlShelf()->GetCard(4)->GetPort(1); }
    // A PM page of the trunk, its values shown and its list whole.
    template <class Page>
    Page* ShowPmPage(int rows) {
        auto* page = OpenTab<Page>(Trunk());
        if (!page) return nullptr;
        auto* list = qobject_cast<QTreeWidget*>(pages::FindControl(page, pages::pmid::List));
        EXPECT_TRUE(WaitFor([&] { return list->isEnabled() && list->topLevelItemCount() == rows; }, 30000));
        EXPECT_TRUE(WaitFor([&] { return CutCells(list).empty(); }, 10000)) << CutCells(list);
        return page;
    }
};

TEST_F(ListsDesktopTest, PmPagesEventViewerAndGraphOnTheDesktop) {
    ASSERT_TRUE(WaitFor([&] { return Trunk() && Trunk()->GetCardType() == node::kCardDs3t; }, 30000));
    ASSERT_TRUE(ShowPmPage<pages::CDs3PmPage>(12));
    ShootScreen("ds3-pm");
    frame->Action(cmd::CloseAll)->trigger();
    auto* atm = ShowPmPage<pages::CAtmPmPage>(5);
    ASSERT_TRUE(atm);
    ShootScreen("atm-pm");

    // The graph of the ATM page, once its records are read.
    bool shot = false;
    testsupport::OnNextModal([&](QDialog* d) {
        auto* graph = qobject_cast<CPmGraphDlg*>(d);
        if (graph && WaitFor([&] { return !graph->IsFetching() && IsExposed(graph); }, 30000)) {
            qobject_cast<QAbstractButton*>(pages::FindControl(graph, graphid::FirstSeries))->click();
            ShootScreen("pm-graph");
            shot = true;
        }
        d->accept();
    });
    ASSERT_TRUE(WaitFor([&] { return pages::FindControl(atm, pages::pmid::Graph)->isEnabled(); }, 30000));
    qobject_cast<QAbstractButton*>(pages::FindControl(atm, pages::pmid::Graph))->click();
    EXPECT_TRUE(shot);
    frame->Action(cmd::CloseAll)->trigger();

    // Twenty traps: PTAIS, COLTF and SVCONG in turn.
    node::CTrapThread* traps = node::GetTrapThread();
    ASSERT_NE(traps, nullptr);
    SendTraps(20);
    ASSERT_TRUE(WaitFor([&] { return traps->Records().size() == 20; }, 30000));
    OpenEventViewerWindow(frame);
    CEventViewerDlg* viewer = CurrentEventViewer();
    ASSERT_NE(viewer, nullptr);
    ASSERT_TRUE(WaitFor([&] { return IsExposed(viewer) && viewer->List()->topLevelItemCount() == 20; }, 30000));
    EXPECT_TRUE(WaitFor([&] { return CutCells(viewer->List()).empty(); }, 10000)) << CutCells(viewer->List());
    ShootScreen("event-viewer");
}

// Opened before the traps come, as a technician watches a node: the viewer
// grows for the rows that come later until every column shows without a
// sideways range, within the screen, its scroll bars left as they were set;
// each later trap comes into the top row even after the user scrolled the
// list; once the user has sized the window through the window manager, it
// keeps the user's size.
TEST_F(ListsDesktopTest, EventViewerGrowsForLaterTrapsUntilTheUserSizesItOnTheDesktop) {
    CEventViewerDlg* viewer = RunEventViewerCommand();
    ASSERT_NE(viewer, nullptr);
    ASSERT_EQ(viewer->List()->topLevelItemCount(), 0);
    const int opened = viewer->width();
    QTreeWidget* list = viewer->List();
    const int room = pages::ScreenRoom(viewer).width();
    const auto policies = std::make_pair(list->horizontalScrollBarPolicy(), list->verticalScrollBarPolicy());

    SendTraps(31);
    ASSERT_TRUE(WaitFor([&] { return list->topLevelItemCount() == 31; }, 30000)) << list->topLevelItemCount();
    EXPECT_TRUE(WaitFor([&] { return list->horizontalScrollBar()->maximum() == 0 && CutCells(list).empty(); }, 10000) ||
                viewer->width() >= room)
        << "opened " << opened << ", now " << viewer->width() << " of " << room << ", sideways range "
        << list->horizontalScrollBar()->maximum() << "; " << CutCells(list);
    EXPECT_GE(viewer->width(), opened);
    EXPECT_FALSE(viewer->IsUserSized());
    EXPECT_EQ(std::make_pair(list->horizontalScrollBarPolicy(), list->verticalScrollBarPolicy()), policies);
    ShootScreen("event-viewer-later");

    // Scrolled down by the wheel while traps keep coming: the newest is the top row.
    WheelDown(list->viewport(), 5);
    ASSERT_GT(list->verticalScrollBar()->value(), 0);
    for (int i = 31; i < 34; ++i) {
        SendTraps(1, i);
        ASSERT_TRUE(WaitFor([&] { return list->topLevelItemCount() == i + 1; }, 30000)) << list->topLevelItemCount();
        const QModelIndex top = list->indexAt(QPoint(1, 1));
        EXPECT_EQ(top.row(), 0) << "trap " << i << ": " << top.siblingAtColumn(4).data().toString().toStdString();
    }
    ShootScreen("event-viewer-stream");

    // The user makes it narrower through the window manager; later traps leave that size.
    const int asked = std::max(300, viewer->width() - 200);
    // The window manager counts device pixels.
    const double ratio = viewer->devicePixelRatioF();
    ASSERT_TRUE(XdotoolSucceeds("windowsize " + std::to_string(viewer->winId()) + " " + std::to_string(qRound(asked * ratio)) + " " +
                        std::to_string(qRound(viewer->height() * ratio))));
    ASSERT_TRUE(WaitFor([&] { return std::abs(viewer->width() - asked) <= 1; }, 20000)) << viewer->width() << " for " << asked;
    const int user = viewer->width();
    SendTraps(3, 34);
    ASSERT_TRUE(WaitFor([&] { return list->topLevelItemCount() == 37; }, 30000)) << list->topLevelItemCount();
    EXPECT_TRUE(viewer->IsUserSized());
    EXPECT_EQ(viewer->width(), user);
}

// At a fractional scale the window system may give a window a pixel less
// than it asked for. Widened for later traps in steps of 13 pixels, so that
// its requests meet every rounding, the viewer still shows every column whole
// with no sideways range, its scroll bars left as they were set, and takes
// none of the window system's answers for a size the user gave it.
TEST_F(ListsDesktopTest, EventViewerWidenedStepByStepNeverScrollsSidewaysOnTheDesktop) {
    CEventViewerDlg* viewer = RunEventViewerCommand();
    ASSERT_NE(viewer, nullptr);
    QTreeWidget* list = viewer->List();
    const int room = pages::ScreenRoom(viewer).width();
    const auto policies = std::make_pair(list->horizontalScrollBarPolicy(), list->verticalScrollBarPolicy());
    auto whole = [&] { return list->horizontalScrollBar()->maximum() == 0 && CutCells(list).empty(); };
    auto state = [&] {
        return "viewer " + std::to_string(viewer->width()) + " px for " + std::to_string(pages::ListWidthForCells(list) + 20) +
               " of " + std::to_string(room) + ", sideways range " + std::to_string(list->horizontalScrollBar()->maximum()) +
               (viewer->IsUserSized() ? ", taken for the user's size" : "") + "; " + CutCells(list);
    };
    SendTraps(3);
    ASSERT_TRUE(WaitFor([&] { return list->topLevelItemCount() == 3 && (whole() || viewer->width() >= room); }, 30000)) << state();

    // A column the user sized counts at its width in what the list needs:
    // dragged 13 pixels wider before each trap, it widens the need by as much.
    constexpr int kColumn = 2;
    QHeaderView* header = list->header();
    QWidget* port = header->viewport();
    auto mouse = [&](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, port->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                          buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(port, &event);
    };
    int step = 0;
    for (; step < 8 && viewer->width() + 40 < room; ++step) {
        const int before = list->columnWidth(kColumn);
        const QPoint grip(header->sectionViewportPosition(kColumn) + header->sectionSize(kColumn) - 2, port->height() / 2);
        mouse(QEvent::MouseButtonPress, grip, Qt::LeftButton);
        mouse(QEvent::MouseMove, grip + QPoint(13, 0), Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, grip + QPoint(13, 0), Qt::NoButton);
        ASSERT_EQ(list->columnWidth(kColumn), before + 13) << "step " << step;
        SendTraps(1, 3 + step);
        ASSERT_TRUE(WaitFor([&] { return list->topLevelItemCount() == 4 + step; }, 30000)) << list->topLevelItemCount();
        EXPECT_TRUE(WaitFor([&] { return whole() && viewer->width() >= pages::ListWidthForCells(list) + 20; }, 10000))
            << "step " << step << ": " << state();
        EXPECT_FALSE(viewer->IsUserSized()) << "step " << step << ": " << state();
    }
    // The rounding fault showed from the second widening on.
    EXPECT_GE(step, 2) << "the screen left room for " << step << " steps: " << state();
    EXPECT_EQ(std::make_pair(list->horizontalScrollBarPolicy(), list->verticalScrollBarPolicy()), policies);
}

// The frames a window asked for itself: the program's own moves and resizes
// reach it straight from its calls, the window system's come as spontaneous events.
class RequestedFrames : public QObject {
public:
    explicit RequestedFrames(QWidget* window) : m_window(window) { window->installEventFilter(this); }
    std::vector<QRect> frames;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_window && !event->spontaneous() && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
            frames.push_back(m_window->frameGeometry());
        return false;
    }

private:
    QWidget* m_window;
};

// Placed right of centre, the viewer grows leftwards for later traps: it
// asks only for places whole inside the screen's work area (a window manager
// need not move it back), and shows every column whole. A window manager
// that cuts the window to the work area does not stop its growth.
TEST_F(ListsDesktopTest, EventViewerNearTheRightEdgeGrowsInsideTheScreenOnTheDesktop) {
    CEventViewerDlg* viewer = RunEventViewerCommand();
    ASSERT_NE(viewer, nullptr);
    // On a screen so small that the viewer opens as wide as it can be, it has
    // no edge to keep off and no room to grow into.
    if (viewer->width() >= pages::ScreenRoom(viewer).width())
        GTEST_SKIP() << "the viewer opens " << viewer->width() << " wide, all the screen's room";
    QTreeWidget* list = viewer->List();
    const QRect area = viewer->screen()->availableGeometry();
    // At a fractional scale an edge set in device pixels rounds either way.
    const double ratio = viewer->devicePixelRatioF();
    const int slack = ratio == std::floor(ratio) ? 0 : 1;
    auto inside = [&](const QRect& frame) { return area.adjusted(-slack, -slack, slack, slack).contains(frame); };
    auto whole = [&] { return inside(viewer->frameGeometry()) && list->horizontalScrollBar()->maximum() == 0 && CutCells(list).empty(); };
    auto where = [&] {
        const QRect f = viewer->frameGeometry();
        return std::to_string(f.left()) + ".." + std::to_string(f.right()) + " in " + std::to_string(area.left()) + ".." +
               std::to_string(area.right()) + "; " + CutCells(list);
    };
    viewer->move(area.right() + 1 - viewer->frameGeometry().width() - 20, area.top() + 100);
    ASSERT_TRUE(WaitFor([&] { return std::abs(viewer->frameGeometry().right() - (area.right() - 20)) <= slack; }, 20000)) << where();
    const int opened = viewer->width();

    RequestedFrames requested(viewer);
    SendTraps(20);
    ASSERT_TRUE(WaitFor([&] { return list->topLevelItemCount() == 20; }, 30000)) << list->topLevelItemCount();
    EXPECT_TRUE(WaitFor(whole, 10000)) << where();
    EXPECT_GT(viewer->width(), opened);
    ASSERT_FALSE(requested.frames.empty());
    for (const QRect& frame : requested.frames)
        EXPECT_TRUE(inside(frame)) << "asked for " << frame.left() << ".." << frame.right() << " in " << area.left() << ".." << area.right();
    EXPECT_FALSE(viewer->IsUserSized());
    ShootScreen("event-viewer-right");

    // Dragged partly past the right edge, then cut there as a window manager
    // that keeps windows inside the work area would: not the user's size.
    const int grown = viewer->width();
    viewer->move(area.right() + 1 - viewer->frameGeometry().width() + 100, viewer->frameGeometry().top());
    ASSERT_TRUE(WaitFor([&] { return viewer->frameGeometry().right() > area.right() + 90; }, 20000)) << where();
    const int cut = area.right() + 1 - viewer->frameGeometry().left() - (viewer->frameGeometry().width() - viewer->width());
    ASSERT_TRUE(XdotoolSucceeds("windowsize " + std::to_string(viewer->winId()) + " " + std::to_string(qRound(cut * ratio)) + " " +
                        std::to_string(qRound(viewer->height() * ratio))));
    ASSERT_TRUE(WaitFor([&] { return std::abs(viewer->width() - cut) <= slack; }, 20000)) << viewer->width() << " for " << cut;
    EXPECT_FALSE(viewer->IsUserSized());
    SendTraps(3, 20);
    ASSERT_TRUE(WaitFor([&] { return list->topLevelItemCount() == 23; }, 30000)) << list->topLevelItemCount();
    EXPECT_TRUE(WaitFor([&] { return whole() && viewer->width() >= grown; }, 10000))
        << "cut to " << cut << " of " << grown << ", now " << viewer->width() << " at " << where();
}

// One viewer per session: the command brings it back from minimised (as
// the window manager minimised it) and after Close, raised and active.
TEST_F(ListsDesktopTest, EventViewerCommandRestoresTheOneViewerOnTheDesktop) {
    CEventViewerDlg* viewer = RunEventViewerCommand();
    ASSERT_NE(viewer, nullptr);
    ASSERT_TRUE(XdotoolSucceeds("windowminimize " + std::to_string(viewer->winId())));
    ASSERT_TRUE(WaitFor([&] { return viewer->isMinimized() && WmState(viewer) == "Iconic"; }, 20000)) << WmState(viewer);

    ASSERT_EQ(RunEventViewerCommand(), viewer);
    EXPECT_EQ(WmState(viewer), "Normal");

    viewer->accept();  // Close
    ASSERT_TRUE(WaitFor([&] { return !viewer->isVisible(); }, 20000));
    frame->activateWindow();
    ASSERT_EQ(RunEventViewerCommand(), viewer);
    EXPECT_EQ(WmState(viewer), "Normal");
    int viewers = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<CEventViewerDlg*>(w)) ++viewers;
    EXPECT_EQ(viewers, 1);
}

// A trap after Hide brings the viewer back above the frame while the user
// types into a page's field: the frame stays the active window and the keys
// typed through the X server after the trap go on into the field.
class EventViewerOverPagesDesktopTest : public ListsDesktopTest {
protected:
    std::vector<std::string> Scenarios() const override { return {"default.scn", "lines.scn"}; }
};

TEST_F(EventViewerOverPagesDesktopTest, ATrapAfterHideLeavesTheKeyboardInTheFieldOnTheDesktop) {
    node::CPort* dmt4 = nullptr;
    ASSERT_TRUE(WaitFor(
        [&] {
            node::CShelf* lcs1 = node::CSystem::GetSystem()->GetLineShelf(0);
            for (int position = 0; lcs1 && !dmt4 && position < 32; ++position)
                if (node::CCard* card = lcs1->GetCard(position); card && card->GetType() == node::kCardDmt4) dmt4 = card->GetPort(1);
            return dmt4 != nullptr;
        },
        30000));
    CEventViewerDlg* viewer = RunEventViewerCommand();
    ASSERT_NE(viewer, nullptr);
    viewer->reject();  // Hide
    ASSERT_TRUE(WaitFor([&] { return !viewer->isVisible(); }, 20000));

    // The ATUC "Max (kbits/sec):" field of the port's Rates page, once it shows the node's value.
    auto* page = OpenTab<pages::CDslRatesPage>(dmt4);
    ASSERT_TRUE(page);
    auto* field = qobject_cast<QLineEdit*>(pages::FindControl(page, 1232));
    ASSERT_TRUE(field);
    ASSERT_TRUE(WaitFor([&] { return field->isEnabled() && !field->text().isEmpty(); }, 30000));
    frame->activateWindow();
    field->setFocus();
    ASSERT_TRUE(WaitFor([&] { return QApplication::activeWindow() == frame && ActiveWindow() == frame->winId() && field->hasFocus(); }, 20000))
        << "active " << std::hex << ActiveWindow() << ", frame " << frame->winId();
    field->selectAll();
    ASSERT_TRUE(XdotoolSucceeds("type --delay 20 12"));
    ASSERT_TRUE(WaitFor([&] { return field->text() == "12"; }, 20000)) << field->text().toStdString();

    SendTraps(1);
    ASSERT_TRUE(WaitFor([&] { return viewer->List()->topLevelItemCount() == 1 && IsExposed(viewer); }, 30000));
    EXPECT_TRUE(viewer->isEnabled());
    EXPECT_TRUE(WaitFor([&] { return WmState(viewer) == "Normal" && StackPlace(viewer) > StackPlace(frame) && StackPlace(frame) >= 0; }, 20000))
        << "viewer " << StackPlace(viewer) << ", frame " << StackPlace(frame) << " in the stacking order; " << WmState(viewer);
    EXPECT_EQ(ActiveWindow(), frame->winId());
    ShootScreen("event-viewer-over-field");
    ASSERT_TRUE(XdotoolSucceeds("type --delay 20 34"));
    EXPECT_TRUE(WaitFor([&] { return field->text() == "1234"; }, 20000)) << field->text().toStdString();
    EXPECT_EQ(ActiveWindow(), frame->winId());
    EXPECT_EQ(QApplication::activeWindow(), frame);
    EXPECT_TRUE(field->hasFocus());
}

// The pages whose values stand in list rows, in an object's window as a
// technician opens it: the lists take the room of their tab, every cell and
// row reads whole while the work area has room for the window, and a list
// whose cells fit its width never shows a sideways scroll bar, not even for
// a moment while its rows come.
class PageListsDesktopTest : public ListsDesktopTest {
protected:
    std::vector<std::string> Scenarios() const override {
        return {"default.scn", "lines.scn", "pm.scn", "connections.scn"};
    }
    static node::CPort* PortOf(node::CShelf* shelf, int index, int type) {
        node::CCard* card = shelf ? shelf->GetCard(index) : nullptr;
        return card && card->GetType() == type ? card->GetPort(1) : nullptr;
    }
    // Until the rack's bars have grown for the cells they show: a bar that
    // grows later takes its height from the work area while a page's lists
    // are judged.
    void SettleBars() {
        const CNavBars* bars = CNavBars::Of(frame);
        ASSERT_TRUE(bars);
        auto settled = [&] {
            if (bars->IsFitPending() || frame->FitPending()) return false;
            for (const CNavBar* bar : {static_cast<CNavBar*>(bars->Rack()), static_cast<CNavBar*>(bars->ControlShelf())})
                if (bar->NeededHeight() > bar->height()) return false;
            return true;
        };
        EXPECT_TRUE(WaitFor(settled, 15000))
            << "rack " << bars->Rack()->height() << " of " << bars->Rack()->NeededHeight() << " px, MCS "
            << bars->ControlShelf()->height() << " of " << bars->ControlShelf()->NeededHeight() << " px";
    }
    // Counts the times a list's sideways scroll bar comes into view while the
    // list is wide enough for its cells.
    class SidewaysWatch final : public QObject {
    public:
        explicit SidewaysWatch(QTreeWidget* list) : m_list(list) {
            list->horizontalScrollBar()->installEventFilter(this);
        }
        int shown = 0;
        std::string widths;

    protected:
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Show && pages::ListWidthForCells(m_list) <= m_list->width()) {
                ++shown;
                widths = std::to_string(pages::ListWidthForCells(m_list)) + " px of cells in " +
                         std::to_string(m_list->width()) + " px, columns " + std::to_string(m_list->header()->length()) +
                         " px in a " + std::to_string(m_list->viewport()->width()) + " px viewport, vertical bar " +
                         (m_list->verticalScrollBar()->isVisible() ? "shown" : "hidden");
            }
            return false;
        }

    private:
        QTreeWidget* m_list;
    };
    // The page's lists once they hold its values (`filled` says when), and
    // until the screenshot `shot` of them is taken.
    void ExpectListsTakeTheRoom(pages::CObjectPage* page, const std::function<bool(QAbstractItemView*)>& filled,
                                const std::string& where, const std::string& shot) {
        ASSERT_TRUE(page) << where;
        auto* tab = qobject_cast<QScrollArea*>(page->parentWidget() ? page->parentWidget()->parentWidget() : nullptr);
        ASSERT_TRUE(tab) << where;
        QMdiSubWindow* window = frame->MdiArea()->activeSubWindow();
        ASSERT_TRUE(window) << where;
        std::vector<QAbstractItemView*> lists;
        for (QAbstractItemView* list : page->findChildren<QAbstractItemView*>())
            if (list->isVisibleTo(page)) lists.push_back(list);
        ASSERT_FALSE(lists.empty()) << where;
        // Watched from before the values come.
        std::vector<std::unique_ptr<SidewaysWatch>> watches;
        for (QAbstractItemView* list : lists)
            if (auto* tree = qobject_cast<QTreeWidget*>(list)) watches.push_back(std::make_unique<SidewaysWatch>(tree));
        ASSERT_TRUE(WaitFor([&] { return std::any_of(lists.begin(), lists.end(), filled) && window->isVisible() && IsExposed(frame); }, 30000))
            << where;
        // Rows that came last grow the window a queued step later: wait until each
        // list scrolls only in a direction where the window fills the work area,
        // the area as it is at each look.
        auto area = [&] { return frame->MdiArea()->viewport()->size(); };
        auto roomAcross = [&] { return window->width() < area().width(); };
        auto roomDown = [&] { return window->height() < area().height(); };
        for (QAbstractItemView* list : lists) {
            const std::string at = where + " list " + std::to_string(pages::ControlId(list));
            auto* tree = qobject_cast<QTreeWidget*>(list);
            if (tree) {
                EXPECT_TRUE(WaitFor([&] { return CutCells(tree).empty(); }, 10000)) << at << ": " << CutCells(tree);
                for (QWidget* w : pages::ClippedWidgets(list)) ADD_FAILURE() << at << ": caption cut in " << w->metaObject()->className();
            }
            // Sideways only where the window fills the area and the cells need more than the list has.
            auto mayScrollAcross = [&] { return !roomAcross() && (!tree || pages::ListWidthForCells(tree) > tree->width()); };
            // Settled: each scroll bar shows exactly when its range calls for it.
            auto settled = [list] {
                for (const QScrollBar* bar : {list->horizontalScrollBar(), list->verticalScrollBar()})
                    if (bar->isVisible() != (bar->maximum() > bar->minimum())) return false;
                return true;
            };
            WaitFor([&] {
                return settled() && (mayScrollAcross() || list->horizontalScrollBar()->maximum() == 0) &&
                       (!roomDown() || list->verticalScrollBar()->maximum() == 0);
            }, 10000);
            if (!mayScrollAcross()) {
                EXPECT_EQ(list->horizontalScrollBar()->maximum(), 0)
                    << at << ": scrolls sideways with " << area().width() - window->width() << " px free beside the window, "
                    << (tree ? pages::ListWidthForCells(tree) : 0) << " px of cells in a " << list->width() << " px list";
            }
            if (roomDown()) {
                EXPECT_EQ(list->verticalScrollBar()->maximum(), 0)
                    << at << ": " << list->model()->rowCount() << " rows scroll with " << area().height() - window->height()
                    << " px free below the window; sideways bar " << (list->horizontalScrollBar()->isVisible() ? "shown" : "hidden")
                    << " for a range of " << list->horizontalScrollBar()->maximum() << " px";
            }
        }
        // Nothing of the tab lies empty beside or below a page that scrolls its lists.
        EXPECT_GE(page->width(), tab->viewport()->width()) << where;
        EXPECT_GE(page->height(), tab->viewport()->height()) << where;
        ShootScreen(shot);
        for (const auto& watch : watches)
            EXPECT_EQ(watch->shown, 0) << where << ": a sideways scroll bar came with " << watch->widths;
    }
};

TEST_F(PageListsDesktopTest, PageListsTakeTheRoomOfTheirTabOnTheDesktop) {
    node::CSystem* system = node::CSystem::GetSystem();
    node::CPort* idsl = nullptr;
    node::CPort* mlae3 = nullptr;
    ASSERT_TRUE(WaitFor(
        [&] {
            idsl = PortOf(system->GetLineShelf(0), 4, node::kCardIdsl);
            mlae3 = PortOf(system->GetControlShelf(), 10, node::kCardMlae3);
            return idsl && mlae3;
        },
        30000));
    SettleBars();
    node::CCard* card = system->GetControlShelf()->GetCard(10);
    auto connection = node::MakeObject<node::CConnection>(system, 5u, false);
    auto rows = [](int count) {
        return [count](QAbstractItemView* list) { return list->isEnabled() && list->model()->rowCount() >= count; };
    };
    auto rowWithValue = [](const QString& title) {
        return [title](QAbstractItemView* list) {
            auto* tree = qobject_cast<QTreeWidget*>(list);
            for (int r = 0; tree && r < tree->topLevelItemCount(); ++r)
                if (tree->topLevelItem(r)->text(0) == title && !tree->topLevelItem(r)->text(1).isEmpty()) return true;
            return false;
        };
    };
    struct Case {
        const char* where;
        const char* shot;
        std::function<pages::CObjectPage*()> open;
        std::function<bool(QAbstractItemView*)> filled;
    };
    const Case cases[] = {
        {"IDSL Actuals", "idsl-actuals", [&] { return OpenTab<pages::CLineActualsPage>(idsl); }, rowWithValue("Bert Result")},
        {"MLAE3 Physical PM", "mlae3-pm", [&] { return OpenTab<pages::CDs3PmPage>(mlae3); }, rows(15)},
        // The port's Connection page with its empty list: every heading whole.
        {"port Connection", "port-connections", [&] { return OpenTab<pages::CPortConnectionsPage>(idsl); },
         [](QAbstractItemView*) { return true; }},
        {"Cell Counts", "cell-counts", [&] { return OpenTab<pages::CConnectionPage>(connection.get()); }, rows(2)},
        {"card Config", "card-config", [&] { return OpenTab<pages::CEquipmentConfigPage>(card); }, rows(6)},
        {"card Versions", "card-versions", [&] { return OpenTab<pages::CSubsystemVersionsPage>(card); }, rows(7)},
        {"node Config", "node-config-list", [&] { return OpenTab<pages::CSystemConfigPage>(system); }, rows(3)},
        {"IDSL Channels", "idsl-channels", [&] { return OpenTab<pages::CChannelsPage>(idsl); }, rows(8)},
        {"IDSL Queue Manager", "queue-manager", [&] { return OpenTab<pages::CQueueManagerPage>(idsl); }, rows(1)},
        {"IDSL Status", "idsl-status", [&] { return OpenTab<pages::CObjectStatusPage>(idsl); }, rows(1)},
    };
    for (const Case& c : cases) {
        ExpectListsTakeTheRoom(c.open(), c.filled, c.where, c.shot);
        frame->Action(cmd::CloseAll)->trigger();
    }
}

}  // namespace
}  // namespace k71q::shell
