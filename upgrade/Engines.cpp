/*
 * Hooks the upgrade and monitor engines into the worker exports, holds the clock setting they
 * share and carries an unwritable log over to its new path.
 */
#include "upgrade/Engines.h"

#include <atomic>

#include "upgrade/Exports.h"
#include "upgrade/StatusCallback.h"
#include "upgrade/UpgradeStrings.h"
#include "upgrade/common/UpgradeLog.h"

namespace zt {

namespace {
std::atomic<k71q::sync::Clock*> g_clock {nullptr};
}

void RegisterEngines() {
    SetUpgradeEngine(&RunUpgradeEngine);
    SetMonitorEngine(&RunMonitorEngine);
}

void SetEngineClock(k71q::sync::Clock* clock) { g_clock = clock; }

// Loads the pointer once, so a SetEngineClock(nullptr) on another thread cannot fall between the
// test and the dereference.
k71q::sync::Clock& EngineClock() {
    k71q::sync::Clock* clock = g_clock.load();
    return clock ? *clock : k71q::sync::DefaultClock();
}

void MoveUnwritableLog(TUpgradeLog& log, TStatusCallback& bridge, const std::string& startLine) {
    const std::string oldPath = log.GetPath();
    const std::string newPath = log.Relocate();
    // Without a new path nothing is logged or asked.
    if (newPath.empty()) return;
    log.Log(startLine, TUpgradeLog::kStartEnd);
    bridge.Ask(FormatText("The log file:\r\n\r\n%s\r\n\r\ncannot be written to.\r\n\r\nThe log file is now:\r\n\r\n%s",
                          {oldPath, newPath}),
               0x80);
}

}  // namespace zt
