// The first load of the full 13-shelf rack against k71q-sim: how many
// requests it sends, how long it takes, and how that compares with the
// requests' own round trips measured in the same run. Not a test.
//
//   build/bin/node_firstload_bench [runs]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "node/OidBuilder.h"
#include "node/SnmpRequests.h"
#include "node/System.h"
#include "testsupport/SimProcess.h"

using namespace k71q::node;
using Clock = std::chrono::steady_clock;

namespace {

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Median round trip of one single-variable GET on the read session.
double RoundTripMs(int samples) {
    OidArcs arcs{};
    int n = BuildOid(4018, arcs, 1, 0, 0, 0, 0, 0);
    k71q::snmp::VarBindList request(1);
    request[0].name.assign(arcs.begin(), arcs.begin() + n);
    request[0].value = k71q::snmp::Null{};
    std::vector<double> times;
    for (int i = 0; i < samples; ++i) {
        auto start = Clock::now();
        auto result = RequestOnReadSession(k71q::snmp::PduType::Get, request);
        times.push_back(Ms(Clock::now() - start));
        if (!result || !result->answered) return -1;
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const std::string scenario = k71q::testsupport::SourceDir() + "/node/tests/scenarios/full-rack.scn";
    k71q::testsupport::SimProcess sim;
    std::string error;
    if (!sim.Start({"--scenario", scenario}, error)) {
        std::fprintf(stderr, "k71q-sim: %s\n", error.c_str());
        return 1;
    }
    RequestSettings settings;
    settings.agentPort = sim.SnmpPort();
    settings.retryCount = 0;
    SetRequestSettings(settings);
    OpenSessions("127.0.0.1", 2, 0);
    if (!SessionsOpen()) return 1;

    std::printf("run  requests  wall_ms  rtt_ms  requests*rtt_ms  wall/(requests*rtt)\n");
    for (int run = 1; run <= runs; ++run) {
        CSystem::InstallSystem(MakeObject<CSystem>());
        sim.ClearLog();
        auto start = Clock::now();
        CSystem::GetSystem()->Refresh();
        double wall = Ms(Clock::now() - start);
        int requests = std::atoi(sim.MustControl("count").c_str());
        double rtt = RoundTripMs(200);
        double serial = requests * rtt;
        std::printf("%3d  %8d  %7.1f  %6.3f  %15.1f  %19.2f\n", run, requests, wall, rtt, serial,
                    serial > 0 ? wall / serial : 0.0);
    }
    CloseSessions();
    CSystem::InstallSystem(nullptr);
    sim.Stop();
    return 0;
}
