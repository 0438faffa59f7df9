// Idle benchmark (not a test): the terminal on k71q-sim's full rack with ten
// object windows open and nothing to do, offscreen or on an X server
// (K71Q_DESKTOP_DISPLAY, as the desktop tests have it). Over the measuring
// time it prints the whole process's wake-ups per second (the voluntary and
// involuntary context switches of all its threads, those that ended too) and
// its CPU time, then each thread's share, so that what still wakes has a name.
// The peer in the same run is a bare thread that waits 10 ms per pass on an
// event, as the request loop used to when idle, measured the same way for as
// long.
//   usage: idle_bench [SECONDS]   (default 60)
#include <QtCore/QEventLoop>
#include <QtCore/QTimer>
#include <QtGui/QGuiApplication>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "node/Card.h"
#include "node/RequestTask.h"
#include "node/Shelf.h"
#include "node/SnmpThread.h"
#include "node/System.h"
#include "platform/sync/Sync.h"
#include "testsupport/qt/RunningTerminal.h"
#include "testsupport/qt/TerminalTestSupport.h"

using namespace k71q;

namespace {

struct Usage {
    long long switches = 0;  // voluntary + involuntary
    long long cpuNs = 0;     // user + system
};

// The whole process, threads that have ended included.
Usage ProcessUsage() {
    rusage ru{};
    ::getrusage(RUSAGE_SELF, &ru);
    timespec cpu{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
    return {ru.ru_nvcsw + ru.ru_nivcsw, cpu.tv_sec * 1000000000LL + cpu.tv_nsec};
}

struct TaskUsage {
    std::string name;
    Usage usage;
};

// One thread's counters from /proc: its status and its time on a CPU.
TaskUsage ThreadUsage(pid_t tid) {
    TaskUsage t;
    const std::string base = "/proc/self/task/" + std::to_string(tid);
    std::ifstream status(base + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("Name:")) t.name = line.substr(line.find_first_not_of(" \t", 5));
        if (line.starts_with("voluntary_ctxt_switches:")) t.usage.switches += std::atoll(line.c_str() + 24);
        if (line.starts_with("nonvoluntary_ctxt_switches:")) t.usage.switches += std::atoll(line.c_str() + 27);
    }
    std::ifstream schedstat(base + "/schedstat");
    schedstat >> t.usage.cpuNs;
    return t;
}

std::map<pid_t, TaskUsage> Threads() {
    std::map<pid_t, TaskUsage> threads;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        const pid_t tid = static_cast<pid_t>(std::atoi(entry.path().filename().c_str()));
        threads[tid] = ThreadUsage(tid);
    }
    return threads;
}

double PerSecond(long long count, double seconds) { return static_cast<double>(count) / seconds; }
double MsPerMinute(long long ns, double seconds) { return static_cast<double>(ns) / 1e6 * 60 / seconds; }

// Runs the GUI thread's event loop for seconds, as the idle terminal would.
void RunEventLoop(int seconds) {
    QEventLoop loop;
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
}

