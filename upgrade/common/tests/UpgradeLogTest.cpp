/*
 * Checks the upgrade log: its summary layout, level filtering, error and message lists, secret
 * masking and relocation. Each test builds a TUpgradeLog with a path and a level, feeds it times,
 * errors or messages, then compares the accessors or the file's text. Times and lists gathered
 * beforehand only reach the file when WriteSummary is called, so it comes last. File names are
 * relative, which ties the tests to the working directory.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "TestFiles.h"
#include "upgrade/common/UpgradeLog.h"

namespace zt {
namespace {

using test::ReadAll;

// Zeroing the struct and copying at most size - 1 characters keeps both strings terminated; longer
// input is cut off.
UpgradeRequest MakeRequest(const std::string& settings, const char* from) {
    UpgradeRequest req {};
    req.size = sizeof req;
    std::strncpy(req.upgradeFile, settings.c_str(), sizeof req.upgradeFile - 1);
    std::strncpy(req.softwareVersion, from, sizeof req.softwareVersion - 1);
    return req;
}

TEST(UpgradeLog, SummaryIsByteExact) {
    // The summary's To Version comes from the Version key of this settings file, while From
    // Version comes from the request.
    test::WriteAll("upgrade.ini", "[Zentrel Upgrade]\r\nVersion=5.1.0\r\n");
    TUpgradeLog log("summary.log", 2);
    log.SetCommitTime(12);
    log.SetMibSyncTime(30);
    log.AddTransferTime(2500, 2);  // 2 s over 2 files: 1
    log.AddUserMessage("Continue?", "IDYES");
    log.WriteSummary(MakeRequest("upgrade.ini", "4.0.2"));
    const std::string expected =
        "\r\n"
        "**** Upgrade Summary ****\r\n"
        "\tUpgrade File     : upgrade.ini\r\n"
        "\tFrom Version     : 4.0.2\r\n"
        "\tTo Version       : 5.1.0\r\n"
        "\tCommand Times:\r\n"
        "\t\tCommit MIB             : 12 seconds\r\n"
        "\t\tMIB Sync Before Upgrade: 30 seconds\r\n"
        "\t\tMIB Sync After Upgrade : n/a seconds\r\n"
        "\t\tMCP Reboot             : n/a seconds\r\n"
        "\t\tAverage File Transfer  : 1 seconds\r\n"
        "\tErrors:\r\n"
        "\t\tNone\r\n"
        "\r\n"
        "\tUser Messages:\r\n"
        "\t\tContinue?\r\n"
        "\t\tIDYES\r\n"
        "\r\n";
    // Only one MIB sync time was set and no reboot time, so those two rows show n/a. The
    // comparison includes each CR LF because ReadAll opens the file in binary mode.
    EXPECT_EQ(ReadAll("summary.log"), expected);
}

TEST(UpgradeLog, SummaryWithoutFilesAndWithErrors) {
    TUpgradeLog log("summary2.log", 2);
    log.Log("first failure", TUpgradeLog::kError);
    // Log with kError and AddError fill the same list, in call order.
    log.AddError("second failure");
    log.WriteSummary(MakeRequest("missing.ini", ""));
    const std::string text = ReadAll("summary2.log");
    // A settings file that doesn't exist gives an empty version rather than stopping the summary.
    // With no transfers counted, the average is n/a.
    EXPECT_NE(text.find("\tTo Version       : \r\n"), std::string::npos);
    EXPECT_NE(text.find("\t\tAverage File Transfer  : n/a seconds\r\n"), std::string::npos);
    EXPECT_NE(text.find("\tErrors:\r\n\t\tfirst failure\r\n\t\tsecond failure\r\n\r\n\tUser Messages:\r\n\t\tNone\r\n"),
              std::string::npos)
        << text;
}

// The first call fills the before time and each later one overwrites the after time: 1, 2, 3
// leaves before = 1 and after = 3.
TEST(UpgradeLog, MibSyncTimesFillBeforeThenAfter) {
    TUpgradeLog log("", 0);
    log.SetMibSyncTime(1);
    log.SetMibSyncTime(2);
    log.SetMibSyncTime(3);
    EXPECT_EQ(log.MibSyncBeforeTime(), "1");
    EXPECT_EQ(log.MibSyncAfterTime(), "3");
    // SetFile resets the times but keeps the lists.
    log.AddError("kept");
    log.SetFile("", 0);
    EXPECT_EQ(log.MibSyncBeforeTime(), "n/a");
    EXPECT_EQ(log.Errors().size(), 1u);
    log.ClearList(TUpgradeLog::kErrors);
    EXPECT_TRUE(log.Errors().empty());
}

// Level 0 stops the file output, including the summary, but errors are still collected for callers
// to read.
TEST(UpgradeLog, ErrorsListedAtLevelZero) {
    TUpgradeLog log("quiet.log", 0);
    log.Log("hidden but listed", TUpgradeLog::kError);
    log.WriteSummary(MakeRequest("none.ini", "1"));
    ASSERT_EQ(log.Errors().size(), 1u);
    EXPECT_EQ(log.Errors()[0], "hidden but listed");
    EXPECT_FALSE(test::Exists("quiet.log"));
}

TEST(UpgradeLog, CategoriesAndLevelNames) {
    // Level -1 lets each category through, so this one file shows the different prefixes and the
    // line breaks around a data block.
    TUpgradeLog log("cats.log", -1);
    log.Log("x", TUpgradeLog::kSnmp);
    log.Log("d", TUpgradeLog::kData);
    log.Log("g", TUpgradeLog::kDebug);
    log.Log("h", TUpgradeLog::kSection);
    log.WriteLogLevel(TUpgradeLog::kHeader);
    EXPECT_EQ(ReadAll("cats.log"),
              "\tSNMP    : x\r\n\tData    :\r\nd\r\n\tDebug   : g\r\n**** h ****\r\n"
              "\tLog Level        : Full - Log everything\r\n");
    // Level 8 lies past the last named level and gets the fallback text.
    const struct {
        int32_t level;
        const char* name;
    } names[] = {{0, "0 - Logging off"}, {4, "4 - Four"}, {7, "7 - Seven"}, {8, "Unknown -  Logging Level not set"}};
    for (const auto& n : names) EXPECT_EQ(TUpgradeLog::LogLevelName(n.level), n.name);
    // Category 64 needs level 7.
    TUpgradeLog six("six.log", 6);
    six.Log("g", TUpgradeLog::kDebug);
    EXPECT_FALSE(test::Exists("six.log"));
}

TEST(UpgradeLog, SecretsStayOutOfListsAndFile) {
    TUpgradeLog log("s.log", -1);
    log.AddSecret("quillbarrow");
    log.Log("login failed for quillbarrow", TUpgradeLog::kError);
    log.AddUserMessage("Use quillbarrow?", "IDNO");
    // Masking happens before the text is stored, so the lists are as free of the secret as the
    // file.
    EXPECT_EQ(log.Errors()[0], "login failed for ****");
    EXPECT_EQ(log.UserMessages()[0], "Use ****?");
    EXPECT_EQ(ReadAll("s.log").find("quillbarrow"), std::string::npos);
}

}  // namespace
}  // namespace zt

namespace zt {
namespace {

TEST(UpgradeLog, RelocatesAnUnwritableLog) {
    // The folder doesn't exist, so the first write fails. The backslash counts as a separator too,
    // since only upgrade.log is carried over to the new path.
    TUpgradeLog log("no/such/dir\\upgrade.log", 3);
    log.SetCommitTime(4);
    log.Log("start", TUpgradeLog::kStartEnd);
    ASSERT_EQ(log.GetStatus(), TLogFile::kWriteFailed);
    const std::string moved = log.Relocate();
    ASSERT_FALSE(moved.empty());
    // XDG_CONFIG_HOME must be set when this test runs, because a std::string can't be built from a
    // null pointer.
    EXPECT_EQ(moved, std::string(std::getenv("XDG_CONFIG_HOME")) + "/k71q/logs/upgrade.log");
    EXPECT_EQ(log.GetPath(), moved);
    EXPECT_EQ(log.GetLevel(), 3);
    // Relocate keeps the level at 3, so the same call now passes the filter again and its write
    // resets the status to kOk.
    log.Log("start", TUpgradeLog::kStartEnd);
    EXPECT_EQ(log.GetStatus(), TLogFile::kOk);
    EXPECT_NE(ReadAll(moved).find(") start\r\n"), std::string::npos);
}

}  // namespace
}  // namespace zt
