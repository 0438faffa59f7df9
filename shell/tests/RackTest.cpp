// The rack and shelf bars against k71q-sim: slot controls created from the
// registered QKSLOT plug-in, colours read back through the controls, clicks
// opening object windows, bar visibility and the busy gate during a drag.
#include <gtest/gtest.h>

#include <QtCore/QTimer>
#include <QtGui/QMouseEvent>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMdiArea>
#include <QtWidgets/QMdiSubWindow>
#include <QtWidgets/QMenu>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QTreeWidget>
#include <QtGui/QScreen>
#include <QtGui/QWindow>
#include <QtWidgets/QStatusBar>
#include <QtGui/QFontMetrics>
#include <QtGui/QStatusTipEvent>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "testsupport/qt/Screenshot.h"
#include "testsupport/qt/TerminalTestSupport.h"
#include "testsupport/SimProcess.h"
#include "node/Card.h"
#include "node/Port.h"
#include "node/Shelf.h"
#include "node/SnmpThread.h"
#include "node/System.h"
#include "platform/com/Com.h"
#include "platform/registry/Registry.h"
#include "platform/winmsg/WinMsg.h"
#include "pages/ConnectionPages.h"
#include "pages/CreateDialog.h"
#include "pages/TemplateLayout.h"
#include "node/ActiveAlarm.h"
#include "node/Connection.h"
#include "node/TrapDestination.h"
#include "shell/ActiveAlarmsDialog.h"
#include "shell/BackupRestore.h"
#include "shell/ConnectionListDlg.h"
#include "shell/EventViewer.h"
#include "shell/NewConnectionDlg.h"
#include "shell/NodeLoader.h"
#include "shell/SystemInitDlg.h"
#include "shell/TrapDestinationsDlg.h"
#include "shell/WarningDlg.h"
#include "shell/Dialogs.h"
#include "shell/MainFrame.h"
#include "shell/NavBar.h"
#include "shell/ObjectWindow.h"
#include "shell/PelmApp.h"
#include "shell/SlotPanel.h"
#include "slotctl/SlotGeometry.h"
#include "testsupport/CountingMainFrame.h"

namespace k71q::shell {
namespace {
namespace reg = k71q::registry;
using testsupport::BoxRecorder;
using testsupport::ShootScreen;
using testsupport::TestApp;
using testsupport::WaitFor;

constexpr const char* kCardPrefix = "1.3.6.1.4.1.1713.1.1.1.3.1.1";

std::string PluginPath() {
    const char* build = std::getenv("K71Q_BUILD_DIR");
    return std::string(build ? build : ".") + "/bin/libQKSLOT.so";
}

// Counts paint events of the slot controls.
class PaintCounter : public QObject {
public:
    int count = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++count;
        return false;
    }
};

// The heights the watched widget is resized to, in order.
class ResizeCounter : public QObject {
public:
    std::vector<int> heights;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Resize) heights.push_back(static_cast<QResizeEvent*>(e)->size().height());
        return false;
    }
    std::string Seen() const {
        std::string seen;
        for (int h : heights) seen += std::to_string(h) + " ";
        return seen;
    }
};

