/*
 * Checks system summary helpers in two ways: fixed inputs with exact expected strings for the name
 * lookups, formatters and CPU text parser, and looser shape checks for values read from the
 * machine running the tests. The last test must get a true InitInstance before it reads Info.
 */
#include <gtest/gtest.h>


#include "upgrade/ZTSumApp.h"

namespace zt {
namespace {

TEST(ZTSumApp, NamesAndFormats) {
    const struct {
        uint32_t type;
        const char* name;
    } processors[] = {{386, "Intel 386"}, {486, "Intel 486"}, {586, "Intel Pentium"},
                      {4000, "MIPS"},     {21064, "Alpha"},   {8664, "Unknown"}};
    for (const auto& p : processors) EXPECT_EQ(ProcessorName(p.type), p.name);
    const struct {
        uint32_t arch;
        const char* name;
    } archs[] = {{0, "Pentium"}, {1, "MIPS"}, {2, "Alpha"}, {3, "PPC"}, {0xFFFF, "Unknown"}, {9, ""}};
    // Code 9 gives an empty name, distinct from the "Unknown" of 0xFFFF.
    for (const auto& a : archs) EXPECT_EQ(ArchitectureName(a.arch), a.name);
    EXPECT_EQ(ProcessorName(ProcessorTypeFromMachine("i686")), "Intel Pentium");
    EXPECT_EQ(ArchitectureName(ArchitectureFromMachine("i686")), "Pentium");
    EXPECT_EQ(ArchitectureName(ArchitectureFromMachine("sparc")), "Unknown");

    // 64 << 20 is 67108864 bytes, and dividing by 1024 gives 65536; 1023 bytes round down to 0.
    EXPECT_EQ(FormatKilobytes(64ull << 20), "65536 KB");
    EXPECT_EQ(FormatKilobytes(1023), "0 KB");
    EXPECT_EQ(FormatFileVersion(5, 0, 0, 53), "5.00.00.53");
    EXPECT_EQ(FormatFileVersion(3, 12, 7, 100), "3.12.07.100");
}

TEST(ZTSumApp, CpuInfo) {
    std::string speed, maker;
    ParseCpuInfo("processor\t: 0\nvendor_id\t: GenuineIntel\ncpu MHz\t\t: 2394.461\n\nprocessor\t: 1\n"
                 "vendor_id\t: Other\ncpu MHz\t\t: 100.0\n",
                 speed, maker);
    // The first processor block wins, and the fraction of 2394.461 is dropped.
    EXPECT_EQ(speed, "2394 MHz");
    EXPECT_EQ(maker, "GenuineIntel");
    // No such lines (a processor without the facts): both stay empty.
    ParseCpuInfo("processor\t: 0\nBogoMIPS\t: 50.00\ncpu MHz : fast\n", speed, maker);
    // Both strings held results from the previous call, so the parser must clear them; "fast"
    // yields no speed.
    EXPECT_EQ(speed, "");
    EXPECT_EQ(maker, "");
    ParseCpuInfo("vendor_id : " + std::string(100, 'v') + "\n", speed, maker);
    EXPECT_EQ(maker.size(), 64u);
}

TEST(ZTSumApp, CollectsThisMachine) {
    TZTSumApp app;
    ASSERT_TRUE(app.InitInstance());
    const TPcInfo& info = app.Info();
    for (const std::string* text : {&info.memoryInstalled, &info.memoryAvailable, &info.totalVirtualMemory}) {
        // Guards the unsigned size() - 3 below from wrapping.
        ASSERT_GT(text->size(), 3u);
        EXPECT_EQ(text->substr(text->size() - 3), " KB");
        EXPECT_NE(text->front(), ' ');
    }
    EXPECT_FALSE(info.processor.empty());
    std::string shape = GetLibraryVersion();
    for (char& c : shape)
        if (c >= '0' && c <= '9') c = 'd';
    EXPECT_EQ(shape, "d.dd.dd.dd");
}

}  // namespace
}  // namespace zt
