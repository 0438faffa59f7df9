// Object windows on a desktop (Xvfb with openbox) at the font size of the
// ctest entry: a window grows for the page it shows and back when the MDI
// area grows, keeps the size the user dragged it to, and stays inside the
// area; a page larger than its window scrolls and never squeezes its
// controls. Screenshots go to the build folder's screenshots/.
#include <gtest/gtest.h>

#include <QtGui/QCursor>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtGui/QWindow>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtCore/QtMath>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDockWidget>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLayout>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QStyleOption>
#include <QtWidgets/QMdiArea>
#include <QtWidgets/QMdiSubWindow>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QTabWidget>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "node/Card.h"
#include "node/Connection.h"
#include "node/NodeTypes.h"
#include "node/PageKinds.h"
#include "node/Port.h"
#include "node/Shelf.h"
#include "node/System.h"
#include "pages/ConnectionPages.h"
#include "pages/PmPages.h"
#include "pages/StatusPage.h"
#include "platform/registry/Registry.h"
#include "shell/MainFrame.h"
#include "shell/NavBar.h"
#include "shell/NewConnectionDlg.h"
#include "shell/ObjectWindow.h"
#include "shell/SlotPanel.h"
#include "testsupport/qt/RunningTerminal.h"
#include "testsupport/qt/Screenshot.h"
#include "testsupport/qt/TerminalTestSupport.h"

namespace k71q::shell {
namespace {
using testsupport::IsExposed;
using testsupport::ShootScreen;
using testsupport::WaitFor;
using testsupport::XdotoolSucceeds;

class WindowGrowthTest : public ::testing::Test, protected testsupport::RunningTerminal {
protected:
    void SetUp() override {
        const std::string why =
            testsupport::WhyNotOnTheDesktop("shell_windows_desktop_* and shell_windows_short_area_desktop_* entries");
        if (!why.empty()) GTEST_SKIP() << why;
        std::string error;
        ASSERT_TRUE(StartNode({"default.scn", "lines.scn", "pm.scn", "connections.scn"}, error)) << error;
        if (WithSlotControls()) {
            ASSERT_TRUE(RegisterSlotControl(error)) << error;
        }
        registry::WriteProfileInt(kOptions, "ShowSaveOption", 0);
        registry::WriteProfileInt(kOptions, "ShowSaveWarning", 0);
        ASSERT_TRUE(StartTerminal());
        ASSERT_TRUE(WaitFor([&] { return IsExposed(frame); }, 20000));
    }
    void TearDown() override { StopTerminal(); }
    // The bars draw their cells with the built slot control.
    virtual bool WithSlotControls() const { return false; }

