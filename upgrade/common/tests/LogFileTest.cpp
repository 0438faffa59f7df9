/*
 * Pins down the exact bytes, file modes and status codes that come from writing through TLogFile,
 * and the results of the hex dump, category format and path helpers. Most tests write through a
 * log object and read the file back by a relative name, so they work in the current directory. The
 * log appends, so a file name used twice would mix the output of two writers. The two folder tests
 * depend on XDG_CONFIG_HOME: one needs it set, the other replaces it and HOME for each case and
 * puts them back at its end.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "TestFiles.h"
#include "upgrade/common/LogFile.h"

namespace zt {
namespace {

using test::Exists;
using test::ReadAll;

TEST(LogFile, DataDumpAtStatusLevelIsByteExact) {
    TLogFile log("dump.log", 4);
    log.LogData("Send\r\n", "ABCDEFGHIJKLMNOPQ", 17, 4);
    // 17 bytes make one full row and a row with a single byte. In the second row "51" is followed
    // by 49 blanks, since the text column starts at 58 and 7 + 2 are used, and "Q" is padded to
    // 16. The category adds one more tab to each row and a line of its own at the end.
    const std::string expected =
        std::string("\tSTATUS:Send\r\n") +
        "\t\t 00000 41 42 43 44 45 46 47 48 49 4a 4b 4c 4d 4e 4f 50    ABCDEFGHIJKLMNOP\r\n" +
        "\t\t 00010 51" + std::string(49, ' ') + "Q" + std::string(15, ' ') + "\r\n" +
        "\t\r\n";
    EXPECT_EQ(ReadAll("dump.log"), expected);
    EXPECT_EQ(log.GetStatus(), TLogFile::kOk);
}

TEST(LogFile, HexDumpColumns) {
    const unsigned char bytes[] = {0x00, 0x7f, 0x20, 0xff, 'z'};
    const std::string dump = HexDump(bytes, sizeof bytes);
    // A row has one size however few bytes it holds: a tab, then 7 for the offset, 16 x 3 for the
    // hex, 3 blanks and 16 for the text, which is 74, then CR LF.
    ASSERT_EQ(dump.size(), 1u + 74u + 2u);
    EXPECT_EQ(dump.substr(0, 8), "\t 00000 ");
    EXPECT_EQ(dump.substr(1 + 7, 15), "00 7f 20 ff 7a ");
    // 0x20 shows as itself, while 0x00, 0x7f and 0xff become dots.
    EXPECT_EQ(dump.substr(1 + 58, 5), ".. .z");
    EXPECT_EQ(HexDump(bytes, 0), "");
    // Offsets run on in hex across lines.
    std::string many(40, 'x');
    // 40 bytes fill rows of 16, 16 and 8, so the third row starts at 32, written as 00020.
    const std::string three = HexDump(many.data(), many.size());
    EXPECT_NE(three.find("\t 00020 "), std::string::npos);
}

TEST(LogFile, LevelZeroCreatesNothing) {
    TLogFile log("off.log", 0);
    log.Log("x", 1);
    log.LogBlankLines(3);
    log.LogData("p", "abc", 3, 1);
    EXPECT_FALSE(Exists("off.log"));
}

TEST(LogFile, ErrorCategoryLine) {
    TLogFile log("err.log", 1);
    log.Log("x", 1);
    log.Log("not at level 1", 2);
    std::string shape = ReadAll("err.log");
    // The time stamp changes from run to run, so digits become "d" and only the shape of the line
    // is compared.
    for (char& c : shape)
        if (c >= '0' && c <= '9') c = 'd';
    EXPECT_EQ(shape, "*** ERROR :(dd/dd/dddd dd:dd:dd) x ***\r\n");
}

TEST(LogFile, LevelsCompareUnsigned) {
    // -1 taken as unsigned is the highest level, so category 5 passes. Level 3 lets category 3
    // through and stops 4.
    TLogFile all("all.log", -1);
    all.Log("d", 5);
    TLogFile three("three.log", 3);
    three.Log("e", 3);
    three.Log("s", 4);
    EXPECT_EQ(ReadAll("all.log"), "\t*** DATA  :d ***\r\n");
    const std::string t = ReadAll("three.log");
    EXPECT_NE(t.find("EVENT2:("), std::string::npos);
    EXPECT_EQ(t.find("STATUS:"), std::string::npos);
    // An unknown category is off.
    TLogFile unknown("unknown.log", -1);
    unknown.Log("u", 99);
    EXPECT_FALSE(Exists("unknown.log"));
}

TEST(LogFile, ContinuationLinesKeepIndent) {
    // The prefix goes on the first line only; the second gets the same two tabs, and a line end is
    // added after the last.
    TLogCategory cat(70, 1, 2, false, "P:", "");
    EXPECT_EQ(cat.Format("one\r\ntwo"), "\t\tP:one\r\n\t\ttwo\r\n");
}

TEST(LogFile, AppendsAndCreatesPrivately) {
    {
        TLogFile log("app.log", 4);
        log.Log("a", 4);
    }
    {
        TLogFile log("app.log", 4);
        log.Log("b", 4);
        log.LogBlankLines(2);
    }
    EXPECT_EQ(ReadAll("app.log"), "\tSTATUS:a\r\n\tSTATUS:b\r\n\r\n\r\n");
    struct stat st {};
    ASSERT_EQ(::stat("app.log", &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(LogFile, FailuresSetStatus) {
    TLogFile none("", 4);
    EXPECT_EQ(none.GetStatus(), TLogFile::kNoPath);
    // A write replaces the earlier kNoPath, so the status tells of the latest failure.
    none.Log("x", 4);
    EXPECT_EQ(none.GetStatus(), TLogFile::kWriteFailed);

    TLogFile missing("no/such/folder/x.log", 4);
    missing.Log("x", 4);
    EXPECT_EQ(missing.GetStatus(), TLogFile::kWriteFailed);

    // A link planted where the log goes is not followed.
    test::WriteAll("target.txt", "keep");
    ASSERT_EQ(::symlink("target.txt", "link.log"), 0);
    TLogFile linked("link.log", 4);
    linked.Log("x", 4);
    EXPECT_EQ(linked.GetStatus(), TLogFile::kWriteFailed);
    EXPECT_EQ(ReadAll("target.txt"), "keep");

    // A FIFO is not a log file and must not block the writer.
    ASSERT_EQ(::mkfifo("fifo.log", 0600), 0);
    TLogFile fifo("fifo.log", 4);
    // Opening a FIFO for writing normally waits for a reader, and there is none here, so a
    // blocking open would hang this test.
    fifo.Log("x", 4);
    EXPECT_EQ(fifo.GetStatus(), TLogFile::kWriteFailed);
}

TEST(LogFile, SecretsAreMasked) {
    TLogFile log("secret.log", -1);
    log.AddSecret("quill");
    log.Log("login qkuser/quill ok", 4);
    // The mask has four stars whatever the length of the text; the two dots after it in the dump
    // are CR and LF.
    log.LogData("Sent\r\n", "quill\r\n", 7, 4);
    const std::string text = ReadAll("secret.log");
    EXPECT_EQ(text.find("quill"), std::string::npos);
    EXPECT_NE(text.find("qkuser/**** ok"), std::string::npos);
    EXPECT_NE(text.find("****.."), std::string::npos);
}

TEST(LogFile, RelocationStaysInPrivateFolder) {
    const std::string home = std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : "";
    ASSERT_FALSE(home.empty());
    // Only the last part of the path is kept, and both kinds of slash count as separators, so a
    // Windows path works here too.
    const std::string moved = RelocatedLogPath("C:\\Logs\\upgrade.log");
    EXPECT_EQ(moved, home + "/k71q/logs/upgrade.log");
    EXPECT_EQ(RelocatedLogPath("/var/log/x/mon.log"), home + "/k71q/logs/mon.log");
    struct stat st {};
    ASSERT_EQ(::stat((home + "/k71q/logs").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(PathFileName("a/b\\c.log"), "c.log");
    EXPECT_EQ(PathFileName("plain"), "plain");
}

// The user's config folder may be a link (dotfile setups) and is followed;
// a link in place of the k71q or logs folder below it is refused.
TEST(LogFile, PrivateFolderFollowsOnlyTheConfigLink) {
    namespace fs = std::filesystem;
    const std::string savedConfig = std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : "";
    const std::string savedHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    const std::string dir = fs::absolute("linked").string();
    const std::string real = dir + "/real", elsewhere = dir + "/elsewhere";
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> links;  // link -> target, below dir
        std::vector<std::string> folders;                         // made first, below dir
        bool viaHome;                                              // XDG_CONFIG_HOME unset, HOME=dir
        std::string expected;                                      // below dir; empty: refused
    };
    const Case cases[] = {
        {"config link", {{"config", "real"}}, {}, false, "/config/k71q/logs"},
        {"home config link", {{".config", "real"}}, {}, true, "/.config/k71q/logs"},
        {"k71q link", {{"config/k71q", "../elsewhere"}}, {"config"}, false, ""},
        {"logs link", {{"config/k71q/logs", "../../elsewhere"}}, {"config", "config/k71q"}, false, ""},
        {"config link to a file", {{"config", "file"}}, {}, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir);
        for (const std::string& f : {dir, real, elsewhere}) ASSERT_TRUE(fs::create_directory(f));
        test::WriteAll(dir + "/file", "");
        // Folders come before links because a link needs its parent. A relative target counts from
        // the link's own folder, so config/k71q needs one ".." and config/k71q/logs needs two.
        for (const std::string& f : c.folders) ASSERT_EQ(::mkdir((dir + "/" + f).c_str(), 0700), 0);
        for (const auto& [link, target] : c.links) ASSERT_EQ(::symlink(target.c_str(), (dir + "/" + link).c_str()), 0);
        if (c.viaHome) {
            ::unsetenv("XDG_CONFIG_HOME");
            ::setenv("HOME", dir.c_str(), 1);
        } else {
            ::setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), 1);
        }
        const std::string folder = PrivateLogFolder();
        // The returned path keeps the name of the link and is not resolved to "real".
        EXPECT_EQ(folder, c.expected.empty() ? std::string() : dir + c.expected);
        if (!c.expected.empty()) {
            struct stat st {};
            // lstat does not follow a link in the last part, so logs must itself be a folder.
            EXPECT_TRUE(::lstat((real + "/k71q/logs").c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
                        (st.st_mode & 0777) == 0700)
                << "a private folder in the link's target";
            EXPECT_EQ(RelocatedLogPath("/var/log/x/job.log"), folder + "/job.log");
        }
        EXPECT_TRUE(fs::is_empty(elsewhere)) << "nothing is made through a link of ours";
    }
    ::setenv("XDG_CONFIG_HOME", savedConfig.c_str(), 1);
    ::setenv("HOME", savedHome.c_str(), 1);
    fs::remove_all(dir);
}

}  // namespace
}  // namespace zt
