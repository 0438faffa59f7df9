// The upgrade engine against the whole simulated node (SNMP agent with its
// MCP model, VxWorks shell over Telnet, FTP server on the same flash).
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "EngineTestSupport.h"
#include "UpgradeNode.h"
#include "ZTSum.h"
#include "access/snmpsession/MibwireInternal.h"
#include "sim/vxshell/VxShell.h"
#include "upgrade/Engines.h"
#include "upgrade/Upgrade.h"

namespace zt {
namespace {

namespace fs = std::filesystem;
using test::FrontEnd;
using test::Seen;
using test::UpgradeNode;

// Used for both Telnet and FTP, so one search of a log for it covers both logins.
constexpr const char* kPassword = "quillbarrow";
// The control bytes make the comparison on the flash cover more than printable text.
constexpr const char* kNewKernel = "new kernel \x01\x02 bytes";
constexpr const char* kNewBoot = "new boot configuration";
constexpr const char* kNewApp = "new application binary";

// Collects temporary upload names and the tag file from both folders of a card. A folder that
// cannot be opened counts as having none, because the error code leaves the iterator at its end;
// tests therefore check file contents as well.
std::vector<std::string> Leftovers(const std::string& flash) {
    std::vector<std::string> out;
    for (const char* folder : {"os", "bin"}) {
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(flash + "/" + folder, ec)) {
            const std::string name = e.path().filename().string();
            if (name.find(".ug") != std::string::npos || name == "tag.tmp") out.push_back(name);
        }
    }
    return out;
}

// The engine's clock that notes when a text first shows in the log: looked
// for before every sleep, so that no time passes between the line and the note.
class LogWatchClock final : public k71q::sync::Clock {
public:
    LogWatchClock(k71q::sync::Clock& inner, std::string log, std::string text)
        : inner_(inner), log_(std::move(log)), text_(std::move(text)) {}
    uint64_t NowMs() override { return inner_.NowMs(); }
    void SleepMs(uint32_t ms) override {
        // The log is read again at each sleep until the text is found, and the time comes from the
        // inner clock, so it can be compared with times the test takes there. Since 0 stands for
        // not seen, a find at time 0 would be looked for again.
        if (seenAt_ == 0 && test::ReadFile(log_).find(text_) != std::string::npos) seenAt_ = inner_.NowMs();
        inner_.SleepMs(ms);
    }
    uint64_t SeenAt() const { return seenAt_; }  // 0: not yet

private:
    k71q::sync::Clock& inner_;
    std::string log_, text_;
    uint64_t seenAt_ = 0;
};

class UpgradeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Static because the SNMP layer is given its address and may use it long after this
        // function has returned.
        static k71q::sync::ManualClock pauses;
        k71q::mibwire::SetSleeper(&pauses);
    }

    // Rebuilds the flash, the run folder and the request for each test, since the node itself is
    // shared by the whole process. A test then changes only what it is about, before it calls
    // RunUpgrade.
    void SetUp() override {
        std::string error;
        node = UpgradeNode::Instance(error);
        ASSERT_NE(node, nullptr) << error;
        clock.Follow(node);
        ResetNode();
        dir = test::TempDir() + "/run";
        fs::remove_all(dir);
        fs::create_directories(dir + "/new");
        fs::create_directories(dir + "/old/os");
        fs::create_directories(dir + "/old/bin");
        test::WriteFile(dir + "/new/vxWorks.st", kNewKernel);
        test::WriteFile(dir + "/new/boot.cfg", kNewBoot);
        test::WriteFile(dir + "/new/app.bin", kNewApp);
        // The front-end's copies of what the upgrade overwrites.
        test::WriteFile(dir + "/old/os/vxWorks.st", "old kernel of MCP5");
        // There is deliberately no old copy of boot.cfg here; StopAtRebootPutsTheOldFilesBack
        // relies on that file not being restorable.
        test::WriteFile(dir + "/old/bin/app.bin", "old application");
        settings = dir + "/upgrade.ini";
        test::WriteFile(settings,
                        "[Zentrel Upgrade]\r\nVersion=6.1.0\r\n[Options]\r\nLogLevel=7\r\nFTPPutRetries=2\r\n");

        osPaths = {dir + "/new/vxWorks.st", dir + "/new/boot.cfg"};
        binPaths = {dir + "/new/app.bin"};
        // The request will hold these raw pointers, so the path vectors must be complete before
        // c_str() is taken and stay untouched while an upgrade runs.
        for (const auto& p : osPaths) osFiles.push_back(p.c_str());
        for (const auto& p : binPaths) binFiles.push_back(p.c_str());

        std::memset(&req, 0, sizeof req);
        // Tells the engine how much of the record it may read; fields past this size count as not
        // given.
        req.size = sizeof req;
        std::strcpy(req.nodeAddress, "127.0.0.1");
        std::strcpy(req.upgradeFile, settings.c_str());
        std::strcpy(req.telnetUser, "qkuser");
        std::strcpy(req.telnetPassword, kPassword);
        std::strcpy(req.ftpUser, "qkuser");
        std::strcpy(req.ftpPassword, kPassword);
        logPath = dir + "/upgrade.log";
        std::strcpy(req.upgradeLog, logPath.c_str());
        std::strcpy(req.osRemoteDir, "/upgrade:/os");
        std::strcpy(req.binRemoteDir, "/upgrade:/bin");
        req.osFiles = osFiles.data();
        req.osFlags = osFlags;
        req.osFileCount = 2;
        req.binFiles = binFiles.data();
        req.binFlags = binFlags;
        req.binFileCount = 1;
        front.Attach(req);
        // Empties the agent's request log, so that CountRequests sees only what the upgrade itself
        // sends.
        node->Sim().MustControl("clear-log");
    }

    void TearDown() override {
        // Undoes what RebootedMcpThatDoesNotComeBack sets, which would otherwise reach later tests
        // on the shared node. TearDown runs even when SetUp failed, hence the check of node.
        if (node) node->Sim().MustControl("set 1.3.6.1.4.1.99999.1.2.0 INTEGER 0");
    }

    void ResetNode() {
        node->Sim().ApplyPreset("pair");
        // Must follow the preset, which lays down the MIB afresh. 6.0.3 is the version the log
        // later reports as the one upgraded from.
        node->Sim().MustControl("set E1.1.1.11.0 STRING \"6.0.3\" read-only");
        node->ResetFlash();
        node->Sim().MustControl("clear-log");
    }

    // Runs the engine on the test's own thread, without the export and its worker, so the result
    // and the records are complete on return.
    bool RunUpgrade(k71q::sync::Clock* engineClock = nullptr) {
        TUpgrade upgrade(&req, nullptr, engineClock != nullptr ? engineClock : &clock);
        return upgrade.Run();
    }

    // The last record is the closing status: code 0x10300A after a success, 0x20300A after a
    // failure or a cancel. Without any record an empty Seen comes back, so a check fails instead
    // of reading past the list.
    Seen Final() const {
        const auto records = front.Records();
        return records.empty() ? Seen {} : records.back();
    }
    // Matches a part of the question's message, so a test need not repeat the whole text.
    bool Asked(const std::string& part) const {
        for (const Seen& q : front.Questions())
            if (q.message.find(part) != std::string::npos) return true;
        return false;
    }
    std::string Mcp(const std::string& path) const { return test::ReadFile(node->Flash("MCP5") + "/" + path); }
    // The condition value of a slot: bit 0x8000 is set on the active MCP and 0x4000 on the standby
    // one.
    int Cond(int slot) const { return node->Sim().IntValue("E1.3.1.1.10.0." + std::to_string(slot)); }

    UpgradeNode* node = nullptr;
    test::FastClock clock;
    std::string dir, settings, logPath;
    std::vector<std::string> osPaths, binPaths;
    std::vector<const char*> osFiles, binFiles;
    // vxWorks.st travels under a temporary name and is renamed later, while boot.cfg with flag 0
    // overwrites its old copy during the upload. An upgrade stopped before the rename thus leaves
    // the old kernel but the new boot.cfg.
    const uint32_t osFlags[2] = {ZTSUM_FILE_TEMPNAME, 0};
    // This flag also leads to a temporary name. Positions count from 0 in each list, so app.bin
    // becomes app.ug0 beside vxWorks.ug0; the two lie in different folders.
    const uint32_t binFlags[1] = {ZTSUM_FILE_COPY};
    UpgradeRequest req {};
    FrontEnd front;
};

