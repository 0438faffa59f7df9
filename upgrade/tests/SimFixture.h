#pragma once
// The simulated node (k71q-sim's agent, server and control channel, with the
// MCP model installed) served on loopback from a thread of the test process.
// The process's SNMP port map points at it, so there is one per process.

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "testsupport/Process.h"
#include "testsupport/SimControl.h"

namespace zt::test {

class SimNode : public k71q::testsupport::ControlClient {
public:
    // Starts the default rack once per process; false with the reason.
    static SimNode* Instance(std::string& error);

    int SnmpPort() const { return port_; }

    // Puts the MCP variables back to a plain pair, then applies an overlay
    // from sim/mcp/scenarios (value lines become "set", %remove "remove").
    void ApplyPreset(const std::string& name) const;
    // SETs and GETs the agent received since the last clear-log, optionally
    // only those naming an OID that starts with prefix.
    int CountRequests(const std::string& type, const std::string& prefix = {}) const;

    ~SimNode();

private:
    SimNode() = default;
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::thread thread_;
    int port_ = 0;
};

using k71q::testsupport::SourceDir;

}  // namespace zt::test
