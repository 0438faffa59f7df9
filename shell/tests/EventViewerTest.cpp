// The Event Viewer against traps sent by k71q-sim and by snmptrap.
#include <gtest/gtest.h>

#include <QtGui/QMouseEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QTreeWidget>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

#include "testsupport/qt/CutCells.h"
#include "testsupport/qt/TerminalTestSupport.h"
#include "testsupport/SimProcess.h"
#include "node/SnmpRequests.h"
#include "node/TrapText.h"
#include "node/TrapThread.h"
#include "node/UiHost.h"
#include "pages/ListColumns.h"
#include "pages/TemplateLayout.h"
#include "platform/net/Socket.h"
#include "platform/snmp/Ber.h"
#include "shell/ActiveAlarmsDialog.h"
#include "shell/EventViewer.h"

using namespace k71q;
using namespace k71q::shell;
using namespace k71q::testsupport;

namespace {

class ViewerHost final : public node::DialogHost {
public:
    winmsg::WindowHandle OpenEventViewer(node::CTrapThread&) override { return OpenEventViewerWindow(nullptr); }
    void ShowMessage(std::string_view) override {}
};

class EventViewer : public ::testing::Test {
protected:
    void SetUp() override {
        TestApp::Get();
        std::string error;
        ASSERT_TRUE(sim.Start({}, error)) << error;
        node::SetDialogHost(std::make_shared<ViewerHost>());
        node::RequestSettings settings;
        settings.agentPort = sim.SnmpPort();
        node::SetRequestSettings(settings);
        node::OpenSessions("127.0.0.1", 1, 0);
        ASSERT_TRUE(node::SessionsOpen());
        node::TrapThreadConfig config;
        config.bindAddress = 0x7F000001;
        config.port = 0;
        traps = node::StartTrapThread(config);
        ASSERT_NE(traps, nullptr);
    }
    void TearDown() override {
        DestroyEventViewer();
        node::StopTrapThread();
        node::CloseSessions();
        node::SetRequestSettings({});
        node::SetDialogHost(nullptr);
        sim.Stop();
    }
    // An enterprise trap from the node with bindings b1, b2, ... in order.
    void SimTrap(int specific, const std::vector<int>& values) {
        std::string line = "trap " + std::to_string(traps->Port()) + " 1.3.6.1.4.1.1713 6 " + std::to_string(specific) + " 100";
        for (std::size_t i = 0; i < values.size(); ++i)
            line += " 1.3.6.1.4.1.1713.1.2.3." + std::to_string(i + 1) + " INTEGER " + std::to_string(values[i]);
        ASSERT_EQ(sim.Command(line), "");
    }
    // A PTAIS trap from the node with b3 severity, b5 state, b6 place and b7 kind.
    void SimPtais(int b5, int b7) { SimTrap(8, {0, 1, 2, 0, b5, 2071, b7}); }
    int Rows() { return CurrentEventViewer() ? CurrentEventViewer()->List()->topLevelItemCount() : -1; }
    QStringList RowTexts(int row) {
        QStringList out;
        auto* item = CurrentEventViewer()->List()->topLevelItem(row);
        for (int c = 0; item && c < 8; ++c) out << item->text(c);
        return out;
    }

