// The status page of a card, shelf and port in the running terminal against
// k71q-sim: the conditions list and the SETs of its actions.
#include <gtest/gtest.h>

#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLayout>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QTabWidget>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "testsupport/qt/RunningTerminal.h"
#include "testsupport/qt/TerminalTestSupport.h"
#include "node/Card.h"
#include "node/Shelf.h"
#include "node/System.h"
#include "pages/CreateDialog.h"
#include "pages/EquipmentPages.h"
#include "pages/StatusPage.h"
#include "pages/TemplateLayout.h"
#include "platform/registry/Registry.h"
#include "shell/MainFrame.h"
#include "shell/ObjectWindow.h"
#include "shell/PelmApp.h"

namespace k71q::shell {
namespace {
namespace reg = k71q::registry;
using pages::CObjectStatusPage;
using testsupport::WaitFor;

const std::string kCard = "1.3.6.1.4.1.1713.1.1.1.3.1.1";  // card table columns

// The slot counts from 1, while GetCard() counts from 0: CardOid(12, 1, 1) belongs to GetCard(0)
// of the first line shelf.
std::string CardOid(int column, int shelf, int slot) {
    return kCard + "." + std::to_string(column) + "." + std::to_string(shelf) + "." + std::to_string(slot);
}

// SetUp starts only the node and the question handler; each test starts the terminal itself
// through Start(). The protected base supplies the sim and the main frame.
class StatusPageTest : public ::testing::Test, protected testsupport::RunningTerminal {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(StartNode({}, error)) << error;
        reg::WriteProfileInt(kOptions, "ShowSaveOption", 0);
        // Answers in place of a message box, whatever kind of question is asked. It refers to this
        // fixture, so TearDown removes it before the terminal is stopped.
        CObjectStatusPage::SetAskHandler([this](const std::string& text, CObjectStatusPage::Ask) {
            asked.push_back(text);
            return answer;
        });
    }
    void TearDown() override {
        CObjectStatusPage::SetAskHandler({});
        StopTerminal();
    }
    void Start() {
        ASSERT_TRUE(StartTerminal());
        frame->activateWindow();
        QApplication::setActiveWindow(frame);
    }
    // The request thread refreshes only while the terminal is in front; a
    // closed dialog may leave no window active.
    bool Settle() {
        // Activates the frame again while it waits, so that the queued requests can finish. Tests
        // call this before they check that something was not sent.
        return testsupport::SettleRequests(sim, 30000, [this] { QApplication::setActiveWindow(frame); });
    }
    // Opens the object's window; the status page once it shows values.
    CObjectStatusPage* Open(node::CManagedObject* object) {
        // Opens a window on the object and returns its first page when the conditions list is
        // enabled, that is, when values can be compared. Null means failure, so callers have to
        // assert on the result before using the page.
        CPelmView* view = OpenObjectWindow(*frame, node::ObjectRef(object));
        if (!view) return nullptr;
        auto* page = dynamic_cast<CObjectStatusPage*>(view->FirstPage());
        if (!page) {
            ADD_FAILURE() << "first page is not the status page";
            return nullptr;
        }
        if (!WaitFor([&] { return page->IsShown() && page->Conditions()->isEnabled(); }, 30000)) {
            ADD_FAILURE() << "shown " << page->IsShown() << " created " << page->IsCreated() << " active "
                          << page->IsActive() << " valid " << object->IsValid();
            return nullptr;
        }
        return page;
    }
    static std::vector<std::string> Lines(CObjectStatusPage* page) {
        std::vector<std::string> out;
        for (int i = 0; i < page->Conditions()->count(); ++i)
            out.push_back(page->Conditions()->item(i)->text().toStdString());
        return out;
    }
    static QAbstractButton* Button(CObjectStatusPage* page, int id) {
        return qobject_cast<QAbstractButton*>(pages::FindControl(page, id));
    }
    // The value the node holds (the sim's own state, not our copy).
    int SimInt(const std::string& oid) {
        // The reply is read as name, type and value. If it ends before the value, -1 is returned,
        // which is none of the states the tests wait for.
        std::istringstream in(sim.Control("get " + oid));
        std::string name, type;
        int value = -1;
        in >> name >> type >> value;
        return value;
    }
    // Looks for one log line that is a SET and also contains the OID; a GET of the same column
    // does not count.
    bool SetLogged(const std::string& oid) {
        std::string log = sim.Control("log");
        std::istringstream in(log);
        std::string line;
        while (std::getline(in, line))
            if (line.find(" set ") != std::string::npos && line.find(oid) != std::string::npos) return true;
        return false;
    }

