// The terminal against k71q-sim: start-up refusals, the wait dialog, the
// Connection Dialog, the serial start, Save and the save on exit.
#include <gtest/gtest.h>

#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QMdiArea>
#include <QtWidgets/QMdiSubWindow>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>

#include <sys/stat.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "testsupport/qt/TerminalTestSupport.h"
#include "testsupport/SimProcess.h"
#include "node/SnmpRequests.h"
#include "node/SnmpThread.h"
#include "platform/dialup/FakeDialUpProvider.h"
#include "platform/registry/Registry.h"
#include "shell/Dialogs.h"
#include "shell/MainFrame.h"
#include "shell/PelmApp.h"
#include "shell/SingleInstance.h"

namespace k71q::shell {
namespace {
namespace reg = k71q::registry;
using testsupport::BoxRecorder;
using testsupport::OnNextModal;
using testsupport::TestApp;

// Runs the whole terminal inside the test process against a simulated node in a process of its
// own. A test prepares the profile and machine keys, starts the simulator, builds the application
// with MakeApp and calls InitInstance, and many go on to ExitInstance. Results are judged from
// outside: the message boxes recorded, the requests in the simulator's log, the profile values and
// the node module's process-wide state. The simulator has to run before MakeApp, which takes its
// port, and a BoxRecorder has to exist before the application shows a box.
constexpr const char* kSaveOid = "1.3.6.1.4.1.1713.1.1.1.1.9.0";
constexpr const char* kVersionOid = "1.3.6.1.4.1.1713.1.1.1.1.16.0";
constexpr const char* kSysNameOid = "1.3.6.1.2.1.1.5.0";

void WriteMachineKeys(bool snmp, bool slot, bool ras) {
    // Both trees are removed first, so a key created for an earlier case cannot satisfy a check
    // that should now fail. The keys are created without values, as their presence alone decides.
    reg::DeleteKey(reg::Hive::LocalMachine, "SYSTEM");
    reg::DeleteKey(reg::Hive::LocalMachine, "SOFTWARE");
    reg::RegistryKey key;
    if (snmp) {
        ASSERT_EQ(key.Create(reg::Hive::LocalMachine, kSnmpServiceKey), reg::kSuccess);
    }
    if (slot) {
        ASSERT_EQ(key.Create(reg::Hive::LocalMachine, kSlotControlKey), reg::kSuccess);
    }
    if (ras) {
        ASSERT_EQ(key.Create(reg::Hive::LocalMachine, kRasPppKey), reg::kSuccess);
    }
}

// The request thread has handled every refresh and SET queued so far.
bool ThreadIdle() {
    node::CSNMPThread* thread = node::GetSnmpThread();
    // Without a request thread the answer is false, so a wait on this runs into its limit instead
    // of passing for a terminal that never started.
    return thread && thread->RefreshQueueLength() == 0 && thread->SetQueueLength() == 0;
}

class TerminalTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Qt needs the application object before any widget is created, and CPelmApp creates
        // dialogs and a frame.
        TestApp::Get();
        k71q::testsupport::WriteNodeTestProfile();
        // With the warning off, a Save command goes straight out; the test of the warning switches
        // it on for itself.
        reg::WriteProfileInt(kOptions, "ShowSaveWarning", 0);
        WriteMachineKeys(true, true, true);
        // The tick count is static and survives from one start to the next, so it must be reset
        // for the checks on how long the dialog ran.
        CStartupWaitDlg::ResetTicks();
    }

    void StartSim(std::vector<std::string> scenarios = {}) {
        std::vector<std::string> args;
        for (const auto& s : scenarios) {
            args.push_back("--scenario");
            args.push_back(testsupport::ScenarioDir() + "/" + s);
        }
        std::string error;
        ASSERT_TRUE(sim.Start(args, error)) << error;
    }

    std::unique_ptr<CPelmApp> MakeApp(QStringList args = {"PelmTerminal"}) {
        // The port is read here, so the simulator must already be running, and a simulator that
        // was stopped and started again needs a new application.
        AppSeams seams = testsupport::NodeSeams(sim.SnmpPort());
        // The provider factory is handed over at this point; a test that dials has to set dialUp
        // before it calls MakeApp.
        seams.dialUp = dialUp;
        // The simulated node answers on loopback, where LoopbackLink puts the dialled peer.
        seams.usablePeer = [](const std::string& address) { return address == "127.0.0.1"; };
        return std::make_unique<CPelmApp>(args, seams);
    }

    // As a fixture member the simulator outlives the application, which is a local of the test
    // body, so the node can still answer while the terminal shuts down.
    testsupport::SimProcess sim;
    // Empty for the Ethernet tests. The factories set by the serial tests refer to providers that
    // are locals of the test, so an application must not dial after those have gone.
    std::function<std::unique_ptr<dialup::DialUpProvider>()> dialUp;
};