TEST_F(UpgradeTest, FullUpgradeOfATwoMcpNodeThroughTheExport) {
    RegisterEngines();
    SetEngineClock(&clock);
    std::mutex gate;
    gate.lock();  // the worker's first report waits until the export has returned
    front.onRecord = [&](const Seen&) {
        // Blocks the worker inside its first report for as long as the test holds the gate.
        std::lock_guard<std::mutex> wait(gate);
        return 0;
    };
    ASSERT_EQ(UpgradeZentrel(&req), 0);
    // Empty at this point shows that the export returns without waiting for the work or for any
    // report.
    EXPECT_TRUE(front.Records().empty());
    gate.unlock();
    ASSERT_TRUE(front.WaitFinished(240));
    // The clock is a member of this fixture and dies with the test, so the engine must let go of
    // it, and only once the worker has finished.
    SetEngineClock(nullptr);

    const Seen last = Final();
    EXPECT_EQ(last.code, 0x10300Au);
    EXPECT_EQ(last.text, "Zentrel Upgrade Complete");
    EXPECT_EQ(last.parameter, 64);
    // The streamed part is evaluated only if the check fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(front.Questions().empty()) << front.Questions().front().message;

    // New software in place on the upgraded MCP, byte for byte, nothing left over.
    EXPECT_EQ(Mcp("os/vxWorks.st"), kNewKernel);
    EXPECT_EQ(Mcp("os/boot.cfg"), kNewBoot);
    EXPECT_EQ(Mcp("bin/app.bin"), kNewApp);
    EXPECT_TRUE(Leftovers(node->Flash("MCP5")).empty());
    // Only the MCP in slot 5 is upgraded; the kernel of its partner keeps the text that ResetFlash
    // wrote.
    EXPECT_EQ(test::ReadFile(node->Flash("MCP6") + "/os/vxWorks.st"), "old kernel of MCP6");
    // The upgraded MCP is active again, the other one standby.
    EXPECT_TRUE(Cond(5) & 0x8000);
    EXPECT_TRUE(Cond(6) & 0x4000);
    EXPECT_FALSE(node->Shell().SnmpAgentSuspended());

    const std::string log = test::ReadFile(logPath);
    EXPECT_EQ(log.find(kPassword), std::string::npos);
    for (const char* line :
         {"Start Ferrowind Zentrel Upgrade on 127.0.0.1", "\tTelnet           : OK\r\n",
          "\tSoftware Version : 6.0.3\r\n", "\t\tMIB Commit             : 3600 seconds\r\n",
          "Commit and Sync MIB ****\r\n", "Upgrade is occuring on MCP in slot 5",
          "\t\tRenamed: vxWorks.ug0 to vxWorks.st\r\n", "\t\tRenamed: app.ug0 to app.bin\r\n",
          "File Successfully Uploaded.", "Rebooting Standby MCP located in slot 5",
          "**** Upgrade Summary ****\r\n", "\tUpgrade File     : " , "\tFrom Version     : 6.0.3\r\n",
          "\tTo Version       : 6.1.0\r\n", "\tCommand Times:\r\n", 
          "\tErrors:\r\n\t\tNone\r\n", "\tUser Messages:\r\n\t\tNone\r\n",
          "Ferrowind Zentrel Upgrade Complete on 127.0.0.1"})
        EXPECT_NE(log.find(line), std::string::npos) << line;
    // The reboot took the 180 s wait and more, on the test clock.
    const size_t reboot = log.find("\t\tMCP Reboot             : ");
    ASSERT_NE(reboot, std::string::npos);
    // 27 is the length of the label: two tabs, 23 characters up to the colon, then the colon and a
    // space. stoi reads the seconds and stops at the first character that is no digit.
    EXPECT_GE(std::stoi(log.substr(reboot + 27)), 180);
    EXPECT_EQ(log.find("MIB Sync After Upgrade : n/a"), std::string::npos);
}

