/*
 * Brings up a Telnet shell and an FTP server process over one flash folder and takes them down
 * again. Start settles the folder, then runs the Telnet part inside this process and the FTP part
 * as a Python child that reports its port through a ready file. A failure at a later step goes
 * through Stop, which undoes whatever has been set up so far. Stop ends the servers before it
 * deletes the folder they work on. The atomic file writer stands apart from all this.
 */
#include "sim/vxshell/ShellServices.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace k71q::sim::vx {

bool WriteFileAtomically(const std::string& path, const std::string& text, std::string& error)
{
    // The temporary file lies in the same folder as path, so the rename stays within one file
    // system and replaces the target in one step: a reader sees the old text or the new, not half
    // of it. The process id keeps two writers in different processes apart.
    const std::string tmp = path + ".tmp." + std::to_string(::getpid());
    {
        std::ofstream out(tmp, std::ios::trunc);
        out << text;
        // Buffered text may fail only when it reaches the disk, so the flush has to come before
        // the stream is tested. The enclosing block then closes the file before the rename.
        out.flush();
        if (!out) {
            error = "cannot write " + tmp;
            ::unlink(tmp.c_str());
            return false;
        }
    }
    if (std::rename(tmp.c_str(), path.c_str()) != 0) {
        error = "cannot rename " + tmp + " to " + path + ": " + std::strerror(errno);
        ::unlink(tmp.c_str());
        return false;
    }
    return true;
}

bool ShellServices::Start(const ShellServiceOptions& options, std::string& error)
{
    if (!options.telnet && !options.ftp)
        return true;
    std::string root = options.flashRoot;
    std::error_code ec;
    if (root.empty()) {
        root = (fs::path(options.tempParent.empty() ? "/tmp" : options.tempParent) /
                ("k71q-sim-" + std::to_string(::getpid()) + ".flash")).string();
        // Set only for a folder made here, and before it is created, so Stop also clears up a
        // half-made one. A flashRoot given by the caller is left in place.
        m_ownRoot = root;
    }
    fs::create_directories(fs::path(root) / "FLASH_FS", ec);
    if (ec) {
        error = "cannot create the flash folder " + root + ": " + ec.message();
        Stop();
        return false;
    }
    if (options.telnet) {
        VxShellOptions shell;
        shell.root = root;
        shell.user = options.user;
        if (const char* password = std::getenv("K71Q_NODE_PASSWORD"))
            shell.password = password;
        const std::string control = options.controlPath;
        // Captures a copy of the path, because the shell calls this long after the options
        // reference has gone.
        shell.activeMcpSlot = [control] { return ActiveMcpSlotFromControl(control); };
        m_shell = std::make_unique<VxShell>(shell);
        if (!options.shellFaultFile.empty())
            m_shell->SetFaultFile(options.shellFaultFile);
        // The Telnet login and the shell's own rlogin check share one user and password.
        TelnetServerOptions server;
        server.user = shell.user;
        server.password = shell.password;
        m_telnet = std::make_unique<TelnetServer>(server);
        // The commands are installed before the server starts, so the first connection already
        // finds them.
        m_shell->Install(*m_telnet);
        if (!m_telnet->Start(options.telnetPort, error)) {
            Stop();
            return false;
        }
    }
    if (options.ftp && !StartFtp(options, error)) {
        Stop();
        return false;
    }
    return true;
}

namespace {

// An installed simulator has the script in its data folder; a build uses the
// source tree's.
std::string DefaultFtpScript()
{
    std::error_code ec;
    // /proc/self/exe leads to the running binary whatever the working folder is. If the link
    // cannot be read or no script lies at the installed place, the build-time path is used.
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        const std::filesystem::path installed = (exe.parent_path() / K71Q_FTPD_FROM_BIN).lexically_normal();
        if (std::filesystem::is_regular_file(installed, ec))
            return installed.string();
    }
    return K71Q_FTPD_SCRIPT;
}

}  // namespace

bool ShellServices::StartFtp(const ShellServiceOptions& options, std::string& error)
{
    const std::string root = m_ownRoot.empty() ? options.flashRoot : m_ownRoot;
    std::string script = options.ftpScript;
    if (script.empty())
        script = DefaultFtpScript();
    // The ready file lies beside the root, not in it, so it does not show up in the flash. One
    // left by an earlier run must go first, or the loop below would take its old port.
    const std::string ready = root + ".ftp-ready";
    ::unlink(ready.c_str());
    std::vector<std::string> args = {"/usr/bin/python3", script, "--root", root, "--port",
                                     std::to_string(options.ftpPort), "--ready", ready, "--user", options.user};
    if (!options.ftpFaultFile.empty()) {
        args.push_back("--faults");
        args.push_back(options.ftpFaultFile);
    }
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&m_ftpPid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        m_ftpPid = -1;
        error = "cannot start the FTP server";
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < deadline) {
        std::ifstream in(ready);
        std::string line;
        // A file that is absent or has no complete prefix yet just means another round. "ftp=2121"
        // is read from offset 4 and gives 2121.
        if (in && std::getline(in, line) && line.rfind("ftp=", 0) == 0) {
            m_ftpPort = static_cast<std::uint16_t>(std::stoi(line.substr(4)));
            ::unlink(ready.c_str());
            return true;
        }
        int status = 0;
        if (::waitpid(m_ftpPid, &status, WNOHANG) == m_ftpPid) {
            // The child has been reaped; keeping the pid would let Stop signal a process that has
            // since taken the number.
            m_ftpPid = -1;
            error = "the FTP server ended at start";
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The child may still be running. Its pid is kept so that the Stop call in Start can end it.
    error = "the FTP server did not get ready";
    return false;
}

// Safe to repeat: each part is reset once it is down, and the destructor calls this again.
void ShellServices::Stop()
{
    // The Telnet server goes first, since its command handler holds a plain pointer to the shell
    // that is destroyed next.
    if (m_telnet)
        m_telnet->Stop();
    m_telnet.reset();
    m_shell.reset();
    if (m_ftpPid > 0) {
        ::kill(m_ftpPid, SIGTERM);
        int status = 0;
        bool ended = false;
        // 300 rounds of 10 ms give the child about 3 seconds to obey SIGTERM before it is killed.
        for (int i = 0; i < 300 && !ended; ++i) {
            ended = ::waitpid(m_ftpPid, &status, WNOHANG) == m_ftpPid;
            if (!ended)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (!ended) {
            ::kill(m_ftpPid, SIGKILL);
            ::waitpid(m_ftpPid, &status, 0);
        }
        m_ftpPid = -1;
    }
    if (!m_ownRoot.empty()) {
        std::error_code ec;
        fs::remove_all(m_ownRoot, ec);
        m_ownRoot.clear();
    }
}

std::string ShellServices::ReadyLines() const
{
    std::string lines;
    if (m_telnet)
        lines += "telnet=" + std::to_string(m_telnet->Port()) + "\n";
    if (m_ftpPid > 0)
        lines += "ftp=" + std::to_string(m_ftpPort) + "\n";
    return lines;
}

} // namespace k71q::sim::vx