void SendMouse(QWidget* w, QEvent::Type type, QPoint point, Qt::MouseButton button = Qt::LeftButton) {
    Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent e(type, QPointF(point), QPointF(w->mapToGlobal(point)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

class RackTest : public ::testing::Test {
protected:
    void SetUp() override {
        TestApp::Get();
        k71q::testsupport::WriteNodeTestProfile();
        reg::WriteProfileInt(kOptions, "ShowSaveWarning", 0);
        reg::WriteProfileInt(kOptions, "ShowSaveOption", 0);
        reg::DeleteKey(reg::Hive::LocalMachine, "SYSTEM");
        reg::DeleteKey(reg::Hive::LocalMachine, "SOFTWARE");
        reg::RegistryKey key;
        ASSERT_EQ(key.Create(reg::Hive::LocalMachine, kSnmpServiceKey), reg::kSuccess);
        ASSERT_EQ(key.Create(reg::Hive::LocalMachine, kRasPppKey), reg::kSuccess);
        std::string error;
        ASSERT_EQ(com::CallServerRegistration(PluginPath(), false, &error), com::S_OK) << error;
    }
    void TearDown() override {
        if (app) {
            if (app->MainFrame()) app->MainFrame()->close();
            app->ExitInstance();
            app.reset();
        }
    }

    void Start(std::vector<std::string> scenarios = {}) {
        std::vector<std::string> args;
        for (const auto& s : scenarios) {
            args.push_back("--scenario");
            args.push_back(s);
        }
        std::string error;
        ASSERT_TRUE(sim.Start(args, error)) << error;
        OpenApp();
    }
    void OpenApp() {
        AppSeams seams = testsupport::NodeSeams(sim.SnmpPort());
        app = std::make_unique<CPelmApp>(QStringList{"PelmTerminal"}, seams);
        ASSERT_TRUE(app->InitInstance());
        frame = app->MainFrame();
        ASSERT_NE(frame, nullptr);
        frame->activateWindow();
        QApplication::setActiveWindow(frame);
        bars = CNavBars::Of(frame);
        ASSERT_NE(bars, nullptr);
        // Only the node's own first window: the bars open the rest.
        frame->MdiArea()->closeAllSubWindows();
        ASSERT_TRUE(WaitFor([&] { return frame->MdiArea()->subWindowList().isEmpty(); }, 30000));
    }
    // Closes the terminal as the user does (the layout is saved).
    void CloseApp() {
        frame->close();
        app->ExitInstance();
        app.reset();
        frame = nullptr;
        bars = nullptr;
    }
    std::string Overlay(const std::string& name, const std::string& text) {
        std::string path = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : ".") + "/" + name;
        std::ofstream(path) << text;
        return path;
    }
    void ShowBar(int command) {
        CNavBar* bar = bars->BarOfCommand(command);
        ASSERT_NE(bar, nullptr);
        if (bar->isHidden()) frame->Action(command)->trigger();
        ASSERT_FALSE(bar->isHidden());
        ASSERT_TRUE(bar->IsActive());
    }
    std::vector<node::CManagedObject*> WindowObjects() {
        std::vector<node::CManagedObject*> out;
        for (CPelmView* v : AllViews(frame->MdiArea())) out.push_back(v->Document().Object());
        return out;
    }
    // A click beside the port circle (the upper part of the control).
    void ClickSlot(CQKSlot* slot, Qt::MouseButton button = Qt::LeftButton) {
        QWidget* w = slot->Widget();
        w->grab();  // the control hit-tests against its last drawing
        SendMouse(w, QEvent::MouseButtonPress, QPoint(w->width() / 2, 2), button);
        SendMouse(w, QEvent::MouseButtonRelease, QPoint(w->width() / 2, 2), button);
        QCoreApplication::processEvents();
    }
    void ClickCircle(CQKSlot* slot) {
        QWidget* w = slot->Widget();
        w->grab();
        slotctl::WinRect c = slotctl::GetCircleRect(slotctl::WinRect{0, 0, w->width(), w->height()});
        QPoint centre((c.left + c.right) / 2, (c.top + c.bottom) / 2);
        SendMouse(w, QEvent::MouseButtonPress, centre);
        SendMouse(w, QEvent::MouseButtonRelease, centre);
        QCoreApplication::processEvents();
    }

    // The node's captions are in and no fit is left to run.
    void SettleFirstBars() {
        ASSERT_TRUE(WaitFor([&] { return bars->ControlShelf()->Panel()->Control(1045)->GetCaption() == "MLA    12"; }, 15000));
        ASSERT_TRUE(WaitFor([&] { return !bars->IsFitPending(); }, 10000));
    }

    testsupport::SimProcess sim;
    BoxRecorder boxes;
    std::unique_ptr<CPelmApp> app;
    CMainFrame* frame = nullptr;
    CNavBars* bars = nullptr;
};

TEST_F(RackTest, FirstRunShowsRackAndControlShelfThenTheSavedLayoutComesBack) {
    Start();
    EXPECT_FALSE(bars->Rack()->isHidden());
    EXPECT_FALSE(bars->ControlShelf()->isHidden());
    EXPECT_TRUE(bars->Rack()->IsActive());
    EXPECT_TRUE(bars->ControlShelf()->IsActive());
    for (int i = 0; i < 12; ++i) {
        EXPECT_TRUE(bars->LineShelf(i)->isHidden()) << i;
        EXPECT_FALSE(bars->LineShelf(i)->IsActive()) << i;
    }
    EXPECT_EQ(bars->ControlShelf()->windowTitle().toStdString(), "MCS");
    // The bar of the absent LCS7 has no caption and its command is greyed.
    EXPECT_EQ(bars->LineShelf(6)->windowTitle().toStdString(), "");
    EXPECT_FALSE(frame->Action(cmd::Lcs1 + 6)->isEnabled());
    EXPECT_TRUE(frame->Action(cmd::Lcs1 + 1)->isEnabled());
    EXPECT_EQ(bars->LineShelf(1)->windowTitle().toStdString(), "LCS2");

    // Show LCS2, hide the control shelf, then close: the next start restores both.
    frame->Action(cmd::Lcs1 + 1)->trigger();
    frame->Action(cmd::Mcs)->trigger();
    EXPECT_FALSE(bars->ControlShelf()->IsActive());
    CloseApp();
    EXPECT_GE(reg::GetProfileInt("General-Summary", "Bars", 0), 6);

    OpenApp();
    EXPECT_FALSE(bars->Rack()->isHidden());
    EXPECT_TRUE(bars->ControlShelf()->isHidden());
    EXPECT_FALSE(bars->ControlShelf()->IsActive());
    EXPECT_FALSE(bars->LineShelf(1)->isHidden());
    EXPECT_TRUE(bars->LineShelf(1)->IsActive());
    EXPECT_TRUE(bars->LineShelf(0)->isHidden());
    EXPECT_TRUE(frame->Action(cmd::Lcs1 + 1)->isChecked());
    EXPECT_FALSE(frame->Action(cmd::Mcs)->isChecked());
}

TEST_F(RackTest, AShelfBarHiddenAnyWayIsUntickedAndUnpolledUntilShownAgain) {
    Start();
    ShowBar(cmd::Lcs1);
    ShowBar(cmd::Lcs1 + 1);
    // Attached to its shelf (and so polled), ticked in View, marked active: all three or none.
    auto watched = [&](int index) {
        CNavBar* bar = bars->LineShelf(index);
        const auto windows = bar->GetManagedObject()->Windows();
        const bool attached = std::count(windows.begin(), windows.end(), bar->Panel()->Handle()) == 1;
        const bool ticked = frame->Action(cmd::Lcs1 + index)->isChecked();
        EXPECT_EQ(attached, ticked) << index;
        EXPECT_EQ(attached, bar->IsActive()) << index;
        return attached;
    };
    ASSERT_TRUE(watched(0));

    // The bar's own close box.
    bars->LineShelf(0)->close();
    EXPECT_FALSE(watched(0));
    frame->Action(cmd::Lcs1)->trigger();
    EXPECT_TRUE(bars->LineShelf(0)->isVisible());
    EXPECT_TRUE(watched(0));

    // Tabbed together: only the tab in front is watched; choosing the one behind brings it forward.
    frame->tabifyDockWidget(bars->LineShelf(0), bars->LineShelf(1));
    ASSERT_TRUE(WaitFor([&] { return watched(0) != watched(1); }, 30000));
    const int behind = watched(0) ? 1 : 0;
    frame->Action(cmd::Lcs1 + behind)->trigger();
    ASSERT_TRUE(WaitFor([&] { return watched(behind) && !watched(1 - behind); }, 30000));
}

TEST_F(RackTest, RackColoursAbsentShelvesAndClicks) {
    Start();
    auto* panel = static_cast<CRackPanel*>(bars->Rack()->Panel());
    CQKSlot* lcs1 = panel->Control(1017);
    CQKSlot* lcs4 = panel->Control(1020);
    CQKSlot* lcs7 = panel->Control(1023);
    ASSERT_TRUE(lcs1 && lcs4 && lcs7);
    // Present with no condition: white on dark blue; answering noSuchName: black on grey.
    ASSERT_TRUE(WaitFor([&] { return lcs1->GetBackColor() == 0xA00000u && lcs4->GetBackColor() == 0xC0C0C0u; }, 30000));
    EXPECT_EQ(lcs1->GetForeColor(), 0xFFFFFFu);
    EXPECT_EQ(lcs1->GetCaption(), "LCS1");
    EXPECT_EQ(lcs4->GetForeColor(), 0x000000u);
    // LCS7 is hidden by the DS3 line card in MLA7.
    EXPECT_EQ(lcs7->GetCaption(), "LCS7");
    EXPECT_EQ(lcs7->GetForeColor(), 0x646464u);
    EXPECT_EQ(lcs7->GetBackColor(), 0xC0C0C0u);

    ClickSlot(lcs7);
    EXPECT_TRUE(WindowObjects().empty());
    ClickSlot(lcs1);
    node::CManagedObject* shelf1 = node::CSystem::GetSystem()->GetLineShelf(0);
    ASSERT_EQ(WindowObjects(), std::vector<node::CManagedObject*>{shelf1});
    // The header opens the node; a second click on LCS1 raises its window.
    ClickSlot(panel->Control(1029));
    ASSERT_EQ(WindowObjects().size(), 2u);
    ClickSlot(lcs1);
    EXPECT_EQ(WindowObjects().size(), 2u);
    CPelmView* active = ActiveView(frame->MdiArea());
    ASSERT_NE(active, nullptr);
    EXPECT_EQ(active->Document().Object(), shelf1);

    // A right click toggles the shelf's bar, on an absent shelf nothing.
    ClickSlot(panel->Control(1019), Qt::RightButton);
    EXPECT_FALSE(bars->LineShelf(2)->isHidden());
    EXPECT_TRUE(bars->LineShelf(2)->IsActive());
    ClickSlot(panel->Control(1019), Qt::RightButton);
    EXPECT_TRUE(bars->LineShelf(2)->isHidden());
    ClickSlot(lcs7, Qt::RightButton);
    EXPECT_TRUE(bars->LineShelf(6)->isHidden());
}

TEST_F(RackTest, CardColoursFollowTheNodeAndAnUnchangedRedisplayPaintsNothing) {
    Start();
    ShowBar(cmd::Lcs1);
    CSlotPanel* panel = bars->LineShelf(0)->Panel();
    CQKSlot* slot1 = panel->Control(1018);
    ASSERT_NE(slot1, nullptr);
    node::CCard* card = node::CSystem::GetSystem()->GetLineShelf(0)->GetCard(0);
    ASSERT_TRUE(WaitFor([&] { return card->GetExists() && slot1->GetCaption() == "CAP2   1"; }, 30000))
        << slot1->GetCaption();
    EXPECT_NE(slot1->GetBackColor(), 0xFFFF00u);
    EXPECT_EQ(slot1->GetNumPorts(), card->GetPortCount());
    EXPECT_TRUE(slot1->Widget()->isVisible());
    EXPECT_EQ(panel->Control(1042)->GetCaption(), "LSM");

    // Unequipped: black on yellow after Refresh All.
    const std::string cond = std::string(kCardPrefix) + ".10.1.1";  // condition bits of LCS1 slot 1
    ASSERT_EQ(sim.Control("get " + cond).rfind(cond, 0), 0u) << sim.Control("get " + cond);
    ASSERT_EQ(sim.Control("set " + cond + " INTEGER 2048").rfind("ok", 0), 0u);
    frame->Action(cmd::RefreshAll)->trigger();
    ASSERT_TRUE(WaitFor([&] { return slot1->GetBackColor() == 0xFFFF00u; }, 30000));
    EXPECT_EQ(slot1->GetForeColor(), 0x000000u);

    // A redisplay with nothing new neither counts an update nor paints a control.
    // (A fit still queued would resize the bars and repaint them.)
    ASSERT_TRUE(WaitFor([&] { return !bars->IsFitPending(); }, 10000));
    QCoreApplication::processEvents();
    PaintCounter paints;
    for (int id = 1018; id <= 1042; ++id)
        if (CQKSlot* s = panel->Control(id)) s->Widget()->installEventFilter(&paints);
    const int updates = panel->UpdateCount();
    winmsg::PostCommand(panel->Handle(), 32781, 0);
    // The post and any repaint it asks for are delivered.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(panel->UpdateCount(), updates);
    EXPECT_EQ(paints.count, 0);
    // A change does paint.
    ASSERT_EQ(sim.Control("set " + cond + " INTEGER 0").rfind("ok", 0), 0u);
    frame->Action(cmd::RefreshAll)->trigger();
    ASSERT_TRUE(WaitFor([&] { return slot1->GetBackColor() != 0xFFFF00u; }, 30000));
    EXPECT_GT(panel->UpdateCount(), updates);
    EXPECT_TRUE(WaitFor([&] { return paints.count > 0; }, 30000));
}

// Two changes of the control shelf's need that come before one fit grow the
// frame at its first size once, to the height the same two changes give when
// each has a fit of its own.
TEST_F(RackTest, ChangesThatComeTogetherGrowTheFrameOnceToTheHeightOfOneAtATime) {
    Start();
    SettleFirstBars();
    CNavBar* shelf = bars->ControlShelf();
    QWidget* mdi = frame->MdiArea();
    const auto state = [&] {
        return "frame " + std::to_string(frame->height()) + ", shelf " + std::to_string(shelf->height()) + " of " +
               std::to_string(shelf->NeededHeight()) + ", windows " + std::to_string(mdi->height()) + " of " +
               std::to_string(mdi->minimumHeight()) + ", error bar " + std::to_string(frame->ErrorListBox()->height());
    };
    // Each group of changes to the shelf's minimum comes before one fit; the
    // frame's and the shelf's resizes are counted until the fit and its growth
    // have settled: no fit queued, and the window at the size the frame was given.
    const auto change = [&](const std::vector<int>& mores, ResizeCounter& frameResizes, ResizeCounter& shelfResizes) {
        frame->installEventFilter(&frameResizes);
        shelf->installEventFilter(&shelfResizes);
        for (int more : mores) {
            shelf->Client()->setMinimumHeight(shelf->Client()->minimumHeight() + more);
            shelf->Scroller()->updateGeometry();
            shelf->GrowToClient();
        }
        // The frame lays the bar out at its new size hint before the fit runs,
        // as a busy event loop has it: the layout then shares a growth with the
        // error bar, which is below its own hint.
        QCoreApplication::sendPostedEvents(shelf, QEvent::LayoutRequest);
        QCoreApplication::sendPostedEvents(frame, QEvent::LayoutRequest);
        const bool settled = WaitFor([&] {
            QCoreApplication::sendPostedEvents();
            return !bars->IsFitPending() && frame->windowHandle()->geometry().size() == frame->size();
        }, 10000);
        frame->removeEventFilter(&frameResizes);
        shelf->removeEventFilter(&shelfResizes);
        EXPECT_TRUE(settled) << state();
    };
    // Every line at its need and the object windows at their floor, so that
    // each growth below is the whole of its changes.
    const auto tight = [&] { return shelf->height() == shelf->NeededHeight() && mdi->height() == mdi->minimumHeight(); };
    {
        ResizeCounter frameResizes, shelfResizes;
        change({shelf->height() - shelf->NeededHeight() + mdi->height() - mdi->minimumHeight() + 5}, frameResizes,
               shelfResizes);
        ASSERT_TRUE(tight()) << state();
    }
    constexpr int kFirst = 7, kSecond = 13;
    ASSERT_LT(frame->frameGeometry().height() + 2 * (kFirst + kSecond), frame->screen()->availableGeometry().height())
        << "the screen would bound the growth";

    // One at a time: a growth for each.
    const int before = frame->height();
    ResizeCounter apart, apartShelf;
    change({kFirst}, apart, apartShelf);
    change({kSecond}, apart, apartShelf);
    const int oneAtATime = frame->height() - before;
    EXPECT_EQ(apart.heights.size(), 2u) << apart.Seen();
    ASSERT_GT(oneAtATime, 0) << state();
    ASSERT_TRUE(tight()) << state();

    // Together: one growth of the frame and one resize of the shelf, by as much.
    const int from = frame->height();
    ResizeCounter together, togetherShelf;
    change({kFirst, kSecond}, together, togetherShelf);
    EXPECT_EQ(together.heights, std::vector<int>{from + oneAtATime}) << together.Seen();
    EXPECT_EQ(togetherShelf.heights.size(), 1u) << togetherShelf.Seen();
    EXPECT_GE(shelf->height(), shelf->NeededHeight()) << state();
}

TEST_F(RackTest, LossOfSignalColourFollowsTheOptionAtStartAndAfterOptions) {
    // LCS1 slot 1 port 1, a CAP2 line port: in service, not operable, loss of signal only.
    std::string overlay = Overlay("los.scn",
                                  "E1.4.1.1.1.5.1011 INTEGER 4\nE1.4.1.1.1.7.1011 INTEGER 1\nE1.4.1.1.1.8.1011 INTEGER 3\n");
    reg::WriteProfileInt(kOptions, "LosYellow", 0);
    Start({testsupport::ScenarioDir() + "/default.scn", overlay});
    ShowBar(cmd::Lcs1);
    CSlotPanel* panel = bars->LineShelf(0)->Panel();
    CQKSlot* slot1 = panel->Control(1018);
    ASSERT_NE(slot1, nullptr);
    node::CCard* card = node::CSystem::GetSystem()->GetLineShelf(0)->GetCard(0);
    ASSERT_TRUE(WaitFor([&] {
        node::CPort* port = card->GetPort(1);
        return port && port->GetConditions() == 4 && port->GetAvailability() == 3;
    }, 30000));
    auto portColour = [&] { return static_cast<std::uint32_t>(slot1->GetPortColor(0)); };
    const std::uint32_t red = 0x0000FF, yellow = 0x00FFFF;
    panel->OnRedisplay();
    EXPECT_EQ(portColour(), red) << std::hex << portColour();

    // Ticked in Options: the bar shows it at once, without waiting for a poll.
    testsupport::OnNextModal([](QDialog* d) {
        static_cast<QAbstractButton*>(FindControl(d, 1102))->setChecked(true);
        d->accept();
    });
    app->OnOptions();
    EXPECT_EQ(portColour(), yellow) << std::hex << portColour();
    EXPECT_EQ(reg::GetProfileInt(kOptions, "LosYellow", -1), 1);
}

TEST_F(RackTest, NarrowAndMiddleLineShelvesAndTheStmControlShelf) {
    std::string overlay = Overlay("shelves.scn",
                                  "%shelf LCS2 type=5\n%shelf LCS3 type=6\n");
    Start({testsupport::ScenarioDir() + "/stm.scn", overlay});
    ASSERT_TRUE(node::CSystem::GetSystem()->IsStmNode());
    EXPECT_EQ(bars->LineShelf(1)->TemplateId(), 179);
    EXPECT_EQ(bars->LineShelf(2)->TemplateId(), 2058);
    EXPECT_EQ(bars->LineShelf(0)->TemplateId(), 2037);
    ShowBar(cmd::Lcs1 + 1);
    ShowBar(cmd::Lcs1 + 2);
    auto visible = [](CSlotPanel* panel) {
        std::vector<std::string> captions;
        for (int id = 1018; id <= 1042; ++id)
            if (CQKSlot* s = panel->Control(id); s && s->Widget()->isVisibleTo(panel)) captions.push_back(s->GetCaption());
        return captions;
    };
    CSlotPanel* narrow = bars->LineShelf(1)->Panel();
    ASSERT_TRUE(WaitFor([&] { return visible(narrow).size() == 4; }, 30000));
    auto captions = visible(narrow);
    EXPECT_EQ(captions.back(), "LSM");
    for (int i = 0; i < 3; ++i) {
        ASSERT_GE(captions[static_cast<std::size_t>(i)].size(), 8u);
        EXPECT_EQ(captions[static_cast<std::size_t>(i)].substr(7), std::to_string(i + 1));
    }
    EXPECT_EQ(narrow->GetSlotCount(), 5);
    auto* narrowPanel = static_cast<CLineShelfPanel*>(narrow);
    EXPECT_EQ(narrowPanel->NumberLabel()->text().toStdString(), "2");
    ASSERT_TRUE(WaitFor([&] { return visible(bars->LineShelf(2)->Panel()).size() == 9; }, 30000));

    // The STM control shelf: 17 cells, cell i opens position i + 1.
    CSlotPanel* mcs = bars->ControlShelf()->Panel();
    auto shown = [&] {
        int n = 0;
        for (int id = 1028; id <= 1045; ++id)
            if (CQKSlot* s = mcs->Control(id); s && s->Widget()->isVisibleTo(mcs)) ++n;
        return n;
    };
    ASSERT_TRUE(WaitFor([&] { return shown() == 17; }, 30000));
    node::CControlShelf* shelf = node::CSystem::GetSystem()->GetControlShelf();
    ClickSlot(mcs->Control(1028 + 2));
    ASSERT_EQ(WindowObjects(), std::vector<node::CManagedObject*>{shelf->GetCard(3)});
    EXPECT_EQ(mcs->Control(1028 + 2)->GetCaption(), "MCP");
}

TEST_F(RackTest, CardAndPortClicksOpenTheirWindows) {
    Start();
    ShowBar(cmd::Lcs1);
    CSlotPanel* panel = bars->LineShelf(0)->Panel();
    CQKSlot* slot = panel->Control(1018);  // CAP2 with several ports
    node::CCard* card = node::CSystem::GetSystem()->GetLineShelf(0)->GetCard(0);
    ASSERT_TRUE(WaitFor([&] { return card->GetExists() && slot->GetNumPorts() > 1; }, 30000));
    const int ports = slot->GetNumPorts();

    ClickSlot(slot);
    ASSERT_EQ(WindowObjects(), std::vector<node::CManagedObject*>{card});

    // The picker offers the ports; the second row opens port 2.
    bool picked = false;
    QTimer::singleShot(0, [&] {
        auto* picker = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!picker) return;
        slotctl::WinRect client{0, 0, picker->width(), picker->height()};
        slotctl::WinRect row = slotctl::GetPortRect(client, ports, 1, true);
        QPoint p((row.left + row.right) / 2, (row.top + row.bottom) / 2);
        SendMouse(picker, QEvent::MouseButtonPress, p);
        SendMouse(picker, QEvent::MouseButtonRelease, p);
        picked = true;
    });
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] {
        if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) d->reject();
    });
    guard.start(30000);
    ClickCircle(slot);
    guard.stop();
    EXPECT_TRUE(picked);
    node::CManagedObject* port2 = card->GetPort(2);
    ASSERT_NE(port2, nullptr);
    ASSERT_EQ(WindowObjects().size(), 2u);
    EXPECT_EQ(WindowObjects()[1], port2);

    // A second click on the card raises its window instead of opening another.
    ClickSlot(slot);
    EXPECT_EQ(WindowObjects().size(), 2u);
    EXPECT_EQ(ActiveView(frame->MdiArea())->Document().Object(), card);
}

