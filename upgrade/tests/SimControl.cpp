/*
 * Sends one command line over a new Unix socket connection and collects the reply until its
 * closing line, the end of the stream or a limit of five seconds. No state is kept between calls.
 */
#include "SimControl.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

namespace zt::test {

std::string ControlLine(const std::string& path, const std::string& line) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return {};
    sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    // The address was zeroed and the last byte is left out of the copy, so the path stays
    // terminated.
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    std::string reply;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
        const std::string out = line + "\n";
        if (::write(fd, out.data(), out.size()) == static_cast<ssize_t>(out.size())) {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            for (;;) {
                // Complete when the last line is "ok" or "error ...".
                const size_t lastStart = reply.size() >= 2 ? reply.rfind('\n', reply.size() - 2) : std::string::npos;
                // The search starts before the final newline, so it finds the one that ends the
                // line before. In "a\nok\n" it starts at index 3, finds index 1 and leaves "ok\n";
                // a reply of one line is taken whole.
                const std::string last = reply.substr(lastStart == std::string::npos ? 0 : lastStart + 1);
                if (!reply.empty() && reply.back() == '\n' && (last == "ok\n" || last.rfind("error", 0) == 0)) break;
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now()).count();
                if (left <= 0) {
                    // A partial reply is dropped, so that a caller doesn't take it for a finished
                    // one.
                    reply.clear();
                    break;
                }
                pollfd p {fd, POLLIN, 0};
                // A time-out or an interrupted poll goes back to the deadline check, which decides
                // whether to stop.
                if (::poll(&p, 1, static_cast<int>(left)) <= 0) continue;
                char buffer[4096];
                const ssize_t n = ::read(fd, buffer, sizeof buffer);
                if (n <= 0) break;
                reply.append(buffer, static_cast<size_t>(n));
            }
        }
    }
    ::close(fd);
    return reply;
}

}  // namespace zt::test
