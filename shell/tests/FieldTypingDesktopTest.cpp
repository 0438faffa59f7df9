// Typing over a page's field on a desktop (Xvfb with openbox) at the font
// size of the ctest entry, the keys and the click through the X server, as a
// technician types: what the node receives is what was typed. Screenshots go
// to the build folder's screenshots/.
#include <gtest/gtest.h>

#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMdiArea>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QTreeWidget>

#include <cstdlib>
#include <string>

#include "node/Card.h"
#include "node/Link.h"
#include "node/Port.h"
#include "node/Shelf.h"
#include "node/System.h"
#include "pages/ConnectionPages.h"
#include "pages/EquipmentPages.h"
#include "pages/TestPages.h"
#include "platform/registry/Registry.h"
#include "shell/MainFrame.h"
#include "shell/ObjectWindow.h"
#include "testsupport/ObjectOid.h"
#include "testsupport/qt/CutCells.h"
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
        ASSERT_TRUE(StartNode({"default.scn", "connections.scn"}, error)) << error;
        registry::WriteProfileInt(kOptions, "ShowSaveOption", 0);
        AppSeams seams = testsupport::NodeSeams(sim.SnmpPort());
        // A poll reaches a focused field once the user has paused this long.
        seams.busyTimerMs = 1000;
        ASSERT_TRUE(StartTerminal(seams));
        frame->showMaximized();
        ASSERT_TRUE(WaitFor([&] { return frame->isMaximized() && IsExposed(frame); }, 20000));
    }
    void TearDown() override { StopTerminal(); }
    // A click of that button at a point of the widget, where the X server has
    // it. The server takes the move before the click; a move that waited for
    // the pointer to move (--sync) would wait out its time when the pointer
    // is there already.
    static ::testing::AssertionResult ClickAt(const QWidget* w, QPoint point, int button) {
        const QPoint at = w->mapToGlobal(point) * w->devicePixelRatioF();
        return XdotoolSucceeds("mousemove " + std::to_string(at.x()) + " " + std::to_string(at.y()) + " click " +
                               std::to_string(button));
    }
    // The same in the middle of the widget.
    static ::testing::AssertionResult ClickOn(const QWidget* w, int button = 1) {
        return ClickAt(w, w->rect().center(), button);
    }
    // The frame in front with the keyboard in `edit`, by a click as the user puts it there.
    ::testing::AssertionResult FocusByClick(QLineEdit* edit) {
        frame->activateWindow();
        if (!WaitFor([&] { return QApplication::activeWindow() == frame; }, 20000))
            return ::testing::AssertionFailure() << "the frame is not the active window";
        if (auto clicked = ClickOn(edit); !clicked) return clicked;
        if (!WaitFor([&] { return edit->hasFocus(); }, 20000)) return ::testing::AssertionFailure() << "no focus in the field";
        return ::testing::AssertionSuccess();
    }
    static bool PopupOpen() { return QApplication::activePopupWidget() != nullptr; }
    // The entry of a menu bar or menu whose text starts with `text`.
    static QAction* Titled(const QWidget* menu, const char* text) {
        for (QAction* a : menu->actions())
            if (a->text().startsWith(text)) return a;
        return nullptr;
    }
    // The System window's Config tab, made current.
    pages::CSystemConfigPage* ConfigPage() {
        CPelmView* view = AllViews(frame->MdiArea()).at(0);
        view->Sheet()->setCurrentIndex(1);
        return dynamic_cast<pages::CSystemConfigPage*>(view->Tabs()[1]->Page());
    }
    // "NODE-A" on the node and in the field, then a click into the field,
    // Ctrl+A and `typed` over it; the node's request log starts after that.
    void TypeOverTheNodeName(pages::CSystemConfigPage* page, const std::string& typed) {
        node::CSystem* system = node::CSystem::GetSystem();
        QLineEdit* edit = page->NodeNameEdit();
        ASSERT_EQ(sim.Command("set " + OidOf(*system, pages::attr::NodeName) + " s \"NODE-A\""), "");
        system->QueueRefresh();
        ASSERT_TRUE(WaitFor([&] { return edit->text() == "NODE-A" && edit->isEnabled(); }, 30000))
            << edit->text().toStdString();
        ASSERT_TRUE(FocusByClick(edit));
        ASSERT_TRUE(XdotoolSucceeds("key ctrl+a"));
        ASSERT_TRUE(XdotoolSucceeds("type --delay 20 " + typed));
        ASSERT_TRUE(WaitFor([&] { return edit->text().toStdString() == typed; }, 20000)) << edit->text().toStdString();
        sim.ClearLog();
    }
    // One SET of the Node Name since the log was cleared, and the node holds `name`.
    void ExpectNodeNameSentOnce(const std::string& name) {
        const std::string oid = OidOf(*node::CSystem::GetSystem(), pages::attr::NodeName);
        ASSERT_TRUE(WaitFor([&] { return !sim.LogLines("set", oid).empty(); }, 30000));
        ASSERT_TRUE(testsupport::SettleRequests(sim));
        EXPECT_EQ(sim.LogLines("set", oid).size(), 1u);
        EXPECT_NE(sim.Get(oid).find("\"" + name + "\""), std::string::npos) << sim.Get(oid);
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
    pages::CSystemConfigPage* page = ConfigPage();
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
    ExpectNodeNameSentOnce("XYZ");
    system->QueueRefresh();
    EXPECT_TRUE(WaitFor([&] { return edit->isEnabled(); }, 30000));
    EXPECT_EQ(edit->text().toStdString(), "XYZ");
}

