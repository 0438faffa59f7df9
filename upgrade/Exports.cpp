/*
 * Starts the upgrade and monitor workers and reads single version values from a node into the
 * request record. A start checks the record's size, then a detached thread picks up the registered
 * engine, or sends one closing report when there is none. Records may come in different lengths,
 * so CoveredRequest copies only the fields that fit whole, and the community is read from such a
 * copy. The two runner pointers are shared between threads and must be set before a worker loads
 * them.
 */
#include "upgrade/Exports.h"

#include <atomic>
#include <cstddef>
#include <iterator>
#include <utility>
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

// strnlen stops at size, so a field filled to its last byte without a NUL is still read within its
// bounds.
std::string Field(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }

template <size_t N>
std::string Field(const char (&field)[N]) {
    return Field(field, N);
}

// Where each field after the smallest layout ends, in record order.
#define ZT_END(member) (offsetof(UpgradeRequest, member) + sizeof(std::declval<UpgradeRequest&>().member))
#define ZT_OPTION_ENDS(b)                                                                                         \
    ZT_END(b.csvFile), ZT_END(b.backupLocation), ZT_END(b.backupMib), ZT_END(b.scriptBeforeUpgrade),             \
        ZT_END(b.scriptBeforeReboot), ZT_END(b.scriptAfterUpgrade), ZT_END(b.argsBeforeUpgrade),                 \
        ZT_END(b.argsBeforeReboot), ZT_END(b.argsAfterUpgrade), ZT_END(b.rebootOption), ZT_END(b.rebootTime)

constexpr size_t kFieldEnds[] = {
    ZT_END(frontEndDefaults), ZT_OPTION_ENDS(overrides), ZT_END(nodeTimeZone),
    ZT_OPTION_ENDS(defaults), ZT_END(readCommunity),      ZT_END(writeCommunity),
};
#undef ZT_OPTION_ENDS
#undef ZT_END
// Equal ends fail too, and the first end must lie past kUpgradeRequestMinimum. CoveredRequest
// keeps the last end that fits, which is the largest only in rising order.
constexpr bool Ascending() {
    for (size_t i = 1; i < std::size(kFieldEnds); ++i)
        if (kFieldEnds[i] <= kFieldEnds[i - 1]) return false;
    return kFieldEnds[0] > kUpgradeRequestMinimum;
}
static_assert(Ascending(), "the table follows the record's order");
// Only tail padding may follow the last listed end, so a bigger field appended to the record
// without an entry above stops the build.
static_assert(kFieldEnds[std::size(kFieldEnds) - 1] == sizeof(UpgradeRequest) ||
              sizeof(UpgradeRequest) - kFieldEnds[std::size(kFieldEnds) - 1] < alignof(UpgradeRequest));

void ReadVersion(UpgradeRequest& req, bool mib, int timeoutMs, int retries) {
    if (!RequestUsable(&req)) return;
    // readCommunity lies past the smallest layout, so a short record yields an empty string here
    // and then the default community.
    std::string community = Field(CoveredRequest(req).readCommunity);
    if (community.empty()) community = kDefaultReadCommunity;
    const std::string agent = Field(req.nodeAddress);
    const uint32_t session = SNMPStartSession(agent.c_str(), community.c_str(), timeoutMs, retries);
    if (session == 0) return;
    char(&out)[ZTSUM_TEXT_LEN] = mib ? req.mibVersion : req.softwareVersion;
    // Set only once a session exists: without one the field keeps what the caller had. A failed
    // read leaves N/A; an answer that is no octet string leaves N/A for the software version but
    // gives 1.01 for the MIB version.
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
    // A record too short to name even its callback cannot be answered.
    if (!RequestUsable(req)) return 155;
    try {
        // The thread keeps the bare pointer and is detached, so the caller's record must live
        // until the worker has finished with it.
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

bool RequestUsable(const UpgradeRequest* req) { return req != nullptr && req->size >= kUpgradeRequestMinimum; }

UpgradeRequest CoveredRequest(const UpgradeRequest& req) {
    const size_t size = req.size < sizeof(UpgradeRequest) ? req.size : sizeof(UpgradeRequest);
    size_t covered = kUpgradeRequestMinimum;
    // Were two neighbouring ends 100 and 164, a size of 130 would stop at 100 and the cut field
    // would stay zero.
    for (size_t end : kFieldEnds)
        if (end <= size) covered = end;
    UpgradeRequest out;
    std::memset(&out, 0, sizeof out);
    std::memcpy(&out, &req, covered);
    // The copy's size names what it really holds, so covering it again gives the same result.
    out.size = static_cast<uint32_t>(covered);
    return out;
}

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
