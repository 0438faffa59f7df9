// Trap-burst benchmark (not a test): k71q-sim sends a burst of traps to the
// terminal's trap thread while the Event Viewer is open. A 2 ms timer on the
// GUI thread measures the longest gap in which the GUI thread did not get
// round to it (the longest stall); printed beside the burst's own length and
// the cost of one full rebuild of the list, measured in the same run.
//   usage: trapburst_bench [COUNT RATE_PER_S]...   (rate 0: as fast as the node sends)
#include <QtCore/QElapsedTimer>
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QTreeWidget>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "node/SnmpRequests.h"
#include "node/TrapThread.h"
#include "node/UiHost.h"
#include "shell/EventViewer.h"
#include "testsupport/SimProcess.h"

using namespace k71q;
using Clock = std::chrono::steady_clock;

namespace {

class ViewerHost final : public node::DialogHost {
public:
    winmsg::WindowHandle OpenEventViewer(node::CTrapThread&) override { return shell::OpenEventViewerWindow(nullptr); }
    void ShowMessage(std::string_view) override {}
};

struct Result {
    int sent = 0;
    double burstMs = 0;
    double drainMs = 0;
    double longestStallMs = 0;
    int rebuilds = 0;
};

// A COLTF trap whose connection id numbers it: the list's top row says which
// trap the viewer shows last ("ConnId<n>").
std::string TrapLine(std::uint16_t port, int n) {
    std::string line = "trap " + std::to_string(port) + " 1.3.6.1.4.1.1713 6 15 100";
    const int values[] = {0, 0, 0, 0, 0, 0, n};
    for (int i = 0; i < 7; ++i)
        line += " 1.3.6.1.4.1.1713.1.2.3." + std::to_string(i + 1) + " INTEGER " + std::to_string(values[i]);
    return line;
}

Result RunBurst(testsupport::SimProcess& sim, node::CTrapThread& traps, shell::CEventViewerDlg& viewer, int count,
                int rate) {
    Result r;
    const int rebuildsBefore = viewer.RebuildCount();
    std::atomic<bool> sent{false};
    std::atomic<int> sentCount{0};
    Clock::time_point start = Clock::now();
    Clock::time_point sendEnd = start;
    std::thread sender([&] {
        for (int i = 0; i < count; ++i) {
            if (rate > 0) std::this_thread::sleep_until(start + std::chrono::microseconds(1000000LL * i / rate));
            if (sim.Command(TrapLine(traps.Port(), i)).empty()) sentCount.fetch_add(1);
        }
        sendEnd = Clock::now();
        sent = true;
    });

    QEventLoop loop;
    QElapsedTimer sinceTick;
    sinceTick.start();
    qint64 longest = 0;
    QString lastTop;
    Clock::time_point lastChange = Clock::now();
    const QString finalTop = "ConnId" + QString::number(count - 1);
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(2);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        longest = std::max(longest, sinceTick.nsecsElapsed());
        sinceTick.restart();
        QTreeWidgetItem* top = viewer.List()->topLevelItem(0);
        QString now = top ? top->text(4) : QString();
        if (now != lastTop) {
            lastTop = now;
            lastChange = Clock::now();
        }
        // Done when the last trap is on top, or (a trap lost on the way) when
        // the list has not changed for a while after the last was sent.
        if (sent && (now == finalTop || Clock::now() - lastChange > std::chrono::seconds(2))) loop.quit();
        if (Clock::now() - start > std::chrono::minutes(5)) loop.quit();
    });
    tick.start();
    loop.exec();
    tick.stop();
    sender.join();
    r.sent = sentCount;
    r.burstMs = std::chrono::duration<double, std::milli>(sendEnd - start).count();
    r.drainMs = std::chrono::duration<double, std::milli>(lastChange - start).count();
    // The gap between two ticks, less the tick's own interval.
    r.longestStallMs = std::max(0.0, static_cast<double>(longest) / 1e6 - 2.0);
    r.rebuilds = viewer.RebuildCount() - rebuildsBefore;
    return r;
}

// The same timer with no traps, for as long as the burst took: what the
// machine's own load costs the GUI thread in this run.
double IdleStallMs(double durationMs) {
    QEventLoop loop;
    QElapsedTimer sinceTick, total;
    sinceTick.start();
    total.start();
    qint64 longest = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(2);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        longest = std::max(longest, sinceTick.nsecsElapsed());
        sinceTick.restart();
        if (static_cast<double>(total.elapsed()) >= durationMs) loop.quit();
    });
    tick.start();
    loop.exec();
    return std::max(0.0, static_cast<double>(longest) / 1e6 - 2.0);
}

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    std::vector<std::pair<int, int>> runs;
    for (int i = 1; i + 1 < argc; i += 2) runs.emplace_back(std::atoi(argv[i]), std::atoi(argv[i + 1]));
    if (runs.empty()) runs = {{10000, 0}, {7500, 1500}};

    testsupport::SimProcess sim;
    std::string error;
    if (!sim.Start({}, error)) {
        std::fprintf(stderr, "k71q-sim did not start: %s\n", error.c_str());
        return 1;
    }
    node::SetDialogHost(std::make_shared<ViewerHost>());
    node::RequestSettings settings;
    settings.agentPort = static_cast<std::uint16_t>(sim.SnmpPort());
    node::SetRequestSettings(settings);
    node::OpenSessions("127.0.0.1", 1, 0);
    node::TrapThreadConfig config;
    config.bindAddress = 0x7F000001;
    config.port = 0;
    node::CTrapThread* traps = node::StartTrapThread(config);
    if (!traps || traps->Port() == 0) {
        std::fprintf(stderr, "the trap thread did not start\n");
        return 1;
    }
    traps->OpenEventViewer();
    shell::CEventViewerDlg* viewer = shell::CurrentEventViewer();
    if (!viewer) {
        std::fprintf(stderr, "no Event Viewer\n");
        return 1;
    }

    std::printf("%7s %6s %9s %9s %9s %9s %9s %11s %12s\n", "traps", "rate/s", "burst_ms", "drain_ms", "stall_ms",
                "idle_ms", "rebuilds", "rebuild_ms", "stall/burst");
    for (auto [count, rate] : runs) {
        Result r = RunBurst(sim, *traps, *viewer, count, rate);
        // One full rebuild of the list as it now stands, timed in the same run.
        QElapsedTimer t;
        t.start();
        constexpr int kRebuilds = 20;
        for (int i = 0; i < kRebuilds; ++i) viewer->Rebuild();
        const double rebuildMs = static_cast<double>(t.nsecsElapsed()) / 1e6 / kRebuilds;
        const double idleMs = IdleStallMs(r.drainMs);
        std::printf("%7d %6s %9.0f %9.0f %9.1f %9.1f %9d %11.2f %12.4f\n", r.sent,
                    rate ? std::to_string(rate).c_str() : "max", r.burstMs, r.drainMs, r.longestStallMs, idleMs,
                    r.rebuilds, rebuildMs, r.burstMs > 0 ? r.longestStallMs / r.burstMs : 0.0);
    }
    std::printf("stall_ms = the longest time the GUI thread was busy during the burst (goal: under 100 ms)\n"
                "idle_ms = the same measure with no traps for as long, in the same run (the machine's own noise)\n"
                "rebuild_ms = one rebuild of the %d rows shown, in the same run\n",
                viewer->List()->topLevelItemCount());
    shell::DestroyEventViewer();
    node::StopTrapThread();
    node::CloseSessions();
    node::SetDialogHost(nullptr);
    sim.Stop();
    return 0;
}