    testsupport::SimProcess sim;
    node::CTrapThread* traps = nullptr;
};

TEST_F(EventViewer, ShowsEachTrapNewestFirstAsItArrives) {
    traps->OpenEventViewer();
    ASSERT_NE(CurrentEventViewer(), nullptr);
    EXPECT_EQ(CurrentEventViewer()->windowTitle(), "Event Viewer");
    EXPECT_EQ(Rows(), 0);
    SimPtais(1, 6);
    ASSERT_TRUE(WaitFor([&] { return Rows() == 1; }, 30000));
    QStringList first = RowTexts(0);
    ASSERT_EQ(first.size(), 8);
    EXPECT_EQ(first.mid(0, 6), (QStringList{"PTAIS", "SET", "Major", "LCS2,Slot7,Port1", "ds1AIS", "127.0.0.1"}));

    // snmptrap's coldStart lands on top.
    auto result = testsupport::RunTool(
        {"snmptrap", "-v", "1", "-c", "public", "-m", "", "-M", "/dev/null", "--clientaddr=127.0.0.1",
         "127.0.0.1:" + std::to_string(traps->Port()), "1.3.6.1.4.1.1713", "127.0.0.1", "0", "0", "5",
         "1.3.6.1.4.1.1713.1.2.3.1", "i", "0", "1.3.6.1.4.1.1713.1.2.3.2", "i", "4", "1.3.6.1.4.1.1713.1.2.3.3", "i",
         "3"},
        std::chrono::seconds(10));
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
    ASSERT_TRUE(WaitFor([&] { return Rows() == 2; }, 30000));
    EXPECT_EQ(RowTexts(0).mid(0, 5), (QStringList{"COLDSTART", "---", "Minor", "MCS", "EnvAlarm"}));
    EXPECT_EQ(RowTexts(1)[0], "PTAIS");
}

// Twenty traps of several kinds, at the test's font and at twice it: every
// cell reads whole, and the viewer opens wide enough for its columns unless
// the screen is too narrow.
TEST_F(EventViewer, EveryCellReadsWholeAndTheViewerOpensWideEnough) {
    for (int i = 0; i < 20; ++i) {
        switch (i % 3) {
            case 0: SimPtais(1 + i % 2, 6); break;
            case 1: SimTrap(15, {0, 1, 1, 0, 1, 2071, 510 + i}); break;  // COLTF: the connection's id
            default: SimTrap(16, {0, 1, 3, 0, 2, 1151, 7, 12345}); break;  // SVCONG
        }
    }
    // The viewer opens on all twenty: the trap thread may still be storing them.
    ASSERT_TRUE(WaitFor([&] { return traps->Records().size() == 20; }, 30000)) << traps->Records().size();
    for (int factor : {1, 2}) {
        const ScaledAppFont scaled(factor);
        traps->OpenEventViewer();
        CEventViewerDlg* viewer = CurrentEventViewer();
        ASSERT_NE(viewer, nullptr);
        ASSERT_TRUE(WaitFor([&] { return Rows() == 20; }, 30000)) << Rows();
        QTreeWidget* list = viewer->List();
        EXPECT_TRUE(WaitFor([&] { return CutCells(list).empty(); }, 10000)) << "font x" << factor << ": " << CutCells(list);
        EXPECT_TRUE(list->horizontalScrollBar()->maximum() == 0 || viewer->width() >= pages::ScreenRoom(viewer).width())
            << "font x" << factor << " " << viewer->width() << " of " << pages::ScreenRoom(viewer).width();
        DestroyEventViewer();
    }
}

TEST_F(EventViewer, HideComesBackWithTheNextTrapCloseStaysHiddenAndTheCommandReshows) {
    auto handle = traps->OpenEventViewer();
    CEventViewerDlg* viewer = CurrentEventViewer();
    ASSERT_NE(viewer, nullptr);
    ASSERT_TRUE(viewer->isVisible());

    viewer->reject();  // Hide
    EXPECT_FALSE(viewer->isVisible());
    SimPtais(2, 2);
    ASSERT_TRUE(WaitFor([&] { return viewer->isVisible() && Rows() == 1; }, 30000));
    EXPECT_EQ(RowTexts(0)[1], "CLEAR");

    viewer->accept();  // Close
    SimPtais(1, 2);
    ASSERT_TRUE(WaitFor([&] { return Rows() == 2; }, 30000));
    EXPECT_FALSE(viewer->isVisible());

    // The command shows the same viewer again instead of another one.
    EXPECT_TRUE(RunToolWindowCommand(32861));
    EXPECT_EQ(traps->OpenEventViewer(), handle);
    EXPECT_EQ(CurrentEventViewer(), viewer);
    EXPECT_TRUE(viewer->isVisible());
    int viewers = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<CEventViewerDlg*>(w)) ++viewers;
    EXPECT_EQ(viewers, 1);
}

