#include "upgrade/Exports.h"

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include "Mibwire.h"
#include "upgrade/StatusCallback.h"
#include "upgrade/ZTSumStrings.h"
#include "upgrade/common/SNMPEx.h"
#include "upgrade/common/SnmpCall.h"

namespace zt {

namespace {

std::atomic<EngineRunner> g_upgradeEngine {nullptr};
std::atomic<EngineRunner> g_monitorEngine {nullptr};

std::string Field(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }

template <size_t N>
std::string Field(const char (&field)[N]) {
    return Field(field, N);
}

void ReadVersion(UpgradeRequest& req, bool mib, int timeoutMs, int retries) {
    std::string community = Field(req.readCommunity);
    if (community.empty()) community = kDefaultReadCommunity;
    const std::string agent = Field(req.nodeAddress);
    const uint32_t session = SNMPStartSession(agent.c_str(), community.c_str(), timeoutMs, retries);
    if (session == 0) return;
    char(&out)[ZTSUM_TEXT_LEN] = mib ? req.mibVersion : req.softwareVersion;
    CopyField(out, "N/A");
    SnmpAnswer answer;
    const OidArcs oid = NodeOid({1, 1, 1, 1, mib ? 16u : 11u, 0});
    if (SnmpGet(session, oid, answer)) {
        if (answer.type == MIBWIRE_ASN_OCTETSTRING)
            CopyField(out, answer.bytes.empty() ? std::string("1.01") : answer.bytes);
        else if (mib)
            CopyField(out, "1.01");
    }
    SNMPEndSession(session);
}

void FinishWithoutEngine(UpgradeRequest* req, bool monitor) {
    const std::string title = TStatusCallback::MakeTitle(Field(req->nodeAddress));
    TStatusCallback bridge(req->callback, req->userData, title, nullptr);
    if (monitor)
        bridge.ReportStatus("", 0x1000, 0);
    else
        bridge.ReportStatus(ZTSumString(kStrUpgradeComplete), 0x201008, 32);
}

int StartWorker(UpgradeRequest* req, bool monitor) {
    if (req == nullptr) return 155;
    try {
        std::thread([req, monitor] {
            try {
                const EngineRunner engine = monitor ? g_monitorEngine.load() : g_upgradeEngine.load();
                if (engine)
                    engine(req);
                else
                    FinishWithoutEngine(req, monitor);
            } catch (...) {
                // Nothing may leave the worker; its reports have told the caller.
            }
        }).detach();
    } catch (...) {
        return 155;
    }
    return 0;
}

}  // namespace

void ReadSoftwareVersion(UpgradeRequest& req, int timeoutMs, int retries) { ReadVersion(req, false, timeoutMs, retries); }

void ReadMibVersion(UpgradeRequest& req, int timeoutMs, int retries) { ReadVersion(req, true, timeoutMs, retries); }

std::vector<std::string> RequestSecrets(const UpgradeRequest& req) {
    std::vector<std::string> secrets;
    for (const std::string& s : {Field(req.telnetPassword), Field(req.ftpPassword)})
        if (!s.empty()) secrets.push_back(s);
    return secrets;
}

void SetUpgradeEngine(EngineRunner runner) { g_upgradeEngine = runner; }
void SetMonitorEngine(EngineRunner runner) { g_monitorEngine = runner; }

int StartUpgradeWorker(UpgradeRequest* req) { return StartWorker(req, false); }
int StartMonitorWorker(UpgradeRequest* req) { return StartWorker(req, true); }

}  // namespace zt
