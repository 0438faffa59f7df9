#include "backup/Exports.h"

#include <exception>
#include <system_error>
#include <thread>

#include "access/snmpsession/MibwireInternal.h"
#include "backup/BackupJob.h"
#include "backup/RestoreJob.h"

namespace zt::bck {

namespace {

// A record below the smallest layout has no callback to report to: not touched.
bool Usable(const BackupJob* job) {
    BackupJob copy;
    return job != nullptr && CopyJobRecord(job, copy);
}

}  // namespace

void RunBackupJob(BackupJob* job, const JobEnvironment& env) {
    if (!Usable(job)) return;
    try {
        TBackupJob work(job, env);
        work.Run();
    } catch (...) {
        // Nothing may leave the worker; the job reported what it could. A job
        // that never finished constructing left its attempt hook behind.
        MibwireSetThreadAttemptHook(nullptr, nullptr);
    }
}

void RunRestoreJob(BackupJob* job, const JobEnvironment& env) {
    if (!Usable(job)) return;
    try {
        TRestoreJob work(job, env);
        work.Run();
    } catch (...) {
        MibwireSetThreadAttemptHook(nullptr, nullptr);
    }
}

int StartJobThread(BackupJob* job, bool restore, const JobEnvironment& env) {
    try {
        std::thread worker([job, restore, env] {
            if (restore) RunRestoreJob(job, env);
            else RunBackupJob(job, env);
        });
        worker.detach();
        return 1;
    } catch (const std::system_error&) {
        return 0;
    }
}

}  // namespace zt::bck
