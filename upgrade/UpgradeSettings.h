// The upgrade settings file (read key by key, each time a value is needed),
// the engine's time-out and wait tables, file-set preparation and the
// clean-up lists.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace zt {

class TUpgradeLog;

enum ETimeoutKind { kTmLockMCP = 0, kTmUnlockMCP, kTmMCPReboot, kTmCommitMIB, kTmMCPSwitch, kTmRloginSession,
                    kTmFTPFile, kTmRenameFile };

enum EWaitKind { kWtAfterStandbyLock = 0, kWtMcpReboot = 3, kWtBetweenFtpSteps = 6, kWtBetweenSwitchPolls = 7,
                 kWtAfterCommitMIB = 8, kWtBeforeMCPSyncUnlock = 9 };

class TUpgradeSettings {
public:
    explicit TUpgradeSettings(std::string file) : file_(std::move(file)) {}

    const std::string& File() const { return file_; }

    std::string Version() const;       // "Zentrel Upgrade" / "Version", at most 255 characters
    int32_t LogLevel() const;          // a negative value means everything (-1)
    bool TelnetData() const;
    bool MCPSync() const;
    // Failed attempts allowed per file; at least 1, so 0 still allows one attempt.
    int FTPPutRetries() const;
    bool PauseBeforeFTP() const;
    bool PauseAfterFTP() const;
    bool PauseBeforeGet() const;
    bool PauseAfterGet() const;

    // Milliseconds; any unknown kind gives 240000.
    uint32_t GetTimeout(int kind) const;
    uint32_t GetWait(int kind) const;

    // Sets the log's level from "LogLevel".
    void ReadLogLevel(TUpgradeLog& log) const;

private:
    int Int(const char* section, const char* key, int def) const;
    std::string file_;
};

// The parallel lists that the transfer of one file set needs.
struct TPreparedFileSet {
    std::vector<std::string> local;      // the paths, unchanged
    std::vector<std::string> remote;     // the name sent: temporary or final
    std::vector<std::string> finalNames; // only the files with a temporary name
    std::vector<std::string> tempNames;
    std::vector<uint32_t> tempFlags;
};

// Temporary name of file `index` of its set: its name without extension,
// then ".ug" and the index ("vxWorks.st", 2 -> "vxWorks.ug2").
std::string TemporaryName(const std::string& name, size_t index);

// Fills `out` (emptied first) from the paths and their flag words; false
// (after logging "FTP Prep File list failed." as an error) when it cannot.
bool PrepareFileList(const std::vector<std::string>& files, const std::vector<uint32_t>& flags,
                     TPreparedFileSet& out, TUpgradeLog* log);

// Everything an upgrade created on the PC and on the MCP, for its clean-up.
class TUpgradeFileList {
public:
    using Remote = std::pair<std::string, std::string>;  // (folder, name)

    void AddTempFile(const std::string& path);  // kept as spelt
    void AddUpload(const std::string& folder, const std::string& name);
    void AddMarker(const std::string& folder, const std::string& name);

    size_t TempFileCount() const { return tempFiles_.size(); }
    size_t UploadCount() const { return uploads_.size(); }
    size_t MarkerCount() const { return markers_.size(); }
    const std::string& TempFile(size_t i) const { return tempFiles_.at(i); }
    const Remote& Upload(size_t i) const { return uploads_.at(i); }
    const Remote& Marker(size_t i) const { return markers_.at(i); }

    void ClearTempFiles() { tempFiles_.clear(); }
    void ClearUploads() { uploads_.clear(); }
    void ClearMarkers() { markers_.clear(); }

private:
    std::vector<std::string> tempFiles_;
    std::vector<Remote> uploads_;
    std::vector<Remote> markers_;
};

}  // namespace zt
