#include "SimHost.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "platform/net/Socket.h"
#include "sim/Agent.h"
#include "sim/DefaultScenario.h"
#include "sim/Scenario.h"
#include "sim/Server.h"
#include "sim/mcp/McpModel.h"
#include "sim/tables/TablesModel.h"

namespace zt::bck::test {

namespace {
uint16_t g_port = 0;
int g_serial = 0;
}  // namespace

std::string SourceDir() {
    const char* dir = std::getenv("K71Q_SOURCE_DIR");
    return dir ? dir : ".";
}

struct SimHost::Impl {
    std::unique_ptr<k71q::sim::Agent> agent;
    std::unique_ptr<k71q::sim::Server> server;
    k71q::net::Wakeup wakeup;
};

bool SimHost::Start(const std::vector<std::string>& overlays, std::string& error, const std::string& extraPorts) {
    Stop();
    k71q::sim::Scenario scenario;
    try {
        k71q::sim::LoadScenarioText(k71q::sim::DefaultScenarioText(), "default rack", ".", scenario);
        for (const std::string& name : overlays)
            k71q::sim::LoadScenarioFile(SourceDir() + "/sim/scenarios/" + name + ".scn", scenario);
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
    impl_ = std::make_unique<Impl>();
    impl_->agent = std::make_unique<k71q::sim::Agent>(std::move(scenario), k71q::sim::Communities {});
    k71q::sim::mcp::Install(*impl_->agent);
    k71q::sim::tables::Install(*impl_->agent);
    const char* tmp = std::getenv("TMPDIR");
    controlPath_ = std::string(tmp ? tmp : "/tmp") + "/bck-sim-" + std::to_string(::getpid()) + "-" +
                   std::to_string(++g_serial) + ".sock";
    k71q::sim::ServerOptions options;
    options.snmpPort = g_port;
    options.trapPort = 0;
    options.controlPath = controlPath_;
    impl_->server = std::make_unique<k71q::sim::Server>(*impl_->agent, options);
    if (!impl_->server->Start(error)) {
        if (error.empty()) error = "server did not start";
        impl_.reset();
        return false;
    }
    if (g_port == 0) {
        g_port = impl_->server->SnmpPort();
        ::setenv("K71Q_PORTS", ("snmp=" + std::to_string(g_port) + extraPorts).c_str(), 1);
    }
    Impl* impl = impl_.get();
    thread_ = std::thread([impl] {
        std::string runError;
        impl->server->Run(impl->wakeup.Fd(), runError);
    });
    return true;
}

SimHost::SimHost() = default;
SimHost::~SimHost() { Stop(); }

void SimHost::Stop() {
    if (thread_.joinable()) {
        impl_->wakeup.Signal();
        thread_.join();
    }
    impl_.reset();
}

std::string SimHost::Control(const std::string& line) const {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return {};
    sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, controlPath_.c_str(), sizeof addr.sun_path - 1);
    std::string reply;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
        const std::string out = line + "\n";
        if (::send(fd, out.data(), out.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(out.size())) {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            for (;;) {
                // Done at a final "ok" or "error ..." line.
                const size_t lineStart = reply.size() >= 2 ? reply.rfind('\n', reply.size() - 2) : std::string::npos;
                const std::string last = reply.empty() || reply.back() != '\n'
                                             ? std::string()
                                             : reply.substr(lineStart == std::string::npos ? 0 : lineStart + 1);
                if (last == "ok\n" || last.rfind("error", 0) == 0) break;
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now());
                if (left.count() <= 0) {
                    reply.clear();
                    break;
                }
                pollfd p {fd, POLLIN, 0};
                if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
                char buffer[65536];
                const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
                if (n <= 0) break;
                reply.append(buffer, static_cast<size_t>(n));
            }
        }
    }
    ::close(fd);
    return reply;
}

std::vector<std::string> SimHost::Requests(const std::string& kind) const {
    std::vector<std::string> out;
    std::istringstream in(Control("log"));
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string seq, ms, community, type;
        if (words >> seq >> ms >> community >> type && type == kind) out.push_back(line);
    }
    return out;
}

std::string SimHost::Get(const std::string& oid) const {
    const std::string reply = Control("get " + oid);
    if (reply.rfind("error", 0) == 0 || reply.size() < 4) return {};
    return reply.substr(0, reply.find('\n'));
}

}  // namespace zt::bck::test