    QWidget* Area() const { return frame->MdiArea()->viewport(); }
    // The frame's size as the X server has it, in device pixels (-1 where
    // xdotool cannot tell).
    QSize ServerSize() const {
        std::istringstream lines(testsupport::Xdotool("getwindowgeometry --shell " + std::to_string(frame->winId())).out);
        int width = -1, height = -1;
        for (std::string line; std::getline(lines, line);) {
            std::sscanf(line.c_str(), "WIDTH=%d", &width);
            std::sscanf(line.c_str(), "HEIGHT=%d", &height);
        }
        return {width, height};
    }
    // The window manager has answered every size the program asked of the
    // frame, and the program has seen its answer.
    bool ServerAgrees() const {
        const QSize server = ServerSize();
        const qreal ratio = frame->devicePixelRatioF();
        return std::abs(server.width() - frame->width() * ratio) <= ratio &&
               std::abs(server.height() - frame->height() * ratio) <= ratio;
    }
    std::string Pending() const {
        std::ostringstream out;
        const CNavBars* bars = CNavBars::Of(frame);
        out << "window fit " << frame->FitPending() << ", bar fit " << (bars && bars->IsFitPending()) << ", growth";
        for (CPelmView* v : AllViews(frame->MdiArea())) out << " " << v->GrowPending();
        const QSize server = ServerSize();
        out << ", frame " << frame->width() << "x" << frame->height() << " on the server " << server.width() << "x"
            << server.height();
        return out.str();
    }
    // Until the events of the last change have run their course: the window
    // manager's size reached the frame, the bars and the windows were fitted
    // to the area and no window has a growth queued.
    void Settle() {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        EXPECT_TRUE(WaitFor([&] {
            if (frame->FitPending()) return false;
            if (const CNavBars* bars = CNavBars::Of(frame); bars && bars->IsFitPending()) return false;
            for (CPelmView* v : AllViews(frame->MdiArea()))
                if (v->GrowPending()) return false;
            return ServerAgrees();
        }, 20000)) << "still settling: " << Pending();
    }
    void Maximise() {
        frame->showMaximized();
        ASSERT_TRUE(WaitFor([&] { return frame->isMaximized() && IsExposed(frame); }, 20000));
        // The window manager's size reaches the area in steps.
        const QSize screen = frame->screen()->availableGeometry().size();
        ASSERT_TRUE(WaitFor([&] { return frame->width() >= screen.width() - 20; }, 20000));
        Settle();
    }
    static bool ShowTab(CPelmView* view, const QString& caption) {
        for (int i = 0; i < view->Sheet()->count(); ++i) {
            if (view->Sheet()->tabText(i) != caption) continue;
            view->Sheet()->setCurrentIndex(i);
            return true;
        }
        return false;
    }
    static CPelmPage* Current(CPelmView* view) { return qobject_cast<CPelmPage*>(view->Sheet()->currentWidget()); }
    // The current page shows whole, or its window already spans the area
    // where it does not.
    bool Whole(CPelmView* view) const {
        CPelmPage* tab = Current(view);
        if (!tab || !tab->Page()) return false;
        const QSize hidden = tab->Page()->size() - tab->viewport()->size();
        const QSize window = view->ChildFrame()->size();
        return (hidden.width() <= 0 || window.width() >= Area()->width()) &&
               (hidden.height() <= 0 || window.height() >= Area()->height());
    }
    std::string Describe(CPelmView* view) const {
        std::ostringstream out;
        CPelmPage* tab = Current(view);
        const QRect w = view->ChildFrame()->geometry();
        out << view->ChildFrame()->windowTitle().toStdString() << " ["
            << (tab ? view->Sheet()->tabText(view->Sheet()->currentIndex()).toStdString() : "") << "] window "
            << w.width() << "x" << w.height() << "+" << w.x() << "+" << w.y() << " in area " << Area()->width() << "x"
            << Area()->height();
        if (tab && tab->Page())
            out << ", page " << tab->Page()->width() << "x" << tab->Page()->height() << " in " << tab->viewport()->width()
                << "x" << tab->viewport()->height();
        return out.str();
    }
    bool Inside(CPelmView* view) const { return Area()->rect().contains(view->ChildFrame()->geometry()); }
    CPelmView* Open(node::CManagedObject* object) {
        CPelmView* view = OpenObjectWindow(*frame, node::ObjectRef(object));
        EXPECT_TRUE(view && view->ChildFrame()->isVisible());
        return view;
    }
    static node::CPort* Ds3t2Port() {
        node::CShelf* mcs = node::CSystem::GetSystem()->GetControlShelf();
        for (int i = 0; mcs && i < mcs->GetSlotCount(); ++i)
            if (node::CCard* card = mcs->GetCard(i); card && card->GetType() == node::kCardDs3t2) return card->GetPort(1);
        return nullptr;
    }
    // Drags the window's bottom-right corner up and left by `by` with the
    // real pointer, through the window manager.
    void DragCorner(QMdiSubWindow* child, QSize by) {
        const QPoint corner = child->mapToGlobal(QPoint(child->width() - 2, child->height() - 2));
        const QSize before = child->size();
        Drag(child, Qt::SizeFDiagCursor, corner, corner - QPoint(40, 40), corner - QPoint(by.width(), by.height()),
             [&] { return child->width() < before.width() && child->height() < before.height(); });
    }
    // Presses the real pointer at `from`, where `owner` shows `cursor`, and
    // lets it go at `to` once the drag has `moved`. The pointer comes onto
    // `from` from `approach`: the widget picks its cursor (and the drag its
    // kind) as the pointer comes onto the edge.
    void Drag(QWidget* owner, Qt::CursorShape cursor, QPoint from, QPoint approach, QPoint to,
              const std::function<bool()>& moved) {
        PointerTo(approach);
        ASSERT_TRUE(WaitFor([&] { return (QCursor::pos() - approach).manhattanLength() <= 2; }, 10000));
        PointerTo(from);
        ASSERT_TRUE(WaitFor([&] { return owner->cursor().shape() == cursor; }, 10000))
            << owner->windowTitle().toStdString() << " at " << from.x() << "," << from.y() << " under "
            << (QApplication::widgetAt(from) ? QApplication::widgetAt(from)->metaObject()->className() : "nothing")
            << " pointer " << QCursor::pos().x() << "," << QCursor::pos().y();
        ASSERT_TRUE(XdotoolSucceeds("mousedown 1"));
        PointerTo(to);
        ASSERT_TRUE(WaitFor(moved, 10000));
        ASSERT_TRUE(XdotoolSucceeds("mouseup 1"));
        // The release comes after every move of the drag.
        ASSERT_TRUE(WaitFor([&] { return QGuiApplication::mouseButtons() == Qt::NoButton; }, 10000));
    }
    // The real pointer to a point of the screen; the X server counts device
    // pixels, the program logical ones (1.5 of them at the larger font).
    void PointerTo(QPoint logical) {
        const qreal ratio = frame->devicePixelRatioF();
        ASSERT_TRUE(XdotoolSucceeds("mousemove " + std::to_string(qRound(logical.x() * ratio)) + " " +
                std::to_string(qRound(logical.y() * ratio))));
    }
};

// The System window opens at start-up in the frame's first size, squeezed
// where the area is small; maximising the frame gives it back its pages' room.
TEST_F(WindowGrowthTest, SystemWindowGrowsForItsPagesAndBackWithTheAreaOnTheDesktop) {
    auto views = AllViews(frame->MdiArea());
    ASSERT_EQ(views.size(), 1u);
    CPelmView* system = views[0];
    Settle();
    // Its larger page grows it within the area the frame has now.
    ASSERT_TRUE(ShowTab(system, "Config"));
    EXPECT_TRUE(WaitFor([&] { return Whole(system); }, 10000)) << "first size: " << Describe(system);
    EXPECT_TRUE(Inside(system)) << Describe(system);
    ASSERT_TRUE(ShowTab(system, "System"));
    Maximise();
    for (const char* tab : {"System", "Config"}) {
        ASSERT_TRUE(ShowTab(system, tab));
        EXPECT_TRUE(WaitFor([&] { return Whole(system); }, 10000)) << "maximised: " << Describe(system);
    }
    ShootScreen("system-maximised");
}

// A window opens sized for its sheet; each larger page it shows grows it
// within the area: the connection's page, the DS3T2 port's thresholds and
// its Physical PM page with its values.
TEST_F(WindowGrowthTest, APageLargerThanItsWindowGrowsItOnTheDesktop) {
    Maximise();
    frame->MdiArea()->closeAllSubWindows();
    ASSERT_TRUE(WaitFor([&] { return Ds3t2Port() != nullptr; }, 60000));

    auto connection = node::MakeObject<node::CConnection>(node::CSystem::GetSystem(), 5u, false);
    CPelmView* view = Open(connection.get());
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(ShowTab(view, "Connection"));
    auto* page = dynamic_cast<pages::CConnectionPage*>(Current(view)->Page());
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(WaitFor([&] { return Whole(view); }, 10000)) << Describe(view);
    // Reset reads whole inside the tab where the area has the room.
    auto* reset = qobject_cast<QPushButton*>(pages::FindControl(page, pages::connid::Reset));
    ASSERT_NE(reset, nullptr);
    const QRect button(reset->mapTo(Current(view)->viewport(), QPoint(0, 0)), reset->size());
    if (view->ChildFrame()->height() < Area()->height()) {
        EXPECT_TRUE(Current(view)->viewport()->rect().contains(button)) << Describe(view);
    }
    ShootScreen("new-connection");
    frame->MdiArea()->closeAllSubWindows();

    CPelmView* port = Open(Ds3t2Port());
    ASSERT_NE(port, nullptr);
    for (const char* caption : {"DS3 Thresholds", "Physical PM"}) {
        ASSERT_TRUE(ShowTab(port, caption)) << caption;
        EXPECT_TRUE(WaitFor([&] { return Whole(port); }, 10000)) << Describe(port);
        EXPECT_TRUE(Inside(port)) << Describe(port);
    }
    // The PM page takes its width from its rows once their values are shown.
    auto* pm = dynamic_cast<pages::CPmPage*>(Current(port)->Page());
    ASSERT_NE(pm, nullptr);
    auto* list = pages::FindControl(pm, pages::pmid::List);
    ASSERT_TRUE(WaitFor([&] { return list->isEnabled(); }, 30000));
    EXPECT_TRUE(WaitFor([&] { return Whole(port); }, 10000)) << Describe(port);
    ShootScreen("ds3t2-physical-pm");
}

// How the user gave windows their sizes.
enum class Sizing { Drag, Tile, Cascade };

// A size the user gave a window, by dragging its corner or from the Window
// menu, holds: no page grows it, and as the area changes it keeps that size
// (tiled windows are tiled again to fill the area, without overlapping)
// where the program's windows grow back to what their pages want. After the
// area shrank under it, it grows back to the user's size only, also when
// another object's sheet had grown it meanwhile.
TEST_F(WindowGrowthTest, AWindowKeepsTheSizeTheUserGaveItOnTheDesktop) {
    // The area, in thirds of the full one, where the sizes are given: a
    // smaller one has made windows smaller than their pages want.
    const struct {
        const char* name;
        Sizing sizing;
        int thirds;
    } rows[] = {{"dragged", Sizing::Drag, 2}, {"tiled", Sizing::Tile, 3}, {"cascaded", Sizing::Cascade, 2}};
    ASSERT_TRUE(WaitFor([&] { return Ds3t2Port() != nullptr; }, 60000));
    auto* errorBar = frame->findChild<QDockWidget*>("ErrorBar");
    ASSERT_NE(errorBar, nullptr);
    const auto showErrorBar = [&](bool show) {
        if (errorBar->isVisible() != show) frame->Action(cmd::ErrorBar)->trigger();
        ASSERT_TRUE(WaitFor([&] { return errorBar->isVisible() == show; }, 10000));
        Settle();
    };
    const auto resizeArea = [&](QSize area) {
        frame->showNormal();
        ASSERT_TRUE(WaitFor([&] { return !frame->isMaximized(); }, 20000));
        Settle();
        frame->resize(frame->size() - Area()->size() + area);
        ASSERT_TRUE(WaitFor([&] { return Area()->width() <= area.width(); }, 20000))
            << "area " << Area()->width() << "x" << Area()->height();
        Settle();
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Maximise();
        showErrorBar(false);
        frame->MdiArea()->closeAllSubWindows();
        auto connectionObject = node::MakeObject<node::CConnection>(node::CSystem::GetSystem(), 5u, false);
        CPelmView* system = Open(node::CSystem::GetSystem());
        CPelmView* connection = Open(connectionObject.get());
        CPelmView* port = Open(Ds3t2Port());
        ASSERT_TRUE(system && connection && port);
        ASSERT_TRUE(ShowTab(port, "Physical PM"));
        const std::vector<CPelmView*> views{system, connection, port};
        Settle();
        const QSize fullArea = Area()->size();
        std::map<CPelmView*, QSize> full;
        for (CPelmView* v : views) full[v] = v->ChildFrame()->size();

        if (row.thirds < 3) {
            resizeArea(fullArea * row.thirds / 3);
            for (CPelmView* v : views) EXPECT_TRUE(Inside(v)) << Describe(v);
        }
        std::vector<CPelmView*> held{port};
        switch (row.sizing) {
            case Sizing::Drag:
                DragCorner(port->ChildFrame(), port->ChildFrame()->size() / 4);
                break;
            case Sizing::Tile:
                frame->Action(cmd::Tile)->trigger();
                held = views;
                break;
            case Sizing::Cascade:
                frame->Action(cmd::Cascade)->trigger();
                held = views;
                break;
        }
        Settle();
        std::map<CPelmView*, QSize> given;
        bool smaller = false;
        for (CPelmView* v : held) {
            given[v] = v->ChildFrame()->size();
            smaller = smaller || given[v].width() < full[v].width() || given[v].height() < full[v].height();
        }
        // Else the area's growth below would tell nothing.
        ASSERT_TRUE(smaller) << "no window was given less than it had in the full area: " << Describe(port);

        // Larger pages scroll inside the given size.
        for (const char* caption : {"DS3 Thresholds", "Physical PM"}) {
            ASSERT_TRUE(ShowTab(port, caption)) << caption;
            Settle();
            EXPECT_EQ(port->ChildFrame()->size(), given[port]) << caption << ": " << Describe(port);
        }
        // The area grows, shrinks for the error bar and grows again.
        const auto expectHeld = [&](const char* when) {
            for (CPelmView* v : views) {
                if (row.sizing == Sizing::Tile) {
                    for (CPelmView* other : views)
                        EXPECT_TRUE(v == other || !v->ChildFrame()->geometry().intersects(other->ChildFrame()->geometry()))
                            << when << ": " << Describe(v) << " overlaps " << Describe(other);
                } else if (given.count(v)) {
                    EXPECT_EQ(v->ChildFrame()->size(), given[v]) << when << ": " << Describe(v);
                } else {
                    EXPECT_TRUE(WaitFor([&] { return Whole(v); }, 10000)) << when << ": " << Describe(v);
                }
                EXPECT_TRUE(Inside(v)) << when << ": " << Describe(v);
            }
        };
        Maximise();
        expectHeld("maximised");
        showErrorBar(true);
        expectHeld("error bar shown");
        if (row.sizing == Sizing::Tile) ShootScreen("tiled-with-error-bar");
        showErrorBar(false);
        expectHeld("error bar gone");

        // The card's sheet grows the window dragged smaller than it; a
        // smaller area takes that back and a larger one returns the window
        // to the user's size only.
        if (row.sizing != Sizing::Drag) continue;
        const QSize own = port->ChildFrame()->size();
        node::CManagedObject* shown = port->Document().Object();
        port->OnCommand(cmd::Up);
        ASSERT_NE(port->Document().Object(), shown);
        Settle();
        const QSize grown = port->ChildFrame()->size();
        resizeArea(fullArea / 2);
        for (CPelmView* v : views) EXPECT_TRUE(Inside(v)) << Describe(v);
        const QSize shrunk = port->ChildFrame()->size();
        // Else the growth below would tell the user's size from the sheet's nowhere.
        ASSERT_TRUE((grown.width() > own.width() && shrunk.width() < grown.width()) ||
                    (grown.height() > own.height() && shrunk.height() < grown.height()))
            << "own " << own.width() << "x" << own.height() << ", grown " << grown.width() << "x" << grown.height()
            << ", then " << Describe(port);
        Maximise();
        EXPECT_EQ(port->ChildFrame()->size(), shrunk.expandedTo(own)) << Describe(port);
        for (CPelmView* v : views) EXPECT_TRUE(Inside(v)) << Describe(v);
    }
}

// The frame as a technician meets it: the bars draw the node with the slot
// control, and the LCS1 bar comes and goes with Ctrl+L.
class FrameRoomTest : public WindowGrowthTest {
protected:
    bool WithSlotControls() const override { return true; }
    void SetUp() override {
        WindowGrowthTest::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        bars = CNavBars::Of(frame);
        ASSERT_NE(bars, nullptr);
        // The node's captions are in: the control shelf's last MLA and the
        // first line shelf's cards.
        ASSERT_TRUE(WaitFor([&] {
            CQKSlot* mla12 = bars->ControlShelf()->Panel()->Control(1045);
            return mla12 && mla12->GetCaption() == "MLA    12" && Shelf1() && Shelf1()->GetCard(0);
        }, 60000));
        Settle();
    }
    static node::CShelf* Shelf1() { return node::CSystem::GetSystem()->GetLineShelf(0); }
    // Ctrl+L, then its fits have run and the bar's cards are captioned.
    void Lcs1(bool shown) {
        CNavBar* bar = bars->LineShelf(0);
        ASSERT_NE(IsBarShown(bar), shown);
        frame->Action(cmd::Lcs1)->trigger();
        ASSERT_TRUE(WaitFor([&] { return IsBarShown(bar) == shown && bar->isVisible() == shown; }, 10000));
        if (shown) {
            CSlotPanel* panel = bar->Panel();
            ASSERT_TRUE(WaitFor([&] { return panel->Control(1018)->GetCaption() == "CAP2   1"; }, 30000))
                << panel->Control(1018)->GetCaption();
        }
        Settle();
    }
    // A card of that type on the first line shelf, once its ports are known.
    static node::CCard* LineCard(int type) {
        node::CShelf* shelf = Shelf1();
        for (int i = 0; shelf && i < shelf->GetSlotCount(); ++i)
            if (node::CCard* card = shelf->GetCard(i); card && card->GetType() == type && card->GetPortCount() > 0)
                return card;
        return nullptr;
    }
    static node::CCard* Mla1() {
        node::CCard* card = node::CSystem::GetSystem()->GetControlShelf()->GetCard(6);
        return card && card->GetPortCount() > 0 ? card : nullptr;
    }
    // The page's own size: a page that follows its tab needs its minimum.
    static QSize PageNeed(const CPelmPage* tab) {
        const pages::CObjectPage* page = tab->Page();
        return page->maximumWidth() >= QWIDGETSIZE_MAX ? page->minimumSize() : page->size();
    }
    // The width the window needs for its page: the window's chrome around
    // the tab's room and the page, with the vertical scroll bar where the
    // area cannot give it the page's height.
    int WidthForPage(CPelmView* view) const {
        CPelmPage* tab = Current(view);
        const QSize chrome = view->ChildFrame()->size() - tab->maximumViewportSize();
        const QSize page = PageNeed(tab);
        int width = chrome.width() + page.width();
        if (chrome.height() + page.height() > Area()->height()) width += tab->verticalScrollBar()->sizeHint().width();
        return std::min(width, Area()->width());
    }
    // A page the window cannot show whole scrolls down to its end, and
    // sideways only where the area stops the window.
    void ExpectScrolls(CPelmView* view, const std::string& when) {
        CPelmPage* tab = Current(view);
        const QSize hidden = tab->Page()->size() - tab->viewport()->size();
        if (hidden.height() > 0) {
            EXPECT_GE(tab->verticalScrollBar()->maximum(), hidden.height()) << when << ": " << Describe(view);
        }
        if (view->ChildFrame()->width() < Area()->width()) {
            EXPECT_FALSE(tab->horizontalScrollBar()->isVisible()) << when << ": " << Describe(view);
        }
    }
    // Activates a window as the Window menu does, by its entry.
    void ActivateFromWindowMenu(CPelmView* view) {
        frame->FillWindowList();
        QAction* entry = nullptr;
        for (QAction* a : frame->WindowMenu()->actions())
            if (a->text().endsWith(" " + view->ChildFrame()->windowTitle())) entry = a;
        ASSERT_NE(entry, nullptr) << view->ChildFrame()->windowTitle().toStdString();
        entry->trigger();
        ASSERT_TRUE(WaitFor([&] { return frame->MdiArea()->activeSubWindow() == view->ChildFrame(); }, 10000));
        Settle();
    }
    std::string BarHeights() const {
        return "rack " + std::to_string(bars->Rack()->height()) + ", MCS " + std::to_string(bars->ControlShelf()->height()) +
               ", LCS1 " + std::to_string(bars->LineShelf(0)->height()) + ", error bar " +
               std::to_string(frame->ErrorBar()->height()) + ", area " + std::to_string(Area()->height()) + ", frame " +
               std::to_string(frame->height());
    }