// A trap stored while the viewer opens, after the list was read and before
// the viewer is told of new traps, still shows: through the menu command and
// through the trap thread, at the first opening and at a later one.
TEST_F(EventViewer, ATrapArrivingWhileTheViewerOpensIsShown) {
    snmp::TrapPdu trap;
    trap.enterprise = {1, 3, 6, 1, 4, 1, 1713};
    trap.genericTrap = 6;
    trap.specificTrap = 8;
    const std::function<void()> paths[] = {[] { RunToolWindowCommand(32861); }, [&] { traps->OpenEventViewer(); }};
    int stored = 0;
    for (int opening = 0; opening < 2; ++opening) {
        for (std::size_t path = 0; path < std::size(paths); ++path) {
            traps->SetBeforeRegisterHook([&] { traps->AddTrap(trap); });
            paths[path]();
            ++stored;
            ASSERT_EQ(traps->Records().size(), static_cast<std::size_t>(stored));
            EXPECT_TRUE(WaitFor([&] { return Rows() == stored; }, 10000))
                << "path " << path << ", opening " << opening << ": " << Rows() << " rows of " << stored;
            // The first opening: a new viewer each time; then the same one, closed and opened again.
            if (opening == 0) DestroyEventViewer();
            else CurrentEventViewer()->accept();
        }
    }
}

// A column the user dragged wider keeps its width through later traps and
// the window's growth, while the other columns still widen for their cells;
// a new font sizes every column again.
TEST_F(EventViewer, AColumnTheUserSizedKeepsItsWidthUntilTheFontChanges) {
    SimPtais(1, 6);
    ASSERT_TRUE(WaitFor([&] { return traps->Records().size() == 1; }, 30000));
    traps->OpenEventViewer();
    CEventViewerDlg* viewer = CurrentEventViewer();
    ASSERT_NE(viewer, nullptr);
    QTreeWidget* list = viewer->List();
    ASSERT_TRUE(WaitFor([&] { return Rows() == 1 && CutCells(list).empty(); }, 10000)) << CutCells(list);

    // The user drags the right edge of Severity (column 2) 90 pixels to the right.
    constexpr int kColumn = 2;
    QHeaderView* header = list->header();
    QWidget* port = header->viewport();
    const int before = list->columnWidth(kColumn);
    const QPoint grip(header->sectionViewportPosition(kColumn) + header->sectionSize(kColumn) - 2, port->height() / 2);
    auto mouse = [&](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, port->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                          buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(port, &event);
    };
    mouse(QEvent::MouseButtonPress, grip, Qt::LeftButton);
    mouse(QEvent::MouseMove, grip + QPoint(45, 0), Qt::LeftButton);
    mouse(QEvent::MouseMove, grip + QPoint(90, 0), Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, grip + QPoint(90, 0), Qt::NoButton);
    const int user = list->columnWidth(kColumn);
    ASSERT_EQ(user, before + 90);

    // Traps with longer Detail1 and Detail2 cells: the fit and the window's
    // growth for them keep the user's column.
    const int width = viewer->width();
    for (int i = 0; i < 30; ++i) SimTrap(16, {0, 1, 3, 0, 2, 12151, 70000 + i, 123456789});  // SVCONG
    ASSERT_TRUE(WaitFor([&] { return Rows() == 31; }, 30000)) << Rows();
    ASSERT_TRUE(WaitFor([&] { return CutCells(list).empty(); }, 10000)) << CutCells(list);
    EXPECT_EQ(list->columnWidth(kColumn), user);
    EXPECT_TRUE(viewer->width() > width || width >= pages::ScreenRoom(viewer).width()) << width;
    for (int c = 0; c < 8; ++c) {
        if (c == kColumn) continue;
        EXPECT_GE(list->columnWidth(c), pages::ColumnNeed(list, c)) << "column " << c;
    }

    {
        const ScaledAppFont scaled(1.5);
        EXPECT_TRUE(WaitFor([&] { return list->columnWidth(kColumn) != user; }, 10000)) << list->columnWidth(kColumn);
        EXPECT_TRUE(WaitFor([&] { return CutCells(list).empty(); }, 10000)) << CutCells(list);
    }
}

// A COLTF trap, whose Detail2 names its last binding: the row reads ConnId<connId>.
snmp::TrapPdu ColtfTrap(int connId) {
    snmp::TrapPdu trap;
    trap.enterprise = {1, 3, 6, 1, 4, 1, 1713};
    trap.genericTrap = 6;
    trap.specificTrap = 15;
    for (int b = 1; b <= 7; ++b)
        trap.bindings.push_back({{1, 3, 6, 1, 4, 1, 1713, 1, 2, 3, static_cast<std::uint32_t>(b)},
                                 snmp::Integer{b == 7 ? connId : 0}});
    return trap;
}

