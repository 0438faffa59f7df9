// The terminal's walk of a 1,000-connection table (CConnectionManager, one
// GETNEXT of 15 columns per row) against snmpwalk -v1 of the same subtree,
// on one k71q-sim in the same run. Prints medians and their ratio; absolute
// times depend on the machine and mean little alone. Not a test.
//
// usage: connection_walk_bench [runs] [connections]
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "node/Connection.h"
#include "node/SnmpRequests.h"
#include "node/System.h"
#include "bench/BenchStats.h"
#include "testsupport/Process.h"
#include "testsupport/SimProcess.h"

using namespace k71q::node;
using k71q::bench::Clock;
using k71q::bench::Median;
using k71q::bench::Ms;

namespace {

// Connection rows E1.6.2.2.1.COL.ID with their 15 columns, and 34011/34001 to match.
bool WriteScenario(const std::string& path, int connections) {
    std::ofstream out(path);
    // One past the highest id in use, since the ids below run from 1 to connections: 1000 rows
    // give 1001 here and 1000 in the next line.
    out << "E1.6.2.1.0 INTEGER " << connections + 1 << "\n";
    out << "E1.6.2.3.0 INTEGER " << connections << " read-only\n";
    for (int id = 1; id <= connections; ++id) {
        // The second column cycles through 1011 to 1014 by id (id 1 gives 1012, id 4 gives 1011),
        // and columns 4 and 7 are both 32 + id, so rows differ but are the same in each run.
        const int values[15] = {id, 1011 + (id % 4), 0, 32 + id, 211, 1, 32 + id, 1, 2, 0, 1, 1, 0, 1, 1};
        for (int column = 1; column <= 15; ++column)
            out << "E1.6.2.2.1." << column << '.' << id << " INTEGER " << values[column - 1] << "\n";
    }
    // A failed open makes the insertions above do nothing and leaves the stream failed, so this
    // one test covers it too.
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    // Text that is not a number reads as 0 and is raised to 1, so the loop runs at least once and
    // the medians have a sample.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const int connections = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1000;
    const std::string dir = k71q::testsupport::MakeTempDir("connbench");
    if (dir.empty()) return 1;
    const std::string scenario = dir + "/connections.scn";
    if (!WriteScenario(scenario, connections)) return 1;

    k71q::testsupport::SimProcess sim;
    std::string error;
    if (!sim.Start({"--scenario", k71q::testsupport::ScenarioDir() + "default.scn", "--scenario", scenario}, error)) {
        std::fprintf(stderr, "k71q-sim: %s\n", error.c_str());
        return 1;
    }
    RequestSettings settings;
    // The port is known only once the simulator has started, and the settings must be in place
    // before the sessions open.
    settings.agentPort = static_cast<std::uint16_t>(sim.SnmpPort());
    settings.retryCount = 0;
    SetRequestSettings(settings);
    OpenSessions("127.0.0.1", 5, 0);
    if (!SessionsOpen()) return 1;
    SetMibVersion(600);
    CSystem::InstallSystem(MakeObject<CSystem>());
    auto* manager = dynamic_cast<CConnectionManager*>(CSystem::GetSystem()->GetConnectionManager().get());
    if (manager == nullptr) return 1;

    std::vector<std::string> snmpwalk = k71q::testsupport::SnmpArgs("snmpwalk", "kestra", sim.SnmpPort());
    // Options must precede the agent argument, so they go in before the last element; the subtree
    // is then appended behind it.
    snmpwalk.insert(snmpwalk.end() - 1, {"-t", "5"});
    snmpwalk.push_back("1.3.6.1.4.1.1713.1.1.1.6.2.2");
    std::printf("%d connections, %d runs\n", connections, runs);
    std::printf("run  ours_ms  ours_requests  rows  snmpwalk_ms  snmpwalk_requests  lines  snmpwalk/ours\n");
    std::vector<double> ours, theirs;
    for (int run = 1; run <= runs; ++run) {
        // A fresh manager each run: the walk creates every row object.
        CSystem::InstallSystem(MakeObject<CSystem>());
        // The earlier pointer belongs to the system just replaced, so it is fetched again.
        manager = dynamic_cast<CConnectionManager*>(CSystem::GetSystem()->GetConnectionManager().get());
        sim.ClearLog();
        auto start = Clock::now();
        manager->Refresh();
        const double ourMs = Ms(Clock::now() - start);
        // Read after the clock has stopped, so the control round trip is not timed.
        const int ourRequests = std::atoi(sim.Control("count").c_str());
        const std::size_t rows = manager->RowCount();

        sim.ClearLog();
        start = Clock::now();
        k71q::testsupport::ToolResult walk = k71q::testsupport::RunTool(snmpwalk, std::chrono::minutes(5));
        // Includes starting the snmpwalk process and collecting its output.
        const double theirMs = Ms(Clock::now() - start);
        // snmpwalk asks for one variable per GETNEXT, so 1000 rows of 15 columns take about 15000
        // requests against roughly 1000 for the manager.
        const int theirRequests = std::atoi(sim.Control("count").c_str());
        const long lines = std::count(walk.out.begin(), walk.out.end(), '\n');
        // A walk that ended early would look fast, so it ends the benchmark before its times join
        // the samples.
        if (walk.exitCode != 0 || rows != static_cast<std::size_t>(connections)) {
            std::fprintf(stderr, "run %d failed: snmpwalk exit %d, %zu rows\n", run, walk.exitCode, rows);
            return 1;
        }
        ours.push_back(ourMs);
        theirs.push_back(theirMs);
        std::printf("%3d  %7.1f  %13d  %4zu  %11.1f  %17d  %5ld  %13.2f\n", run, ourMs, ourRequests, rows, theirMs,
                    theirRequests, lines, ourMs > 0 ? theirMs / ourMs : 0.0);
    }
    const double ourMedian = Median(ours), theirMedian = Median(theirs);
    // This is the ratio of the two medians, not the median of the ratios printed per run; above 1
    // the manager is faster.
    std::printf("median: ours %.1f ms, snmpwalk -v1 %.1f ms, snmpwalk/ours %.2f\n", ourMedian, theirMedian,
                ourMedian > 0 ? theirMedian / ourMedian : 0.0);
    CloseSessions();
    CSystem::InstallSystem(nullptr);
    sim.Stop();
    // The file goes first because rmdir removes only an empty directory.
    std::remove(scenario.c_str());
    ::rmdir(dir.c_str());
    return 0;
}
