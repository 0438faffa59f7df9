/*
 * Runs the sim as a child process in a fresh temporary folder for its ready file, control socket
 * and log. Start ends any earlier run, spawns the program, waits for the ready file and takes the
 * ports from it; the ControlClient base then talks to the socket set here. The folder outlives
 * Stop, so the log can still be read until the next Start or the destructor.
 */
#include "testsupport/SimProcess.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>

namespace k71q::testsupport {

std::string SimBinary() { return BuildDir() + "/bin/k71q-sim"; }
std::string ScenarioDir() { return SourceDir() + "/sim/scenarios/"; }

bool SimProcess::Start(const std::vector<std::string>& args, std::string& error, const std::string& ports) {
    Stop();
    if (!m_dir.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(m_dir, ignored);
    }
    // Cleared first, so a failed start does not leave the ports of an earlier run.
    m_snmpPort = m_trapPort = m_telnetPort = m_ftpPort = 0;
    m_dir = MakeTempDir("sim");
    if (m_dir.empty()) {
        error = "cannot create a folder under " + TempDir();
        return false;
    }
    const std::string ready = m_dir + "/ready";
    SetPath(m_dir + "/ctl.sock");
    std::vector<std::string> argv = {SimBinary()};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.insert(argv.end(), {"--ready", ready, "--control", ControlPath()});
    const int log = ::open(LogPath().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    m_pid = Spawn(argv, {"K71Q_PORTS=" + ports}, log, log, &error);
    if (log >= 0) ::close(log);
    if (m_pid < 0) return false;
    std::map<std::string, std::string> values;
    // Generous: the node's FTP server is a Python program, slow to start on a loaded machine.
    if (!WaitForReadyFile(ready, m_pid, "snmp", 60s, values, error)) {
        error = "k71q-sim: " + error + "\n" + ReadText(LogPath());
        Stop();
        return false;
    }
    if (values["control"] != ControlPath()) {
        error = "control path differs: " + values["control"];
        Stop();
        return false;
    }
    // A name the ready file lacks gives an empty string and so port 0.
    auto port = [&](const char* name) { return std::atoi(values[name].c_str()); };
    m_snmpPort = port("snmp");
    m_trapPort = port("trap");
    m_telnetPort = port("telnet");
    m_ftpPort = port("ftp");
    return m_snmpPort > 0;
}

SimProcess::~SimProcess() {
    // The process must end before its folder, with the socket and the log, is removed.
    Stop();
    if (!m_dir.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(m_dir, ignored);
    }
}

int SimProcess::Stop() {
    // The shell's FTP server is a child of the node: give it time to stop too.
    return StopProcess(m_pid, 20s);
}

}  // namespace k71q::testsupport