TEST_F(EventViewer, KeepsTheNewest256) {
    traps->OpenEventViewer();
    std::error_code ec;
    auto socket = net::UdpSocket::Bind({0x7F000001, 0}, ec);
    ASSERT_TRUE(socket);
    for (int i = 0; i < 257; ++i) {
        snmp::Message message;
        message.community = "public";
        message.pdu = ColtfTrap(i);
        ASSERT_TRUE(socket->SendTo(snmp::EncodeMessage(message), {0x7F000001, traps->Port()}, ec));
        if (i % 64 == 63) {
            ASSERT_TRUE(WaitFor([&] { return traps->Records().size() == std::min<std::size_t>(i + 1, 256); }, 30000));
        }
    }
    ASSERT_TRUE(WaitFor([&] { return Rows() == 256 && RowTexts(0)[4] == "ConnId256"; }, 30000));
    EXPECT_EQ(RowTexts(255)[4], "ConnId1");
}

// Traps that arrived while the GUI thread was busy are shown by one rebuild,
// and the rows are the ones a rebuild per trap would give.
TEST_F(EventViewer, ABurstWaitingForTheGuiIsShownByOneRebuild) {
    traps->OpenEventViewer();
    CEventViewerDlg* viewer = CurrentEventViewer();
    ASSERT_NE(viewer, nullptr);
    const int before = viewer->RebuildCount();
    std::error_code ec;
    auto socket = net::UdpSocket::Bind({0x7F000001, 0}, ec);
    ASSERT_TRUE(socket);
    constexpr int kBurst = 120;
    for (int i = 0; i < kBurst; ++i) {
        snmp::TrapPdu trap;
        trap.enterprise = {1, 3, 6, 1, 4, 1, 1713};
        trap.genericTrap = 6;
        trap.specificTrap = i % 2 ? 8 : 15;
        for (int b = 1; b <= 7; ++b)
            trap.bindings.push_back({{1, 3, 6, 1, 4, 1, 1713, 1, 2, 3, static_cast<std::uint32_t>(b)},
                                     snmp::Integer{b == 7 ? i : b % 3}});
        snmp::Message message;
        message.community = "public";
        message.pdu = trap;
        ASSERT_TRUE(socket->SendTo(snmp::EncodeMessage(message), {0x7F000001, traps->Port()}, ec));
        // Let the trap thread keep up without the GUI thread running events.
        if (i % 16 == 15) {
            auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (traps->Records().size() < static_cast<std::size_t>(i + 1) && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (traps->Records().size() < kBurst && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_EQ(traps->Records().size(), static_cast<std::size_t>(kBurst));
    EXPECT_EQ(viewer->RebuildCount(), before) << "nothing is rebuilt before the GUI thread runs";

    ASSERT_TRUE(WaitFor([&] { return Rows() == kBurst; }, 5000));
    EXPECT_EQ(viewer->RebuildCount(), before + 1);
    auto expected = node::FormatTrapRows(traps->Records());
    ASSERT_EQ(expected.size(), static_cast<std::size_t>(kBurst));
    for (int r = 0; r < kBurst; ++r) {
        QStringList want;
        for (const auto& cell : expected[static_cast<std::size_t>(r)].cells) want << QString::fromStdString(cell);
        ASSERT_EQ(RowTexts(r), want) << "row " << r;
    }
}

// Traps that keep coming bring one notice per read of the list, and every
// batch reaches the viewer by one rebuild, newest first.
TEST_F(EventViewer, TrapsThatKeepComingReachTheViewerBatchByBatch) {
    traps->OpenEventViewer();
    CEventViewerDlg* viewer = CurrentEventViewer();
    ASSERT_NE(viewer, nullptr);
    constexpr int kBatches = 6, kBatch = 60;
    int next = 0;
    for (int b = 0; b < kBatches; ++b) {
        const int before = viewer->RebuildCount();
        for (int i = 0; i < kBatch; ++i, ++next) {
            traps->AddTrap(ColtfTrap(next));
        }
        ASSERT_TRUE(WaitFor([&] { return viewer->RebuildCount() > before; }, 10000)) << "batch " << b;
        EXPECT_EQ(viewer->RebuildCount(), before + 1) << "one rebuild for the batch " << b;
        const int rows = std::min(next, 256);
        ASSERT_EQ(Rows(), rows);
        EXPECT_EQ(RowTexts(0)[4], QString("ConnId%1").arg(next - 1));
        EXPECT_EQ(RowTexts(rows - 1)[4], QString("ConnId%1").arg(next - rows));
    }
}

}  // namespace

namespace {

// Each redisplay brings the newest trap into the top row of the view, also
// after the user scrolled the list with the wheel and after a letter typed
// into the list (its type-ahead) selected a row further down.
TEST_F(EventViewer, EachRedisplayShowsTheNewestTrapInTheTopRow) {
    traps->OpenEventViewer();
    CEventViewerDlg* viewer = CurrentEventViewer();
    ASSERT_NE(viewer, nullptr);
    QTreeWidget* list = viewer->List();
    // EGPLOSS (generic 5) at the bottom, for the type-ahead's "E".
    snmp::TrapPdu egpLoss;
    egpLoss.enterprise = {1, 3, 6, 1, 4, 1, 1713};
    egpLoss.genericTrap = 5;
    traps->AddTrap(egpLoss);
    int next = 0;
    for (; next < 40; ++next) traps->AddTrap(ColtfTrap(next));
    QScrollBar* bar = list->verticalScrollBar();
    ASSERT_TRUE(WaitFor([&] { return Rows() == next + 1 && bar->maximum() > 0; }, 10000)) << Rows();
    // Detail2 of the row at the viewport's top-left.
    auto topRow = [&] {
        const QModelIndex at = list->indexAt(QPoint(1, 1));
        return at.isValid() ? at.siblingAtColumn(4).data().toString().toStdString() : std::string("no row");
    };
    auto connId = [](int n) { return "ConnId" + std::to_string(n); };
    ASSERT_EQ(topRow(), connId(next - 1));

    const std::pair<const char*, std::function<void()>> scrolls[] = {
        {"five wheel notches",
         [&] { WheelDown(list->viewport(), 5); }},
        {"the type-ahead letter E",
         [&] {
             list->setFocus();
             QTest::keyClick(list, Qt::Key_E);
         }},
    };
    for (const auto& [how, scroll] : scrolls) {
        scroll();
        ASSERT_TRUE(WaitFor([&] { return bar->value() > 0; }, 5000)) << how << " did not scroll the list";
        ASSERT_NE(topRow(), connId(next - 1)) << how;
        traps->AddTrap(ColtfTrap(next++));
        ASSERT_TRUE(WaitFor([&] { return Rows() == next + 1; }, 10000)) << how << ": " << Rows();
        EXPECT_EQ(topRow(), connId(next - 1)) << "after " << how << ", scrolled to " << bar->value();
    }
    EXPECT_EQ(RowTexts(next)[0].toStdString(), "EGPLOSS");
}

// Hide holds until a trap stored after it. A trap stored before Hide whose
// redisplay waits out the gap between rebuilds goes into the hidden list
// only, whether its notice was handled before Hide or was still on its way;
// a trap stored after Hide brings the viewer back with both, also while the
// earlier redisplay still waits.
TEST_F(EventViewer, OnlyATrapStoredAfterHideBringsTheViewerBack) {
    struct Case {
        const char* what;
        bool noticeHandled;     // the earlier trap's notice handled before Hide
        bool trapWhilePending;  // a trap stored after Hide before the earlier redisplay
    };
    const Case cases[] = {
        {"notice handled before Hide", true, false},
        {"notice still on its way at Hide", false, false},
        {"a trap after Hide while the earlier redisplay waits", true, true},
    };
    int stored = 0;
    for (const Case& c : cases) {
        traps->OpenEventViewer();
        CEventViewerDlg* viewer = CurrentEventViewer();
        ASSERT_NE(viewer, nullptr);
        ASSERT_TRUE(viewer->isVisible());
        // Just after the opening's rebuild: the redisplay for this trap waits for the gap.
        const int before = viewer->RebuildCount();
        traps->AddTrap(ColtfTrap(stored++));
        bool hidden = false;
        auto hide = [&] {
            EXPECT_EQ(viewer->RebuildCount(), before) << c.what << ": redisplayed before Hide";
            viewer->reject();
            hidden = true;
        };
        // Posted behind the notice: runs once it is handled, before the redisplay it scheduled.
        if (c.noticeHandled) QMetaObject::invokeMethod(viewer, hide, Qt::QueuedConnection);
        else hide();
        ASSERT_TRUE(WaitFor([&] { return hidden; }, 10000)) << c.what;
        if (c.trapWhilePending) traps->AddTrap(ColtfTrap(stored++));
        ASSERT_TRUE(WaitFor([&] { return viewer->RebuildCount() > before; }, 10000)) << c.what;
        if (!c.trapWhilePending) {
            EXPECT_FALSE(viewer->isVisible()) << c.what << ": shown again by a trap stored before Hide";
            EXPECT_EQ(Rows(), stored) << c.what;
            traps->AddTrap(ColtfTrap(stored++));
        }
        EXPECT_TRUE(WaitFor([&] { return viewer->isVisible() && Rows() == stored; }, 10000))
            << c.what << ": visible " << viewer->isVisible() << ", " << Rows() << " rows of " << stored;
        EXPECT_TRUE(viewer->isEnabled()) << c.what;
        EXPECT_EQ(RowTexts(0)[4].toStdString(), "ConnId" + std::to_string(stored - 1)) << c.what;
        EXPECT_EQ(RowTexts(1)[4].toStdString(), "ConnId" + std::to_string(stored - 2)) << c.what;
    }
}

// Traps stream in from the node, stored by the trap thread on its own
// thread, while the user presses Hide: one of them at the very instant Hide
// has looked at the list, more once Hide has returned and before the GUI
// thread runs again. Each round ends when every trap sent is stored and
// handled; the viewer must be back in every round.
TEST_F(EventViewer, EveryTrapStoredAfterHideBringsTheViewerBack) {
    traps->OpenEventViewer();
    CEventViewerDlg* viewer = CurrentEventViewer();
    ASSERT_NE(viewer, nullptr);
    std::error_code ec;
    std::optional<net::UdpSocket> streamSocket = net::UdpSocket::Bind({0x7F000001, 0}, ec);
    std::optional<net::UdpSocket> testSocket = net::UdpSocket::Bind({0x7F000001, 0}, ec);
    ASSERT_TRUE(streamSocket && testSocket);
    const net::Endpoint trapPort{0x7F000001, traps->Port()};
    auto send = [&](net::UdpSocket& socket, int connId) {
        snmp::Message message;
        message.community = "public";
        message.pdu = ColtfTrap(connId);
        std::error_code error;
        return socket.SendTo(snmp::EncodeMessage(message), trapPort, error);
    };

    constexpr int kRounds = 10, kStream = 16, kTail = 3;
    std::uint64_t sent = traps->StoredCount();
    std::vector<int> failedRounds;
    for (int round = 0; round < kRounds; ++round) {
        if (!viewer->isVisible()) traps->OpenEventViewer();  // after a failed round
        ASSERT_TRUE(WaitFor([&] { return viewer->isVisible() && !viewer->RebuildPending(); }, 10000)) << round;

        std::thread stream([&] {
            for (int i = 0; i < kStream; ++i) ASSERT_TRUE(send(*streamSocket, round));
        });
        const std::uint64_t before = sent;
        ASSERT_TRUE(WaitUntil([&] { return traps->StoredCount() > before; }, 30000)) << round;
        traps->SetAfterReadHook([&] {
            const std::uint64_t read = traps->StoredCount();
            ASSERT_TRUE(send(*testSocket, round));
            EXPECT_TRUE(WaitUntil([&] { return traps->StoredCount() > read; }, 30000)) << round;
        });
        viewer->reject();  // Hide
        for (int i = 0; i < kTail; ++i) ASSERT_TRUE(send(*testSocket, round));
        stream.join();
        sent += kStream + 1 + kTail;
        ASSERT_TRUE(WaitUntil([&] { return traps->StoredCount() == sent; }, 30000))
            << round << ": " << traps->StoredCount() << " of " << sent;

        // Every notice of those traps was posted when it was stored: an event
        // posted now is handled after them.
        bool noticesHandled = false;
        QMetaObject::invokeMethod(viewer, [&] { noticesHandled = true; }, Qt::QueuedConnection);
        ASSERT_TRUE(WaitFor([&] { return noticesHandled && !viewer->RebuildPending(); }, 10000)) << round;
        if (!viewer->isVisible()) failedRounds.push_back(round);
    }
    EXPECT_TRUE(failedRounds.empty()) << failedRounds.size() << " of " << kRounds
                                      << " rounds left the viewer hidden: " << ::testing::PrintToString(failedRounds);
}

}  // namespace
