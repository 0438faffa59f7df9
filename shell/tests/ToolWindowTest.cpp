// Modeless tool windows of the running terminal: windows of their own that
// the window manager minimises alone, closed with the main frame.
#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtGui/QAction>
#include <QtGui/QWindow>

#include <string>

#include "shell/EventViewer.h"
#include "shell/MainFrame.h"
#include "testsupport/qt/RunningTerminal.h"
#include "testsupport/qt/TerminalTestSupport.h"

namespace k71q::shell {
namespace {

class ToolWindowTest : public ::testing::Test, protected testsupport::RunningTerminal {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(StartNode({}, error)) << error;
        ASSERT_TRUE(StartTerminal());
    }
    void TearDown() override {
        StopTerminal();
        DestroyEventViewer();
    }
};

TEST_F(ToolWindowTest, EventViewerHasNoTransientParentAndClosesWithTheFrame) {
    frame->Action(cmd::EventViewer)->trigger();
    CEventViewerDlg* viewer = CurrentEventViewer();
    ASSERT_NE(viewer, nullptr);
    ASSERT_TRUE(testsupport::WaitFor([&] { return viewer->isVisible() && viewer->windowHandle(); }, 20000));
    EXPECT_EQ(viewer->parentWidget(), nullptr);
    EXPECT_EQ(viewer->windowHandle()->transientParent(), nullptr);
    // A dialog-type window would still be made a transient of the application.
    EXPECT_EQ(viewer->windowType(), Qt::Window);
    EXPECT_TRUE(viewer->windowFlags() & Qt::WindowMinimizeButtonHint);

    StopTerminal();
    EXPECT_EQ(CurrentEventViewer(), nullptr);
}

}  // namespace
}  // namespace k71q::shell
