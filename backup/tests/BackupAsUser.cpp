// A backup run in a process of its own, so that a test can run it as another
// user or end it as a crash would: backs up the node of $K71Q_PORTS to
// argv[1] with its log at argv[2]. Then options, in any order (an empty one
// is passed over):
//   cancel            cancels at the walk's first progress record;
//   restore           restores argv[1] instead (equipment only);
//   free=N            the backup file's file system shows N bytes free;
//   deny=CALL:ERROR   the system call CALL (fallocate, ftruncate, or
//                     "tmpfile", an open of an unnamed file) fails with
//                     ERROR (EOPNOTSUPP, ENOSYS, EIO), by a seccomp filter;
// fixed points, where CALL is write, pwrite, read, fsync, fallocate,
// ftruncate or flock, WHERE the file argv[1] names ("target"), a file in the
// private folder ("private") or the job's log ("log"), and N counts that
// job's CALLs on WHERE from 1:
//   kill-at=CALL:WHERE:N          SIGKILL as the Nth one begins;
//   kill-after=CALL:WHERE:N       SIGKILL once it has returned;
//   fail-at=CALL:WHERE:N:ERROR    it fails with ERROR (also EIO, ENOSPC,
//                                 ENOLCK), doing nothing;
//   fail-line=TEXT:ERROR          a write into the log that holds TEXT fails;
//   trace                         prints each write, sync, truncation and
//                                 reservation of the target, in order, as
//                                 "trace:CALL OFFSET LENGTH DETAIL" (a
//                                 write's first bytes, a reservation's mode);
// and a second job on the same file, ordered by pauses at fixed points:
//   second=thread|process   a second backup (log argv[2] + ".second"), in a
//                           thread or a process of its own: the first pauses
//                           once its first write into the file has returned;
//                           the second runs until just before its own first
//                           write there, or to its end; the first goes on to
//                           its end; then the second, whose second write there
//                           fails with EIO;
//   restore-held            a restore of the file (log argv[2] + ".restore")
//                           in a thread, held once its first read of the file
//                           has returned, while the backup runs to its end.
// Prints each job's messages as "[NAME:]message:TEXT" and then
// "[NAME:]result:N"; exits 2 on options it does not know, 3 when no seccomp
// filter could be set.
#include <dlfcn.h>
#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "JobRecorder.h"
#include "backup/Exports.h"

