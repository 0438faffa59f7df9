// The New Connection dialog, the connection and link pages in the running terminal, against
// k71q-sim with the connections overlay.
#include <gtest/gtest.h>

#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QMdiArea>
#include <QtWidgets/QMdiSubWindow>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>

#include "node/Card.h"
#include "node/Link.h"
#include "pages/ConnectionPages.h"
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QTreeWidget>
#include <QtWidgets/QHeaderView>
#include "node/Connection.h"
#include "node/NodeTypes.h"
#include "node/Port.h"
#include "node/Shelf.h"
#include "node/System.h"
#include "node/RequestTask.h"
#include "node/SnmpThread.h"
#include "shell/ErrorList.h"
#include "platform/registry/Registry.h"
#include "shell/Dialogs.h"
#include "shell/MainFrame.h"
#include "shell/NewConnectionDlg.h"
#include "shell/ObjectWindow.h"
#include "shell/ConnectionListDlg.h"
#include "shell/WarningDlg.h"
#include "pages/StatusPage.h"
#include "pages/TemplateLayout.h"
#include "shell/PelmApp.h"
#include "testsupport/qt/RunningTerminal.h"
#include "testsupport/qt/TerminalTestSupport.h"

using namespace k71q;
using namespace k71q::shell;
using namespace k71q::testsupport;
namespace reg = k71q::registry;

namespace {

// Drives the running terminal's connection windows against a simulated node and checks both ends
// of each action: what the widgets show, and which SNMP requests and values the simulator logged.
// A test calls Start first, which brings up node and terminal and waits for the first load. It
// then opens a dialog or page through a helper and polls with WaitFor, because answers arrive
// through the event loop. Modal dialogs block their caller, so the code that works one is
// registered with OnNextModal before the command that opens it. OIDs are built from this prefix,
// whose trailing dot lets a table suffix follow directly.
const std::string kE1 = "1.3.6.1.4.1.1713.1.1.1.";

// Finds a control by its numeric id and casts it to the wanted widget class. The result is null
// both for an unknown id and for a control of another class, so a wrong class at the call looks
// the same as a missing control.
template <typename W = QWidget>
W* Ctl(QWidget* dialog, int id) {
    return qobject_cast<W*>(FindControl(dialog, id));
}

QStringList Items(QComboBox* combo) {
    QStringList out;
    for (int i = 0; i < combo->count(); ++i) out << combo->itemText(i);
    return out;
}

// Selects an entry the way a user would. The asserts leave only this helper, so after a missing
// entry the calling test carries on with the old selection and a failure already recorded.
void Choose(QWidget* dialog, int id, const QString& text) {
    auto* combo = Ctl<QComboBox>(dialog, id);
    ASSERT_NE(combo, nullptr) << id;
    // The default match is exact and case-sensitive, so "LC1" does not pick "LC10".
    const int index = combo->findText(text);
    ASSERT_GE(index, 0) << text.toStdString();
    combo->setCurrentIndex(index);
    // Qt sends activated only for a choice made by the user, not for setCurrentIndex, so it is
    // sent by hand for handlers that listen to it.
    emit combo->activated(index);
}

void SetText(QWidget* dialog, int id, const QString& text) { Ctl<QLineEdit>(dialog, id)->setText(text); }

// Fixture for tests that need the full terminal. The protected base supplies the simulator, the
// application and the main frame under the names sim, app and frame, which the tests use directly.
class NewConnectionTest : public ::testing::Test, protected RunningTerminal {
protected:
    // googletest calls this even after a fatal failure in the test body, so a terminal that Start
    // brought up only partly is stopped here as well.
    void TearDown() override { StopTerminal(); }
    // `profile` writes settings of the test's own before the terminal starts.
    void Start(const std::string& rack = "default.scn", const std::function<void()>& profile = {}) {
        // The order matters: the node first, then the profile values, then the terminal that runs
        // with them. Fatal asserts return from Start alone, which is why each test wraps the call
        // in ASSERT_NO_FATAL_FAILURE.
        std::string error;
        ASSERT_TRUE(StartNode({rack, "connections.scn"}, error, {kSnmpServiceKey, kRasPppKey})) << error;
        reg::WriteProfileInt("Options", "ShowSaveWarning", 0);
        reg::WriteProfileInt("Options", "ShowSaveOption", 0);
        // Runs after the two defaults above, so a test can override them as well as add its own
        // values.
        if (profile) profile();
        // The start-up checks want the slot control registered.
        ASSERT_TRUE(RegisterSlotControl(error)) << error;
        ASSERT_TRUE(StartTerminal());
        ASSERT_NE(frame, nullptr);
        // Tests count sub-windows or take the last one, so windows opened at start-up must be gone
        // before they begin.
        frame->MdiArea()->closeAllSubWindows();
        // The dialog reads the shelves and cards the first load reported.
        ASSERT_TRUE(WaitFor(
            [] {
                // Everything is looked up again on each pass, with null checks, because shelf and
                // card objects may not be there until the load reaches them. A port count above
                // zero shows that the line card's ports have been read too, not just the card.
                node::CSystem* system = node::CSystem::GetSystem();
                node::CLineShelf* lcs1 = system->GetLineShelf(0);
                node::CCard* lc1 = lcs1 ? lcs1->GetCard(0) : nullptr;
                node::CCard* mla = system->GetControlShelf()->GetCard(8);
                return lcs1 && lcs1->GetExists() && lc1 && lc1->GetPortCount() > 0 && mla && mla->GetExists();
            },
            60000));
    }
    // Runs New Connection from the application with `act` inside the dialog;
    // the dialog is cancelled afterwards when it is still open.
    node::ObjectRef Run(const std::function<void(CNewConnectionDlg&)>& act, int shelf = 2, int slot = 1, int port = 1) {
        // Proves that the dialog really opened: if no modal dialog came up, or one of another
        // class, the flag stays false and the check after the command fails. An ASSERT inside act
        // leaves only act, so the flag is still set then.
        bool ran = false;
        OnNextModal([&](QDialog* d) {
            auto* dialog = qobject_cast<CNewConnectionDlg*>(d);
            if (!dialog) return;
            act(*dialog);
            ran = true;
            // An act that leaves the dialog open would keep the modal call below from returning.
            // After a successful creation the dialog has already closed itself, so there is
            // nothing to reject.
            if (dialog->isVisible()) dialog->reject();
        });
        // Returns once the dialog has closed. The reference is empty when the dialog was cancelled
        // or the creation failed.
        node::ObjectRef created = app->RunNewConnectionDlg(shelf, slot, port, 0, 0);
        EXPECT_TRUE(ran);
        return created;
    }
    // The SETs that reached the connection table, whichever column or row they name. Clear the log
    // first to count from a certain moment.
    std::vector<std::string> Sets() { return sim.LogLines("set", kE1 + "6.2.2.1"); }

