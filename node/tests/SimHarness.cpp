/*
 * Runs child processes for tests: short-lived tools whose output is collected, and a long-running
 * k71q-sim. Start makes a private directory, spawns the simulator and polls its ready file for the
 * SNMP port. After that each Control call opens its own connection to the socket in that
 * directory, and Log is built on Control, so Start has to succeed first. Both kinds of child go
 * through Spawn and are reaped through WaitChild, with SIGKILL once their time is up. Stop resets
 * the pid, which lets the destructor call it again.
 */
#include "SimHarness.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

// POSIX leaves the declaration of this variable to the program; Spawn copies it into the child's
// environment.
extern char** environ;

namespace k71q::node::testing {
namespace {

using Clock = std::chrono::steady_clock;

// A variable that is set but empty counts as unset, so TMPDIR="" still gives /tmp.
std::string Env(const char* name, const char* fallback) {
    const char* v = std::getenv(name);
    return v && *v ? v : fallback;
}

// Polls every 10 ms. True means the child is reaped and status is filled in; after false the
// caller still owns the child and has to kill and reap it. A deadline already past gives false
// without a look at the child.
bool WaitChild(pid_t pid, int& status, Clock::time_point deadline) {
    while (Clock::now() < deadline) {
        pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// Starts argv[0], searched in PATH, with the parent's environment plus extraEnv. Returns the pid,
// which the caller must reap, or -1 if the spawn failed.
pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv, int outFd) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<std::string> envStrings;
    for (char** e = environ; *e; ++e) envStrings.emplace_back(*e);
    for (const auto& e : extraEnv) envStrings.push_back(e);
    // Pointers are taken only after envStrings is complete, since growing it would move the
    // strings and leave them dangling.
    std::vector<char*> env;
    for (auto& e : envStrings) env.push_back(e.data());
    env.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Output and errors go to the same descriptor, in the order written. A negative outFd leaves
    // the child with the parent's streams.
    if (outFd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, outFd, 1);
        posix_spawn_file_actions_adddup2(&actions, outFd, 2);
    }
    pid_t pid = -1;
    // The call returns an error number instead of setting errno; any failure is folded into -1.
    if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), env.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// A response ends with an "ok" or "error ..." line.
bool Finished(const std::string& response) {
    if (response.empty() || response.back() != '\n') return false;
    // Starting at size - 2 steps over the final newline. In "a\nok\n" the search begins at index 3
    // and finds the newline at 1, so the last line is "ok\n"; a lone "ok\n" finds none and is
    // taken whole.
    std::size_t start = response.rfind('\n', response.size() - 2);
    std::string last = response.substr(start == std::string::npos ? 0 : start + 1);
    return last == "ok\n" || last.rfind("error", 0) == 0;
}

}  // namespace

std::string SourceDir() { return Env("K71Q_SOURCE_DIR", "."); }

// The result starts as exit code -1, not timed out, and stays so when the pipe or the spawn fails.
ToolResult RunTool(const std::vector<std::string>& argv, std::chrono::milliseconds timeout) {
    ToolResult result;
    int fds[2];
    if (::pipe(fds) != 0) return result;
    // The parent closes its write end right after the spawn; while it stayed open, read would
    // never report end of file.
    pid_t pid = Spawn(argv, {}, fds[1]);
    ::close(fds[1]);
    if (pid < 0) {
        ::close(fds[0]);
        return result;
    }
    // One deadline covers both reading and waiting for the exit, so the two together stay within
    // the timeout.
    auto deadline = Clock::now() + timeout;
    char buf[4096];
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) break;
        pollfd p{fds[0], POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left)) <= 0) break;
        ssize_t n = ::read(fds[0], buf, sizeof buf);
        // Zero means that no process holds the write end any more. The child may still be running
        // then, so its exit is awaited separately.
        if (n <= 0) break;
        result.out.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    int status = 0;
    // After SIGKILL the blocking waitpid returns soon and leaves no zombie. Output read so far
    // stays in the result.
    if (!WaitChild(pid, status, deadline)) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        result.timedOut = true;
        return result;
    }
    // A child ended by a signal keeps exit code -1.
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    return result;
}