    CNavBars* bars = nullptr;
};

// With the LCS1 bar shown the area is short: a tab whose page wants more
// height than the area has scrolls down, and its window keeps its width
// unless the page and its vertical scroll bar need more; neither a later
// tab, the bar nor activating other windows through the Window menu widens it.
TEST_F(FrameRoomTest, WindowsWidenOnlyForWhatTheirPagesLackOnTheDesktop) {
    Maximise();
    frame->MdiArea()->closeAllSubWindows();
    // A connection's window, opened with the bar hidden, keeps its width as
    // the bar comes and as the Window menu moves between it and another window.
    auto connectionObject = node::MakeObject<node::CConnection>(node::CSystem::GetSystem(), 5u, false);
    CPelmView* connection = Open(connectionObject.get());
    ASSERT_NE(connection, nullptr);
    ASSERT_TRUE(ShowTab(connection, "Connection"));
    Settle();
    const int before = connection->ChildFrame()->width();
    // Else a widening would not show.
    ASSERT_LT(before, Area()->width()) << Describe(connection);
    Lcs1(true);
    const int withBar = std::max(before, WidthForPage(connection));
    EXPECT_EQ(connection->ChildFrame()->width(), withBar) << "bar shown: " << Describe(connection);
    ExpectScrolls(connection, "bar shown");
    CPelmView* other = Open(node::CSystem::GetSystem());
    ASSERT_NE(other, nullptr);
    Settle();
    for (int round = 0; round < 3; ++round) {
        ActivateFromWindowMenu(other);
        ActivateFromWindowMenu(connection);
        EXPECT_EQ(connection->ChildFrame()->width(), withBar) << "round " << round << ": " << Describe(connection);
        ExpectScrolls(connection, "round " + std::to_string(round));
    }
    ShootScreen("connection-with-lcs1");
    frame->MdiArea()->closeAllSubWindows();

    // Each tab of an MLA1 port and of an SDSL port, and back to the first.
    ASSERT_TRUE(WaitFor([&] { return Mla1() && LineCard(node::kCardSdsl); }, 60000));
    const struct {
        const char* name;
        node::CManagedObject* port;
    } ports[] = {{"mla1-port", Mla1()->GetPort(1)}, {"sdsl-port", LineCard(node::kCardSdsl)->GetPort(1)}};
    for (const auto& row : ports) {
        SCOPED_TRACE(row.name);
        ASSERT_NE(row.port, nullptr);
        CPelmView* view = Open(row.port);
        ASSERT_NE(view, nullptr);
        Settle();
        int width = view->ChildFrame()->width();
        std::vector<QString> captions;
        for (int i = 0; i < view->Sheet()->count(); ++i) captions.push_back(view->Sheet()->tabText(i));
        captions.push_back(captions.front());
        for (const QString& caption : captions) {
            ASSERT_TRUE(ShowTab(view, caption));
            Settle();
            const int expected = std::max(width, WidthForPage(view));
            // Asked again: a settled window grows no further.
            view->GrowForPage();
            frame->FitWindow(view->ChildFrame());
            Settle();
            EXPECT_EQ(view->ChildFrame()->width(), expected) << caption.toStdString() << ": " << Describe(view);
            EXPECT_TRUE(Inside(view)) << Describe(view);
            ExpectScrolls(view, caption.toStdString());
            if (caption == "Queue Congestion PM") ShootScreen(std::string(row.name) + "-queue-congestion-pm");
            width = view->ChildFrame()->width();
        }
        frame->MdiArea()->closeAllSubWindows();
    }
}

// Hiding the LCS1 bar again gives its room back to the object windows: the
// rack's bars keep the height they had, and the windows made smaller for
// the bar return to their sizes. Maximised, and at the frame's first size.
TEST_F(FrameRoomTest, AHiddenBarGivesItsRoomBackToTheWindowsOnTheDesktop) {
    for (const bool maximised : {false, true}) {
        SCOPED_TRACE(maximised ? "maximised" : "first size");
        if (maximised) Maximise();
        ASSERT_TRUE(WaitFor([&] { return Ds3t2Port() != nullptr; }, 60000));
        frame->MdiArea()->closeAllSubWindows();
        CPelmView* system = Open(node::CSystem::GetSystem());
        CPelmView* port = Open(Ds3t2Port());
        ASSERT_TRUE(system && port);
        ASSERT_TRUE(ShowTab(port, "Physical PM"));
        ASSERT_TRUE(ShowTab(system, "Config"));
        Settle();
        const std::vector<CPelmView*> views{system, port};
        const int rack = bars->Rack()->height(), mcs = bars->ControlShelf()->height();
        const int area = Area()->height(), frameHeight = frame->height();
        std::map<CPelmView*, QSize> sizes;
        for (CPelmView* v : views) sizes[v] = v->ChildFrame()->size();
        ShootScreen(std::string(maximised ? "maximised" : "first-size") + "-before-lcs1");

        Lcs1(true);
        // Else their return below would tell nothing (at the first size the
        // frame may grow for the bar instead).
        bool smaller = false;
        for (CPelmView* v : views) smaller |= v->ChildFrame()->height() < sizes[v].height();
        // A page that scrolls down only with the bar widens its window for
        // the scroll bar, and the window never gives that width back.
        std::map<CPelmView*, int> widths;
        for (CPelmView* v : views) widths[v] = std::max(sizes[v].width(), WidthForPage(v));
        if (maximised) {
            ASSERT_TRUE(smaller) << BarHeights() << "; " << Describe(port);
        }
        ShootScreen(std::string(maximised ? "maximised" : "first-size") + "-lcs1-shown");

        Lcs1(false);
        EXPECT_EQ(bars->Rack()->height(), rack) << BarHeights();
        EXPECT_EQ(bars->ControlShelf()->height(), mcs) << BarHeights();
        // What the frame grew for the bar goes to the area.
        EXPECT_EQ(Area()->height(), area + frame->height() - frameHeight) << BarHeights();
        for (CPelmView* v : views) {
            EXPECT_TRUE(WaitFor([&] { return v->ChildFrame()->size() == sizes[v].expandedTo(v->ChildFrame()->size()); }, 10000));
            if (Area()->height() == area) {
                EXPECT_EQ(v->ChildFrame()->size(), QSize(widths[v], sizes[v].height())) << Describe(v);
            } else {
                EXPECT_TRUE(Whole(v)) << Describe(v);
            }
        }
        ShootScreen(std::string(maximised ? "maximised" : "first-size") + "-lcs1-hidden");
    }
}

// The error bar keeps its own height, the one it came with and then the one
// the user dragged its edge to, as the LCS1 bar comes and goes and as the
// frame passes through a smaller size and back (as it does when the window
// manager answers one growth after the program asked for the next).
TEST_F(FrameRoomTest, TheErrorBarKeepsItsOwnHeightOnTheDesktop) {
    QDockWidget* errorBar = frame->ErrorBar();
    ASSERT_TRUE(IsBarShown(errorBar));
    const int first = errorBar->height();
    for (const bool dragged : {false, true}) {
        SCOPED_TRACE(dragged ? "dragged" : "first");
        if (dragged) {
            // Up, into the room the windows have while LCS1 is hidden.
            const QRect area = frame->centralWidget()->geometry();
            ASSERT_GT(area.height(), frame->MdiFloor() + 24) << BarHeights();
            const QPoint edge = frame->mapToGlobal(QPoint(area.center().x(), (area.bottom() + errorBar->y()) / 2));
            Drag(frame, Qt::SplitVCursor, edge, edge + QPoint(0, 40), edge - QPoint(0, 24),
                 [&] { return errorBar->height() >= first + 20; });
            Settle();
        }
        const int own = errorBar->height();
        Lcs1(true);
        EXPECT_EQ(errorBar->height(), own) << BarHeights();
        // Else a smaller frame would take its room from the windows alone.
        ASSERT_EQ(frame->MdiArea()->height(), frame->MdiArea()->minimumHeight()) << BarHeights();
        const int rack = bars->Rack()->height(), lcs1 = bars->LineShelf(0)->height(), area = Area()->height();
        const QSize size = frame->size();
        frame->resize(size - QSize(0, own));
        ASSERT_TRUE(WaitFor([&] { return frame->height() < size.height(); }, 20000));
        Settle();
        frame->resize(size);
        ASSERT_TRUE(WaitFor([&] { return frame->size() == size; }, 20000));
        Settle();
        EXPECT_EQ(errorBar->height(), own) << BarHeights();
        EXPECT_EQ(bars->Rack()->height(), rack) << BarHeights();
        EXPECT_EQ(bars->LineShelf(0)->height(), lcs1) << BarHeights();
        EXPECT_EQ(Area()->height(), area) << BarHeights();
        Lcs1(false);
        EXPECT_EQ(errorBar->height(), own) << BarHeights();
    }
}

// Every cell of the rack, the control shelf and LCS1 is where the panel's
// layout puts it, and nothing draws beside the cells: the line shelf's
// number sits in the free cell its panel keeps for it. At the first size
// and maximised, where the bars' widths leave different remainders.
TEST_F(FrameRoomTest, NoSlotControlOfABarDrawsOutsideItsCellOnTheDesktop) {
    for (const bool maximised : {false, true}) {
        SCOPED_TRACE(maximised ? "maximised" : "first size");
        if (maximised) Maximise();
        if (!IsBarShown(bars->LineShelf(0))) Lcs1(true);
        for (CNavBar* bar : std::vector<CNavBar*>{bars->Rack(), bars->ControlShelf(), bars->LineShelf(0)}) {
            SCOPED_TRACE(bar->windowTitle().toStdString());
            CSlotPanel* panel = bar->Panel();
            std::vector<QRect> cells;
            if (bar == bars->Rack()) {
                const int cw = panel->width() / 3, rh = panel->height() / 5;
                cells.push_back(QRect(0, 0, cw, rh));
                cells.push_back(QRect(cw, 0, 2 * cw, rh));
                for (int k = 0; k < 12; ++k) cells.push_back(QRect((k / 4) * cw, (k % 4 + 1) * rh, cw, rh));
            } else {
                const int count = panel->GetSlotCount();
                const int cw = panel->width() / count;
                for (int i = 0; i < count; ++i) cells.push_back(QRect(i * cw, 0, cw, panel->height()));
            }
            QRegion covered;
            for (const QRect& cell : cells) covered += cell;
            // Each thing the panel shows lies in one cell.
            for (QWidget* child : panel->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
                if (!child->isVisibleTo(panel)) continue;
                const auto in = std::count_if(cells.begin(), cells.end(), [&](const QRect& c) { return c.contains(child->geometry()); });
                EXPECT_GE(in, 1) << child->objectName().toStdString() << " " << child->property("controlId").toInt() << " at "
                                 << child->x() << "," << child->y() << " " << child->width() << "x" << child->height()
                                 << " in a panel " << panel->width() << "x" << panel->height();
            }
            if (auto* line = qobject_cast<CLineShelfPanel*>(panel)) {
                EXPECT_TRUE(cells.back().contains(line->NumberLabel()->geometry()))
                    << "the shelf number at " << line->NumberLabel()->x() << " of the last cell " << cells.back().x() << "-"
                    << cells.back().right();
            }
            // Beside the cells the panel shows its plain background.
            const QImage image = panel->grab().toImage();
            const qreal ratio = image.devicePixelRatio();
            const QColor background = panel->palette().color(panel->backgroundRole());
            int strays = 0;
            QPoint first(-1, -1);
            for (int y = 0; y < panel->height(); ++y)
                for (int x = 0; x < panel->width(); ++x) {
                    if (covered.contains(QPoint(x, y))) continue;
                    // The device pixel at the logical pixel's centre: at a ratio of 1.5 the
                    // one at its edge is shared with the cell beside it.
                    if (image.pixelColor(qFloor((x + 0.5) * ratio), qFloor((y + 0.5) * ratio)) == background) continue;
                    if (strays++ == 0) first = QPoint(x, y);
                }
            EXPECT_EQ(strays, 0) << "first at " << first.x() << "," << first.y() << " in a panel " << panel->width() << "x"
                                 << panel->height();
        }
        ShootScreen(std::string("lcs1-cells-") + (maximised ? "maximised" : "first-size"));
    }
}

// Closing the active window activates the one the user had active before
// it, and the frame's title names that one: a connection made from a DMT4
// port's window and deleted in its own window (Lock, Delete, Enter), and a
// window closed with its close button.
TEST_F(FrameRoomTest, ClosingTheActiveWindowActivatesTheOneBeforeItOnTheDesktop) {
    ASSERT_TRUE(WaitFor([&] { return LineCard(node::kCardDmt4) != nullptr; }, 60000));
    // The System window of the start stays: it comes first in creation order.
    ASSERT_EQ(AllViews(frame->MdiArea()).size(), 1u);
    CPelmView* port = Open(LineCard(node::kCardDmt4)->GetPort(1));
    ASSERT_NE(port, nullptr);
    Settle();
    const auto expectActive = [&](CPelmView* view, const char* when) {
        EXPECT_TRUE(WaitFor([&] { return frame->MdiArea()->activeSubWindow() == view->ChildFrame(); }, 10000))
            << when << ": " << (frame->MdiArea()->activeSubWindow() ? frame->MdiArea()->activeSubWindow()->windowTitle().toStdString() : "none");
        EXPECT_EQ(frame->windowTitle().toStdString(), "Pelm Application - " + view->ChildFrame()->windowTitle().toStdString()) << when;
    };

    // New Connection from the port's window: its place is preset.
    CPelmView* connection = nullptr;
    testsupport::OnNextModal([&](QDialog* d) {
        auto text = [d](int id, const char* value) { qobject_cast<QLineEdit*>(pages::FindControl(d, id))->setText(value); };
        text(newconn::VpiA, "0");
        text(newconn::VciA, "44");
        text(newconn::VpiZ, "1");
        text(newconn::VciZ, "144");
        qobject_cast<QPushButton*>(pages::FindControl(d, newconn::Create))->click();
        WaitFor([&] { return !d->isVisible(); }, 60000);
        if (d->isVisible()) d->reject();
    });
    ASSERT_TRUE(port->OnCommand(cmd::NewConnection));
    ASSERT_TRUE(WaitFor([&] { return AllViews(frame->MdiArea()).size() == 3; }, 30000));
    connection = ActiveView(frame->MdiArea());
    ASSERT_NE(connection, port);
    ASSERT_TRUE(ShowTab(connection, "Status"));
    auto* status = dynamic_cast<pages::CObjectStatusPage*>(Current(connection)->Page());
    ASSERT_NE(status, nullptr);
    auto* locked = qobject_cast<QRadioButton*>(pages::FindControl(status, 1013));
    auto* remove = qobject_cast<QPushButton*>(pages::FindControl(status, 1055));
    ASSERT_TRUE(locked && remove);
    ASSERT_TRUE(WaitFor([&] { return locked->isEnabled() && remove->isEnabled(); }, 30000));
    Settle();
    ShootScreen("connection-before-delete");
    locked->click();
    ASSERT_TRUE(WaitFor([&] { return locked->isChecked() && remove->isEnabled(); }, 30000));
    // Enter on the question, as the technician answers it.
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !IsExposed(box) || QApplication::activeWindow() != box) return;
        answer.stop();
        ASSERT_TRUE(XdotoolSucceeds("key Return"));
    });
    answer.start(50);
    remove->click();
    answer.stop();
    QPointer<QMdiSubWindow> gone(connection->ChildFrame());
    ASSERT_TRUE(WaitFor([&] { return !gone; }, 30000)) << "the connection's window stays";
    expectActive(port, "connection deleted");
    ShootScreen("connection-deleted");

    // The close button of the active window; the one active before it is not
    // the next in creation order.
    CPelmView* card = Open(static_cast<node::CManagedObject*>(LineCard(node::kCardDmt4)));
    ASSERT_NE(card, nullptr);
    Settle();
    ActivateFromWindowMenu(port);
    ActivateFromWindowMenu(card);
    QMdiSubWindow* child = card->ChildFrame();
    QStyleOptionTitleBar option;
    option.initFrom(child);
    option.subControls = QStyle::SC_All;
    option.titleBarFlags = child->windowFlags();
    option.titleBarState = child->windowState();
    option.state |= QStyle::State_Active;
    option.text = child->windowTitle();
    option.rect = QRect(0, 0, child->width(), child->style()->pixelMetric(QStyle::PM_TitleBarHeight, &option, child));
    const QRect button = child->style()->subControlRect(QStyle::CC_TitleBar, &option, QStyle::SC_TitleBarCloseButton, child);
    ASSERT_TRUE(button.isValid());
    gone = child;
    PointerTo(child->mapToGlobal(button.center()));
    ASSERT_TRUE(XdotoolSucceeds("click 1"));
    ASSERT_TRUE(WaitFor([&] { return !gone; }, 10000)) << "the close button did not close the window";
    expectActive(port, "closed with its button");
}

