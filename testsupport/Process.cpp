/*
 * Starts child processes, collects their output and makes sure they are reaped, polling against a
 * deadline instead of blocking. Spawn is the common start; RunTool follows a short-lived tool to
 * its end, while a server is started with Spawn, awaited with WaitForReadyFile and ended with
 * StopProcess. A pid of -1 means that no process is owned, and the functions that take the pid by
 * reference set it to that once the process is dealt with.
 */
#include "testsupport/Process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace k71q::testsupport {
namespace {

// A variable that is set but empty counts as unset.
std::string Env(const char* name, const char* fallback) {
    const char* v = std::getenv(name);
    return v && *v ? v : fallback;
}

std::vector<std::string> Environment(const std::vector<std::string>& extra) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        bool dropped = false;
        for (const auto& x : extra) {
            // The comparison includes the '=', so "PATH=" replaces PATH but leaves PATHEXT alone.
            // Each extra entry must therefore contain one.
            const std::size_t n = x.find('=') + 1;
            dropped = dropped || entry.compare(0, n, x, 0, n) == 0;
        }
        if (!dropped) env.push_back(std::move(entry));
    }
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

// The pointers borrow the strings' storage, so v must outlive them unchanged. The closing null
// marks the end of the array for posix_spawnp.
std::vector<char*> Pointers(std::vector<std::string>& v) {
    std::vector<char*> p;
    for (auto& s : v) p.push_back(s.data());
    p.push_back(nullptr);
    return p;
}

}  // namespace

std::string SourceDir() { return Env("K71Q_SOURCE_DIR", K71Q_CONFIGURED_SOURCE_DIR); }
std::string BuildDir() { return Env("K71Q_BUILD_DIR", K71Q_CONFIGURED_BUILD_DIR); }
std::string TempDir() { return Env("TMPDIR", "/tmp"); }

std::string MakeTempDir(const std::string& prefix) {
    std::string pattern = TempDir() + "/" + prefix + ".XXXXXX";
    // mkdtemp overwrites the X's in place, so pattern then holds the real name. An empty result
    // means failure.
    if (!::mkdtemp(pattern.data())) return {};
    return pattern;
}

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (Clock::now() < deadline) {
        if (done()) return true;
        std::this_thread::sleep_for(5ms);
    }
    // One last look after the deadline catches a condition that came true during the final sleep,
    // and lets a zero timeout still ask once.
    return done();
}

pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv, int outFd, int errFd,
            std::string* error) {
    std::vector<std::string> args = argv;
    std::vector<std::string> env = Environment(extraEnv);
    auto argp = Pointers(args);
    auto envp = Pointers(env);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // The copy made by dup2 does not inherit close-on-exec, so the child keeps its output even
    // though the caller's descriptor closes at exec.
    if (outFd >= 0) posix_spawn_file_actions_adddup2(&actions, outFd, 1);
    if (errFd >= 0) posix_spawn_file_actions_adddup2(&actions, errFd, 2);
    pid_t pid = -1;
    const int rc = ::posix_spawnp(&pid, argp[0], &actions, nullptr, argp.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawnp returns the error number itself, so errno is not consulted.
    if (rc != 0) {
        if (error) *error = "cannot start " + argv[0] + ": " + std::strerror(rc);
        return -1;
    }
    return pid;
}

bool WaitForExit(pid_t pid, Clock::time_point deadline, int& status) {
    for (;;) {
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid) return true;
        // Any other error means there is no such child to wait for, so waiting until the deadline
        // would be pointless.
        if (r < 0 && errno != EINTR) return true;
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(5ms);
    }
}

