#pragma once
// The simulated node (k71q-sim's agent, server and control channel with the
// MCP and table models) served from a thread of the test process. The
// process's SNMP port map is read once, so every start reuses the port of
// the first one: a test can stop one node and start another of a different
// scenario at the same address.

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "testsupport/SimControl.h"

namespace zt::bck::test {

class SimHost : public k71q::testsupport::ControlClient {
public:
    SimHost();
    ~SimHost();
    SimHost(const SimHost&) = delete;
    SimHost& operator=(const SimHost&) = delete;

    // The default rack with overlays from sim/scenarios (names without ".scn").
    // extraPorts (",telnet=N,ftp=M") joins the process's port map at the
    // first start.
    bool Start(const std::vector<std::string>& overlays, std::string& error, const std::string& extraPorts = {});
    void Stop();

    // The request log lines of one kind ("set", "get", "getnext").
    std::vector<std::string> Requests(const std::string& kind) const { return LogLines(kind); }

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::thread thread_;
};

}  // namespace zt::bck::test