// Ctrl+L, Ctrl+L, again and again: a window whose page scrolls down only
// while the LCS1 bar takes its height widens once for the scroll bar, and
// every later cycle leaves it as wide as the first one did, with the bar
// shown and with it hidden. Which of these pages scroll only with the bar
// depends on the font size; one must, or the cycles would tell nothing.
TEST_F(FrameRoomTest, ShowingAndHidingABarAddsNoWidthOnTheDesktop) {
    Maximise();
    frame->MdiArea()->closeAllSubWindows();
    ASSERT_TRUE(WaitFor([&] { return Mla1() && LineCard(node::kCardSdsl); }, 60000));
    auto connection = node::MakeObject<node::CConnection>(node::CSystem::GetSystem(), 5u, false);
    const struct {
        const char* name;
        node::CManagedObject* object;
        const char* tab;
    } rows[] = {{"connection", connection.get(), "Connection"},
                {"connection", connection.get(), "Status"},
                {"sdsl-port", LineCard(node::kCardSdsl)->GetPort(1), "Queue Congestion PM"},
                {"mla1-port", Mla1()->GetPort(1), "Queue Congestion PM"}};
    // From the sizes: the scroll bar itself comes and goes a moment later.
    const auto scrollsDown = [](CPelmView* view) {
        return Current(view)->Page()->height() > Current(view)->maximumViewportSize().height();
    };
    int onlyWithBar = 0;
    for (const auto& row : rows) {
        const std::string name = std::string(row.name) + " [" + row.tab + "]";
        SCOPED_TRACE(name);
        ASSERT_NE(row.object, nullptr);
        CPelmView* view = Open(row.object);
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(ShowTab(view, row.tab));
        Settle();
        const bool scrollsWithoutBar = scrollsDown(view);
        Lcs1(true);
        const int shown = view->ChildFrame()->width();
        if (scrollsDown(view) && !scrollsWithoutBar) ++onlyWithBar;
        Lcs1(false);
        const int hidden = view->ChildFrame()->width();
        const bool port = row.object->GetMibGroup(0) == 4;
        for (int cycle = 1; cycle <= 3; ++cycle) {
            const std::string when = name + " cycle " + std::to_string(cycle);
            Lcs1(true);
            EXPECT_EQ(view->ChildFrame()->width(), shown) << when << ", bar shown: " << Describe(view);
            ExpectScrolls(view, when + ", bar shown");
            if (port && cycle == 3) ShootScreen(std::string(row.name) + "-lcs1-cycles-shown");
            Lcs1(false);
            EXPECT_EQ(view->ChildFrame()->width(), hidden) << when << ", bar hidden: " << Describe(view);
            ExpectScrolls(view, when + ", bar hidden");
        }
        if (port) ShootScreen(std::string(row.name) + "-lcs1-cycles-hidden");
        frame->MdiArea()->closeAllSubWindows();
    }
    EXPECT_GT(onlyWithBar, 0) << "no page scrolled down only while the bar was shown";
}

