// Show Connections on a 1,000-connection table (not a test): the Connections
// list from its opening to a filled list (the table's walk, then one GET of
// each row's end-A link for the PRI column, all on the request thread),
// against snmpwalk -v1 of the same two subtrees (the connection rows and the
// links' class-of-service column) on one k71q-sim in the same run. Prints
// times, request counts and their ratios; absolute times mean little alone.
//
// usage: show_connections_bench [runs] [connections]
#include <unistd.h>

#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QPushButton>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "node/Connection.h"
#include "node/SnmpRequests.h"
#include "node/SnmpThread.h"
#include "node/System.h"
#include "shell/ConnectionListDlg.h"
#include "bench/BenchStats.h"
#include "testsupport/Process.h"
#include "testsupport/SimProcess.h"

using namespace k71q;
using k71q::bench::Clock;
using k71q::bench::Median;
using k71q::bench::Ms;

namespace {

// Connections on LCS1 slot 1 ports 1 and 2, each with its end-A link (class 1, 3 or 6).
bool WriteScenario(const std::string& path, int connections) {
    // A file that can't be opened puts the stream in a failed state. The writes below then do
    // nothing, and the function returns false.
    std::ofstream out(path);
    // One above the highest id written below, since ids run from 1 to connections.
    out << "E1.6.2.1.0 INTEGER " << connections + 1 << "\n";
    out << "E1.6.2.3.0 INTEGER " << connections << " read-only\n";
    const int classes[3] = {1, 3, 6};
    for (int id = 1; id <= connections; ++id) {
        // Odd ids go to 1012 and even ids to 1011. The vci differs for each id (id 1 gets 33, id
        // 1000 gets 1032), so no two links share an index.
        const int ifIndex = 1011 + (id % 2), vci = 32 + id;
        // Columns 2 to 4 (ifIndex, 0, vci) are the same three numbers that index the link written
        // below. That is what ties a connection row to its end-A link.
        const int row[15] = {id, ifIndex, 0, vci, 211, 1, vci, 1, 2, 0, 1, 1, 0, 1, 1};
        for (int column = 1; column <= 15; ++column)
            out << "E1.6.2.2.1." << column << '.' << id << " INTEGER " << row[column - 1] << "\n";
        // Column 6 is the class: id 1 gets 3, id 2 gets 6, id 3 gets 1. Column 11 points back to
        // the connection's id.
        const int link[13] = {0, vci, 1, 1, 2, classes[id % 3], 1, 0, 2, 0, id, 0, 1};
        for (int column = 1; column <= 13; ++column)
            out << "E1.5.2.1.1." << column << '.' << ifIndex << ".0." << vci << " INTEGER " << link[column - 1] << "\n";
    }
    return static_cast<bool>(out);
}

// Callers clear the sim's log before each measured stretch, so that the count covers that stretch
// alone.
int Requests(testsupport::SimProcess& sim) { return std::atoi(sim.Control("count").c_str()); }

}  // namespace

