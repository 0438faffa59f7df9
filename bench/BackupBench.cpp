// Backup benchmarks against a running k71q-sim (K71Q_PORTS names its SNMP port).
//
//   backup_bench ADDRESS FILE CONTROL_SOCKET
//     one full backup through the ZTBckRst export; the node's request count
//     (from its control socket) gives the backup's time per request, beside
//     one GETNEXT round trip of our own SNMP session over the same roots in
//     the same run. Prints "backup_ms .. requests .. per_request_us ..
//     getnext_us .. ratio ..", then the same per request in CPU time of the
//     backup's worker thread and of the walking thread ("cpu_ratio ..").
//   backup_bench --once ADDRESS FILE LOG
//     one backup through the export and nothing else, its log at LOG;
//     prints "backup_ms .. result ..". bench/run-backup-bench times with it
//     the copy over an earlier backup in a read-only folder beside a backup
//     that replaces the same earlier file in a writable one.
//   backup_bench --cancel ADDRESS FILE DELAY_MS
//     a backup of a node that never answers, cancelled DELAY_MS after it
//     started; prints "cancel_to_final_ms ..".
//   backup_bench --terminal backup|restore ADDRESS FILE CONTROL_SOCKET ROUNDS TRAPS_PER_S
//     the same job through the terminal's progress dialog and through the
//     export alone (the peer), in turns, with the Event Viewer open; each
//     round once quiet and once while the node's control socket makes it send
//     TRAPS_PER_S traps to the terminal's trap port. Prints one line per run
//     and the medians of terminal / export; under each run, the CPU time it
//     took of the GUI thread, the trap thread, the rest of this process (the
//     job's worker among them), the flood's sender and the node (K71Q_SIM_PID).
#include <poll.h>
#include <time.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "Mibwire.h"
#include "ZTBckRst.h"
#include "platform/snmp/Session.h"

#ifdef K71Q_BENCH_TERMINAL
#include <QtWidgets/QApplication>

#include <algorithm>
#include <memory>
#include <vector>

#include "TrapViewer.h"
#include "shell/BackupRestore.h"
#endif

namespace {

using Clock = std::chrono::steady_clock;

// CPU time of the calling thread: less disturbed by other load than wall time.
double ThreadCpuMicros() {
    timespec ts {};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e6 + static_cast<double>(ts.tv_nsec) / 1e3;
}

struct Wait {
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
    int32_t result = -1;
    std::atomic<bool> cancel {false};
    Clock::time_point finished;
    double cpuMicros = 0;  // the worker thread's CPU time at the final record
};

int OnStatus(const StatusRecord* record, intptr_t userData) {
    auto* wait = reinterpret_cast<Wait*>(userData);
    if (record->code & ZT_SR_FINISHED) {
        std::lock_guard<std::mutex> lock(wait->mutex);
        wait->finished = Clock::now();
        wait->cpuMicros = ThreadCpuMicros();
        wait->done = true;
        wait->result = record->parameter;
        wait->cv.notify_all();
    }
    if (wait->cancel) return ZT_IDCANCEL;
    return (record->code & ZT_SR_YESNO) ? ZT_IDNO : ZT_IDOK;
}

void FillJob(BackupJob& job, Wait& wait, const char* address, const char* file) {
    job = BackupJob {};
    job.size = sizeof job;
    std::snprintf(job.nodeAddress, sizeof job.nodeAddress, "%s", address);
    std::snprintf(job.backupFile, sizeof job.backupFile, "%s", file);
    std::snprintf(job.logFile, sizeof job.logFile, "%s.log", file);
    job.callback = &OnStatus;
    job.userData = reinterpret_cast<intptr_t>(&wait);
}

// One line to the node's control socket; the reply up to its "ok" line.
std::string Control(const std::string& path, const std::string& line) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return {};
    sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    std::string reply;
    const std::string out = line + "\n";
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        ::send(fd, out.data(), out.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(out.size())) {
        while (reply.size() < 3 || (reply.compare(reply.size() - 3, 3, "ok\n") != 0 && reply.rfind("error") == std::string::npos)) {
            pollfd p {fd, POLLIN, 0};
            if (::poll(&p, 1, 10000) <= 0) break;
            char buffer[4096];
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            reply.append(buffer, static_cast<size_t>(n));
        }
    }
    ::close(fd);
    return reply;
}