    // Collects the texts of message boxes. As a fixture member it is in place before Start runs
    // and stays until after TearDown.
    BoxRecorder boxes;
};

TEST_F(NewConnectionTest, CreateMakesTheRowAndBothLinksThenOpensTheConnection) {
    ASSERT_NO_FATAL_FAILURE(Start());
    // Read before creating, since this scalar gives the id that the new connection is going to
    // take. The test compares it with the key of the created object and uses it as the row index.
    const std::int64_t id = sim.IntValue(kE1 + "6.2.1.0");
    node::ObjectRef created = Run([&](CNewConnectionDlg& d) {
        EXPECT_EQ(Ctl<QComboBox>(&d, newconn::ShelfA)->currentText(), "LCS1");
        EXPECT_EQ(Ctl<QComboBox>(&d, newconn::SlotA)->currentText(), "LC1");
        EXPECT_EQ(Ctl<QComboBox>(&d, newconn::PortA)->currentText(), "1");
        // There are 25 entries, so index 24 is the last: the LSM comes after the 24 line cards.
        EXPECT_EQ(Ctl<QComboBox>(&d, newconn::SlotA)->count(), 25);
        EXPECT_EQ(Ctl<QComboBox>(&d, newconn::SlotA)->itemText(24), "LSM");
        SetText(&d, newconn::VpiA, "0");
        SetText(&d, newconn::VciA, "40");
        SetText(&d, newconn::VpiZ, "1");
        SetText(&d, newconn::VciZ, "103");
        // Only end A is clicked. The priority of the two ends is coupled, so end Z must follow,
        // and both links are later expected with the same class.
        Ctl<QRadioButton>(&d, newconn::HighA)->click();
        EXPECT_TRUE(Ctl<QRadioButton>(&d, newconn::HighZ)->isChecked());
        // The creation goes on through the event loop after the click returns, so the handler has
        // to wait here. Leaving at once would make Run reject a dialog that is still working.
        Ctl<QPushButton>(&d, newconn::Create)->click();
        EXPECT_TRUE(WaitFor([&] { return !d.isVisible(); }, 60000));
    });
    ASSERT_TRUE(created);
    auto* connection = dynamic_cast<node::CConnection*>(created.get());
    ASSERT_NE(connection, nullptr);
    EXPECT_EQ(connection->GetKey(), static_cast<std::uint32_t>(id));
    // Completes the table OIDs: with id 12 the first check below reads 6.2.2.1.2.12, the interface
    // index of end A in row 12.
    const std::string row = std::string(".").append(std::to_string(id));
    EXPECT_EQ(sim.IntValue(kE1 + "6.2.2.1.2" + row), 1011);
    EXPECT_EQ(sim.IntValue(kE1 + "6.2.2.1.5" + row), 211);
    // Link rows are indexed by interface, VPI and VCI, so 1011.0.40 is end A as typed above and
    // 211.1.103 is end Z. The value 3 is the "High" class, taken from the radio buttons.
    EXPECT_EQ(sim.IntValue(kE1 + "5.2.1.1.6.1011.0.40"), 3);
    EXPECT_EQ(sim.IntValue(kE1 + "5.2.1.1.6.211.1.103"), 3);
    // The connection's own window opens.
    ASSERT_TRUE(WaitFor([&] { return !frame->MdiArea()->subWindowList().isEmpty(); }, 30000));
    // subWindowList gives windows in creation order by default, so the last one is the window just
    // opened.
    auto* child = qobject_cast<CChildFrame*>(frame->MdiArea()->subWindowList().back());
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->View()->Document().Object(), created.get());
    EXPECT_TRUE(WaitFor([&] { return child->windowTitle().startsWith(QString("Connection%1").arg(id)); }, 30000))
        << child->windowTitle().toStdString();
}

// Stays in one dialog throughout and never completes a creation, so the log, cleared at the start,
// must show no SET on the connection table at the end.
TEST_F(NewConnectionTest, ControlShelfPositionsPrioritiesAndZeroVci) {
    ASSERT_NO_FATAL_FAILURE(Start());
    Run([&](CNewConnectionDlg& d) {
        auto* create = Ctl<QPushButton>(&d, newconn::Create);
        // A VCI of 0 without "VP Connection": a box, nothing sent.
        sim.ClearLog();
        SetText(&d, newconn::VciA, "0");
        SetText(&d, newconn::VciZ, "100");
        create->click();
        // The refusal comes within the click itself: the box is already recorded here, and the
        // dialog has not entered its creating state, so Create can be pressed again.
        EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"VCI cannot be 0\n"});
        EXPECT_FALSE(d.IsCreating());
        EXPECT_TRUE(create->isEnabled());
        // With it, both VCI edits read 0 and are disabled.
        Ctl<QCheckBox>(&d, newconn::VpConnection)->click();
        EXPECT_EQ(Ctl<QLineEdit>(&d, newconn::VciZ)->text(), "0");
        EXPECT_FALSE(Ctl<QLineEdit>(&d, newconn::VciA)->isEnabled());

        Ctl<QRadioButton>(&d, newconn::MediumA)->click();
        EXPECT_TRUE(Ctl<QRadioButton>(&d, newconn::MediumZ)->isChecked());
        EXPECT_EQ(d.GetPriorityA(), kServiceMedium);
        EXPECT_EQ(d.GetPriorityZ(), kServiceMedium);
        // Now end Z is clicked and end A follows, so the coupling works in both directions.
        Ctl<QRadioButton>(&d, newconn::LowZ)->click();
        EXPECT_TRUE(Ctl<QRadioButton>(&d, newconn::LowA)->isChecked());
        EXPECT_EQ(d.GetPriorityA(), kServiceLow);

        Choose(&d, newconn::ShelfA, "MCS");
        // Line shelves and the control shelf have separate slot lists of which only one shows.
        // Choosing MCS swaps them, so from here on the slot of end A must be set through this one.
        auto* slotList = Ctl<QComboBox>(&d, newconn::ControlSlotA);
        EXPECT_TRUE(slotList->isVisibleTo(&d));
        EXPECT_FALSE(Ctl<QComboBox>(&d, newconn::SlotA)->isVisibleTo(&d));
        EXPECT_EQ(Items(slotList).front(), "NMP1");
        EXPECT_EQ(Items(slotList).back(), "MLA12");
        EXPECT_EQ(slotList->count(), 18);
        // Create and the port list are enabled together, depending on the card in the chosen slot.
        // Of these five slots in the default rack only MLA7, which holds the DS3L, can carry an
        // end point.
        struct Case { const char* slot; bool enabled; };
        for (auto [slot, enabled] : {Case{"NMP1", false}, Case{"NMP2", false}, Case{"MLA1", false},
                                     Case{"MLA7", true}, Case{"MCP-A", false}}) {
            Choose(&d, newconn::ControlSlotA, slot);
            EXPECT_EQ(create->isEnabled(), enabled) << slot;
            EXPECT_EQ(Ctl<QComboBox>(&d, newconn::PortA)->isEnabled(), enabled) << slot;
        }
        Choose(&d, newconn::ControlSlotA, "MLA7");
        EXPECT_EQ(Items(Ctl<QComboBox>(&d, newconn::PortA)), QStringList{"1"});
    });
    // Nothing reached the connection table while the VCI was refused.
    EXPECT_TRUE(Sets().empty());
}

TEST_F(NewConnectionTest, Ds3lEndAGetsItsInterfaceIndexAndAFailedLinkZLeavesTheDialogOpen) {
    ASSERT_NO_FATAL_FAILURE(Start());
    // Both trunk cards refuse the link at end Z.
    ASSERT_EQ(sim.Command("fault badvalue 1 prefix=" + kE1 + "5.2.1.1.13.211"), "");
    // The fault hits writes below interface 211 only, which is end Z. The link at end A therefore
    // goes through and the failure comes in the middle of the sequence.
    node::ObjectRef created = Run([&](CNewConnectionDlg& d) {
        Choose(&d, newconn::ShelfA, "MCS");
        Choose(&d, newconn::ControlSlotA, "MLA7");
        SetText(&d, newconn::VciA, "41");
        SetText(&d, newconn::VciZ, "104");
        auto* create = Ctl<QPushButton>(&d, newconn::Create);
        create->click();
        // Must be checked before the event loop runs again: the click only starts the creation,
        // and Cancel is disabled from that moment until it has ended.
        EXPECT_TRUE(d.IsCreating());
        EXPECT_FALSE(Ctl<QPushButton>(&d, newconn::Cancel)->isEnabled());
        ASSERT_TRUE(WaitFor([&] { return !d.IsCreating(); }, 60000));
        EXPECT_TRUE(d.isVisible());
        EXPECT_TRUE(create->isEnabled());
        EXPECT_TRUE(Ctl<QPushButton>(&d, newconn::Cancel)->isEnabled());
        // 151 is slot 15, port 1. MLA7 is entry 13 of the control slot list, which ends with MLA12
        // as entry 18, and interface indexes count control slots two higher than the list does: 13
        // + 2 = 15.
        EXPECT_EQ(d.GetIfIndexA(), 151);
        EXPECT_EQ(d.GetIfIndexZ(), 211);
        EXPECT_FALSE(d.GetCreatingObject());
    });
    EXPECT_FALSE(created);
    // Link A was made at the DS3L's interface index before Z failed.
    EXPECT_FALSE(sim.LogLines("set", kE1 + "5.2.1.1.13.151.0.41").empty());
}

