// The trap destination dialogs, the System Initialization dialog and the
// Tools commands that open them, in the running terminal against k71q-sim.
#include <gtest/gtest.h>

#include <QtCore/QTimer>
#include <QtGui/QFocusEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMdiArea>
#include <QtWidgets/QMdiSubWindow>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QTreeWidget>

#include <algorithm>
#include <sstream>

#include "node/Connection.h"
#include "node/ManagedObject.h"
#include "node/System.h"
#include "pages/TemplateLayout.h"
#include "platform/registry/Registry.h"
#include "shell/Dialogs.h"
#include "shell/MainFrame.h"
#include "shell/ObjectWindow.h"
#include "shell/PelmApp.h"
#include "shell/SystemInitDlg.h"
#include "shell/TrapDestinationsDlg.h"
#include "testsupport/qt/RunningTerminal.h"
#include "testsupport/qt/TerminalTestSupport.h"

using namespace k71q;
using namespace k71q::shell;
using namespace k71q::testsupport;
namespace reg = k71q::registry;

// Readable failures for the list's texts.
void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace {

// Both prefixes end in a dot, so a test appends column and entry directly: kTrapEntry + "4.3" is
// column 4 of trap entry 3. Calls such as sim.Get() also take a short form, where "E2.1.2.3.1.4.3"
// means that same OID.
const std::string kE1 = "1.3.6.1.4.1.1713.1.1.1.";
const std::string kTrapEntry = "1.3.6.1.4.1.1713.1.1.2.1.2.3.1.";

template <typename W = QWidget>
W* Ctl(QWidget* dialog, int id) {
    // The result is null when the control under `id` is not a W. The tests use it without a check,
    // so the type given must match the control's class.
    return qobject_cast<W*>(FindControl(dialog, id));
}

// Runs `act` on the next modal dialog of type T (given up after 30 s).
template <typename T>
void OnNext(std::function<void(T&)> act) {
    // A modal dialog blocks the code that opens it, so the work inside it has to come from a timer
    // that the dialog's own event loop drives. Call this before the click or trigger that opens
    // the dialog.
    auto* timer = new QTimer(QCoreApplication::instance());
    timer->setInterval(10);
    QElapsedTimer started;
    started.start();
    // The closure owns `act`, but whatever `act` captured by reference must still exist when the
    // timer fires. The tests meet this by opening the dialog in the same scope right after arming.
    QObject::connect(timer, &QTimer::timeout, timer, [timer, act = std::move(act), started]() {
        auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
        // With no dialog after 30 s this falls through and the timer ends without calling `act`.
        // Nothing fails here, which is why callers keep a flag such as `ran` or `edited`.
        if (!dialog && started.elapsed() <= 30000) return;
        // Stopped before `act` runs, because `act` may spin the event loop itself (WaitFor, a
        // second dialog) and the next 10 ms tick would run it again. deleteLater() rather than
        // delete, since the timer's connection owns the closure being executed.
        timer->stop();
        timer->deleteLater();
        if (dialog) act(*dialog);
    });
    timer->start();
}

// The OIDs a log line names, in order.
std::vector<std::string> Oids(const std::string& line) {
    // Splits at white space and keeps the words that start like an OID. The order is kept because
    // tests compare it with the order of the variables in a SET.
    std::vector<std::string> out;
    std::istringstream in(line);
    for (std::string word; in >> word;)
        if (word.rfind("1.3.6.", 0) == 0) out.push_back(word);
    return out;
}

QStringList Row(QTreeWidget* list, int row) {
    QStringList out;
    // A row outside the list gives a null item and so an empty result. Hidden columns are
    // included.
    auto* item = list->topLevelItem(row);
    for (int c = 0; item && c < list->columnCount(); ++c) out << item->text(c);
    return out;
}

// The base supplies the simulated node (`sim`), the main window (`frame`) and their start and
// stop. Tests call Start() first, drive dialogs through RunCommand(), and then judge the result by
// the node's log and stored values.
class SystemDialogs : public ::testing::Test, protected RunningTerminal {
protected:
    // The MIB version is not tied to a fixture object, so a changed value would carry over into
    // the next test. TrapListShowsTheEntriesInUse also calls this itself after each case, so a
    // second call on a stopped terminal has to work.
    void TearDown() override {
        StopTerminal();
        node::SetMibVersion(node::kInitialMibVersion);
    }
    // The rack plus overlays; `before` runs on the node before the terminal starts.
    void Start(std::vector<std::string> scenarios = {"default.scn"}, const std::function<void()>& before = {}) {
        // An ASSERT here only leaves Start(), not the test, so tests wrap the call in
        // ASSERT_NO_FATAL_FAILURE.
        std::string error;
        ASSERT_TRUE(StartNode(scenarios, error, {kSnmpServiceKey, kRasPppKey})) << error;
        reg::WriteProfileInt("Options", "ShowSaveWarning", 0);
        reg::WriteProfileInt("Options", "ShowSaveOption", 0);
        ASSERT_TRUE(RegisterSlotControl(error)) << error;
        // At this point the node is up but the terminal is not, so a value changed here is already
        // in place at the terminal's first read.
        if (before) before();
        ASSERT_TRUE(StartTerminal());
        ASSERT_NE(frame, nullptr);
        // The System window that start-up opens keeps the node's values read.
        ASSERT_TRUE(WaitFor([] {
            // The first load has to be finished and string 2001 has to hold text; the tests begin
            // only when both are true.
            node::CSystem* system = node::CSystem::GetSystem();
            return system->FirstLoadDone() && !system->GetString(2001).empty();
        }, 60000));
    }
    // Runs a Tools command whose modal dialog is T; `act` runs inside it, then it closes.
    template <typename T>
    void RunCommand(int id, const std::function<void(T&)>& act) {
        // Set inside the dialog and checked after trigger(), so a command that opens no T fails
        // the test instead of skipping the checks in `act`.
        bool ran = false;
        OnNext<T>([&](T& d) {
            // A failed ASSERT inside `act` returns from `act` only. The lines after it still run,
            // so the dialog is closed and trigger() can return.
            act(d);
            ran = true;
            if (d.isVisible()) d.reject();
        });
        QAction* action = frame->Action(id);
        ASSERT_NE(action, nullptr);
        ASSERT_TRUE(action->isEnabled());
        // Blocks until the dialog closes, so `act` has finished when this returns and its captured
        // locals are still alive while it runs.
        action->trigger();
        EXPECT_TRUE(ran);
    }
    // Offscreen nothing brings a window back to the front when a dialog over it closes.
    static bool Filled(CTrapDestinationsDlg& d) {
        // The list is disabled while the table is being read, so an enabled list means the read is
        // over. The window is activated at every poll, not just once, because another dialog may
        // close in between.
        return WaitFor([&] {
            d.activateWindow();
            return d.List()->isEnabled();
        }, 30000);
    }
    // Waits until the list shows `rows` (a reload may show the table once more before).
    static bool ShowsRows(CTrapDestinationsDlg& d, const std::vector<QStringList>& rows) {
        // The comparison covers row order and all four columns, so callers give the hidden entry
        // number as the last text of each row.
        return WaitFor([&] {
            d.activateWindow();
            return d.List()->isEnabled() && Rows(d) == rows;
        }, 30000);
    }
    // The list's rows with the hidden entry number.
    static std::vector<QStringList> Rows(CTrapDestinationsDlg& d) {
        std::vector<QStringList> out;
        for (int r = 0; r < d.List()->topLevelItemCount(); ++r) out.push_back(Row(d.List(), r));
        return out;
    }
    static void Select(CTrapDestinationsDlg& d, const QString& entry) {
        // Column 3 is the hidden entry number. The match is exact, so "1" does not also find
        // entries 10 to 19 in a full table.
        auto items = d.List()->findItems(entry, Qt::MatchExactly, 3);
        ASSERT_EQ(items.size(), 1) << entry.toStdString();
        d.List()->setCurrentItem(items.front());
        // Making the item current is not a mouse click, so the dialog's click handler is called
        // directly. The tests rely on Edit being enabled afterwards.
        d.OnClick(items.front());
    }
    std::vector<std::string> TrapSets() { return sim.LogLines("set", kTrapEntry); }

    // Collects the text of message boxes. Each test gets a new fixture object, so the list starts
    // empty, and comparing it with a single text also proves that no other box came up.
    BoxRecorder boxes;
};

// --- commands ---------------------------------------------------------------

TEST_F(SystemDialogs, ToolsCommandsAndTheMibVersionRule) {
    ASSERT_NO_FATAL_FAILURE(Start());
    // The System window makes the Edit menu and its commands appear.
    ASSERT_FALSE(frame->MdiArea()->subWindowList().isEmpty());
    frame->UpdateMenus();
    for (int id : {cmd::InitializeSystem, cmd::TrapDestinations, cmd::ActiveAlarms, cmd::EventViewer})
        EXPECT_TRUE(frame->Action(id)->isEnabled()) << id;
    // These commands must exist but be disabled, so the pointer is checked before the state.
    for (int id : {cmd::New, cmd::Undo, cmd::Cut, cmd::Copy, cmd::Paste, cmd::HelpTopics}) {
        ASSERT_NE(frame->Action(id), nullptr) << id;
        EXPECT_FALSE(frame->Action(id)->isEnabled()) << id;
    }
    // Opening the Tools menu looks at the version again.
    QMenu* tools = nullptr;
    // The menu is found by its full text, including the & that marks its shortcut key.
    for (QAction* a : frame->menuBar()->actions())
        if (a->text() == "&Tools") tools = a->menu();
    ASSERT_NE(tools, nullptr);
    const int version = node::GetMibVersion();
    node::SetMibVersion(300);
    // Emitting the signal runs what is connected to the menu's opening without showing a popup,
    // which would need closing again.
    emit tools->aboutToShow();
    for (int id : {cmd::ActiveAlarms, cmd::TrapDestinations, cmd::EventViewer})
        EXPECT_FALSE(frame->Action(id)->isEnabled()) << id;
    EXPECT_TRUE(frame->Action(cmd::InitializeSystem)->isEnabled());
    // With the old version back and the menu opened again, the three commands must return; being
    // disabled is not a lasting state. InitializeSystem is enabled under both versions.
    node::SetMibVersion(version);
    emit tools->aboutToShow();
    for (int id : {cmd::ActiveAlarms, cmd::TrapDestinations, cmd::EventViewer})
        EXPECT_TRUE(frame->Action(id)->isEnabled()) << id;
}

// --- trap destinations ------------------------------------------------------

TEST_F(SystemDialogs, TrapListShowsTheEntriesInUse) {
    struct Case {
        std::vector<std::string> scenarios;
        std::vector<QStringList> rows;
    };
    const Case cases[] = {
        {{"default.scn"},
         {{"127.0.0.1", "Ethernet", "public", "1"}, {"127.0.0.3", "Ethernet", "public", "2"}}},
        // Entry 2 is absent; entry 3 after it still shows, its interface unknown.
        {{"default.scn", "traps-gap.scn"},
         {{"127.0.0.1", "Ethernet", "public", "1"}, {"198.51.100.9", "UNK", "ops", "3"}}},
    };
    // The second case proves that reading goes on past a missing entry and that the last column
    // holds the entry number, not the position: entry 3 stands in the second row.
    for (const Case& c : cases) {
        ASSERT_NO_FATAL_FAILURE(Start(c.scenarios));
        RunCommand<CTrapDestinationsDlg>(cmd::TrapDestinations, [&](CTrapDestinationsDlg& d) {
            EXPECT_EQ(d.windowTitle(), "Edit Trap Destinations");
            ASSERT_TRUE(Filled(d));
            EXPECT_EQ(Rows(d), c.rows);
            EXPECT_TRUE(d.List()->isColumnHidden(3));
            // Nothing is selected yet, and Edit needs a selected entry.
            EXPECT_FALSE(Ctl<QPushButton>(&d, trapdlg::Edit)->isEnabled());
            EXPECT_TRUE(Ctl<QPushButton>(&d, trapdlg::Refresh)->isEnabled());
        });
        // Each case needs its own node and terminal, so both are stopped here, the terminal first,
        // before the next Start().
        TearDown();
        sim.Stop();
    }
}

TEST_F(SystemDialogs, AddSendsOneSetAndTheListComesBackWithTheNewEntry) {
    ASSERT_NO_FATAL_FAILURE(Start());
    RunCommand<CTrapDestinationsDlg>(cmd::TrapDestinations, [&](CTrapDestinationsDlg& d) {
        ASSERT_TRUE(Filled(d));
        sim.ClearLog();
        bool edited = false;
        // Two modal dialogs are nested here: the click on Add below returns only after this
        // function has clicked Ok. While the timer waits, the list dialog is still the active
        // modal widget, but it fails the cast to the edit dialog and is passed over.
        OnNext<CTrapDestinationEditDlg>([&](CTrapDestinationEditDlg& e) {
            EXPECT_FALSE(Ctl<QCheckBox>(&e, trapdlg::DeleteEntry)->isEnabled());
            EXPECT_TRUE(Ctl<QRadioButton>(&e, trapdlg::Ethernet)->isChecked());
            // Two digits keep the focus; the third moves it on.
            COctetEdit* first = e.Octet(0);
            first->setFocus();
            first->clear();
            QTest::keyClicks(first, "12");
            EXPECT_EQ(e.focusWidget(), first);
            first->clear();
            QTest::keyClicks(first, "192");
            EXPECT_EQ(e.focusWidget(), e.Octet(1));
            e.Octet(1)->setText("0");
            e.Octet(2)->setText("2");
            e.Octet(3)->setText("7");
            Ctl<QLineEdit>(&e, trapdlg::Community)->setText("monitor");
            Ctl<QRadioButton>(&e, trapdlg::InBand)->click();
            Ctl<QPushButton>(&e, trapdlg::Ok)->click();
            edited = true;
        });
        Ctl<QPushButton>(&d, trapdlg::Add)->click();
        EXPECT_TRUE(edited);
        EXPECT_TRUE(ShowsRows(d, {{"127.0.0.1", "Ethernet", "public", "1"},
                                  {"127.0.0.3", "Ethernet", "public", "2"},
                                  {"192.0.2.7", "InBand", "monitor", "3"}}))
            << Rows(d).size();
    });
    // One SET carries all four columns of entry 3, the first number free after 1 and 2: community,
    // address, interface and, last, the row status in column 2.
    const auto sets = TrapSets();
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(Oids(sets[0]), (std::vector<std::string>{kTrapEntry + "4.3", kTrapEntry + "3.3", kTrapEntry + "5.3",
                                                        kTrapEntry + "2.3"}));
    EXPECT_NE(sim.Get("E2.1.2.3.1.4.3").find("\"monitor\""), std::string::npos);
    EXPECT_NE(sim.Get("E2.1.2.3.1.3.3").find("192.0.2.7"), std::string::npos);
    // InBand, chosen in the dialog, is stored as 2 in column 5.
    EXPECT_EQ(sim.IntValue("E2.1.2.3.1.5.3"), 2);
}

TEST_F(SystemDialogs, DeleteSendsOnlyTheRowStatusAndABadOctetSendsNothing) {
    ASSERT_NO_FATAL_FAILURE(Start());
    RunCommand<CTrapDestinationsDlg>(cmd::TrapDestinations, [&](CTrapDestinationsDlg& d) {
        ASSERT_TRUE(Filled(d));
        // Cleared once for both steps below, so the single SET expected at the end also proves
        // that the refused edit of entry 1 sent nothing.
        sim.ClearLog();
        // 300 would reach the node as its low byte, 44: refused, the dialog stays.
        Select(d, "1");
        EXPECT_TRUE(Ctl<QPushButton>(&d, trapdlg::Edit)->isEnabled());
        bool stayed = false;
        OnNext<CTrapDestinationEditDlg>([&](CTrapDestinationEditDlg& e) {
            EXPECT_EQ(e.Octet(0)->text(), "127");
            EXPECT_EQ(Ctl<QLineEdit>(&e, trapdlg::Community)->text(), "public");
            e.Octet(0)->setText("300");
            Ctl<QPushButton>(&e, trapdlg::Ok)->click();
            // Read before reject(), which would hide the dialog in any case.
            stayed = e.isVisible();
            e.reject();
        });
        Ctl<QPushButton>(&d, trapdlg::Edit)->click();
        EXPECT_TRUE(stayed);
        EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"Please enter an integer between 0 and 255."});
        // Nothing changed: the list stays as it was.
        EXPECT_TRUE(d.List()->isEnabled());

        Select(d, "2");
        OnNext<CTrapDestinationEditDlg>([&](CTrapDestinationEditDlg& e) {
            Ctl<QCheckBox>(&e, trapdlg::DeleteEntry)->click();
            Ctl<QPushButton>(&e, trapdlg::Ok)->click();
        });
        Ctl<QPushButton>(&d, trapdlg::Edit)->click();
        EXPECT_TRUE(ShowsRows(d, {{"127.0.0.1", "Ethernet", "public", "1"}})) << Rows(d).size();
    });
    const auto sets = TrapSets();
    ASSERT_EQ(sets.size(), 1u);
    // Deleting writes column 2 of entry 2 and nothing else. After that the entry is gone from the
    // node, while entry 1 keeps its status of 1.
    EXPECT_EQ(Oids(sets[0]), std::vector<std::string>{kTrapEntry + "2.2"});
    EXPECT_TRUE(sim.Get("E2.1.2.3.1.2.2").empty());
    EXPECT_EQ(sim.IntValue("E2.1.2.3.1.2.1"), 1);
}