// The controls a page places: its own widgets and those of its group boxes
// and plain containers, not the parts of a control (a list's header, the
// buttons of a spin control).
std::vector<QWidget*> PlacedControls(const QWidget* page) {
    std::vector<QWidget*> controls;
    for (QWidget* w : page->findChildren<QWidget*>()) {
        const QWidget* parent = w->parentWidget();
        if (w->isWindow() || !w->isVisibleTo(page)) continue;
        if (parent == page || qobject_cast<const QGroupBox*>(parent) || parent->metaObject() == &QWidget::staticMetaObject)
            controls.push_back(w);
    }
    return controls;
}

std::string ControlName(const QWidget* page, const QWidget* w) {
    std::ostringstream out;
    out << w->metaObject()->className() << " " << pages::ControlId(w);
    QString text;
    if (auto* button = qobject_cast<const QAbstractButton*>(w)) text = button->text();
    else if (auto* label = qobject_cast<const QLabel*>(w)) text = label->text();
    else if (auto* box = qobject_cast<const QGroupBox*>(w)) text = box->title();
    if (!text.isEmpty()) out << " \"" << text.toStdString() << "\"";
    const QPoint at = w->mapTo(page, QPoint(0, 0));
    out << " " << w->width() << "x" << w->height() << "+" << at.x() << "+" << at.y();
    return out.str();
}

