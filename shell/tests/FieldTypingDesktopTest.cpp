// Typing over a page's field on a desktop (Xvfb with openbox) at the font
// size of the ctest entry, the keys and the click through the X server, as a
// technician types: what the node receives is what was typed. Screenshots go
// to the build folder's screenshots/.
#include <gtest/gtest.h>

#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMdiArea>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QTreeWidget>

#include <cstdlib>
#include <string>

#include "node/System.h"
#include "pages/EquipmentPages.h"
#include "platform/registry/Registry.h"
#include "shell/MainFrame.h"
#include "shell/ObjectWindow.h"
#include "testsupport/ObjectOid.h"
#include "testsupport/qt/RunningTerminal.h"
#include "testsupport/qt/Screenshot.h"
#include "testsupport/qt/TerminalTestSupport.h"

namespace k71q::shell {
namespace {
using testsupport::IsExposed;
using testsupport::OidOf;
using testsupport::WaitFor;
using testsupport::XdotoolSucceeds;

class FieldTypingDesktopTest : public ::testing::Test, protected testsupport::RunningTerminal {
protected:
    void SetUp() override {
        if (const std::string why = testsupport::WhyNotOnTheDesktop("shell_typing_desktop_* entries"); !why.empty()) GTEST_SKIP() << why;
        std::string error;
        ASSERT_TRUE(StartNode({"default.scn"}, error)) << error;
        registry::WriteProfileInt(kOptions, "ShowSaveOption", 0);
        AppSeams seams = testsupport::NodeSeams(sim.SnmpPort());
        // A poll reaches a focused field once the user has paused this long.
        seams.busyTimerMs = 1000;
        ASSERT_TRUE(StartTerminal(seams));
        frame->showMaximized();
        ASSERT_TRUE(WaitFor([&] { return frame->isMaximized() && IsExposed(frame); }, 20000));
    }
    void TearDown() override { StopTerminal(); }
    // A click of the first button in the middle of the widget, where the X server has it.
    static ::testing::AssertionResult ClickOn(const QWidget* w) {
        const QPoint at = w->mapToGlobal(w->rect().center()) * w->devicePixelRatioF();
        return XdotoolSucceeds("mousemove --sync " + std::to_string(at.x()) + " " + std::to_string(at.y()) + " click 1");
    }
    static std::string Row(const QTreeWidget* list, const char* name) {
        for (int i = 0; list && i < list->topLevelItemCount(); ++i)
            if (list->topLevelItem(i)->text(0) == name) return list->topLevelItem(i)->text(1).toStdString();
        return {};
    }
};

// The Node Name selected whole with Ctrl+A, a poll, "XYZ" typed and a click on
// the list: the field shows "XYZ", and the node gets it in one SET.
TEST_F(FieldTypingDesktopTest, TypingOverTheSelectedNodeNameSendsWhatWasTypedOnTheDesktop) {
    node::CSystem* system = node::CSystem::GetSystem();
    const std::string nameOid = OidOf(*system, pages::attr::NodeName);
    const std::string sysNameOid = OidOf(*system, pages::attr::SysName);
    ASSERT_EQ(sim.Command("set " + nameOid + " s \"NODE-A\""), "");
    CPelmView* view = AllViews(frame->MdiArea()).at(0);
    view->Sheet()->setCurrentIndex(1);
    auto* page = dynamic_cast<pages::CSystemConfigPage*>(view->Tabs()[1]->Page());
    ASSERT_NE(page, nullptr);
    QLineEdit* edit = page->NodeNameEdit();
    system->QueueRefresh();
    ASSERT_TRUE(WaitFor([&] { return edit->text() == "NODE-A" && edit->isEnabled(); }, 30000)) << edit->text().toStdString();

    frame->activateWindow();
    edit->setFocus();
    ASSERT_TRUE(WaitFor([&] { return QApplication::activeWindow() == frame && edit->hasFocus(); }, 20000));
    ASSERT_TRUE(XdotoolSucceeds("key ctrl+a"));
    ASSERT_TRUE(WaitFor([&] { return edit->selectedText() == "NODE-A"; }, 20000)) << edit->selectedText().toStdString();
    // The poll brings a new System Name with the same Node Name: its row says when the page has it.
    ASSERT_EQ(sim.Command("set " + sysNameOid + " s \"Polled\""), "");
    system->QueueRefresh();
    ASSERT_TRUE(WaitFor([&] { return Row(page->List(), "System Name") == "Polled"; }, 30000));
    ASSERT_TRUE(XdotoolSucceeds("type --delay 20 XYZ"));
    EXPECT_TRUE(WaitFor([&] { return edit->text() == "XYZ"; }, 20000)) << edit->text().toStdString();
    testsupport::ShootScreen("node-name-typed-over");

    sim.Control("clear-log");
    ASSERT_TRUE(ClickOn(page->List()));
    ASSERT_TRUE(WaitFor([&] { return !sim.LogLines("set", nameOid).empty(); }, 30000));
    ASSERT_TRUE(testsupport::SettleRequests(sim));
    EXPECT_EQ(sim.LogLines("set", nameOid).size(), 1u);
    EXPECT_NE(sim.Get(nameOid).find("\"XYZ\""), std::string::npos) << sim.Get(nameOid);
    system->QueueRefresh();
    EXPECT_TRUE(WaitFor([&] { return edit->isEnabled(); }, 30000));
    EXPECT_EQ(edit->text().toStdString(), "XYZ");
}

}  // namespace
}  // namespace k71q::shell
