// The performance-data tabs of a port's window in the running terminal
// against k71q-sim with the PM overlay: what they read and clear.
#include <gtest/gtest.h>

#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QTreeWidget>

#include <memory>
#include <string>
#include <vector>

#include "node/Card.h"
#include "node/Port.h"
#include "node/Shelf.h"
#include "node/System.h"
#include "pages/PmPages.h"
#include "platform/registry/Registry.h"
#include "shell/MainFrame.h"
#include "shell/ObjectWindow.h"
#include "shell/PelmApp.h"
#include "testsupport/qt/RunningTerminal.h"
#include "testsupport/qt/TerminalTestSupport.h"

namespace k71q::shell {
namespace {
namespace reg = k71q::registry;
using pages::CPmPage;
using pages::FindControl;
namespace pmid = pages::pmid;
using testsupport::WaitFor;

// Ends with a dot, so the tests append column and instance numbers directly.
const std::string kE1 = "1.3.6.1.4.1.1713.1.1.1.";

class PmWindowTest : public ::testing::Test, protected testsupport::RunningTerminal {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(StartNode({"default.scn", "pm.scn"}, error)) << error;
        reg::WriteProfileInt(kOptions, "ShowSaveOption", 0);
        // The port's poll brings the queue page its next sample.
        reg::WriteProfileInt(kOptions, "PollingInterval", 1);
        // Stands in for the question box: it records each text and replies with the current value
        // of answer. The lambda captures this fixture, so TearDown must replace the handler before
        // the fixture is destroyed.
        CPmPage::SetAskHandler([this](const std::string& text) {
            asked.push_back(text);
            return answer;
        });
        ASSERT_TRUE(StartTerminal());
    }
    void TearDown() override {
        CPmPage::SetAskHandler({});
        StopTerminal();
    }
    node::CPort* Port(int position, int port = 1) {
        return node::CSystem::GetSystem()->GetControlShelf()->GetCard(position)->GetPort(port);
    }
    // True when a logged GET has exactly this OID as its first one, whichever line of the log that
    // is. The OID must be followed by a space or end the line, so a search for instance 211.1 is
    // not satisfied by 211.10.
    bool FirstGetIs(const std::string& oid) {
        for (const auto& line : sim.LogLines("get")) {
            const auto at = line.find(" 1.3.6.");
            if (at != std::string::npos && line.compare(at + 1, oid.size() + 1, oid + " ") == 0) return true;
            if (at != std::string::npos && line.size() == at + 1 + oid.size() && line.ends_with(oid)) return true;
        }
        return false;
    }
    static QTreeWidget* List(QWidget* page, int id = pmid::List) {
        return qobject_cast<QTreeWidget*>(FindControl(page, id));
    }

    std::vector<std::string> asked;
    bool answer = true;
};

TEST_F(PmWindowTest, AtmTabOfTheTrunkReadsShowsAndClears) {
    // The port and its card type appear only once the terminal has read the node, so both are
    // polled for before the tab is opened.
    ASSERT_TRUE(WaitFor([&] { return Port(4) && Port(4)->GetCardType() == node::kCardDs3t; }, 30000));
    auto* page = OpenTab<pages::CAtmPmPage>(Port(4));
    ASSERT_TRUE(page);
    QTreeWidget* list = List(page);
    ASSERT_TRUE(WaitFor([&] { return list->isEnabled() && list->topLevelItemCount() == 5; }, 30000));
    EXPECT_TRUE(FirstGetIs(kE1 + "9.2.1.1.2.211.1"));
    // 3000000000 is above the signed 32-bit maximum of 2147483647, so this also shows that the
    // count is not displayed as a negative number.
    EXPECT_EQ(list->topLevelItem(0)->text(1).toStdString(), "3000000000");
    EXPECT_TRUE(FindControl(page, pmid::Graph)->isEnabled());

    // Daily, bin 2.
    sim.ClearLog();
    // The choices take effect with Refresh. Compared with the first read, the expected OID moves
    // from table 9.2.1 to 9.2.2 and its last part from bin 1 to bin 2.
    qobject_cast<QAbstractButton*>(FindControl(page, pmid::Daily))->click();
    qobject_cast<QLineEdit*>(FindControl(page, pmid::Bin))->setText("2");
    qobject_cast<QAbstractButton*>(FindControl(page, pmid::Refresh))->click();
    ASSERT_TRUE(WaitFor([&] { return FirstGetIs(kE1 + "9.2.2.1.2.211.2"); }, 30000));
    // The GET is logged before its answer is shown, so the list needs a wait of its own.
    ASSERT_TRUE(WaitFor([&] { return list->isEnabled() && list->topLevelItem(0)->text(1) == "172000"; }, 30000));
    EXPECT_FALSE(FindControl(page, pmid::Graph)->isEnabled());
    EXPECT_EQ(list->topLevelItem(4)->text(1).toStdString(), "Invalid");

    // Cancel sends nothing; OK sets 12020 on the trunk port.
    sim.ClearLog();
    answer = false;
    // The handler runs inside click(), so answer can be switched between the two clicks and both
    // questions are already recorded afterwards.
    qobject_cast<QAbstractButton*>(FindControl(page, pmid::Clear))->click();
    answer = true;
    qobject_cast<QAbstractButton*>(FindControl(page, pmid::Clear))->click();
    EXPECT_EQ(asked.size(), 2u);
    const std::string clear = kE1 + "4.2.1.1.1.33.211";
    ASSERT_TRUE(WaitFor([&] { return sim.IntValue(clear) == 2; }, 30000));
    // Counted after the confirmed clear has reached the node: a SET from the cancelled click would
    // make it two.
    EXPECT_EQ(sim.LogLines("set").size(), 1u);
    EXPECT_EQ(sim.LogLines("set", clear).size(), 1u);
}

TEST_F(PmWindowTest, QueueCongestionTabOfAnMlaPortReadsTheIngressQueue) {
    ASSERT_TRUE(WaitFor([&] { return Port(6) && Port(6)->GetCardType() == node::kCardMla; }, 30000));
    auto* page = OpenTab<pages::CQueueCongestionPmPage>(Port(6));
    ASSERT_TRUE(page);
    ASSERT_TRUE(WaitFor([&] { return page->RunningRows() == 1; }, 30000));
    EXPECT_TRUE(FirstGetIs(kE1 + "9.2.5.1.1.91.2.1"));
    EXPECT_EQ(qobject_cast<QGroupBox*>(FindControl(page, pmid::DataGroup))->title().toStdString(),
              "PM Data for Ingress, Low Priority Queue");
    // Each refresh of the port reads the next sample; a new count adds a row.
    ASSERT_EQ(sim.Command("set " + kE1 + "9.2.5.1.4.91.2.1 u 18"), "");
    // Nothing on the page is clicked here; the new sample arrives through the one-unit polling
    // interval written in SetUp. The wait is longer because it depends on the next poll.
    ASSERT_TRUE(WaitFor([&] { return page->RunningRows() == 2; }, 60000));
    // The newest sample is expected in the top row, not at the end.
    EXPECT_EQ(List(page, pmid::RunningList)->topLevelItem(0)->text(3).toStdString(), "18");
}

}  // namespace
}  // namespace k71q::shell
