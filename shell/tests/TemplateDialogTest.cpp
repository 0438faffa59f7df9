// The template progress dialog: its commands, its layout at the test's font
// DPI, and a card template run through it against k71q-sim.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QtCore/QTimer>
#include <QtGui/QContextMenuEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>

#include <cstdlib>
#include <memory>
#include <string>

#include "testsupport/SimProcess.h"
#include "testsupport/qt/TerminalTestSupport.h"
#include "node/Card.h"
#include "node/MainFrameRecorder.h"
#include "node/Shelf.h"
#include "node/SnmpRequests.h"
#include "node/SnmpThread.h"
#include "node/System.h"
#include "shell/Dialogs.h"
#include "shell/MainFrame.h"
#include "shell/ObjectWindow.h"
#include "shell/TemplateProgressDlg.h"

using namespace k71q;
using namespace k71q::shell;
using namespace k71q::testsupport;

namespace {

// The condition stays false, so the wait lasts its whole 50 ms. It serves where no condition marks
// the end, such as a check that nothing changed.
void Pump() { WaitFor([] { return false; }, 50); }

TEST(TemplateDialog, CommandsCancelAndOk) {
    // With a null object the test plays the run itself: it fills the shared progress object and
    // posts the ids by hand.
    CTemplateProgressDlg dialog(nullptr, true, "unused.ztt");
    dialog.open();
    auto progress = dialog.Progress();
    for (int id : {1182, 1324, 1245, 1, 2, 1054, 1055, 1056}) EXPECT_NE(FindControl(&dialog, id), nullptr) << id;
    EXPECT_FALSE(dialog.OkButton()->isEnabled());
    EXPECT_TRUE(dialog.CancelButton()->isEnabled());
    EXPECT_EQ(dialog.TextLabel()->text(), "");

    // Cancel only asks the run to stop.
    dialog.CancelButton()->click();
    // Gives the dialog time to close, so that the visibility check below means something.
    Pump();
    EXPECT_TRUE(progress->IsCancelled());
    EXPECT_TRUE(dialog.isVisible());

    progress->SetTitle("CREATING TEMPLATE");
    progress->SetText("Creating LCS1 CAP2 Slot 1 Template.");
    // The title and text are set before the post, because the dialog is expected to take them up
    // when the id arrives.
    progress->Post(1055);
    ASSERT_TRUE(WaitFor([&] { return dialog.TextLabel()->text() == "Creating LCS1 CAP2 Slot 1 Template."; }, 5000));
    EXPECT_EQ(dialog.windowTitle(), "CREATING TEMPLATE");
    // A 1055 without new texts changes nothing.
    dialog.TextLabel()->setText("kept");
    progress->Post(1055);
    Pump();
    EXPECT_EQ(dialog.TextLabel()->text(), "kept");

    // Range 0 to 3 with step 1: the two 1054 posts below take the bar to 0 + 1 + 1 = 2, one short
    // of the maximum.
    progress->SetProgress(0, 3, 1);
    progress->Post(1054);
    progress->Post(1054);
    ASSERT_TRUE(WaitFor([&] { return dialog.Bar()->value() == 2; }, 5000));
    EXPECT_EQ(dialog.Bar()->maximum(), 3);
    EXPECT_FALSE(dialog.OkButton()->isEnabled());

    progress->SetText("Card Template Created Successfully");
    progress->Post(1056);
    ASSERT_TRUE(WaitFor([&] { return dialog.OkButton()->isEnabled(); }, 5000));
    EXPECT_FALSE(dialog.CancelButton()->isEnabled());
    EXPECT_EQ(dialog.TextLabel()->text(), "Card Template Created Successfully");
    dialog.OkButton()->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST(TemplateDialog, FailureClosesItAndLatePostsAreDropped) {
    // Declared outside the block so that this reference keeps the progress object alive after the
    // dialog is destroyed.
    std::shared_ptr<node::CTemplateProgress> progress;
    {
        CTemplateProgressDlg dialog(nullptr, false, "unused.ztt");
        dialog.open();
        progress = dialog.Progress();
        progress->Post(1);
        ASSERT_TRUE(WaitFor([&] { return !dialog.isVisible(); }, 5000));
    }
    // The dialog is gone: the run's posts go nowhere and nothing blocks.
    progress->SetText("late");
    progress->Post(1056);
    Pump();
}

// Nothing clips: every label, bar and button gets at least its size hint.
TEST(TemplateDialog, LongTextsFit) {
    CTemplateProgressDlg dialog(nullptr, false, "unused.ztt");
    dialog.show();
    auto progress = dialog.Progress();
    progress->SetTitle("RESTORING TEMPLATE");
    progress->SetText("Restoring LCS12 IDSL Slot 24 Port 8 Template.");
    progress->Post(1056);
    // OK is enabled by the same post that brings the texts, so waiting for it means that the long
    // text is in place before anything is measured.
    ASSERT_TRUE(WaitFor([&] { return dialog.OkButton()->isEnabled(); }, 5000));
    Pump();
    QLabel* label = dialog.TextLabel();
    EXPECT_GE(label->height(), label->heightForWidth(label->width())) << "DPI " << std::getenv("QT_FONT_DPI");
    // A very narrow label could pass the height check by wrapping into many short lines, so it
    // must also hold about 20 average characters across.
    EXPECT_GE(label->width(), label->fontMetrics().averageCharWidth() * 20);
    for (QWidget* w : {static_cast<QWidget*>(dialog.OkButton()), static_cast<QWidget*>(dialog.CancelButton()),
                       static_cast<QWidget*>(dialog.Bar())}) {
        EXPECT_GE(w->width(), w->minimumSizeHint().width());
        EXPECT_GE(w->height(), w->minimumSizeHint().height());
        // A widget's geometry is relative to its parent, so this comparison holds for direct
        // children of the dialog.
        EXPECT_TRUE(dialog.rect().contains(w->geometry())) << ControlId(w);
    }
    dialog.done(QDialog::Accepted);
}

// Runs the node layer against a simulator process. The settings, main frame, system and MIB
// version are set through global functions, so TearDown puts each back for the next test.
// Googletest calls TearDown even after a failed assertion in SetUp, so it must cope with a partial
// start.
class TemplateRun : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(sim.Start({}, error)) << error;
        node::RequestSettings settings;
        // The port is known only once the simulator has started, and the settings must be in place
        // before the SNMP thread opens its sessions.
        settings.agentPort = sim.SnmpPort();
        settings.retryCount = 0;
        node::SetRequestSettings(settings);
        frame = std::make_shared<node::MainFrameRecorder>();
        node::SetMainFrame(frame);
        node::CSystem::InstallSystem(node::MakeObject<node::CSystem>());
        node::SetMibVersion(600);
        node::StartSnmpThread("127.0.0.1", 2);
        ASSERT_TRUE(WaitFor([] { return node::SessionsOpen(); }, 10000));
    }
    void TearDown() override {
        // The thread stops first, so that it is no longer at work when the sessions, the system
        // and the recorder are taken away.
        node::StopSnmpThread();
        node::CloseSessions();
        node::CSystem::InstallSystem(nullptr);
        node::SetMainFrame(nullptr);
        node::SetRequestSettings({});
        node::SetMibVersion(node::kInitialMibVersion);
        sim.Stop();
    }
    SimProcess sim;
    std::shared_ptr<node::MainFrameRecorder> frame;
};

