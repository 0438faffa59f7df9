// A backup run in a process of its own, so that a test can run it as another
// user or end it as a crash would: backs up the node of $K71Q_PORTS to
// argv[1] with its log at argv[2]. Then options, in any order (an empty one
// is passed over):
//   cancel            cancels at the walk's first progress record;
//   free=N            the backup file's file system shows N bytes free;
//   deny=CALL:ERROR   the system call CALL (fallocate, ftruncate) fails with
//                     ERROR (EOPNOTSUPP, ENOSYS, EIO), by a seccomp filter;
//   kill-at-write=N   the process kills itself (SIGKILL) at its Nth pwrite
//                     into the file that argv[1] names.
// Prints every message as "message:TEXT" and then "result:N"; exits 2 on
// options it does not know, 3 when no seccomp filter could be set.
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "JobRecorder.h"
#include "backup/Exports.h"

namespace {

struct Target {
    dev_t dev = 0;
    ino_t ino = 0;
};
Target g_target;
int g_killAtWrite = 0;  // 0: never
std::atomic<int> g_targetWrites {0};

bool IsTarget(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 && st.st_dev == g_target.dev && st.st_ino == g_target.ino;
}

bool ParseNumber(const std::string& text, uint64_t& value) {
    const char* end = text.data() + text.size();
    return !text.empty() && std::from_chars(text.data(), end, value).ptr == end;
}

// A seccomp filter that makes one system call fail with `error`.
bool Deny(const std::string& call, const std::string& errorName) {
    struct Named {
        const char* name;
        long number;
    };
    static const Named calls[] = {{"fallocate", __NR_fallocate}, {"ftruncate", __NR_ftruncate}};
    static const Named errors[] = {{"EOPNOTSUPP", EOPNOTSUPP}, {"ENOSYS", ENOSYS}, {"EIO", EIO}};
    long nr = -1, error = -1;
    for (const Named& c : calls)
        if (call == c.name) nr = c.number;
    for (const Named& e : errors)
        if (errorName == e.name) error = e.number;
    if (nr < 0 || error < 0) return false;
#if defined(__x86_64__)
    const uint32_t arch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
    const uint32_t arch = AUDIT_ARCH_AARCH64;
#else
    return false;
#endif
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, arch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<uint32_t>(nr), 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (static_cast<uint32_t>(error) & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program {static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

}  // namespace

// Every pwrite of this process passes here: the library's writes over the
// backup file are counted, so that a kill lands at a fixed point.
extern "C" ssize_t pwrite(int fd, const void* data, size_t length, off_t at) {
    if (g_killAtWrite > 0 && IsTarget(fd) && ++g_targetWrites == g_killAtWrite) ::raise(SIGKILL);
    return ::syscall(SYS_pwrite64, fd, data, length, at);
}

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    bool cancel = false;
    zt::bck::JobEnvironment env;
    env.snmpTimeoutMs = 1000;
    env.snmpRetries = 1;
    for (int i = 3; i < argc; ++i) {
        const std::string option = argv[i];
        const size_t equals = option.find('=');
        const std::string key = option.substr(0, equals), value = equals == std::string::npos ? "" : option.substr(equals + 1);
        uint64_t number = 0;
        if (option.empty()) {
        } else if (option == "cancel") {
            cancel = true;
        } else if (key == "free" && ParseNumber(value, number)) {
            env.freeSpace = [number](int) { return std::optional<uint64_t>(number); };
        } else if (key == "deny" && value.find(':') != std::string::npos) {
            if (!Deny(value.substr(0, value.find(':')), value.substr(value.find(':') + 1))) return 3;
        } else if (key == "kill-at-write" && ParseNumber(value, number) && number > 0) {
            struct stat st {};
            if (::stat(argv[1], &st) != 0) return 2;
            g_target = {st.st_dev, st.st_ino};
            g_killAtWrite = static_cast<int>(number);
        } else {
            return 2;
        }
    }
    zt::bck::test::JobRecorder recorder;
    recorder.answer = [cancel](const zt::bck::test::Report& r) {
        return cancel && (r.code & ZT_SR_PROGRESS) ? ZT_IDCANCEL : ZT_IDOK;
    };
    BackupJob job {};
    job.size = sizeof job;
    std::snprintf(job.nodeAddress, sizeof job.nodeAddress, "127.0.0.1");
    std::snprintf(job.backupFile, sizeof job.backupFile, "%s", argv[1]);
    std::snprintf(job.logFile, sizeof job.logFile, "%s", argv[2]);
    job.includeConnections = 1;
    recorder.Fill(job);
    zt::bck::RunBackupJob(&job, env);
    for (const std::string& m : recorder.Messages()) std::printf("message:%s\n", m.c_str());
    const auto reports = recorder.Reports();
    std::printf("result:%d\n", reports.empty() ? -1 : static_cast<int>(reports.back().parameter));
    return 0;
}
