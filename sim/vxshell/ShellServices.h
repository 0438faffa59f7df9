#pragma once
// The node's Telnet shell and FTP server as k71q-sim runs them beside its
// SNMP agent: both on loopback, both on the same flash folders.
#include <cstdint>
#include <memory>
#include <string>
#include <sys/types.h>

#include "sim/telnet/TelnetServer.h"
#include "sim/vxshell/VxShell.h"

namespace k71q::sim::vx {

struct ShellServiceOptions {
    bool telnet = false;
    bool ftp = false;
    std::uint16_t telnetPort = 0;       // 0 = ephemeral
    std::uint16_t ftpPort = 0;
    std::string flashRoot;              // empty: a folder of our own, removed at the end
    std::string tempParent;             // where that folder is made
    std::string controlPath;            // the agent's control channel (active MCP)
    std::string shellFaultFile;         // VxShell faults, read before every command
    std::string ftpFaultFile;           // the FTP script's fault file
    std::string ftpScript;              // empty: the source tree's sim/ftp/k71q_ftpd.py
    std::string user = "qkuser";
};

class ShellServices {
public:
    ShellServices() = default;
    ~ShellServices() { Stop(); }
    ShellServices(const ShellServices&) = delete;
    ShellServices& operator=(const ShellServices&) = delete;

    // False with a reason; what was started is stopped again.
    bool Start(const ShellServiceOptions& options, std::string& error);
    void Stop();
    // "telnet=PORT" and "ftp=PORT" lines of what runs.
    std::string ReadyLines() const;

private:
    bool StartFtp(const ShellServiceOptions& options, std::string& error);

    std::unique_ptr<VxShell> m_shell;
    std::unique_ptr<TelnetServer> m_telnet;
    pid_t m_ftpPid = -1;
    std::uint16_t m_ftpPort = 0;
    std::string m_ownRoot;
};

// Writes text to path through a temporary file and a rename.
bool WriteFileAtomically(const std::string& path, const std::string& text, std::string& error);

} // namespace k71q::sim::vx
