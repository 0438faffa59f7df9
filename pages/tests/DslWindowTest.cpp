// A DSL port's window in the running terminal against k71q-sim: its
// configuration tabs come from the page factory, the Rates tab shows the
// node's values, Apply sends one SET and the next refresh brings the
// controls back.
#include <gtest/gtest.h>

#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QTabWidget>

#include <memory>
#include <string>

#include "node/Card.h"
#include "node/Port.h"
#include "node/Shelf.h"
#include "node/System.h"
#include "pages/ObjectPage.h"
#include "platform/registry/Registry.h"
#include "shell/MainFrame.h"
#include "shell/ObjectWindow.h"
#include "shell/PelmApp.h"
#include "shell/Settings.h"
#include "testsupport/SimProcess.h"
#include "testsupport/qt/RunningTerminal.h"
#include "testsupport/qt/TerminalTestSupport.h"

namespace k71q::shell {
namespace {
namespace reg = k71q::registry;

const std::string kE1 = "1.3.6.1.4.1.1713.1.1.1";
// LCS1 slot 4, the SDSL card of the default rack, port 1.
const std::string kMaxAtuc = kE1 + ".4.2.5.1.1.1.1.2.1041";
const std::string kMaxAtur = kE1 + ".4.2.5.1.5.1.1.2.1041";

class DslWindowTest : public ::testing::Test, protected testsupport::RunningTerminal {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(StartNode({}, error, {kSnmpServiceKey, kSlotControlKey})) << error;
        reg::WriteProfileInt(kOptions, "ShowSaveWarning", 0);
    }
    void TearDown() override { StopTerminal(); }
    bool Wait(const std::function<bool()>& done, int ms = 30000) {
        return testsupport::WaitFor([&] {
            frame->Link()->m_active = true;  // the request thread refreshes only while in front
            return done();
        }, ms);
    }

    testsupport::BoxRecorder boxes;
};

TEST_F(DslWindowTest, RatesTabShowsSendsAndComesBackAfterTheRefresh) {
    ASSERT_EQ(sim.Command("set " + kMaxAtuc + " i 1024000"), "");
    ASSERT_TRUE(StartTerminal());
    auto* system = dynamic_cast<node::CSystem*>(app->NodeObject().get());
    ASSERT_NE(system, nullptr);
    node::CCard* card = system->GetLineShelf(0)->GetCard(3);
    ASSERT_NE(card, nullptr);
    ASSERT_TRUE(Wait([&] { return card->GetType() == node::kCardSdsl; }));
    node::ObjectRef port(card->GetPort(1));
    ASSERT_TRUE(port);

    CPelmView* view = OpenObjectWindow(*frame, port);
    ASSERT_NE(view, nullptr);
    int rates = -1, thresholds = -1;
    for (int i = 0; i < view->Sheet()->count(); ++i) {
        if (view->Sheet()->tabText(i) == "Rates") rates = i;
        if (view->Sheet()->tabText(i) == "DSL Thresholds") thresholds = i;
    }
    ASSERT_GE(rates, 0);
    ASSERT_GT(thresholds, rates);
    view->Sheet()->setCurrentIndex(rates);
    pages::CObjectPage* page = view->Tabs()[static_cast<std::size_t>(rates)]->Page();
    ASSERT_NE(page, nullptr);
    auto* maxAtuc = qobject_cast<QLineEdit*>(pages::FindControl(page, 1232));
    ASSERT_NE(maxAtuc, nullptr);
    ASSERT_TRUE(Wait([&] { return maxAtuc->text() == "1024" && maxAtuc->isEnabled(); }));

    sim.ClearLog();
    maxAtuc->setText("512");
    qobject_cast<QAbstractButton*>(pages::FindControl(page, pages::kIdApplyChanges))->click();
    EXPECT_FALSE(maxAtuc->isEnabled());
    ASSERT_TRUE(Wait([&] { return sim.IntValue(kMaxAtur) == 512000; }));
    EXPECT_EQ(sim.IntValue(kMaxAtuc), 512000);
    EXPECT_EQ(testsupport::LogLinesOfType(sim.Log(), "set").size(), 1u);
    // The refresh after the SET re-enables the controls with the node's values
    // (a read begun before the SET may re-enable them first with the old ones).
    ASSERT_TRUE(Wait([&] { return maxAtuc->isEnabled() && maxAtuc->text() == "512"; }))
        << maxAtuc->isEnabled() << " " << maxAtuc->text().toStdString();
    EXPECT_TRUE(boxes.Texts().empty());
}

}  // namespace
}  // namespace k71q::shell
