// A backup run in a process of its own, so that a test can run it as another
// user: backs up the node of $K71Q_PORTS to argv[1] with its log at argv[2];
// "cancel" as argv[3] cancels at the walk's first progress record, and
// "free=N" as argv[4] makes the backup file's file system show N bytes free.
// Prints every message as "message:TEXT" and then "result:N".
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "JobRecorder.h"
#include "backup/Exports.h"

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    const bool cancel = argc > 3 && std::strcmp(argv[3], "cancel") == 0;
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
    zt::bck::JobEnvironment env;
    env.snmpTimeoutMs = 1000;
    env.snmpRetries = 1;
    if (argc > 4 && std::strncmp(argv[4], "free=", 5) == 0) {
        uint64_t bytes = 0;
        const char* end = argv[4] + std::strlen(argv[4]);
        if (std::from_chars(argv[4] + 5, end, bytes).ptr != end) return 2;
        env.freeSpace = [bytes](int) { return std::optional<uint64_t>(bytes); };
    }
    zt::bck::RunBackupJob(&job, env);
    for (const std::string& m : recorder.Messages()) std::printf("message:%s\n", m.c_str());
    const auto reports = recorder.Reports();
    std::printf("result:%d\n", reports.empty() ? -1 : static_cast<int>(reports.back().parameter));
    return 0;
}
