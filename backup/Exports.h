// The worker behind each export, callable directly (tests pass their own clock).
#pragma once

#include "ZTBckRst.h"
#include "backup/Job.h"

namespace zt::bck {

// Runs one job to its end on the calling thread; a null record does nothing.
void RunBackupJob(BackupJob* job, const JobEnvironment& env = {});
void RunRestoreJob(BackupJob* job, const JobEnvironment& env = {});

// Starts the job on a new detached thread; 1 when the thread started.
int StartJobThread(BackupJob* job, bool restore, const JobEnvironment& env = {});

}  // namespace zt::bck
