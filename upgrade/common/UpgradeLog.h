// The log of every maintenance engine: categories, error and user-message
// lists, command times and the upgrade summary.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ZTSum.h"
#include "upgrade/common/LogFile.h"

namespace zt {

class TUpgradeLog : public TLogFile {
public:
    // Log categories that the engines use.
    enum : uint16_t {
        kStartEnd = 0, kSection = 10, kHeader = 11, kHeaderDetail = 12, kStep = 20, kStepLine = 21,
        kStepDetail = 22, kSnmp = 30, kFtp = 31, kTelnet = 32, kError = 40, kMessage = 50, kResponse = 51,
        kComment = 60, kStatusLine = 61, kData = 62, kDataLine = 63, kDebug = 64
    };

    TUpgradeLog(const std::string& path, int32_t level);
    ~TUpgradeLog() override;

    void LogString(unsigned id, uint16_t category) override;
    void Log(const std::string& text, uint16_t category) override;
    void RegisterCategories() override;

    // Keeps the lists; resets the command times and transfer totals.
    int32_t SetFile(const std::string& path, int32_t level);
    // For a log that cannot be written: the same name, at the same level, in
    // this user's private log folder (never a shared temporary one). Returns
    // the new path, or empty (and nothing changed) when there is none.
    std::string Relocate();

    void AddError(const std::string& text);
    void AddUserMessage(const std::string& question, const std::string& answer);
    enum ListKind { kUserMessages = 1, kErrors = 2 };
    void ClearList(int which);
    const std::vector<std::string>& Errors() const { return errors_; }
    const std::vector<std::string>& UserMessages() const { return userMessages_; }

    void SetCommitTime(int seconds);
    void SetRebootTime(int seconds);
    // The first sync goes to "before", every later one to "after".
    void SetMibSyncTime(int seconds);
    void AddTransferTime(int32_t milliseconds, int32_t files);

    std::string CommitTime() const { return commitTime_; }
    std::string MibSyncBeforeTime() const { return syncBeforeTime_; }
    std::string MibSyncAfterTime() const { return syncAfterTime_; }
    std::string RebootTime() const { return rebootTime_; }

    static std::string LogLevelName(int32_t level);
    void WriteLogLevel(uint16_t category);
    void WriteSummary(const UpgradeRequest& request);

private:
    void ResetTimes();

    std::vector<std::string> errors_;
    std::vector<std::string> userMessages_;
    std::string commitTime_, syncBeforeTime_, syncAfterTime_, rebootTime_;
    int32_t transferMs_ = 0;
    int32_t transferFiles_ = 0;
};

}  // namespace zt
