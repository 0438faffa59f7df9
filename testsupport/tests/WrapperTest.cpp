// The test wrapper (cmake/run-isolated.sh) itself, where its own verdict
// entries cannot reach: a TMPDIR it cannot make its folder in.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "testsupport/Process.h"

namespace {

using namespace k71q::testsupport;

std::vector<std::string> LinesStartingWith(const std::string& text, const std::string& start) {
    std::vector<std::string> found;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.compare(0, start.size(), start) == 0) found.push_back(line);
    return found;
}

// Without its folder the wrapper would point the marks, HOME and the hives
// into /, so the run takes place in a private mount namespace over an
// overlay of /, and whatever was written there is listed.
TEST(TestWrapper, FailsBeforeTheProgramWhenItsFolderCannotBeMade) {
    const char* fixture = std::getenv("K71Q_WRAPPER_FIXTURE");
    ASSERT_NE(fixture, nullptr) << "K71Q_WRAPPER_FIXTURE names the fixture program";
    const std::string scratch = MakeTempDir("overlay");
    ASSERT_FALSE(scratch.empty());
    const std::string missing = TempDir() + "/no-such-folder";
    std::vector<std::string> argv = {"unshare", "-m"};
    // An ordinary user gets the mount namespace inside a user namespace of its own.
    if (::geteuid() != 0) argv.push_back("-r");
    argv.insert(argv.end(), {SourceDir() + "/testsupport/tests/in-overlay-root.sh", scratch, SourceDir(), BuildDir(),
                             "--", "env", "TMPDIR=" + missing, "K71Q_SKIP_CODE=77",
                             SourceDir() + "/cmake/run-isolated.sh", fixture, "--gtest_filter=Fixture.Skips"});
    const auto run = RunTool(argv, std::chrono::seconds(120));
    ASSERT_FALSE(run.timedOut) << run.out << run.err;
    if (run.out.find("overlay ready\n") == std::string::npos)
        GTEST_SKIP() << "no private mount namespace with an overlay over / here: " << run.out << run.err;

    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(LinesStartingWith(run.out, "FAIL:"),
              std::vector<std::string>{"FAIL: cannot make a folder for the test in " + missing});
    EXPECT_EQ(run.out.find("[=========="), std::string::npos) << "the program ran";
    EXPECT_EQ(LinesStartingWith(run.out, "changed: "), std::vector<std::string>{}) << "written outside the test's folders";
    if (HasFailure()) std::printf("The run in the overlay:\n%s%s", run.out.c_str(), run.err.c_str());
}

}  // namespace
