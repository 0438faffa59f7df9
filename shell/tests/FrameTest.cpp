// The main frame without a node: error bar, busy gate, window placement and
// the Options and About commands.
#include <gtest/gtest.h>

#include <QtCore/QAbstractNativeEventFilter>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QDockWidget>
#include <QtWidgets/QMdiArea>
#include <QtWidgets/QMdiSubWindow>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QStatusBar>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QSpinBox>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "testsupport/qt/TerminalTestSupport.h"
#include "node/SnmpRequests.h"
#include "node/UiHost.h"
#include "platform/registry/Registry.h"
#include "platform/winmsg/Commands.h"
#include "shell/Dialogs.h"
#include "shell/MainFrame.h"
#include "shell/NodeLoader.h"
#include "shell/PelmApp.h"

namespace k71q::shell {
namespace {
namespace reg = k71q::registry;
using testsupport::BoxRecorder;
using testsupport::OnNextModal;
using testsupport::TestApp;
using testsupport::WaitFor;

// These tests drive a real main frame, its dialogs and the application object on one Qt event
// loop, and check what reaches the widgets and the profile store. The fixture empties the stored
// settings before each test and builds frames whose application-level commands land in a vector.
// Most effects arrive through posted messages, timers or the window system, so the tests wait on a
// condition instead of reading a result straight after the call. Modal dialogs are driven by a
// handler registered before the command that opens them. The process-wide error list and the
// node's main-frame link outlive a single test, so tests bring them to a known state.
class FrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        TestApp::Get();
        UseTerminalProfile();
        // Removing the Software key drops the values an earlier test stored, so reads fall back to
        // their defaults. The profile is selected again once the key is gone.
        reg::DeleteKey(reg::Hive::CurrentUser, "Software");
        UseTerminalProfile();
    }
    // The frame's command handler captures the fixture and appends to its vector, so a frame must
    // not outlive the fixture. Frames held in local variables of a test body meet this.
    std::unique_ptr<CMainFrame> MakeFrame(int busyTimerMs = 10000) {
        CMainFrame::Options o;
        o.busyTimerMs = busyTimerMs;
        return std::make_unique<CMainFrame>(o, [this](int id) { commands.push_back(id); });
    }
    std::vector<int> commands;
};

TEST_F(FrameTest, ErrorBarShowsTheListAfter32782AndKeepsItsLimit) {
    auto frame = MakeFrame();
    frame->show();
    // This list is shared by the process and may already hold lines from another test. Adding
    // until the size is exactly 52 works from a shorter list, and from a longer one because the
    // overflow below cuts it back to 52.
    ErrorList& list = Errors();
    // Bring the process-wide list to 101 lines, then add the 102nd.
    while (list.Lines().size() != 52) list.AddErrorText("fill");
    // The 49 lines numbered 53 to 101 fill the list to its limit. The next one does not make it
    // 102 long: the list drops its oldest lines and keeps 52, with the new line last at index 51.
    for (int i = 53; i <= 101; ++i) list.AddErrorText("fill");
    ASSERT_EQ(list.Lines().size(), 101u);
    list.AddErrorText("newest");
    ASSERT_EQ(list.Lines().size(), 52u);

    ASSERT_TRUE(winmsg::PostCommand(frame->Handle(), winmsg::ID_MESSAGES_CHANGED));
    ASSERT_TRUE(WaitFor([&] { return frame->ErrorListBox()->count() == 52; }, 30000));
    EXPECT_EQ(frame->ErrorListBox()->item(51)->text(), "newest");

    // A notice without new lines updates only the status pane.
    frame->ErrorListBox()->addItem("marker");
    // The marker exists only in the list box, not in the error list. If the notice refilled the
    // box, the marker would vanish and the count would return to 52; 53 with the marker at index
    // 52 proves the rows were left alone.
    list.SetStatusText("Getting shelf display data for System...");
    winmsg::PostCommand(frame->Handle(), winmsg::ID_MESSAGES_CHANGED);
    ASSERT_TRUE(WaitFor([&] { return frame->MessagePane()->text() == "Getting shelf display data for System..."; }, 30000));
    EXPECT_EQ(frame->ErrorListBox()->count(), 53);
    EXPECT_EQ(frame->ErrorListBox()->item(52)->text(), "marker");
}

