// What the ZTSum exports do, reachable by the library's own tests.
#pragma once

#include <cstddef>
#include <cstdint>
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

// The smallest record the library reads: every field up to userData. The
// fields after it came later and have defaults.
inline constexpr size_t kUpgradeRequestMinimum = offsetof(UpgradeRequest, userData) + sizeof(intptr_t);

// Whether the record's size field covers the smallest layout.
bool RequestUsable(const UpgradeRequest* req);

// A copy of the record holding only the fields that its size covers whole;
// every other field (one that the size cuts included) keeps its default,
// zero or empty. Only for a usable record.
UpgradeRequest CoveredRequest(const UpgradeRequest& req);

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