TEST_F(UpgradeTest, SingleMcpNodeAnsweredBothWays) {
    node->Sim().ApplyPreset("single");
    front.Answer("configured with a single MCP", ZT_IDNO);
    EXPECT_FALSE(RunUpgrade());
    EXPECT_EQ(Final().code, 0x20300Au);
    EXPECT_EQ(Final().parameter, 32);
    EXPECT_EQ(Mcp("os/vxWorks.st"), "old kernel of MCP5");
    // An invalid configuration stops quietly: no error line for it.
    EXPECT_EQ(test::ReadFile(logPath).find("invalid configuration"), std::string::npos);

    // The second run shares the fixture with the first, so records, log file and request log are
    // emptied to keep the first run out of the checks. The flash needs no reset, as the refused
    // run left the old kernel in place.
    front.Reset();
    std::remove(logPath.c_str());
    front.Answer("configured with a single MCP", ZT_IDYES);
    node->Sim().MustControl("clear-log");
    EXPECT_TRUE(RunUpgrade());
    EXPECT_EQ(Final().code, 0x10300Au);
    // The same parameter as after the refusal above, while a two-MCP upgrade ends with 64; success
    // shows in the code alone.
    EXPECT_EQ(Final().parameter, 32);
    EXPECT_EQ(Mcp("os/vxWorks.st"), kNewKernel);
    EXPECT_EQ(node->Sim().CountRequests("set", "1.3.6.1.4.1.1713.1.1.1.3.1.1.12"), 0) << "nothing locked";
    const std::string log = test::ReadFile(logPath);
    EXPECT_NE(log.find("Rebooting Single MCP System"), std::string::npos);
    EXPECT_EQ(log.find("MIB Sync took"), std::string::npos);
}

