#pragma once
// The node's FTP server (sim/ftp/k71q_ftpd.py on pyftpdlib) as a process of
// its own: an ephemeral port read from its ready file, faults read from a
// file before every command, a stop by pid.
#include <sys/types.h>

#include <string>

namespace k71q::testsupport {

class FtpServer {
public:
    FtpServer() = default;
    ~FtpServer() { Stop(); }
    FtpServer(const FtpServer&) = delete;
    FtpServer& operator=(const FtpServer&) = delete;

    // Serves root (faults from faultFile unless it is empty); its ready file
    // and output go to stateDir. False with the reason.
    bool Start(const std::string& root, const std::string& faultFile, const std::string& stateDir,
               std::string& error);
    int Stop();
    int Port() const { return m_port; }

private:
    pid_t m_pid = -1;
    int m_port = 0;
};

}  // namespace k71q::testsupport
