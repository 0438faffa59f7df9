// The Actuals tab of a DMT4 port's window in the running terminal against
// k71q-sim: the port reads its actuals only while the tab is shown, and
// leaving the tab, closing the window or Next stops that.
#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtWidgets/QMdiSubWindow>
#include <QtWidgets/QTabWidget>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "node/Card.h"
#include "node/Port.h"
#include "node/Shelf.h"
#include "node/System.h"
#include "pages/ActualsPages.h"
#include "platform/registry/Registry.h"
#include "shell/MainFrame.h"
#include "shell/ObjectWindow.h"
#include "shell/PelmApp.h"
#include "testsupport/qt/RunningTerminal.h"
#include "testsupport/qt/TerminalTestSupport.h"

namespace k71q::shell {
namespace {
namespace reg = k71q::registry;
using testsupport::WaitFor;

const std::string kE1 = "1.3.6.1.4.1.1713.1.1.1.";
// DMT4 port 1 of LCS1 slot 3 (interface index 1031): first ids of its actuals
// (15001) and its provisioning (14001).
const std::string kActualsOid = kE1 + "4.2.5.1.2.1.1.1.1031";
const std::string kProvisioningOid = kE1 + "4.2.5.1.1.1.1.1.1031";

class ActualsWindowTest : public ::testing::Test, protected testsupport::RunningTerminal {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(StartNode({"default.scn"}, error)) << error;
        reg::WriteProfileInt(kOptions, "ShowSaveOption", 0);
        ASSERT_TRUE(StartTerminal());
    }
    void TearDown() override { StopTerminal(); }
    node::CPort* Dmt4Port() { return node::CSystem::GetSystem()->GetLineShelf(0)->GetCard(2)->GetPort(1); }
    int TabIndex(CPelmView* view, bool actuals) {
        for (int i = 0; i < view->Sheet()->count(); ++i) {
            auto* tab = qobject_cast<CPelmPage*>(view->Sheet()->widget(i));
            const bool isActuals = tab && dynamic_cast<pages::CLineActualsPage*>(tab->Page());
            if (isActuals == actuals) return i;
        }
        return -1;
    }
    // Index of the first GET that names oid in the log, or -1.
    static int FirstGet(const std::vector<std::string>& gets, const std::string& oid, int from = 0) {
        for (std::size_t i = static_cast<std::size_t>(std::max(from, 0)); i < gets.size(); ++i)
            if (gets[i].find(" " + oid) != std::string::npos) return static_cast<int>(i);
        return -1;
    }
    // One more refresh of the port: its provisioning GET shows it ran.
    std::vector<std::string> RefreshOnce(node::CPort* port) {
        sim.ClearLog();
        port->QueueRefresh();
        EXPECT_TRUE(WaitFor([&] { return FirstGet(sim.LogLines("get"), kProvisioningOid) >= 0; }, 30000));
        return sim.LogLines("get");
    }

    // Shows the Actuals tab and waits for the refresh that its attachment queues:
    // the actuals GETs, then the provisioning's.
    void ShowActuals(CPelmView* view) {
        sim.ClearLog();
        view->Sheet()->setCurrentIndex(TabIndex(view, true));
        EXPECT_TRUE(WaitFor(
            [&] {
                const auto gets = sim.LogLines("get");
                const int actuals = FirstGet(gets, kActualsOid);
                return actuals >= 0 && FirstGet(gets, kProvisioningOid, actuals) > actuals;
            },
            30000));
    }
};

TEST_F(ActualsWindowTest, TabReadsActualsOnlyWhileShown) {
    ASSERT_TRUE(WaitFor([&] { return Dmt4Port() != nullptr; }, 30000));
    node::CPort* port = Dmt4Port();
    CPelmView* view = OpenObjectWindow(*frame, node::ObjectRef(port));
    ASSERT_NE(view, nullptr);
    const int actualsTab = TabIndex(view, true);
    ASSERT_GE(actualsTab, 0);
    EXPECT_LT(FirstGet(RefreshOnce(port), kActualsOid), 0);

    // Showing the tab queues the port's refresh: actuals (40 + 17) before the provisioning.
    ShowActuals(view);
    auto gets = sim.LogLines("get");
    const int first = FirstGet(gets, kActualsOid);
    ASSERT_GE(first, 0);
    ASSERT_LT(first + 1, static_cast<int>(gets.size()));
    EXPECT_LT(first + 1, FirstGet(gets, kProvisioningOid, first));
    EXPECT_EQ(testsupport::OidCount(gets[static_cast<std::size_t>(first)]), 40);
    EXPECT_EQ(testsupport::OidCount(gets[static_cast<std::size_t>(first) + 1]), 17);

    // Leaving the tab stops the reads.
    view->Sheet()->setCurrentIndex(TabIndex(view, false));
    EXPECT_LT(FirstGet(RefreshOnce(port), kActualsOid), 0);

    // Next from the Actuals tab: the next port's window; this port no longer reads them.
    ShowActuals(view);
    ASSERT_TRUE(view->OnCommand(cmd::Next));
    EXPECT_LT(FirstGet(RefreshOnce(port), kActualsOid), 0);

    // Closing a window that shows the tab stops them too.
    CPelmView* second = OpenObjectWindow(*frame, node::ObjectRef(port));
    ASSERT_NE(second, nullptr);
    ShowActuals(second);
    QPointer<CPelmView> closing(second);
    second->ChildFrame()->close();
    ASSERT_TRUE(WaitFor(
        [&] {
            // Closed windows are deleted later, which a nested loop does not do.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return closing.isNull();
        },
        30000));
    EXPECT_LT(FirstGet(RefreshOnce(port), kActualsOid), 0);
}

}  // namespace
}  // namespace k71q::shell