TEST_F(SystemDialogs, FullTableOpensNothingOnAddAndASilentNodeStillRefills) {
    ASSERT_NO_FATAL_FAILURE(Start({"default.scn", "traps-full.scn"}));
    RunCommand<CTrapDestinationsDlg>(cmd::TrapDestinations, [&](CTrapDestinationsDlg& d) {
        ASSERT_TRUE(Filled(d));
        EXPECT_EQ(Rows(d).size(), 20u);
        bool opened = false;
        // No dialog is expected, so OnNext() does not fit: it would keep polling for up to 30 s.
        // This shot fires once, either inside the loop of a dialog that opened wrongly, which it
        // then closes so the test can't hang, or in processEvents() below.
        QTimer::singleShot(0, [&] {
            if (auto* e = qobject_cast<CTrapDestinationEditDlg*>(QApplication::activeModalWidget())) {
                opened = true;
                e->reject();
            }
        });
        Ctl<QPushButton>(&d, trapdlg::Add)->click();
        QCoreApplication::processEvents();
        EXPECT_FALSE(opened);
        EXPECT_EQ(Rows(d).size(), 20u);

        // The node goes silent: one entry is tried, and the list comes back all the same.
        ASSERT_EQ(sim.Command("fault drop"), "");
        sim.ClearLog();
        Ctl<QPushButton>(&d, trapdlg::Refresh)->click();
        // Refresh disables the list and its own button before click() returns, so Filled() below
        // can't mistake the old state for a finished read.
        EXPECT_FALSE(d.List()->isEnabled());
        EXPECT_FALSE(Ctl<QPushButton>(&d, trapdlg::Refresh)->isEnabled());
        ASSERT_TRUE(Filled(d));
        EXPECT_TRUE(Ctl<QPushButton>(&d, trapdlg::Refresh)->isEnabled());
        // The 20 rows listed before the fault are still there after the failed read.
        EXPECT_EQ(Rows(d).size(), 20u);
    });
    const auto gets = sim.LogLines("get", kTrapEntry);
    // Without this check an empty log would pass the loop below without testing anything.
    ASSERT_FALSE(gets.empty());
    // The last two characters are enough to tell entry 1 from the others: entry 11 ends in "11"
    // and entry 20 in "20", not in ".1".
    for (const auto& line : gets)
        for (const auto& oid : Oids(line)) EXPECT_EQ(oid.substr(oid.size() - 2), ".1") << line;
}