// A menu opened while the Node Name is being typed does not leave the field:
// the field stays as it is and the keyboard comes back to it when the menu
// closes. "AB" typed, a menu opened and closed, "CD" typed and a click on the
// list: one SET, of "ABCD".
TEST_F(FieldTypingDesktopTest, ANodeNameTypedAroundAMenuIsSentWholeOnceOnTheDesktop) {
    pages::CSystemConfigPage* page = ConfigPage();
    ASSERT_NE(page, nullptr);
    QLineEdit* edit = page->NodeNameEdit();
    QMenuBar* bar = frame->menuBar();
    QAction* file = Titled(bar, "&File");
    ASSERT_NE(file, nullptr);
    const auto fileTitle = [&] { return ClickAt(bar, bar->actionGeometry(file).center(), 1); };
    const auto escape = [] { return XdotoolSucceeds("key Escape"); };
    struct Menu {
        const char* name;
        std::function<::testing::AssertionResult()> open, close;
        bool barKeepsKeys;  // closed, the menu leaves the menu bar with the keyboard
    };
    const Menu menus[] = {
        {"File opened by a click, closed by a second click", fileTitle, fileTitle, false},
        {"File opened by Alt+F, closed by Escape", [] { return XdotoolSucceeds("key alt+f"); }, escape, true},
        {"the field's own context menu", [&] { return ClickOn(edit, 3); }, escape, false},
    };
    // Each menu on its own: a step that fails ends only its own case.
    const auto typeAround = [&](const Menu& m) {
        TypeOverTheNodeName(page, "AB");
        if (HasFatalFailure()) return;
        ASSERT_TRUE(m.open());
        ASSERT_TRUE(WaitFor(PopupOpen, 20000));
        EXPECT_TRUE(edit->isEnabled());
        ASSERT_TRUE(m.close());
        ASSERT_TRUE(WaitFor([] { return !PopupOpen(); }, 20000));
        if (m.barKeepsKeys) {
            // The menu bar's title stays marked for the keys; Escape again lets it go.
            ASSERT_TRUE(WaitFor([&] { return QApplication::focusWidget() == bar; }, 20000));
            ASSERT_TRUE(escape());
        }
        EXPECT_TRUE(WaitFor([&] { return edit->hasFocus(); }, 10000));
        EXPECT_TRUE(edit->isEnabled());
        ASSERT_TRUE(XdotoolSucceeds("type --delay 20 CD"));
        EXPECT_TRUE(WaitFor([&] { return edit->text() == "ABCD"; }, 10000)) << edit->text().toStdString();
        if (&m == &menus[0]) testsupport::ShootScreen("node-name-after-menu");

        ASSERT_TRUE(ClickOn(page->List()));
        ExpectNodeNameSentOnce("ABCD");
    };
    for (const Menu& m : menus) {
        SCOPED_TRACE(m.name);
        typeAround(m);
    }
}