// Mean time of one GETNEXT round trip of our own session, walking the backup's roots.
double GetNextMicros(const std::string& address, long& requests, double& cpuMicros) {
    k71q::snmp::SessionConfig config;
    config.address = address;
    config.community = "kestra";
    config.timeout = std::chrono::milliseconds(10000);
    config.retries = 3;
    int error = 0;
    auto session = k71q::snmp::Session::Open(config, error);
    if (!session) return -1;
    const k71q::snmp::Oid e1 {1, 3, 6, 1, 4, 1, 1713, 1, 1, 1};
    std::vector<k71q::snmp::Oid> roots;
    for (uint32_t t : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 10u, 11u}) {
        roots.push_back(e1);
        roots.back().push_back(t);
    }
    roots.push_back({1, 3, 6, 1, 4, 1, 1713, 1, 1, 2});
    requests = 0;
    const double cpuStart = ThreadCpuMicros();
    const auto start = Clock::now();
    for (const auto& root : roots) {
        k71q::snmp::Oid next = root;
        for (;;) {
            ++requests;
            auto result = session->Request(k71q::snmp::PduType::GetNext, {k71q::snmp::VarBind {next, k71q::snmp::Null {}}});
            if (!result.answered || result.errorStatus != 0 || result.bindings.size() != 1) break;
            const auto& name = result.bindings[0].name;
            if (name.size() < root.size() || !std::equal(root.begin(), root.end(), name.begin())) break;
            next = name;
        }
    }
    const auto us = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
    cpuMicros = (ThreadCpuMicros() - cpuStart) / static_cast<double>(requests);
    return us / static_cast<double>(requests);
}

// The same walk through Mibwire's exports, as the backup sends it.
double MibwireMicros(const std::string& address, long& requests, double& cpuMicros) {
    const uint32_t session = SNMPStartSession(address.c_str(), "kestra", 5000, 3);
    std::vector<std::vector<uint32_t>> roots;
    for (uint32_t t : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 10u, 11u}) roots.push_back({1, 3, 6, 1, 4, 1, 1713, 1, 1, 1, t});
    roots.push_back({1, 3, 6, 1, 4, 1, 1713, 1, 1, 2});
    requests = 0;
    const double cpuStart = ThreadCpuMicros();
    const auto start = Clock::now();
    for (const auto& root : roots) {
        std::vector<uint32_t> next = root;
        for (;;) {
            ++requests;
            MibwireVarBindList list {};
            list.list = static_cast<MibwireVarBind*>(SNMPAlloc(sizeof(MibwireVarBind)));
            list.len = 1;
            MibwireOid oid {static_cast<uint32_t>(next.size()), next.data()};
            SNMPCopyOid(&list.list[0].name, &oid);
            list.list[0].value.asnType = MIBWIRE_ASN_NULL;
            const bool ok = SNMPGetNextObject(session, &list) != 0 && list.len == 1;
            if (ok) next.assign(list.list[0].name.ids, list.list[0].name.ids + list.list[0].name.idLength);
            SNMPFreeVarBindList(&list);
            if (!ok || next.size() < root.size() || !std::equal(root.begin(), root.end(), next.begin())) break;
        }
    }
    SNMPEndSession(session);
    cpuMicros = (ThreadCpuMicros() - cpuStart) / static_cast<double>(requests);
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / static_cast<double>(requests);
}

int RunBackup(const char* address, const char* file, const std::string& control) {
    if (Control(control, "clear-log").find("ok") == std::string::npos) {
        std::fprintf(stderr, "no control socket at %s\n", control.c_str());
        return 1;
    }
    Wait wait;
    BackupJob job;
    FillJob(job, wait, address, file);
    const auto start = Clock::now();
    if (BackupZentrel(&job) != 1) return 1;
    {
        std::unique_lock<std::mutex> lock(wait.mutex);
        if (!wait.cv.wait_for(lock, std::chrono::minutes(10), [&] { return wait.done; })) return 1;
    }
    const double ms = std::chrono::duration<double, std::milli>(wait.finished - start).count();
    const long requests = std::atol(Control(control, "count").c_str());
    std::ifstream in(file);
    long entries = -1;
    in >> entries;
    long walked = 0;
    double getnextCpu = 0;
    const double getnext = GetNextMicros(address, walked, getnextCpu);
    long viaMibwire = 0;
    double mibwireCpu = 0;
    const double mibwire = MibwireMicros(address, viaMibwire, mibwireCpu);
    const double perRequest = requests > 0 ? ms * 1000.0 / static_cast<double>(requests) : -1;
    const double cpuPerRequest = requests > 0 ? wait.cpuMicros / static_cast<double>(requests) : -1;
    std::printf("backup_ms %.0f entries %ld result %d requests %ld per_request_us %.1f getnext_us %.1f (%ld requests) "
                "ratio %.2f; mibwire_getnext_us %.1f; cpu per request: backup_cpu_us %.1f getnext_cpu_us %.1f "
                "mibwire_cpu_us %.1f cpu_ratio %.2f\n",
                ms, entries, static_cast<int>(wait.result), requests, perRequest, getnext, walked, perRequest / getnext,
                mibwire, cpuPerRequest, getnextCpu, mibwireCpu, cpuPerRequest / getnextCpu);
    return wait.result == 0 ? 0 : 1;
}