int StopProcess(pid_t& pid, std::chrono::milliseconds grace) {
    // kill() with zero or a negative pid would address whole groups of processes.
    if (pid <= 0) return -1;
    const pid_t p = pid;
    // Cleared first, so a later call cannot signal a number the system may have given to another
    // process.
    pid = -1;
    ::kill(p, SIGTERM);
    int status = 0;
    if (!WaitForExit(p, Clock::now() + grace, status)) {
        ::kill(p, SIGKILL);
        // Even a killed process is waited for with a bound (one stuck in
        // the kernel is left behind rather than the test).
        WaitForExit(p, Clock::now() + 10s, status);
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

ToolResult RunTool(const std::vector<std::string>& argv, std::chrono::milliseconds timeout,
                   const std::vector<std::string>& extraEnv) {
    ToolResult result;
    int outPipe[2], errPipe[2];
    if (::pipe2(outPipe, O_CLOEXEC) != 0) return result;
    if (::pipe2(errPipe, O_CLOEXEC) != 0) {
        ::close(outPipe[0]);
        ::close(outPipe[1]);
        return result;
    }
    // The parent's write ends are closed right after this: while they stay open, the reads below
    // would never see end of file.
    pid_t pid = Spawn(argv, extraEnv, outPipe[1], errPipe[1], &result.err);
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    if (pid < 0) {
        ::close(outPipe[0]);
        ::close(errPipe[0]);
        return result;
    }
    const auto deadline = Clock::now() + timeout;
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    int open = 2;
    // Both pipes are drained together, since a tool blocked on a full stderr pipe would never
    // finish its stdout.
    while (open > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            result.timedOut = true;
            break;
        }
        const int n = ::poll(fds, 2, static_cast<int>(left));
        // A poll timeout or an interrupting signal goes back to the deadline check.
        if (n <= 0) continue;
        for (auto& f : fds) {
            if (f.fd < 0 || !(f.revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buf[4096];
            const ssize_t got = ::read(f.fd, buf, sizeof buf);
            if (got > 0) {
                (&f == &fds[0] ? result.out : result.err).append(buf, static_cast<std::size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                ::close(f.fd);
                // poll() skips negative descriptors, so the other pipe can be followed alone.
                f.fd = -1;
                --open;
            }
        }
    }
    for (auto& f : fds)
        if (f.fd >= 0) ::close(f.fd);
    int status = 0;
    // A tool that closed its output is given a moment to exit.
    if (result.timedOut || !WaitForExit(pid, Clock::now() + 5s, status)) {
        // A tool that closes its output but does not exit also counts as timed out.
        result.timedOut = true;
        ::kill(pid, SIGKILL);
        WaitForExit(pid, Clock::now() + 10s, status);
        return result;
    }
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    return result;
}

std::vector<std::string> SnmpArgs(const char* tool, const std::string& community, int port) {
    return {tool, "-v1", "-c", community, "-r", "0", "-t", "1", "-On", "-Oq", "-M", "/dev/null",
            "127.0.0.1:" + std::to_string(port)};
}

bool WaitForReadyFile(const std::string& path, pid_t& pid, const std::string& required,
                      std::chrono::milliseconds timeout, std::map<std::string, std::string>& values,
                      std::string& error) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        std::ifstream in(path);
        if (in) {
            // Each pass reads the file afresh, so nothing remains from one that lacked the
            // required line.
            values.clear();
            std::string line;
            while (std::getline(in, line)) {
                const std::size_t eq = line.find('=');
                // Splits at the first '=': "ftp=2121" gives values["ftp"] = "2121", and a value
                // may itself contain '='.
                if (eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
            }
            if (required.empty() || values.count(required)) return true;
        }
        int status = 0;
        // Checked after the file, so a process that wrote its ready file and then ended still
        // counts as ready.
        if (pid > 0 && ::waitpid(pid, &status, WNOHANG) == pid) {
            pid = -1;
            error = "the process ended before it was ready";
            return false;
        }
        if (Clock::now() >= deadline) {
            error = "no ready file " + path + " within " + std::to_string(timeout.count()) + " ms";
            return false;
        }
        std::this_thread::sleep_for(10ms);
    }
}

// A file that cannot be opened gives an empty string.
std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

}  // namespace k71q::testsupport