TEST_F(NewConnectionTest, StmNodeListsOneNmp) {
    ASSERT_NO_FATAL_FAILURE(Start("stm.scn"));
    Run([&](CNewConnectionDlg& d) {
        Choose(&d, newconn::ShelfA, "MCS");
        const QStringList slotList = Items(Ctl<QComboBox>(&d, newconn::ControlSlotA));
        // Guards the two index accesses below, which must not be made on a shorter list.
        ASSERT_GE(slotList.size(), 2);
        // This rack lists a single "NMP" with MCP-A directly after it, where the default rack
        // starts with NMP1 and NMP2.
        EXPECT_EQ(slotList[0], "NMP");
        EXPECT_EQ(slotList[1], "MCP-A");
    });
}

TEST_F(NewConnectionTest, ViewCommandOnTheDs3lPortPresetsItsPlace) {
    ASSERT_NO_FATAL_FAILURE(Start());
    // The index counts from zero, so 12 is the thirteenth control slot, which the dialog lists as
    // MLA7. The type check makes sure that the rack has a DS3L there before the test relies on it.
    node::CCard* ds3l = node::CSystem::GetSystem()->GetControlShelf()->GetCard(12);
    ASSERT_NE(ds3l, nullptr);
    ASSERT_EQ(ds3l->GetType(), node::kCardDs3l);
    ASSERT_TRUE(WaitFor([&] { return ds3l->GetPortCount() > 0; }, 30000));
    CPelmView* view = OpenObjectWindow(*frame, node::ObjectRef(ds3l->GetPortRef(1).get()));
    ASSERT_NE(view, nullptr);
    // The command takes its starting place from the active window, so the port's window has to be
    // in front before the action is triggered.
    frame->MdiArea()->setActiveSubWindow(view->ChildFrame());
    QStringList preset;
    bool enabled = false;
    // Only reads the preset values and closes. They are compared after trigger has returned, which
    // happens once the dialog is gone.
    OnNextModal([&](QDialog* d) {
        preset << Ctl<QComboBox>(d, newconn::ShelfA)->currentText()
               << Ctl<QComboBox>(d, newconn::ControlSlotA)->currentText()
               << Ctl<QComboBox>(d, newconn::PortA)->currentText();
        enabled = Ctl<QPushButton>(d, newconn::Create)->isEnabled();
        d->reject();
    });
    ASSERT_NE(frame->Action(cmd::NewConnection), nullptr);
    EXPECT_TRUE(frame->Action(cmd::NewConnection)->isEnabled());
    frame->Action(cmd::NewConnection)->trigger();
    EXPECT_EQ(preset, (QStringList{"MCS", "MLA7", "1"}));
    EXPECT_TRUE(enabled);
}

// The window of an object with the tab of the given page class active.
template <typename P>
P* OpenPage(CMainFrame* frame, node::ObjectRef object) {
    // Opens or finds the object's window, then looks for the tab whose page is a P and brings it
    // to the front. Returns null when no window opens, or when no such page has been created
    // within 30 seconds.
    CPelmView* view = OpenObjectWindow(*frame, std::move(object));
    if (!view) return nullptr;
    frame->MdiArea()->setActiveSubWindow(view->ChildFrame());
    P* found = nullptr;
    WaitFor([&] {
        // The tabs are fetched again on every pass, so one that is added later is still found.
        // Selecting the tab does not mean that its page exists yet: the page counts as found only
        // once Created() is true.
        const auto tabs = view->Tabs();
        for (std::size_t i = 0; i < tabs.size(); ++i) {
            if (auto* page = dynamic_cast<P*>(tabs[i]->Page())) {
                view->Sheet()->setCurrentIndex(static_cast<int>(i));
                if (tabs[i]->Created()) found = page;
            }
        }
        return found != nullptr;
    }, 30000);
    return found;
}

// Reads a mixed row of lists and edits into one list of texts that can be compared at once. A
// missing control or one of another class adds nothing, so the result is shorter than expected and
// the comparison fails.
QStringList EndTexts(QWidget* page, std::initializer_list<int> ids) {
    QStringList out;
    for (int id : ids) {
        QWidget* w = Ctl(page, id);
        if (auto* combo = qobject_cast<QComboBox*>(w)) out << combo->currentText();
        else if (auto* edit = qobject_cast<QLineEdit*>(w)) out << edit->text();
    }
    return out;
}

// Returns the value column of one count row, or an empty text while the list or the row is
// missing, so that it can be polled.
QString CountText(QWidget* page, int row) {
    auto* list = Ctl<QTreeWidget>(page, pages::connid::CellCounts);
    return list && list->topLevelItem(row) ? list->topLevelItem(row)->text(1) : QString();
}

// Uses FindOrCreate, so it gives an object for the id even when the connection table has never
// been read; the values arrive once a window or a refresh reads the row.
// Connections()->FindConnection is the one to use for asking whether a row is known.
node::ObjectRef Connection(std::uint32_t id) {
    auto* manager = dynamic_cast<node::CConnectionManager*>(node::CSystem::GetSystem()->GetConnectionManager().get());
    return manager ? node::ObjectRef(manager->FindOrCreate(id).get()) : node::ObjectRef();
}

using ConnectionPages = NewConnectionTest;

TEST_F(ConnectionPages, ConnectionPageShowsBothEndsCountsEpdAndOpensEndA) {
    ASSERT_NO_FATAL_FAILURE(Start());
    using namespace pages::connid;
    node::ObjectRef c5 = Connection(5);
    auto* page = OpenPage<pages::CConnectionPage>(frame, c5);
    ASSERT_NE(page, nullptr);
    const QStringList endA{"LCS1", "LC1", "1", "0", "35"};
    ASSERT_TRUE(WaitFor([&] { return EndTexts(page, {ShelfA, SlotA, PortA, VpiA, VciA}) == endA; }, 30000))
        << EndTexts(page, {ShelfA, SlotA, PortA, VpiA, VciA}).join(",").toStdString();
    // End Z lies on the trunk of the control shelf, so this list names "Trunk" as the slot, where
    // the connection list writes "TRK".
    EXPECT_EQ(EndTexts(page, {ShelfZ, SlotZ, PortZ, VpiZ, VciZ}), (QStringList{"MCS", "Trunk", "1", "1", "100"}));
    EXPECT_FALSE(Ctl<QCheckBox>(page, VpConnection)->isChecked());
    EXPECT_TRUE(Ctl<QRadioButton>(page, Duplex)->isChecked());
    // The counts come while the tab is active; Reset makes them relative.
    ASSERT_TRUE(WaitFor([&] { return CountText(page, 0) == "1500"; }, 30000)) << CountText(page, 0).toStdString();
    // Reset keeps the present count as the zero point within the page. The node's own counter is
    // left alone, so the display drops to 0 while the simulator still holds 1500.
    Ctl<QPushButton>(page, Reset)->click();
    EXPECT_EQ(CountText(page, 0), "0");
    EXPECT_EQ(CountText(page, 1), "0");
    // Moves the node's counter from 1500 to 1510. With the zero point taken at 1500 the page has
    // to show 1510 - 1500 = 10.
    sim.MustControl("set " + kE1 + "6.2.4.1.1.5 INTEGER 1510 read-only");
    // The next read of the counts, without waiting for the polling cycle: the
    // connection's refresh reads its actuals first and then redisplays the
    // page (a refresh of the actuals object alone tells no window).
    c5->QueueRefresh();
    EXPECT_TRUE(WaitFor([&] { return CountText(page, 0) == "10"; }, 60000)) << CountText(page, 0).toStdString();

    // Unchecking "EPD Enable" sends 2 once.
    auto* epd = Ctl<QCheckBox>(page, EpdEnable);
    // The click below toggles the box, so it must be checked by now, or the click would switch EPD
    // on instead of off.
    ASSERT_TRUE(epd->isChecked());
    sim.ClearLog();
    epd->click();
    ASSERT_TRUE(WaitFor([&] { return sim.IntValue(kE1 + "6.2.2.1.15.5") == 2; }, 30000));
    // Looked at only after the node holds the 2: the value shows that the write arrived, the log
    // that it was sent a single time.
    EXPECT_EQ(sim.LogLines("set", kE1 + "6.2.2.1.15.5").size(), 1u);

    // "Show A" opens the channel at LCS1's end.
    const int windows = frame->MdiArea()->subWindowList().size();
    // The button becomes usable once end A is known. A click on a disabled button does nothing,
    // and the window count would never change.
    ASSERT_TRUE(WaitFor([&] { return Ctl<QPushButton>(page, ShowA)->isEnabled(); }, 30000));
    Ctl<QPushButton>(page, ShowA)->click();
    ASSERT_TRUE(WaitFor([&] { return frame->MdiArea()->subWindowList().size() == windows + 1; }, 30000));
    auto* child = qobject_cast<CChildFrame*>(frame->MdiArea()->subWindowList().back());
    ASSERT_NE(child, nullptr);
    auto* link = dynamic_cast<node::CVirtualLink*>(child->View()->Document().Object());
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->Vpi(), 0);
    EXPECT_EQ(link->Vci(), 35);
    // The address alone could also match a link on another interface, so the link is asked whether
    // it really forms end A of this connection.
    EXPECT_TRUE(link->IsOnEndA(*dynamic_cast<node::CConnection*>(c5.get())));
}