int RunOnce(const char* address, const char* file, const char* log) {
    Wait wait;
    BackupJob job;
    FillJob(job, wait, address, file);
    std::snprintf(job.logFile, sizeof job.logFile, "%s", log);
    const auto start = Clock::now();
    if (BackupZentrel(&job) != 1) return 1;
    std::unique_lock<std::mutex> lock(wait.mutex);
    if (!wait.cv.wait_for(lock, std::chrono::minutes(10), [&] { return wait.done; })) return 1;
    const double ms = std::chrono::duration<double, std::milli>(wait.finished - start).count();
    std::printf("backup_ms %.1f result %d\n", ms, static_cast<int>(wait.result));
    return wait.result == 0 ? 0 : 1;
}

int RunCancel(const char* address, const char* file, long delayMs) {
    Wait wait;
    BackupJob job;
    FillJob(job, wait, address, file);
    if (BackupZentrel(&job) != 1) return 1;
    std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    const auto cancelled = Clock::now();
    wait.cancel = true;
    std::unique_lock<std::mutex> lock(wait.mutex);
    if (!wait.cv.wait_for(lock, std::chrono::minutes(30), [&] { return wait.done; })) return 1;
    const double ms = std::chrono::duration<double, std::milli>(wait.finished - cancelled).count();
    std::printf("cancel_to_final_ms %.0f result %d\n", ms, static_cast<int>(wait.result));
    return 0;
}


#ifdef K71Q_BENCH_TERMINAL
// The node's control socket sends RATE traps a second to the terminal's trap
// port, paced in 1 ms slices; the commands are pipelined and their "ok"
// answers drained as they come, so the rate does not wait on round trips.
class TrapFlood {
public:
    TrapFlood(const std::string& control, uint16_t trapPort, int rate) {
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr {};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, control.c_str(), sizeof addr.sun_path - 1);
        if (m_fd < 0 || ::connect(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            std::fprintf(stderr, "no control socket at %s\n", control.c_str());
            std::exit(1);
        }
        m_thread = std::thread([this, trapPort, rate] {
            Run(trapPort, rate);
            m_cpuMicros = ThreadCpuMicros();
        });
    }
    ~TrapFlood() { Stop(); }
    void Stop() {
        if (!m_thread.joinable()) return;
        m_stop = true;
        m_thread.join();
        ::close(m_fd);
    }
    // The sender's CPU time, once stopped.
    double CpuMicros() const { return m_cpuMicros; }
    // Traps sent a second so far.
    double Rate() const {
        return m_acked.load() / std::chrono::duration<double>(Clock::now() - m_start).count();
    }

private:
    void Run(uint16_t trapPort, int rate) {
        const auto start = m_start;
        long next = 0;
        std::string out, in;
        for (long slice = 1; !m_stop; ++slice) {
            for (const long until = static_cast<long>(1LL * rate * slice / 1000); next < until; ++next) {
                // A COLTF trap whose connection id (binding 7) numbers it.
                out += "trap 127.0.0.1:" + std::to_string(trapPort) + " 1.3.6.1.4.1.1713 6 15 100";
                for (int b = 1; b <= 7; ++b)
                    out += " 1.3.6.1.4.1.1713.1.2.3." + std::to_string(b) + " i " + std::to_string(b == 7 ? next : 0);
                out += '\n';
            }
            const auto deadline = start + std::chrono::milliseconds(slice);
            while (!m_stop) {
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
                pollfd p {m_fd, static_cast<short>(POLLIN | (out.empty() ? 0 : POLLOUT)), 0};
                if (::poll(&p, 1, static_cast<int>(std::max<long long>(left, 0))) <= 0) break;
                if ((p.revents & POLLOUT) != 0) {
                    const ssize_t n = ::send(m_fd, out.data(), out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
                    if (n > 0) out.erase(0, static_cast<size_t>(n));
                }
                if ((p.revents & POLLIN) != 0) {
                    char buffer[4096];
                    const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, MSG_DONTWAIT);
                    if (n <= 0) return;
                    in.append(buffer, static_cast<size_t>(n));
                    for (size_t at; (at = in.find('\n')) != std::string::npos; in.erase(0, at + 1))
                        if (in.compare(0, 2, "ok") == 0) m_acked.fetch_add(1);
                }
                if ((p.revents & (POLLERR | POLLHUP)) != 0) return;
            }
        }
    }