// --- System Initialization --------------------------------------------------

TEST_F(SystemDialogs, OctetsAdvanceAndOnlyTheChangedMaskIsSent) {
    ASSERT_NO_FATAL_FAILURE(Start({"default.scn"}, [&] { ASSERT_EQ(sim.Command("set E1.1.2.0 a 192.168.1.1"), ""); }));
    RunCommand<CSystemInitDlg>(cmd::InitializeSystem, [&](CSystemInitDlg& d) {
        EXPECT_EQ(d.windowTitle(), "System Initialization");
        EXPECT_EQ(d.parentWidget(), frame);
        // NMP1's address 192.168.1.1: its own 192 stays, a new 192 moves on.
        COctetEdit* nmp1 = d.Octet(0, 0);
        EXPECT_EQ(nmp1->text(), "192");
        nmp1->setFocus();
        nmp1->clear();
        QTest::keyClicks(nmp1, "192");
        EXPECT_EQ(d.focusWidget(), nmp1);
        COctetEdit* inband = d.Octet(7, 0);
        inband->setFocus();
        inband->clear();
        QTest::keyClicks(inband, "192");
        EXPECT_EQ(d.focusWidget(), d.Octet(7, 1));
        // Takes the typed 192 back, so that the mask in row 8 is the only difference left when Ok
        // is clicked.
        inband->setText("0");
        // An edit left empty reads 0.
        d.Octet(8, 3)->clear();
        // The event is sent straight to the edit, so the result does not depend on which window
        // really has the focus offscreen.
        QFocusEvent leave(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(d.Octet(8, 3), &leave);
        EXPECT_EQ(d.Octet(8, 3)->text(), "0");
        // With the 0 that was just filled in, the mask becomes 255.255.255.0.
        for (std::size_t k = 0; k < 3; ++k) d.Octet(8, k)->setText("255");
        sim.ClearLog();
        Ctl<QPushButton>(&d, sysinit::Ok)->click();
        EXPECT_FALSE(d.isVisible());
    });
    // The dialog is already closed, but its requests may still be under way, so the log is read
    // only after they have settled.
    ASSERT_TRUE(SettleRequests(sim, 30000, [&] { frame->activateWindow(); }));
    const auto log = sim.Log();
    // The position of the first SET is kept because the read-back below is searched from there on;
    // a read made before the SET must not count.
    auto set = std::find_if(log.begin(), log.end(), [](const std::string& l) { return l.find(" set ") != std::string::npos; });
    ASSERT_NE(set, log.end());
    EXPECT_EQ(Oids(*set), std::vector<std::string>{kE1 + "11.1.1.3.0"});
    EXPECT_EQ(sim.LogLines("set").size(), 1u);
    // The node reads its in-band settings again.
    EXPECT_TRUE(std::any_of(set, log.end(), [](const std::string& l) {
        return l.find(" get ") != std::string::npos && l.find(kE1 + "11.1.1.3.0") != std::string::npos;
    }));
    EXPECT_NE(sim.Get("E1.11.1.1.3.0").find("255.255.255.0"), std::string::npos);
}

TEST_F(SystemDialogs, OkSendsNothingUnchangedNorAfterTheNodeChanged) {
    ASSERT_NO_FATAL_FAILURE(Start());
    RunCommand<CSystemInitDlg>(cmd::InitializeSystem, [&](CSystemInitDlg& d) {
        // The log is not cleared again in this test, so the check for no SETs at the end covers
        // both times Ok is clicked.
        sim.ClearLog();
        Ctl<QPushButton>(&d, sysinit::Ok)->click();
        EXPECT_FALSE(d.isVisible());
    });
    RunCommand<CSystemInitDlg>(cmd::InitializeSystem, [&](CSystemInitDlg& d) {
        // NMP2's address changes on the node while the dialog is open, and the terminal reads it.
        ASSERT_EQ(sim.Command("set E1.1.4.0 a 10.9.8.7"), "");
        node::CSystem* system = node::CSystem::GetSystem();
        system->QueueRefresh();
        // Waits for the terminal's own copy of the address to change, not just the node's. The
        // first and last octet, 10 and 7, are enough to recognise 10.9.8.7.
        ASSERT_TRUE(WaitFor([&] {
            d.activateWindow();
            int a = 0, b = 0, c = 0, e = 0;
            system->GetIpAddress(4006, a, b, c, e);
            return a == 10 && e == 7;
        }, 30000));
        // VCI 0 creates nothing.
        Ctl<QLineEdit>(&d, sysinit::Vci)->setText("0");
        Ctl<QPushButton>(&d, sysinit::CreateConn)->click();
        EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"VCI cannot be 0\n"});
        EXPECT_FALSE(d.IsCreating());
        // The fields still hold the address from when the dialog opened. If Ok compared them with
        // the current values, it would see a difference and write the old address over 10.9.8.7.
        Ctl<QPushButton>(&d, sysinit::Ok)->click();
        EXPECT_FALSE(d.isVisible());
    });
    ASSERT_TRUE(SettleRequests(sim, 30000, [&] { frame->activateWindow(); }));
    // The change made through sim.Command() does not count as a SET in this log; only requests
    // from the terminal would.
    EXPECT_TRUE(sim.LogLines("set").empty());
    EXPECT_NE(sim.Get("E1.1.4.0").find("10.9.8.7"), std::string::npos);
}