TEST_F(TerminalTest, MissingMachineKeysRefuseWithTheirMessages) {
    StartSim();
    struct Case {
        bool snmp, slot, ras;
        int useEthernet;
        const char* message;
    } cases[] = {
        {false, true, true, 1, "SNMP Services are not turned on, please refer to the installation guide."},
        {true, false, true, 1,
         "A file was not installed correctly, application will not run until it is reinstalled."},
        {true, true, false, 0,
         "Remote Access Services are not turned on, please refer to the installation guide."},
    };
    // Each case leaves out exactly one key. The third also switches to a serial start, because the
    // dial-up key is looked at only then.
    for (const auto& c : cases) {
        WriteMachineKeys(c.snmp, c.slot, c.ras);
        reg::WriteProfileInt(kOptions, "UseEthernet", c.useEthernet);
        BoxRecorder boxes;
        auto app = MakeApp();
        EXPECT_FALSE(app->InitInstance());
        EXPECT_EQ(boxes.Texts(), std::vector<std::string>{c.message});
        EXPECT_EQ(node::GetSnmpThread(), nullptr) << "no request thread before the checks pass";
    }
    // An Ethernet start never looks at the dial-up key.
    WriteMachineKeys(true, true, false);
    reg::WriteProfileInt(kOptions, "UseEthernet", 1);
    BoxRecorder boxes;
    auto app = MakeApp();
    // The same missing key that stopped the third case is now ignored, since this start uses
    // Ethernet.
    EXPECT_TRUE(app->InitInstance());
    EXPECT_TRUE(boxes.Texts().empty());
}

TEST_F(TerminalTest, NodesThatCannotBeServedAreRefusedAfterTheWaitDialog) {
    struct Case {
        const char* scenario;
        const char* message;
    } cases[] = {
        {"silent.scn", "Failed to get system version. System is either busy or was not found."},
        {"version-3.5.scn", "An earlier version of this application is required to communicate with this system."},
    };
    for (const auto& c : cases) {
        // The simulator takes its scenario at start, so each case needs a new process, and MakeApp
        // below then picks up the new port.
        sim.Stop();
        StartSim({c.scenario});
        CStartupWaitDlg::ResetTicks();
        BoxRecorder boxes;
        auto app = MakeApp();
        EXPECT_FALSE(app->InitInstance()) << c.scenario;
        EXPECT_EQ(boxes.Texts(), std::vector<std::string>{c.message});
        // The refusal comes only after the wait dialog has run its full course of ticks, whether
        // the node stays silent or answers with a version that is refused.
        EXPECT_GE(CStartupWaitDlg::Ticks(), 101);
        EXPECT_EQ(app->MainFrame(), nullptr);
    }
    // The silent node was asked five times.
    EXPECT_EQ(node::GetMibVersion(), 300);
}

TEST_F(TerminalTest, SilentNodeIsAskedFiveTimes) {
    StartSim({"silent.scn"});
    BoxRecorder boxes;
    auto app = MakeApp();
    EXPECT_FALSE(app->InitInstance());
    // The simulator logs a request even when its scenario leaves it unanswered, so the log gives
    // the number of attempts.
    EXPECT_EQ(sim.LogLines("get", kVersionOid).size(), 5u);
    // The report keeps its own wording, which differs from the text shown in the message box for
    // the same failure.
    EXPECT_EQ(app->Report()->StartupError(), "Failed to get system version, either system not found or busy.");
}

