// Idle benchmark (not a test): the terminal on k71q-sim's full rack with ten
// object windows open and nothing to do. Over the measuring time it prints
// the request thread's voluntary context switches per second (its task's
// status in /proc) and the process's CPU time per minute. The peer in the same
// run is a bare thread that waits 10 ms per pass on an event, as the request
// loop used to when idle, measured the same way for as long.
//   usage: idle_bench [SECONDS]   (default 60)
#include <QtCore/QEventLoop>
#include <QtCore/QTimer>

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>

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

struct TaskSample {
    long long voluntarySwitches = 0;
    long long cpuTicks = 0;  // user + system
};

// One task's counters, or the whole process's CPU with tid 0.
TaskSample Sample(pid_t tid) {
    TaskSample s;
    const std::string base = tid ? "/proc/self/task/" + std::to_string(tid) : std::string("/proc/self");
    std::ifstream status(base + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("voluntary_ctxt_switches:")) s.voluntarySwitches = std::atoll(line.c_str() + 24);
    }
    std::ifstream stat(base + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // Fields after the command's closing parenthesis; utime and stime are the 14th and 15th.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14 || i == 15) s.cpuTicks += std::atoll(field.c_str());
    }
    return s;
}

// Every task of the process by id: where the process's time goes.
std::map<pid_t, TaskSample> SampleTasks() {
    std::map<pid_t, TaskSample> tasks;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        const pid_t tid = static_cast<pid_t>(std::atoi(entry.path().filename().c_str()));
        tasks[tid] = Sample(tid);
    }
    return tasks;
}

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

    const TaskSample thread0 = Sample(requestTid), process0 = Sample(0);
    const auto tasks0 = SampleTasks();
    const auto t0 = std::chrono::steady_clock::now();
    RunEventLoop(seconds);
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const TaskSample thread1 = Sample(requestTid), process1 = Sample(0);
    const auto tasks1 = SampleTasks();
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
    const TaskSample peer0 = Sample(peerTid);
    const auto p0 = std::chrono::steady_clock::now();
    RunEventLoop(seconds);
    const double peerElapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - p0).count();
    const TaskSample peer1 = Sample(peerTid);
    stop = true;
    peer.join();

    const double tick = static_cast<double>(::sysconf(_SC_CLK_TCK));
    const double wakes = static_cast<double>(thread1.voluntarySwitches - thread0.voluntarySwitches) / elapsed;
    const double peerWakes = static_cast<double>(peer1.voluntarySwitches - peer0.voluntarySwitches) / peerElapsed;
    const double cpuSeconds = static_cast<double>(process1.cpuTicks - process0.cpuTicks) / tick;
    const double peerCpuSeconds = static_cast<double>(peer1.cpuTicks - peer0.cpuTicks) / tick;
    std::printf("%8s %8s %9s %11s %10s %11s %9s %9s\n", "windows", "seconds", "wakes/s", "peer_wak/s", "ratio",
                "cpu_ms/min", "core_%", "requests");
    std::printf("%8d %8.1f %9.2f %11.1f %10.4f %11.1f %9.3f %9lld\n", windows, elapsed, wakes, peerWakes,
                peerWakes > 0 ? wakes / peerWakes : 0.0, cpuSeconds * 1000 * 60 / elapsed,
                100 * cpuSeconds / elapsed, requestsIdle);
    std::printf("wakes/s = the request thread's voluntary context switches per second while idle (goal: under 2)\n"
                "peer_wak/s = the same for a thread waiting 10 ms per pass, in the same run (its CPU: %.1f ms/min)\n"
                "cpu_ms/min, core_%% = the whole process's CPU time while idle (goal: under 0.1 %% of a core)\n"
                "requests = SNMP requests the node received while idle (%lld before settling)\n",
                peerCpuSeconds * 1000 * 60 / peerElapsed, requestsSettled - requestsBefore);
    std::printf("per task while idle (tid: wakes/s, cpu_ms/min):");
    for (const auto& [tid, after] : tasks1) {
        auto before = tasks0.find(tid);
        if (before == tasks0.end()) continue;
        std::printf(" %s%d: %.2f, %.1f;", tid == ::getpid() ? "GUI " : tid == requestTid ? "request " : "", tid,
                    static_cast<double>(after.voluntarySwitches - before->second.voluntarySwitches) / elapsed,
                    static_cast<double>(after.cpuTicks - before->second.cpuTicks) / tick * 1000 * 60 / elapsed);
    }
    std::printf("\n");
    testsupport::BoxRecorder boxes;  // the save question at the end
    boxes.Answer(shell::kIdNo);
    terminal.StopTerminal();
    testsupport::TestApp::Destroy();
    return 0;
}