namespace {

enum Call { kWrite, kPwrite, kRead, kFsync, kFallocate, kFtruncate, kFlock, kCalls };
enum Where { kTarget, kPrivate, kLog, kPlaces };
enum Action { kKillAt, kKillAfter, kFailAt, kPauseBefore, kPauseAfter };

const char* const kCallNames[kCalls] = {"write", "pwrite", "read", "fsync", "fallocate", "ftruncate", "flock"};
const char* const kPlaceNames[kPlaces] = {"target", "private", "log"};

struct NamedError {
    const char* name;
    int number;
};
const NamedError kErrors[] = {{"EOPNOTSUPP", EOPNOTSUPP}, {"ENOSYS", ENOSYS}, {"EIO", EIO},
                              {"ENOSPC", ENOSPC},         {"ENOLCK", ENOLCK}};

struct Point {
    Call call;
    Where where;
    int nth;
    Action action;
    int error = 0;
};

// One job's fixed points. A pause writes a byte to `reached` and waits for
// one on `go`; the job's end closes `reached`.
struct Faults {
    std::string log;
    std::vector<Point> points;
    int counts[kCalls][kPlaces] {};
    std::string failLine;
    int failLineError = 0;
    bool trace = false;
    std::vector<std::string> traced;
    int reached = -1, go = -1;
};

struct stat g_target {};
std::string g_private;  // the private folder as /proc shows paths in it
thread_local Faults* t_faults = nullptr;

// The definition that this program's stands in front of (a sanitizer's,
// which must see every call, or the C library's).
template <typename Function>
Function* Next(const char* name) {
    return reinterpret_cast<Function*>(::dlsym(RTLD_NEXT, name));
}
#define ZT_NEXT(name) ([] { static auto* const next = Next<decltype(::name)>(#name); return next; }())

bool ParseNumber(const std::string& text, uint64_t& value) {
    const char* end = text.data() + text.size();
    return !text.empty() && std::from_chars(text.data(), end, value).ptr == end;
}

int ErrorNumber(const std::string& name) {
    for (const NamedError& e : kErrors)
        if (name == e.name) return e.number;
    return -1;
}

std::vector<std::string> Split(const std::string& text, size_t parts) {
    std::vector<std::string> out;
    size_t at = 0;
    while (out.size() + 1 < parts) {
        const size_t colon = text.find(':', at);
        if (colon == std::string::npos) return {};
        out.push_back(text.substr(at, colon - at));
        at = colon + 1;
    }
    out.push_back(text.substr(at));
    return out;
}

// "CALL:WHERE:N[:ERROR]".
bool ParsePoint(const std::string& text, Action action, Point& point) {
    const std::vector<std::string> parts = Split(text, action == kFailAt ? 4 : 3);
    if (parts.empty()) return false;
    int call = -1, where = -1;
    for (int c = 0; c < kCalls; ++c)
        if (parts[0] == kCallNames[c]) call = c;
    for (int w = 0; w < kPlaces; ++w)
        if (parts[1] == kPlaceNames[w]) where = w;
    uint64_t nth = 0;
    if (call < 0 || where < 0 || !ParseNumber(parts[2], nth) || nth == 0 || nth > INT_MAX) return false;
    point = {static_cast<Call>(call), static_cast<Where>(where), static_cast<int>(nth), action};
    if (action == kFailAt && (point.error = ErrorNumber(parts[3])) < 0) return false;
    return true;
}

std::string PathOf(int fd) {
    char path[PATH_MAX];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = ::readlink(link.c_str(), path, sizeof path);
    return n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string();
}

// What an open file is to the job; -1 for none of them.
int PlaceOf(int fd, const Faults& f) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    if (st.st_dev == g_target.st_dev && st.st_ino == g_target.st_ino) return kTarget;
    const std::string path = PathOf(fd);
    if (!f.log.empty() && path == f.log) return kLog;
    if (!g_private.empty() && path.rfind(g_private + "/", 0) == 0) return kPrivate;
    return -1;
}

void Tell(int fd) {
    const char byte = 1;
    while (ZT_NEXT(write)(fd, &byte, 1) < 0 && errno == EINTR) {
    }
}

void Await(int fd) {
    char byte = 0;
    while (ZT_NEXT(read)(fd, &byte, 1) < 0 && errno == EINTR) {
    }
}

// Before a call: kills, fails (the error, or 0 to go on) and pauses; the
// Nth call of the job on that place. `data` is what a write would write.
struct Seen {
    Faults* f = nullptr;
    int place = -1;
    int nth = 0;
};

Seen Before(Call call, int fd, const void* data, size_t length, int& fail) {
    fail = 0;
    Seen seen;
    Faults* f = t_faults;
    if (f == nullptr) return seen;
    const int place = PlaceOf(fd, *f);
    if (place < 0) return seen;
    seen = {f, place, ++f->counts[call][place]};
    if (call == kWrite && place == kLog && !f->failLine.empty() && data != nullptr &&
        std::string_view(static_cast<const char*>(data), length).find(f->failLine) != std::string_view::npos)
        fail = f->failLineError;
    for (const Point& p : f->points) {
        if (p.call != call || p.where != place || p.nth != seen.nth) continue;
        if (p.action == kKillAt) ::raise(SIGKILL);
        if (p.action == kFailAt) fail = p.error;
        if (p.action == kPauseBefore && f->reached >= 0) {
            Tell(f->reached);
            Await(f->go);
        }
    }
    return seen;
}

