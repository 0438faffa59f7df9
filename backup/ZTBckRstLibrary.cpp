// ZTBckRst: the two exports; each starts a worker thread and returns at once.
#include "ZTBckRst.h"
#include "backup/Exports.h"

extern "C" {

ZTBCKRST_API int BackupZentrel(BackupJob* job) { return zt::bck::StartJobThread(job, false); }

ZTBCKRST_API int RestoreZentrel(BackupJob* job) { return zt::bck::StartJobThread(job, true); }

}
