// The queue, protection-group and environmental-alarm pages on the node's
// own objects, the request thread on k71q-sim with the queue overlay: what
// they show, what they send (from the sim's request log) and their layout.
#include <gtest/gtest.h>

#include <QtCore/QTimer>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLayout>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTreeWidget>

#include <memory>
#include <string>
#include <vector>

#include "node/Card.h"
#include "node/NodeObjects.h"
#include "node/PageKinds.h"
#include "node/Port.h"
#include "node/ProtectionGroup.h"
#include "node/Queue.h"
#include "node/Shelf.h"
#include "node/SnmpRequests.h"
#include "node/SnmpThread.h"
#include "node/System.h"
#include "node/UiHost.h"
#include "pages/EnvAlarmPage.h"
#include "pages/PageFactory.h"
#include "pages/QueuePages.h"
#include "pages/TemplateLayout.h"
#include "pages/tests/PageTestFixture.h"
#include "testsupport/SimProcess.h"
#include "testsupport/qt/TerminalTestSupport.h"

namespace k71q::pages {
namespace {

const std::string kE1 = "1.3.6.1.4.1.1713.1.1.1";
// kE1 has no trailing dot here, so this adds it: E1("7.1") gives kE1 followed by ".7.1".
std::string E1(const std::string& rest) { return kE1 + "." + rest; }

// Drives the pages directly on the node objects, without the main window. Base() picks the first
// scenario, so a derived fixture can run the same setup on another node.
class QueuePages : public PageTest {
protected:
    virtual std::string Base() { return "default.scn"; }
    void SetUp() override {
        StartNode({Base(), "queues.scn"});
        // A fatal assertion in a called function leaves only that function, so the failure is
        // checked here before the system's shelves are looked up.
        if (HasFatalFailure()) return;
        mcs = node::CSystem::GetSystem()->GetControlShelf();
        lcs1 = node::CSystem::GetSystem()->GetLineShelf(0);
    }
    node::CQueueManager* Manager(node::CPort* port) {
        // The manager is taken from the descriptor of the port's own queue page, as the page
        // itself would receive it. The result is null if the descriptor holds an object of another
        // type.
        return dynamic_cast<node::CQueueManager*>(Descriptor(port, node::kQueueManagerPage).object.get());
    }
    // The page of `kind` on `object`, created, read from the node and shown.
    template <class Page>
    Page* Open(node::CManagedObject* object, int kind) {
        return OpenDescriptor<Page>({kind, node::ObjectRef(object), 0});
    }
    void ReadPage(CObjectPage& page) override { Reread(page.Object(), page); }
    // Reads the object from the node and then delivers the change notification by hand, so a test
    // decides exactly when a page sees new values. A shelf is read through its alarm inputs one by
    // one; other objects use their own Refresh, where 0 means success.
    static void Reread(node::CManagedObject* object, CObjectPage& page) {
        if (auto* shelf = dynamic_cast<node::CShelf*>(object)) {
            for (auto& input : shelf->EnvAlarms()) EXPECT_EQ(input->Refresh(), 0);
            shelf->MarkValid();  // as the shelf's own refresh leaves it
        } else {
            EXPECT_EQ(object->Refresh(), 0);
        }
        // The object is marked as changed before the page is told, so the page finds the mark set
        // when it handles the notification.
        object->SetChanged(true);
        page.OnObjectChanged();
    }
    // Waits for the n-th SET. SETs leave in order, so one that should not
    // have been sent before the expected ones shows up in the count.
    std::vector<std::string> WaitForSets(std::size_t n) {
        // A timeout is only a non-fatal failure and the SETs logged so far are still returned, so
        // callers assert the size before they index the result.
        EXPECT_TRUE(testsupport::WaitUntil([&] { return Sets().size() >= n; }, 20000));
        return Sets();
    }

