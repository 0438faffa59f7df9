/*
 * Runs a simulated agent and its server on a background thread inside the test process. Start
 * loads the default scenario, applies the overlays in order, starts the server, then hands its
 * loop to the thread; Stop wakes that loop, joins and frees everything. The SNMP port is shared by
 * successive starts in the process.
 */
#include "SimHost.h"

#include <unistd.h>

#include <cstdlib>

#include "platform/net/Socket.h"
#include "sim/Agent.h"
#include "sim/DefaultScenario.h"
#include "sim/Scenario.h"
#include "sim/Server.h"
#include "sim/mcp/McpModel.h"
#include "sim/tables/TablesModel.h"
#include "testsupport/Process.h"

namespace zt::bck::test {

namespace {
uint16_t g_port = 0;
int g_serial = 0;
}  // namespace

// Members are destroyed in reverse order, so the server goes before the agent it was built on.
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
            k71q::sim::LoadScenarioFile(k71q::testsupport::SourceDir() + "/sim/scenarios/" + name + ".scn", scenario);
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
    impl_ = std::make_unique<Impl>();
    impl_->agent = std::make_unique<k71q::sim::Agent>(std::move(scenario), k71q::sim::Communities {});
    k71q::sim::mcp::Install(*impl_->agent);
    k71q::sim::tables::Install(*impl_->agent);
    // The pid and serial keep paths distinct: the second start in process 4242 uses
    // bck-sim-4242-2.sock.
    SetPath(k71q::testsupport::TempDir() + "/bck-sim-" + std::to_string(::getpid()) + "-" +
            std::to_string(++g_serial) + ".sock");
    k71q::sim::ServerOptions options;
    options.snmpPort = g_port;
    options.trapPort = 0;
    options.controlPath = ControlPath();
    impl_->server = std::make_unique<k71q::sim::Server>(*impl_->agent, options);
    if (!impl_->server->Start(error)) {
        if (error.empty()) error = "server did not start";
        impl_.reset();
        return false;
    }
    // Only the first successful start records the port and exports it; later starts reuse it and
    // ignore extraPorts, which is appended without a separator.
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
    // Joining must precede the reset, because the thread holds a raw pointer to Impl.
    if (thread_.joinable()) {
        impl_->wakeup.Signal();
        thread_.join();
    }
    impl_.reset();
}

}  // namespace zt::bck::test
