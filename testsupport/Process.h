#pragma once
// Child processes for tests: spawn with a fixed argument vector, wait with a
// deadline, stop by pid. Nothing here waits without a bound.
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace k71q::testsupport {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// $K71Q_SOURCE_DIR and $K71Q_BUILD_DIR (set by the test registration; else
// the trees this library was configured for), $TMPDIR (else /tmp).
std::string SourceDir();
std::string BuildDir();
std::string TempDir();
// A fresh private folder under TempDir().
std::string MakeTempDir(const std::string& prefix);

// Polls `done` every few milliseconds until it holds or `timeout` passes;
// the last answer of `done`.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);
inline bool WaitUntil(const std::function<bool()>& done, int timeoutMs) {
    return WaitUntil(done, std::chrono::milliseconds(timeoutMs));
}

// Starts argv (PATH searched) with the environment plus "NAME=value"
// entries (replacing those names); stdin from /dev/null, stdout to outFd and
// stderr to errFd when they are not negative. -1 when it could not start.
pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv = {}, int outFd = -1,
            int errFd = -1, std::string* error = nullptr);
// Reaps pid if it ends before deadline; true with its wait status.
bool WaitForExit(pid_t pid, Clock::time_point deadline, int& status);
// SIGTERM, a bounded wait, then SIGKILL. The exit code, or -1 when the
// process had to be killed or ended on a signal. pid is -1 afterwards.
int StopProcess(pid_t& pid, std::chrono::milliseconds grace = 10s);

struct ToolResult {
    int exitCode = -1;  // -1 when killed or not started
    bool timedOut = false;
    std::string out;
    std::string err;
};

// Runs argv to its end, killing it after timeout.
ToolResult RunTool(const std::vector<std::string>& argv, std::chrono::milliseconds timeout,
                   const std::vector<std::string>& extraEnv = {});

// net-snmp's tools with numeric output, no MIB files, one try of one second,
// up to and including the agent address.
std::vector<std::string> SnmpArgs(const char* tool, const std::string& community, int port);

// Waits for a ready file of "name=value" lines (written by temp file and
// rename) while pid lives. False with the reason when pid ends first (it is
// reaped and pid becomes -1) or the
// deadline passes; `required` names a line that must be there.
bool WaitForReadyFile(const std::string& path, pid_t& pid, const std::string& required,
                      std::chrono::milliseconds timeout, std::map<std::string, std::string>& values,
                      std::string& error);

std::string ReadText(const std::string& path);

}  // namespace k71q::testsupport