TEST_F(FrameTest, PostToAClosedFrameIsDropped) {
    auto frame = MakeFrame();
    // The handle and the link are taken while the frame lives, because both are used after it is
    // destroyed. The shared link survives the frame and must then report that there is no window.
    winmsg::WindowHandle handle = frame->Handle();
    auto link = frame->Link();
    frame.reset();
    EXPECT_FALSE(winmsg::PostCommand(handle, winmsg::ID_MESSAGES_CHANGED));
    EXPECT_EQ(link->MainWindow(), winmsg::kNoWindow);
    // Running the event loop here would deliver anything still queued for the destroyed frame.
    QCoreApplication::processEvents();
}

TEST_F(FrameTest, BusyGateHoldsWorkerPostsWhileTheUserWorksInAPage) {
    // The 10 s period, shortened; long enough that a loaded machine does not
    // open the gate between two of the commands below.
    auto frame = MakeFrame(400);
    frame->show();
    node::SetMainFrame(frame->Link());
    frame->Gate().OnPageCommand(true, false);  // a page field has the focus
    ASSERT_TRUE(frame->Link()->IsBusy());

    std::atomic<bool> posted{false};
    // The flag is set only after the post returns, so it shows whether the worker is still held.
    // The later check for release is an EXPECT, not an ASSERT: an early return would destroy a
    // thread that can still be joined, which ends the program.
    std::thread worker([&] {
        node::PostErrorText("held line");
        posted = true;
    });
    // Page commands keep coming: the gate stays shut across many periods.
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    // The 1500 ms span more than three gate periods of 400 ms. Each pass also runs the event loop,
    // so the gate's timer gets its chance to fire and the gate stays shut because of the commands
    // alone.
    while (std::chrono::steady_clock::now() < until) {
        frame->Gate().OnPageCommand(false, false);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(10);
    }
    EXPECT_FALSE(posted.load());
    // Quiet for two periods: the gate opens although the field keeps the focus.
    EXPECT_TRUE(WaitFor([&] { return posted.load(); }, 30000));
    worker.join();
    EXPECT_TRUE(frame->Gate().Editing());
    EXPECT_TRUE(frame->Gate().Stale());

    // A dragged bar holds regardless.
    frame->SetBarDragging(true);
    EXPECT_TRUE(frame->Link()->IsBusy());
    frame->SetBarDragging(false);
    EXPECT_FALSE(frame->Link()->IsBusy());
    // The node side keeps the link globally, so it is cleared before this frame goes away.
    node::SetMainFrame(nullptr);
}

TEST_F(FrameTest, WindowPlacementIsSavedAndRestoredMaximised) {
    {
        auto frame = MakeFrame();
        frame->show();
        frame->setGeometry(100, 120, 640, 480);
        QCoreApplication::processEvents();
        // The last four of the ten fields are edges, not a size: left 100, top 120, right 100 +
        // 640 = 740, bottom 120 + 480 = 600.
        EXPECT_EQ(reg::GetProfileString("Settings", "WindowPos", ""), "0,1,-1,-1,-1,-1,100,120,740,600");
        frame->showMaximized();
        ASSERT_TRUE(WaitFor([&] { return frame->isMaximized(); }, 30000));
        QCoreApplication::processEvents();
        auto p = ParseWindowPos(reg::GetProfileString("Settings", "WindowPos", ""));
        ASSERT_TRUE(p.has_value());
        EXPECT_EQ(p->showCmd, kSwShowMaximized);
        EXPECT_EQ(p->flags, kWpfRestoreToMaximized);
        frame->close();
    }
    {
        auto frame = MakeFrame();
        frame->show();
        EXPECT_TRUE(frame->isMaximized());
        // The normal rectangle must survive a session that ended maximised, or restoring the
        // window would have no earlier place to return to.
        EXPECT_EQ(frame->normalGeometry(), QRect(100, 120, 640, 480));
        frame->close();
    }
    // Nine fields: ignored, the frame opens in its default place.
    reg::WriteProfileString("Settings", "WindowPos", "0,1,-1,-1,-1,-1,100,120,740");
    auto frame = MakeFrame();
    EXPECT_FALSE(frame->isMaximized());
    EXPECT_NE(frame->geometry(), QRect(100, 120, 640, 480));
}

