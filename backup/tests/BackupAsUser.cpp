// A backup run in a process of its own, so that a test can run it as another
// user: backs up the node of $K71Q_PORTS to argv[1] with its log at argv[2];
// "cancel" as argv[3] cancels at the walk's first progress record. Prints
// every message as "message:TEXT" and then "result:N".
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
    zt::bck::RunBackupJob(&job, env);
    for (const std::string& m : recorder.Messages()) std::printf("message:%s\n", m.c_str());
    const auto reports = recorder.Reports();
    std::printf("result:%d\n", reports.empty() ? -1 : static_cast<int>(reports.back().parameter));
    return 0;
}