TEST_F(ConnectionPages, UnassignedEndShowsDashesAndGreysItsShowButton) {
    ASSERT_NO_FATAL_FAILURE(Start());
    using namespace pages::connid;
    auto* page = OpenPage<pages::CConnectionPage>(frame, Connection(7));
    ASSERT_NE(page, nullptr);
    // Waiting for the dashes shows that the row has been read. Only then does a disabled button
    // mean an unassigned end rather than a page that is still empty.
    ASSERT_TRUE(WaitFor([&] { return Ctl<QLineEdit>(page, VciA)->text() == "----"; }, 30000));
    EXPECT_FALSE(Ctl<QPushButton>(page, ShowA)->isEnabled());
    EXPECT_EQ(Ctl<QLineEdit>(page, VciZ)->text(), "16");
}

TEST_F(ConnectionPages, ControlShelfEndsUseTheControlSlotList) {
    ASSERT_NO_FATAL_FAILURE(Start());
    using namespace pages::connid;
    // Interface index 31 (slot 3) and 121 (slot 12), each two less on the list.
    struct Case { std::uint32_t id; const char* slot; };
    for (auto [id, slot] : {Case{3, "NMP1"}, Case{4, "MLA4"}}) {
        auto* page = OpenPage<pages::CConnectionPage>(frame, Connection(id));
        ASSERT_NE(page, nullptr) << id;
        // The lists start on "MCS" and "NMP1": wait for the connection's own values.
        ASSERT_TRUE(WaitFor([&] { return page->IsShown() && Ctl<QLineEdit>(page, VciA)->text() != ""; }, 30000)) << id;
        EXPECT_EQ(EndTexts(page, {ShelfA, ControlSlotA}), QStringList({"MCS", slot}));
        EXPECT_TRUE(Ctl(page, ControlSlotA)->isVisibleTo(page)) << id;
        EXPECT_FALSE(Ctl(page, SlotA)->isVisibleTo(page)) << id;
    }
}

TEST_F(ConnectionPages, LinkConfigAndOamConfig) {
    ASSERT_NO_FATAL_FAILURE(Start());
    node::ObjectRef c5 = Connection(5);
    // The connection's window reads its row.
    ASSERT_NE(OpenPage<pages::CConnectionPage>(frame, c5), nullptr);
    // The end-point link is found from the interface index and VCI of the connection, so both must
    // have arrived before EndPointLink is called.
    ASSERT_TRUE(WaitFor([&] { return c5->GetInt(node::kConnVciA) == 35 && c5->GetInt(node::kConnIfIndexA) == 1011; }, 30000));
    node::ObjectRef link = EndPointLink(c5.get(), true);
    ASSERT_TRUE(link);
    auto* config = OpenPage<pages::CLinkConfigPage>(frame, link);
    ASSERT_NE(config, nullptr);
    ASSERT_TRUE(WaitFor([&] { return Ctl<QRadioButton>(config, 1029)->isChecked(); }, 30000));  // class 3 "High"
    EXPECT_EQ(Ctl<QLineEdit>(config, 1068)->text(), "35");
    struct Case { int serviceClass; int checkedId; };
    // Class 6 has its own button. Class 2 has none of the three, and since no control has the id
    // 0, the loop below then demands that all of them are unchecked.
    for (auto [serviceClass, checkedId] : {Case{6, 1339}, Case{2, 0}}) {
        // Changes the value on the node behind the terminal's back, so the link needs a refresh of
        // its own to notice it.
        sim.MustControl("set " + kE1 + "5.2.1.1.6.1011.0.35 INTEGER " + std::to_string(serviceClass));
        link->QueueRefresh();
        EXPECT_TRUE(WaitFor([&] {
            for (int id : {1027, 1339, 1029})
                if (Ctl<QRadioButton>(config, id)->isChecked() != (id == checkedId)) return false;
            return true;
        }, 30000)) << serviceClass;
    }

    auto* oam = OpenPage<pages::COamConfigPage>(frame, link);
    ASSERT_NE(oam, nullptr);
    ASSERT_TRUE(WaitFor([&] { return oam->IsShown(); }, 30000));
    sim.ClearLog();
    Ctl<QPushButton>(oam, 1054)->click();
    // Both conditions are needed: the value alone might have been 2 already, and the logged SET
    // shows that the button caused it.
    EXPECT_TRUE(WaitFor([&] { return sim.IntValue(kE1 + "5.2.1.1.9.1011.0.35") == 2 &&
                                     !sim.LogLines("set", kE1 + "5.2.1.1.9.1011.0.35").empty(); }, 30000));
    ASSERT_TRUE(WaitFor([&] { return Ctl<QLineEdit>(oam, 1051)->isEnabled(); }, 30000));
    auto* location = Ctl<QLineEdit>(oam, 1051);
    location->setFocus();
    location->selectAll();
    // Types nineteen letters, A to S, of which the edit keeps the first sixteen, A to P.
    QTest::keyClicks(location, "ABCDEFGHIJKLMNOPQRS");
    EXPECT_EQ(location->text(), "ABCDEFGHIJKLMNOP");
    // Leaving the field is what sends the text, so the notification is given directly instead of
    // moving the focus. One SET must follow for the whole text, not one for each key.
    oam->Notify(1051, pages::notify::EnKillFocus);
    ASSERT_TRUE(WaitFor([&] { return !sim.LogLines("set", kE1 + "5.2.1.1.8.1011.0.35").empty(); }, 30000));
    EXPECT_EQ(sim.LogLines("set", kE1 + "5.2.1.1.8.1011.0.35").size(), 1u);
}