TEST_F(RackTest, DraggingABarHoldsRedisplayUntilReleased) {
    Start();
    CSlotPanel* panel = bars->Rack()->Panel();
    CQKSlot* lcs1 = panel->Control(1017);
    ASSERT_TRUE(WaitFor([&] { return lcs1->GetBackColor() == 0xA00000u; }, 30000));
    const std::string cond = "1.3.6.1.4.1.1713.1.1.1.2.1.1.7.1";  // LCS1's condition bits
    ASSERT_EQ(sim.Control("get " + cond).rfind(cond, 0), 0u) << sim.Control("get " + cond);
    ASSERT_EQ(sim.Control("set " + cond + " INTEGER 4").rfind("ok", 0), 0u);

    CNavBar* bar = bars->ControlShelf();
    SendMouse(bar, QEvent::MouseButtonPress, QPoint(bar->width() / 2, 3));
    ASSERT_TRUE(bar->IsDragging());
    ASSERT_TRUE(frame->Link()->IsBusy());
    sim.Control("clear-log");
    auto counter = std::make_shared<testsupport::CountingMainFrame>(frame->Link());
    node::SetMainFrame(counter);
    node::RequestFullRefresh();
    // Whatever the node answers meanwhile, no redisplay reaches the panels:
    // the request thread has asked three times whether it may go on, and the GUI has run since.
    ASSERT_TRUE(WaitFor([&] { return counter->BusyAsks() >= 3; }, 30000));
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    node::SetMainFrame(frame->Link());
    EXPECT_EQ(lcs1->GetBackColor(), 0xA00000u);
    SendMouse(bar, QEvent::MouseButtonRelease, QPoint(bar->width() / 2, 3));
    EXPECT_FALSE(frame->Link()->IsBusy());
    EXPECT_TRUE(WaitFor([&] { return lcs1->GetBackColor() == 0x0000FFu; }, 30000));
}

