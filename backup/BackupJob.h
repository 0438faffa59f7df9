// The backup: walks the node's tables into a backup file, optionally after
// copying the active MCP's flash folders.
#pragma once

#include <string>

#include "backup/Job.h"

namespace zt::bck {

// Where the flash folders of a backup file go: its folder, then its name
// without the extension (a name without one gets "_flash"), then a "/".
std::string FlashBaseFolder(const std::string& backupFile);

class TBackupJob : public TJobBase {
public:
    explicit TBackupJob(BackupJob* job, const JobEnvironment& env = {});
    ~TBackupJob() override;

    // True when the header was written.
    bool Run();

private:
    bool DownloadFlash(std::string& error);
    int32_t Outcome(bool headerWritten) const;
    // A line that must be on disk before what follows it happens; false when it is not.
    bool LogToDisk(const std::string& line, uint16_t category);

    bool readErrors_ = false;
};

}  // namespace zt::bck