TEST_F(TemplateRun, CardTemplateThroughTheDialog) {
    node::CCard* card = node::CSystem::GetSystem()->GetLineShelf(0)->GetCard(0);
    ASSERT_NE(card, nullptr);
    card->SetType(15);
    const char* tmp = std::getenv("TMPDIR");
    const std::string path = std::string(tmp ? tmp : "/tmp") + "/dialog.ztt";
    CTemplateProgressDlg dialog(node::ObjectRef(card), true, path);
    // Unlike exec(), open() returns at once, so the test can wait for the run's end itself.
    dialog.open();
    ASSERT_TRUE(WaitFor([&] { return dialog.OkButton()->isEnabled(); }, 30000))
        << (frame->Errors().empty() ? "" : frame->Errors().back());
    EXPECT_EQ(dialog.TextLabel()->text(), "Card Template Created Successfully");
    EXPECT_EQ(dialog.windowTitle(), "CREATING TEMPLATE");
    EXPECT_EQ(dialog.Bar()->value(), dialog.Bar()->maximum());
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mask drops the file type bits: a regular file's 0100600 becomes 0600, readable and
    // writable by its owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_TRUE(frame->Errors().empty());
    dialog.OkButton()->click();
}

// The object window's context menu offers both commands; Create Template
// runs through the file dialog seam and the progress dialog.
TEST_F(TemplateRun, ContextMenuCreatesATemplate) {
    node::CCard* card = node::CSystem::GetSystem()->GetLineShelf(0)->GetCard(0);
    card->SetType(15);
    const char* tmp = std::getenv("TMPDIR");
    const std::string path = std::string(tmp ? tmp : "/tmp") + "/menu.ztt";
    // Takes the place of the file dialog: saving gets the path, opening gets an empty string. It
    // captures path by reference, so it must not be called after this test ends.
    CPelmView::SetTemplatePathChooser([&](QWidget*, bool save) { return save ? path : std::string(); });
    // Hides the fixture's recorder of the same name: from here on, frame is the real window.
    CMainFrame frame({}, [](int) {});
    frame.show();
    CPelmView* view = OpenObjectWindow(frame, node::ObjectRef(card));
    ASSERT_NE(view, nullptr);

    QStringList offered;
    QString okText;
    bool dialogSeen = false;
    // Queued before the context menu event is sent, because the menu runs its own event loop
    // inside that call. If no menu is up after 50 ms, the checks at the end fail on an empty list
    // and an unseen dialog.
    QTimer::singleShot(50, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) return;
        for (QAction* a : menu->actions())
            if (a->isEnabled()) offered << a->text();
        menu->setActiveAction(menu->actions().value(0));
        // Registered before the key press, since Return leads to the modal dialog and the handler
        // must be ready by then.
        OnNextModal([&](QDialog* d) {
            auto* dialog = qobject_cast<CTemplateProgressDlg*>(d);
            if (!dialog) return;
            dialogSeen = true;
            WaitFor([&] { return dialog->OkButton()->isEnabled(); }, 30000);
            // Copied before the click, as the dialog may be gone by the time the text is checked.
            okText = dialog->TextLabel()->text();
            dialog->OkButton()->click();
        });
        QTest::keyClick(menu, Qt::Key_Return);
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), view->mapToGlobal(QPoint(5, 5)));
    // sendEvent delivers directly and returns after the view has handled the event, so the checks
    // below need no wait.
    QApplication::sendEvent(view, &event);
    EXPECT_EQ(offered, (QStringList{"Create Template", "UseTemplate"}));
    EXPECT_TRUE(dialogSeen);
    EXPECT_EQ(okText, "Card Template Created Successfully");
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0);
    CPelmView::SetTemplatePathChooser({});
    view->ChildFrame()->close();
}

}  // namespace