// Widest line of a caption as the control draws it: one character per line
// when vertical, the whole text when not.
int WidestLine(CQKSlot* slot) {
    const QFontMetrics fm(slot->GetFont());
    const QString caption = QString::fromStdString(slot->GetCaption());
    if (!slot->GetVertical()) return fm.horizontalAdvance(caption);
    int w = 0;
    for (QChar c : caption) w = std::max(w, fm.horizontalAdvance(c));
    return w;
}

// Lines of a caption that the cell's height shows whole (vertical captions).
bool CaptionFits(CQKSlot* slot) {
    const QFontMetrics fm(slot->GetFont());
    QWidget* w = slot->Widget();
    if (!slot->GetVertical()) return WidestLine(slot) <= w->width() && fm.height() <= w->height();
    const int lines = static_cast<int>(slot->GetCaption().size());
    const int bottom = slot->GetNumPorts() > 0 ? slotctl::GetCircleRect(slotctl::WinRect{0, 0, w->width(), w->height()}).top
                                               : w->height();
    return WidestLine(slot) <= w->width() && lines * fm.height() <= bottom;
}

// A 1280-pixel frame with LCS1-3 shown: every caption reads whole, and a
// press at a card cell's centre opens that card.
TEST_F(RackTest, ShelvesOnA1280FrameReadWholeAndEveryCellCanBeAimedAt) {
    Start();
    frame->showNormal();
    frame->resize(1280, 1000);
    for (int c : {cmd::Lcs1, cmd::Lcs1 + 1, cmd::Lcs1 + 2}) ShowBar(c);
    node::CSystem* system = node::CSystem::GetSystem();
    auto* mcs = static_cast<CShelfPanel*>(bars->ControlShelf()->Panel());
    // Captions come with the first redisplays; the bars then take their sizes.
    ASSERT_TRUE(WaitFor([&] {
        for (int i = 0; i < 3; ++i)
            if (bars->LineShelf(i)->Panel()->Control(1018)->GetCaption().find("   1") == std::string::npos) return false;
        return mcs->Control(1045)->GetCaption() == "MLA    12";
    }, 15000));
    ASSERT_TRUE(WaitFor([&] {
        QCoreApplication::processEvents();
        for (int i = 0; i < 3; ++i) {
            CSlotPanel* panel = bars->LineShelf(i)->Panel();
            for (int id = 1018; id <= 1042; ++id)
                if (CQKSlot* s = panel->Control(id); s->Widget()->isVisible() && !CaptionFits(s)) return false;
        }
        for (int id = 1028; id <= 1045; ++id)
            if (!CaptionFits(mcs->Control(id))) return false;
        return true;
    }, 10000));

    // The rack's captions read across, whole.
    auto* rack = bars->Rack()->Panel();
    for (int id = 1016; id <= 1028; ++id) {
        CQKSlot* s = rack->Control(id);
        EXPECT_FALSE(s->GetVertical()) << id;
        EXPECT_TRUE(CaptionFits(s)) << s->GetCaption();
    }
    // The control shelf names every MLA with its number.
    for (int k = 1; k <= 12; ++k) {
        const std::string caption = mcs->Control(1033 + k)->GetCaption();
        EXPECT_EQ(caption.substr(0, 3), k == 7 ? "DS3" : "MLA") << caption;
        EXPECT_EQ(caption.substr(caption.find_last_not_of("0123456789") + 1), std::to_string(k)) << caption;
    }
    // The line-shelf bars lie below the rack (how many to a line depends on the screen).
    EXPECT_GT(bars->LineShelf(0)->y(), bars->Rack()->y());

    for (int i = 0; i < 3; ++i) {
        CSlotPanel* panel = bars->LineShelf(i)->Panel();
        node::CLineShelf* shelf = system->GetLineShelf(i);
        for (int position = 0; position < shelf->GetSlotCount(); ++position) {
            node::CCard* card = shelf->GetCard(position);
            if (!card || !card->GetExists()) continue;
            QWidget* w = panel->Control(1018 + position)->Widget();
            w->grab();
            const QPoint centre(w->width() / 2, w->height() / 2);
            SendMouse(w, QEvent::MouseButtonPress, centre);
            SendMouse(w, QEvent::MouseButtonRelease, centre);
            QCoreApplication::processEvents();
            CPelmView* active = ActiveView(frame->MdiArea());
            ASSERT_NE(active, nullptr) << i << "/" << position;
            EXPECT_EQ(active->Document().Object(), static_cast<node::CManagedObject*>(card)) << i << "/" << position;
        }
    }
}

