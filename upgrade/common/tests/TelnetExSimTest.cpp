// The shell session through the k71q-sim program: its agent, Telnet shell
// and FTP server started as one process, as the demo and the engines meet it.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Obshell.h"
#include "testsupport/HangReport.h"
#include "testsupport/SimProcess.h"
#include "upgrade/common/TelnetEx.h"

namespace zt {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class FastClock final : public k71q::sync::Clock {
public:
    uint64_t NowMs() override { return now_.load(); }
    void SleepMs(uint32_t ms) override {
        now_ += ms;
        std::this_thread::sleep_for(std::chrono::milliseconds(std::max<uint32_t>(1, ms / 50)));
    }

private:
    std::atomic<uint64_t> now_{0};
};

// k71q-sim with every port ephemeral, its flash in this test's folder.
class SimProgram {
public:
    SimProgram() {
        const fs::path tmp = k71q::testsupport::TempDir();
        flash_ = tmp / "flash";
        faults_ = (tmp / "shell-faults").string();
        std::ofstream(faults_, std::ios::trunc);
        started_ = sim_.Start({"--flash", flash_.string(), "--shell-faults", faults_}, error_,
                              k71q::testsupport::SimProcess::kAllPorts);
    }
    bool Ready() const { return started_ && sim_.TelnetPort() > 0 && sim_.FtpPort() > 0; }
    const std::string& Error() const { return error_; }
    std::string Port(const std::string& name) const {
        return std::to_string(name == "snmp" ? sim_.SnmpPort() : name == "telnet" ? sim_.TelnetPort() : sim_.FtpPort());
    }
    fs::path Flash() const { return flash_; }
    void SetFaults(const std::string& text) const { std::ofstream(faults_, std::ios::trunc) << text; }

private:
    k71q::testsupport::SimProcess sim_;
    bool started_ = false;
    std::string error_;
    fs::path flash_;
    std::string faults_;
};

TEST(TelnetExThroughSimProgram, StandbyLoginUploadDeviceAndAFault) {
    // Once seen to hang on a loaded machine and never since: if it comes
    // again, the stack shows which wait holds it.
    k71q::testsupport::StartHangReport();
    SimProgram sim;
    ASSERT_TRUE(sim.Ready()) << "k71q-sim did not write telnet and ftp to its ready file: " << sim.Error();
    // This process's node ports: read once, at the first connection.
    const std::string ports =
        "snmp=" + sim.Port("snmp") + ",trap=0,telnet=" + sim.Port("telnet") + ",ftp=" + sim.Port("ftp");
    ::setenv("K71Q_PORTS", ports.c_str(), 1);

    FastClock clock;
    TTelnetEx t("127.0.0.1", "qkuser", "quillbarrow", nullptr);
    t.SetClock(&clock);
    std::string out;
    // The default rack's MCPs carry no active bit: slot 6 counts as active.
    const int active = TTelnetEx::sm_fnGetActiveMCPSlot("127.0.0.1", &clock);
    ASSERT_TRUE(active == 5 || active == 6);
    ASSERT_EQ(t.m_fnLogin(kCardStandbyMcp, nullptr, nullptr, out), kTelnetSuccess) << out;
    EXPECT_EQ(t.GetLevel(), 2);
    EXPECT_EQ(t.GetSlot(), active == 5 ? 6 : 5);

    // The upload device points at the active MCP's flash, which the FTP
    // server then serves as "upgrade:".
    const std::string activeCard = "MCP" + std::to_string(active);
    fs::create_directories(sim.Flash() / "cards" / activeCard / "os");
    std::ofstream(sim.Flash() / "cards" / activeCard / "os" / "boot.cfg") << "boot";
    ASSERT_EQ(t.m_fnCreateUploadDevice(out), kTelnetSuccess) << out;
    const int ftp = FTPConnect("127.0.0.1", "qkuser", "quillbarrow", 10000);
    ASSERT_GE(ftp, 0);
    EXPECT_EQ(FTPSetWorkingDir(ftp, "upgrade:"), 1);
    EXPECT_EQ(FTPSetWorkingDir(ftp, "/"), 1);
    EXPECT_EQ(FTPSetWorkingDir(ftp, "os"), 1);
    const std::string local = (fs::path(std::getenv("TMPDIR")) / "boot.cfg").string();
    EXPECT_EQ(FTPRecvFile(ftp, "BOOT.CFG", local.c_str()), 1);
    FTPDisconnect(ftp);
    std::ifstream in(local);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), "boot");

    sim.SetFaults("fail rename\n");
    std::ofstream(sim.Flash() / "cards" / activeCard / "os" / "a.ug0") << "a";
    EXPECT_EQ(t.m_fnRenameFile(kCardActiveMcp, "a.ug0", "a.st", "os", out), kTelnetRenameFailed);
    sim.SetFaults("");
    EXPECT_EQ(t.m_fnRenameFile(kCardActiveMcp, "a.ug0", "a.st", "os", out), kTelnetSuccess);
    EXPECT_TRUE(fs::exists(sim.Flash() / "cards" / activeCard / "os" / "a.st"));

    EXPECT_EQ(t.m_fnLogout(kCardNone, out), kTelnetSuccess);
    EXPECT_FALSE(t.m_fnIsConnected());
}

}  // namespace
}  // namespace zt