TEST_F(TerminalTest, AnsweringNodeStartsTheFrameWithMenu128) {
    StartSim();
    BoxRecorder boxes;
    auto app = MakeApp();
    ASSERT_TRUE(app->InitInstance());
    EXPECT_TRUE(boxes.Texts().empty());
    EXPECT_GE(CStartupWaitDlg::Ticks(), 101);  // even though the node answered at once
    EXPECT_EQ(node::GetMibVersion(), 600);
    CMainFrame* frame = app->MainFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->isVisible());
    EXPECT_TRUE(app->Started());
    EXPECT_EQ(node::GetMainFrame(), frame->Link());
    // Without object windows the frame carries menu 128.
    frame->MdiArea()->closeAllSubWindows();
    // Windows opened during the start would keep menu 129 in place, so the test closes them and
    // waits until the list is really empty before it looks at the menu.
    ASSERT_TRUE(testsupport::WaitFor([&] { return frame->MdiArea()->subWindowList().isEmpty(); }, 30000));
    // The menu is brought up to date by a direct call, so the checks do not depend on when the
    // event loop would do it.
    frame->UpdateMenus();
    EXPECT_EQ(frame->CurrentMenu(), 128);

    struct Item {
        int id;
        const char* caption;
        bool enabled;
    } items[] = {
        {57603, "&Save\tCtrl+S", true},         {57664, "&About application...", true},
        {32858, "Refresh A&ll", true},          {32786, "&Options...", true},
        {57600, "&New\tCtrl+N", false},         {57601, "&Open Again\tCtrl+O", false},
        {32771, "&Show Connections...", true},  {32852, "&Active Alarms", true},
        {32815, "LCS1&0", true},                {32816, "&LCS11", true},
        {32817, "L&CS12", true},                {32861, "&Event Viewer", true},
        {32828, "&Backup", true},               {57667, "&Help Topics", false},
        {32835, "&Next", false},
    };
    // Captions are compared with their mnemonic marks and the shortcut text after the tab, so a
    // changed accelerator shows up here too. Entries such as Next stay present but disabled while
    // no object window is open.
    for (const auto& item : items) {
        QAction* a = frame->Action(item.id);
        ASSERT_NE(a, nullptr) << item.id;
        EXPECT_EQ(a->text().toStdString(), item.caption);
        EXPECT_EQ(a->isEnabled(), item.enabled) << item.id;
    }
    EXPECT_EQ(frame->Action(57603)->shortcut(), QKeySequence("Ctrl+S"));
    // The shortcut belongs to the action even in menu 128, where the caption is just "&Next"; the
    // caption gains its shortcut text only in menu 129, as checked below.
    EXPECT_EQ(frame->Action(32835)->shortcut(), QKeySequence("Ctrl+Right"));

    // An object window switches to menu 129 with the window commands.
    frame->MdiArea()->addSubWindow(new QWidget)->show();
    frame->UpdateMenus();
    EXPECT_EQ(frame->CurrentMenu(), 129);
    EXPECT_EQ(frame->Action(32835)->text().toStdString(), "&Next\tCtrl+Right");
    frame->Action(32801)->trigger();  // Close All
    QCoreApplication::processEvents();
    EXPECT_TRUE(frame->MdiArea()->subWindowList().isEmpty());
}

TEST_F(TerminalTest, StartupErrorAndWorkerTextsReachTheErrorBar) {
    StartSim();
    BoxRecorder boxes;
    auto app = MakeApp();
    ASSERT_TRUE(app->InitInstance());
    CMainFrame* frame = app->MainFrame();
    // A worker's line goes through the gate and the posted 32782.
    std::thread worker([] { node::PostErrorText("from the request thread"); });
    // Joining here blocks the GUI thread, so PostErrorText must return without waiting for that
    // thread. The line can appear only later, once the wait below lets events through.
    worker.join();
    // The start may have left lines of its own in the list, so only the last one is compared, and
    // only after checking that the list is not empty.
    ASSERT_TRUE(testsupport::WaitFor([&] {
        auto* list = frame->ErrorListBox();
        return list->count() > 0 && list->item(list->count() - 1)->text() == "from the request thread";
    }, 30000));
    node::PostStatusText("Ready");
    ASSERT_TRUE(testsupport::WaitFor([&] { return frame->MessagePane()->text() == "Ready"; }, 30000));
}

TEST_F(TerminalTest, SaveSendsTheSaveCommandAndClearsTheFlagOnlyOnSuccess) {
    StartSim();
    BoxRecorder boxes;
    auto app = MakeApp();
    ASSERT_TRUE(app->InitInstance());
    node::SetUnsavedChanges(true);

    // Every attempt of the first save goes unanswered; the request has ended
    // when the time-out marker is set.
    sim.Control(std::string("fault drop prefix=") + kSaveOid);
    // A read that timed out on a loaded machine may have set the marker already.
    node::ResetNotRespondingMarker();
    app->MainFrame()->Action(57603)->trigger();
    // All three conditions are needed: the marker shows that a request timed out, the log shows
    // that the save really reached the node, and the empty queue shows that no save is still
    // waiting.
    ASSERT_TRUE(testsupport::WaitFor([&] {
        return node::GetNotRespondingMarker() == 40 && !sim.LogLines("set", kSaveOid).empty() &&
               node::GetSnmpThread()->SetQueueLength() == 0;
    }, 30000));
    EXPECT_TRUE(node::HasUnsavedChanges()) << "an unanswered save keeps the flag";
    // The number of attempts is kept instead of assumed, and the later checks count from it: one
    // more after the save that succeeds, and still one more after the save that is declined.
    const std::size_t unanswered = sim.LogLines("set", kSaveOid).size();
    EXPECT_GE(unanswered, 1u);

    sim.Control("fault clear");
    app->MainFrame()->Action(57603)->trigger();
    // The flag is cleared by the reply, not by the menu command, so the test has to wait for it.
    ASSERT_TRUE(testsupport::WaitFor([] { return !node::HasUnsavedChanges(); }, 30000));
    EXPECT_EQ(sim.LogLines("set", kSaveOid).size(), unanswered + 1);
    EXPECT_TRUE(boxes.Texts().empty()) << "ShowSaveWarning 0 asks nothing";

    // With the warning on, No sends nothing.
    app->Settings().showSaveWarning = 1;
    // The answer must be queued before the trigger, because the box is shown and answered while
    // the action runs.
    boxes.Answer(kIdNo);
    app->MainFrame()->Action(57603)->trigger();
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{
                                 "This operation may take several minutes.  Would you like to continue?"});
    // To show that nothing was sent, the test first lets outstanding requests finish; counting
    // straight away would pass even if a save were still on its way.
    ASSERT_TRUE(testsupport::SettleRequests(sim));
    EXPECT_EQ(sim.LogLines("set", kSaveOid).size(), unanswered + 1);
}

