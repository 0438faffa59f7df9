// TUpgradeMonitor: follows the node's own upgrade of its cards through two
// counters, reports progress and unlocks the standby MCP at the end.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "ZTSum.h"
#include "platform/sync/Sync.h"
#include "upgrade/StatusCallback.h"
#include "upgrade/common/UpgradeLog.h"

namespace zt {

class TUpgradeMonitor {
public:
    enum EState { kInProgress = 0, kNoUpgrade = 1, kConnectionLost = 2, kWrongAnswer = 3, kNoData = 4,
                  kComplete = 5 };
    static constexpr int kNotRead = -1;
    static constexpr int kWrongType = -2;

    explicit TUpgradeMonitor(UpgradeRequest* req, k71q::sync::Clock* clock = nullptr);
    virtual ~TUpgradeMonitor();
    TUpgradeMonitor(const TUpgradeMonitor&) = delete;
    TUpgradeMonitor& operator=(const TUpgradeMonitor&) = delete;

    void Run();

    // The state of one poll.
    static int State(int remaining, int upgraded, bool progressSeen);
    // The progress value of the counters.
    static int32_t Percent(int upgraded, int remaining);
    // "ZTMonitor.ini" in this user's settings folder.
    static std::string SettingsFile();

private:
    int ReadCounter(bool upgraded);
    void ReportCounts(int upgraded, int remaining);
    void UnlockStandby();

    UpgradeRequest* req_;
    k71q::sync::Clock& clock_;
    TUpgradeLog log_;
    std::unique_ptr<TStatusCallback> bridge_;
    std::string settings_;
    bool testMode_ = false;
    uint32_t session_ = 0;
};

}  // namespace zt