TEST_F(FrameTest, ErrorBarAndToolbarCommandsToggleTheirBars) {
    auto frame = MakeFrame();
    frame->show();
    QAction* errorBar = frame->Action(32798);
    ASSERT_TRUE(errorBar->isChecked());
    errorBar->trigger();
    EXPECT_FALSE(frame->ErrorListBox()->isVisible());
    EXPECT_FALSE(errorBar->isChecked());
    errorBar->trigger();
    EXPECT_TRUE(frame->ErrorListBox()->isVisible());
    // Commands of the application object reach its handler.
    frame->Action(57603)->trigger();
    frame->Action(32858)->trigger();
    EXPECT_EQ(commands, (std::vector<int>{57603, 32858}));
    frame->Action(57667)->trigger();  // greyed: nothing happens
    // Triggering a disabled QAction emits nothing, so the handler's record stays at the two
    // earlier commands.
    EXPECT_EQ(commands.size(), 2u);
}

TEST_F(FrameTest, ViewTicksFollowTheBarsHoweverTheyWereHidden) {
    auto frame = MakeFrame();
    frame->show();
    QAction* errorBar = frame->Action(cmd::ErrorBar);
    ASSERT_TRUE(errorBar->isChecked());
    // The error bar's own close box: unticked, and choosing it shows the bar again.
    frame->findChild<QDockWidget*>("ErrorBar")->close();
    EXPECT_FALSE(errorBar->isChecked());
    errorBar->trigger();
    EXPECT_TRUE(frame->ErrorListBox()->isVisible());
    EXPECT_TRUE(errorBar->isChecked());

    // A bar hidden without a command is unticked when the menu opens.
    QMenu* view = nullptr;
    for (QAction* a : frame->menuBar()->actions())
        if (a->text() == "&View") view = a->menu();
    ASSERT_NE(view, nullptr);
    frame->statusBar()->hide();
    // The signal is emitted directly, so the ticks are refreshed as for an opening menu without a
    // popup taking over the event loop.
    emit view->aboutToShow();
    EXPECT_FALSE(frame->Action(cmd::StatusBar)->isChecked());
}