TEST_F(TerminalTest, RefreshAllClearsTheEditingFlagAndRereadsThePolledObjects) {
    StartSim();
    BoxRecorder boxes;
    auto app = MakeApp();  // polling every 300 s: only a forced refresh reads again
    ASSERT_TRUE(app->InitInstance());
    // The node re-reads its own values only while a window shows it.
    app->NodeObject()->BeginDisplay();
    node::GetSnmpThread()->RegisterPoll(app->NodeObject().get());
    // Reads from the start must be over before the log is cleared, or a late one would be counted
    // as the forced refresh.
    ASSERT_TRUE(testsupport::SettleRequests(sim));
    sim.Control("clear-log");
    // Marks a field as focused, the state that makes the gate busy; Refresh All has to end it, and
    // does so before trigger returns.
    app->MainFrame()->Gate().OnPageCommand(true, false);
    app->MainFrame()->Action(32858)->trigger();
    EXPECT_FALSE(app->MainFrame()->Gate().Editing());
    // An EXPECT and not an ASSERT, so that the clean-up below still runs when the read does not
    // come.
    EXPECT_TRUE(testsupport::WaitFor([&] { return sim.LogLines("get", kSysNameOid).size() == 1; }, 30000));
    // The request thread was given a plain pointer, so the object is taken off the poll list
    // before the application that holds it is destroyed.
    node::GetSnmpThread()->UnregisterPoll(app->NodeObject().get());
    app->NodeObject()->EndDisplay();
}

