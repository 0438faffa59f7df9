#pragma once
// k71q-sim as a process of its own for one test: started on ephemeral
// ports with a ready file, driven through its control socket, stopped by pid.
// Its stdout and stderr go to LogPath() in its private folder.
#include <sys/types.h>

#include <string>
#include <vector>

#include "testsupport/Process.h"
#include "testsupport/SimControl.h"

namespace k71q::testsupport {

std::string SimBinary();
// sim/scenarios/ of the source tree, with its final slash.
std::string ScenarioDir();

class SimProcess : public ControlClient {
public:
    // SNMP and the trap source on ephemeral ports; add "telnet=0,ftp=0" for
    // the node's shell and its FTP server too.
    static constexpr const char* kSnmpOnly = "snmp=0,trap=0";
    static constexpr const char* kAllPorts = "snmp=0,trap=0,telnet=0,ftp=0";

    SimProcess() = default;
    ~SimProcess();
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    // Starts the program with args and waits (bounded) for its ready file.
    // False with the reason (and the program's own output) in `error`.
    bool Start(const std::vector<std::string>& args, std::string& error, const std::string& ports = kSnmpOnly);
    // SIGTERM, then a bounded wait; the exit code (-1 when it had to be killed).
    int Stop();

    int SnmpPort() const { return m_snmpPort; }
    int TrapPort() const { return m_trapPort; }
    int TelnetPort() const { return m_telnetPort; }
    int FtpPort() const { return m_ftpPort; }
    pid_t Pid() const { return m_pid; }
    const std::string& Dir() const { return m_dir; }
    std::string LogPath() const { return m_dir + "/sim.log"; }

private:
    pid_t m_pid = -1;
    int m_snmpPort = 0;
    int m_trapPort = 0;
    int m_telnetPort = 0;
    int m_ftpPort = 0;
    std::string m_dir;
};

}  // namespace k71q::testsupport