// Object windows on the desktop: ten new ones start inside the MDI area,
// Cascade keeps their sizes, the Window menu lists and activates them, and
// menu items and toolbar buttons show their prompts in the status bar.
TEST_F(RackTest, ObjectWindowsCascadeInsideTheAreaAndTheWindowMenuListsThem) {
    Start();
    frame->showNormal();
    frame->resize(1280, 1000);
    QCoreApplication::processEvents();
    node::CControlShelf* shelf = node::CSystem::GetSystem()->GetControlShelf();
    QMdiArea* area = frame->MdiArea();
    for (int k = 0; k < 10; ++k) {
        node::CCard* card = shelf->GetCard(6 + k % 12);
        ASSERT_NE(card, nullptr);
        OpenObjectWindow(*frame, node::ObjectRef(static_cast<node::CManagedObject*>(card)));
    }
    QCoreApplication::processEvents();
    const QRect visible = area->viewport()->rect();
    std::vector<QSize> sizes;
    for (QMdiSubWindow* w : area->subWindowList(QMdiArea::CreationOrder)) {
        EXPECT_TRUE(visible.contains(w->geometry())) << w->windowTitle().toStdString();
        sizes.push_back(w->size());
    }
    ASSERT_EQ(sizes.size(), 10u);

    frame->Action(cmd::Cascade)->trigger();
    QCoreApplication::processEvents();
    int k = 0;
    for (QMdiSubWindow* w : area->subWindowList(QMdiArea::CreationOrder)) {
        EXPECT_GE(w->width(), sizes[static_cast<std::size_t>(k)].width());
        EXPECT_GE(w->height(), sizes[static_cast<std::size_t>(k)].height());
        // The window shows its whole sheet.
        QTabWidget* sheet = qobject_cast<CChildFrame*>(w)->View()->Sheet();
        const QRect shown(sheet->mapTo(w, QPoint(0, 0)), sheet->size());
        EXPECT_TRUE(w->contentsRect().contains(shown)) << w->windowTitle().toStdString();
        EXPECT_TRUE(visible.contains(w->geometry().topLeft()));
        ++k;
    }

    QMenu* menu = frame->WindowMenu();
    ASSERT_NE(menu, nullptr);
    frame->FillWindowList();
    QAction* third = nullptr;
    int listed = 0;
    for (QAction* a : menu->actions()) {
        if (!a->text().startsWith('&') || !a->isCheckable()) continue;
        ++listed;
        if (a->text().startsWith("&3 ")) third = a;
    }
    EXPECT_EQ(listed, 9);  // &1 .. &9, the tenth has no mnemonic
    ASSERT_NE(third, nullptr);
    third->trigger();
    EXPECT_EQ(area->activeSubWindow(), area->subWindowList(QMdiArea::CreationOrder).at(2));
    EXPECT_TRUE(third->text().endsWith(area->activeSubWindow()->windowTitle()));

    // Prompts: a toolbar button and a menu item.
    auto hover = [&](QAction* action) {
        QStatusTipEvent tip(action->statusTip());
        QApplication::sendEvent(frame, &tip);
        return frame->statusBar()->currentMessage();
    };
    EXPECT_EQ(hover(frame->Action(cmd::RefreshAll)), "Refresh All");
    EXPECT_EQ(hover(frame->Action(cmd::Backup)), "Backup Zentrel System Configuration to file.");
    EXPECT_FALSE(frame->Action(cmd::ActiveAlarms)->icon().isNull());
    EXPECT_EQ(frame->Action(cmd::ActiveAlarms)->toolTip(), "Active Alarms");
}

// What the desktop cases share.