TEST_F(TerminalTest, SaveOfferedOnExitReachesTheNodeBeforeTheThreadsStop) {
    StartSim();
    {
        BoxRecorder boxes;
        auto app = MakeApp();
        ASSERT_TRUE(app->InitInstance());
        // The exit waits for the queued save only, not for reads still under way.
        ASSERT_TRUE(testsupport::WaitFor(ThreadIdle, 30000));
        node::SetUnsavedChanges(true);
        // One call covers the whole sequence: ask, queue the save, wait for its reply and stop the
        // request thread. Everything checked below therefore has to be true as soon as it returns.
        app->ExitInstance();
        EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"Would you like the system to save its current configuration?"});
        EXPECT_EQ(sim.LogLines("set", kSaveOid).size(), 1u);
        EXPECT_FALSE(node::HasUnsavedChanges());
        EXPECT_EQ(node::GetSnmpThread(), nullptr);
    }
    sim.Control("clear-log");
    {
        // The node drops the save: the failure is shown and the program still ends.
        sim.Control(std::string("fault drop prefix=") + kSaveOid);
        // The simulator keeps running between the blocks, so its faults and log carry over to each
        // new application. Only the save is dropped here, and the start still gets its answers.
        BoxRecorder boxes;
        auto app = MakeApp();
        ASSERT_TRUE(app->InitInstance());
        ASSERT_TRUE(testsupport::WaitFor(ThreadIdle, 30000));
        node::SetUnsavedChanges(true);
        // A page field kept the focus until the end: its error line must not hold the exit.
        app->MainFrame()->Gate().OnPageCommand(true, false);
        app->ExitInstance();
        // The second box reports the lost save, and it appears although the page field still
        // counts as focused.
        EXPECT_EQ(boxes.Texts(), (std::vector<std::string>{"Would you like the system to save its current configuration?",
                                                           text::kSaveFailed}));
        EXPECT_EQ(sim.LogLines("set", kSaveOid).size(), 1u);
        EXPECT_EQ(node::GetSnmpThread(), nullptr);
    }
    {
        // A read under way when the save is queued holds the queue for up to a
        // whole time-out: the exit waits for it as well as for the save.
        sim.Control("fault clear");
        sim.Control("clear-log");
        // The longer time-out makes the two waits add up. The dropped read holds the queue for up
        // to 5 s, and then the save's reply takes 2.5 s, which is still within its own time-out.
        // The exit may thus need about 7.5 s, so waiting for a single time-out of 5 s would lose
        // the save.
        reg::WriteProfileInt(kOptions, "Timeout", 5);
        BoxRecorder boxes;
        auto app = MakeApp();
        ASSERT_TRUE(app->InitInstance());
        ASSERT_TRUE(testsupport::WaitFor(ThreadIdle, 30000));
        // The log is cleared once the start's reads are done, so that the single read awaited
        // below can only be the queued refresh.
        sim.Control("clear-log");
        // With count=1 just the next read of this object is dropped.
        sim.Control(std::string("fault drop prefix=") + kSysNameOid + " count=1");
        sim.Control(std::string("fault delay 2500 prefix=") + kSaveOid);
        app->NodeObject()->QueueRefresh();
        // The save may be queued only when the read has reached the node; otherwise the save might
        // go out first and the case would not be tested.
        ASSERT_TRUE(testsupport::WaitFor([&] { return sim.LogLines("get", kSysNameOid).size() == 1; }, 30000));
        node::SetUnsavedChanges(true);
        app->ExitInstance();
        EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"Would you like the system to save its current configuration?"});
        EXPECT_EQ(sim.LogLines("set", kSaveOid).size(), 1u);
        EXPECT_FALSE(node::HasUnsavedChanges());
        // Puts the short time-out back for the applications started in the blocks below.
        reg::WriteProfileInt(kOptions, "Timeout", 1);
    }
    {
        // No: nothing is sent; ShowSaveOption 0: nothing is asked.
        sim.Control("fault clear");
        sim.Control("clear-log");
        BoxRecorder boxes;
        boxes.Answer(kIdNo);
        auto app = MakeApp();
        ASSERT_TRUE(app->InitInstance());
        node::SetUnsavedChanges(true);
        app->ExitInstance();
        EXPECT_EQ(boxes.Texts().size(), 1u);
        EXPECT_TRUE(sim.LogLines("set", kSaveOid).empty());
    }
    {
        reg::WriteProfileInt(kOptions, "ShowSaveOption", 0);
        BoxRecorder boxes;
        auto app = MakeApp();
        ASSERT_TRUE(app->InitInstance());
        node::SetUnsavedChanges(true);
        app->ExitInstance();
        EXPECT_TRUE(boxes.Texts().empty());
    }
}

TEST_F(TerminalTest, RefusedUserHiveIsShownBeforeTheConnectionDialog) {
    StartSim();
    const char* saved = std::getenv("K71Q_USER_REGISTRY");
    // The text is copied at once, because the pointer from getenv may no longer be valid after
    // setenv changes the variable.
    const std::string original = saved ? saved : "";
    ASSERT_FALSE(original.empty());
    const std::string bad = original + ".bad";
    const std::string fifo = original + ".fifo";
    {
        std::FILE* f = std::fopen(bad.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs("REGEDIT4\n[HKEY_CURRENT_USER\\Software]\nnot a value line\n", f);
        std::fclose(f);
    }
    // Opening a FIFO for reading normally blocks until someone writes to it. The loader has to
    // look at the file type first, or this case would hang instead of giving its reason.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::string path;
        const char* reason;
    } cases[] = {{bad, "line 3"}, {fifo, "not a regular file"}};
    for (const auto& c : cases) {
        ::setenv("K71Q_USER_REGISTRY", c.path.c_str(), 1);
        BoxRecorder boxes;
        auto app = MakeApp();
        // A refused hive gives the defaults, which show the Connection Dialog.
        std::size_t boxesBeforeDialog = 0;
        bool dialogShown = false;
        // The handler runs inside InitInstance, while the dialog is open. Counting the boxes at
        // that moment proves the order: one box already shown means the refusal came before the
        // dialog.
        OnNextModal([&](QDialog* d) {
            dialogShown = true;
            boxesBeforeDialog = boxes.Texts().size();
            d->reject();
        });
        // The start fails because the handler cancels the dialog; the refused hive by itself only
        // leads to the defaults.
        EXPECT_FALSE(app->InitInstance());
        EXPECT_TRUE(dialogShown) << c.path;
        EXPECT_EQ(boxesBeforeDialog, 1u) << c.path;
        auto texts = boxes.Texts();
        ASSERT_EQ(texts.size(), 1u) << c.path;
        // A result of 0 means that the text begins with the fixed message; the path and the reason
        // are looked for anywhere in it.
        EXPECT_EQ(texts[0].rfind(text::kHiveRefused, 0), 0u) << texts[0];
        EXPECT_NE(texts[0].find(c.path), std::string::npos) << texts[0];
        EXPECT_NE(texts[0].find(c.reason), std::string::npos) << texts[0];
    }
    ::setenv("K71Q_USER_REGISTRY", original.c_str(), 1);
    ::unlink(fifo.c_str());
}