TEST_F(FrameTest, TitleNamesTheActiveWindowAndArrangeIconsLinesUpOnlyTheMinimisedOnes) {
    auto frame = MakeFrame();
    frame->resize(900, 700);
    frame->show();
    QMdiArea* mdi = frame->MdiArea();
    auto open = [&](const char* title) {
        QMdiSubWindow* w = mdi->addSubWindow(new QWidget);
        w->setWindowTitle(title);
        w->resize(300, 200);
        w->show();
        mdi->setActiveSubWindow(w);
        return w;
    };
    QMdiSubWindow* port = open("LCS1 SDSL Slot4 Port1");
    EXPECT_EQ(frame->windowTitle().toStdString(), "Pelm Application - LCS1 SDSL Slot4 Port1");
    port->setWindowTitle("LCS1 SDSL Slot4 Port2");
    EXPECT_EQ(frame->windowTitle().toStdString(), "Pelm Application - LCS1 SDSL Slot4 Port2");
    // Maximised, the window's title goes in brackets, once.
    port->showMaximized();
    EXPECT_EQ(frame->windowTitle().toStdString(), "Pelm Application - [LCS1 SDSL Slot4 Port2]");
    port->showNormal();
    EXPECT_EQ(frame->windowTitle().toStdString(), "Pelm Application - LCS1 SDSL Slot4 Port2");

    QMdiSubWindow* shelf = open("LCS1");
    QMdiSubWindow* card = open("LCS1 SDSL Slot4");
    EXPECT_EQ(frame->windowTitle().toStdString(), "Pelm Application - LCS1 SDSL Slot4");
    // Moving the window off the origin before its geometry is recorded makes a wrong rearrangement
    // of this normal window visible.
    port->move(40, 30);
    const QRect normal = port->geometry();
    shelf->showMinimized();
    card->showMinimized();
    frame->Action(cmd::ArrangeIcons)->trigger();
    EXPECT_EQ(port->geometry(), normal);
    const int bottom = mdi->viewport()->height();
    // QRect::bottom() is top + height - 1, so one is added to compare it with the viewport's
    // height.
    EXPECT_EQ(shelf->geometry().bottom() + 1, bottom);
    EXPECT_EQ(card->geometry().bottom() + 1, bottom);
    EXPECT_EQ(shelf->x(), 0);
    // The icons stand side by side from the left edge: the second begins where the first one's
    // width ends.
    EXPECT_EQ(card->x(), shelf->width());

    mdi->closeAllSubWindows();
    EXPECT_EQ(frame->windowTitle().toStdString(), "Pelm Application");
}

TEST_F(FrameTest, LockPanesStayEmptyWhereThePlatformDoesNotTellTheLocks) {
    auto frame = MakeFrame();
    frame->show();
    for (QLabel* pane : frame->statusBar()->findChildren<QLabel*>())
        for (const char* text : {"CAP", "NUM", "SCRL"}) EXPECT_NE(pane->text().toStdString(), text);
}

// Drops the key events of the X connection, as if the keys went to another
// program's window: only the server's own notifications can tell the locks.
class KeysElsewhere final : public QAbstractNativeEventFilter {
public:
    KeysElsewhere() { QCoreApplication::instance()->installNativeEventFilter(this); }
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t") return false;
        // The first byte of an X event is its type, with the top bit set on events sent by another
        // client. Masking that bit makes 130 count as 2, so synthetic key presses are dropped too.
        const unsigned code = *static_cast<const unsigned char*>(message) & 0x7f;
        return code == 2 || code == 3;  // the core protocol's KeyPress and KeyRelease
    }
};

// The timer events that reach the frame or anything in it.
class FrameTimers final : public QObject {
public:
    // Installed on the application object, the filter sees events before their receivers do,
    // including those for children created later.
    explicit FrameTimers(QObject* frame) : m_frame(frame) { qApp->installEventFilter(this); }
    // The walk up the parents tells whether the receiver is the frame or lies inside it. Returning
    // false lets every event go on, so watching changes nothing.
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::Timer)
            for (QObject* o = watched; o; o = o->parent())
                if (o == m_frame) {
                    fired << QString::fromLatin1(watched->metaObject()->className());
                    break;
                }
        return false;
    }
    QStringList fired;

private:
    QObject* m_frame;
};

TEST_F(FrameTest, CapsLockPaneFollowsTheKeyOnTheDesktop) {
    if (const std::string why = testsupport::WhyNotOnTheDesktop("shell_frame_desktop entry"); !why.empty()) GTEST_SKIP() << why;
    auto frame = MakeFrame(3600 * 1000);  // the busy-gate timer stays quiet
    frame->show();
    // The keyboard's state is the server's: it does not matter which window
    // has the focus, and nothing in the frame looks again by itself.
    KeysElsewhere keys;
    QLabel* caps = frame->Indicator(0);
    // The test needs Caps Lock off at the start. It presses the key twice, so a full run leaves
    // the lock as it was found.
    ASSERT_TRUE(caps->text().isEmpty());
    ASSERT_TRUE(testsupport::XdotoolSucceeds("key Caps_Lock"));
    EXPECT_TRUE(WaitFor([&] { return caps->text() == "CAP"; }, 30000));
    // Shown and settled, the frame has nothing left to time.
    FrameTimers timers(frame.get());
    ASSERT_TRUE(testsupport::XdotoolSucceeds("key Caps_Lock"));
    EXPECT_TRUE(WaitFor([&] { return caps->text().isEmpty(); }, 30000));
    // The pane changed while key events were dropped and no timer fired in the frame, so the
    // change came from the server's notification and not from polling. The class names in the
    // message point to whichever object started a timer.
    EXPECT_TRUE(timers.fired.isEmpty()) << timers.fired.join(", ").toStdString();
}