// The place a control takes on its page, at no less than the size it needs:
// a control laid out smaller draws its text into its neighbour's place.
QRect NeededPlace(const QWidget* page, QWidget* control) {
    return {control->mapTo(page, QPoint(0, 0)), control->size().expandedTo(QWidgetItem(control).minimumSize())};
}

// "A over B; " for each two visible controls of the page that share pixels,
// a control and what it holds excepted.
std::string OverlappingControls(const QWidget* page) {
    const std::vector<QWidget*> controls = PlacedControls(page);
    std::ostringstream out;
    for (std::size_t i = 0; i < controls.size(); ++i)
        for (std::size_t j = i + 1; j < controls.size(); ++j) {
            QWidget* a = controls[i];
            QWidget* b = controls[j];
            if (a->isAncestorOf(b) || b->isAncestorOf(a)) continue;
            if (NeededPlace(page, a).intersects(NeededPlace(page, b)))
                out << ControlName(page, a) << " over " << ControlName(page, b) << "; ";
        }
    return out.str();
}

// A short area, as a technician came to it: the error bar dragged to 136 px
// while the frame was maximised, the windows cascaded, the frame back at its
// first size and the LCS1 bar shown. Windows that want more than the area
// has are cut to it and their pages must scroll.
class ShortAreaTest : public FrameRoomTest {
protected:
    void ShortenTheArea() {
        const QSize first = frame->size();
        Maximise();
        QDockWidget* errorBar = frame->ErrorBar();
        const int wanted = 136;
        if (errorBar->height() < wanted) {
            const QRect area = frame->centralWidget()->geometry();
            const QPoint edge = frame->mapToGlobal(QPoint(area.center().x(), (area.bottom() + errorBar->y()) / 2));
            Drag(frame, Qt::SplitVCursor, edge, edge + QPoint(0, 40), edge - QPoint(0, wanted - errorBar->height()),
                 [&] { return errorBar->height() >= wanted - 4; });
            Settle();
        }
        frame->Action(cmd::Cascade)->trigger();
        Settle();
        frame->showNormal();
        ASSERT_TRUE(WaitFor([&] { return !frame->isMaximized() && frame->size() == first; }, 20000))
            << frame->width() << "x" << frame->height() << ", first " << first.width() << "x" << first.height();
        Settle();
        Lcs1(true);
        ASSERT_GE(errorBar->height(), wanted - 4) << BarHeights();
    }
    // What the page's controls need: its own minimum, and never less than
    // its layout's.
    static QSize ControlsNeed(const pages::CObjectPage* page) {
        QSize need = page->minimumSize();
        if (const QLayout* layout = page->layout()) need = need.expandedTo(layout->totalMinimumSize());
        return need;
    }
    // The current page is laid out at no less than its controls need, none
    // of them lies over another, and what the tab cannot show scrolls.
    void ExpectScrollsInsteadOfSqueezing(CPelmView* view, const std::string& when) {
        CPelmPage* tab = Current(view);
        const pages::CObjectPage* page = tab->Page();
        const QSize need = ControlsNeed(page);
        EXPECT_TRUE(page->width() >= need.width() && page->height() >= need.height())
            << when << ": laid out below its controls' need " << need.width() << "x" << need.height() << ": "
            << Describe(view);
        EXPECT_EQ(OverlappingControls(page), "") << when << ": " << Describe(view);
        // Its window grows for the page by that need.
        const QSize grows = tab->PageNeed();
        EXPECT_TRUE(grows.width() >= need.width() && grows.height() >= need.height())
            << when << ": its window grows for " << grows.width() << "x" << grows.height() << " of "
            << need.width() << "x" << need.height() << ": " << Describe(view);
        const QSize hidden = need - tab->viewport()->size();
        if (hidden.height() > 0) {
            EXPECT_TRUE(tab->verticalScrollBar()->isVisible() && tab->verticalScrollBar()->maximum() >= hidden.height())
                << when << ": " << hidden.height() << " px below the tab, scroll maximum "
                << tab->verticalScrollBar()->maximum() << ": " << Describe(view);
        }
        if (hidden.width() > 0) {
            EXPECT_TRUE(tab->horizontalScrollBar()->isVisible() && tab->horizontalScrollBar()->maximum() >= hidden.width())
                << when << ": " << hidden.width() << " px beside the tab, scroll maximum "
                << tab->horizontalScrollBar()->maximum() << ": " << Describe(view);
        }
    }
};

