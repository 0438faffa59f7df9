/*
 * Spawns child processes for tests: either a one-shot tool whose output is collected, or a
 * simulator node that keeps running. Both routes build their argument and environment arrays with
 * the same helpers and give the child a deadline, falling back to SIGKILL in the tool run and in
 * Stop. A node's ports are learned from a ready file it writes, so Start has to succeed before the
 * ports mean anything. Later requests go over a Unix socket at the path Start chose, one
 * connection per request, and the log filter is built on that same exchange.
 */
#include "SimProcess.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace k71q::simtest {

namespace {

using Clock = std::chrono::steady_clock;

std::vector<std::string> Environment(const std::vector<std::string>& extra)
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        bool replaced = false;
        // Names are compared up to and including the '='. For "K71Q_PORTS=snmp=0" that is 11
        // characters, so an inherited K71Q_PORTS=... is dropped while K71Q_PORTS_X=... stays. Each
        // extra entry must contain a '=': without one the length wraps to 0 and every inherited
        // entry would count as replaced.
        for (const auto& x : extra)
            replaced = replaced || entry.compare(0, x.find('=') + 1, x, 0, x.find('=') + 1) == 0;
        if (!replaced)
            env.push_back(entry);
    }
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

// The result points into the strings of v, so v must outlive the spawn call and stay unchanged
// until then. The closing nullptr is the end mark that argv and envp need.
std::vector<char*> Pointers(std::vector<std::string>& v)
{
    std::vector<char*> p;
    for (auto& s : v)
        p.push_back(s.data());
    p.push_back(nullptr);
    return p;
}