TEST_F(TerminalTest, ConnectionDialogCancelEndsSilentlyAndOkRemembersTheAddress) {
    StartSim();
    reg::WriteProfileInt(kOptions, "ShowInitDialog", 1);
    // A serial setting makes the dialog open with its address box disabled, which the second block
    // checks before it chooses Ethernet.
    reg::WriteProfileInt(kOptions, "UseEthernet", 0);
    const char* stored[] = {"A", "B", "127.0.0.1", "D", "E"};
    for (int i = 0; i < 5; ++i) reg::WriteProfileString(kOptions, AddressValueName(i), stored[i]);
    {
        BoxRecorder boxes;
        auto app = MakeApp();
        OnNextModal([](QDialog* d) { d->reject(); });
        // Cancel ends the start before the request thread exists and without a message.
        EXPECT_FALSE(app->InitInstance());
        EXPECT_TRUE(boxes.Texts().empty());
        EXPECT_EQ(node::GetSnmpThread(), nullptr);
    }
    {
        BoxRecorder boxes;
        auto app = MakeApp();
        bool comboEnabledForSerial = true;
        std::string refusedText;
        OnNextModal([&](QDialog* d) {
            // Controls are found by their number and cast without a check, so each number must
            // belong to a control of exactly this type.
            auto* combo = static_cast<QComboBox*>(FindControl(d, 1051));
            comboEnabledForSerial = combo->isEnabled();
            EXPECT_EQ(combo->count(), 5);
            static_cast<QRadioButton*>(FindControl(d, 1218))->click();  // Ethernet
            EXPECT_TRUE(combo->isEnabled());
            // One character over the limit of 15, which is the length of the longest dotted
            // address, 255.255.255.255.
            combo->setEditText("1234567890123456");  // 16 characters
            // The refusal box is answered by the recorder within this call, so the handler can go
            // on at once with the dialog still open.
            d->accept();
            EXPECT_TRUE(d->isVisible()) << "a refused address keeps the dialog open";
            combo->setEditText("127.0.0.1");
            // Ticking this box stores ShowInitDialog as 0, so the next start goes ahead without
            // the dialog.
            static_cast<QCheckBox*>(FindControl(d, 1099))->setChecked(true);
            d->accept();
        });
        ASSERT_TRUE(app->InitInstance());
        EXPECT_FALSE(comboEnabledForSerial);
        EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"Please enter no more than 15 characters."});
        std::vector<std::string> list;
        for (int i = 0; i < 5; ++i) list.push_back(reg::GetProfileString(kOptions, AddressValueName(i), ""));
        // The address moves from third place to the top, A and B each move down by one, and D and
        // E stay where they were.
        EXPECT_EQ(list, (std::vector<std::string>{"127.0.0.1", "A", "B", "D", "E"}));
        EXPECT_EQ(reg::GetProfileInt(kOptions, "UseEthernet", -1), 1);
        EXPECT_EQ(reg::GetProfileInt(kOptions, "ShowInitDialog", -1), 0);
    }
}

// The scripted provider hands out a test-net peer address; the node is
// reached at the loopback stand-in for that link.
class LoopbackLink final : public dialup::DialUpProvider {
public:
    // Only a reference is kept, so the fake has to outlive this object; in return the test can ask
    // the fake afterwards what was dialled and hung up.
    explicit LoopbackLink(dialup::FakeDialUpProvider& fake) : m_fake(fake) {}
    bool IsAvailable() const override { return m_fake.IsAvailable(); }
    std::optional<std::vector<dialup::LinkInfo>> EnumerateLinks() override { return m_fake.EnumerateLinks(); }
    dialup::LinkHandle Dial(const std::string& entry) override { return m_fake.Dial(entry); }
    std::string GetServerAddress(dialup::LinkHandle link) override {
        std::string peer = m_fake.GetServerAddress(link);
        // Only this one peer leads to the simulator. Any other address passes through unchanged
        // and is not accepted as usable by the fixture, so a start over the wrong link cannot
        // succeed by accident.
        return peer == "192.0.2.77" ? "127.0.0.1" : peer;
    }
    bool HangUp(dialup::LinkHandle link) override { return m_fake.HangUp(link); }

private:
    dialup::FakeDialUpProvider& m_fake;
};