    node::CControlShelf* mcs = nullptr;
    node::CLineShelf* lcs1 = nullptr;
};

TEST_F(QueuePages, InitialSelectionFollowsThePort) {
    // The types are set directly on the objects, so the ports used below do not depend on which
    // cards the scenario has equipped.
    lcs1->SetType(node::kUnitLcs);
    lcs1->GetCard(24)->SetType(node::kCardLsm);
    // One port and page with the selection expected on opening. An empty efci skips the threshold
    // check, which is how the congestion page, tested without that field, is listed.
    struct Case {
        node::CPort* port;
        int kind;
        QString priority, direction;
        bool priorityOn, directionOn;
        QString efci;  // EFCI threshold of the selected queue
    };
    node::CPort* line = Port(lcs1, 0, node::kCardCap2);
    node::CPort* mla = Port(mcs, 6, node::kCardMla);
    node::CPort* ds3l = Port(mcs, 12, node::kCardDs3l);
    const std::vector<Case> cases = {
        {line, node::kQueueManagerPage, "Low", "Egress", false, false, "0.7"},
        {mla, node::kQueueManagerPage, "Low", "Ingress", false, false, "41.0"},
        {mla, node::kQueueCongestionPage, "Low", "Ingress", false, false, ""},
        {ds3l, node::kQueueManagerPage, "Low", "Egress", true, true, "11.0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.port->GetName() + " " + std::to_string(c.kind));
        // Both page classes are cast to their common base so that one set of checks covers them.
        CQueuePage* page = c.kind == node::kQueueManagerPage
                               ? static_cast<CQueuePage*>(Open<CQueueManagerPage>(Manager(c.port), c.kind))
                               : static_cast<CQueuePage*>(Open<CQueueCongestionPage>(Manager(c.port), c.kind));
        ASSERT_TRUE(page);
        EXPECT_EQ(Ctl<QComboBox>(page, 1357)->currentText(), c.priority);
        EXPECT_EQ(Ctl<QComboBox>(page, 1361)->currentText(), c.direction);
        EXPECT_EQ(Ctl<QComboBox>(page, 1357)->isEnabled(), c.priorityOn);
        EXPECT_EQ(Ctl<QComboBox>(page, 1361)->isEnabled(), c.directionOn);
        if (!c.efci.isEmpty()) {
            EXPECT_EQ(Ctl<QLineEdit>(page, 1369)->text(), c.efci);
        }
    }
    // The DS3L port: High + Ingress is queue 5, instance .151.2.3.
    auto* page = Open<CQueueManagerPage>(Manager(ds3l), node::kQueueManagerPage);
    // Positions in the priority list start at 0 for Low, so 2 is High; position 0 of the direction
    // list is Ingress. In the node's instance the direction is 1 for Egress and 2 for Ingress, and
    // the priority counts from 1, which gives .2.3.
    Select(page, 1357, 2);
    Select(page, 1361, 0);
    EXPECT_EQ(page->QueueIndex(), 5);
    EXPECT_EQ(Ctl<QLineEdit>(page, 1369)->text(), "61.0");
    EXPECT_EQ(Ctl<QGroupBox>(page, 1423)->title(), "Manager Data for Ingress, High Priority Queue");
    // The arguments are list positions, priority first: Low with Egress is queue 0 and High with
    // Ingress is queue 5. A combo box without a selection reports -1, and that must come back as
    // -1 and not as the index of some queue.
    EXPECT_EQ(CQueuePage::GetQueueIndex(0, 1), 0);
    EXPECT_EQ(CQueuePage::GetQueueIndex(2, 0), 5);
    EXPECT_EQ(CQueuePage::GetQueueIndex(0, -1), -1);
}

TEST_F(QueuePages, ManagerPageShowsAndSendsTenths) {
    node::CPort* line = Port(lcs1, 0, node::kCardCap2);
    node::CQueueManager* manager = Manager(line);
    // Written before the page is opened, because opening reads the node. The instance ends in
    // .1.2, the second priority of Egress, so the value shows only after the queue is switched
    // below. 4100 is 4096 + 4, two bits, and two conditions are listed for it.
    ASSERT_TRUE(sim.Command("set " + E1("12.1.1.11.1011.1.2") + " i 4100").empty());
    auto* page = Open<CQueueManagerPage>(manager, node::kQueueManagerPage);
    ASSERT_TRUE(page);
    EXPECT_EQ(Ctl<QGroupBox>(page, 1423)->title(), "Manager Data for Egress, Low Priority Queue");
    EXPECT_EQ(Ctl<QLineEdit>(page, 1369)->text(), "0.7");
    auto* conditions = Ctl<QTreeWidget>(page, 1441);
    ASSERT_EQ(conditions->topLevelItemCount(), 1);
    EXPECT_EQ(conditions->topLevelItem(0)->text(0), "none");

    // Nothing changed: Apply sends nothing (42010 stays 7, not 0.7 * 10 = 7.000...).
    Type(page, 1364, Ctl<QLineEdit>(page, 1364)->text());
    // The same text was typed back, so the field was touched but its value did not change. A SET
    // sent by this click would be found in the count at the end of the test.
    Ctl<QAbstractButton>(page, kIdApplyChanges)->click();
    // Not a number: refused with a message, nothing sent.
    Type(page, 1367, "abc");
    // Bad input does not disable Apply; the text is checked when the button is clicked.
    EXPECT_TRUE(Ctl<QWidget>(page, kIdApplyChanges)->isEnabled());
    Ctl<QAbstractButton>(page, kIdApplyChanges)->click();
    EXPECT_EQ(boxes, std::vector<std::string>{"Please enter a number."});
    // An edit typed for one queue never reaches another: switching drops it.
    Select(page, 1357, 1);
    // The refused "abc" is still in the field when the queue changes. The page has to drop it,
    // clear its dirty state and show the value of the newly selected queue.
    EXPECT_FALSE(page->IsDirty());
    EXPECT_FALSE(Ctl<QWidget>(page, kIdApplyChanges)->isEnabled());
    EXPECT_EQ(Ctl<QLineEdit>(page, 1367)->text(), "20.7");
    ASSERT_EQ(conditions->topLevelItemCount(), 2);
    EXPECT_EQ(conditions->topLevelItem(0)->text(0), "Loss of signal");
    EXPECT_EQ(conditions->topLevelItem(1)->text(0), "Equipment failed");
    // Apply is disabled here, and click() on a disabled button does nothing in Qt, so no SET may
    // follow.
    Ctl<QAbstractButton>(page, kIdApplyChanges)->click();
    // 12.5 on queue 1 goes out as 125, the only item of the only page SET.
    Type(page, 1369, "12.5");
    Ctl<QAbstractButton>(page, kIdApplyChanges)->click();
    // This one count covers every Apply click above: the unchanged value, the refused text and the
    // click after the switch must all have sent nothing.
    const auto sets = WaitForSets(1);
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(testsupport::OidCount(sets[0]), 1);
    EXPECT_NE(sets[0].find(E1("12.1.1.10.1011.1.2")), std::string::npos);
    // The log shows what was requested; this shows that the node took it. 12.5 in tenths is 125.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return sim.IntValue(E1("12.1.1.10.1011.1.2")) == 125; }, 20000));
}

TEST_F(QueuePages, CongestionPageShowsAndSendsThousandths) {
    node::CQueueManager* manager = Manager(Port(lcs1, 0, node::kCardCap2));
    auto* page = Open<CQueueCongestionPage>(manager, node::kQueueCongestionPage);
    ASSERT_TRUE(page);
    // This field has three decimals, while the manager page shows one. The sim's 700 would read
    // 0.700 here.
    EXPECT_EQ(Ctl<QLineEdit>(page, 1363)->text(), "0.700");
    // A field on the same page that is shown as a plain integer, without scaling.
    EXPECT_EQ(Ctl<QLineEdit>(page, 1370)->text(), "121");
    EXPECT_EQ(Ctl<QGroupBox>(page, 1423)->title(), "Congestion Data for Egress, Low Priority Queue");
    Type(page, 1363, "0.123");
    Ctl<QAbstractButton>(page, kIdApplyChanges)->click();
    const auto sets = WaitForSets(1);
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(testsupport::OidCount(sets[0]), 1);
    EXPECT_NE(sets[0].find(E1("12.2.1.6.1011.1.1")), std::string::npos);
    // 0.123 has to arrive as the integer 123, so the conversion to thousandths must not lose a
    // unit to floating-point rounding.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return sim.IntValue(E1("12.2.1.6.1011.1.1")) == 123; }, 20000));
}

TEST_F(QueuePages, ABoxClickedBeforeARefreshIsStillApplied) {
    // Queue Low/Egress of the sim: EPD and EFCI enabled, congestion measurement disabled.
    node::CQueueManager* manager = Manager(Port(lcs1, 0, node::kCardCap2));
    // sent is the value expected in the node after the click: 1 for a ticked box and 2 for an
    // unticked one.
    struct Case {
        int kind, box;
        std::string oid;
        int sent;
    };
    const Case cases[] = {
        {node::kQueueManagerPage, 1358, E1("12.1.1.5.1011.1.1"), 2},
        {node::kQueueManagerPage, 1359, E1("12.1.1.9.1011.1.1"), 2},
        {node::kQueueCongestionPage, 1360, E1("12.2.1.7.1011.1.1"), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.box);
        // Each case starts with an empty log, so WaitForSets(1) cannot be satisfied by the SET of
        // the case before.
        sim.ClearLog();
        CObjectPage* page = c.kind == node::kQueueManagerPage
                                ? static_cast<CObjectPage*>(Open<CQueueManagerPage>(manager, c.kind))
                                : static_cast<CObjectPage*>(Open<CQueueCongestionPage>(manager, c.kind));
        ASSERT_TRUE(page);
        auto* box = Ctl<QAbstractButton>(page, c.box);
        // Checks the starting point: the box must be in the opposite state to the one the click
        // leaves. With sent 2 it starts ticked, otherwise the click would prove nothing.
        ASSERT_NE(box->isChecked(), c.sent == 1);
        box->click();
        // The click has not been sent yet, so the node still reports the old value. The page must
        // not let that reading undo the pending click.
        Reread(manager, *page);
        EXPECT_EQ(box->isChecked(), c.sent == 1);
        Ctl<QAbstractButton>(page, kIdApplyChanges)->click();
        const auto sets = WaitForSets(1);
        ASSERT_EQ(sets.size(), 1u);
        // Only the clicked box goes out; the refreshed but untouched values on the page add no
        // items to the request.
        EXPECT_EQ(testsupport::OidCount(sets[0]), 1);
        EXPECT_NE(sets[0].find(c.oid), std::string::npos);
        ASSERT_TRUE(testsupport::WaitUntil([&] { return sim.IntValue(c.oid) == c.sent; }, 20000));
    }
}

TEST_F(QueuePages, QueueSizeDialogValidatesAndSendsOnce) {
    node::CQueueManager* manager = Manager(Port(lcs1, 0, node::kCardCap2));
    // The dialog below is built without a page, so the manager has to be read first for the
    // current size of 104 to be there.
    ASSERT_EQ(manager->Refresh(), 0);
    {
        // Cancel sends nothing, from the page's own button too.
        auto* page = Open<CQueueManagerPage>(manager, node::kQueueManagerPage);
        // The timer is queued before the click because the modal dialog runs its own event loop
        // inside click(). The lambda then runs in that loop, and without its reject() the click
        // would not return.
        QTimer::singleShot(0, [] {
            auto* d = qobject_cast<CQueueSizeDlg*>(QApplication::activeModalWidget());
            ASSERT_TRUE(d);
            d->SizeEdit()->setText("9");
            d->reject();
        });
        Ctl<QAbstractButton>(page, 1362)->click();
    }
    {
        // The first argument is the queue index; 0 is Low with Egress, which matches the instance
        // .1011.1.1 checked below.
        CQueueSizeDlg dialog(0, manager, nullptr);
        EXPECT_EQ(dialog.SizeEdit()->text(), "104");
        // OK stays disabled until the size has been edited.
        EXPECT_FALSE(dialog.OkButton()->isEnabled());
        // show() does not block as exec() would, so the test can go on typing and clicking itself.
        dialog.show();
        dialog.SizeEdit()->setText("70000");
        dialog.OkButton()->click();
        // 70000 is above the limit of 65535, so OK must keep the dialog open for a correction. The
        // exact comparison of boxes also shows that the cancelled dialog raised no message.
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(boxes, std::vector<std::string>{"Please enter an integer between 0 and 65535."});
        dialog.SizeEdit()->setText("512");
        dialog.OkButton()->click();
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
    // The cancelled 9 was entered first and SETs leave in order, so a single SET, for 512, proves
    // that neither the cancelled nor the refused size was sent.
    const auto sets = WaitForSets(1);
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(testsupport::OidCount(sets[0]), 1);
    EXPECT_NE(sets[0].find(E1("12.1.1.4.1011.1.1")), std::string::npos);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return sim.IntValue(E1("12.1.1.4.1011.1.1")) == 512; }, 20000));
}

TEST_F(QueuePages, ProtectionGroupPageShowsSlotsAndSwitches) {
    auto* trunk = dynamic_cast<node::CProtectedCard*>(mcs->GetCard(4));
    ASSERT_TRUE(trunk);
    trunk->SetType(node::kCardDs3t);
    // The reference is kept in a local variable so that the group stays referenced while the page
    // works on it.
    node::ObjectRef group = trunk->ProtectionGroup();
    auto* page = Open<CProtectionGroupPage>(group.get(), node::kProtectionGroupPage);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->Caption(), "Protection Group");
    EXPECT_EQ(Ctl<QLineEdit>(page, 1076)->text(), "7");
    EXPECT_EQ(Ctl<QLineEdit>(page, 1077)->text(), "8");
    EXPECT_FALSE(Ctl<QWidget>(page, 1110)->isEnabled());
    EXPECT_FALSE(Ctl<QWidget>(page, 1033)->isEnabled());
    EXPECT_TRUE(Ctl<QAbstractButton>(page, 1112)->isChecked());
    // Cleared just before the click, so the single SET expected below can only come from this
    // button.
    sim.ClearLog();
    Ctl<QAbstractButton>(page, 1054)->click();
    ASSERT_TRUE(testsupport::WaitUntil([&] { return !Sets().empty(); }, 20000));
    const auto sets = Sets();
    ASSERT_EQ(sets.size(), 1u);
    // Compares the end of the log line, so the OID must be the last thing in the request and a
    // longer instance would not match.
    EXPECT_EQ(sets[0].substr(sets[0].size() - E1("7.1.1.1.7.211").size()), E1("7.1.1.1.7.211"));
    ASSERT_TRUE(testsupport::WaitUntil([&] { return sim.IntValue(E1("7.1.1.1.7.211")) == 2; }, 20000));
}

