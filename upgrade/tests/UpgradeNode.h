#pragma once
// The whole simulated node for the upgrade engine: the SNMP agent with its
// MCP model, the VxWorks shell behind a Telnet server and the node's FTP
// server, all on loopback and sharing one flash folder. One per process;
// the process's port map points at it.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "SimFixture.h"
#include "platform/sync/Sync.h"

namespace k71q::sim::vx {
class VxShell;
}

namespace zt::test {

class UpgradeNode;

// Virtual time for the engines that still lets a real peer answer: every
// sleep passes its full time on the clock but at most a few milliseconds in
// real time. The engine's pause after "logout" lets the node end the session;
// on a loaded machine the node may need longer than those milliseconds, and
// the next login finds the shell engaged, so that pause also waits until the
// node has let go of its shell, at most the pause's real length (another 2 s
// pause, with a session rightly held, costs that).
class FastClock final : public k71q::sync::Clock {
public:
    void Follow(const UpgradeNode* node) { node_ = node; }
    uint64_t NowMs() override;
    void SleepMs(uint32_t ms) override;

private:
    std::atomic<uint64_t> now_ {0};
    const UpgradeNode* node_ = nullptr;
};

class UpgradeNode {
public:
    static UpgradeNode* Instance(std::string& error);
    ~UpgradeNode();

    SimNode& Sim() const { return *sim_; }
    k71q::sim::vx::VxShell& Shell() const;
    // True while a Telnet session holds the node's shell.
    bool ShellHeld() const;
    // The flash folder of a card ("MCP5", "MCP6", "NMP").
    std::string Flash(const std::string& card) const;
    // Fault lines of the FTP server and of the shell ("" clears them).
    void SetFtpFaults(const std::string& text) const;
    void SetShellFaults(const std::string& text) const;
    // Puts both MCP flashes back to old/ and old bin files; removes the upload link.
    void ResetFlash() const;

private:
    UpgradeNode() = default;
    struct Impl;
    std::unique_ptr<Impl> impl_;
    SimNode* sim_ = nullptr;
    std::string root_;
};

}  // namespace zt::test
