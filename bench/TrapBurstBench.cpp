// Trap-burst benchmark (not a test): a sender thread writes SNMPv1 trap
// datagrams from 127.0.0.1, the node's address, to the terminal's trap thread
// while the Event Viewer is open. A 2 ms timer on the GUI thread measures the
// longest gap in which the GUI thread did not get round to it (the longest
// stall); printed beside the burst's own length, the traps the kernel dropped
// at the trap socket (the drops column of /proc/net/udp) and the cost of one
// full rebuild of the list, measured in the same run.
//   usage: trapburst_bench [COUNT RATE_PER_S]...   (rate 0: as fast as one socket sends)
#include <QtCore/QElapsedTimer>
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QTreeWidget>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "node/SnmpRequests.h"
#include "node/TrapThread.h"
#include "node/UiHost.h"
#include "platform/net/Socket.h"
#include "platform/snmp/Ber.h"
#include "shell/EventViewer.h"
#include "TrapViewer.h"

using namespace k71q;
using Clock = std::chrono::steady_clock;

namespace {

struct Result {
    int sent = 0;
    std::uint64_t kernelDrops = 0;
    double burstMs = 0;
    double drainMs = 0;
    double longestStallMs = 0;
    int rebuilds = 0;
};

// A COLTF trap whose connection id numbers it: the list's top row says which
// trap the viewer shows last ("ConnId<n>").
std::vector<std::uint8_t> TrapDatagram(int n) {
    snmp::Message message;
    message.community = "public";
    snmp::TrapPdu trap{{1, 3, 6, 1, 4, 1, 1713}, {{127, 0, 0, 1}}, 6, 15, 100, {}};
    const int values[] = {0, 0, 0, 0, 0, 0, n};
    for (std::uint32_t i = 0; i < 7; ++i)
        trap.bindings.emplace_back(snmp::Oid{1, 3, 6, 1, 4, 1, 1713, 1, 2, 3, i + 1}, snmp::Integer{values[i]});
    message.pdu = std::move(trap);
    return snmp::EncodeMessage(message);
}

// The drops column of the UDP socket bound to port, from /proc/net/udp.
std::uint64_t KernelDrops(std::uint16_t port) {
    std::ifstream table("/proc/net/udp");
    std::string line;
    char wanted[8];
    std::snprintf(wanted, sizeof wanted, ":%04X", port);
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, field;
        fields >> slot >> local;
        if (!local.ends_with(wanted)) continue;
        while (fields >> field) {
        }
        return std::strtoull(field.c_str(), nullptr, 10);  // the last column
    }
    return 0;
}

Result RunBurst(node::CTrapThread& traps, shell::CEventViewerDlg& viewer, int count, int rate) {
    Result r;
    const int rebuildsBefore = viewer.RebuildCount();
    const std::uint64_t dropsBefore = KernelDrops(traps.Port());
    std::vector<std::vector<std::uint8_t>> datagrams;
    for (int i = 0; i < count; ++i) datagrams.push_back(TrapDatagram(i));
    std::error_code ec;
    auto socket = net::UdpSocket::Bind({net::kLoopbackAddress, 0}, ec);
    if (!socket) {
        std::fprintf(stderr, "no sending socket: %s\n", ec.message().c_str());
        std::exit(1);
    }
    const net::Endpoint to{net::kLoopbackAddress, traps.Port()};
    std::atomic<bool> sent{false};
    std::atomic<int> sentCount{0};
    Clock::time_point start = Clock::now();
    Clock::time_point sendEnd = start;
    std::thread sender([&] {
        // Paced in 1 ms slices: each slice sends what the rate allows by then.
        int next = 0;
        for (long slice = 1; next < count; ++slice) {
            const int until = rate > 0 ? static_cast<int>(std::min<long long>(count, 1LL * rate * slice / 1000)) : count;
            for (; next < until; ++next) {
                std::error_code sendError;
                if (socket->SendTo(datagrams[static_cast<std::size_t>(next)], to, sendError)) sentCount.fetch_add(1);
            }
            if (rate > 0) std::this_thread::sleep_until(start + std::chrono::milliseconds(slice));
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
    r.kernelDrops = KernelDrops(traps.Port()) - dropsBefore;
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
    if (runs.empty()) runs = {{10000, 0}, {50000, 10000}};

    // The node's address: traps are taken only from it.
    bench::TrapViewer setup("127.0.0.1");
    node::CTrapThread* traps = setup.Traps();
    shell::CEventViewerDlg* viewer = setup.Viewer();
    if (!traps) return 1;

    std::printf("%7s %6s %9s %9s %7s %9s %9s %9s %11s %12s\n", "traps", "rate/s", "burst_ms", "drain_ms", "drops",
                "stall_ms", "idle_ms", "rebuilds", "rebuild_ms", "stall/burst");
    for (auto [count, rate] : runs) {
        Result r = RunBurst(*traps, *viewer, count, rate);
        // One full rebuild of the list as it now stands, timed in the same run.
        QElapsedTimer t;
        t.start();
        constexpr int kRebuilds = 20;
        for (int i = 0; i < kRebuilds; ++i) viewer->Rebuild();
        const double rebuildMs = static_cast<double>(t.nsecsElapsed()) / 1e6 / kRebuilds;
        const double idleMs = IdleStallMs(r.drainMs);
        std::printf("%7d %6s %9.0f %9.0f %7llu %9.1f %9.1f %9d %11.2f %12.4f\n", r.sent,
                    rate ? std::to_string(rate).c_str() : "max", r.burstMs, r.drainMs,
                    static_cast<unsigned long long>(r.kernelDrops), r.longestStallMs, idleMs, r.rebuilds, rebuildMs,
                    r.burstMs > 0 ? r.longestStallMs / r.burstMs : 0.0);
    }
    std::printf("drops = traps the kernel dropped at the trap socket during the run (goal: 0)\n"
                "stall_ms = the longest time the GUI thread was busy during the burst (goal: under 100 ms)\n"
                "idle_ms = the same measure with no traps for as long, in the same run (the machine's own noise)\n"
                "rebuild_ms = one rebuild of the %d rows shown, in the same run\n",
                viewer->List()->topLevelItemCount());
    return 0;
}