// Every visible label, button, field and column header gets its size hint.
void CheckTextsWhole(QWidget* root) {
    for (QWidget* w : root->findChildren<QWidget*>()) {
        // Asks whether the widget would show if root did, which leaves out the hidden alternative
        // of two stacked controls, such as the slot list that is not in use.
        if (!w->isVisibleTo(root)) continue;
        // QAbstractButton covers push buttons, check boxes and radio buttons alike. Other widgets
        // are skipped, since their size hint says nothing about a clipped text.
        const bool text = qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w) ||
                          qobject_cast<QComboBox*>(w) || qobject_cast<QLineEdit*>(w) || qobject_cast<QGroupBox*>(w);
        if (!text) continue;
        EXPECT_GE(w->width(), w->sizeHint().width()) << w->metaObject()->className() << " " << ControlId(w);
        EXPECT_GE(w->height(), w->sizeHint().height()) << w->metaObject()->className() << " " << ControlId(w);
    }
    for (QTreeWidget* list : root->findChildren<QTreeWidget*>()) {
        if (!list->isVisibleTo(root)) continue;
        // A column must be at least as wide as its header needs. The cell texts are not measured
        // here.
        for (int c = 0; c < list->columnCount(); ++c)
            EXPECT_GE(list->header()->sectionSize(c), list->header()->sectionSizeHint(c)) << ControlId(list) << " " << c;
    }
}

TEST_F(NewConnectionTest, LayoutKeepsEveryTextWhole) {
    ASSERT_NO_FATAL_FAILURE(Start());
    // Shown without exec, so the test runs on and can measure the dialog without a modal handler.
    CNewConnectionDlg d(2, 1, 1, 0, 0, frame, frame);
    d.show();
    ASSERT_TRUE(WaitFor([&] { return d.isVisible(); }, 10000));
    // The template's size, where the screen has room for it (the offscreen
    // screen at a large font has not: the form then scrolls).
    EXPECT_GE(d.width(), std::min(CNewConnectionDlg::TemplateSize().width(), pages::ScreenRoom(&d).width()));
    // Each of the two shelves brings up a different slot list, so both forms of the dialog are
    // measured.
    for (const char* shelf : {"LCS1", "MCS"}) {
        Choose(&d, newconn::ShelfA, shelf);
        CheckTextsWhole(&d);
    }
    d.close();
    // The pages, as their windows show them.
    node::ObjectRef c5 = Connection(5);
    auto* page = OpenPage<pages::CConnectionPage>(frame, c5);
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(WaitFor([&] { return page->IsShown(); }, 30000));
    CheckTextsWhole(page);
    node::ObjectRef link = EndPointLink(c5.get(), true);
    ASSERT_TRUE(link);
    auto* config = OpenPage<pages::CLinkConfigPage>(frame, link);
    ASSERT_NE(config, nullptr);
    CheckTextsWhole(config);
    auto* oam = OpenPage<pages::COamConfigPage>(frame, link);
    ASSERT_NE(oam, nullptr);
    CheckTextsWhole(oam);
}

// Gives all cells of one row, or an empty list when the list or the row is missing, so a wait can
// call it before the rows have come.
QStringList RowTexts(QTreeWidget* list, int row) {
    QStringList out;
    QTreeWidgetItem* item = list ? list->topLevelItem(row) : nullptr;
    if (!item) return out;
    for (int c = 0; c < list->columnCount(); ++c) out << item->text(c);
    return out;
}

// Gives one cell of each row from top to bottom. A null list yields an empty result, as the loop
// condition tests it first.
QStringList Column(QTreeWidget* list, int column) {
    QStringList out;
    for (int i = 0; list && i < list->topLevelItemCount(); ++i) out << list->topLevelItem(i)->text(column);
    return out;
}

// The request thread reads only while the terminal is in front; a closed
// modal dialog leaves no active window on the offscreen platform.
void Front(QWidget* frame) {
    frame->activateWindow();
    QApplication::setActiveWindow(frame);
}

// A task queued now has run on the request thread, after all work queued before it.
bool RanBehindQueuedWork(QWidget* frame) {
    // Shared with the task rather than held on the stack: after a timeout this function returns
    // while the task may still be queued, and the task then needs a flag that exists. It is atomic
    // because the request thread sets it.
    auto reached = std::make_shared<std::atomic<bool>>(false);
    // A nonzero result means that the task was not queued, so waiting for it would only run into
    // the timeout.
    if (node::QueueRequestTask([reached] { *reached = true; }) != 0) return false;
    return WaitFor([&] {
        Front(frame);
        return reached->load();
    }, 30000);
}

// The connection table as its concrete class, or null while the system has none of that type.
// Unlike Connection(id), this adds no row.
node::CConnectionManager* Connections() {
    return dynamic_cast<node::CConnectionManager*>(node::CSystem::GetSystem()->GetConnectionManager().get());
}

// LCS1 slot 1 port 2: links 0/36 (connection 6), 0/37 (connection 2) and 0/52 (none).
node::ObjectRef SecondPort() { return node::CSystem::GetSystem()->FindObject(2, 1, 2, 0, 0); }

// The port page once its three links show with both connections known.
pages::CPortConnectionsPage* OpenPortPage(CMainFrame* frame) {
    // The rows' Link Z columns come from the connection table.
    if (node::CConnectionManager* m = Connections(); m && !m->IsLoaded()) m->QueueRefresh();
    auto* page = OpenPage<pages::CPortConnectionsPage>(frame, SecondPort());
    if (!page) return nullptr;
    auto* list = Ctl<QTreeWidget>(page, pages::portconnid::List);
    // Column 4 is the VPI at the far end. Ordered by id the rows are 0, 2 and 6: the first has no
    // connection and keeps its dashes, the other two show 1 once their connections have been read.
    const bool ready = WaitFor([&] {
        Front(frame);
        // Another read of the port only once the last one has run: queued on
        // every pass, refreshes would pile up ahead of what the test does next.
        if (Column(list, 4) != QStringList{"---", "1", "1"} && node::GetSnmpThread()->RefreshQueueLength() == 0)
            SecondPort()->QueueRefresh();
        return Column(list, 4) == QStringList{"---", "1", "1"} && list->isEnabled();
    }, 60000);
    // Null after a timeout, even though the page is open, so callers need only one check.
    return ready ? page : nullptr;
}