// `detail`: a write's first bytes (a line end and the like as "."), or a
// reservation's mode.
void After(Call call, const Seen& seen, off_t at, size_t length, const std::string& detail) {
    if (seen.f == nullptr) return;
    if (seen.f->trace && seen.place == kTarget && call != kRead && call != kFlock) {
        std::string line = std::string("trace:") + kCallNames[call] + " " + std::to_string(at) + " " +
                           std::to_string(length);
        if (!detail.empty()) line += " " + detail;
        seen.f->traced.push_back(line);
    }
    for (const Point& p : seen.f->points) {
        if (p.call != call || p.where != seen.place || p.nth != seen.nth) continue;
        if (p.action == kKillAfter) ::raise(SIGKILL);
        if (p.action == kPauseAfter && seen.f->reached >= 0) {
            Tell(seen.f->reached);
            Await(seen.f->go);
        }
    }
}

std::string FirstBytes(const void* data, size_t length) {
    std::string text(static_cast<const char*>(data), std::min<size_t>(length, 16));
    for (char& c : text)
        if (c < 0x21 || c > 0x7e) c = '.';
    return text;
}

template <typename Result, typename Run>
Result Intercept(Call call, int fd, off_t at, size_t length, const void* data, Run run, std::string detail = {}) {
    int fail = 0;
    const Seen seen = Before(call, fd, data, length, fail);
    if (fail != 0) {
        errno = fail;
        return -1;
    }
    const Result result = run();
    const int saved = errno;
    if (result >= 0 && seen.f != nullptr) {
        if (data != nullptr && seen.f->trace) detail = FirstBytes(data, length);
        After(call, seen, at, length, detail);
    }
    errno = saved;
    return result;
}