TEST_F(FrameTest, WaitDialogEndsOnlyAfterTheLoadAndAHundredTicks) {
    // The load ended before the dialog existed: it still ends, after its ticks.
    auto report = std::make_shared<StartupReport>();
    report->SetFirstLoadDone();
    // The tick count is static and shared by all wait dialogs, so it is reset before each one.
    CStartupWaitDlg::ResetTicks();
    {
        CStartupWaitDlg dialog(report, 1);
        EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    }
    // With the load already done, the dialog accepts on the first tick past one hundred.
    EXPECT_EQ(CStartupWaitDlg::Ticks(), 101);

    // Escape does not end it; the load ending later does.
    auto later = std::make_shared<StartupReport>();
    CStartupWaitDlg::ResetTicks();
    CStartupWaitDlg dialog(later, 1);
    // If this reject took effect, exec() would return Rejected after about 50 ms, failing both the
    // result check and the time check below.
    QTimer::singleShot(50, &dialog, [&] { dialog.reject(); });
    QTimer::singleShot(600, &dialog, [&] { later->SetFirstLoadDone(); });
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    // The load ends at 600 ms; the bound of 550 leaves 50 ms for timer inaccuracy.
    EXPECT_GE(clock.elapsed(), 550);
}

// The base set-up must run first: it clears the profile, so the settings loaded into the
// application here are the defaults that the dialog tests expect.
class OptionsTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        app = std::make_unique<CPelmApp>(QStringList{"PelmTerminal"});
        app->Settings() = LoadSettings();
    }
    std::unique_ptr<CPelmApp> app;
};

// The cast is unchecked, so the id must belong to a line edit of that dialog.
QLineEdit* Edit(QDialog* d, int id) { return static_cast<QLineEdit*>(FindControl(d, id)); }

TEST_F(OptionsTest, RangeMessagesKeepTheDialogOpenAndOnlyTheTimeoutNoticeShows) {
    BoxRecorder boxes;
    bool stayedOpen = false;
    // The handler is registered before OnOptions(), which does not return until the dialog closes.
    // Each accept() but the last meets one bad value, and that value is corrected before the next
    // try, so each refusal adds exactly one message.
    OnNextModal([&](QDialog* d) {
        EXPECT_EQ(Edit(d, 1051)->text(), "4");
        EXPECT_EQ(static_cast<QSpinBox*>(FindControl(d, 1307))->value(), 5);
        EXPECT_TRUE(static_cast<QCheckBox*>(FindControl(d, 1102))->isChecked());
        Edit(d, 1051)->setText("0");
        d->accept();
        Edit(d, 1051)->setText("7");
        Edit(d, 1052)->setText("-1");
        d->accept();
        Edit(d, 1052)->setText("0");
        Edit(d, 1338)->setText("x");
        d->accept();
        Edit(d, 1338)->setText("-3");
        d->accept();
        // Four refused accepts have passed by now, and the dialog must still be on screen.
        stayedOpen = d->isVisible();
        Edit(d, 1338)->setText("5");
        static_cast<QCheckBox*>(FindControl(d, 1105))->setChecked(false);
        d->accept();
    });
    app->OnOptions();
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(boxes.Texts(), (std::vector<std::string>{
                                 "Timeout interval must be greater than 0.",
                                 "Polling interval must be positive (use 0 to specify no polling).",
                                 "Please enter an integer.",
                                 "Retry Count must be positive.",
                                 "Korvane must be restarted before the new Timeout Interval and/or Retry Count will take effect.\n",
                             }));
    // The default of -1 lies outside the values entered, so a value that was never written cannot
    // pass for a stored one.
    EXPECT_EQ(reg::GetProfileInt(kOptions, "Timeout", -1), 7);
    EXPECT_EQ(reg::GetProfileInt(kOptions, "PollingInterval", -1), 0);
    EXPECT_EQ(reg::GetProfileInt(kOptions, "RetryCount", -1), 5);
    EXPECT_EQ(reg::GetProfileInt(kOptions, "MIYellow", -1), 0);
    EXPECT_EQ(app->Settings().pollingInterval, 0);
    EXPECT_EQ(node::GetRequestSettings().pollingIntervalSeconds, 0);  // takes effect at once
}

