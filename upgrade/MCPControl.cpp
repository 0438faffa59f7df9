/*
 * Drives the cards in slots 5 and 6 of a node over two SNMP sessions, one opened with the read
 * community and one with the write community. Start opens them and scans the slots for the active
 * and the standby one. LockMCP scans again before it picks a slot, while SnmpWait picks without a
 * scan of its own. Locks and commits are confirmed by polling the node, with the pauses on the
 * injected clock. SetCommunities has to come before Start, because the names are used only when
 * the sessions open.
 */
#include "upgrade/MCPControl.h"

#include <cstdio>

#include "Mibwire.h"
#include "node/NodeTypes.h"
#include "platform/winmsg/WinMsg.h"
#include "upgrade/common/SNMPEx.h"

namespace zt {

TMCPControl::TMCPControl(k71q::sync::Clock* clock)
    : clock_(clock ? *clock : k71q::sync::DefaultClock()), readCommunity_(kDefaultReadCommunity),
      writeCommunity_(kDefaultWriteCommunity) {}

TMCPControl::~TMCPControl() { End(); }

void TMCPControl::SetCommunities(const std::string& readCommunity, const std::string& writeCommunity) {
    readCommunity_ = readCommunity.empty() ? kDefaultReadCommunity : readCommunity;
    writeCommunity_ = writeCommunity.empty() ? kDefaultWriteCommunity : writeCommunity;
}

// Only the card keys use slot; the node-wide ones ignore it, and an unknown key gives an empty
// OID.
OidArcs TMCPControl::KeyOid(int key, uint32_t slot) {
    switch (key) {
    case kCommitMib: return NodeOid({1, 1, 1, 1, 9, 0});
    case kCommitStatus: return NodeOid({1, 1, 1, 1, 10, 0});
    case kCardColumn6: return CardOid(6, 0, slot);
    case kConditions: return CardOid(10, 0, slot);
    case kOperState: return CardOid(11, 0, slot);
    case kAdminState: return CardOid(12, 0, slot);
    case kSyncFlag: return NodeOid({1, 1, 1, 1, 8, 0});
    case kCardType: return CardOid(7, 0, slot);
    default: return {};
    }
}

bool TMCPControl::Start(const std::string& agent, int timeoutMs, int retries) {
    connected_ = false;
    End();
    readSession_ = SNMPStartSession(agent.c_str(), readCommunity_.c_str(), timeoutMs, retries);
    if (readSession_ == 0) return false;
    writeSession_ = SNMPStartSession(agent.c_str(), writeCommunity_.c_str(), timeoutMs, retries);
    if (writeSession_ == 0) return false;
    // A scan without an answer gives false but keeps both sessions open, so later scans can still
    // run on them.
    connected_ = SnmpScanMCPS() != kMcpNoAnswer;
    return connected_;
}

void TMCPControl::End() {
    if (readSession_ != 0) SNMPEndSession(readSession_);
    if (writeSession_ != 0) SNMPEndSession(writeSession_);
    readSession_ = 0;
    writeSession_ = 0;
}

bool TMCPControl::GetInt(const OidArcs& oid, int* out) {
    if (readSession_ == 0 || out == nullptr) return false;
    SnmpAnswer answer;
    // *out is written only for an integer answer; LockMCP relies on its old value surviving a
    // failed read.
    if (!SnmpGet(readSession_, oid, answer) || answer.type != MIBWIRE_ASN_INTEGER) return false;
    *out = static_cast<int>(answer.number);
    return true;
}

bool TMCPControl::SetInt(const OidArcs& oid, int32_t value) {
    if (writeSession_ == 0) return false;
    return SnmpSetInt(writeSession_, oid, value);
}

bool TMCPControl::ReadConditions(int slot, int* out) {
    // Nine tries with eight pauses of 5 s: a silent slot costs 40 s plus the SNMP time-outs.
    for (int attempt = 0; attempt <= 8; ++attempt) {
        if (attempt > 0) clock_.SleepMs(5000);
        if (GetInt(KeyOid(kConditions, static_cast<uint32_t>(slot)), out)) return true;
    }
    return false;
}

int TMCPControl::SnmpScanMCPS() {
    active_ = -1;
    standby_ = -1;
    type_ = kMcpNoAnswer;
    int c5 = 0;
    int c6 = 0;
    // When slot 5 stays silent, slot 6 is not asked and the type remains kMcpNoAnswer. Example:
    // 0x8000 from slot 5 sets active 5 and kMcpSingle, then 0x4000 from slot 6 sets standby 6 and
    // kMcpPair.
    if (ReadConditions(5, &c5)) {
        if (c5 & 0x8000) {
            active_ = 5;
            type_ = kMcpSingle;
        } else if (c5 & 0x4000) {
            standby_ = 5;
            type_ = (c5 & 0x800) ? kMcpOneInstalled : kMcpPair;
        }
        // Slot 6 only adds to what slot 5 said: the upgrade's questions and
        // whether it goes on follow these types.
        if (ReadConditions(6, &c6)) {
            if (c6 & 0x8000) {
                active_ = 6;
            } else if (c6 & 0x4000) {
                standby_ = 6;
                type_ = kMcpPair;
            }
        }
        // kMcpPair is set only along with standby_, so the slot asked here is 5 or 6. A failed
        // read leaves the type as it is.
        if (type_ == kMcpPair) {
            int state = 0;
            if (GetInt(KeyOid(kOperState, static_cast<uint32_t>(standby_)), &state) && state == 2)
                type_ = kMcpStandbyDisabled;
        }
    }
    char line[96];
    std::snprintf(line, sizeof line, "SnmpScanMCPS: ActiveMCP=%d, StandbyMCP=%d\r\n", active_, standby_);
    k71q::winmsg::OutputDebugString(line);
    return type_;
}

bool TMCPControl::LockMCP(int which, bool lock) {
    SnmpScanMCPS();
    int slot = PickSlot(which);
    if (slot == -1) {
        SnmpScanMCPS();
        slot = PickSlot(which);
        if (slot == -1) return false;
    }
    const int target = lock ? 2 : 1;
    const OidArcs admin = KeyOid(kAdminState, static_cast<uint32_t>(slot));
    int readBack = 0;
    bool reached = false;
    // Up to five rounds of set, pause and read. A round's value is judged at the top of the next
    // one, the fifth's after the loop. A round without an answer keeps the earlier value, which
    // was not the target, so silence never counts as success.
    for (int round = 0; round < 5 && !reached; ++round) {
        if (readBack == target) {
            reached = true;
            break;
        }
        SetInt(admin, target);  // the read-back decides
        clock_.SleepMs(2000);
        for (int attempt = 0; attempt <= 10; ++attempt) {
            if (attempt > 0) clock_.SleepMs(5000);
            if (GetInt(admin, &readBack)) break;
        }
    }
    if (!reached) reached = readBack == target;
    if (lock) {
        // The lock may have moved the active role: look again every time.
        clock_.SleepMs(5000);
        SnmpScanMCPS();
    }
    return reached;
}

// Returns 0 without a read session, 1 once the state is reached and 2 on time-out. With no slot
// picked it only sleeps until the time is up.
int TMCPControl::SnmpWait(int which, bool enabled, uint32_t timeoutMs) {
    const int slot = PickSlot(which);
    if (readSession_ == 0) return 0;
    const uint64_t start = clock_.NowMs();
    if (timeoutMs == 0) return 2;
    const OidArcs oper = KeyOid(kOperState, static_cast<uint32_t>(slot < 0 ? 0 : slot));
    for (;;) {
        clock_.SleepMs(1000);
        int state = 0;
        if (slot >= 0 && GetInt(oper, &state)) {
            if ((state == 1 && enabled) || (state == 2 && !enabled)) return 1;
            // A wrong state is read again after 5 s in all, a failed read after 1 s. The time-out
            // is tested after the pause, so the wait can overrun it.
            clock_.SleepMs(4000);
        }
        if (clock_.NowMs() - start >= timeoutMs) return 2;
    }
}

bool TMCPControl::WaitForUsableConfiguration() {
    const uint64_t scanStart = clock_.NowMs();
    int type = SnmpScanMCPS();
    const uint64_t firstScanEnd = clock_.NowMs();
    const uint64_t firstScan = firstScanEnd - scanStart;
    // A first scan of 40 s leaves 2 * (240 - 40) = 400 s for retries. One of 240 s or more leaves
    // none, and the test keeps the unsigned subtraction from wrapping.
    const uint64_t limit = firstScan >= 240000 ? 0 : 2 * (240000 - firstScan);
    while ((type == kMcpInvalid || type == kMcpNoAnswer) && clock_.NowMs() - firstScanEnd < limit) {
        clock_.SleepMs(1000);
        type = SnmpScanMCPS();
        if (type < kMcpInvalid) break;
        clock_.SleepMs(1000);
    }
    return type == kMcpPair || type == kMcpStandbyDisabled;
}

bool TMCPControl::CommitMIB(uint32_t timeoutMs) {
    if (readSession_ == 0) return false;
    if (!SetInt(KeyOid(kCommitMib), 1)) return false;
    const uint64_t start = clock_.NowMs();
    const OidArcs status = KeyOid(kCommitStatus);
    for (;;) {
        int value = 0;
        // 3 is success, 2 and 4 are failure; any other value or a failed read means asking again.
        // The time-out is tested after the read, so even a timeoutMs of 0 reads once.
        if (GetInt(status, &value)) {
            if (value == 3) return true;
            if (value == 2 || value == 4) return false;
        }
        if (clock_.NowMs() - start >= timeoutMs) return false;
        clock_.SleepMs(1000);  // the node needs time; do not flood it
    }
}

bool TMCPControl::IsSyncFlagSet() {
    int value = 0;
    // A failed read gives false too, just like a flag that is not set.
    return GetInt(KeyOid(kSyncFlag), &value) && value == 1;
}

bool TMCPControl::ScanTrunkCards() {
    // Without a session the trunks were never read: "trunks fine" would be a
    // failure reported as success.
    if (readSession_ == 0) return false;
    bool ok = true;
    for (uint32_t slot : {7u, 8u}) {
        int type = 0;
        int state = 0;
        if (!GetInt(KeyOid(kCardType, slot), &type)) continue;
        // The second-generation trunks too: a disabled one is as much a trunk down.
        using namespace k71q::node;
        const bool trunk = type == kCardDs3t || type == kCardOc3t || type == kCardDs3t2 || type == kCardOc3t2;
        // The state is read only for the four trunk types, and only a state of 2 turns the result
        // to false.
        if (trunk && GetInt(KeyOid(kOperState, slot), &state) && state == 2) ok = false;
    }
    return ok;
}

}  // namespace zt
