// The restore: checks a backup file against the node, optionally clears the
// node's connections, sends every object line as a SET and commits the MIB.
#pragma once

#include <string>
#include <unordered_map>

#include "backup/Job.h"

namespace zt {
class TSNMPEx;
}

namespace zt::bck {

// Reads of the connection ids that the clearing protects.
int GetInBandConnID(TSNMPEx& snmp, int* id);
int GetVirtualLinkConnID(TSNMPEx& snmp, uint32_t ifIndex, uint32_t vpi, uint32_t vci, int* id);

class TRestoreJob : public TJobBase {
public:
    explicit TRestoreJob(BackupJob* job, const JobEnvironment& env = {});
    ~TRestoreJob() override;

    // True when every line was sent and the commit succeeded.
    bool Run();

    bool ClearConnections();
    int GetNextConnectionId();
    bool DisableConnection(uint32_t id);
    bool DestroyConnection(uint32_t id);
    bool DestroyVirtualLink(uint32_t ifIndex, uint32_t vpi, uint32_t vci);
    bool CommitMIB();

private:
    bool SetLogged(const Arcs& oid, const ObjectValue& value);
    void LogValue(const ObjectValue& value);
    bool LoadFile(ParsedFile& parsed, int32_t& outcome);
    // The whole file; false when it cannot be read, with why in `lockLine`
    // when a lock kept it.
    bool ReadBackupFile(std::string& out, std::string& lockLine);
    bool LockToRead(int fd, const std::string& path, std::string& lockLine);

    std::unordered_map<int32_t, int32_t> connectionIds_;
    bool failures_ = false;
};

}  // namespace zt::bck