TEST_F(OptionsTest, FewerRememberedAddressesDeleteTheSurplusAndCancelWritesNothing) {
    const char* stored[] = {"A", "B", "C", "D", "E"};
    // The index counts from 0 while the stored names count from 1: index 4 is IP5, which holds
    // "E".
    for (int i = 0; i < 5; ++i) reg::WriteProfileString(kOptions, AddressValueName(i), stored[i]);
    BoxRecorder boxes;
    OnNextModal([](QDialog* d) {
        static_cast<QSpinBox*>(FindControl(d, 1307))->setValue(2);
        d->reject();
    });
    app->OnOptions();
    EXPECT_EQ(reg::GetProfileString(kOptions, "IP5", ""), "E");
    // Reading back the default shows that cancelling did not write the changed count.
    EXPECT_EQ(reg::GetProfileInt(kOptions, "NumIP", -1), -1);

    OnNextModal([](QDialog* d) {
        static_cast<QSpinBox*>(FindControl(d, 1307))->setValue(2);
        d->accept();
    });
    app->OnOptions();
    // Unlike a new timeout, a changed address count brings up no restart notice.
    EXPECT_TRUE(boxes.Texts().empty());
    EXPECT_EQ(reg::GetProfileInt(kOptions, "NumIP", -1), 2);
    std::vector<std::string> left;
    // Reading with "-" as the default tells a deleted value from one stored empty. With a count of
    // 2, indexes 0 and 1 stay and 2 to 4 are gone.
    for (int i = 0; i < 5; ++i) left.push_back(reg::GetProfileString(kOptions, AddressValueName(i), "-"));
    EXPECT_EQ(left, (std::vector<std::string>{"A", "B", "-", "-", "-"}));
}

TEST_F(OptionsTest, AboutBoxShowsTitleAndVersion) {
    QStringList texts;
    OnNextModal([&](QDialog* d) {
        // The labels are only collected here and are compared after the dialog has closed, so the
        // check does not depend on their order or on other labels.
        for (auto* label : d->findChildren<QLabel*>()) texts << label->text();
        EXPECT_EQ(d->windowTitle(), "About application");
        d->accept();
    });
    app->OnAppAbout();
    EXPECT_TRUE(texts.contains("K71q Pelm Terminal"));
    EXPECT_TRUE(texts.contains("Version 5.01 (Build 5-016)"));
}

}  // namespace
}  // namespace k71q::shell

int main(int argc, char** argv) {
    // A desktop run talks to its own X server.
    if (const char* display = std::getenv("K71Q_DESKTOP_DISPLAY")) {
        // Both variables must be set before the application object is created, since Qt chooses
        // its platform plugin and connects to the display at that point. The last argument, 1,
        // replaces values already in the environment.
        setenv("DISPLAY", display, 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
    }
    ::testing::InitGoogleTest(&argc, argv);
    k71q::testsupport::TestApp::Get();
    int rc = RUN_ALL_TESTS();
    // The application object is taken down explicitly after the last test, before main returns and
    // static objects are destroyed.
    k71q::testsupport::TestApp::Destroy();
    return rc;
}