TEST_F(TerminalTest, SerialStartReachesTheNodeThroughTheDialledAddress) {
    StartSim();
    reg::WriteProfileInt(kOptions, "UseEthernet", 0);
    reg::WriteProfileString(kOptions, "IP", "192.0.2.1");  // never used on a serial start
    dialup::FakeDialUpProvider fake(true);
    // The first entry fails, which makes the terminal go on to the second; the dialled list below
    // shows both, in that order.
    fake.SetDialResult("Korvane", false);
    fake.SetDialResult("PelmTerminal", true, "192.0.2.77");
    dialUp = [&fake] { return std::make_unique<LoopbackLink>(fake); };
    {
        BoxRecorder boxes;
        auto app = MakeApp();
        ASSERT_TRUE(app->InitInstance());
        EXPECT_TRUE(boxes.Texts().empty());
        EXPECT_EQ(node::GetMibVersion(), 600);
        EXPECT_EQ(sim.LogLines("get", kVersionOid).size(), 1u);
        EXPECT_EQ(fake.DialedEntries(), (std::vector<std::string>{"Korvane", "PelmTerminal"}));
        EXPECT_EQ(Errors().Lines().back(), "Connected.");
        app->ExitInstance();
        // Only the link that the terminal brought up itself is hung up on exit; the failed entry
        // is not in the list.
        EXPECT_EQ(fake.HungUpEntries(), std::vector<std::string>{"PelmTerminal"});
    }
    {
        // A link that is already up is used as it is and left up, also behind
        // four other active links: every one is looked at.
        dialup::FakeDialUpProvider existing(true);
        for (int i = 0; i < 4; ++i) existing.AddExistingLink("Other" + std::to_string(i), "192.0.2." + std::to_string(10 + i));
        existing.AddExistingLink("Korvane", "192.0.2.77");
        dialUp = [&existing] { return std::make_unique<LoopbackLink>(existing); };
        BoxRecorder boxes;
        auto app = MakeApp();
        ASSERT_TRUE(app->InitInstance());
        EXPECT_TRUE(existing.DialedEntries().empty());
        app->ExitInstance();
        EXPECT_TRUE(existing.HungUpEntries().empty());
    }
    {
        // No dial-up service: both lines, and the start goes on to the version refusal.
        dialUp = [] { return dialup::MakeUnavailableProvider(); };
        BoxRecorder boxes;
        auto app = MakeApp();
        // The error list is process-wide and still holds lines from the blocks above, so the new
        // ones are found by their offset.
        auto before = Errors().Lines().size();
        // The return value is left aside, since this block is about the two lines written on the
        // way.
        app->InitInstance();
        auto lines = Errors().Lines();
        ASSERT_GE(lines.size(), before + 2);
        EXPECT_EQ(lines[before], "RAS library not installed.");
        EXPECT_EQ(lines[before + 1], "Error connecting to System.");
    }
}

// Dial blocks until the test lets it go (or a deadline passes, so that a
// dial on the GUI thread fails the test instead of hanging it).
class HeldDial final : public dialup::DialUpProvider {
public:
    explicit HeldDial(dialup::FakeDialUpProvider& fake) : m_inner(fake) {}
    bool IsAvailable() const override { return m_inner.IsAvailable(); }
    std::optional<std::vector<dialup::LinkInfo>> EnumerateLinks() override { return m_inner.EnumerateLinks(); }
    dialup::LinkHandle Dial(const std::string& entry) override {
        std::unique_lock lock(m_lock);
        m_dialling = true;
        m_changed.notify_all();
        // The wait gives up the lock, so that Dialling and Release can be called from the GUI
        // thread meanwhile. Since m_released stays set, a release that comes before the dial is
        // not lost, and later dials pass straight through.
        m_changed.wait_for(lock, std::chrono::seconds(20), [&] { return m_released; });
        m_dialling = false;
        return m_inner.Dial(entry);
    }
    std::string GetServerAddress(dialup::LinkHandle link) override { return m_inner.GetServerAddress(link); }
    bool HangUp(dialup::LinkHandle link) override { return m_inner.HangUp(link); }

    bool Dialling() {
        std::lock_guard lock(m_lock);
        return m_dialling;
    }
    void Release() {
        std::lock_guard lock(m_lock);
        m_released = true;
        m_changed.notify_all();
    }

private:
    LoopbackLink m_inner;
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_dialling = false;
    bool m_released = false;
};

