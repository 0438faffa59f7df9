// Linked into every test program: it tells the test wrapper
// (cmake/run-isolated.sh) what the run selected, by leaving a mark in a file
// that the wrapper names. A run that selected no case leaves its filter in
// K71Q_EMPTY_MARK, and the wrapper fails the entry (the program alone exits 0,
// so a misspelt filter would pass). A run whose selected cases all skipped
// themselves leaves K71Q_SKIP_MARK, and the wrapper ends with 77, which ctest
// shows as skipped (a skipped case alone exits 0 and would show as passed).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Read before main and taken out of the environment: a test program that a
// case starts inherits the environment, and its run must not mark this one.
std::string Take(const char* name) {
    const char* value = std::getenv(name);
    std::string taken = value ? value : "";
    ::unsetenv(name);
    return taken;
}

void Leave(const std::string& path, const std::string& text) {
    if (path.empty()) return;
    if (FILE* f = std::fopen(path.c_str(), "w")) {
        std::fputs(text.c_str(), f);
        std::fclose(f);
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
    RunMarks() : m_skipMark(Take("K71Q_SKIP_MARK")), m_emptyMark(Take("K71Q_EMPTY_MARK")) {}

private:
    void OnTestProgramEnd(const ::testing::UnitTest& unit) override {
        if (unit.test_to_run_count() == 0) {
            Leave(m_emptyMark, Selection() + "\n");
        } else if (unit.Passed() && unit.skipped_test_count() == unit.test_to_run_count()) {
            Leave(m_skipMark, std::to_string(unit.skipped_test_count()) + " skipped\n");
        }
    }

    const std::string m_skipMark;
    const std::string m_emptyMark;
};

const bool g_registered = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new RunMarks);
    return true;
}();

}  // namespace
