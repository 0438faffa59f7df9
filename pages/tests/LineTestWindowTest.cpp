// The Test, IDSL and Channels tabs in port windows of the running terminal
// against k71q-sim: which tabs a port gets, and a change that goes out
// through the request thread comes back with the object's refresh, which
// gives the tab its controls again.
#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QTreeWidget>

#include <memory>
#include <string>
#include <vector>

#include "node/Card.h"
#include "node/Port.h"
#include "node/Shelf.h"
#include "node/System.h"
#include "pages/IdslPages.h"
#include "pages/TestPages.h"
#include "platform/registry/Registry.h"
#include "shell/MainFrame.h"
#include "shell/ObjectWindow.h"
#include "shell/PelmApp.h"
#include "testsupport/SimProcess.h"
#include "testsupport/qt/RunningTerminal.h"
#include "testsupport/qt/TerminalTestSupport.h"

namespace k71q::shell {
namespace {
namespace reg = k71q::registry;
using testsupport::WaitFor;

const std::string kE1 = "1.3.6.1.4.1.1713.1.1.1.";

class LineTestWindowTest : public ::testing::Test, protected testsupport::RunningTerminal {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(StartNode({"default.scn"}, error)) << error;
        reg::WriteProfileInt(kOptions, "ShowSaveOption", 0);
        ASSERT_TRUE(StartTerminal());
    }
    void TearDown() override { StopTerminal(); }
    static QStringList Captions(CPelmView* view) {
        QStringList out;
        for (int i = 0; i < view->Sheet()->count(); ++i) out << view->Sheet()->tabText(i);
        return out;
    }
    // Makes the tab current and returns its page.
    template <class P>
    P* Show(CPelmView* view) {
        for (int i = 0; i < view->Sheet()->count(); ++i) {
            auto* tab = qobject_cast<CPelmPage*>(view->Sheet()->widget(i));
            if (auto* page = tab ? dynamic_cast<P*>(tab->Page()) : nullptr) {
                view->Sheet()->setCurrentIndex(i);
                return page;
            }
        }
        return nullptr;
    }
    node::CPort* LinePort(int position) {
        node::CLineShelf* shelf = node::CSystem::GetSystem()->GetLineShelf(0);
        node::CCard* card = shelf ? shelf->GetCard(position) : nullptr;
        return card ? card->GetPort(1) : nullptr;
    }

};

// IDSL port 1 of LCS1 slot 5 (1051): IDSL and Channels tabs, no Test tab.
TEST_F(LineTestWindowTest, ChannelApplyComesBackWithTheChannelsRefresh) {
    ASSERT_TRUE(WaitFor([&] { return LinePort(4) && LinePort(4)->GetCardType() == node::kCardIdsl; }, 30000));
    CPelmView* view = OpenObjectWindow(*frame, node::ObjectRef(LinePort(4)));
    ASSERT_NE(view, nullptr);
    const QStringList captions = Captions(view);
    EXPECT_TRUE(captions.contains("IDSL")) << captions.join(", ").toStdString();
    EXPECT_TRUE(captions.contains("Channels"));
    EXPECT_FALSE(captions.contains("Test"));

    auto* page = Show<pages::CChannelsPage>(view);
    ASSERT_NE(page, nullptr);
    auto* list = qobject_cast<QTreeWidget*>(pages::FindControl(page, pages::channelid::List));
    ASSERT_TRUE(WaitFor([&] { return list->topLevelItemCount() == 8 && list->topLevelItem(7)->text(1) == "39"; }, 30000));
    ASSERT_TRUE(WaitFor([&] { return list->isEnabled(); }, 30000));

    auto* disable = qobject_cast<QAbstractButton*>(pages::FindControl(page, pages::channelid::kNetwork[1]));
    disable->click();
    ASSERT_FALSE(list->isEnabled());
    qobject_cast<QAbstractButton*>(pages::FindControl(page, pages::channelid::Apply))->click();
    EXPECT_FALSE(disable->isEnabled());
    ASSERT_TRUE(WaitFor([&] { return sim.IntValue(kE1 + "4.2.5.1.1.2.1.5.1051.1") == 2; }, 30000));
    // The tab comes back enabled and, with the channel's own refresh, shows the
    // node's value (a port refresh queued before it may re-enable it first).
    ASSERT_TRUE(WaitFor([&] { return list->isEnabled() && disable->isEnabled() && disable->isChecked(); }, 30000))
        << list->isEnabled() << disable->isEnabled() << disable->isChecked();
}

// DMT4 port 1 of LCS1 slot 3 (1031): Start through the provisioning object.
TEST_F(LineTestWindowTest, TestTabStartComesBackWithTheRefresh) {
    ASSERT_TRUE(WaitFor([&] { return LinePort(2) && LinePort(2)->GetCardType() == node::kCardDmt4; }, 30000));
    CPelmView* view = OpenObjectWindow(*frame, node::ObjectRef(LinePort(2)));
    ASSERT_NE(view, nullptr);
    auto* page = Show<pages::CTestPage>(view);
    ASSERT_NE(page, nullptr);
    auto* start = qobject_cast<QAbstractButton*>(pages::FindControl(page, pages::testid::Start));
    ASSERT_TRUE(WaitFor([&] { return start->isEnabled(); }, 30000));
    start->click();
    EXPECT_FALSE(start->isEnabled());
    ASSERT_TRUE(WaitFor([&] { return sim.IntValue(kE1 + "4.2.5.1.1.1.1.27.1031") == 2; }, 30000));
    ASSERT_TRUE(WaitFor([&] { return start->isEnabled(); }, 30000));
}

}  // namespace
}  // namespace k71q::shell
