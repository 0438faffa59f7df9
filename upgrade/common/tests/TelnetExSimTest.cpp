// The shell session through the k71q-sim program: its agent, Telnet shell
// and FTP server started as one process, as the demo and the engines meet it.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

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
#include "upgrade/common/TelnetEx.h"

extern char** environ;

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

// k71q-sim with every port ephemeral; stopped by pid.
class SimProgram {
public:
    SimProgram() {
        const fs::path tmp = std::getenv("TMPDIR");
        flash_ = tmp / "flash";
        faults_ = (tmp / "shell-faults").string();
        std::ofstream(faults_, std::ios::trunc);
        const std::string binary = std::string(std::getenv("K71Q_BUILD_DIR")) + "/bin/k71q-sim";
        const std::string ready = (tmp / "sim.ready").string();
        std::vector<std::string> args = {binary, "--ready", ready, "--flash", flash_.string(), "--shell-faults", faults_};
        std::vector<std::string> env = {"K71Q_PORTS=snmp=0,trap=0,telnet=0,ftp=0"};
        for (char** e = environ; *e != nullptr; ++e)
            if (std::string(*e).rfind("K71Q_PORTS=", 0) != 0) env.emplace_back(*e);
        std::vector<char*> argv, envp;
        for (auto& a : args) argv.push_back(a.data());
        for (auto& e : env) envp.push_back(e.data());
        argv.push_back(nullptr);
        envp.push_back(nullptr);
        if (posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (pid_ > 0 && std::chrono::steady_clock::now() < deadline && ports_.count("ftp") == 0) {
            std::ifstream in(ready);
            std::string line;
            while (std::getline(in, line)) {
                const auto eq = line.find('=');
                if (eq != std::string::npos) ports_[line.substr(0, eq)] = line.substr(eq + 1);
            }
            std::this_thread::sleep_for(20ms);
        }
    }
    ~SimProgram() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        int status = 0;
        for (int i = 0; i < 500; ++i) {
            if (::waitpid(pid_, &status, WNOHANG) == pid_) return;
            std::this_thread::sleep_for(10ms);
        }
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
    }
    bool Ready() const { return ports_.count("telnet") && ports_.count("ftp") && ports_.count("snmp"); }
    std::string Port(const std::string& name) const { return ports_.count(name) ? ports_.at(name) : "0"; }
    fs::path Flash() const { return flash_; }
    void SetFaults(const std::string& text) const { std::ofstream(faults_, std::ios::trunc) << text; }

private:
    pid_t pid_ = -1;
    fs::path flash_;
    std::string faults_;
    std::map<std::string, std::string> ports_;
};

TEST(TelnetExThroughSimProgram, StandbyLoginUploadDeviceAndAFault) {
    SimProgram sim;
    ASSERT_TRUE(sim.Ready()) << "k71q-sim did not write telnet and ftp to its ready file";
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