// The SDSL port's Physical PM page in the short area, on two showings of
// the bar: its window is cut to the area and the page scrolls in it.
TEST_F(ShortAreaTest, ThePortPmPageScrollsInsteadOfSqueezingInAShortArea) {
    ASSERT_TRUE(WaitFor([&] { return LineCard(node::kCardSdsl) != nullptr; }, 60000));
    CPelmView* port = Open(LineCard(node::kCardSdsl)->GetPort(1));
    ASSERT_NE(port, nullptr);
    ASSERT_TRUE(ShowTab(port, "Physical PM"));
    Settle();
    ShortenTheArea();
    if (HasFatalFailure()) return;
    for (int showing = 1; showing <= 2; ++showing) {
        const std::string when = "showing " + std::to_string(showing);
        if (showing > 1) {
            Lcs1(false);
            Lcs1(true);
        }
        // Else the page would have all it needs and tell nothing.
        ASSERT_GT(ControlsNeed(Current(port)->Page()).height(), Current(port)->maximumViewportSize().height())
            << when << ": " << Describe(port);
        ExpectScrollsInsteadOfSqueezing(port, when);
    }
    ShootScreen("sdsl-physical-pm-short-area");
}

// Every page kind of the port windows, one port of each card type (and each
// other port of it with other pages), and the pages of the other object
// windows, each in a window that the short area makes smaller than its page.
TEST_F(ShortAreaTest, EveryPageScrollsInsteadOfSqueezingInAShortArea) {
    ASSERT_TRUE(WaitFor([&] { return Mla1() && LineCard(node::kCardSdsl) && LineCard(node::kCardIdsl); }, 60000));
    ShortenTheArea();
    if (HasFatalFailure()) return;
    frame->MdiArea()->closeAllSubWindows();
    Settle();
    // The page kinds an object's window shows, as its view collects them.
    struct KindSink : node::IPageSink {
        std::vector<int> kinds;
        void AddPage(node::PageDescriptor page) override { kinds.push_back(page.kind); }
    };
    std::vector<node::ObjectRef> objects{node::ObjectRef(node::CSystem::GetSystem())};
    std::set<int> portKinds;
    for (node::CShelf* shelf : std::vector<node::CShelf*>{node::CSystem::GetSystem()->GetControlShelf(), Shelf1()}) {
        objects.emplace_back(shelf);
        std::set<int> cardTypes;
        for (int i = 0; i < shelf->GetSlotCount(); ++i) {
            node::CCard* card = shelf->GetCard(i);
            if (!card || !card->GetExists() || !cardTypes.insert(card->GetType()).second) continue;
            objects.emplace_back(card);
            std::set<std::vector<int>> seen;
            for (int p = 1; p <= card->GetPortCount(); ++p) {
                node::CPort* port = card->GetPort(p);
                if (!port) continue;
                KindSink sink;
                port->AddPages(sink);
                if (!seen.insert(sink.kinds).second) continue;
                portKinds.insert(sink.kinds.begin(), sink.kinds.end());
                objects.emplace_back(port);
            }
        }
    }
    // Else the walk would have missed port pages it is meant to cover.
    for (int kind : {node::kLinePmPage, node::kQueueCongestionPmPage, node::kIdslPage, node::kChannelsPage})
        EXPECT_EQ(portKinds.count(kind), 1u) << "no port with page kind " << kind;
    int pagesWalked = 0, windows = 0;
    const auto walk = [&](node::CManagedObject* object) {
        ASSERT_NE(object, nullptr);
        CPelmView* view = Open(object);
        ASSERT_NE(view, nullptr);
        ++windows;
        const std::string name = view->ChildFrame()->windowTitle().toStdString();
        // Each page built and its values asked for, then each page with its values.
        for (int i = 0; i < view->Sheet()->count(); ++i) view->Sheet()->setCurrentIndex(i);
        ASSERT_TRUE(testsupport::SettleRequests(sim)) << name;
        for (int i = 0; i < view->Sheet()->count(); ++i) {
            const std::string when = name + " [" + view->Sheet()->tabText(i).toStdString() + "]";
            view->Sheet()->setCurrentIndex(i);
            Settle();
            CPelmPage* tab = Current(view);
            ASSERT_TRUE(tab && tab->Created()) << when;
            // Else the page would have all it needs and tell nothing.
            const QSize room = tab->maximumViewportSize();
            const QSize need = ControlsNeed(tab->Page());
            EXPECT_TRUE(need.height() > room.height() || need.width() > room.width())
                << when << ": the tab gives the page all it needs: " << Describe(view);
            ExpectScrollsInsteadOfSqueezing(view, when);
            ++pagesWalked;
        }
        frame->MdiArea()->closeAllSubWindows();
        Settle();
    };
    for (const node::ObjectRef& object : objects) {
        walk(object.get());
        if (HasFatalFailure()) return;
    }
    // A connection, and the virtual channel at its end once its values are in.
    auto connection = node::MakeObject<node::CConnection>(node::CSystem::GetSystem(), 5u, false);
    walk(connection.get());
    if (HasFatalFailure()) return;
    walk(EndPointLink(connection.get(), true).get());
    std::printf("%d pages of %d windows walked\n", pagesWalked, windows);
}

}  // namespace
}  // namespace k71q::shell
