// The main of a terminal test program: the one test application around all
// its tests, gone again before exit so that no toolkit state outlives main.
#include <gtest/gtest.h>

#include <cstdlib>

#include "testsupport/qt/TerminalTestSupport.h"

int main(int argc, char** argv) {
    // Run by with-desktop.sh: the program talks to that X server, at the
    // entry's font size.
    if (const char* display = std::getenv("K71Q_DESKTOP_DISPLAY")) {
        setenv("DISPLAY", display, 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        if (const char* dpi = std::getenv("K71Q_FONT_DPI")) setenv("QT_FONT_DPI", dpi, 1);
    }
    ::testing::InitGoogleTest(&argc, argv);
    k71q::testsupport::TestApp::Get();
    const int rc = RUN_ALL_TESTS();
    k71q::testsupport::TestApp::Destroy();
    return rc;
}