class QueuePagesStm : public QueuePages {
protected:
    // SetUp, and not a constructor, calls Base(), so this override already takes effect when the
    // node is started.
    std::string Base() override { return "stm.scn"; }
};

TEST_F(QueuePagesStm, PrimaryTrunkShowsItsStmSlot) {
    // The node is changed before the page opens and reads the group, so the first values shown
    // already include this one.
    ASSERT_TRUE(sim.Command("set " + E1("7.1.1.1.2.211") + " i 210").empty());
    mcs->SetType(node::kUnitEmcs);
    node::ObjectRef group = dynamic_cast<node::CProtectedCard*>(mcs->GetCard(4))->ProtectionGroup();
    auto* page = Open<CProtectionGroupPage>(group.get(), node::kProtectionGroupPage);
    ASSERT_TRUE(page);
    EXPECT_EQ(Ctl<QLineEdit>(page, 1076)->text(), "18");
}

TEST_F(QueuePages, EnvironmentalAlarmsCollectClicksUntilApply) {
    ASSERT_TRUE(sim.Command("set " + E1("10.1.1.4.10") + " i 1").empty());
    // The inputs must exist before the page is opened, because Reread refreshes a shelf only
    // through its list of inputs.
    lcs1->BuildEnvAlarms();
    auto* page = Open<CEnvAlarmPage>(lcs1, node::kEnvAlarmPage);
    ASSERT_TRUE(page);
    // A line shelf uses only part of the form; the remaining controls must be hidden.
    // isVisibleTo(page) tests this relative to the page, so it does not matter whether the page
    // itself is on the screen.
    for (int id : {1192, 1193, 1194, 1195, 1196}) EXPECT_TRUE(Ctl<QWidget>(page, id)->isVisibleTo(page)) << id;
    for (int id : {1197, 1198, 1199, 1200, 1215, 1224, 1227}) EXPECT_FALSE(Ctl<QWidget>(page, id)->isVisibleTo(page)) << id;
    EXPECT_EQ(Ctl<QLabel>(page, 1219)->text(), "Active");
    EXPECT_EQ(Ctl<QLabel>(page, 1220)->text(), "Clear");
    // The checked radio changes nothing.
    Ctl<QAbstractButton>(page, 1193)->click();
    EXPECT_TRUE(Ctl<QAbstractButton>(page, 1193)->isChecked());
    // A click on the choice already in force must not count as an edit, or Apply would offer to
    // send nothing new.
    EXPECT_FALSE(Ctl<QWidget>(page, kIdApplyChanges)->isEnabled());
    // Two different inputs are changed, and nothing is sent until Apply.
    Ctl<QAbstractButton>(page, 1184)->click();
    Ctl<QAbstractButton>(page, 1185)->click();
    EXPECT_TRUE(Ctl<QWidget>(page, kIdApplyChanges)->isEnabled());
    // A Redisplay keeps the clicked values.
    Reread(lcs1, *page);
    page->OnRefresh();
    // 1184 and 1193 are the two choices of one input. The node still has the old state, so this
    // fails if the refresh overwrites the pending click.
    EXPECT_TRUE(Ctl<QAbstractButton>(page, 1184)->isChecked());
    EXPECT_FALSE(Ctl<QAbstractButton>(page, 1193)->isChecked());
    sim.ClearLog();
    Ctl<QAbstractButton>(page, kIdApplyChanges)->click();
    // Apply is disabled as soon as the click returns, without waiting for the node's answers.
    EXPECT_FALSE(Ctl<QWidget>(page, kIdApplyChanges)->isEnabled());
    const auto sets = WaitForSets(2);
    ASSERT_EQ(sets.size(), 2u);
    // Every changed input gets its own request with one item. The rows follow each other: i = 0
    // expects the instance .22 and i = 1 expects .23.
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(testsupport::OidCount(sets[i]), 1);
        const std::string oid = E1("10.1.1.2." + std::to_string(22 + i));
        EXPECT_EQ(sets[i].substr(sets[i].size() - oid.size()), oid);
    }
}