    int m_fd = -1;
    const Clock::time_point m_start = Clock::now();
    std::atomic<bool> m_stop {false};
    std::atomic<long> m_acked {0};
    double m_cpuMicros = 0;
    std::thread m_thread;
};

// CPU time in ms of the parts that share the cores during a run.
struct CpuSplit {
    double process = 0, gui = 0, trap = 0, node = 0, sender = 0;
    int rebuilds = 0;  // of the Event Viewer's list
};

double TaskCpuMs(int tid) {
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/schedstat");
    long long ns = 0;
    in >> ns;
    return static_cast<double>(ns) / 1e6;
}

// A whole process, ended threads included (clock ticks).
double ProcessCpuMs(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t paren = text.rfind(')');
    if (paren == std::string::npos) return 0;
    std::istringstream fields(text.substr(paren + 2));
    std::string field;
    long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) utime = std::atoll(field.c_str());
        if (i == 15) stime = std::atoll(field.c_str());
    }
    return static_cast<double>(utime + stime) * 1000.0 / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

CpuSplit TakeCpu(const std::set<int>& trapTids, int nodePid) {
    CpuSplit cpu;
    timespec ts {};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    cpu.process = static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
    cpu.gui = TaskCpuMs(static_cast<int>(::getpid()));
    for (int tid : trapTids) cpu.trap += TaskCpuMs(tid);
    if (nodePid > 0) cpu.node = ProcessCpuMs(nodePid);
    return cpu;
}

struct Run {
    double ms = 0;
    int result = -1;
    double trapRate = 0;  // traps the node sent a second during the run
    CpuSplit cpu;         // what the run took
};

int LibraryStatus(const StatusRecord* record, intptr_t userData) {
    const int answer = OnStatus(record, userData);
    // The final record ends the waiting event loop, which meanwhile keeps the
    // Event Viewer served as the terminal's would.
    if ((record->code & ZT_SR_FINISHED) != 0) QMetaObject::invokeMethod(qApp, [] { qApp->exit(0); }, Qt::QueuedConnection);
    return answer;
}

// The job through the export alone.
Run LibraryJob(bool restore, const char* address, const char* file) {
    Wait wait;
    BackupJob job;
    FillJob(job, wait, address, file);
    job.callback = &LibraryStatus;
    const auto start = Clock::now();
    if ((restore ? RestoreZentrel(&job) : BackupZentrel(&job)) != 1) return {};
    qApp->exec();
    std::lock_guard<std::mutex> lock(wait.mutex);
    return {std::chrono::duration<double, std::milli>(wait.finished - start).count(), wait.result, 0, {}};
}