class IdleTerminal : public testsupport::RunningTerminal {
public:
    using RunningTerminal::frame;
    using RunningTerminal::sim;
};

}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;
    if (const char* display = std::getenv("K71Q_DESKTOP_DISPLAY")) {
        setenv("DISPLAY", display, 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
    } else if (std::getenv("K71Q_DESKTOP_WANTED")) {
        std::fprintf(stderr, "no X server for the desktop run (Xvfb or openbox is not installed)\n");
        return 2;
    }
    IdleTerminal terminal;
    std::string error;
    if (!terminal.StartNode({"default.scn", "../../node/tests/scenarios/full-rack.scn"}, error) ||
        !terminal.StartTerminal()) {
        std::fprintf(stderr, "the terminal did not start: %s\n", error.c_str());
        return 1;
    }
    // The node's window is open; nine more: the control shelf and its first cards.
    node::CSystem* system = node::CSystem::GetSystem();
    node::CShelf* shelf = system->GetControlShelf();
    int windows = 1;
    if (shelf && shell::OpenObjectWindow(*terminal.frame, node::ObjectRef(shelf))) ++windows;
    for (int position = 1; shelf && position <= 32 && windows < 10; ++position) {
        if (node::CCard* card = shelf->GetCard(position))
            if (shell::OpenObjectWindow(*terminal.frame, node::ObjectRef(card))) ++windows;
    }
    // Settled: every first read is done and the request thread has gone to sleep.
    const long long requestsBefore = std::atoll(terminal.sim.Command("count").c_str());
    if (!testsupport::SettleRequests(terminal.sim) ||
        !testsupport::WaitFor([] { return node::GetSnmpThread()->IdleUntil().has_value(); }, 60000)) {
        std::fprintf(stderr, "the request thread did not settle\n");
        return 1;
    }
    std::atomic<pid_t> requestTid{0};
    node::QueueRequestTask([&] { requestTid = static_cast<pid_t>(::syscall(SYS_gettid)); });
    testsupport::WaitFor([&] { return requestTid.load() != 0; }, 30000);
    const long long requestsSettled = std::atoll(terminal.sim.Command("count").c_str());

    const Usage process0 = ProcessUsage();
    const auto threads0 = Threads();
    const auto t0 = std::chrono::steady_clock::now();
    RunEventLoop(seconds);
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const Usage process1 = ProcessUsage();
    const auto threads1 = Threads();
    const long long requestsIdle = std::atoll(terminal.sim.Command("count").c_str()) - requestsSettled;

    // The peer: a 10 ms wait per pass on an event nobody signals.
    std::atomic<bool> stop{false};
    std::atomic<pid_t> peerTid{0};
    sync::Event never;
    std::thread peer([&] {
        peerTid = static_cast<pid_t>(::syscall(SYS_gettid));
        while (!stop.load()) never.Wait(10);
    });
    while (peerTid.load() == 0) std::this_thread::yield();
    const Usage peer0 = ThreadUsage(peerTid).usage;
    const auto p0 = std::chrono::steady_clock::now();
    RunEventLoop(seconds);
    const double peerElapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - p0).count();
    const Usage peer1 = ThreadUsage(peerTid).usage;
    stop = true;
    peer.join();

    const double wakes = PerSecond(process1.switches - process0.switches, elapsed);
    const double peerWakes = PerSecond(peer1.switches - peer0.switches, peerElapsed);
    const long long cpuNs = process1.cpuNs - process0.cpuNs;
    std::printf("%9s %8s %8s %9s %11s %10s %11s %9s %9s\n", "platform", "windows", "seconds", "wakes/s",
                "peer_wak/s", "ratio", "cpu_ms/min", "core_%", "requests");
    std::printf("%9s %8d %8.1f %9.2f %11.1f %10.4f %11.1f %9.3f %9lld\n",
                qPrintable(QGuiApplication::platformName()), windows, elapsed, wakes, peerWakes,
                peerWakes > 0 ? wakes / peerWakes : 0.0, MsPerMinute(cpuNs, elapsed),
                100 * static_cast<double>(cpuNs) / 1e9 / elapsed, requestsIdle);
    std::printf("wakes/s = the whole process's context switches per second while idle, every thread (goal: under 2)\n"
                "peer_wak/s = the same for a thread waiting 10 ms per pass, in the same run (its CPU: %.1f ms/min)\n"
                "cpu_ms/min, core_%% = the whole process's CPU time while idle (goal: under 0.1 %% of a core)\n"
                "requests = SNMP requests the node received while idle (%lld before settling)\n",
                MsPerMinute(peer1.cpuNs - peer0.cpuNs, peerElapsed), requestsSettled - requestsBefore);
    // Each thread that lived through the measuring time, busiest first.
    struct Row {
        pid_t tid;
        std::string name;
        Usage delta;
    };
    std::vector<Row> rows;
    for (const auto& [tid, after] : threads1) {
        auto before = threads0.find(tid);
        if (before == threads0.end()) continue;
        std::string name = after.name;
        if (tid == ::getpid()) name += " (GUI)";
        if (tid == requestTid) name += " (request)";
        rows.push_back({tid, name,
                        {after.usage.switches - before->second.usage.switches,
                         after.usage.cpuNs - before->second.usage.cpuNs}});
    }
    std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
        return a.delta.switches != b.delta.switches ? a.delta.switches > b.delta.switches
                                                    : a.delta.cpuNs > b.delta.cpuNs;
    });
    std::printf("per thread while idle (%zu threads):\n%9s %9s %11s  %s\n", rows.size(), "tid", "wakes/s",
                "cpu_ms/min", "name");
    for (const Row& r : rows)
        std::printf("%9d %9.2f %11.1f  %s\n", r.tid, PerSecond(r.delta.switches, elapsed),
                    MsPerMinute(r.delta.cpuNs, elapsed), r.name.c_str());
    testsupport::BoxRecorder boxes;  // the save question at the end
    boxes.Answer(shell::kIdNo);
    terminal.StopTerminal();
    testsupport::TestApp::Destroy();
    return 0;
}
