// TUpgrade: the upgrade engine that UpgradeZentrel's worker runs: configuration
// check, MIB commit and standby resynchronisation, upload of the new software
// through the NMP, verification and renaming, clean-up, reboot and switch-over.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ZTSum.h"
#include "platform/sync/Sync.h"
#include "upgrade/MCPControl.h"
#include "upgrade/StatusCallback.h"
#include "upgrade/UpgradeSettings.h"
#include "upgrade/UpgradeShell.h"
#include "upgrade/common/UpgradeLog.h"

namespace zt {

// A failure of a step, by its string-table id.
struct TUpgradeError {
    unsigned id;
};

class TUpgrade {
public:
    // shell: the node's shell (nullptr: the Telnet one); clock: for every wait.
    TUpgrade(UpgradeRequest* req, std::unique_ptr<TUpgradeShell> shell = nullptr,
             k71q::sync::Clock* clock = nullptr);
    virtual ~TUpgrade();
    TUpgrade(const TUpgrade&) = delete;
    TUpgrade& operator=(const TUpgrade&) = delete;

    bool Run();

    bool CheckConfiguration();
    void LogNodeVersions();
    void LogMCPAttributes();
    bool CheckMCPHealth(bool activeSide);

    bool CommitAndSyncMIB();
    bool WaitForMCP(int which, bool enabled, uint32_t timeoutMs, bool askOnTimeout);
    enum class UnlockWait { Done, Redo, Cancel };
    UnlockWait WaitForStandbyUnlock();
    bool LockMCPWithRetry(int which, bool lock, bool checkSwitch);
    bool WaitForConfiguration(int expectedActiveSlot, uint32_t timeoutMs);

    bool CreateUploadDevice();
    bool SendFiles();
    bool VerifyAndRename();
    void CleanUp();
    bool RebootMCP();

    static bool CompareFiles(const std::string& a, const std::string& b, TUpgradeLog* log);
    // "%H:%M" of an OLE date's time of day.
    static std::string FormatOleTime(double date);

    bool Stopped() const { return stopped_; }
    bool TwoMcp() const { return twoMcp_; }
    int UploadSlot() const { return uploadSlot_; }
    int StepCounter() const { return step_; }
    TUpgradeLog& Log() { return log_; }
    const TUpgradeFileList& Files() const { return files_; }

private:
    struct FtpError {
        int code;
        std::string argument;
    };
    struct StopRequest {};

    void Step(unsigned headerId, bool (TUpgrade::*step)(), unsigned errorId);
    bool Stop();
    void Wait(uint32_t ms) { clock_.SleepMs(ms); }
    int Progress(const std::string& top, const std::string& bottom, bool raise);
    void LogPcFacts();
    void LogOptions(const UpgradeOptions& options);

    void ConnectFtp();
    void CloseFtp();
    void SetFtpFolder(const std::string& folder);
    void SendSet(const std::string& remoteDir, const char* const* files, const uint32_t* flags, uint32_t count,
                 TPreparedFileSet& set, const std::string& folder, bool waitAfterRoot);
    bool SendFileList(const std::string& folder, const std::vector<std::string>& local,
                      const std::vector<std::string>& remote, int* lastError);
    void ReconnectFTP(int* lastError, int* failures, size_t* index, const std::string& folder,
                      const std::vector<std::string>& remote);
    bool RenameTempFiles();
    bool IsTemporaryUpload(const std::string& folder, const std::string& name) const;
    std::string MakeTempFile(const std::string& prefix);

    UpgradeRequest* req_;      // the caller's record: read within its size, version texts written back
    UpgradeRequest covered_;   // its fields as far as its size covers them
    k71q::sync::Clock& clock_;
    TUpgradeLog log_;
    std::unique_ptr<TStatusCallback> bridge_;
    TUpgradeSettings settings_;
    std::string node_;
    TPreparedFileSet os_, bin_;
    int ftp_ = -1;
    int transferSteps_ = 0;
    int filesDone_ = 0;
    bool twoMcp_ = false;
    TMCPControl mcp_;
    int step_ = 0;
    int increment_ = 1;
    int uploadSlot_ = -1;
    bool stopped_ = false;
    std::string ftpFolder_;   // the FTP folder of the set being sent
    int lastFtpError_ = 0;
    std::unique_ptr<TUpgradeShell> shell_;
    TUpgradeFileList files_;
};

}  // namespace zt