TEST_F(UpgradeTest, StopBeforeRenameRemovesTheTemporaryUploads) {
    // Cancels at the report made just before the renames, when the uploads are complete but still
    // carry their temporary names.
    front.onRecord = [](const Seen& s) { return s.detail == "Rename temp files..." ? ZT_IDCANCEL : 0; };
    EXPECT_FALSE(RunUpgrade());
    EXPECT_EQ(Final().code, 0x20300Au);
    EXPECT_TRUE(Leftovers(node->Flash("MCP5")).empty());
    EXPECT_EQ(Mcp("os/vxWorks.st"), "old kernel of MCP5") << "never renamed";
    // boot.cfg went over its old copy under its own name; without PC copies the user is told.
    EXPECT_TRUE(Asked("Files have been overwitten on the MCP."));
    // The engine must let the agent run again on this path too, or the node would stay silent for
    // SNMP after a cancel.
    EXPECT_FALSE(node->Shell().SnmpAgentSuspended());
}

TEST_F(UpgradeTest, StopAtRebootPutsTheOldFilesBack) {
    std::strcpy(req.oldFilesDir, (dir + "/old").c_str());
    // Code 0x200A is the reboot message. By then the files have been renamed, so the new kernel is
    // in place and has to be replaced by the PC copy.
    front.onRecord = [](const Seen& s) { return s.code == 0x200A ? ZT_IDCANCEL : 0; };
    front.Answer("Would you like to try to put the old files back?", ZT_IDYES);
    EXPECT_FALSE(RunUpgrade());
    EXPECT_EQ(Final().code, 0x20300Au);
    const auto questions = front.Questions();
    ASSERT_FALSE(questions.empty());
    // 0x12030 is a question with flags 0x10020, to which the bridge adds 0x2010.
    EXPECT_EQ(questions[0].code, 0x12030u);
    EXPECT_EQ(Mcp("os/vxWorks.st"), "old kernel of MCP5");
    EXPECT_EQ(Mcp("bin/app.bin"), "old application");
    EXPECT_EQ(Mcp("os/boot.cfg"), kNewBoot) << "no PC copy of it, so it stays";
    EXPECT_TRUE(Leftovers(node->Flash("MCP5")).empty());
    EXPECT_TRUE(Cond(5) & 0x8000) << "not switched";
}