TEST_F(SystemDialogs, StmRackShowsOnlyTheNmp) {
    ASSERT_NO_FATAL_FAILURE(Start({"stm.scn"}));
    RunCommand<CSystemInitDlg>(cmd::InitializeSystem, [&](CSystemInitDlg& d) {
        EXPECT_EQ(Ctl<QGroupBox>(&d, sysinit::Nmp2Group)->title(), "NMP");
        EXPECT_TRUE(Ctl<QGroupBox>(&d, sysinit::Nmp2Group)->isVisibleTo(&d));
        // isVisibleTo() asks whether a control would show with the dialog, so one inside a hidden
        // group counts as hidden too.
        for (int id : {sysinit::Nmp1Group, sysinit::Nmp1Ethernet, sysinit::Nmp1Gateway, sysinit::Nmp1IpLabel, 1131, 1138, 1060})
            EXPECT_FALSE(FindControl(&d, id)->isVisibleTo(&d)) << id;
        for (int id : {1139, 1068, 1248, 1253}) EXPECT_TRUE(FindControl(&d, id)->isVisibleTo(&d)) << id;
    });
}

TEST_F(SystemDialogs, CreateConnMakesTheInbandConnectionThenOpensIt) {
    ASSERT_NO_FATAL_FAILURE(Start());
    // The id the node will give to the next connection. It is read before the dialog uses it up
    // and serves below as the expected connection number, row index and object key.
    const int id = sim.IntValue(kE1 + "6.2.1.0");
    const auto windows = frame->MdiArea()->subWindowList().size();
    RunCommand<CSystemInitDlg>(cmd::InitializeSystem, [&](CSystemInitDlg& d) {
        EXPECT_EQ(Ctl<QPushButton>(&d, sysinit::CreateConn)->text(), "Create Conn");
        Ctl<QLineEdit>(&d, sysinit::Vpi)->setText("0");
        Ctl<QLineEdit>(&d, sysinit::Vci)->setText("35");
        sim.ClearLog();
        Ctl<QPushButton>(&d, sysinit::CreateConn)->click();
        // Creation takes several requests and goes on after click() returns. Until it ends, Ok,
        // Cancel and the address fields are locked, so the dialog can't be closed halfway.
        EXPECT_TRUE(d.IsCreating());
        EXPECT_FALSE(Ctl<QPushButton>(&d, sysinit::Ok)->isEnabled());
        EXPECT_FALSE(Ctl<QPushButton>(&d, sysinit::Cancel)->isEnabled());
        EXPECT_FALSE(d.Octet(7, 0)->isEnabled());
        ASSERT_TRUE(WaitFor([&] { return !d.IsCreating(); }, 60000));
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(Ctl<QLineEdit>(&d, sysinit::ConnId)->text(), QString::number(id));
        EXPECT_FALSE(Ctl<QLineEdit>(&d, sysinit::Vpi)->isEnabled());
        EXPECT_FALSE(Ctl<QLineEdit>(&d, sysinit::Vci)->isEnabled());
        EXPECT_TRUE(d.Octet(7, 0)->isEnabled());
        EXPECT_TRUE(Ctl<QPushButton>(&d, sysinit::Ok)->isEnabled());
        EXPECT_EQ(Ctl<QPushButton>(&d, sysinit::CreateConn)->text(), "Edit Conn");
        // The button now has its second role: it opens the connection just made. The window count
        // taken before the dialog shows when the new window has arrived.
        Ctl<QPushButton>(&d, sysinit::CreateConn)->click();
        ASSERT_TRUE(WaitFor([&] { return frame->MdiArea()->subWindowList().size() > windows; }, 30000));
        // subWindowList() is in creation order by default, so the last one is the window that was
        // just opened.
        auto* child = qobject_cast<CChildFrame*>(frame->MdiArea()->subWindowList().back());
        ASSERT_NE(child, nullptr);
        auto* shown = dynamic_cast<node::CConnection*>(child->View()->Document().Object());
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->GetKey(), static_cast<std::uint32_t>(id));
    });
    // In order: the next id, link Z, the row, then end Z in one SET.
    const std::string row = std::string(".").append(std::to_string(id));
    // Each matching log line adds its step, so the comparison below fails on a wrong order and
    // also on a step that is missing or repeated. Other SETs are ignored.
    std::vector<std::string> seen;
    for (const auto& line : sim.Log()) {
        if (line.find(" get ") != std::string::npos && line.find(kE1 + "6.2.1.0") != std::string::npos) seen.push_back("next id");
        if (line.find(" set ") == std::string::npos) continue;
        const auto oids = Oids(line);
        // The index ends in 0.35, the VPI and VCI typed above; the 211 before them is the value
        // that column 5 of the connection row must hold later. Only the first OID of this SET is
        // compared, while the next two steps are compared in full.
        if (oids.front() == kE1 + "5.2.1.1.13.211.0.35") seen.push_back("link Z");
        if (oids == std::vector<std::string>{kE1 + "6.2.2.1.14" + row}) seen.push_back("row");
        if (oids == std::vector<std::string>{kE1 + "6.2.2.1.5" + row, kE1 + "6.2.2.1.6" + row, kE1 + "6.2.2.1.7" + row,
                                             kE1 + "6.2.2.1.12" + row, kE1 + "6.2.2.1.8" + row, kE1 + "6.2.2.1.15" + row})
            seen.push_back("end Z");
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"next id", "link Z", "row", "end Z"}));
    EXPECT_EQ(sim.IntValue(kE1 + "6.2.2.1.5" + row), 211);
    EXPECT_EQ(sim.IntValue(kE1 + "6.2.2.1.7" + row), 35);
    EXPECT_EQ(sim.IntValue(kE1 + "6.2.2.1.15" + row), 2);
}

