/*
 * Checks how the settings file becomes values, and how the lists of files to send and to clean up
 * are built. The file gives times in seconds and the getters return milliseconds, with a default
 * wherever a key is missing or has no usable number. PrepareFileList turns local paths and flags
 * into remote names, temporary ones where the flags ask for them. TUpgradeFileList remembers what
 * was created, once each.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "upgrade/UpgradeSettings.h"
#include "upgrade/common/UpgradeLog.h"

namespace zt {
namespace {

void Write(const std::string& path, const std::string& text) {
    // The temporary stream closes at the end of the statement, so the text is in the file before
    // the next read.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

TEST(UpgradeSettings, DefaultsForMissingFileAndKeys) {
    const TUpgradeSettings s("missing.ini");
    EXPECT_EQ(s.Version(), "");
    EXPECT_EQ(s.LogLevel(), 5);
    EXPECT_FALSE(s.TelnetData());
    EXPECT_TRUE(s.MCPSync());
    EXPECT_EQ(s.FTPPutRetries(), 3);
    EXPECT_FALSE(s.PauseBeforeFTP() || s.PauseAfterFTP() || s.PauseBeforeGet() || s.PauseAfterGet());
    const uint32_t timeouts[] = {240000, 3600000, 240000, 3600000, 240000, 240000, 600000, 300000};
    for (int kind = 0; kind < 8; ++kind) EXPECT_EQ(s.GetTimeout(kind), timeouts[kind]) << kind;
    // Kinds outside 0 to 7 get 240000 ms, on both sides of the range.
    EXPECT_EQ(s.GetTimeout(8), 240000u);
    EXPECT_EQ(s.GetTimeout(-1), 240000u);
    const struct {
        int kind;
        uint32_t ms;
    } waits[] = {{0, 1000}, {1, 2000}, {2, 5000}, {3, 180000}, {4, 5000},
                 {5, 2000}, {6, 2000}, {7, 2000}, {8, 60000},  {9, 30000}};
    for (const auto& w : waits) EXPECT_EQ(s.GetWait(w.kind), w.ms) << w.kind;
}

TEST(UpgradeSettings, ValuesMalformedAndEdgeCases) {
    Write("up.ini",
          "[Zentrel Upgrade]\nVersion=6.1.2\n"
          "[Options]\nLogLevel=-5\nTelnetData=1\nMCPSync=0\nFTPPutRetries=0\nPauseBeforeFTP=1\nPauseAfterGet=yes\n"
          "[Timeouts]\nLockMCP=10\nCommitMIB=abc\nFTPFile=\n"
          "[Waits]\nAfterCommitMIB=7\nBeforeMCPSyncUnlock=2x\n");
    const TUpgradeSettings s("up.ini");
    EXPECT_EQ(s.Version(), "6.1.2");
    EXPECT_EQ(s.LogLevel(), -1);     // any negative value: everything
    EXPECT_EQ(s.FTPPutRetries(), 0); // not raised: every file then fails before its first send
    EXPECT_TRUE(s.TelnetData());
    EXPECT_FALSE(s.MCPSync());
    EXPECT_TRUE(s.PauseBeforeFTP());
    // "yes" does not count as on, whereas the 1 of PauseBeforeFTP does.
    EXPECT_FALSE(s.PauseAfterGet());
    // 10 seconds become 10000 ms. "abc" and the empty value below fall back to the defaults,
    // 3600000 and 600000.
    EXPECT_EQ(s.GetTimeout(kTmLockMCP), 10000u);
    EXPECT_EQ(s.GetTimeout(kTmCommitMIB), 3600000u);
    EXPECT_EQ(s.GetTimeout(kTmFTPFile), 600000u);
    EXPECT_EQ(s.GetWait(kWtAfterCommitMIB), 7000u);
    EXPECT_EQ(s.GetWait(kWtBeforeMCPSyncUnlock), 2000u);  // "2x": its leading digits

    TUpgradeLog log("", 2);
    s.ReadLogLevel(log);
    EXPECT_EQ(log.GetLevel(), -1);

    // Read each time: a changed file counts at once.
    Write("up.ini", "[Options]\nLogLevel=3\n");
    EXPECT_EQ(s.LogLevel(), 3);
}

TEST(PrepareFileList, TemporaryNames) {
    const std::vector<std::string> files = {"C:\\up\\bootrom.sys", "/srv/up/vxWorks", "/srv/up/vxWorks.st",
                                            "d\\sub/vxWorks.st", "/srv/up/app.a.b"};
    // Flag 0 keeps the plain name. Otherwise .ug and the file's position in the list replace the
    // last extension, or are appended if there is none: app.a.b at position 4 becomes app.a.ug4.
    // The position keeps the two vxWorks.st files apart.
    const std::vector<uint32_t> flags = {0, 1, 2, 3, 1};
    TPreparedFileSet set;
    // Left from an earlier use; the call must clear it rather than append.
    set.remote.push_back("stale");
    ASSERT_TRUE(PrepareFileList(files, flags, set, nullptr));
    EXPECT_EQ(set.local, files);
    const std::vector<std::string> remote = {"bootrom.sys", "vxWorks.ug1", "vxWorks.ug2", "vxWorks.ug3", "app.a.ug4"};
    EXPECT_EQ(set.remote, remote);
    // The three lists below run in parallel and leave out bootrom.sys, which needs no rename.
    EXPECT_EQ(set.finalNames, (std::vector<std::string> {"vxWorks", "vxWorks.st", "vxWorks.st", "app.a.b"}));
    EXPECT_EQ(set.tempNames, (std::vector<std::string> {"vxWorks.ug1", "vxWorks.ug2", "vxWorks.ug3", "app.a.ug4"}));
    EXPECT_EQ(set.tempFlags, (std::vector<uint32_t> {1, 2, 3, 1}));
}

TEST(PrepareFileList, FailureIsLogged) {
    TUpgradeLog log("prep.log", 1);
    TPreparedFileSet set;
    // "/a/" has no file name after its last slash, and one such path fails the whole list.
    EXPECT_FALSE(PrepareFileList({"/a/x.st", "/a/"}, {1, 1}, set, &log));
    ASSERT_EQ(log.Errors().size(), 1u);
    EXPECT_EQ(log.Errors()[0], "FTP Prep File list failed.");
    // Fewer flags than files fails too and leaves the set empty.
    EXPECT_FALSE(PrepareFileList({"/a/x.st"}, {}, set, &log));
    EXPECT_TRUE(set.local.empty());
}

TEST(UpgradeFileList, NoDuplicates) {
    TUpgradeFileList list;
    list.AddTempFile("/tmp/K71q/src123.tmp");
    list.AddTempFile("/tmp/K71q/src123.tmp");
    // Remote folders and names are compared and stored in lower case, so the first two uploads are
    // one entry and ug2 is the second.
    list.AddUpload("FLASH_FS:/os", "vxWorks.UG1");
    list.AddUpload("flash_fs:/OS", "vxworks.ug1");
    list.AddUpload("flash_fs:/os", "vxworks.ug2");
    list.AddMarker("FLASH_FS:/os", "tag.tmp");
    list.AddMarker("flash_fs:/os", "TAG.TMP");
    ASSERT_EQ(list.TempFileCount(), 1u);
    EXPECT_EQ(list.TempFile(0), "/tmp/K71q/src123.tmp");  // a PC path keeps its spelling
    ASSERT_EQ(list.UploadCount(), 2u);
    EXPECT_EQ(list.Upload(0), (TUpgradeFileList::Remote {"flash_fs:/os", "vxworks.ug1"}));
    EXPECT_EQ(list.MarkerCount(), 1u);
    // Forgets the uploads only; the marker stays listed.
    list.ClearUploads();
    EXPECT_EQ(list.UploadCount(), 0u);
    EXPECT_EQ(list.MarkerCount(), 1u);
}

}  // namespace
}  // namespace zt