TEST_F(UpgradeTest, CorruptedReadBackFailsWithItsErrorText) {
    const std::string flash = node->Flash("MCP5");
    // The engine waits for its callback to return, so the file is spoiled before the read-back
    // begins. The detail is the name on the MCP, here vxWorks.ug0.
    front.onRecord = [&](const Seen& s) {
        if (s.text == "Verifying File...") {
            // The copy on the MCP goes bad before it is read back.
            test::WriteFile(flash + "/os/" + s.detail, "corrupted");
        }
        return 0;
    };
    EXPECT_FALSE(RunUpgrade());
    const Seen last = Final();
    EXPECT_EQ(last.code, 0x20300Au);
    // The closing text is the same for success and failure; a front end has to go by the code.
    EXPECT_EQ(last.text, "Zentrel Upgrade Complete");
    EXPECT_TRUE(Asked("FTP file copy failed.  This error is unrecoverable."));
    const std::string log = test::ReadFile(logPath);
    EXPECT_NE(log.find("File compare failed."), std::string::npos);
    EXPECT_NE(log.find("Copy Failed: vxWorks.ug0"), std::string::npos);
    EXPECT_NE(log.find("FTPSendFile failed LastError="), std::string::npos);
    EXPECT_NE(log.find(", to=vxWorks.ug0\r\n"), std::string::npos) << "names the file that failed";
    EXPECT_NE(log.find("\tErrors:\r\n"), std::string::npos);
    EXPECT_NE(log.find("\t\tFTP operation failed.\r\n"), std::string::npos);
    EXPECT_NE(log.find("Ferrowind Zentrel Upgrade Failed on 127.0.0.1"), std::string::npos);
    EXPECT_EQ(log.find(kPassword), std::string::npos);
    // The spoiled copy had only its temporary name, so the kernel in use was never touched.
    EXPECT_EQ(Mcp("os/vxWorks.st"), "old kernel of MCP5");
    EXPECT_FALSE(node->Shell().SnmpAgentSuspended());
}

// A read-back longer than what was sent (a few bytes more, or without end)
// proves the copy differs: the file fails its compare at once, with no get
// retried, after the question before each compare; the final error line
// names the file that failed, be it the first of its list or a later one.
TEST_F(UpgradeTest, LongerReadBackFailsTheCompareAtOnce) {
    test::WriteFile(settings, "[Zentrel Upgrade]\r\nVersion=6.1.0\r\n[Options]\r\nLogLevel=7\r\nFTPPutRetries=2\r\n"
                              "PauseAfterGet=1\r\n");
    // With two put tries a failing file is sent and compared twice. For vxWorks.ug0 the questions
    // come with 0 and then 1 failed compares. When boot.cfg fails, the question for the good
    // vxWorks.ug0 comes first, which gives 0, 0, 1.
    const struct {
        const char* fault;
        const char* file;                    // the first file whose read-back is longer
        std::vector<size_t> failedAtQuestion;  // compares failed so far at each question
        bool earlierUploaded;                // a file before it went through
    } cases[] = {
        {"append 3\n", "vxWorks.ug0", {0, 1}, false},
        {"endless RETR\n", "vxWorks.ug0", {0, 1}, false},
        {"append 3\n", "boot.cfg", {0, 0, 1}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.fault) + c.file);
        // Each case starts from a clean node, record list and log, because the checks count lines
        // in the log and expect the old kernel.
        ResetNode();
        front.Reset();
        std::remove(logPath.c_str());
        // Wraps the fixture's clock, so SeenAt and readBackAt below are on the same time line.
        LogWatchClock watch(clock, logPath, "File compare failed.");
        uint64_t readBackAt = 0;
        std::vector<size_t> failedAtQuestion;
        front.onRecord = [&](const Seen& s) {
            // Switches the fault on only when the chosen file is about to be read back, so files
            // before it pass. The test for 0 keeps the time of the first read-back when the file
            // is sent again.
            if (s.text == "Verifying File..." && s.detail == c.file && readBackAt == 0) {
                node->SetFtpFaults(c.fault);
                readBackAt = clock.NowMs();
            }
            // Bit 0x10 marks a question: 0x2030 has it, while status codes such as 0x200E or
            // 0x200A do not.
            if ((s.code & 0x10) && s.message == "About to compare files") {
                // Read at the moment of the question, so the count covers just the compares that
                // failed before it. The search goes on one character past each hit.
                const std::string log = test::ReadFile(logPath);
                size_t failed = 0;
                for (size_t at = log.find("File compare failed."); at != std::string::npos;
                     at = log.find("File compare failed.", at + 1))
                    ++failed;
                failedAtQuestion.push_back(failed);
            }
            return 0;
        };
        EXPECT_FALSE(RunUpgrade(&watch));
        // Cleared before the checks, so that a fatal one does not leave the fault on the shared
        // node.
        node->SetFtpFaults("");
        EXPECT_EQ(Final().code, 0x20300Au);
        // Fatal because the times are unsigned: with SeenAt still 0 the subtraction below would
        // wrap to a huge number.
        ASSERT_NE(watch.SeenAt(), 0u) << "no compare failed";
        // The file timeout defaults to 600 seconds, so a failure within 10 shows that the endless
        // read-back was cut off by its length and not by the timeout.
        EXPECT_LT(watch.SeenAt() - readBackAt, 10000u) << "on the engine's clock";
        EXPECT_EQ(failedAtQuestion, c.failedAtQuestion) << test::ReadFile(logPath);
        const std::string log = test::ReadFile(logPath);
        EXPECT_EQ(log.find("Get attempt 1 failed on file."), std::string::npos);
        EXPECT_EQ(log.find("Get Failed on File"), std::string::npos);
        EXPECT_EQ(log.find("File Successfully Uploaded.") != std::string::npos, c.earlierUploaded);
        EXPECT_NE(log.find("FTPSendFile failed LastError="), std::string::npos);
        EXPECT_NE(log.find(std::string(", to=") + c.file + "\r\n"), std::string::npos);
        EXPECT_EQ(Mcp("os/vxWorks.st"), "old kernel of MCP5");
    }
}

