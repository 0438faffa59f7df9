// Linked into every test program: it tells the test wrapper
// (cmake/run-isolated.sh) how the run went, by marks in files that the
// wrapper names.
// - TEST_PREMATURE_EXIT_FILE is made as the run starts and removed as it
//   ends, so one left behind shows that the program ended before its run was
//   over (a case that calls exit(0) would otherwise pass). GoogleTest would
//   do that itself, but there any process that ends a run removes the file:
//   a child forked by a case that runs on to its end, or a test program
//   started with the inherited environment, would hide the parent's early
//   end. Taken from GoogleTest, the file is removed here only by the process
//   that made it.
// - A run that selected no case leaves its filter in K71Q_EMPTY_MARK, and the
//   wrapper fails the entry (the program alone exits 0, so a misspelt filter
//   would pass).
// - A run whose selected cases all skipped themselves leaves K71Q_SKIP_MARK,
//   and the wrapper ends with 77, which ctest shows as skipped (a skipped case
//   alone exits 0 and would show as passed).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Read before main and taken out of the environment, so that no process a
// case starts (system(), a shell, Spawn) can mark or unmark this run.
std::string Take(const char* name) {
    const char* value = std::getenv(name);
    std::string taken = value ? value : "";
    ::unsetenv(name);
    return taken;
}

// A mark that cannot be written would leave a wrong verdict: the run fails instead.
void Leave(const std::string& path, const std::string& text) {
    if (path.empty()) return;
    FILE* f = std::fopen(path.c_str(), "w");
    const bool written = f && std::fputs(text.c_str(), f) >= 0;
    if ((f && std::fclose(f) != 0) || !written) {
        std::fprintf(stderr, "cannot write the test run's mark %s: %s\n", path.c_str(), std::strerror(errno));
        std::fflush(nullptr);
        std::_Exit(1);
    }
}

// What chose the cases: the filter, and the shard when the run is one.
std::string Selection() {
    std::string selection = "--gtest_filter=" + GTEST_FLAG_GET(filter);
    const char* shards = std::getenv("GTEST_TOTAL_SHARDS");
    const char* index = std::getenv("GTEST_SHARD_INDEX");
    if (shards && index) selection += std::string(" in shard ") + index + " of " + shards;
    return selection;
}

class RunMarks : public ::testing::EmptyTestEventListener {
public:
    RunMarks()
        : m_owner(::getpid()),
          m_endMark(Take("TEST_PREMATURE_EXIT_FILE")),
          m_skipMark(Take("K71Q_SKIP_MARK")),
          m_emptyMark(Take("K71Q_EMPTY_MARK")) {}

private:
    void OnTestProgramStart(const ::testing::UnitTest&) override {
        if (::getpid() == m_owner) Leave(m_endMark, std::to_string(m_owner) + "\n");
    }

    void OnTestProgramEnd(const ::testing::UnitTest& unit) override {
        // A child forked by a case runs on to here too: the marks are not its own.
        if (::getpid() != m_owner) return;
        if (unit.test_to_run_count() == 0) {
            Leave(m_emptyMark, Selection() + "\n");
        } else if (unit.Passed() && unit.skipped_test_count() == unit.test_to_run_count()) {
            Leave(m_skipMark, std::to_string(unit.skipped_test_count()) + " skipped\n");
        }
        if (!m_endMark.empty()) std::remove(m_endMark.c_str());
    }

    const pid_t m_owner;
    const std::string m_endMark;
    const std::string m_skipMark;
    const std::string m_emptyMark;
};

const bool g_registered = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new RunMarks);
    return true;
}();

}  // namespace
