/*
 * Reads single values from an SNMP agent over a pair of sessions, one per community, and traces
 * the calls. Communities set with SetCommunities count from the next m_fnConnect, which opens both
 * sessions; the m_fnGetVal overloads then use the read session, and the card getters build an OID
 * and hand it to them. Failures of these calls pass through Result, which reports them and returns
 * the same code. The object owns its sessions, and the destructor ends them.
 */
#include "upgrade/common/SNMPEx.h"

#include "Mibwire.h"
#include "upgrade/common/SnmpCall.h"
#include "upgrade/common/Trace.h"
#include "upgrade/common/UpgradeLog.h"

namespace zt {

TSNMPEx::TSNMPEx(TUpgradeLog* log) : log_(log) { TraceFunction("TSNMPEx::TSNMPEx"); }

TSNMPEx::~TSNMPEx() {
    TraceFunction("TSNMPEx::~TSNMPEx");
    m_fnDisconnect();
}

void TSNMPEx::TraceFunction(const char* name) {
    TTraceModule& t = SnmpTrace();
    t.BroadcastTrace("\r\n", false);
    t.BroadcastTrace("SNMP   : Function - ", false);
    t.BroadcastTrace("\"", false);
    t.BroadcastTrace(name, false);
    t.BroadcastTrace("\"", true);
}

const char* TSNMPEx::GetErrorText(int error) {
    switch (error) {
    case kSnmpSuccess: return "SNMP Success";
    case kSnmpGenericError: return "Generic SNMP error.";
    case kSnmpConnectError: return "Error connecting to SNMP server.";
    case kSnmpSetError: return "Error setting SNMP value.";
    case kSnmpGetError: return "Error getting SNMP value.";
    case kSnmpTimeout: return "SNMP command timed out.";
    default: return "Unknown SNMP error type.";
    }
}

// Lets a caller report and return in one statement; without a log the failure goes to the trace
// alone.
ESNMPExError TSNMPEx::Result(ESNMPExError error) {
    if (error != kSnmpSuccess) {
        const std::string text = GetErrorText(error);
        SnmpTrace().BroadcastTrace("\r\n", false);
        SnmpTrace().BroadcastTrace("SNMP   : ERROR - ", false);
        SnmpTrace().BroadcastTrace(text, true);
        if (log_ != nullptr) log_->Log("Error Response - " + text, TUpgradeLog::kSnmp);
    }
    return error;
}

void TSNMPEx::SetCommunities(const std::string& readCommunity, const std::string& writeCommunity) {
    readCommunity_ = readCommunity.empty() ? kDefaultReadCommunity : readCommunity;
    writeCommunity_ = writeCommunity.empty() ? kDefaultWriteCommunity : writeCommunity;
}

ESNMPExError TSNMPEx::m_fnConnect(const std::string& agent, int timeoutMs, int retries) {
    TraceFunction("TSNMPEx::m_fnConnect");
    agent_ = agent;
    // Ends an earlier pair first; otherwise its handles would be overwritten and those sessions
    // never ended.
    m_fnDisconnect();
    readSession_ = SNMPStartSession(agent_.c_str(), readCommunity_.c_str(), timeoutMs, retries);
    writeSession_ = SNMPStartSession(agent_.c_str(), writeCommunity_.c_str(), timeoutMs, retries);
    // One session alone is not enough: if either handle is 0, the other one is ended too.
    if (readSession_ != 0 && writeSession_ != 0) return kSnmpSuccess;
    m_fnDisconnect();
    return Result(kSnmpConnectError);
}

ESNMPExError TSNMPEx::m_fnDisconnect() {
    TraceFunction("TSNMPEx::m_fnDisconnect");
    if (readSession_ != 0) SNMPEndSession(readSession_);
    if (writeSession_ != 0) SNMPEndSession(writeSession_);
    // Cleared so a second call, such as the destructor's, does not end the same session twice.
    readSession_ = 0;
    writeSession_ = 0;
    return kSnmpSuccess;
}

ESNMPExError TSNMPEx::m_fnGetVal(const uint32_t* arcs, size_t count, int* out) {
    TraceFunction("TSNMPEx::m_fnGetVal");
    // Set before the checks, so a failed read leaves 0 and not an old value.
    if (out != nullptr) *out = 0;
    if (arcs == nullptr || count == 0 || out == nullptr) return Result(kSnmpGetError);
    SnmpAnswer answer;
    if (!SnmpGet(readSession_, OidArcs(arcs, arcs + count), answer)) return Result(kSnmpGetError);
    // An answer of another type counts as a failed read, even though the request itself went
    // through.
    if (answer.type != MIBWIRE_ASN_INTEGER && answer.type != MIBWIRE_ASN_GAUGE32) return Result(kSnmpGetError);
    *out = static_cast<int>(static_cast<uint32_t>(answer.number));
    return kSnmpSuccess;
}

ESNMPExError TSNMPEx::m_fnGetVal(const uint32_t* arcs, size_t count, std::string* out) {
    TraceFunction("TSNMPEx::m_fnGetVal");
    if (out != nullptr) out->clear();
    if (arcs == nullptr || count == 0 || out == nullptr) return Result(kSnmpGetError);
    SnmpAnswer answer;
    if (!SnmpGet(readSession_, OidArcs(arcs, arcs + count), answer)) return Result(kSnmpGetError);
    if (answer.type != MIBWIRE_ASN_OCTETSTRING) return Result(kSnmpGetError);
    *out = answer.bytes;
    return kSnmpSuccess;
}

ESNMPExError TSNMPEx::m_fnGetCardStandardConditions(int shelf, int slot, int* out) {
    TraceFunction("TSNMPEx::m_fnGetCardStandardConditions");
    const OidArcs oid = CardOid(10, static_cast<uint32_t>(shelf), static_cast<uint32_t>(slot));
    return m_fnGetVal(oid.data(), oid.size(), out);
}

ESNMPExError TSNMPEx::m_fnGetCardOSVersion(int shelf, int slot, std::string* out) {
    TraceFunction("TSNMPEx::m_fnGetCardOSVersion");
    const OidArcs oid = CardOid(15, static_cast<uint32_t>(shelf), static_cast<uint32_t>(slot));
    return m_fnGetVal(oid.data(), oid.size(), out);
}

int TSNMPEx::sm_fnGetActiveMCPSlot(const std::string& agent, k71q::sync::Clock* clock,
                                   const std::string& readCommunity, const std::string& writeCommunity) {
    TraceFunction("TSNMPEx::sm_fnGetActiveMCPSlot");
    k71q::sync::Clock& c = clock ? *clock : k71q::sync::DefaultClock();
    TSNMPEx snmp(nullptr);
    snmp.SetCommunities(readCommunity, writeCommunity);
    // Connecting is tried once; just the reads below are repeated.
    if (snmp.m_fnConnect(agent, 5000, 3) != kSnmpSuccess) return -1;
    int conditions = 0;
    for (int attempt = 0; attempt <= 20; ++attempt) {
        // Waits between attempts but not before the first or after the last: 21 reads, at most 20
        // waits of 1000 ms.
        if (attempt > 0) c.SleepMs(1000);
        // The answer for slot 6 decides for both slots: 0x8001 has bit 0x8000 set and gives 6,
        // 0x0001 gives 5.
        if (snmp.m_fnGetCardStandardConditions(0, 6, &conditions) == kSnmpSuccess)
            return (conditions & 0x8000) ? 6 : 5;
    }
    return -1;
}

}  // namespace zt