TEST_F(QueuePages, LayoutKeepsEveryTextWhole) {
    // Being a lambda, it confines a fatal assertion to the page being checked, and the remaining
    // pages are still examined.
    auto check = [](CObjectPage* page) {
        ASSERT_TRUE(page);
        for (QWidget* w : page->findChildren<QWidget*>()) {
            // Hidden controls take no part in the layout, so their sizes say nothing about clipped
            // text.
            if (!w->isVisibleTo(page)) continue;
            const bool text = qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w) ||
                              qobject_cast<QComboBox*>(w) || qobject_cast<QLineEdit*>(w) || qobject_cast<QGroupBox*>(w);
            if (!text) continue;
            // A control must have room for the larger of its two hints. For a group box only the
            // minimum hint counts; the default QSize is -1 by -1 and therefore leaves that hint
            // unchanged.
            const QSize hint = w->minimumSizeHint().expandedTo(qobject_cast<QGroupBox*>(w) ? QSize() : w->sizeHint());
            EXPECT_GE(w->width(), hint.width()) << w->metaObject()->className() << " " << ControlId(w);
            EXPECT_GE(w->height(), hint.height()) << w->metaObject()->className() << " " << ControlId(w);
        }
        // Column headers are not among the widgets checked above; each section must be at least as
        // wide as its heading needs.
        for (QTreeWidget* list : page->findChildren<QTreeWidget*>())
            for (int c = 0; c < list->columnCount(); ++c)
                EXPECT_GE(list->header()->sectionSize(c), list->header()->sectionSizeHint(c)) << ControlId(list);
        EXPECT_LE(page->TemplateSize().width(), page->width());
        for (QWidget* w : ClippedWidgets(page)) ADD_FAILURE() << "clipped: " << w->metaObject()->className() << " " << ControlId(w);
    };
    node::CQueueManager* manager = Manager(Port(mcs, 12, node::kCardDs3l));
    check(Open<CQueueManagerPage>(manager, node::kQueueManagerPage));
    check(Open<CQueueCongestionPage>(manager, node::kQueueCongestionPage));
    node::ObjectRef group = dynamic_cast<node::CProtectedCard*>(mcs->GetCard(4))->ProtectionGroup();
    check(Open<CProtectionGroupPage>(group.get(), node::kProtectionGroupPage));
    mcs->BuildEnvAlarms();
    check(Open<CEnvAlarmPage>(mcs, node::kEnvAlarmPage));
}

