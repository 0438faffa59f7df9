// The trunk tabs of a port's window in the running terminal against the STM
// node of k71q-sim: the pages that the ports' descriptors name, built by the
// page factory, show the node's values when their tab is chosen, unclipped.
#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QTabWidget>

#include <memory>
#include <string>

#include "node/Card.h"
#include "node/NodeHelpers.h"
#include "node/NodeTypes.h"
#include "node/Port.h"
#include "node/Shelf.h"
#include "node/System.h"
#include "pages/TemplateLayout.h"
#include "pages/TracePage.h"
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

class TrunkWindowTest : public ::testing::Test, protected testsupport::RunningTerminal {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(StartNode({"stm.scn", "stm-trunks.scn"}, error)) << error;
        reg::WriteProfileInt(kOptions, "ShowSaveOption", 0);
        ASSERT_TRUE(StartTerminal());
    }
    void TearDown() override { StopTerminal(); }
    // Port 1 of the card in control-shelf slot `slot` once its type is known.
    static node::CPort* McsPort(int slot, int type) {
        auto* system = node::CSystem::GetSystem();
        node::CShelf* shelf = system ? system->GetControlShelf() : nullptr;
        node::CCard* card = shelf ? shelf->GetCard(slot - 3) : nullptr;
        return card && card->GetType() == type ? card->GetPort(1) : nullptr;
    }
    static QStringList Tabs(CPelmView* view) {
        QStringList tabs;
        for (int i = 0; i < view->Sheet()->count(); ++i) tabs << view->Sheet()->tabText(i);
        return tabs;
    }
    // Chooses the tab and waits until the edit shows `text`.
    static bool ShowsOnTab(CPelmView* view, const QString& tab, int editId, const QString& text) {
        const int index = Tabs(view).indexOf(tab);
        if (index < 0) return false;
        view->Sheet()->setCurrentIndex(index);
        return WaitFor(
            [&] {
                auto* edit = qobject_cast<QLineEdit*>(pages::FindControl(view->Sheet()->widget(index), editId));
                return edit && edit->text() == text;
            },
            30000);
    }
    static void ExpectUnclipped(CPelmView* view) {
        for (QWidget* w : pages::ClippedWidgets(view->Sheet()->currentWidget()))
            ADD_FAILURE() << "clipped: " << w->metaObject()->className() << " " << pages::ControlId(w);
    }

};

TEST_F(TrunkWindowTest, TrunkPortsShowTheirConfigurationThresholdsAndTraceTabs) {
    ASSERT_TRUE(WaitFor(
        [&] { return node::IsStmNode() && McsPort(15, node::kCardE3l) && McsPort(7, node::kCardOc3t); }, 30000));

    // Each trunk's window: its kind's tab, then its thresholds, then the trace, which shows the node's text.
    auto trunk = [&](node::CPort* port, const QString& kind, int traceId, const char* trace) -> CPelmView* {
        CPelmView* view = OpenObjectWindow(*frame, node::ObjectRef(port));
        if (!view) return nullptr;
        const QStringList tabs = Tabs(view);
        EXPECT_GE(tabs.indexOf(kind), 0) << tabs.join(",").toStdString();
        EXPECT_LT(tabs.indexOf(kind), tabs.indexOf(kind + " Thresholds"));
        EXPECT_LT(tabs.indexOf(kind + " Thresholds"), tabs.indexOf("Trace Data"));
        EXPECT_TRUE(ShowsOnTab(view, "Trace Data", traceId, trace));
        ExpectUnclipped(view);
        return view;
    };
    ASSERT_NE(trunk(McsPort(15, node::kCardE3l), "E3", 1284, "E3-TRAIL"), nullptr);
    CPelmView* stm = trunk(McsPort(7, node::kCardOc3t), "STM", 1174, "K71Q-TRUNK-A    ");
    ASSERT_NE(stm, nullptr);
    EXPECT_TRUE(ShowsOnTab(stm, "STM", 1051, "0"));
    ExpectUnclipped(stm);
}

}  // namespace
}  // namespace k71q::shell