// A seccomp filter that makes one system call fail with `error`.
bool Deny(const std::string& call, const std::string& errorName) {
    struct Named {
        const char* name;
        long number;
    };
    // "tmpfile": an openat that asks for an unnamed file.
    static const Named calls[] = {{"fallocate", __NR_fallocate}, {"ftruncate", __NR_ftruncate}, {"tmpfile", __NR_openat}};
    long nr = -1;
    for (const Named& c : calls)
        if (call == c.name) nr = c.number;
    const long error = ErrorNumber(errorName);
    if (nr < 0 || error < 0) return false;
#if defined(__x86_64__)
    const uint32_t arch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
    const uint32_t arch = AUDIT_ARCH_AARCH64;
#else
    return false;
#endif
    // With "tmpfile" only the flags that hold all of O_TMPFILE's bits: else
    // the two steps on the flags are skipped as if they had matched.
    const bool onFlags = call == "tmpfile";
    const uint32_t tmpfile = O_TMPFILE;
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, arch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<uint32_t>(nr), 0, 5),
        BPF_JUMP(BPF_JMP | BPF_JA | BPF_K, onFlags ? 0u : 3u, 0, 0),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[2])),
        BPF_STMT(BPF_ALU | BPF_AND | BPF_K, tmpfile),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, tmpfile, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (static_cast<uint32_t>(error) & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program {static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// One job of this process: what it runs, its faults, and what it printed.
struct Job {
    std::string name;  // "" for the first
    bool restore = false;
    std::string file, log;
    zt::bck::JobEnvironment env;
    bool cancel = false;
    Faults faults;

    // Runs on the calling thread; prints its lines.
    void Run() {
        zt::bck::test::JobRecorder recorder;
        const bool cancelled = cancel;
        recorder.answer = [cancelled](const zt::bck::test::Report& r) {
            return cancelled && (r.code & ZT_SR_PROGRESS) ? ZT_IDCANCEL : ZT_IDOK;
        };
        BackupJob job {};
        job.size = sizeof job;
        std::snprintf(job.nodeAddress, sizeof job.nodeAddress, "127.0.0.1");
        std::snprintf(job.backupFile, sizeof job.backupFile, "%s", file.c_str());
        std::snprintf(job.logFile, sizeof job.logFile, "%s", log.c_str());
        job.includeConnections = restore ? 0 : 1;
        recorder.Fill(job);
        t_faults = &faults;
        if (restore) zt::bck::RunRestoreJob(&job, env);
        else zt::bck::RunBackupJob(&job, env);
        t_faults = nullptr;
        const std::string prefix = name.empty() ? "" : name + ":";
        std::string out;
        for (const std::string& line : faults.traced) out += line + "\n";
        for (const std::string& m : recorder.Messages()) out += prefix + "message:" + m + "\n";
        const auto reports = recorder.Reports();
        out += prefix + "result:" + std::to_string(reports.empty() ? -1 : reports.back().parameter) + "\n";
        std::fputs(out.c_str(), stdout);
        std::fflush(stdout);
    }
};

// A job started beside this thread: its own thread or process, with the
// pipes of its pauses.
class Beside {
public:
    Beside(Job& job, bool process) : job_(job), process_(process) {
        int reached[2], go[2];
        if (::pipe2(reached, O_CLOEXEC) != 0 || ::pipe2(go, O_CLOEXEC) != 0) std::exit(4);
        reached_ = reached[0];
        go_ = go[1];
        job.faults.reached = reached[1];
        job.faults.go = go[0];
        std::fflush(stdout);
        if (process_) {
            pid_ = ::fork();
            if (pid_ == 0) {
                ::close(reached_);
                ::close(go_);
                job.Run();
                ::_exit(0);
            }
            ::close(reached[1]);
            ::close(go[0]);
        } else {
            thread_ = std::thread([&job] {
                job.Run();
                ::close(job.faults.reached);
            });
        }
    }
    ~Beside() { End(); }

    // Until the job pauses (true) or ends (false).
    bool WaitPaused() {
        char byte = 0;
        ssize_t n;
        while ((n = ::read(reached_, &byte, 1)) < 0 && errno == EINTR) {
        }
        return n == 1;
    }
    void Release() { Tell(go_); }
    void End() {
        if (go_ < 0) return;
        ::close(go_);  // a pause still to come goes on at once
        go_ = -1;
        if (process_) {
            int status = 0;
            ::waitpid(pid_, &status, 0);
        } else {
            thread_.join();
            ::close(job_.faults.go);
        }
        ::close(reached_);
    }

private:
    Job& job_;
    bool process_;
    pid_t pid_ = -1;
    std::thread thread_;
    int reached_ = -1, go_ = -1;
};

}  // namespace

// The calls that the fixed points watch. Every call of this process passes
// here; only those of a job's thread on its files are counted.
extern "C" {
ssize_t write(int fd, const void* data, size_t length) {
    return Intercept<ssize_t>(kWrite, fd, -1, length, data, [&] { return ZT_NEXT(write)(fd, data, length); });
}
ssize_t pwrite(int fd, const void* data, size_t length, off_t at) {
    return Intercept<ssize_t>(kPwrite, fd, at, length, data, [&] { return ZT_NEXT(pwrite)(fd, data, length, at); });
}
ssize_t pwrite64(int fd, const void* data, size_t length, off_t at) {
    return Intercept<ssize_t>(kPwrite, fd, at, length, data, [&] { return ZT_NEXT(pwrite64)(fd, data, length, at); });
}
ssize_t read(int fd, void* data, size_t length) {
    return Intercept<ssize_t>(kRead, fd, -1, length, nullptr, [&] { return ZT_NEXT(read)(fd, data, length); });
}
int fsync(int fd) {
    return Intercept<int>(kFsync, fd, 0, 0, nullptr, [&] { return ZT_NEXT(fsync)(fd); });
}
int fallocate(int fd, int mode, off_t at, off_t length) {
    return Intercept<int>(
        kFallocate, fd, at, static_cast<size_t>(length), nullptr, [&] { return ZT_NEXT(fallocate)(fd, mode, at, length); },
        "mode=" + std::to_string(mode));
}
int fallocate64(int fd, int mode, off_t at, off_t length) {
    return Intercept<int>(
        kFallocate, fd, at, static_cast<size_t>(length), nullptr,
        [&] { return ZT_NEXT(fallocate64)(fd, mode, at, length); }, "mode=" + std::to_string(mode));
}
int ftruncate(int fd, off_t length) {
    return Intercept<int>(kFtruncate, fd, length, 0, nullptr, [&] { return ZT_NEXT(ftruncate)(fd, length); });
}
int ftruncate64(int fd, off_t length) {
    return Intercept<int>(kFtruncate, fd, length, 0, nullptr, [&] { return ZT_NEXT(ftruncate64)(fd, length); });
}
int flock(int fd, int operation) {
    return Intercept<int>(kFlock, fd, 0, 0, nullptr, [&] { return ZT_NEXT(flock)(fd, operation); });
}
}

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    Job first;
    first.file = argv[1];
    first.log = argv[2];
    first.env.snmpTimeoutMs = 1000;
    first.env.snmpRetries = 1;
    first.env.commitPollMs = 10;
    first.env.cancelPollMs = 20;
    std::string second;
    bool restoreHeld = false;
    for (int i = 3; i < argc; ++i) {
        const std::string option = argv[i];
        const size_t equals = option.find('=');
        const std::string key = option.substr(0, equals), value = equals == std::string::npos ? "" : option.substr(equals + 1);
        uint64_t number = 0;
        Point point {};
        if (option.empty()) {
        } else if (option == "cancel") {
            first.cancel = true;
        } else if (option == "restore") {
            first.restore = true;
        } else if (option == "trace") {
            first.faults.trace = true;
        } else if (option == "restore-held") {
            restoreHeld = true;
        } else if (key == "second" && (value == "thread" || value == "process")) {
            second = value;
        } else if (key == "free" && ParseNumber(value, number)) {
            first.env.freeSpace = [number](int) { return std::optional<uint64_t>(number); };
        } else if (key == "deny" && value.find(':') != std::string::npos) {
            if (!Deny(value.substr(0, value.find(':')), value.substr(value.find(':') + 1))) return 3;
        } else if ((key == "kill-at" && ParsePoint(value, kKillAt, point)) ||
                   (key == "kill-after" && ParsePoint(value, kKillAfter, point)) ||
                   (key == "fail-at" && ParsePoint(value, kFailAt, point))) {
            first.faults.points.push_back(point);
        } else if (key == "fail-line" && value.rfind(':') != std::string::npos &&
                   ErrorNumber(value.substr(value.rfind(':') + 1)) > 0) {
            first.faults.failLine = value.substr(0, value.rfind(':'));
            first.faults.failLineError = ErrorNumber(value.substr(value.rfind(':') + 1));
        } else {
            return 2;
        }
    }
    if (::stat(first.file.c_str(), &g_target) != 0) g_target = {};
    {
        // k71q and logs below it are never links; they may not be there yet.
        const char* config = std::getenv("XDG_CONFIG_HOME");
        char real[PATH_MAX];
        if (config != nullptr && ::realpath(config, real) != nullptr) g_private = std::string(real) + "/k71q/logs";
        char log[PATH_MAX];
        if (::realpath(first.log.c_str(), log) != nullptr) first.faults.log = log;
        else first.faults.log = first.log;
    }
    auto besideJob = [&](const std::string& name, bool restore) {
        Job job;
        job.name = name;
        job.restore = restore;
        job.file = first.file;
        job.log = first.log + "." + name;
        job.faults.log = first.faults.log + "." + name;
        job.env = first.env;
        job.env.freeSpace = {};
        return job;
    };
    if (restoreHeld) {
        Job restore = besideJob("restore", true);
        restore.faults.points.push_back({kRead, kTarget, 1, kPauseAfter});
        Beside held(restore, false);
        held.WaitPaused();
        first.Run();
        held.Release();
        held.End();
        return 0;
    }
    if (!second.empty()) {
        Job other = besideJob("second", false);
        other.faults.points.push_back({kPwrite, kTarget, 1, kPauseBefore});
        other.faults.points.push_back({kPwrite, kTarget, 2, kFailAt, EIO});
        first.faults.points.push_back({kPwrite, kTarget, 1, kPauseAfter});
        const bool process = second == "process";
        Beside a(first, process);
        a.WaitPaused();
        Beside b(other, process);
        b.WaitPaused();
        a.Release();
        a.End();
        b.Release();
        b.End();
        return 0;
    }
    first.Run();
    return 0;
}
