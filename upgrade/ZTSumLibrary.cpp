// ZTSum: the four exports of the upgrade and monitoring library.
#include "ZTSum.h"

#include "upgrade/Engines.h"
#include "upgrade/Exports.h"
#include "upgrade/ZTSumApp.h"
#include "upgrade/ZTSumStrings.h"
#include "upgrade/common/Trace.h"

namespace {

// The library's start-up: its string table, the trace messages and the PC
// facts for the log header.
struct LibraryLoad {
    LibraryLoad() {
        zt::InstallZTSumStrings();
        zt::SnmpTrace();
        zt::TelnetTrace();
        zt::ZTSumApp();
        zt::RegisterEngines();
    }
} g_load;

}  // namespace

extern "C" {

ZTSUM_API int GetZentrelVersion(UpgradeRequest* req) {
    if (req == nullptr) return 0;
    try {
        zt::ReadSoftwareVersion(*req, 5000, 1);
    } catch (...) {
    }
    return 0;
}

ZTSUM_API int GetZentrelMIBVersion(UpgradeRequest* req) {
    if (req == nullptr) return 0;
    try {
        zt::ReadMibVersion(*req, 5000, 1);
    } catch (...) {
    }
    return 0;
}

ZTSUM_API int UpgradeZentrel(UpgradeRequest* req) { return zt::StartUpgradeWorker(req); }

ZTSUM_API int MonitorZentrel(UpgradeRequest* req) { return zt::StartMonitorWorker(req); }

}  // extern "C"