TEST_F(QueuePages, LayoutSizesThePageForItsFontOnce) {
    // The page measures its form in its font's pixels: at twice the font it is
    // as large as the form or the template there, not that size scaled again,
    // and never smaller than the form.
    node::CQueueManager* manager = Manager(Port(mcs, 12, node::kCardDs3l));
    node::ObjectRef group = dynamic_cast<node::CProtectedCard*>(mcs->GetCard(4))->ProtectionGroup();
    mcs->BuildEnvAlarms();
    for (int factor : {1, 2}) {
        // Must be in place before the pages are opened, since they take their size from the font
        // at that time. It lasts for one pass of the loop.
        const testsupport::ScaledAppFont scaled(factor);
        const std::vector<CObjectPage*> opened = {
            Open<CQueueManagerPage>(manager, node::kQueueManagerPage),
            Open<CQueueCongestionPage>(manager, node::kQueueCongestionPage),
            Open<CProtectionGroupPage>(group.get(), node::kProtectionGroupPage),
            Open<CEnvAlarmPage>(mcs, node::kEnvAlarmPage),
        };
        for (CObjectPage* page : opened) {
            ASSERT_TRUE(page);
            const QSize form = page->layout()->totalSizeHint();
            // The larger of the form and the scaled 420 x 240 template is taken separately for
            // width and height. The page may exceed it by a tenth: a needed width of 420 allows up
            // to 462. A size scaled twice would go far past that at factor 2.
            const QSize need = form.expandedTo(ScaledToFont(QSize(420, 240), page->font()));
            const std::string where = "font x" + std::to_string(factor) + " " + page->metaObject()->className();
            EXPECT_LE(page->width(), need.width() + need.width() / 10) << where << ", form " << form.width();
            EXPECT_LE(page->height(), need.height() + need.height() / 10) << where << ", form " << form.height();
            const QSize least = page->layout()->totalMinimumSize();
            // The lower bound: without it, a page too small for its contents would still pass the
            // two checks above.
            EXPECT_TRUE(page->width() >= least.width() && page->height() >= least.height()) << where;
            for (QWidget* w : ClippedWidgets(page)) ADD_FAILURE() << where << " clipped: " << ControlId(w);
        }
    }
}

}  // namespace
}  // namespace k71q::pages
