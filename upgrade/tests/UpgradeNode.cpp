/*
 * Builds the simulated node on first use and hands tests its flash folders and fault files.
 * Instance starts the SNMP agent, then Telnet with the shell behind it, then FTP, and only then
 * publishes the three ports, since they are known once the servers run. A reboot typed on an MCP
 * is also sent to the agent as an SNMP set, which keeps the MIB in step with the shell. FastClock
 * watches the Telnet server through the node to time logouts.
 */
#include "UpgradeNode.h"

#include <chrono>
#include <filesystem>
#include <thread>

#include "EngineTestSupport.h"
#include "Mibwire.h"
#include "sim/telnet/TelnetServer.h"
#include "sim/vxshell/VxShell.h"
#include "testsupport/FtpServer.h"
#include "upgrade/common/TelnetEx.h"
#include "upgrade/common/SnmpCall.h"

namespace fs = std::filesystem;

namespace zt::test {

uint64_t FastClock::NowMs() { return now_.load(); }

void FastClock::SleepMs(uint32_t ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms < 5 ? ms : 5));
    // The logout pause is recognised by its length alone. A clock that follows no node skips the
    // extra wait.
    if (ms == kLogoutPauseMs && node_ != nullptr) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (node_->ShellHeld() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Added in full whatever the real wait was: 180000 ms cost about 5 ms of real time.
    now_ += ms;
}

struct UpgradeNode::Impl {
    std::unique_ptr<k71q::sim::TelnetServer> telnet;
    std::unique_ptr<k71q::sim::vx::VxShell> shell;
    k71q::testsupport::FtpServer ftpd;
    std::string ftpFaults;
    std::string shellFaults;
};

namespace {

// Looks only at bit 0x8000 of slot 5; when that is clear, slot 6 is taken as active without being
// asked.
int ActiveSlot(SimNode* sim) { return (sim->IntValue("E1.3.1.1.10.0.5") & 0x8000) ? 5 : 6; }

// What "reboot" on an MCP does to the node's MIB goes through the model's
// reboot variable; the shell itself handles the line afterwards.
void RebootInMib(int slot) {
    const uint32_t session = SNMPStartSession("127.0.0.1", "harlowe", 1000, 1);
    SnmpSetInt(session, {1, 3, 6, 1, 4, 1, 99999, 1, 3, 0}, slot);
    SNMPEndSession(session);
}

}  // namespace

UpgradeNode* UpgradeNode::Instance(std::string& error) {
    static UpgradeNode* node = nullptr;
    static std::string startError;
    static bool tried = false;
    // Later calls get the first outcome, good or bad; a failed start is not tried again.
    if (tried) {
        error = startError;
        return node;
    }
    tried = true;
    auto n = std::unique_ptr<UpgradeNode>(new UpgradeNode);
    n->impl_ = std::make_unique<Impl>();
    n->sim_ = SimNode::Instance(startError);
    if (n->sim_ == nullptr) {
        error = startError;
        return nullptr;
    }
    n->root_ = TempDir() + "/node";
    fs::create_directories(n->root_ + "/FLASH_FS");
    n->impl_->ftpFaults = TempDir() + "/ftp.faults";
    n->impl_->shellFaults = TempDir() + "/shell.faults";
    WriteFile(n->impl_->ftpFaults, "");
    WriteFile(n->impl_->shellFaults, "");

    SimNode* sim = n->sim_;
    k71q::sim::vx::VxShellOptions options;
    options.root = n->root_;
    // Asks the agent at each call, so the shell follows a switch between the MCPs.
    options.activeMcpSlot = [sim] { return ActiveSlot(sim); };
    n->impl_->shell = std::make_unique<k71q::sim::vx::VxShell>(options);
    n->impl_->shell->SetFaultFile(n->impl_->shellFaults);
    n->impl_->telnet = std::make_unique<k71q::sim::TelnetServer>();
    k71q::sim::vx::VxShell* shell = n->impl_->shell.get();
    n->impl_->telnet->AddCommand([shell](k71q::sim::ShellSession&, const std::string& line) {
        if (line.rfind("reboot", 0) == 0) {
            // Only a reboot with an MCP on top of the card stack reaches the MIB.
            const auto stack = shell->CardStack();
            if (!stack.empty() && (stack.back() == "MCP5" || stack.back() == "MCP6"))
                RebootInMib(stack.back() == "MCP5" ? 5 : 6);
        }
        // False even for a reboot, so that the shell still gets the line.
        return false;
    });
    shell->Install(*n->impl_->telnet);
    // Port 0 lets the system choose a free port; Port() gives the real one for the map below.
    if (!n->impl_->telnet->Start(0, startError)) {
        error = "telnet: " + startError;
        return nullptr;
    }

    if (!n->impl_->ftpd.Start(n->root_, n->impl_->ftpFaults, TempDir(), startError)) {
        error = startError;
        return nullptr;
    }
    const std::string ftpPort = std::to_string(n->impl_->ftpd.Port());
    // Read once by the platform: set before the first Telnet or FTP connection.
    const std::string ports = "snmp=" + std::to_string(sim->SnmpPort()) +
                              ",telnet=" + std::to_string(n->impl_->telnet->Port()) + ",ftp=" + ftpPort;
    ::setenv("K71Q_PORTS", ports.c_str(), 1);
    // From here the static pointer owns the node and Stopper deletes it at process exit. On the
    // failure paths above, n destroys it instead.
    node = n.release();
    static struct Stopper {
        ~Stopper() { delete node; }
    } stopper;
    error.clear();
    return node;
}

UpgradeNode::~UpgradeNode() {
    impl_->ftpd.Stop();
    // A start that failed early has no Telnet server yet. Both servers stop before the members go,
    // because the Telnet handler holds a raw pointer to the shell.
    if (impl_->telnet) impl_->telnet->Stop();
}

k71q::sim::vx::VxShell& UpgradeNode::Shell() const { return *impl_->shell; }

std::string UpgradeNode::Flash(const std::string& card) const { return impl_->shell->CardFlash(card); }

bool UpgradeNode::ShellHeld() const { return impl_->telnet->Busy(); }

void UpgradeNode::SetFtpFaults(const std::string& text) const { WriteFile(impl_->ftpFaults, text); }
void UpgradeNode::SetShellFaults(const std::string& text) const { WriteFile(impl_->shellFaults, text); }

void UpgradeNode::ResetFlash() const {
    std::error_code ec;
    // Removes the link itself, not what it points to; the error code keeps a missing one from
    // throwing.
    fs::remove(root_ + "/upgrade", ec);
    for (const char* card : {"MCP5", "MCP6"}) {
        const std::string flash = Flash(card);
        fs::remove_all(flash, ec);
        fs::create_directories(flash + "/os");
        fs::create_directories(flash + "/bin");
        // The text names its card, so a test can tell which MCP a kernel came from.
        WriteFile(flash + "/os/vxWorks.st", std::string("old kernel of ") + card);
        WriteFile(flash + "/os/boot.cfg", "old boot");
        WriteFile(flash + "/bin/app.bin", "old application");
    }
    SetFtpFaults("");
    SetShellFaults("");
}

}  // namespace zt::test