TEST_F(ConnectionPages, PortPageListsLinksByIdAndOffersALinkWithoutConnectionDeleteOrNew) {
    ASSERT_NO_FATAL_FAILURE(Start());
    auto* page = OpenPortPage(frame);
    ASSERT_NE(page, nullptr);
    auto* list = Ctl<QTreeWidget>(page, pages::portconnid::List);
    // A link without a connection has the id 0, dashes for the far end and an empty condition
    // text. A connection without conditions shows two blanks instead, as in the next row.
    EXPECT_EQ(RowTexts(list, 0), (QStringList{"0", "LOW", "0", "52", "---", "---", ""}));
    EXPECT_EQ(RowTexts(list, 1), (QStringList{"2", "LOW", "0", "37", "1", "112", "  "}));
    EXPECT_EQ(Column(list, 0), (QStringList{"0", "2", "6"}));

    // New Connection with the free link selected takes its VPI and VCI.
    list->topLevelItem(0)->setSelected(true);
    QStringList preset;
    OnNextModal([&](QDialog* d) {
        preset << Ctl<QComboBox>(d, newconn::ShelfA)->currentText() << Ctl<QComboBox>(d, newconn::SlotA)->currentText()
               << Ctl<QComboBox>(d, newconn::PortA)->currentText() << Ctl<QLineEdit>(d, newconn::VpiA)->text()
               << Ctl<QLineEdit>(d, newconn::VciA)->text();
        d->reject();
    });
    Ctl<QPushButton>(page, pages::portconnid::NewConnection)->click();
    EXPECT_EQ(preset, (QStringList{"LCS1", "LC1", "2", "0", "52"}));

    // Open Connection on it offers the two choices; Cancel does nothing.
    QStringList buttons;
    // Collects the captions of the three choices in a fixed order; the id 2 is the Cancel button.
    // A missing button is skipped and shows up as a shorter list.
    OnNextModal([&](QDialog* d) {
        for (int id : {pages::CLinkOptionDlg::kDeleteLink, pages::CLinkOptionDlg::kNewConnection, 2})
            if (auto* b = Ctl<QPushButton>(d, id)) buttons << b->text();
        d->reject();
    });
    sim.ClearLog();
    Ctl<QPushButton>(page, pages::portconnid::OpenConnection)->click();
    EXPECT_EQ(buttons, (QStringList{"Delete Link", "New Connection", "Cancel"}));
    // "New Connection" there runs the dialog with the link's place.
    preset.clear();
    // Two dialogs follow each other here, so the handler for the second is registered inside the
    // first, just before the click that brings it up. Registered earlier it would have been taken
    // by the first dialog.
    OnNextModal([&](QDialog* d) {
        OnNextModal([&](QDialog* n) {
            preset << Ctl<QComboBox>(n, newconn::PortA)->currentText() << Ctl<QLineEdit>(n, newconn::VciA)->text();
            n->reject();
        });
        Ctl<QPushButton>(d, pages::CLinkOptionDlg::kNewConnection)->click();
    });
    Ctl<QPushButton>(page, pages::portconnid::OpenConnection)->click();
    EXPECT_EQ(preset, (QStringList{"2", "52"}));

    // "Delete Link" deletes the row's link on the node; the next walk drops its row.
    OnNextModal([&](QDialog* d) { Ctl<QPushButton>(d, pages::CLinkOptionDlg::kDeleteLink)->click(); });
    Ctl<QPushButton>(page, pages::portconnid::OpenConnection)->click();
    ASSERT_TRUE(WaitFor([&] {
        Front(frame);
        // The row is named by interface 1012, which is port 2 of the same card as 1011, then VPI 0
        // and VCI 52: the link of the selected row.
        return !sim.LogLines("set", kE1 + "5.2.1.1.13.1012.0.52").empty();
    }, 30000)) << [&] {
        // googletest evaluates the streamed message only when the assertion fails, so this lambda
        // costs nothing in a good run. The 999 marks a missing request thread, which cannot be
        // confused with an ordinary short queue.
        std::string sets;
        for (const auto& line : sim.LogLines("set")) sets += line + "\n";
        node::CSNMPThread* t = node::GetSnmpThread();
        std::string errors;
        for (const auto& e : Errors().Lines()) errors += e + "\n";
        return "selected rows " + std::to_string(list->selectedItems().size()) + ", queue " +
               std::to_string(t ? t->RefreshQueueLength() : 999) + ", fg " + std::to_string(t && t->IsForeground()) +
               ", SETs:\n" + sets + "errors:\n" + errors;
    }();
    EXPECT_EQ(sim.LogLines("set", kE1 + "5.2.1.1.13.1012.0.52").size(), 1u);
    EXPECT_TRUE(sim.Get(kE1 + "5.2.1.1.13.1012.0.52").empty()) << "row deleted on the node";
    EXPECT_TRUE(WaitFor([&] {
        Front(frame);
        return Column(list, 0) == QStringList({"2", "6"});
    }, 30000))
        << Column(list, 0).join(",").toStdString();

    // A row with a connection opens that connection's window.
    const int windows = frame->MdiArea()->subWindowList().size();
    // Opening works on the selected rows, so an earlier selection is dropped to make sure that one
    // window opens. Row 0 is connection 2 now that the free link is gone.
    list->clearSelection();
    list->topLevelItem(0)->setSelected(true);
    Ctl<QPushButton>(page, pages::portconnid::OpenConnection)->click();
    // Checked without waiting: the connection is already known, so its window opens within the
    // click.
    ASSERT_EQ(frame->MdiArea()->subWindowList().size(), windows + 1);
    auto* child = qobject_cast<CChildFrame*>(frame->MdiArea()->subWindowList().back());
    ASSERT_NE(child, nullptr);
    // rfind with position 0 looks at the start of the text only, so this is a test for the prefix
    // "Connection2".
    EXPECT_EQ(child->View()->Document().Object()->GetName().rfind("Connection2", 0), 0u)
        << child->View()->Document().Object()->GetName();
}

// LCS1 slot 1 port 1: links 0/35 (connection 5) and 0/50 (none).
node::ObjectRef FirstPort() { return node::CSystem::GetSystem()->FindObject(2, 1, 1, 0, 0); }

// The row of the port's list whose "ID" is `id`, or null.
QTreeWidgetItem* RowWithId(QTreeWidget* list, const QString& id) {
    // The match is exact, so "5" does not find "50".
    const auto found = list->findItems(id, Qt::MatchExactly, 0);
    return found.isEmpty() ? nullptr : found.front();
}

// The three far-end cells of a row: VPI, VCI and conditions. An empty result means that there is
// no such row, while dashes mean a row whose connection is not known.
QStringList LinkZ(QTreeWidget* list, const QString& id) {
    QTreeWidgetItem* row = RowWithId(list, id);
    return row ? QStringList{row->text(4), row->text(5), row->text(6)} : QStringList{};
}

// Counts the GETs of this scalar, of which a walk of the connection table makes one, so the number
// stands for the walks made since the log was last cleared.
int TableWalks(SimProcess& sim) { return static_cast<int>(sim.LogLines("get", kE1 + "6.2.3.0").size()); }

TEST_F(ConnectionPages, PortPageShowsANodeHeldConnectionWithoutTheListAndOpensIt) {
    ASSERT_NO_FATAL_FAILURE(Start());
    // Connection 5 depends on another unit: its Conds text shows it.
    sim.MustControl("set " + kE1 + "6.2.2.1.10.5 INTEGER 8192");
    ASSERT_FALSE(Connections() && Connections()->IsLoaded()) << "nothing has read the table yet";
    // Opened directly and not through OpenPortPage, which would ask for the connection table
    // itself. Here the port page alone has to cause the walk.
    auto* page = OpenPage<pages::CPortConnectionsPage>(frame, FirstPort());
    ASSERT_NE(page, nullptr);
    auto* list = Ctl<QTreeWidget>(page, pages::portconnid::List);
    const QStringList held{"1", "100", "DPND "};
    ASSERT_TRUE(WaitFor([&] {
        Front(frame);
        return LinkZ(list, "5") == held;
    }, 60000)) << LinkZ(list, "5").join(",").toStdString();
    // The link without a connection stays as it was.
    EXPECT_EQ(LinkZ(list, "0"), (QStringList{"---", "---", ""}));
    // The port's reads and the page's lookups missed many times: one walk.
    EXPECT_EQ(TableWalks(sim), 1);

    const int windows = frame->MdiArea()->subWindowList().size();
    list->clearSelection();
    RowWithId(list, "5")->setSelected(true);
    Ctl<QPushButton>(page, pages::portconnid::OpenConnection)->click();
    ASSERT_EQ(frame->MdiArea()->subWindowList().size(), windows + 1);
    auto* child = qobject_cast<CChildFrame*>(frame->MdiArea()->subWindowList().back());
    ASSERT_NE(child, nullptr);
    // Compares object identity: the window must show the very object that the table holds, not a
    // second one for the same id.
    EXPECT_EQ(child->View()->Document().Object(), Connections()->FindConnection(5).get());
    EXPECT_TRUE(WaitFor([&] { return child->windowTitle().startsWith("Connection5"); }, 30000))
        << child->windowTitle().toStdString();
}