bool SimNode::Start(const std::vector<std::string>& args, std::string& error) {
    std::string tmp = Env("TMPDIR", "/tmp");
    char pattern[4096];
    std::snprintf(pattern, sizeof pattern, "%s/nodesim.XXXXXX", tmp.c_str());
    // mkdtemp writes the chosen name back into pattern. A directory per instance keeps the ready
    // file, socket and log of parallel tests apart.
    if (!::mkdtemp(pattern)) {
        error = "mkdtemp failed";
        return false;
    }
    m_dir = pattern;
    std::string ready = m_dir + "/ready";
    m_control = m_dir + "/ctl.sock";
    std::vector<std::string> argv{Env("K71Q_BUILD_DIR", ".") + "/bin/k71q-sim", "--ready", ready, "--control",
                                  m_control};
    argv.insert(argv.end(), args.begin(), args.end());
    int log = ::open((m_dir + "/sim.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    m_pid = Spawn(argv, {"K71Q_PORTS=snmp=0,trap=0"}, log);
    // The child has its own copies of the descriptor, so the parent's can go.
    if (log >= 0) ::close(log);
    if (m_pid < 0) {
        error = "cannot start " + argv[0];
        return false;
    }
    auto deadline = Clock::now() + std::chrono::seconds(15);
    // Until the simulator has written the file, the stream yields no lines, the port stays 0 and
    // the loop tries again after 20 ms.
    while (Clock::now() < deadline) {
        std::ifstream in(ready);
        std::string line;
        while (std::getline(in, line)) {
            // Skips the five characters of "snmp=", so "snmp=16100" gives 16100.
            if (line.rfind("snmp=", 0) == 0) m_snmpPort = static_cast<std::uint16_t>(std::atoi(line.c_str() + 5));
        }
        if (m_snmpPort != 0) return true;
        int status = 0;
        // Notices an early exit at once instead of after 15 seconds. This call reaps the child, so
        // the pid is cleared to keep Stop from signalling a number the system may reuse.
        if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;
            std::ifstream logIn(m_dir + "/sim.log");
            std::stringstream ss;
            ss << logIn.rdbuf();
            error = "k71q-sim ended: " + ss.str();
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    error = "k71q-sim wrote no ready file";
    Stop();
    return false;
}

void SimNode::Stop() {
    // The check matters beyond repeated calls: kill with pid -1 would signal every process the
    // user may signal, and 0 the test's own process group.
    if (m_pid <= 0) return;
    ::kill(m_pid, SIGTERM);
    int status = 0;
    if (!WaitChild(m_pid, status, Clock::now() + std::chrono::seconds(5))) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, &status, 0);
    }
    m_pid = -1;
}

std::string SimNode::Control(const std::string& line) const {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return {};
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // Copying one byte less than the array keeps the final zero from the initialisation as
    // terminator.
    std::strncpy(addr.sun_path, m_control.c_str(), sizeof addr.sun_path - 1);
    std::string response;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
        std::string out = line + "\n";
        // With MSG_NOSIGNAL a simulator that has gone away makes send fail instead of ending the
        // test process with SIGPIPE.
        if (::send(fd, out.data(), out.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(out.size())) {
            auto deadline = Clock::now() + std::chrono::seconds(10);
            char buf[65536];
            // A response can arrive in pieces, so reading goes on until its closing line. The 200
            // ms poll lets the loop recheck the deadline while nothing arrives.
            while (Clock::now() < deadline && !Finished(response)) {
                pollfd p{fd, POLLIN, 0};
                if (::poll(&p, 1, 200) <= 0) continue;
                ssize_t n = ::recv(fd, buf, sizeof buf, 0);
                if (n <= 0) break;
                response.append(buf, static_cast<std::size_t>(n));
            }
        }
    }
    ::close(fd);
    // "a\nok\n" becomes "a\n" and a bare "ok\n" becomes empty; an error line is kept for the
    // caller to see.
    if (response.size() >= 3 && response.compare(response.size() - 3, 3, "ok\n") == 0) {
        response.resize(response.size() - 3);
    }
    return response;
}

std::vector<std::string> SimNode::Log() const {
    std::vector<std::string> lines;
    std::istringstream in(Control("log"));
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty()) lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> LogLinesOfType(const std::vector<std::string>& log, const std::string& type) {
    std::vector<std::string> out;
    for (const auto& line : log) {
        std::istringstream in(line);
        std::string seq, time, community, pdu;
        in >> seq >> time >> community >> pdu;
        // The type is the fourth word. A line with fewer words leaves pdu empty and does not match
        // a named type.
        if (pdu == type) out.push_back(line);
    }
    return out;
}

int OidCount(const std::string& logLine) {
    std::istringstream in(logLine);
    std::string word;
    int words = 0;
    while (in >> word) ++words;
    // A line of 24 words names 24 - 5 = 19 OIDs.
    return words - 5;  // seq, time, community, type, id=
}

}  // namespace k71q::node::testing