// The widgets of `w` that show less than their text needs, with their sizes.
std::string Clipped(QWidget* w) {
    std::string names;
    for (QWidget* c : pages::ClippedWidgets(w))
        names += std::string(c->metaObject()->className()) + " " + c->objectName().toStdString() + " [" +
                 c->property("text").toString().toStdString() + "] " + std::to_string(c->width()) + "x" +
                 std::to_string(c->height()) + " < " + std::to_string(c->sizeHint().width()) + "x" +
                 std::to_string(c->sizeHint().height()) + " ";
    return names;
}

// Shown, and exposed by the window manager.
void Settle(QWidget* w) {
    w->show();
    EXPECT_TRUE(WaitFor([w] { return w->isVisible() && w->windowHandle() && w->windowHandle()->isExposed(); }, 20000))
        << w->metaObject()->className();
    QCoreApplication::processEvents();
}

// The cells of a bar that its view does not show whole, or whose caption
// the cell cuts, by caption.
std::string NotWhole(CNavBar* bar) {
    std::string cells;
    QWidget* viewport = bar->Scroller()->viewport();
    CSlotPanel* panel = bar->Panel();
    // The rack's header cell (1029) follows its shelves.
    for (int id = panel->FirstControlId(); id <= panel->FirstControlId() + 24; ++id) {
        CQKSlot* slot = panel->Control(id);
        if (!slot || !slot->Widget()->isVisible()) continue;
        QWidget* w = slot->Widget();
        const QRect cell(w->mapTo(viewport, QPoint(0, 0)), w->size());
        if (!viewport->rect().contains(cell) || !CaptionFits(slot))
            cells.append("[").append(slot->GetCaption()).append("] ");
    }
    return cells;
}

// Within one logical pixel of the screen: at a device-pixel ratio of 1.5 or
// 2 the window manager's odd-sized title bar rounds.
QRect OnScreen(const QRect& screen) { return screen.adjusted(-1, -1, 1, 1); }

// The frame lies on the screen (its client, and the smallest frame with the
// window manager's decoration) and leaves the object windows a real part of it.
void ExpectFrameOnScreen(CMainFrame* frame, const QRect& screen) {
    const QRect onScreen = OnScreen(screen);
    EXPECT_TRUE(onScreen.contains(frame->geometry()))
        << "frame " << frame->width() << "x" << frame->height() << "+" << frame->x() << "+" << frame->y() << " minimum "
        << frame->minimumSizeHint().width() << "x" << frame->minimumSizeHint().height() << " screen " << screen.width()
        << "x" << screen.height();
    // (The decoration's extents may lag behind the maximized state.)
    const QSize decoration = frame->frameGeometry().size() - frame->size();
    EXPECT_LE(frame->minimumSizeHint().height() + decoration.height(), screen.height());
    EXPECT_LE(frame->minimumSizeHint().width() + decoration.width(), screen.width());
    const QRect mdi(frame->MdiArea()->mapToGlobal(QPoint(0, 0)), frame->MdiArea()->size());
    EXPECT_TRUE(onScreen.contains(mdi));
    EXPECT_GE(frame->MdiArea()->height(), screen.height() / 4);
    const QRect status(frame->statusBar()->mapToGlobal(QPoint(0, 0)), frame->statusBar()->size());
    EXPECT_TRUE(onScreen.contains(status)) << status.bottom();
}

using Dialogs = std::vector<std::pair<std::string, std::unique_ptr<QDialog>>>;

// Each landed dialog, as the user meets it; `mla` is the card of the Create Dialog.
Dialogs LandedDialogs(CMainFrame* frame, node::CCard* mla) {
    node::CSystem* system = node::CSystem::GetSystem();
    node::ObjectRef alarms = system->GetActiveAlarmManager();
    node::ObjectRef connections = system->GetConnectionManager();
    node::ObjectRef traps = system->GetTrapDestinationManager();
    EXPECT_TRUE(mla && alarms && connections && traps);
    if (!mla || !alarms || !connections || !traps) return {};
    Dialogs dialogs;
    dialogs.emplace_back("about", std::make_unique<CAboutDlg>(frame));
    dialogs.emplace_back("connection", std::make_unique<CConnectionDlg>(frame));
    dialogs.emplace_back("options", std::make_unique<COptionsDlg>(frame));
    dialogs.emplace_back("restore-options", std::make_unique<CRestoreOptionsDlg>(frame));
    dialogs.emplace_back("create", std::make_unique<pages::CCreateDlg>(mla, frame));
    dialogs.emplace_back("active-alarms",
                         std::make_unique<CActiveAlarmsDlg>(*static_cast<node::CActiveAlarmManager*>(alarms.get()), frame));
    dialogs.emplace_back("event-viewer", std::make_unique<CEventViewerDlg>(frame));
    dialogs.emplace_back("connection-list", std::make_unique<CConnectionListDlg>(
                                                *static_cast<node::CConnectionManager*>(connections.get()), frame, frame));
    dialogs.emplace_back("new-connection", std::make_unique<CNewConnectionDlg>(2, 1, 1, 0, 0, frame, frame));
    dialogs.emplace_back("system-init", std::make_unique<CSystemInitDlg>(frame, frame));
    dialogs.emplace_back("trap-destinations", std::make_unique<CTrapDestinationsDlg>(
                                                  *static_cast<node::CTrapDestinationManager*>(traps.get()), frame));
    dialogs.emplace_back("warning", std::make_unique<CWarningDlg>(frame));
    dialogs.emplace_back("link-option", std::make_unique<pages::CLinkOptionDlg>(frame));
    dialogs.emplace_back("startup-wait", std::make_unique<CStartupWaitDlg>(std::make_shared<StartupReport>(), 1000));
    return dialogs;
}

// A shown dialog within the user's reach: nothing clipped, the whole title
// in the title bar, the dialog on the screen, and each button inside it or
// in a form that scrolls it into view.
void ExpectWithinReach(const std::string& name, QDialog* dialog, const QRect& onScreen) {
    EXPECT_EQ(Clipped(dialog), "") << name;
    const QFontMetrics fm(dialog->font());
    EXPECT_GE(dialog->width(), fm.horizontalAdvance(dialog->windowTitle())) << name;
    for (QAbstractButton* b : dialog->findChildren<QAbstractButton*>()) {
        if (!b->isVisibleTo(dialog)) continue;
        QScrollArea* form = nullptr;
        for (QWidget* p = b->parentWidget(); p && p != dialog && !form; p = p->parentWidget())
            form = qobject_cast<QScrollArea*>(p);
        const std::string button = name + " [" + b->text().toStdString() + "]";
        if (!form) {
            EXPECT_TRUE(dialog->rect().contains(QRect(b->mapTo(dialog, QPoint(0, 0)), b->size()))) << button;
            continue;
        }
        const QPoint scrolled(form->horizontalScrollBar()->value(), form->verticalScrollBar()->value());
        form->ensureWidgetVisible(b, 0, 0);
        EXPECT_TRUE(form->viewport()->rect().contains(QRect(b->mapTo(form->viewport(), QPoint(0, 0)), b->size()))) << button;
        form->horizontalScrollBar()->setValue(scrolled.x());
        form->verticalScrollBar()->setValue(scrolled.y());
    }
    // Every button can be reached: the dialog lies on the screen, its frame
    // too (when the toolkit knows the frame: while the window manager
    // reparents a window, the frame's extents can read as nonsense).
    const QRect client = dialog->geometry();
    EXPECT_TRUE(onScreen.contains(client))
        << name << " " << client.width() << "x" << client.height() << "+" << client.x() << "+" << client.y();
    if (const QRect frame = dialog->frameGeometry(); frame.contains(client)) {
        EXPECT_TRUE(onScreen.contains(frame))
            << name << " frame " << frame.width() << "x" << frame.height() << "+" << frame.x() << "+" << frame.y();
    }
}

