// Object windows on a desktop (Xvfb with openbox) at the font size of the
// ctest entry: a window grows for the page it shows and back when the MDI
// area grows, keeps the size the user dragged it to, and stays inside the
// area. Screenshots go to the build folder's screenshots/.
#include <gtest/gtest.h>

#include <QtGui/QCursor>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtGui/QWindow>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDockWidget>
#include <QtWidgets/QMdiArea>
#include <QtWidgets/QMdiSubWindow>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QTabWidget>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "node/Card.h"
#include "node/Connection.h"
#include "node/NodeTypes.h"
#include "node/Port.h"
#include "node/Shelf.h"
#include "node/System.h"
#include "pages/ConnectionPages.h"
#include "pages/PmPages.h"
#include "platform/registry/Registry.h"
#include "shell/MainFrame.h"
#include "shell/NavBar.h"
#include "shell/ObjectWindow.h"
#include "testsupport/qt/RunningTerminal.h"
#include "testsupport/qt/TerminalTestSupport.h"

namespace k71q::shell {
namespace {
using testsupport::IsExposed;
using testsupport::WaitFor;


std::string Dpi() { return std::getenv("K71Q_FONT_DPI") ? std::getenv("K71Q_FONT_DPI") : "96"; }

class WindowGrowthTest : public ::testing::Test, protected testsupport::RunningTerminal {
protected:
    void SetUp() override {
        if (!std::getenv("K71Q_DESKTOP_WANTED")) GTEST_SKIP() << "runs in the shell_windows_desktop_* entries";
        if (!std::getenv("K71Q_DESKTOP_DISPLAY")) GTEST_SKIP() << "Xvfb or openbox is not installed";
        std::string error;
        ASSERT_TRUE(StartNode({"default.scn", "lines.scn", "pm.scn", "connections.scn"}, error)) << error;
        registry::WriteProfileInt(kOptions, "ShowSaveOption", 0);
        registry::WriteProfileInt(kOptions, "ShowSaveWarning", 0);
        ASSERT_TRUE(StartTerminal());
        ASSERT_TRUE(WaitFor([&] { return IsExposed(frame); }, 20000));
    }
    void TearDown() override { StopTerminal(); }

    QWidget* Area() const { return frame->MdiArea()->viewport(); }
    // The frame's size as the X server has it, in device pixels (-1 where
    // xdotool cannot tell).
    QSize ServerSize() const {
        const std::string command = "xdotool getwindowgeometry --shell " + std::to_string(frame->winId());
        FILE* pipe = popen(command.c_str(), "r");
        if (!pipe) return {};
        int width = -1, height = -1;
        char line[128];
        while (std::fgets(line, sizeof line, pipe)) {
            std::sscanf(line, "WIDTH=%d", &width);
            std::sscanf(line, "HEIGHT=%d", &height);
        }
        pclose(pipe);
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
    void Shoot(const std::string& name) {
        const std::string folder = std::string(std::getenv("K71Q_BUILD_DIR")) + "/screenshots";
        std::filesystem::create_directories(folder);
        QCoreApplication::processEvents();
        const QString path = QString::fromStdString(folder + "/" + name + "-" + Dpi() + ".png");
        EXPECT_TRUE(QGuiApplication::primaryScreen()->grabWindow(0).save(path)) << path.toStdString();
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
        const QPoint to = corner - QPoint(by.width(), by.height());
        // Over the window first, then onto its border: the window picks its
        // cursor (and the drag its kind) as the pointer comes onto the border.
        PointerTo(corner - QPoint(40, 40));
        ASSERT_TRUE(WaitFor([&] { return (QCursor::pos() - (corner - QPoint(40, 40))).manhattanLength() <= 2; }, 10000));
        PointerTo(corner);
        ASSERT_TRUE(WaitFor([&] { return child->cursor().shape() == Qt::SizeFDiagCursor; }, 10000))
            << child->windowTitle().toStdString() << " corner " << corner.x() << "," << corner.y() << " under "
            << (QApplication::widgetAt(corner) ? QApplication::widgetAt(corner)->metaObject()->className() : "nothing")
            << " pointer " << QCursor::pos().x() << "," << QCursor::pos().y();
        Xdotool("mousedown 1");
        PointerTo(to);
        ASSERT_TRUE(WaitFor([&] { return child->width() < before.width() && child->height() < before.height(); }, 10000));
        Xdotool("mouseup 1");
        // The release comes after every move of the drag.
        ASSERT_TRUE(WaitFor([&] { return QGuiApplication::mouseButtons() == Qt::NoButton; }, 10000));
    }
    static void Xdotool(const std::string& args) { ASSERT_EQ(std::system(("xdotool " + args).c_str()), 0) << args; }
    // The real pointer to a point of the screen; the X server counts device
    // pixels, the program logical ones (1.5 of them at the larger font).
    void PointerTo(QPoint logical) {
        const qreal ratio = frame->devicePixelRatioF();
        Xdotool("mousemove " + std::to_string(qRound(logical.x() * ratio)) + " " +
                std::to_string(qRound(logical.y() * ratio)));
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
    Shoot("system-maximised");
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
    Shoot("new-connection");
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
    Shoot("ds3t2-physical-pm");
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
        if (row.sizing == Sizing::Tile) Shoot("tiled-with-error-bar");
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

}  // namespace
}  // namespace k71q::shell