TEST_F(ConnectionPages, OpenConnectionBeforeTheWalkFoundTheRowOpensItOnceTheWalkEnds) {
    // A held answer is late, not lost: the terminal waits long enough for it.
    ASSERT_NO_FATAL_FAILURE(Start("default.scn", [] { reg::WriteProfileInt("Options", "Timeout", 30); }));
    // The link 0/50 now names connection 9, which the node does not hold.
    sim.MustControl("set " + kE1 + "5.2.1.1.11.1011.0.50 INTEGER 9");
    // The node holds the answer to the walk's first row request.
    ASSERT_EQ(sim.Command("fault hold prefix=" + kE1 + "6.2.2.1 count=1"), "");
    auto* page = OpenPage<pages::CPortConnectionsPage>(frame, FirstPort());
    ASSERT_NE(page, nullptr);
    auto* list = Ctl<QTreeWidget>(page, pages::portconnid::List);
    ASSERT_TRUE(WaitFor([&] {
        Front(frame);
        // The walk under way is all that the request thread has left to do.
        return RowWithId(list, "5") && RowWithId(list, "9") && list->isEnabled() &&
               !sim.LogLines("getnext", kE1 + "6.2.2.1").empty() && node::GetSnmpThread()->RefreshQueueLength() == 1;
    }, 60000));
    ASSERT_EQ(LinkZ(list, "5"), (QStringList{"---", "---", ""})) << "the walk has not found the row yet";
    // Remembers how often the port's links have been walked. The same number at the end proves
    // that the row was completed from the connection table and not by reading the port again.
    const std::size_t portWalks = sim.LogLines("getnext", kE1 + "5.2.1.1.1.1011").size();

    const int windows = frame->MdiArea()->subWindowList().size();
    list->clearSelection();
    // Of the two rows only 5 exists on the node. Selecting both shows that the missing one neither
    // opens a window nor holds up the other.
    RowWithId(list, "5")->setSelected(true);
    RowWithId(list, "9")->setSelected(true);
    Ctl<QPushButton>(page, pages::portconnid::OpenConnection)->click();
    EXPECT_EQ(frame->MdiArea()->subWindowList().size(), windows) << "nothing to open before the walk ends";
    // The command answers with the number of held replies it let go. The 1 confirms that the walk
    // was really waiting at this point.
    ASSERT_EQ(sim.Command("release"), "1\n");
    ASSERT_TRUE(WaitFor([&] {
        Front(frame);
        return frame->MdiArea()->subWindowList().size() > windows;
    }, 60000));
    // Both rows' answers are posted when the walk returns: a task behind it,
    // then one more turn of the event loop, has them all.
    ASSERT_TRUE(RanBehindQueuedWork(frame));
    bool flushed = false;
    QMetaObject::invokeMethod(QCoreApplication::instance(), [&] { flushed = true; }, Qt::QueuedConnection);
    ASSERT_TRUE(WaitFor([&] { return flushed; }, 30000));
    ASSERT_EQ(frame->MdiArea()->subWindowList().size(), windows + 1) << "connection 9 opens nothing";
    auto* child = qobject_cast<CChildFrame*>(frame->MdiArea()->subWindowList().back());
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->View()->Document().Object(), Connections()->FindConnection(5).get());
    EXPECT_EQ(TableWalks(sim), 1);
    // The port's page shows the connection from the walk's end, without reading the port again.
    EXPECT_EQ(LinkZ(list, "5").join("|").toStdString(), "1|100|  ");
    EXPECT_EQ(sim.LogLines("getnext", kE1 + "5.2.1.1.1.1011").size(), portWalks);
}

TEST_F(ConnectionPages, StatusPageShowsTheConnectionStateAndAsksToCloseRelatedWindows) {
    ASSERT_NO_FATAL_FAILURE(Start());
    std::vector<std::string> asked;
    // Answers in place of the question box. Returning false stands for No, and the text is kept
    // for the comparison below.
    pages::CObjectStatusPage::SetAskHandler([&](const std::string& text, pages::CObjectStatusPage::Ask) {
        asked.push_back(text);
        return false;
    });
    auto* page = OpenPage<pages::CObjectStatusPage>(frame, Connection(2));
    ASSERT_NE(page, nullptr);
    auto* conditions = Ctl<QListWidget>(page, 1020);
    ASSERT_NE(conditions, nullptr);
    EXPECT_TRUE(WaitFor([&] { return !conditions->findItems("Connection: Established", Qt::MatchExactly).isEmpty(); }, 30000));
    auto* remove = Ctl<QPushButton>(page, 1055);
    // The wait comes before the click because a disabled button would ignore it, and the question
    // would never be asked.
    ASSERT_TRUE(WaitFor([&] { return remove->isEnabled(); }, 30000));
    sim.ClearLog();
    remove->click();
    pages::CObjectStatusPage::SetAskHandler(nullptr);
    EXPECT_EQ(asked, std::vector<std::string>{
                         "This will remove the object from the system and close any related windows, continue?"});
    // Cancelled: nothing sent.
    EXPECT_TRUE(sim.LogLines("set", kE1 + "6.2.2.1.14.2").empty());
}

// Adds the Show Connections command to the terminal fixture. ShowConnections handles whichever
// modal dialog comes first, warning or list, and ShowFilledList builds on it for tests that need
// the rows.
class ConnectionList : public NewConnectionTest {
protected:
    // Runs Show Connections with `act` inside the list (or on the first modal dialog).
    void ShowConnections(const std::function<void(QDialog*)>& act) {
        bool ran = false;
        OnNextModal([&](QDialog* d) {
            act(d);
            ran = true;
            // Closes a dialog that act left open, as the command below returns only when its modal
            // dialog has ended.
            if (d->isVisible()) d->done(QDialog::Rejected);
        });
        app->OnCommand(cmd::ShowConnections);
        EXPECT_TRUE(ran);
    }
    // Null when the dialog is not the list, which is how the tests tell the long-operation warning
    // from the list itself.
    static CConnectionListDlg* List(QDialog* d) { return qobject_cast<CConnectionListDlg*>(d); }
    // The rows once the walk and the PRI reads are in.
    static bool Filled(CConnectionListDlg* d) {
        // The priorities are read separately after the walk, so six rows alone are not enough: the
        // list counts as filled when one row shows "HIGH" too. The null test comes first, so a
        // failed cast can be passed in.
        return d && !d->IsRefreshing() && d->List()->topLevelItemCount() == 6 && Column(d->List(), 1).contains("HIGH");
    }
    // Show Connections without the long-operation warning; `act` runs on the
    // list once its rows are in.
    void ShowFilledList(const std::function<void(CConnectionListDlg*)>& act) {
        // Changes the settings of the running application, so the command goes straight to the
        // list and the first modal dialog is the right one.
        app->Settings().showWarning = 0;
        ShowConnections([&](QDialog* dialog) {
            CConnectionListDlg* d = List(dialog);
            ASSERT_NE(d, nullptr);
            ASSERT_TRUE(WaitFor([&] { return Filled(d); }, 60000)) << Column(d->List(), 1).join(",").toStdString();
            act(d);
        });
    }
};

TEST_F(ConnectionList, ListsEveryConnectionWithBothEndsSortsAndShowsOne) {
    ASSERT_NO_FATAL_FAILURE(Start());
    reg::WriteProfileInt("Options", "ShowWarning", 0);
    ASSERT_TRUE(frame->Action(cmd::ShowConnections)->isEnabled());
    ShowFilledList([&](CConnectionListDlg* d) {
        EXPECT_TRUE(d->ShowButton()->isEnabled());
        EXPECT_TRUE(d->RefreshButton()->isEnabled());
        QTreeWidget* list = d->List();
        EXPECT_EQ(Column(list, 0), (QStringList{"2", "3", "4", "5", "6", "7"}));
        EXPECT_EQ(RowTexts(list, 3), (QStringList{"5", "HIGH", "0", "35", "LCS1", "1", "1", "1", "100", "MCS", "TRK",
                                                  "1", "  "}));
        // MLA4's end (control slot 12, 10 after the end-point rule); its port keeps no links.
        EXPECT_EQ(RowTexts(list, 2).mid(1, 6), (QStringList{"---", "0", "41", "MCS", "MLA4", "1"}));
        // The in-band connection has no end A.
        EXPECT_EQ(RowTexts(list, 5).mid(3, 4), (QStringList{"---", "---", "---", "---"}));

        // A column click sorts by it (VCI A).
        list->header()->sectionClicked(3);
        // By VCI A connection 5 has 35, 6 has 36, 2 has 37 and 4 has 41, with 3 in between.
        // Connection 7 has no end A, and its dashes sort last.
        EXPECT_EQ(Column(list, 0), (QStringList{"5", "6", "2", "3", "4", "7"}));
        // Refresh walks again and keeps the order.
        sim.ClearLog();
        d->RefreshButton()->click();
        // Checked right after the click, before the event loop runs: while the rows are being
        // replaced there must be nothing to open.
        EXPECT_FALSE(d->ShowButton()->isEnabled());
        ASSERT_TRUE(WaitFor([&] { return Filled(d); }, 60000));
        EXPECT_FALSE(sim.LogLines("getnext", kE1 + "6.2.2.1").empty());
        EXPECT_EQ(Column(list, 0), (QStringList{"5", "6", "2", "3", "4", "7"}));

        // Show Connection opens the selected connection and closes the list.
        list->topLevelItem(0)->setSelected(true);
        d->ShowButton()->click();
        // The list closes within the click. The window it opened is examined after the command has
        // returned.
        EXPECT_FALSE(d->isVisible());
    });
    ASSERT_FALSE(frame->MdiArea()->subWindowList().isEmpty());
    auto* child = qobject_cast<CChildFrame*>(frame->MdiArea()->subWindowList().back());
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->View()->Document().Object(), Connections()->FindConnection(5).get());
}