    std::vector<std::string> asked;
    bool answer = true;
};

TEST_F(StatusPageTest, CardConditionsInOrderAndLockUnlockDeleteReachTheNode) {
    // LCS1 slot 1: loss of signal and unequipped, disabled and inoperable.
    Start();
    // 2052 is 2048 + 4, two bits, and two conditions are expected for it after the two state
    // lines. rfind("ok", 0) == 0 tests that the reply begins with "ok".
    ASSERT_EQ(sim.Control("set " + CardOid(10, 1, 1) + " INTEGER 2052").rfind("ok", 0), 0u);
    ASSERT_EQ(sim.Control("set " + CardOid(11, 1, 1) + " INTEGER 2").rfind("ok", 0), 0u);
    ASSERT_EQ(sim.Control("set " + CardOid(13, 1, 1) + " INTEGER 3").rfind("ok", 0), 0u);
    node::CCard* card = node::CSystem::GetSystem()->GetLineShelf(0)->GetCard(0);
    CObjectStatusPage* page = Open(card);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->Caption().toStdString(), "Status");
    EXPECT_EQ(Lines(page), (std::vector<std::string>{"Operational State:  disabled", "Availability Status:  inoperable",
                                                     "Loss of signal", "Unequipped"}));
    // The item data separates the two kinds of line: 0 on a state line and 1 on a condition.
    EXPECT_EQ(page->Conditions()->item(0)->data(Qt::UserRole).toInt(), 0);
    EXPECT_EQ(page->Conditions()->item(2)->data(Qt::UserRole).toInt(), 1);
    EXPECT_FALSE(Button(page, 1056)->isEnabled());  // Reset Card on an unequipped card
    EXPECT_TRUE(Button(page, 1055)->isEnabled());
    EXPECT_FALSE(Button(page, 1054)->isEnabled());
    // The starting count for the check after the lock, which must not rebuild the list.
    const int builds = page->Rebuilds();

    // Delete while unlocked is refused and sends nothing.
    sim.Control("clear-log");
    Button(page, 1055)->click();
    EXPECT_EQ(asked, std::vector<std::string>{"Object must be locked before it can be deleted."});
    // A SET could still be waiting in the request thread, so its absence from the log means
    // something only after the requests have settled.
    ASSERT_TRUE(Settle());
    EXPECT_FALSE(SetLogged(CardOid(14, 1, 1)));

    // Lock: one SET of the administrative state; the refresh that follows
    // leaves the conditions list as it was.
    Button(page, 1013)->click();
    // 2 is the locked state. It is read from the sim, so the change has really arrived and is not
    // just shown by the page.
    ASSERT_TRUE(WaitFor([&] { return SimInt(CardOid(12, 1, 1)) == 2; }, 30000));
    // The node can have the new state before the page has handled the answer, so the radio buttons
    // are checked only after Delete is available again.
    ASSERT_TRUE(WaitFor([&] { return Button(page, 1055)->isEnabled(); }, 30000));
    EXPECT_TRUE(Button(page, 1013)->isChecked());
    EXPECT_FALSE(Button(page, 1012)->isChecked());
    // The conditions are the same after the refresh, so the list must not have been filled again.
    EXPECT_EQ(page->Rebuilds(), builds);

    // Delete, now locked: the question, then 8010 := 6.
    asked.clear();
    // The same button as before, but the card is now locked. It asks for confirmation in place of
    // the refusal, and answer is still true.
    Button(page, 1055)->click();
    EXPECT_EQ(asked, std::vector<std::string>{"This will remove the object from the system, continue?"});
    EXPECT_TRUE(WaitFor([&] { return SetLogged(CardOid(14, 1, 1)); }, 30000));
}

TEST_F(StatusPageTest, UnlockAndResetOfAnEquippedCard) {
    Start();
    // The card in slot 2 is locked first, so that the click on 1012 below is a real change from 2
    // to 1.
    ASSERT_EQ(sim.Control("set " + CardOid(12, 1, 2) + " INTEGER 2").rfind("ok", 0), 0u);
    node::CCard* card = node::CSystem::GetSystem()->GetLineShelf(0)->GetCard(1);
    CObjectStatusPage* page = Open(card);
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(Button(page, 1013)->isChecked());
    ASSERT_TRUE(Button(page, 1056)->isEnabled());
    Button(page, 1012)->click();
    ASSERT_TRUE(WaitFor([&] { return SimInt(CardOid(12, 1, 2)) == 1; }, 30000));

    // Reset asks first; Cancel sends nothing, OK sends the reset.
    ASSERT_TRUE(WaitFor([&] { return Button(page, 1056)->isEnabled(); }, 30000));
    sim.Control("clear-log");
    answer = false;
    Button(page, 1056)->click();
    ASSERT_EQ(asked.back(), "This will reset the card and interrupt service, continue?");
    ASSERT_TRUE(Settle());
    // Looks for any SET at all, not only one for this card, after the requests have settled.
    EXPECT_EQ(sim.Control("log").find(" set "), std::string::npos);
    answer = true;
    Button(page, 1056)->click();
    EXPECT_TRUE(WaitFor([&] { return sim.Control("log").find(" set ") != std::string::npos; }, 30000));
}

