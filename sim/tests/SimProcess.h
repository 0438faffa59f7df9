#pragma once
// Runs k71q-sim and outside tools for tests: bounded waits, stop by pid.

#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

namespace k71q::simtest {

struct ToolResult {
    int exitCode = -1; // -1 when killed or not started
    bool timedOut = false;
    std::string out;
    std::string err;
};

// Runs argv (searched in PATH) with extra "NAME=value" environment entries,
// killing it after timeout.
ToolResult RunTool(const std::vector<std::string>& argv, std::chrono::milliseconds timeout,
                   const std::vector<std::string>& env = {});

// net-snmp's tools with numeric output, no MIB files, one try of one second.
std::vector<std::string> SnmpArgs(const char* tool, const std::string& community, int port);

class SimNode {
public:
    SimNode() = default;
    ~SimNode() { Stop(); }
    SimNode(const SimNode&) = delete;
    SimNode& operator=(const SimNode&) = delete;

    // Starts the binary with args plus --ready and waits (bounded) for the
    // ready file. False with the reason in `error`.
    bool Start(const std::vector<std::string>& args, std::string& error);
    // SIGTERM, then a bounded wait; returns the exit code (-1 when it had to be killed).
    int Stop();

    int SnmpPort() const { return m_snmpPort; }
    int TrapPort() const { return m_trapPort; }
    const std::string& ControlPath() const { return m_control; }
    pid_t Pid() const { return m_pid; }

    // Sends one control line; returns the response up to and including its
    // final "ok"/"error" line (empty on a time-out).
    std::string Control(const std::string& line) const;
    // Request-log lines of one PDU type ("get", "set", ...) that name `oid`
    // (every line of that type when `oid` is empty).
    std::vector<std::string> LogLines(const std::string& type, const std::string& oid = "") const;

private:
    pid_t m_pid = -1;
    int m_snmpPort = 0;
    int m_trapPort = 0;
    std::string m_control;
};

std::string SimBinary();
std::string ScenarioDir();

} // namespace k71q::simtest