// The same job as Tools > Backup or Restore runs it once the file is chosen:
// the progress dialog, modal, until the final record closes it.
Run TerminalJob(bool restore, const char* address, const char* file) {
    using namespace k71q::shell;
    CBackupJob job;
    job.Reset();
    job.SetFile(file);
    job.m_kind = restore ? 0 : 1;
    job.SetNodeAddress(address);
    job.SetLogins(AppSettings {});
    // Equipment only, as the export-alone job (no clearing of connections).
    job.GetRecord()->includeConnections = 0;
    job.GetRecord()->connectionsOnly = 0;
    CBackupProgressDlg dialog(job);
    const auto start = Clock::now();
    dialog.exec();
    return {std::chrono::duration<double, std::milli>(Clock::now() - start).count(), dialog.Outcome(), 0, {}};
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    if (v.empty()) return 0;
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

int RunTerminal(int argc, char** argv) {
    const bool restore = std::strcmp(argv[2], "restore") == 0;
    const char* address = argv[3];
    const char* file = argv[4];
    const std::string control = argv[5];
    const int rounds = std::max(1, std::atoi(argv[6]));
    const int rate = std::atoi(argv[7]);
    if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each run's line as it ends
    QApplication app(argc, argv);
    namespace node = k71q::node;
    namespace shell = k71q::shell;
    int boxes = 0;
    shell::BackupRestoreSeams seams;
    // A question is answered No, as the export-alone caller does.
    seams.messageBox = [&boxes](const std::string& text, const std::string&, unsigned style) {
        ++boxes;
        std::fprintf(stderr, "box: %s\n", text.c_str());
        return style == 0x20 ? ZT_IDNO : ZT_IDOK;
    };
    shell::SetBackupRestoreSeams(seams);
    // Traps are taken only from the node's address.
    k71q::bench::TrapViewer setup(address);
    node::CTrapThread* traps = setup.Traps();
    if (!traps) return 1;
    const char* what = restore ? "restore" : "backup";
    const char* simPid = std::getenv("K71Q_SIM_PID");
    const int nodePid = simPid ? std::atoi(simPid) : 0;
    // Per round: [traps][terminal], export alone first.
    std::vector<double> quiet, flooded, floodedSame;
    int failures = 0;
    for (int r = 1; r <= rounds; ++r) {
        Run runs[2][2];
        for (int withTraps : {0, 1}) {
            for (int terminal : {0, 1}) {
                std::unique_ptr<TrapFlood> flood;
                const CpuSplit before = TakeCpu(setup.TrapThreadIds(), nodePid);
                const int rebuilds = setup.Viewer()->RebuildCount();
                if (withTraps) flood = std::make_unique<TrapFlood>(control, traps->Port(), rate);
                Run& run = runs[withTraps][terminal];
                run = terminal ? TerminalJob(restore, address, file) : LibraryJob(restore, address, file);
                const CpuSplit after = TakeCpu(setup.TrapThreadIds(), nodePid);
                if (flood) {
                    run.trapRate = flood->Rate();
                    flood->Stop();
                    run.cpu.sender = flood->CpuMicros() / 1e3;
                }
                run.cpu.process = after.process - before.process - run.cpu.sender;
                run.cpu.gui = after.gui - before.gui;
                run.cpu.trap = after.trap - before.trap;
                run.cpu.node = after.node - before.node;
                run.cpu.rebuilds = setup.Viewer()->RebuildCount() - rebuilds;
                if (run.result != ZTBCKRST_RESULT_SUCCESS) ++failures;
            }
            const auto records = traps->Records();
            const Run& alone = runs[withTraps][0];
            const Run& dialog = runs[withTraps][1];
            // The newest trap's binding 7 numbers it.
            std::printf("round %d %s%s: export alone %.0f ms (%.0f traps/s), terminal %.0f ms (%.0f traps/s; newest trap "
                        "kept %lld); terminal/export %.2f\n",
                        r, what, withTraps ? " with traps" : "", alone.ms, alone.trapRate, dialog.ms, dialog.trapRate,
                        records.empty() ? -1LL : static_cast<long long>(records.back().words[13]), dialog.ms / alone.ms);
            for (int terminal : {0, 1}) {
                const Run& run = runs[withTraps][terminal];
                std::printf("  %s CPU ms: GUI thread %.0f, trap thread %.0f, rest of the process %.0f, flood sender %.0f, "
                            "node %.0f; wall %.0f; viewer rebuilds %d\n",
                            terminal ? "terminal" : "export alone", run.cpu.gui, run.cpu.trap,
                            run.cpu.process - run.cpu.gui - run.cpu.trap, run.cpu.sender, run.cpu.node, run.ms, run.cpu.rebuilds);
            }
        }
        quiet.push_back(runs[0][1].ms / runs[0][0].ms);
        // Against the quiet export: what the user waits for beside what the library needs.
        flooded.push_back(runs[1][1].ms / runs[0][0].ms);
        floodedSame.push_back(runs[1][1].ms / runs[1][0].ms);
    }
    std::printf("%s over %d rounds, medians: terminal/export %.2f (goal 1.2); with %d traps/s terminal/quiet export %.2f "
                "(goal 2), terminal/export under the same traps %.2f%s\n",
                what, rounds, Median(quiet), rate, Median(flooded), Median(floodedSame),
                failures || boxes ? "; SOME JOBS FAILED OR ASKED" : "");
    shell::SetBackupRestoreSeams({});
    return failures == 0 && boxes == 0 ? 0 : 1;
}
#endif

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::strcmp(argv[1], "--once") == 0) return RunOnce(argv[2], argv[3], argv[4]);
    if (argc == 5 && std::strcmp(argv[1], "--cancel") == 0) return RunCancel(argv[2], argv[3], std::atol(argv[4]));
    if (argc == 4) return RunBackup(argv[1], argv[2], argv[3]);
#ifdef K71Q_BENCH_TERMINAL
    if (argc == 8 && std::strcmp(argv[1], "--terminal") == 0) return RunTerminal(argc, argv);
#endif
    std::fprintf(stderr, "usage: backup_bench ADDRESS FILE CONTROL_SOCKET | --once ADDRESS FILE LOG | --cancel ADDRESS FILE DELAY_MS | "
                         "--terminal backup|restore ADDRESS FILE CONTROL_SOCKET ROUNDS TRAPS_PER_S\n");
    return 2;
}
