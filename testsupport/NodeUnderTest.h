#pragma once
// The node side of a test without the terminal: k71q-sim with its scenarios,
// the request settings pointing at it, a fresh CSystem with a MIB version and
// the request thread with its sessions open. Stop() (and the destructor)
// undoes what Start did, in reverse order.
#include <optional>
#include <string>
#include <vector>

#include "testsupport/SimProcess.h"

namespace k71q::testsupport {

struct NodeOptions {
    int mibVersion = 600;
    int retryCount = 0;
    // nullopt keeps the request settings' own time-out.
    std::optional<int> timeoutSeconds = 1;
    // The request thread's own time-out argument.
    int threadTimeoutSeconds = 1;
    int sessionDeadlineMs = 20000;
};

class NodeUnderTest {
public:
    NodeUnderTest() = default;
    ~NodeUnderTest();
    NodeUnderTest(const NodeUnderTest&) = delete;
    NodeUnderTest& operator=(const NodeUnderTest&) = delete;

    // Scenario names are files under ScenarioDir(). False with `error` set
    // when the sim did not start or the sessions did not open in time.
    bool Start(const std::vector<std::string>& scenarios, std::string& error, const NodeOptions& options = {});
    void Stop();
    bool Started() const { return m_installed; }

    SimProcess& Sim() { return m_sim; }

private:
    SimProcess m_sim;
    bool m_installed = false;
    bool m_threadStarted = false;
};

}  // namespace k71q::testsupport