TEST_F(ConnectionList, AConnectionGoneFromTheTableOpensNoWindow) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ShowFilledList([&](CConnectionListDlg* d) {
        // Connection 6 leaves the table while the list still shows it.
        node::Ref<node::CTableRow> six(Connections()->FindConnection(6).get());
        ASSERT_TRUE(six);
        // The reference above keeps the object alive while it leaves the table, so the list still
        // shows an id that the table can no longer find.
        Connections()->RemoveRow(6, six.get());
        d->List()->findItems("6", Qt::MatchExactly, 0).front()->setSelected(true);
        d->ShowButton()->click();
        EXPECT_FALSE(d->isVisible());
    });
    EXPECT_TRUE(frame->MdiArea()->subWindowList().isEmpty());
}

TEST_F(ConnectionList, CloseDuringAWalkStopsIt) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ShowFilledList([&](CConnectionListDlg* d) {
        // Each row of the next walk comes slowly.
        ASSERT_EQ(sim.Command("fault delay 300 prefix=" + kE1 + "6.2.2.1"), "");
        sim.ClearLog();
        d->RefreshButton()->click();
        // Makes sure that the walk has started. Closing earlier could leave no GETNEXT at all in
        // the log, and the upper limit below would then prove nothing.
        ASSERT_TRUE(WaitFor([&] { return !sim.LogLines("getnext", kE1 + "6.2.2.1").empty(); }, 30000));
        Ctl<QPushButton>(d, CConnectionListDlg::kCloseButton)->click();
        EXPECT_FALSE(d->isVisible());
    });
    // A task queued behind the cancelled walk runs once the walk has returned.
    ASSERT_TRUE(RanBehindQueuedWork(frame));
    // Seven GETNEXTs walk the whole table; the cancelled walk stops after the one under way.
    EXPECT_LE(sim.LogLines("getnext", kE1 + "6.2.2.1").size(), 2u);
}

TEST_F(ConnectionList, TheLongOperationWarningComesOncePerRun) {
    ASSERT_NO_FATAL_FAILURE(Start());
    // The warning is remembered for the whole process, so another test may have used it up
    // already. Without the reset the first command could go straight to the list.
    ResetLongOperationWarning();
    app->Settings().showWarning = 1;
    QString text;
    bool listOpened = false;
    // No: nothing opens.
    ShowConnections([&](QDialog* d) {
        // Noted on both runs: false shows that the warning came instead of the list, true on the
        // second run that no question was asked.
        listOpened = List(d) != nullptr;
        if (auto* label = Ctl<QLabel>(d, CWarningDlg::kText)) text = label->text();
        if (auto* box = Ctl<QCheckBox>(d, CWarningDlg::kDoNotShow)) box->setChecked(true);
        Ctl<QPushButton>(d, CWarningDlg::kNo)->click();
    });
    EXPECT_FALSE(listOpened);
    EXPECT_EQ(text, "This operation may take several minutes.  Would you like to continue?");
    // The ticked box with No changes no setting.
    EXPECT_EQ(app->Settings().showWarning, 1);
    // The stored profile is checked as well as the running setting, since a value written there
    // would outlast this run.
    EXPECT_EQ(reg::GetProfileInt("Options", "ShowWarning", 1), 1);
    // The next command in this run opens the list without asking.
    ShowConnections([&](QDialog* d) { listOpened = List(d) != nullptr; });
    EXPECT_TRUE(listOpened);
}

// Needs no node or main frame: the question is asked directly, so only the application object and
// a profile are set up.
TEST(WarningDialog, YesWithTheBoxTickedTurnsTheWarningOff) {
    k71q::testsupport::TestApp::Get();
    WriteNodeTestProfile();
    ResetLongOperationWarning();
    int showWarning = 1;
    OnNextModal([&](QDialog* d) {
        Ctl<QCheckBox>(d, CWarningDlg::kDoNotShow)->setChecked(true);
        Ctl<QPushButton>(d, CWarningDlg::kYes)->click();
    });
    // The setting is passed by reference. Yes with the box ticked sets it to 0 and also writes the
    // 0 to the profile.
    EXPECT_TRUE(AskLongOperation(showWarning, nullptr));
    EXPECT_EQ(showWarning, 0);
    EXPECT_EQ(reg::GetProfileInt("Options", "ShowWarning", 1), 0);
    // Escape is No.
    ResetLongOperationWarning();
    // Turned on again because the first answer switched it off. With 0 the question would not
    // appear, and neither the reset nor the handler would help.
    showWarning = 1;
    OnNextModal([&](QDialog* d) { d->reject(); });
    EXPECT_FALSE(AskLongOperation(showWarning, nullptr));
    EXPECT_EQ(showWarning, 1);
    // Leaves the once-per-run mark cleared for tests that run later in the same process.
    ResetLongOperationWarning();
}

// Names each clipped widget by class, id and text, so a comparison with the empty string prints
// the culprits when it fails. Widgets without a text property show empty brackets.
std::string Clipped(QWidget* w) {
    std::string names;
    for (QWidget* c : pages::ClippedWidgets(w))
        names += std::string(c->metaObject()->className()) + " " + std::to_string(ControlId(c)) + " [" +
                 c->property("text").toString().toStdString() + "] ";
    return names;
}

TEST_F(ConnectionList, LayoutOfTheListPortPageAndSmallDialogsKeepsEveryTextWhole) {
    ASSERT_NO_FATAL_FAILURE(Start());
    // The list is measured with its rows in, inside its modal loop, as it closes when the handler
    // returns.
    ShowFilledList([&](CConnectionListDlg* d) {
        EXPECT_EQ(Clipped(d), "");
        CheckTextsWhole(d);
        for (QPushButton* b : {d->ShowButton(), d->RefreshButton()})
            EXPECT_TRUE(d->rect().contains(b->geometry())) << b->text().toStdString();
    });
    auto* page = OpenPortPage(frame);
    ASSERT_NE(page, nullptr);
    CheckTextsWhole(page);
    // Both dialogs are shown without exec so that the loop can measure them one after the other.
    // Each is deleted by hand at the end of its turn; the frame, as parent, would otherwise keep
    // it until its own end.
    for (QDialog* d : std::initializer_list<QDialog*>{new pages::CLinkOptionDlg(frame), new CWarningDlg(frame)}) {
        d->show();
        ASSERT_TRUE(WaitFor([&] { return d->isVisible(); }, 10000));
        EXPECT_EQ(Clipped(d), "") << d->windowTitle().toStdString();
        CheckTextsWhole(d);
        delete d;
    }
}

}  // namespace
