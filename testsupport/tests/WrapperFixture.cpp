// Cases for the test wrapper's own entries (CMakeLists.txt here): each entry
// selects some of them and expects the wrapper's verdict on that run.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "testsupport/Process.h"

namespace {

TEST(Fixture, FindsNoMarkInItsEnvironment) {
    EXPECT_EQ(std::getenv("K71Q_SKIP_MARK"), nullptr);
    EXPECT_EQ(std::getenv("K71Q_EMPTY_MARK"), nullptr);
}

// The second case: the program ends here with status 0 and the cases after it never run.
TEST(Fixture, EndsTheProgram) { std::exit(0); }

TEST(Fixture, Skips) { GTEST_SKIP() << "skipped on purpose"; }

TEST(Fixture, Fails) { ADD_FAILURE() << "failed on purpose"; }

// This program again, as a child whose one case skips.
TEST(Fixture, StartsAChildThatSkipsAll) {
    const auto child = k71q::testsupport::RunTool({"/proc/self/exe", "--gtest_filter=Fixture.Skips"}, std::chrono::seconds(60));
    ASSERT_FALSE(child.timedOut);
    EXPECT_EQ(child.exitCode, 0) << child.err;
    EXPECT_NE(child.out.find("[  SKIPPED ] Fixture.Skips"), std::string::npos) << child.out;
}

}  // namespace
