// Linked into every test program: when every case that the run selected
// skipped itself, it leaves the mark that the test wrapper names in
// K71Q_SKIP_MARK, and the wrapper ends with 77, which ctest shows as skipped
// (a skipped case alone exits 0 and would show as passed).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace {

class AllSkippedMark : public ::testing::EmptyTestEventListener {
    void OnTestProgramEnd(const ::testing::UnitTest& unit) override {
        const char* mark = std::getenv("K71Q_SKIP_MARK");
        if (!mark || !*mark || !unit.Passed() || unit.test_to_run_count() == 0 ||
            unit.skipped_test_count() != unit.test_to_run_count())
            return;
        if (FILE* f = std::fopen(mark, "w")) {
            std::fprintf(f, "%d skipped\n", unit.skipped_test_count());
            std::fclose(f);
        }
    }
};

const bool g_registered = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new AllSkippedMark);
    return true;
}();

}  // namespace