// How far a dialog's form scrolls, across and down added (0: it fits).
int FormRange(QDialog* dialog) {
    int range = 0;
    for (QScrollArea* form : dialog->findChildren<QScrollArea*>("FormScroller"))
        range += form->horizontalScrollBar()->maximum() + form->verticalScrollBar()->maximum();
    return range;
}

// The terminal on a desktop (Xvfb with openbox), at the font size of the
// ctest entry: screenshots of the rack and the dialogs are written to the
// build folder, and no label, radio, button or column caption is clipped.
TEST_F(RackTest, RackAndDialogsOnTheDesktop) {
    if (const std::string why = testsupport::WhyNotOnTheDesktop("shell_desktop_* entries"); !why.empty()) GTEST_SKIP() << why;
    const std::string dpi = std::getenv("K71Q_FONT_DPI") ? std::getenv("K71Q_FONT_DPI") : "96";

    Start();
    auto* mcs = bars->ControlShelf()->Panel();
    ASSERT_TRUE(WaitFor([&] { return mcs->Control(1045)->GetCaption() == "MLA    12"; }, 15000));
    // At the frame's first size the frame grows, within the screen, until
    // the rack and the control shelf show whole.
    Settle(frame);
    EXPECT_TRUE(WaitFor([&] { return NotWhole(bars->Rack()).empty() && NotWhole(bars->ControlShelf()).empty(); }, 10000))
        << "first size: rack " << NotWhole(bars->Rack()) << " MCS " << NotWhole(bars->ControlShelf());
    ShootScreen("first-size");
    // A user on a small screen gives the terminal the whole screen.
    frame->showMaximized();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_TRUE(WaitFor([&] { return frame->isMaximized() && frame->frameGeometry().width() >= screen.width(); }, 15000))
        << frame->frameGeometry().width();
    // As the terminal first opens (rack and control shelf), both read whole
    // at every font size: no scrolling to find a shelf or an MLA.
    EXPECT_TRUE(WaitFor([&] { return NotWhole(bars->Rack()).empty() && NotWhole(bars->ControlShelf()).empty(); }, 10000))
        << "rack " << NotWhole(bars->Rack()) << " MCS " << NotWhole(bars->ControlShelf());
    // One line shelf beside them shows whole too, its port circles included:
    // the object windows' floor gives the little it lacks, never below a
    // window's title and tabs.
    ShowBar(cmd::Lcs1);
    CSlotPanel* lcs1 = bars->LineShelf(0)->Panel();
    ASSERT_TRUE(WaitFor([&] { return lcs1->Control(lcs1->FirstControlId())->GetCaption() == "CAP2   1"; }, 15000));
    EXPECT_TRUE(WaitFor([&] { return NotWhole(bars->LineShelf(0)).empty() && NotWhole(bars->Rack()).empty(); }, 10000))
        << "LCS1 " << NotWhole(bars->LineShelf(0)) << " rack " << NotWhole(bars->Rack());
    EXPECT_EQ(bars->LineShelf(0)->Scroller()->verticalScrollBar()->maximum(), 0);
    ShootScreen("lcs1");
    EXPECT_GE(frame->MdiArea()->height(), 6 * frame->fontMetrics().height());
    for (int c : {cmd::Lcs1 + 1, cmd::Lcs1 + 2}) ShowBar(c);
    // With three line shelves too, the rack's line comes first; the line
    // shelves share the rest (and scroll when the screen is small).
    EXPECT_TRUE(WaitFor([&] { return NotWhole(bars->Rack()).empty() && NotWhole(bars->ControlShelf()).empty(); }, 10000))
        << "rack " << NotWhole(bars->Rack()) << " MCS " << NotWhole(bars->ControlShelf());
    // An MLA's Config page shows the node's hardware version under its name.
    node::CCard* mla = node::CSystem::GetSystem()->GetControlShelf()->GetCard(6);
    ASSERT_NE(mla, nullptr);
    CPelmView* view = OpenObjectWindow(*frame, node::ObjectRef(static_cast<node::CManagedObject*>(mla)));
    ASSERT_NE(view, nullptr);
    QTabWidget* sheet = view->Sheet();
    for (int i = 0; i < sheet->count(); ++i)
        if (sheet->tabText(i) == "Config") sheet->setCurrentIndex(i);
    auto* list = view->findChild<QTreeWidget*>();
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(WaitFor([&] {
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            if (list->topLevelItem(i)->text(0) == "Hardware Version") return list->topLevelItem(i)->text(1) == "HW 2.1";
        return false;
    }, 10000));
    Settle(frame);
    ShootScreen("rack");
    // On a 1280-pixel screen three line shelves share a dock line at the
    // smallest font; the frame never reaches past the screen.
    if (dpi == "96") {
        EXPECT_EQ(bars->LineShelf(0)->y(), bars->LineShelf(2)->y());
    }
    // The frame fits the screen and the object windows keep a real part of it.
    ExpectFrameOnScreen(frame, screen);
    for (int i = 0; i < 3; ++i) {
        for (int id = 1018; id <= 1042; ++id) {
            CQKSlot* s = bars->LineShelf(i)->Panel()->Control(id);
            if (s->Widget()->isVisible()) {
                EXPECT_TRUE(CaptionFits(s)) << i << " " << s->GetCaption();
            }
        }
    }
    // The Name column shows "Hardware Version" whole.
    EXPECT_GE(list->columnWidth(0), QFontMetrics(list->font()).horizontalAdvance("Hardware Version"));

    Dialogs dialogs = LandedDialogs(frame, mla);
    ASSERT_FALSE(dialogs.empty());
    for (auto& [name, dialog] : dialogs) {
        Settle(dialog.get());
        ShootScreen(name);
        ExpectWithinReach(name, dialog.get(), OnScreen(screen));
        // This screen has room for every form at every font size: none scrolls.
        EXPECT_EQ(FormRange(dialog.get()), 0) << name;
        dialog->hide();
    }
    // A DMT4 port's window opens inside the MDI area, title and tabs in view.
    node::CPort* dmt = nullptr;
    ASSERT_TRUE(WaitFor([&] {
        node::CShelf* lcs1 = node::CSystem::GetSystem()->GetLineShelf(0);
        for (int i = 0; lcs1 && i < lcs1->GetSlotCount(); ++i)
            if (node::CCard* c = lcs1->GetCard(i); c && c->GetType() == node::kCardDmt4) dmt = c->GetPort(1);
        return dmt != nullptr;
    }, 15000));
    CPelmView* port = OpenObjectWindow(*frame, node::ObjectRef(static_cast<node::CManagedObject*>(dmt)));
    ASSERT_NE(port, nullptr);
    Settle(frame);
    ShootScreen("dmt4-port");
    EXPECT_TRUE(frame->MdiArea()->viewport()->rect().contains(port->ChildFrame()->geometry()));
    // A window the area left room to grow shows every tab without scroll arrows.
    if (port->ChildFrame()->width() < frame->MdiArea()->viewport()->width()) {
        QTabBar* tabs = port->Sheet()->tabBar();
        for (int i = 0; i < tabs->count(); ++i)
            EXPECT_TRUE(tabs->rect().contains(tabs->tabRect(i))) << tabs->tabText(i).toStdString();
    }
    port->ChildFrame()->close();
    // Every tab of a card's window and of the node's window: Status, Config,
    // Versions, System.
    CPelmView* node = OpenObjectWindow(*frame, node::ObjectRef(static_cast<node::CManagedObject*>(node::CSystem::GetSystem())));
    ASSERT_NE(node, nullptr);
    for (CPelmView* v : {view, node}) {
        QTabWidget* tabs = v->Sheet();
        v->ChildFrame()->showMaximized();
        for (int i = 0; i < tabs->count(); ++i) {
            tabs->setCurrentIndex(i);
            QCoreApplication::processEvents();
            EXPECT_EQ(Clipped(tabs->currentWidget()), "") << tabs->tabText(i).toStdString();
            // A page larger than the maximized window scrolls to its end.
            CPelmPage* page = v->Tabs()[static_cast<std::size_t>(i)];
            const QSize hidden = page->Page()->size() - page->viewport()->size();
            EXPECT_GE(page->verticalScrollBar()->maximum(), hidden.height()) << tabs->tabText(i).toStdString();
            EXPECT_GE(page->horizontalScrollBar()->maximum(), hidden.width()) << tabs->tabText(i).toStdString();
            // Name-value lists show every name whole.
            for (QTreeWidget* names : tabs->currentWidget()->findChildren<QTreeWidget*>()) {
                const QFontMetrics fm(names->font());
                for (int r = 0; r < names->topLevelItemCount(); ++r)
                    EXPECT_GE(names->columnWidth(0), fm.horizontalAdvance(names->topLevelItem(r)->text(0)))
                        << names->topLevelItem(r)->text(0).toStdString();
            }
            const std::string tab = tabs->tabText(i).toLower().replace(' ', '-').toStdString();
            if (v == view && i == 0) ShootScreen("card-" + tab);
            if (v == node) ShootScreen("node-" + tab);
        }
        v->ChildFrame()->showNormal();
    }
    // The error bar leaves the object windows most of the frame.
    EXPECT_LT(frame->ErrorListBox()->height(), frame->MdiArea()->height());
}

