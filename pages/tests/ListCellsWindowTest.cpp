// The two-column lists of the object pages in the running terminal against
// k71q-sim with the PM overlay: every cell shows its text whole at the
// test's font and at twice it, and the last column reaches the list's edge.
#include <gtest/gtest.h>

#include <QtWidgets/QHeaderView>
#include <QtWidgets/QTreeWidget>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "node/Card.h"
#include "node/Port.h"
#include "node/Shelf.h"
#include "node/System.h"
#include "pages/ActualsPages.h"
#include "pages/EquipmentPages.h"
#include "pages/PmPages.h"
#include "shell/MainFrame.h"
#include "shell/ObjectWindow.h"
#include "testsupport/qt/CutCells.h"
#include "testsupport/qt/RunningTerminal.h"
#include "testsupport/qt/TerminalTestSupport.h"

namespace k71q::shell {
namespace {
using testsupport::CutCells;
using testsupport::WaitFor;

// Each test gets its own simulated node and its own terminal. A fatal failure in SetUp makes gtest
// skip the test body, while TearDown still runs, so StopTerminal must cope with a start that got
// only part of the way.
class ListCellsWindowTest : public ::testing::Test, protected testsupport::RunningTerminal {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(StartNode({"default.scn", "pm.scn"}, error)) << error;
        ASSERT_TRUE(StartTerminal());
    }
    void TearDown() override { StopTerminal(); }

    // The lists the page shows.
    static std::vector<QTreeWidget*> Lists(QWidget* page) {
        std::vector<QTreeWidget*> lists;
        for (QTreeWidget* list : page->findChildren<QTreeWidget*>())
            if (list->isVisibleTo(page)) lists.push_back(list);
        return lists;
    }
    // Sums the current column widths, to be held against the viewport's width.
    static int ColumnsWidth(const QTreeWidget* list) {
        int width = 0;
        for (int c = 0; c < list->columnCount(); ++c) width += list->columnWidth(c);
        return width;
    }
};

// One page to check. Both members are functions because the page is opened anew for each font
// factor and its values arrive some time later.
struct Case {
    const char* name;
    std::function<pages::CObjectPage*()> open;
    // The page's values have come: one of its lists holds them.
    std::function<bool(QTreeWidget*)> filled;
};

// A row titled `title` whose value is `value` (any value when empty).
bool HasRow(QTreeWidget* list, const QString& title, const QString& value = {}) {
    for (int r = 0; r < list->topLevelItemCount(); ++r) {
        const QString shown = list->topLevelItem(r)->text(1);
        // With no value given, a row that has its title but a blank second column does not count,
        // so waiting on it means waiting for the value itself.
        if (list->topLevelItem(r)->text(0) == title && (value.isEmpty() ? !shown.isEmpty() : shown == value)) return true;
    }
    return false;
}

TEST_F(ListCellsWindowTest, EveryCellShowsItsValueWholeAtOneAndTwiceTheFont) {
    node::CSystem* system = node::CSystem::GetSystem();
    // Null while the slot has no card, which lets the wait below poll it from the start.
    auto controlPort = [system](int position) {
        node::CCard* card = system->GetControlShelf()->GetCard(position);
        return card ? card->GetPort(1) : nullptr;
    };
    auto idslPort = [system]() -> node::CPort* {
        node::CShelf* shelf = system->GetLineShelf(0);
        node::CCard* card = shelf ? shelf->GetCard(4) : nullptr;
        return card ? card->GetPort(1) : nullptr;
    };
    // The ports must exist before a page can be opened on them, and the trunk's type must be known
    // to be DS3 first.
    ASSERT_TRUE(WaitFor([&] { return controlPort(4) && controlPort(4)->GetCardType() == node::kCardDs3t && idslPort(); },
                        30000));
    node::CCard* mla = system->GetControlShelf()->GetCard(6);
    ASSERT_NE(mla, nullptr);
    // The open functions capture the locals above by reference and look the ports up again at each
    // call. The ATM count of 3000000000 lies above 2147483647, the signed 32-bit maximum, so it
    // matches only if the page shows it unsigned.
    const std::vector<Case> cases = {
        {"DS3 Physical PM", [&] { return OpenTab<pages::CDs3PmPage>(controlPort(4)); },
         [](QTreeWidget* l) {
             return l->isEnabled() && l->topLevelItemCount() == 12 && HasRow(l, "Severely Errored Second PLCP-Path(SESPLCP-P)");
         }},
        {"ATM PM", [&] { return OpenTab<pages::CAtmPmPage>(controlPort(4)); },
         [](QTreeWidget* l) { return l->isEnabled() && HasRow(l, "Cells Received", "3000000000"); }},
        {"IDSL Actuals", [&] { return OpenTab<pages::CLineActualsPage>(idslPort()); },
         [](QTreeWidget* l) { return HasRow(l, "Bert Result"); }},
        {"System Config", [&] { return OpenTab<pages::CSystemConfigPage>(system); },
         [](QTreeWidget* l) { return l->isEnabled() && l->topLevelItemCount() >= 3; }},
        {"card Versions", [&] { return OpenTab<pages::CSubsystemVersionsPage>(mla); },
         [](QTreeWidget* l) { return l->isEnabled() && l->topLevelItemCount() > 0 && !l->topLevelItem(0)->text(1).isEmpty(); }},
    };
    for (int factor : {1, 2}) {
        // Set before any page opens, so that the pages are built at this font; it lives until the
        // end of this factor's round.
        const testsupport::ScaledAppFont scaled(factor);
        for (const Case& c : cases) {
            const std::string where = std::string(c.name) + " at font x" + std::to_string(factor);
            pages::CObjectPage* page = c.open();
            ASSERT_TRUE(page) << where;
            const std::vector<QTreeWidget*> lists = Lists(page);
            ASSERT_FALSE(lists.empty()) << where;
            // One filled list is enough, as a page may show others that the predicate does not
            // describe.
            ASSERT_TRUE(WaitFor([&] { return std::any_of(lists.begin(), lists.end(), c.filled); }, 30000)) << where;
            for (QTreeWidget* list : lists) {
                // Polled because column widths may settle after the values arrive. A failure here
                // is not fatal, so the remaining lists and pages are still checked.
                EXPECT_TRUE(WaitFor([&] { return CutCells(list).empty(); }, 10000)) << where << ": " << CutCells(list);
                // No narrow columns while the list has room: the last one takes the rest.
                EXPECT_GE(ColumnsWidth(list), list->viewport()->width()) << where;
            }
        }
        // Closes this round's windows so that the next factor opens its pages afresh instead of
        // meeting ones built at the earlier font.
        frame->Action(cmd::CloseAll)->trigger();
    }
}

}  // namespace
}  // namespace k71q::shell
