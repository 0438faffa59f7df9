/*
 * Runs the Python FTP server as a child process and learns its port from the ready file the child
 * writes. Start ends any earlier server first; Stop clears both port and pid, so a repeated call
 * has nothing left to signal and returns -1.
 */
#include "testsupport/FtpServer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>

#include "testsupport/Process.h"

namespace k71q::testsupport {

bool FtpServer::Start(const std::string& root, const std::string& faultFile, const std::string& stateDir,
                      std::string& error) {
    Stop();
    const std::string ready = stateDir + "/ftp.ready";
    const std::string logPath = stateDir + "/ftp.log";
    // A ready file left by an earlier run would be taken for this server's and yield a stale port.
    std::remove(ready.c_str());
    const int log = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    std::vector<std::string> argv = {"/usr/bin/python3", SourceDir() + "/sim/ftp/k71q_ftpd.py", "--root", root,
                                     "--ready", ready};
    if (!faultFile.empty()) argv.insert(argv.end(), {"--faults", faultFile});
    m_pid = Spawn(argv, {}, log, log, &error);
    if (log >= 0) ::close(log);
    if (m_pid < 0) return false;
    std::map<std::string, std::string> values;
    if (!WaitForReadyFile(ready, m_pid, "ftp", 60s, values, error)) {
        error = "FTP server: " + error + "\n" + ReadText(logPath);
        Stop();
        return false;
    }
    m_port = std::atoi(values["ftp"].c_str());
    return m_port > 0;
}

int FtpServer::Stop() {
    m_port = 0;
    return StopProcess(m_pid, 10s);
}

}  // namespace k71q::testsupport
