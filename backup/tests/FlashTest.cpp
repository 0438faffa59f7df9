// The backup's copy of the active MCP's flash folders, against the simulated
// node's shell and FTP server.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "JobRecorder.h"
#include "SimHost.h"
#include "backup/BackupJob.h"
#include "backup/Exports.h"
#include "platform/sync/Sync.h"
#include "sim/telnet/TelnetServer.h"
#include "sim/vxshell/VxShell.h"
#include "testsupport/FtpServer.h"
#include "testsupport/Process.h"

namespace {

namespace fs = std::filesystem;
using namespace zt::bck;
using zt::bck::test::JobRecorder;
using zt::bck::test::Report;
using zt::bck::test::SimHost;

// Time runs 50 times faster than the wall clock, but does run: the shell's
// answers take real time to come.
class FastClock final : public k71q::sync::Clock {
public:
    uint64_t NowMs() override { return now_.load(); }
    // The clock moves on by the full time while the thread sleeps a fiftieth of it: 1000 ms cost
    // 20 ms. Waits under 50 ms would divide to 0, so at least 1 ms is slept to give the server
    // threads time to answer.
    void SleepMs(uint32_t ms) override {
        now_ += ms;
        std::this_thread::sleep_for(std::chrono::milliseconds(std::max<uint32_t>(1, ms / 50)));
    }

private:
    std::atomic<uint64_t> now_ {1000000};
};

using k71q::testsupport::TempDir;

// Binary mode keeps CR and LF as they are, which the byte comparisons need. A file that cannot be
// opened reads as an empty string.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteAll(const std::string& path, const std::string& text) {
    // Creates the folders above the file and replaces old content, so a test can lay out card
    // folders or reset the fault file with one call.
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// The node: SNMP agent, Telnet shell over the card flash folders and the FTP server.
class FlashNode : public ::testing::Test {
protected:
    // Starts the servers once for the whole suite. The shell is installed before Telnet starts,
    // and the simulator comes last because its options carry the ports of the other two. A failure
    // is kept in startError, which SetUp turns into a failure of each test.
    static void SetUpTestSuite() {
        root = TempDir() + "/node";
        fs::create_directories(root + "/FLASH_FS");
        k71q::sim::vx::VxShellOptions options;
        options.root = root;
        // Makes slot 5 the active MCP, so cards/MCP5 is the folder to be copied and cards/MCP6
        // belongs to the standby.
        options.activeMcpSlot = [] { return 5; };
        shell = new k71q::sim::vx::VxShell(options);
        telnet = new k71q::sim::TelnetServer();
        shell->Install(*telnet);
        std::string error;
        // Port 0 lets the system pick a free port; the real one is read back with Port() for the
        // simulator.
        if (!telnet->Start(0, error)) {
            startError = "telnet: " + error;
            return;
        }
        ftp = new k71q::testsupport::FtpServer();
        if (!ftp->Start(root, FaultFile(), TempDir(), error)) {
            startError = "ftp: " + error;
            return;
        }
        const std::string ftpPort = std::to_string(ftp->Port());
        sim = new SimHost();
        if (!sim->Start({"backup-rack", "../mcp/scenarios/pair"}, error, ",telnet=" + std::to_string(telnet->Port()) + ",ftp=" + ftpPort))
            startError = "sim: " + error;
    }

    static void TearDownTestSuite() {
        delete ftp;
        // Start-up may have stopped early and left pointers null. Deleting null is harmless, but
        // Stop needs the check. The shell is deleted after the server it was installed into.
        if (telnet) telnet->Stop();
        delete sim;
        delete telnet;
        delete shell;
    }

    // Read by the FTP server before every command.
    static std::string FaultFile() { return TempDir() + "/ftp.faults"; }

    void SetUp() override { ASSERT_TRUE(startError.empty()) << startError; }