TEST_F(TerminalTest, SerialStartDialsWhileTheWaitDialogRuns) {
    StartSim();
    reg::WriteProfileInt(kOptions, "UseEthernet", 0);
    dialup::FakeDialUpProvider fake(true);
    fake.SetDialResult("Korvane", true, "192.0.2.77");
    // Filled in by the factory when the application creates its provider; until then the probe
    // finds null and does nothing.
    HeldDial* held = nullptr;
    dialUp = [&fake, &held] {
        auto provider = std::make_unique<HeldDial>(fake);
        held = provider.get();
        return provider;
    };
    BoxRecorder boxes;
    auto app = MakeApp();
    // While the dial is held, the wait dialog must be up and its timer ticking.
    bool waitDialogUp = false;
    int ticksAtDial = -1, ticksWhileHeld = 0;
    auto* probe = new QTimer(QCoreApplication::instance());
    probe->setInterval(10);
    QObject::connect(probe, &QTimer::timeout, probe, [&] {
        // The probe runs in the event loop of the modal wait dialog. If the dial blocked the GUI
        // thread, the probe could not fire while it was held, and waitDialogUp would stay false.
        if (!held || !held->Dialling()) return;
        auto* wait = qobject_cast<CStartupWaitDlg*>(QApplication::activeModalWidget());
        if (!wait || !wait->isVisible()) return;
        waitDialogUp = true;
        // The count at the first sighting is the base, so ticks from before the dial was held are
        // not credited to it.
        if (ticksAtDial < 0) ticksAtDial = CStartupWaitDlg::Ticks();
        ticksWhileHeld = CStartupWaitDlg::Ticks() - ticksAtDial;
        // The dial is released only after 20 further ticks, which shows that the dialog's timer
        // keeps going during the dial and was not merely started.
        if (ticksWhileHeld >= 20) {
            probe->stop();
            held->Release();
        }
    });
    probe->start();
    ASSERT_TRUE(app->InitInstance());
    probe->stop();
    probe->deleteLater();
    // Lets a dial go that the probe never released; a second release changes nothing.
    if (held) held->Release();
    EXPECT_TRUE(waitDialogUp) << "the dial ran before the wait dialog was up";
    EXPECT_GE(ticksWhileHeld, 20);
    EXPECT_TRUE(boxes.Texts().empty());
    EXPECT_EQ(node::GetMibVersion(), 600);
    EXPECT_EQ(fake.DialedEntries(), std::vector<std::string>{"Korvane"});
    EXPECT_EQ(Errors().Lines().back(), "Connected.");
    app->ExitInstance();
    EXPECT_EQ(fake.HungUpEntries(), std::vector<std::string>{"Korvane"});
}

TEST_F(TerminalTest, EmbeddingStartRunsTheStepsButShowsNoWindow) {
    StartSim();
    for (const char* sw : {"-Embedding", "/Automation"}) {
        BoxRecorder boxes;
        auto app = MakeApp({"PelmTerminal", sw});
        // Run performs both the start and the exit here and returns by itself, which is why the
        // request thread is already gone when it is checked.
        EXPECT_EQ(app->Run(), 0);
        EXPECT_TRUE(app->Embedded());
        // The frame is created even for an embedding start; it is only never shown, and the
        // application does not count as started.
        ASSERT_NE(app->MainFrame(), nullptr);
        EXPECT_FALSE(app->MainFrame()->isVisible());
        EXPECT_FALSE(app->Started());
        EXPECT_TRUE(boxes.Texts().empty());
        EXPECT_EQ(node::GetSnmpThread(), nullptr);
    }
    EXPECT_GE(sim.LogLines("get", kVersionOid).size(), 2u);  // the node load ran each time
}

TEST_F(TerminalTest, SecondInstanceIsRefusedAndRaisesTheFirst) {
    StartSim();
    BoxRecorder boxes;
    auto app = MakeApp();
    ASSERT_TRUE(app->InitInstance());
    std::string bin = std::string(std::getenv("K71Q_BUILD_DIR")) + "/bin/shell_terminal_probe";
    // The second process runs in this test's folders and hive, and so is the same user.
    std::atomic<bool> finished{false};
    testsupport::ToolResult result;
    // The tool runs on its own thread because RunTool blocks, while the first instance has to keep
    // handling events to notice the second one.
    std::thread second([&] {
        result = testsupport::RunTool({bin}, std::chrono::seconds(30));
        finished = true;
    });
    // Waiting on the flag keeps events flowing where a join would stop them. The limit of 40 s
    // lies above the tool's own 30 s, so a hanging tool is ended by its own limit first.
    ASSERT_TRUE(testsupport::WaitFor([&] { return finished.load(); }, 40000));
    second.join();
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "box: The application is already running\n");
    // The raise request arrives through the event loop and may come after the second process has
    // ended, so it gets a wait of its own.
    ASSERT_TRUE(testsupport::WaitFor([&] { return app->Instancer()->RaiseRequests() == 1; }, 30000));
}

}  // namespace
}  // namespace k71q::shell
