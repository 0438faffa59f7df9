// What the ZTSum exports do, reachable by the library's own tests.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "ZTSum.h"

namespace zt {

// The version reads of GetZentrelVersion / GetZentrelMIBVersion with the
// session's time-out and retries given (the exports use 5000 ms and 1).
void ReadSoftwareVersion(UpgradeRequest& req, int timeoutMs, int retries);
void ReadMibVersion(UpgradeRequest& req, int timeoutMs, int retries);

// The engine a worker runs on the request. The upgrade engine and the
// monitor register themselves here; without one, the worker only sends the
// final record of a failed run so that the caller never waits in vain.
using EngineRunner = void (*)(UpgradeRequest* req);
void SetUpgradeEngine(EngineRunner runner);
void SetMonitorEngine(EngineRunner runner);

// 0 when the worker thread started, 155 when it did not.
int StartUpgradeWorker(UpgradeRequest* req);
int StartMonitorWorker(UpgradeRequest* req);

// The request's passwords, for a log's and the trace modules' masks.
std::vector<std::string> RequestSecrets(const UpgradeRequest& req);

// Copies text into a fixed field, cut to fit and NUL-terminated.
template <size_t N>
void CopyField(char (&field)[N], const std::string& text) {
    const size_t n = text.size() < N - 1 ? text.size() : N - 1;
    text.copy(field, n);
    field[n] = '\0';
}

}  // namespace zt
