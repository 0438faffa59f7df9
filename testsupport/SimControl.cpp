/*
 * Sends one command to a Unix stream socket per connection and reads until the answer's last line
 * is a status, then parses answers and log lines. ControlLine does the socket work; the
 * ControlClient queries reach it through Control, and the client's only state is the socket path.
 * An incomplete answer becomes an empty string, which callers turn into an error text, an
 * exception or an empty value.
 */
#include "testsupport/SimControl.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <sstream>
#include <stdexcept>

#include "testsupport/Process.h"

namespace k71q::testsupport {
namespace {

// The last complete line of an answer, empty while it has none.
std::string LastLine(const std::string& text) {
    if (text.empty() || text.back() != '\n') return {};
    // The search starts before the final newline, or it would find that one: in "a\nok\n" (5
    // characters) it starts at index 3, finds the newline at 1 and yields "ok\n".
    const std::size_t start = text.size() >= 2 ? text.rfind('\n', text.size() - 2) : std::string::npos;
    return text.substr(start == std::string::npos ? 0 : start + 1);
}

bool Complete(const std::string& text) {
    const std::string last = LastLine(text);
    return last == "ok\n" || last.rfind("error", 0) == 0;
}

bool EndsOk(const std::string& text) { return LastLine(text) == "ok\n"; }

}  // namespace

std::string ControlLine(const std::string& path, const std::string& line, std::chrono::milliseconds timeout) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return {};
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    std::string reply;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
        const std::string out = line + "\n";
        std::size_t sent = 0;
        const auto deadline = Clock::now() + timeout;
        while (sent < out.size()) {
            // MSG_NOSIGNAL makes a peer that has closed show as a failed send; the default SIGPIPE
            // would end the test program.
            const ssize_t n = ::send(fd, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) break;
            sent += static_cast<std::size_t>(n);
        }
        // The node answers a runaway line early and closes; read what it sent.
        while (!Complete(reply)) {
            // The time left is worked out anew on each pass, so the timeout bounds the whole
            // answer and not each piece of it.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            pollfd p{fd, POLLIN, 0};
            if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0) break;
            char buf[65536];
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0) break;
            reply.append(buf, static_cast<std::size_t>(n));
        }
        // Part of an answer is never handed on: callers take empty as no answer.
        if (!Complete(reply)) reply.clear();
    }
    ::close(fd);
    return reply;
}

std::string ControlClient::Control(const std::string& line) const { return ControlLine(m_path, line); }

std::string ControlClient::Command(const std::string& line) const {
    std::string reply = Control(line);
    if (reply.empty()) return "error no answer\n";
    // Only the closing "ok\n" goes, three characters: "a 1\nok\n" becomes "a 1\n". An error line
    // stays.
    if (EndsOk(reply)) reply.resize(reply.size() - 3);
    return reply;
}

std::string ControlClient::MustControl(const std::string& line) const {
    const std::string reply = Control(line);
    if (!EndsOk(reply)) throw std::runtime_error("control \"" + line + "\" failed: " + reply);
    return reply.substr(0, reply.size() - 3);
}

std::vector<std::string> ControlClient::Log() const {
    std::vector<std::string> lines;
    // MustControl throws on failure, so a sim that does not answer is not mistaken for an empty
    // log.
    std::istringstream in(MustControl("log"));
    std::string line;
    while (std::getline(in, line))
        if (!line.empty()) lines.push_back(line);
    return lines;
}

std::vector<std::string> ControlClient::LogLines(const std::string& type, const std::string& oidPrefix) const {
    return LogLinesOfType(Log(), type, oidPrefix);
}

std::string ControlClient::Get(const std::string& oid) const {
    const std::string reply = Control("get " + oid);
    // A bare "ok\n" is three characters long and holds no variable line.
    if (!EndsOk(reply) || reply.size() < 4) return {};
    return reply.substr(0, reply.find('\n'));
}

int ControlClient::IntValue(const std::string& oid) const {
    std::istringstream in(Get(oid));
    std::string name, type;
    long long value = 0;
    if (!(in >> name >> type >> value) || type.find("INTEGER") == std::string::npos) return INT_MIN;
    return static_cast<int>(value);
}

std::vector<std::string> LogLinesOfType(const std::vector<std::string>& log, const std::string& type,
                                        const std::string& oidPrefix) {
    std::vector<std::string> out;
    for (const auto& line : log) {
        std::istringstream in(line);
        std::string seq, time, community, pdu, id, oid;
        if (!(in >> seq >> time >> community >> pdu >> id) || pdu != type) continue;
        bool named = oidPrefix.empty();
        while (!named && in >> oid) named = oid.rfind(oidPrefix, 0) == 0;
        if (named) out.push_back(line);
    }
    return out;
}

std::vector<std::string> WithoutResends(const std::vector<std::string>& log) {
    std::vector<std::string> out;
    std::string lastId;
    for (const auto& line : log) {
        std::istringstream in(line);
        std::string seq, time, community, pdu, id;
        in >> seq >> time >> community >> pdu >> id;
        // Only neighbours are compared: ids 7, 7, 8, 7 leave 7, 8, 7. The check for an empty
        // result keeps the first line even when it has no id.
        if (!out.empty() && id == lastId) continue;
        lastId = id;
        out.push_back(line);
    }
    return out;
}

int OidCount(const std::string& logLine) {
    std::istringstream in(logLine);
    std::string word;
    int words = 0;
    while (in >> word) ++words;
    // Seven words give 2; the line must hold all five leading fields.
    return words - 5;  // seq, time, community, type, id=
}

}  // namespace k71q::testsupport
