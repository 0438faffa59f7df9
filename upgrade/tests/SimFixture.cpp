/*
 * Runs one simulated node inside the test process and resets it between tests. The first
 * Instance() call loads the default scenario, starts the server on a free port, publishes that
 * port in the environment and serves from a thread; later calls return the same node or the same
 * error. ApplyPreset and CountRequests then work through the control channel. At process exit the
 * node wakes its thread and joins it.
 */
#include "SimFixture.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/net/Socket.h"
#include "sim/Agent.h"
#include "sim/DefaultScenario.h"
#include "sim/Scenario.h"
#include "sim/Server.h"
#include "sim/mcp/McpModel.h"
#include "testsupport/Process.h"

namespace zt::test {

// The server is built on the agent, so it is declared after it and destroyed before it.
struct SimNode::Impl {
    std::unique_ptr<k71q::sim::Agent> agent;
    std::unique_ptr<k71q::sim::Server> server;
    k71q::net::Wakeup wakeup;
};

SimNode* SimNode::Instance(std::string& error) {
    static SimNode* node = nullptr;
    static std::string startError;
    static bool tried = false;
    // A failed start is not tried again: later calls give null and the stored reason.
    if (!tried) {
        tried = true;
        // The constructor is private, which std::make_unique can't reach.
        auto n = std::unique_ptr<SimNode>(new SimNode);
        n->impl_ = std::make_unique<Impl>();
        k71q::sim::Scenario scenario;
        try {
            k71q::sim::LoadScenarioText(k71q::sim::DefaultScenarioText(), "default rack", ".", scenario);
        } catch (const std::exception& e) {
            startError = e.what();
        }
        if (startError.empty()) {
            n->impl_->agent = std::make_unique<k71q::sim::Agent>(std::move(scenario), k71q::sim::Communities {});
            k71q::sim::mcp::Install(*n->impl_->agent);
            n->SetPath(k71q::testsupport::TempDir() + "/mcore-sim-" + std::to_string(::getpid()) + ".sock");
            k71q::sim::ServerOptions options;
            // Port 0 lets the system choose a free one; the real number is read back after Start.
            options.snmpPort = 0;
            options.trapPort = 0;
            options.controlPath = n->ControlPath();
            n->impl_->server = std::make_unique<k71q::sim::Server>(*n->impl_->agent, options);
            if (!n->impl_->server->Start(startError)) {
                // Callers print this text when they get null, so it must not be empty.
                if (startError.empty()) startError = "server did not start";
            } else {
                n->port_ = n->impl_->server->SnmpPort();
                // Read once by the SNMP layer: set before the first request.
                ::setenv("K71Q_PORTS", ("snmp=" + std::to_string(n->port_)).c_str(), 1);
                // The thread uses Impl directly; it stays at the same heap address when n gives up
                // ownership below.
                Impl* impl = n->impl_.get();
                n->thread_ = std::thread([impl] {
                    std::string runError;
                    impl->server->Run(impl->wakeup.Fd(), runError);
                });
                node = n.release();
                // Deletes the node at process exit. It is created after a successful start, so a
                // failed one leaves nothing to stop.
                static struct Stopper {
                    ~Stopper() { delete node; }
                } stopper;
            }
        }
    }
    error = startError;
    return node;
}

SimNode::~SimNode() {
    // A node whose server did not start has no thread to join. For a running one the signal must
    // come first, or join would wait forever.
    if (thread_.joinable()) {
        impl_->wakeup.Signal();
        thread_.join();
    }
}

void SimNode::ApplyPreset(const std::string& name) const {
    // A plain pair: slot 5 active (32768 is 0x8000), slot 6 standby (16384 is 0x4000), both
    // enabled and unlocked. It is sent before the overlay, which can then name just what differs.
    // Objects missing from this list keep what an earlier test gave them, unless the overlay sets
    // them.
    static const char* kBaseline[] = {
        "set E1.3.1.1.10.0.5 INTEGER 32768 read-only", "set E1.3.1.1.10.0.6 INTEGER 16384 read-only",
        "set E1.3.1.1.11.0.5 INTEGER 1 read-only",     "set E1.3.1.1.11.0.6 INTEGER 1 read-only",
        "set E1.3.1.1.12.0.5 INTEGER 1 read-write",    "set E1.3.1.1.12.0.6 INTEGER 1 read-write",
        "set E1.1.10.0 INTEGER 1",                     "set 1.3.6.1.4.1.99999.1.1.0 INTEGER 3",
        "fault clear",
    };
    for (const char* line : kBaseline) MustControl(line);
    const std::string path = SourceDir() + "/sim/mcp/scenarios/" + name + ".scn";
    std::ifstream in(path);
    // A mistyped name fails the test instead of running it on the bare baseline.
    if (!in) throw std::runtime_error("no preset " + path);
    std::string line;
    while (std::getline(in, line)) {
        // Everything from the first # is cut, even inside a quoted value.
        const size_t hash = line.find('#');
        if (hash != std::string::npos) line.resize(hash);
        while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
        if (line.empty()) continue;
        // "%remove " has eight characters, so substr(8) leaves the object to remove.
        if (line.rfind("%remove ", 0) == 0)
            MustControl("remove " + line.substr(8));
        else
            MustControl("set " + line);
    }
    // Counts made by a test start after the preset.
    MustControl("clear-log");
}

int SimNode::CountRequests(const std::string& type, const std::string& prefix) const {
    return static_cast<int>(LogLines(type, prefix).size());
}

}  // namespace zt::test
