#pragma once
// The node's VxWorks shell as the maintenance libraries drive it: rlogin to
// the MCPs and the other cards and back, the flash file commands on each
// card's flash folder, the upload device "upgrade:" and the task commands.
// Plugged into the simulated Telnet server; each card's flash is a folder on
// disk, the NMP's being the one that the node's FTP server serves as
// "FLASH_FS:" (with "upgrade:" a link to the MCP's flash while it exists).
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "sim/telnet/TelnetServer.h"

namespace k71q::sim::vx {

struct VxShellOptions {
    // Holds FLASH_FS (the NMP's flash), the "upgrade" link and cards/<card>.
    std::string root;
    // The login of the cards reached by rlogin.
    std::string user = "qkuser";
    std::string password = "quillbarrow";
    // The active MCP's slot, 5 or 6; unset means 5.
    std::function<int()> activeMcpSlot;
};

// Faults, one a line (a later line adds to the earlier ones):
//   silent CARD      rlogin to CARD gets no answer
//   engaged CARD     rlogin to CARD: "Sorry, this system is engaged by user: "
//   deny CARD        CARD refuses the login (wrong password)
//   fail COMMAND     COMMAND answers "value = -1 = 0xffffffff"
//   mute COMMAND     COMMAND prints nothing (its reply never comes)
//   missing COMMAND  the card does not have COMMAND ("undefined symbol: ")
// CARD is an rlogin address ("MCP-A", "MCP-RED", "10.13.0.1", ...).
struct VxFaults {
    std::vector<std::string> silent, engaged, deny, fail, mute, missing;
};
// False (and nothing set) on a malformed line.
bool ParseFaults(const std::string& text, VxFaults& out, std::string& error);

// One line to the simulated node's control channel; the answer up to its
// "ok" or "error" line, empty when the channel does not answer in time.
std::string ControlRequest(const std::string& controlPath, const std::string& line);
// The active MCP's slot as the agent's MIB has it (condition bit 0x8000 of
// slot 5, else 6), read through the control channel.
int ActiveMcpSlotFromControl(const std::string& controlPath);

class VxShell {
public:
    explicit VxShell(VxShellOptions options);

    // Adds the shell's commands to the server (before it starts).
    void Install(TelnetServer& server);

    void SetFaults(const VxFaults& faults);
    // A file read before every command (as the FTP server does); "" for none.
    void SetFaultFile(const std::string& path);

    // The flash folder of a card: "NMP", "MCP5", "MCP6" or an rlogin address.
    std::string CardFlash(const std::string& card) const;
    // Every command line run, as "CARD: line" (logins not included).
    std::vector<std::string> History() const;
    // Cards logged in to now, outermost first ("NMP", "MCP5", ...).
    std::vector<std::string> CardStack() const;
    bool SnmpAgentSuspended() const;

    // One command line for a session; false when it is not the shell's.
    bool Handle(ShellSession& session, const std::string& line);

private:
    struct Level {
        std::string card;
        std::string device;   // "FLASH_FS:" or "upgrade:"
        std::string folder;   // below the device root, "" or "a/b"
    };
    enum class Phase { Shell, User, Password };
    struct Session {
        std::uint64_t id = 0;
        std::vector<Level> stack;
        Phase phase = Phase::Shell;
        std::string pendingCard;
        std::string pendingAddress;
        std::string pendingUser;
        int attempts = 0;
    };

    VxFaults CurrentFaults();
    std::string McpCard(bool active) const;
    std::string CardForAddress(const std::string& address) const;
    std::string DeviceFolder(const Level& level, const std::string& device) const;
    std::string Cwd(const Level& level) const;
    bool Shell(ShellSession& s, Session& state, const std::string& line, const VxFaults& faults);
    void Login(ShellSession& s, Session& state, const std::string& line, const VxFaults& faults);
    void Rlogin(ShellSession& s, Session& state, const std::string& address, const VxFaults& faults);

    VxShellOptions m_options;
    mutable std::mutex m_lock;
    VxFaults m_faults;
    std::string m_faultFile;
    Session m_session;
    std::vector<std::string> m_history;
    bool m_snmpSuspended = false;
};

} // namespace k71q::sim::vx