TEST_F(UpgradeTest, FailedRenameOnTheMcp) {
    // The uploads succeed and only the shell's rename fails, so this covers an error that comes
    // after FTP is done. The next ResetFlash clears the fault.
    node->SetShellFaults("fail rename\n");
    EXPECT_FALSE(RunUpgrade());
    EXPECT_EQ(Final().code, 0x20300Au);
    EXPECT_TRUE(Asked("FTP of files failed.  The upgrade cannot continue."));
    const std::string log = test::ReadFile(logPath);
    EXPECT_NE(log.find("Failed to Renamed: vxWorks.ug0 to vxWorks.st"), std::string::npos);
    EXPECT_NE(log.find("\t\tTelnet session failed.\r\n"), std::string::npos);
    EXPECT_EQ(Mcp("os/vxWorks.st"), "old kernel of MCP5");
    EXPECT_TRUE(Cond(5) & 0x8000) << "no reboot, no switch";
}

TEST_F(UpgradeTest, RebootedMcpThatDoesNotComeBack) {
    // Keeps the MCP from coming back after its reboot; TearDown sets the variable to 0 again.
    node->Sim().MustControl("set 1.3.6.1.4.1.99999.1.2.0 INTEGER 1");
    // Yes carries the run past the first question to the MIB sync question, where the cancel ends
    // it. Both questions are thereby reached in one run.
    front.Answer("MCP is not properly running", ZT_IDYES);
    front.Answer("MIB sync has not completed", ZT_IDCANCEL);
    EXPECT_FALSE(RunUpgrade());
    EXPECT_TRUE(Asked("MCP is not properly running"));
    EXPECT_TRUE(Asked("MIB sync has not completed"));
    EXPECT_EQ(Final().code, 0x20300Au);
    const std::string log = test::ReadFile(logPath);
    EXPECT_NE(log.find("Error   : (") , std::string::npos);
    EXPECT_NE(log.find("User has canceled upgrade."), std::string::npos);
    // The log writes this line only after a success, unlike the closing status, whose text says
    // complete either way.
    EXPECT_EQ(log.find("Ferrowind Zentrel Upgrade Complete"), std::string::npos);
}

