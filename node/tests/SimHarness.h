#pragma once
// Starts k71q-sim for a test, talks to its control socket and runs outside
// tools; every wait is bounded and processes are stopped by pid.
#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace k71q::node::testing {

struct ToolResult {
    int exitCode = -1;
    bool timedOut = false;
    std::string out;
};

// Runs argv (PATH searched) and kills it after timeout.
ToolResult RunTool(const std::vector<std::string>& argv, std::chrono::milliseconds timeout);

class SimNode {
public:
    SimNode() = default;
    ~SimNode() { Stop(); }
    SimNode(const SimNode&) = delete;
    SimNode& operator=(const SimNode&) = delete;

    // Starts k71q-sim from $K71Q_BUILD_DIR/bin on ephemeral ports.
    bool Start(const std::vector<std::string>& args, std::string& error);
    void Stop();

    std::uint16_t SnmpPort() const { return m_snmpPort; }
    // One control command; the response without its final "ok" line, or
    // "error ..." (empty on a time-out).
    std::string Control(const std::string& line) const;
    // Lines of the request log.
    std::vector<std::string> Log() const;
    void ClearLog() const { Control("clear-log"); }

private:
    pid_t m_pid = -1;
    std::uint16_t m_snmpPort = 0;
    std::string m_control;
    std::string m_dir;
};

// The request log lines of one PDU type ("get", "set", "getnext").
std::vector<std::string> LogLinesOfType(const std::vector<std::string>& log, const std::string& type);
// Number of OIDs a log line names.
int OidCount(const std::string& logLine);

std::string SourceDir();

}  // namespace k71q::node::testing