    // Shared by all tests of the suite, as is the folder tree under root: files that one test
    // writes are still there for the next unless it removes them.
    static std::string root, startError;
    static k71q::testsupport::FtpServer* ftp;
    static k71q::sim::vx::VxShell* shell;
    static k71q::sim::TelnetServer* telnet;
    static SimHost* sim;
};

std::string FlashNode::root, FlashNode::startError;
k71q::testsupport::FtpServer* FlashNode::ftp = nullptr;
k71q::sim::vx::VxShell* FlashNode::shell = nullptr;
k71q::sim::TelnetServer* FlashNode::telnet = nullptr;
SimHost* FlashNode::sim = nullptr;

TEST(FlashFolders, BesideTheBackupFile) {
    // The extension of the last path part is cut off to name the folder. Without one, "_flash" is
    // added, since the folder would otherwise have the same name as the backup file. Dots in
    // parent folders and a leading dot do not start an extension, and a backslash separates parts
    // too.
    const std::pair<const char*, const char*> cases[] = {
        {"/data/site.v2/node 1.ztb", "/data/site.v2/node 1/"},
        {"/data/site.v2/backup", "/data/site.v2/backup_flash/"},
        {"C:\\bk\\a.b.ztb", "C:\\bk\\a.b/"},
        {"plain.ztb", "plain/"},
        {"/data/.hidden", "/data/.hidden_flash/"},
    };
    for (const auto& [file, folder] : cases) EXPECT_EQ(FlashBaseFolder(file), folder) << file;
}

TEST_F(FlashNode, ActiveMcpFilesLandBesideTheBackupByteForByte) {
    std::string image(70000, '\0');
    // The pattern runs through all 256 byte values, starting 7, 138, 13. It therefore holds zeros,
    // CRs and LFs, and a transfer in text mode or one that stops at a zero would show.
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<char>((i * 131 + 7) & 0xFF);
    const std::string mcp = root + "/cards/MCP5";
    WriteAll(mcp + "/os/vxWorks", image);
    WriteAll(mcp + "/os/boot.cfg", "line1\r\nline2\n");
    WriteAll(mcp + "/bin/app.bin", image.substr(0, 1234));
    WriteAll(mcp + "/db/mib.db", "");
    fs::create_directories(mcp + "/db/archive");  // a folder: skipped
    WriteAll(root + "/cards/MCP6/os/other", "standby only");

    FastClock clock;
    JobEnvironment env;
    env.clock = &clock;
    JobRecorder recorder;
    BackupJob job {};
    job.size = sizeof job;
    std::snprintf(job.nodeAddress, sizeof job.nodeAddress, "127.0.0.1");
    const std::string file = TempDir() + "/out/rack.ztb";
    fs::create_directories(TempDir() + "/out");
    std::snprintf(job.backupFile, sizeof job.backupFile, "%s", file.c_str());
    std::snprintf(job.logFile, sizeof job.logFile, "%s", (TempDir() + "/out/rack.log").c_str());
    job.downloadFlash = 1;
    recorder.Fill(job);
    RunBackupJob(&job, env);

    const auto reports = recorder.Reports();
    // Any message means a problem in this run, so each is reported with its text.
    for (const auto& m : recorder.Messages()) ADD_FAILURE() << m;
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back().parameter, ZTBCKRST_RESULT_SUCCESS);
    const std::string base = TempDir() + "/out/rack/";
    // Local names are the node's names in upper case. Comparing inside EXPECT_TRUE keeps 70000
    // bytes out of the failure output.
    EXPECT_TRUE(ReadAll(base + "os/VXWORKS") == image);
    EXPECT_EQ(ReadAll(base + "os/BOOT.CFG"), "line1\r\nline2\n");
    EXPECT_TRUE(ReadAll(base + "bin/APP.BIN") == image.substr(0, 1234));
    // The source is empty, so only the file's existence shows that it was copied.
    EXPECT_TRUE(fs::is_regular_file(base + "db/MIB.DB"));
    EXPECT_FALSE(fs::exists(base + "db/ARCHIVE"));
    EXPECT_FALSE(fs::exists(base + "os/OTHER"));
    // progress names each file with its share of the four
    std::vector<std::pair<std::string, int>> progress;
    // Keeps the progress reports for the two files in os, which is copied first. With four files
    // in all, they end at 1/4 and 2/4, that is 25 and 50.
    for (const Report& r : reports)
        if ((r.code & ZT_SR_PROGRESS) && r.text.find('/') != std::string::npos && r.text.rfind("os/", 0) == 0)
            progress.emplace_back(r.text, r.value);
    ASSERT_EQ(progress.size(), 2u);
    EXPECT_EQ(progress[0].second, 25);
    EXPECT_EQ(progress[1].second, 50);
    // and the walk ran after it
    EXPECT_GT(ReadAll(file).size(), 1000u);
    EXPECT_EQ(ReadAll(TempDir() + "/out/rack.log").find("quillbarrow"), std::string::npos);
}

