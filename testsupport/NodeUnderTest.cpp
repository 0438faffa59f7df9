/*
 * Brings up the simulator, the node's shared state and the request thread in that order, and takes
 * them down in reverse. Two flags record how far Start got, so Stop undoes just the stages that
 * were reached and can be called again.
 */
#include "testsupport/NodeUnderTest.h"

#include "node/ManagedObject.h"
#include "node/SnmpRequests.h"
#include "node/SnmpThread.h"
#include "node/System.h"

namespace k71q::testsupport {

NodeUnderTest::~NodeUnderTest() { Stop(); }

bool NodeUnderTest::Start(const std::vector<std::string>& scenarios, std::string& error, const NodeOptions& options) {
    std::vector<std::string> args;
    for (const auto& s : scenarios) args.insert(args.end(), {"--scenario", ScenarioDir() + s});
    if (!m_sim.Start(args, error)) return false;
    // Needs the running simulator for its port, and must be in place before the request thread
    // starts.
    node::RequestSettings settings;
    settings.agentPort = m_sim.SnmpPort();
    settings.retryCount = options.retryCount;
    if (options.timeoutSeconds) settings.timeoutSeconds = *options.timeoutSeconds;
    node::SetRequestSettings(settings);
    node::CSystem::InstallSystem(node::MakeObject<node::CSystem>());
    node::SetMibVersion(options.mibVersion);
    m_installed = true;
    node::StartSnmpThread("127.0.0.1", options.threadTimeoutSeconds);
    m_threadStarted = true;
    if (!WaitUntil([] { return node::SessionsOpen(); }, options.sessionDeadlineMs)) {
        error = "the request sessions did not open";
        // Nothing is torn down here: both flags are set, so Stop or the destructor cleans up.
        return false;
    }
    return true;
}

void NodeUnderTest::Stop() {
    if (m_threadStarted) {
        // The thread is stopped before its sessions are closed and the CSystem is removed, as it
        // may be using either.
        node::StopSnmpThread();
        node::CloseSessions();
        m_threadStarted = false;
    }
    if (m_installed) {
        node::SetRequestSettings({});
        node::CSystem::InstallSystem(nullptr);
        node::SetMibVersion(node::kInitialMibVersion);
        m_installed = false;
    }
    m_sim.Stop();
}

}  // namespace k71q::testsupport