// On a small screen (1280x1024 at 192 DPI: 640x512 logical pixels) what has
// no room scrolls into view: the line shelves, which share what the rack's
// line leaves, and the form of a dialog larger than the screen. The frame
// and every dialog stay on the screen, each button within reach.
TEST_F(RackTest, ShelvesAndDialogFormsScrollOnASmallScreen) {
    if (const std::string why = testsupport::WhyNotOnTheDesktop("shell_desktop_192_small_screen entry"); !why.empty()) GTEST_SKIP() << why;
    Start();
    ASSERT_TRUE(WaitFor([&] { return bars->ControlShelf()->Panel()->Control(1045)->GetCaption() == "MLA    12"; }, 15000));
    frame->showMaximized();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    ASSERT_TRUE(WaitFor([&] { return frame->isMaximized() && frame->frameGeometry().width() >= screen.width(); }, 15000))
        << frame->frameGeometry().width();
    for (int c : {cmd::Lcs1, cmd::Lcs1 + 1, cmd::Lcs1 + 2}) ShowBar(c);
    CSlotPanel* lcs1 = bars->LineShelf(0)->Panel();
    ASSERT_TRUE(WaitFor([&] { return lcs1->Control(lcs1->FirstControlId())->GetCaption() == "CAP2   1"; }, 15000));
    ASSERT_TRUE(WaitFor([&] { return !bars->IsFitPending() && !frame->FitPending(); }, 10000));
    // A shelf that fitted after all would not show what this entry is for.
    for (int i = 0; i < 3; ++i) {
        QScrollBar* bar = bars->LineShelf(i)->Scroller()->verticalScrollBar();
        EXPECT_TRUE(WaitFor([&] { return bar->maximum() > 0 && bar->isVisible(); }, 10000))
            << "LCS" << i + 1 << ": a range of " << bar->maximum() << ", bar " << (bar->isVisible() ? "shown" : "hidden");
    }
    // The rack and the control shelf read whole or scroll too.
    for (CNavBar* bar : {static_cast<CNavBar*>(bars->Rack()), static_cast<CNavBar*>(bars->ControlShelf())})
        EXPECT_TRUE(NotWhole(bar).empty() || bar->Scroller()->verticalScrollBar()->isVisible()) << NotWhole(bar);
    ShootScreen("small-screen-rack");
    ExpectFrameOnScreen(frame, screen);

    Dialogs dialogs = LandedDialogs(frame, node::CSystem::GetSystem()->GetControlShelf()->GetCard(6));
    ASSERT_FALSE(dialogs.empty());
    bool systemInitSeen = false;
    for (auto& [name, dialog] : dialogs) {
        Settle(dialog.get());
        ExpectWithinReach(name, dialog.get(), OnScreen(screen));
        // System Initialization's two NMP columns are wider than this screen.
        if (name == "system-init") {
            systemInitSeen = dialog->isVisible();
            EXPECT_GT(FormRange(dialog.get()), 0);
            ShootScreen("small-screen-" + name);
        }
        dialog->hide();
    }
    EXPECT_TRUE(systemInitSeen) << "System Initialization, whose form must scroll here, was not shown";
}

// At its first size on a desktop the frame grows once for each shortfall of
// the bars, by the whole of it: no tail of ever smaller steps, and the
// rack's line shows its cells whole when it stops.
TEST_F(RackTest, FirstSizeGrowsOncePerShortfallOnTheDesktop) {
    if (const std::string why = testsupport::WhyNotOnTheDesktop("shell_desktop_* entries"); !why.empty()) GTEST_SKIP() << why;
    // The frame is made and shown inside the start: watch every main frame.
    class FrameResizes : public QObject {
    public:
        std::vector<int> heights;
        bool eventFilter(QObject* o, QEvent* e) override {
            if (e->type() == QEvent::Resize && dynamic_cast<CMainFrame*>(o))
                heights.push_back(static_cast<QResizeEvent*>(e)->size().height());
            return false;
        }
    } resizes;
    qApp->installEventFilter(&resizes);
    Start();
    SettleFirstBars();
    // The window manager's placement and the fits it asks for come in their own time.
    CNavBar* shelf = bars->ControlShelf();
    const bool whole = WaitFor([&] {
        return frame->windowHandle() && frame->windowHandle()->isExposed() && !bars->IsFitPending() &&
               shelf->height() >= shelf->NeededHeight();
    }, 20000);
    qApp->removeEventFilter(&resizes);
    std::string seen;
    for (int h : resizes.heights) seen += std::to_string(h) + " ";
    EXPECT_TRUE(whole) << shelf->height() << " of " << shelf->NeededHeight() << "; frame heights " << seen;
    // The show, and a growth for the rack's first captions and one for the
    // control shelf's when they come apart. The window manager may report the
    // size it mapped the frame at after the first growth was made, and the
    // growth again after it (seen: 341 380 341 380 431): an echo, not a step.
    const std::set<int> sizes(resizes.heights.begin(), resizes.heights.end());
    EXPECT_LE(sizes.size(), 3u) << seen;
}

}  // namespace
}  // namespace k71q::shell

int main(int argc, char** argv) {
    // A desktop run talks to its own X server at the entry's font size.
    if (const char* display = std::getenv("K71Q_DESKTOP_DISPLAY")) {
        setenv("DISPLAY", display, 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
    }
    if (const char* dpi = std::getenv("K71Q_FONT_DPI")) setenv("QT_FONT_DPI", dpi, 1);
    ::testing::InitGoogleTest(&argc, argv);
    k71q::testsupport::TestApp::Get();
    int rc = RUN_ALL_TESTS();
    k71q::testsupport::TestApp::Destroy();
    return rc;
}