TEST_F(FlashNode, FailedDownloadSkipsTheWalk) {
    FastClock clock;
    JobEnvironment env;
    env.clock = &clock;
    JobRecorder recorder;
    BackupJob job {};
    job.size = sizeof job;
    std::snprintf(job.nodeAddress, sizeof job.nodeAddress, "127.0.0.1");
    const std::string file = TempDir() + "/fail/rack.ztb";
    fs::create_directories(TempDir() + "/fail");
    std::snprintf(job.backupFile, sizeof job.backupFile, "%s", file.c_str());
    std::snprintf(job.logFile, sizeof job.logFile, "%s", (file + ".log").c_str());
    // The FTP login has to fail with this password, which must not turn up in the log either.
    std::snprintf(job.nodePassword, sizeof job.nodePassword, "wrong-secret");
    job.downloadFlash = 1;
    recorder.Fill(job);
    RunBackupJob(&job, env);
    const auto messages = recorder.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Error connecting to FTP server.");
    EXPECT_EQ(recorder.Reports().back().parameter, ZTBCKRST_RESULT_FAILED);
    // The backup file is not even created when the flash copy fails.
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(ReadAll(file + ".log").find("wrong-secret"), std::string::npos);
}

TEST_F(FlashNode, DownloadThatNeverEndsStopsPastTheListedSize) {
    // Sets the size that the listing will state, whatever an earlier test left in this file.
    WriteAll(root + "/cards/MCP5/os/vxWorks", std::string(70000, 'k'));
    // The server reads this before each command, so it must be in place before the job starts. It
    // is emptied right after the run, or downloads in later tests would never end.
    WriteAll(FaultFile(), "endless RETR\n");
    FastClock clock;
    JobEnvironment env;
    env.clock = &clock;
    JobRecorder recorder;
    BackupJob job {};
    job.size = sizeof job;
    std::snprintf(job.nodeAddress, sizeof job.nodeAddress, "127.0.0.1");
    const std::string file = TempDir() + "/endless/rack.ztb";
    fs::create_directories(TempDir() + "/endless");
    std::snprintf(job.backupFile, sizeof job.backupFile, "%s", file.c_str());
    std::snprintf(job.logFile, sizeof job.logFile, "%s", (file + ".log").c_str());
    job.downloadFlash = 1;
    recorder.Fill(job);
    RunBackupJob(&job, env);
    WriteAll(FaultFile(), "");
    EXPECT_EQ(recorder.Messages(), std::vector<std::string> {"Error getting FTP file."});
    EXPECT_EQ(recorder.Reports().back().parameter, ZTBCKRST_RESULT_FAILED);
    // Adds up everything below the folder, the log included, which is why the check is a limit of
    // 1048576 bytes and not zero.
    uintmax_t written = 0;
    for (const auto& e : fs::recursive_directory_iterator(TempDir() + "/endless"))
        if (e.is_regular_file()) written += e.file_size();
    EXPECT_LT(written, 1u << 20) << "nothing of the endless file is kept";
    EXPECT_FALSE(fs::exists(file));
}

TEST_F(FlashNode, NamesFromTheListingStayInTheirFolder) {
    // On a POSIX file system the backslashes are ordinary characters, so this is one file in db
    // with an odd name. Taken as separators, they would lead from rack/db up two levels, into the
    // folder of the backup file.
    const std::string evil = root + "/cards/MCP5/db/..\\..\\escape";
    WriteAll(evil, "x");
    FastClock clock;
    JobEnvironment env;
    env.clock = &clock;
    JobRecorder recorder;
    BackupJob job {};
    job.size = sizeof job;
    std::snprintf(job.nodeAddress, sizeof job.nodeAddress, "127.0.0.1");
    // The backup goes one level below the folder searched later, so a file that landed beside or
    // above it would be found.
    const std::string file = TempDir() + "/evil/in/rack.ztb";
    fs::create_directories(TempDir() + "/evil/in");
    std::snprintf(job.backupFile, sizeof job.backupFile, "%s", file.c_str());
    std::snprintf(job.logFile, sizeof job.logFile, "%s", (file + ".log").c_str());
    job.downloadFlash = 1;
    recorder.Fill(job);
    RunBackupJob(&job, env);
    // Removed before the checks, because the node's folders are shared and the name would make
    // other downloads fail.
    fs::remove(evil);
    EXPECT_EQ(recorder.Messages(), std::vector<std::string> {"Backup Download Error"});
    EXPECT_EQ(recorder.Reports().back().parameter, ZTBCKRST_RESULT_FAILED);
    size_t outside = 0;
    // Looks for the name in upper case, the form in which downloads are stored. None may exist,
    // not even inside the flash folder.
    for (const auto& e : fs::recursive_directory_iterator(TempDir() + "/evil"))
        if (e.path().filename().string().find("ESCAPE") != std::string::npos) ++outside;
    EXPECT_EQ(outside, 0u);
    EXPECT_FALSE(fs::exists(file));
}

}  // namespace
