#pragma once
// A client of k71q-sim's control socket (a line protocol: each command's
// answer ends with an "ok" or "error ..." line), and readers of its request
// log, whose lines are "seq ms community pdu id=N oid...".
#include <chrono>
#include <string>
#include <vector>

namespace k71q::testsupport {

// One command; the answer up to and including its final "ok"/"error" line,
// empty when none came within timeout.
std::string ControlLine(const std::string& socketPath, const std::string& line,
                        std::chrono::milliseconds timeout = std::chrono::seconds(20));

class ControlClient {
public:
    ControlClient() = default;
    explicit ControlClient(std::string socketPath) : m_path(std::move(socketPath)) {}

    void SetPath(std::string socketPath) { m_path = std::move(socketPath); }
    const std::string& ControlPath() const { return m_path; }

    // The full answer with its final status line (empty on a time-out).
    std::string Control(const std::string& line) const;
    // The answer without its final "ok" line: "" for a plain success, the
    // "error ..." line as sent, "error no answer" on a time-out.
    std::string Command(const std::string& line) const;
    // As Command, but throws std::runtime_error unless the answer ends in "ok".
    std::string MustControl(const std::string& line) const;

    // The request log, one entry a line.
    std::vector<std::string> Log() const;
    // Log lines of one PDU type ("get", "getnext", "set") naming an OID that
    // starts with oidPrefix (every line of that type when it is empty).
    std::vector<std::string> LogLines(const std::string& type, const std::string& oidPrefix = {}) const;
    void ClearLog() const { MustControl("clear-log"); }

    // "OID TYPE VALUE ACCESS" of one variable, empty when it is missing.
    std::string Get(const std::string& oid) const;
    // The integer a variable holds; INT_MIN when missing or not an integer.
    int IntValue(const std::string& oid) const;

private:
    std::string m_path;
};

std::vector<std::string> LogLinesOfType(const std::vector<std::string>& log, const std::string& type,
                                        const std::string& oidPrefix = {});
// Each request once: a manager that waited past its time-out sends the same
// request again (same id, right after it), which a loaded machine makes
// happen at random.
std::vector<std::string> WithoutResends(const std::vector<std::string>& log);
// Number of OIDs a log line names.
int OidCount(const std::string& logLine);

}  // namespace k71q::testsupport