TEST_F(UpgradeTest, QuestionsOfTheRunAnsweredBothWays) {
    // Going on does not always lead to success, so the expected result is a column of its own. In
    // the first two cases 18432 is 0x4800, which has the standby bit 0x4000 but not the active bit
    // 0x8000, and slot 6 is removed.
    const struct {
        const char* name;
        std::vector<std::string> setup;
        const char* question;
        int answer;
        bool succeeds;
    } cases[] = {
        {"one installed, go on", {"set E1.3.1.1.10.0.5 INTEGER 18432 read-only", "remove E1.3.1.1.10.0.6"},
         "only one is installed", ZT_IDYES, false},
        {"one installed, stop", {"set E1.3.1.1.10.0.5 INTEGER 18432 read-only", "remove E1.3.1.1.10.0.6"},
         "only one is installed", ZT_IDNO, false},
        {"trunk locked, go on", {"set E1.3.1.1.11.0.7 INTEGER 2 read-only"}, "trunk cards is locked", ZT_IDOK, true},
        {"trunk locked, stop", {"set E1.3.1.1.11.0.7 INTEGER 2 read-only"}, "trunk cards is locked", ZT_IDCANCEL,
         false},
        {"sync flag off", {"set E1.1.8.0 INTEGER 0"}, "MCP synchronization is off", ZT_IDOK, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        node->Sim().ApplyPreset("pair");
        node->ResetFlash();
        // Applied after the preset, which would otherwise overwrite these changes.
        for (const auto& line : c.setup) node->Sim().MustControl(line);
        front.Reset();
        front.Answer(c.question, c.answer);
        // A question without an answer of its own is cancelled, so an unexpected one makes the run
        // stop rather than slip through.
        front.SetFallback(ZT_IDCANCEL);
        const bool ok = RunUpgrade();
        EXPECT_TRUE(Asked(c.question));
        EXPECT_EQ(ok, c.succeeds);
        EXPECT_EQ(Final().code, c.succeeds ? 0x10300Au : 0x20300Au);
        // One check for both directions: the new kernel is there exactly when the upgrade was to
        // succeed.
        EXPECT_EQ(Mcp("os/vxWorks.st") == kNewKernel, c.succeeds);
    }
}

TEST_F(UpgradeTest, RebootQueryAnsweredThreeCarriesOnAndTheTranscriptEndsTheLog) {
    // Replaces the fixture's settings to turn the Telnet transcript on; the put tries, not given
    // here, take their default of 3.
    test::WriteFile(settings, "[Zentrel Upgrade]\r\nVersion=6.1.0\r\n[Options]\r\nLogLevel=7\r\nTelnetData=1\r\n");
    // The same record that StopAtReboot answers with a cancel. Abort gives up only the timed
    // reboot, and the upgrade goes on to its end.
    front.onRecord = [](const Seen& s) { return s.code == 0x200A ? ZT_IDABORT : 0; };
    EXPECT_TRUE(RunUpgrade());
    EXPECT_EQ(Final().code, 0x10300Au);
    const std::string log = test::ReadFile(logPath);
    EXPECT_NE(log.find("Timed reboot aborted"), std::string::npos);
    EXPECT_NE(log.find("auto reboot started"), std::string::npos);
    const size_t transcript = log.find("**** Telnet Session Data ****");
    ASSERT_NE(transcript, std::string::npos);
    // Searched from the transcript's heading on, so a prompt logged earlier would not count.
    EXPECT_NE(log.find("VxWorks login: ", transcript), std::string::npos);
    // The order in the log is the summary, then the transcript, then the closing line.
    EXPECT_LT(log.find("User Messages:"), transcript);
    EXPECT_LT(transcript, log.find("Ferrowind Zentrel Upgrade Complete"));
    EXPECT_EQ(log.find(kPassword), std::string::npos);
}

TEST_F(UpgradeTest, CancelAtTheFirstCheckStopsQuietlyAndCleansUp) {
    // Cancels at the scan for MCPs, before any file is sent.
    front.onRecord = [](const Seen& s) { return s.detail == "Scan for MCPs..." ? ZT_IDCANCEL : 0; };
    EXPECT_FALSE(RunUpgrade());
    EXPECT_EQ(Final().code, 0x20300Au);
    const std::string log = test::ReadFile(logPath);
    EXPECT_EQ(log.find("invalid configuration"), std::string::npos);
    EXPECT_NE(log.find("Deleting PC temp files"), std::string::npos);
    // A cancel by the user is not an error, so the summary lists none although the run returns
    // false.
    EXPECT_NE(log.find("\tErrors:\r\n\t\tNone\r\n"), std::string::npos);
}

TEST_F(UpgradeTest, RecordIsReadAsFarAsItsSizeAndEachTextToItsArraysEnd) {
    const std::string csvLine = "CSV File             : ";
    front.onRecord = [](const Seen& s) { return s.detail == "Scan for MCPs..." ? ZT_IDCANCEL : 0; };

    // A whole record whose texts fill their arrays without a NUL.
    req.frontEndDefaults = 1;
    // Leaves no NUL in the array. A read that ran on would pick up NEXTFIELD from the field behind
    // it, and the line would no longer end right after the last d.
    std::memset(req.defaults.csvFile, 'd', sizeof req.defaults.csvFile);
    std::strcpy(req.defaults.backupLocation, "NEXTFIELD");
    std::memset(req.overrides.argsAfterUpgrade, 'a', sizeof req.overrides.argsAfterUpgrade);
    req.overrides.rebootOption = 1;
    EXPECT_FALSE(RunUpgrade());
    std::string log = test::ReadFile(logPath);
    EXPECT_NE(log.find(csvLine + std::string(sizeof req.defaults.csvFile, 'd') + "\r\n"), std::string::npos);
    EXPECT_NE(log.find(" " + std::string(sizeof req.overrides.argsAfterUpgrade, 'a') + "\r\n"), std::string::npos);
    EXPECT_NE(log.find("Reboot option        :Manual"), std::string::npos);

    // An older front-end's record that ends just after the overrides' CSV
    // file: nothing past it is read, the communities are the defaults.
    std::filesystem::remove(logPath);
    front.Reset();
    front.onRecord = [](const Seen& s) { return s.detail == "Scan for MCPs..." ? ZT_IDCANCEL : 0; };
    // The record ends where the overrides' backupLocation would begin, so csvFile is its last
    // whole field.
    const size_t size = offsetof(UpgradeRequest, overrides) + offsetof(UpgradeOptions, backupLocation);
    // Allocated to exactly that size, so that a read past the end leaves the block and a memory
    // checker can see it.
    auto* shortRecord = static_cast<UpgradeRequest*>(std::malloc(size));
    ASSERT_NE(shortRecord, nullptr);
    // Takes over the addresses, files and callback of the full request; size and csvFile are then
    // changed in the copy alone.
    std::memcpy(shortRecord, &req, size);
    shortRecord->size = static_cast<uint32_t>(size);
    std::memset(shortRecord->overrides.csvFile, 'o', sizeof shortRecord->overrides.csvFile);
    {
        // The inner block destroys the engine before the record it was given is freed.
        TUpgrade upgrade(shortRecord, nullptr, &clock);
        EXPECT_FALSE(upgrade.Run());
    }
    std::free(shortRecord);
    EXPECT_EQ(Final().code, 0x20300Au);
    log = test::ReadFile(logPath);
    EXPECT_NE(log.find(csvLine + std::string(sizeof req.overrides.csvFile, 'o') + "\r\n"), std::string::npos);
    EXPECT_NE(log.find(csvLine + "\r\n"), std::string::npos) << "the defaults block lies past the record's end";
    // rebootOption is 1 in the full request but lies beyond the short record, so its value must
    // not show.
    EXPECT_EQ(log.find("Reboot option        :Manual"), std::string::npos);
    // The scan comes after the first SNMP contact, so reaching it shows that a community was used
    // although the record holds none.
    bool scanned = false;
    for (const Seen& r : front.Records()) scanned = scanned || r.detail == "Scan for MCPs...";
    EXPECT_TRUE(scanned) << "the node answered the default community";
}

TEST_F(UpgradeTest, FailedSwitchBackIsReportedAsAFailure) {
    // The last lock of the other MCP, which would bring the upgraded one back, gets no answer it can use.
    node->Sim().MustControl("set 1.3.6.1.4.1.1713.1.1.1.3.1.1.12.0.6 INTEGER 1 read-write");
    // The fault goes in only when the engine reports this step, so earlier requests to the
    // variable are answered normally.
    front.onRecord = [&](const Seen& s) {
        if (s.detail == "Locking Active MCP")
            node->Sim().MustControl("fault nosuchname 1 prefix=1.3.6.1.4.1.1713.1.1.1.3.1.1.12.0.6");
        return 0;
    };
    // No ends the wait for the switch, and the cancel below ends the attempts to lock the other
    // MCP.
    front.Answer("The MCP switch has timed out", ZT_IDNO);
    front.Answer("Unable to lock Active MCP", ZT_IDCANCEL);
    EXPECT_FALSE(RunUpgrade());
    // Cleared at once, because the node is shared and the check of slot 6 below reads its MIB.
    node->Sim().MustControl("fault clear");
    EXPECT_EQ(Final().code, 0x20300Au);
    // The files were installed, yet the run counts as failed because the upgraded MCP is not the
    // one in charge.
    EXPECT_TRUE(Cond(6) & 0x8000) << "the other MCP is still active";
    const std::string log = test::ReadFile(logPath);
    EXPECT_NE(log.find("The MCP in slot 5 did not become active again"), std::string::npos);
    EXPECT_EQ(log.find("Ferrowind Zentrel Upgrade Complete"), std::string::npos);
    EXPECT_NE(log.find("Ferrowind Zentrel Upgrade Failed on 127.0.0.1"), std::string::npos);
}

}  // namespace
}  // namespace zt