int main(int argc, char** argv) {
    // Must come before QApplication is constructed, which picks the platform plugin. A platform
    // already chosen in the environment is kept.
    if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const int connections = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1000;
    const std::string dir = testsupport::MakeTempDir("showconn");
    if (dir.empty()) return 1;
    const std::string scenario = dir + "/connections.scn";
    if (!WriteScenario(scenario, connections)) return 1;

    testsupport::SimProcess sim;
    std::string error;
    if (!sim.Start({"--scenario", testsupport::ScenarioDir() + "default.scn", "--scenario", scenario}, error)) {
        std::fprintf(stderr, "k71q-sim: %s\n", error.c_str());
        return 1;
    }
    node::RequestSettings settings;
    settings.agentPort = static_cast<std::uint16_t>(sim.SnmpPort());
    settings.retryCount = 0;
    settings.pollingIntervalSeconds = 0;
    node::SetRequestSettings(settings);
    node::OpenSessions("127.0.0.1", 5, 0);
    if (!node::SessionsOpen()) return 1;
    // The rack's first load, so the line cards and their ports are known.
    node::CSystem::InstallSystem(node::MakeObject<node::CSystem>());
    node::CSystem::GetSystem()->Refresh();
    // The first load ran on this thread over these sessions. They are closed before the request
    // thread takes over the traffic.
    node::CloseSessions();
    node::StartSnmpThread("127.0.0.1", 5);
    shell::RegisterConnectionListDialog(nullptr);
    auto* manager = dynamic_cast<node::CConnectionManager*>(node::CSystem::GetSystem()->GetConnectionManager().get());
    if (!manager) return 1;

    std::vector<std::string> walkRows = testsupport::SnmpArgs("snmpwalk", "kestra", sim.SnmpPort());
    // The last argument is the agent, and snmpwalk wants its options ahead of it. The OIDs are
    // appended after it below.
    walkRows.insert(walkRows.end() - 1, {"-t", "5"});
    // Copied before an OID is added, so both walks share the same options and differ just in their
    // subtree.
    std::vector<std::string> walkLinks = walkRows;
    walkRows.push_back("1.3.6.1.4.1.1713.1.1.1.6.2.2");
    // The final 6 is the link column that WriteScenario fills from classes.
    walkLinks.push_back("1.3.6.1.4.1.1713.1.1.1.5.2.1.1.6");

    std::printf("%d connections, %d runs (run 1 opens the list, later runs press Refresh)\n", connections, runs);
    std::printf("run  ours_ms  ours_requests  rows  snmpwalk_ms  snmpwalk_requests  ours/snmpwalk_ms  ours/snmpwalk_requests\n");
    std::vector<double> ours, theirs;
    bool failed = false;
    int run = 0;
    Clock::time_point start;
    // Watches the open list: a run ends when every row is in with its PRI read.
    QTimer watch;
    // A finished list is noticed at the next tick, so ours_ms can include about 2 ms of waiting.
    watch.setInterval(2);
    // Runs on the GUI thread inside the modal dialog's own event loop, while main is still waiting
    // in OpenDialog. It measures the peer, starts the next run and finally closes the dialog.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        // Null until the list is the active modal window; such ticks count as not finished yet.
        auto* d = qobject_cast<shell::CConnectionListDlg*>(QApplication::activeModalWidget());
        if (!d || d->IsRefreshing() || d->List()->topLevelItemCount() != connections) {
            // The limit counts from the start of the current run, not of the whole bench.
            if (Clock::now() - start > std::chrono::minutes(5)) {
                failed = true;
                if (d) d->done(QDialog::Rejected);
            }
            return;
        }
        // One row still showing the placeholder means its link has not been read, so the check
        // waits for the next tick.
        for (int i = 0; i < connections; ++i)
            if (d->List()->topLevelItem(i)->text(1) == "---") return;
        // The clock is read before the count is asked for, so the control exchange is not part of
        // our time.
        const double ourMs = Ms(Clock::now() - start);
        const int ourRequests = Requests(sim);
        sim.ClearLog();
        const Clock::time_point peerStart = Clock::now();
        testsupport::ToolResult rows = testsupport::RunTool(walkRows, std::chrono::minutes(5));
        testsupport::ToolResult links = testsupport::RunTool(walkLinks, std::chrono::minutes(5));
        // Covers both walks one after the other, including the start of two processes.
        const double theirMs = Ms(Clock::now() - peerStart);
        const int theirRequests = Requests(sim);
        if (rows.exitCode != 0 || links.exitCode != 0) {
            std::fprintf(stderr, "snmpwalk failed\n");
            failed = true;
            d->done(QDialog::Rejected);
            return;
        }
        ours.push_back(ourMs);
        theirs.push_back(theirMs);
        std::printf("%3d  %7.1f  %13d  %4d  %11.1f  %17d  %16.2f  %22.2f\n", run, ourMs, ourRequests, connections,
                    theirMs, theirRequests, theirMs > 0 ? ourMs / theirMs : 0.0,
                    theirRequests > 0 ? static_cast<double>(ourRequests) / theirRequests : 0.0);
        std::fflush(stdout);
        // With 3 runs, the third leaves run at 4 and the dialog closes; before that, the next run
        // begins below.
        if (++run > runs) {
            d->done(QDialog::Accepted);
            return;
        }
        // Log first, then clock, then click: neither snmpwalk's requests nor the clearing counts
        // towards the next run.
        sim.ClearLog();
        start = Clock::now();
        d->RefreshButton()->click();
    });
    run = 1;
    sim.ClearLog();
    start = Clock::now();
    // The timer has to be running already, because OpenDialog returns after the dialog has closed.
    // Starting the clock here makes run 1 include building the dialog.
    watch.start();
    manager->OpenDialog(winmsg::kNoWindow);
    watch.stop();

    // No median is printed after a failure, or if the dialog was closed before a run finished.
    if (!failed && !ours.empty()) {
        const double ourMedian = Median(ours), theirMedian = Median(theirs);
        std::printf("median: ours %.1f ms, snmpwalk -v1 %.1f ms, ours/snmpwalk %.2f\n", ourMedian, theirMedian,
                    theirMedian > 0 ? ourMedian / theirMedian : 0.0);
    }
    // The request thread stops before the system object it works for is dropped, and the sim goes
    // last.
    node::StopSnmpThread();
    node::CSystem::InstallSystem(nullptr);
    sim.Stop();
    // The file goes first because rmdir removes only an empty directory.
    std::remove(scenario.c_str());
    ::rmdir(dir.c_str());
    return failed ? 1 : 0;
}
