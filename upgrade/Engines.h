// The two worker engines of ZTSum and what they share: registration with the
// exports, the clock their waits run on, and the move of an unwritable log.
#pragma once

#include <string>

#include "ZTSum.h"
#include "platform/sync/Sync.h"

namespace zt {

class TUpgradeLog;
class TStatusCallback;

// Registers the upgrade engine and the monitor with the workers.
void RegisterEngines();

// The workers' runners (what the exports start).
void RunUpgradeEngine(UpgradeRequest* req);
void RunMonitorEngine(UpgradeRequest* req);

// Clock for the engines that the workers create; nullptr: the real one.
void SetEngineClock(k71q::sync::Clock* clock);
k71q::sync::Clock& EngineClock();

// Text of a fixed field of the request.
template <size_t N>
std::string RequestText(const char (&field)[N]) {
    size_t n = 0;
    while (n < N && field[n] != '\0') ++n;
    return std::string(field, n);
}

// When the log cannot be written: move it to this user's private log folder,
// write the start line again and tell the user where it went.
void MoveUnwritableLog(TUpgradeLog& log, TStatusCallback& bridge, const std::string& startLine);

}  // namespace zt