// Waits for pid to end until deadline; true with its status when it did.
bool WaitUntil(pid_t pid, Clock::time_point deadline, int& status)
{
    for (;;) {
        pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid)
            return true;
        if (r < 0 && errno != EINTR)
            return true;
        // The deadline is tested after waitpid, so a deadline that has already passed still gets
        // one check of the child.
        if (Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Together with the process id this gives each node its own file names: the first two nodes of
// process 1234 use sim-1234-0 and sim-1234-1.
std::atomic<int> g_counter{0};

} // namespace

std::string SimBinary()
{
    const char* b = std::getenv("K71Q_BUILD_DIR");
    return std::string(b ? b : ".") + "/bin/k71q-sim";
}

std::string ScenarioDir()
{
    const char* s = std::getenv("K71Q_SOURCE_DIR");
    return std::string(s ? s : ".") + "/sim/scenarios/";
}

// Reads both pipes in one poll loop, because a tool that fills one pipe while the other is being
// waited on would block. The loop ends when both pipes reach end of file or the time is up, and
// only then is the child reaped.
ToolResult RunTool(const std::vector<std::string>& argv, std::chrono::milliseconds timeout,
                   const std::vector<std::string>& extraEnv)
{
    ToolResult result;
    int outPipe[2], errPipe[2];
    // O_CLOEXEC closes the original pipe ends in the spawned program. The copies that dup2 makes
    // on 1 and 2 do not carry the flag and survive.
    if (::pipe2(outPipe, O_CLOEXEC) != 0)
        return result;
    if (::pipe2(errPipe, O_CLOEXEC) != 0) {
        ::close(outPipe[0]);
        ::close(outPipe[1]);
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    std::vector<std::string> args = argv;
    std::vector<std::string> env = Environment(extraEnv);
    auto argp = Pointers(args);
    auto envp = Pointers(env);
    pid_t pid = -1;
    int rc = ::posix_spawnp(&pid, argp[0], &actions, nullptr, argp.data(), envp.data());
    // The parent must close its write ends as well. While it held them, read would never report
    // end of file and each run would last until the time-out.
    posix_spawn_file_actions_destroy(&actions);
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    // posix_spawnp returns the error number itself, so rc is what goes to strerror, not errno.
    if (rc != 0) {
        ::close(outPipe[0]);
        ::close(errPipe[0]);
        result.err = std::string("spawn failed: ") + std::strerror(rc);
        return result;
    }
    auto deadline = Clock::now() + timeout;
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    int open = 2;
    while (open > 0) {
        // Recomputed on each pass, so a tool that keeps printing cannot extend its time. The cast
        // cuts fractions off: less than 1 ms left counts as 0 and ends the loop.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            result.timedOut = true;
            break;
        }
        int n = ::poll(fds, 2, static_cast<int>(left));
        if (n < 0 && errno == EINTR)
            continue;
        // A poll that ran out of time comes here too; the check at the top of the loop then sets
        // timedOut.
        if (n <= 0)
            continue;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char buf[4096];
            ssize_t got = ::read(fds[i].fd, buf, sizeof buf);
            if (got > 0) {
                (i == 0 ? result.out : result.err).append(buf, static_cast<std::size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                ::close(fds[i].fd);
                // poll skips negative descriptors, so a finished pipe no longer wakes the loop,
                // and the cleanup after it will not close the pipe twice.
                fds[i].fd = -1;
                --open;
            }
        }
    }
    for (auto& f : fds)
        if (f.fd >= 0)
            ::close(f.fd);
    int status = 0;
    // Closed pipes do not mean that the process has ended. With a timeout of 2000 ms, a tool that
    // closes its output after 300 ms has until 3000 ms to exit. After a time-out it gets a single
    // check before SIGKILL.
    if (!WaitUntil(pid, result.timedOut ? Clock::now() : deadline + std::chrono::seconds(1), status)) {
        result.timedOut = true;
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        return result;
    }
    if (WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    return result;
}

std::vector<std::string> SnmpArgs(const char* tool, const std::string& community, int port)
{
    return {tool, "-v1", "-c", community, "-r", "0", "-t", "1", "-On", "-Oq", "-M", "/dev/null",
            "127.0.0.1:" + std::to_string(port)};
}

// `error` must be empty on entry, since the final result tests it along with the SNMP port.
bool SimNode::Start(const std::vector<std::string>& args, std::string& error)
{
    const char* tmp = std::getenv("TMPDIR");
    std::string base = std::string(tmp && *tmp ? tmp : "/tmp") + "/sim-" + std::to_string(::getpid()) + "-" +
                       std::to_string(g_counter++);
    std::string ready = base + ".ready";
    m_control = base + ".sock";
    std::vector<std::string> argv = {SimBinary()};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.insert(argv.end(), {"--ready", ready, "--control", m_control});
    std::vector<std::string> env = Environment({"K71Q_PORTS=snmp=0,trap=0,telnet=0,ftp=0"});
    auto argp = Pointers(argv);
    auto envp = Pointers(env);
    int rc = ::posix_spawn(&m_pid, argp[0], nullptr, nullptr, argp.data(), envp.data());
    if (rc != 0) {
        m_pid = -1;
        error = std::string("spawn failed: ") + std::strerror(rc);
        return false;
    }
    auto deadline = Clock::now() + std::chrono::seconds(15);
    while (Clock::now() < deadline) {
        std::ifstream in(ready);
        if (in) {
            std::string line;
            while (std::getline(in, line)) {
                // rfind(..., 0) == 0 tests for a prefix. "snmp=" has five characters, so
                // "snmp=16100" is read from offset 5 and gives 16100.
                if (line.rfind("snmp=", 0) == 0)
                    m_snmpPort = std::atoi(line.c_str() + 5);
                else if (line.rfind("trap=", 0) == 0)
                    m_trapPort = std::atoi(line.c_str() + 5);
                else if (line.rfind("control=", 0) == 0 && line.substr(8) != m_control)
                    error = "control path differs: " + line;
            }
            return m_snmpPort > 0 && error.empty();
        }
        int status = 0;
        if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
            // waitpid has reaped the child, so its pid may be reused; clearing it keeps Stop from
            // signalling a stranger.
            m_pid = -1;
            error = "k71q-sim ended before it was ready";
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // m_pid stays set here, so Stop or the destructor still ends the slow child.
    error = "no ready file within 15 s";
    return false;
}

int SimNode::Stop()
{
    if (m_pid <= 0)
        return -1;
    pid_t pid = m_pid;
    m_pid = -1;
    ::kill(pid, SIGTERM);
    int status = 0;
    if (!WaitUntil(pid, Clock::now() + std::chrono::seconds(10), status)) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<std::string> SimNode::LogLines(const std::string& type, const std::string& oid) const
{
    std::vector<std::string> out;
    const std::string log = Control("log");
    std::size_t start = 0;
    while (start < log.size()) {
        const auto end = log.find('\n', start);
        std::string line = log.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (line.find(" " + type + " ") != std::string::npos && (oid.empty() || line.find(" " + oid) != std::string::npos))
            out.push_back(std::move(line));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return out;
}

std::string SimNode::Control(const std::string& line) const
{
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return {};
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, m_control.c_str(), sizeof addr.sun_path - 1);
    std::string response;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
        std::string out = line + "\n";
        // Without MSG_NOSIGNAL a node that has closed its end would kill the test process with
        // SIGPIPE.
        if (::send(fd, out.data(), out.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(out.size())) {
            auto deadline = Clock::now() + std::chrono::seconds(5);
            pollfd p{fd, POLLIN, 0};
            for (;;) {
                // done once the last complete line is the status line
                auto end = response.size() >= 1 && response.back() == '\n' ? response.rfind('\n', response.size() - 2)
                                                                             : std::string::npos;
                if (response.size() >= 1 && response.back() == '\n') {
                    // Cuts out the last line: in "a 1\nok\n" the search starts before the final
                    // newline, finds the one at 3 and leaves "ok\n". A lone "ok\n" has no earlier
                    // newline and is taken whole.
                    std::string last = response.substr(end == std::string::npos ? 0 : end + 1);
                    if (last == "ok\n" || last.rfind("error ", 0) == 0)
                        break;
                }
                auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
                if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0) {
                    // A partial response is dropped, so callers get either a complete one or an
                    // empty string. The five seconds cover the whole response, not each read.
                    response.clear();
                    break;
                }
                char buf[4096];
                ssize_t n = ::recv(fd, buf, sizeof buf, 0);
                if (n <= 0) {
                    response.clear();
                    break;
                }
                response.append(buf, static_cast<std::size_t>(n));
            }
        }
    }
    ::close(fd);
    return response;
}

} // namespace k71q::simtest