TEST_F(StatusPageTest, CreateOnAnEmptyLinePositionOffersTheCompatibleTypesAndSendsOnlyTheType) {
    Start();
    node::CLineShelf* shelf = node::CSystem::GetSystem()->GetLineShelf(0);
    node::CCard* empty = shelf->GetCard(10);  // LCS1 slot 11: no card
    CObjectStatusPage* page = Open(empty);
    ASSERT_NE(page, nullptr);
    // Only the last line is compared, so state lines may stand before it.
    EXPECT_EQ(Lines(page).back(), "Not configured.");
    ASSERT_TRUE(Button(page, 1054)->isEnabled());
    EXPECT_FALSE(Button(page, 1055)->isEnabled());

    std::vector<std::string> offered;
    // Registered before the click, because the Create dialog is modal and the click does not
    // return until it is closed. The lambda writes to offered, which lives until the end of the
    // test.
    testsupport::OnNextModal([&](QDialog* d) {
        auto* combo = qobject_cast<QComboBox*>(pages::FindControl(d, 1167));
        // Closes the dialog when the list is not found; otherwise the click below would never
        // return. offered then stays empty and the comparison after the click reports the failure.
        if (!combo) {
            d->reject();
            return;
        }
        for (int i = 0; i < combo->count(); ++i) offered.push_back(combo->itemText(i).toStdString());
        combo->setCurrentIndex(combo->findText("SDSL"));
        d->accept();
    });
    sim.Control("clear-log");
    Button(page, 1054)->click();
    // Compares the order as well as the names, so the dialog must offer the types just as the card
    // lists them.
    EXPECT_EQ(offered, empty->GetCompatibleTypes());
    EXPECT_EQ(empty->TypeFromName("SDSL"), 19);
    ASSERT_TRUE(WaitFor([&] { return SetLogged(CardOid(6, 1, 11)); }, 30000)) << sim.Control("log");
    // The SET of the type has been seen, but another one could still follow it; settle before
    // checking that column 14 was not written.
    ASSERT_TRUE(Settle());
    EXPECT_FALSE(SetLogged(CardOid(14, 1, 11)));  // only the card type

}

TEST_F(StatusPageTest, ShelvesShowNoStatesAndAnAbsentShelfOffersCreate) {
    Start();
    CObjectStatusPage* present = Open(node::CSystem::GetSystem()->GetLineShelf(0));
    ASSERT_NE(present, nullptr);
    // An exact comparison: a shelf without alarms has this one line and no state lines before it,
    // unlike a card.
    EXPECT_EQ(Lines(present), std::vector<std::string>{"no conditions."});
    EXPECT_TRUE(Button(present, 1055)->isEnabled());
    // This line shelf is not present on the node, yet its window must still open so that the shelf
    // can be created from it.
    CObjectStatusPage* absent = Open(node::CSystem::GetSystem()->GetLineShelf(4));
    ASSERT_NE(absent, nullptr);
    EXPECT_EQ(Lines(absent), std::vector<std::string>{"Not configured."});
    EXPECT_TRUE(Button(absent, 1054)->isEnabled());
    EXPECT_FALSE(Button(absent, 1055)->isEnabled());
}

// A page measures its form in its font's pixels: at twice the font it is as
// large as its form or its template there, not that size scaled again, and
// never smaller than its form.
TEST_F(StatusPageTest, StatusConfigAndSystemPagesSizeThemselvesForTheirFontOnce) {
    Start();
    node::CSystem* system = node::CSystem::GetSystem();
    node::CCard* mla = system->GetControlShelf()->GetCard(6);
    ASSERT_NE(mla, nullptr);
    for (int factor : {1, 2}) {
        // Takes effect before the pages are opened, because they measure themselves in the font of
        // that moment.
        const testsupport::ScaledAppFont scaled(factor);
        const std::vector<pages::CObjectPage*> opened = {
            OpenTab<CObjectStatusPage>(mla),
            OpenTab<pages::CEquipmentConfigPage>(mla),
            OpenTab<pages::CSystemPage>(system),
            OpenTab<pages::CSystemConfigPage>(system),
        };
        for (pages::CObjectPage* page : opened) {
            ASSERT_TRUE(page);
            const std::string where = "font x" + std::to_string(factor) + " " + page->metaObject()->className();
            ASSERT_TRUE(page->layout()) << where;
            // Carries out any pending layout work first, so the hints read below are up to date.
            page->layout()->activate();
            const QSize form = page->layout()->totalSizeHint();
            // The larger of the form and the scaled template, separately for width and height. The
            // checks below allow a tenth more: a needed height of 240 permits up to 264.
            const QSize need = form.expandedTo(pages::ScaledToFont(QSize(420, 240), page->font()));
            // These pages sit in the tabs of a window, so the size the page asks for is tested
            // here and not the size the window gives it.
            const QSize size = page->TemplateSize();
            EXPECT_LE(size.width(), need.width() + need.width() / 10) << where << ", form " << form.width();
            EXPECT_LE(size.height(), need.height() + need.height() / 10) << where << ", form " << form.height();
            const QSize least = page->layout()->totalMinimumSize();
            EXPECT_TRUE(size.width() >= least.width() && size.height() >= least.height())
                << where << " " << size.width() << "x" << size.height() << " < " << least.width() << "x" << least.height();
        }
        // Closes the windows before the next factor, so that the next pass creates new pages in
        // the larger font and does not find the old ones.
        frame->Action(cmd::CloseAll)->trigger();
    }
}

}  // namespace
}  // namespace k71q::shell