// A menu is no leave, but the focus going on from it is: Alt and then a
// click on the list, or a menu command that opens a dialog, sends what was
// typed, once.
TEST_F(FieldTypingDesktopTest, TheNodeNameIsLeftFromAMenuForTheListOrADialogOnTheDesktop) {
    pages::CSystemConfigPage* page = ConfigPage();
    ASSERT_NE(page, nullptr);
    const std::string nameOid = OidOf(*node::CSystem::GetSystem(), pages::attr::NodeName);
    QMenuBar* bar = frame->menuBar();
    struct Way {
        const char* name;
        std::function<void()> leave;
    };
    const Way ways[] = {
        {"Alt, then a click on the list",
         [&] {
             ASSERT_TRUE(XdotoolSucceeds("key alt"));
             ASSERT_TRUE(WaitFor([&] { return QApplication::focusWidget() == bar; }, 20000));
             ASSERT_TRUE(ClickOn(page->List()));
         }},
        {"Tools, Options...: its dialog",
         [&] {
             QAction* tools = Titled(bar, "&Tools");
             ASSERT_NE(tools, nullptr);
             ASSERT_TRUE(ClickAt(bar, bar->actionGeometry(tools).center(), 1));
             ASSERT_TRUE(WaitFor(PopupOpen, 20000));
             auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
             QAction* options = menu ? Titled(menu, "&Options") : nullptr;
             ASSERT_NE(options, nullptr);
             bool closed = false;
             testsupport::OnNextModal([&](QDialog* dialog) {
                 // The field is left as the dialog takes the focus.
                 EXPECT_TRUE(WaitFor([&] { return !sim.LogLines("set", nameOid).empty(); }, 30000));
                 dialog->reject();
                 closed = true;
             });
             ASSERT_TRUE(ClickAt(menu, menu->actionGeometry(options).center(), 1));
             ASSERT_TRUE(WaitFor([&] { return closed; }, 60000));
         }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        TypeOverTheNodeName(page, "AB");
        if (HasFatalFailure()) return;
        way.leave();
        if (HasFatalFailure()) return;
        ExpectNodeNameSentOnce("AB");
    }
}

// A popup opened over the OAM Location ID or the Test page's duration while
// the user types and closed again sends nothing: the field keeps what was
// typed and the keyboard. Moving on to the next control sends it once. The
// Location ID starts from a node value longer than the user may type, shown
// whole through two polls.
TEST_F(FieldTypingDesktopTest, APopupOverTheLocationIdOrTheTestDurationSendsNothingOnTheDesktop) {
    node::CSystem* system = node::CSystem::GetSystem();
    node::CLineShelf* lcs1 = system->GetLineShelf(0);
    ASSERT_NE(lcs1, nullptr);
    node::CPort* cap2 = lcs1->GetCard(0)->GetPort(1);
    node::CPort* dmt4 = lcs1->GetCard(2)->GetPort(1);
    ASSERT_TRUE(WaitFor([&] { return cap2->GetCardType() == node::kCardCap2 && dmt4->GetCardType() == node::kCardDmt4; },
                        30000));
    node::ObjectRef link = node::MakeObject<node::CVirtualLink>(cap2, 0, 35);
    const std::string longValue = "0123456789ABCDEFGHIJ";
    const std::string locationOid = OidOf(*link, node::kLinkDestinationId);
    ASSERT_EQ(sim.Command("set " + locationOid + " s \"" + longValue + "\""), "");
    frame->activateWindow();
    ASSERT_TRUE(WaitFor([&] { return QApplication::activeWindow() == frame; }, 20000));

    struct Field {
        const char* name;
        std::function<pages::CObjectPage*()> open;
        int edit;
        std::uint32_t attribute;
        bool longOnTheNode;  // the field starts from longValue
        const char* typed;   // before the popups
        const char* more;    // after them
        const char* sent;    // the value as the node then holds it
    };
    const Field fields[] = {
        {"Location ID", [&] { return OpenTab<pages::COamConfigPage>(link.get()); }, 1051, node::kLinkDestinationId,
         true, "LOC-", "X", "\"LOC-X\""},
        {"Test duration", [&] { return OpenTab<pages::CTestPage>(dmt4); }, pages::testid::Duration,
         pages::CTestPage::MapTestAttribute(node::kPortKindLine, node::kCardDmt4, pages::kTestDurationAttribute), false,
         "4", "5", "INTEGER 45"},
    };
    const auto typeThroughPopups = [&](const Field& f) {
        pages::CObjectPage* page = f.open();
        ASSERT_NE(page, nullptr);
        auto* edit = qobject_cast<QLineEdit*>(pages::FindControl(page, f.edit));
        ASSERT_NE(edit, nullptr);
        ASSERT_TRUE(WaitFor([&] { return page->IsShown() && edit->isEnabled(); }, 30000));
        const std::string oid = OidOf(*page->Object(), f.attribute);
        if (f.longOnTheNode) {
            // Two polls of the link: the node's value stays whole and nothing goes back.
            sim.ClearLog();
            for (int poll = 1; poll <= 2; ++poll) {
                link->QueueRefresh();
                ASSERT_TRUE(WaitFor([&] { return sim.LogLines("get", oid).size() >= static_cast<std::size_t>(poll); }, 30000));
                ASSERT_TRUE(testsupport::SettleRequests(sim));
            }
            EXPECT_EQ(edit->text().toStdString(), longValue);
            EXPECT_EQ(testsupport::CutEditText(edit, page), "");
            EXPECT_TRUE(sim.LogLines("set").empty());
            testsupport::ShootScreen("location-id-long-after-two-polls");
        }
        ASSERT_TRUE(FocusByClick(edit));
        ASSERT_TRUE(XdotoolSucceeds("key ctrl+a"));
        ASSERT_TRUE(XdotoolSucceeds(std::string("type --delay 20 ") + f.typed));
        ASSERT_TRUE(WaitFor([&] { return edit->text() == f.typed; }, 20000)) << edit->text().toStdString();
        sim.ClearLog();

        QMenuBar* bar = frame->menuBar();
        QAction* file = Titled(bar, "&File");
        ASSERT_NE(file, nullptr);
        const QPoint fileTitle = bar->actionGeometry(file).center();
        // After each popup: the field as the user left it, and nothing sent.
        const auto asLeft = [&] {
            EXPECT_TRUE(WaitFor([&] { return edit->hasFocus(); }, 10000));
            EXPECT_TRUE(edit->isEnabled());
            EXPECT_EQ(edit->text().toStdString(), f.typed);
            ASSERT_TRUE(testsupport::SettleRequests(sim));
            EXPECT_TRUE(sim.LogLines("set").empty());
        };
        ASSERT_TRUE(ClickAt(bar, fileTitle, 1));
        ASSERT_TRUE(WaitFor(PopupOpen, 20000));
        ASSERT_TRUE(ClickAt(bar, fileTitle, 1));
        ASSERT_TRUE(WaitFor([] { return !PopupOpen(); }, 20000));
        asLeft();
        ASSERT_TRUE(ClickOn(edit, 3));
        ASSERT_TRUE(WaitFor(PopupOpen, 20000));
        ASSERT_TRUE(XdotoolSucceeds("key Escape"));
        ASSERT_TRUE(WaitFor([] { return !PopupOpen(); }, 20000));
        asLeft();

        ASSERT_TRUE(XdotoolSucceeds(std::string("type --delay 20 ") + f.more));
        ASSERT_TRUE(XdotoolSucceeds("key Tab"));
        ASSERT_TRUE(WaitFor([&] { return !sim.LogLines("set", oid).empty(); }, 30000));
        ASSERT_TRUE(testsupport::SettleRequests(sim));
        EXPECT_EQ(sim.LogLines("set").size(), 1u);
        EXPECT_NE(sim.Get(oid).find(f.sent), std::string::npos) << sim.Get(oid);
    };
    for (const Field& f : fields) {
        SCOPED_TRACE(f.name);
        typeThroughPopups(f);
    }
}

}  // namespace
}  // namespace k71q::shell
