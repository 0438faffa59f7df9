// The main of a terminal test program: the one test application around all
// its tests, gone again before exit so that no toolkit state outlives main.
#include <gtest/gtest.h>

#include "testsupport/qt/TerminalTestSupport.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    k71q::testsupport::TestApp::Get();
    const int rc = RUN_ALL_TESTS();
    k71q::testsupport::TestApp::Destroy();
    return rc;
}