// --- layout -----------------------------------------------------------------

TEST_F(SystemDialogs, LayoutKeepsEveryTextWhole) {
    ASSERT_NO_FATAL_FAILURE(Start({"default.scn", "traps-full.scn"}));
    // Clipped widgets are reported by class and id without stopping, so one run lists them all.
    auto whole = [](QWidget* d) {
        for (QWidget* w : pages::ClippedWidgets(d)) ADD_FAILURE() << w->metaObject()->className() << " " << ControlId(w);
        for (QLineEdit* e : d->findChildren<QLineEdit*>()) {
            // Edits that the dialog hides have no layout worth measuring.
            if (!e->isVisibleTo(d)) continue;
            EXPECT_GE(e->width(), e->sizeHint().width()) << ControlId(e);
            // An octet edit must have room for three digits, whatever its size hint says.
            EXPECT_GE(e->width(), e->fontMetrics().horizontalAdvance("255")) << ControlId(e);
        }
    };
    RunCommand<CSystemInitDlg>(cmd::InitializeSystem, [&](CSystemInitDlg& d) { whole(&d); });
    RunCommand<CTrapDestinationsDlg>(cmd::TrapDestinations, [&](CTrapDestinationsDlg& d) {
        ASSERT_TRUE(Filled(d));
        whole(&d);
        // The edit dialog opens for a selected entry; the full table is sure to have an entry 4.
        Select(d, "4");
        bool ran = false;
        OnNext<CTrapDestinationEditDlg>([&](CTrapDestinationEditDlg& e) {
            whole(&e);
            ran = true;
            e.reject();
        });
        Ctl<QPushButton>(&d, trapdlg::Edit)->click();
        // If the edit dialog never opened, its layout would have gone unchecked without any
        // failure.
        EXPECT_TRUE(ran);
    });
}

}  // namespace
