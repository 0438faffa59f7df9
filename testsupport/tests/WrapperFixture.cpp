// Cases for the test wrapper's own entries (CMakeLists.txt here): each entry
// selects some of them and expects the wrapper's verdict on that run.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "testsupport/Process.h"

namespace {

TEST(Fixture, FindsNoMarkInItsEnvironment) {
    EXPECT_EQ(std::getenv("K71Q_SKIP_MARK"), nullptr);
    EXPECT_EQ(std::getenv("K71Q_EMPTY_MARK"), nullptr);
    EXPECT_EQ(std::getenv("TEST_PREMATURE_EXIT_FILE"), nullptr);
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

// The cases below each end the program with exit(0) after a child ended
// normally: the entry must still read as ended early.

// The child returns from the case and runs on to the normal end of the run.
TEST(Fixture, ForksAChildThatRunsOnThenEnds) {
    std::fflush(nullptr);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) return;
    int status = 0;
    if (!k71q::testsupport::WaitForExit(child, k71q::testsupport::Clock::now() + std::chrono::seconds(60), status)) {
        ::kill(child, SIGKILL);
        k71q::testsupport::WaitForExit(child, k71q::testsupport::Clock::now() + std::chrono::seconds(10), status);
        FAIL() << "the child did not end";
    }
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child's wait status " << status;
    std::exit(0);
}

// system() hands the child the whole environment; its wait has no bound of
// its own, the entry's time-out bounds it.
TEST(Fixture, StartsAChildWithSystemThenEnds) {
    char self[PATH_MAX] = {};
    ASSERT_GT(::readlink("/proc/self/exe", self, sizeof self - 1), 0);
    const std::string command = std::string("'") + self + "' --gtest_filter=Fixture.Skips";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::exit(0);
}

TEST(Fixture, StartsAChildThroughSpawnThenEnds) {
    const auto child = k71q::testsupport::RunTool({"/proc/self/exe", "--gtest_filter=Fixture.Skips"}, std::chrono::seconds(60));
    ASSERT_EQ(child.exitCode, 0) << child.out << child.err;
    std::exit(0);
}

}  // namespace
