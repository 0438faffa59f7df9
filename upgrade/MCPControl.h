// TMCPControl: which MCP is active, lock and unlock through the
// administrative state, operational-state waits, MIB commit, the
// synchronisation flag and the trunk cards.
#pragma once

#include <cstdint>
#include <string>

#include "platform/sync/Sync.h"
#include "upgrade/common/SnmpCall.h"

namespace zt {

enum EMCPConfiguration {
    kMcpSingle = 0,          // one MCP, active, no standby
    kMcpPair = 1,            // one active and one standby
    kMcpOneInstalled = 2,    // two configured, one installed
    kMcpStandbyDisabled = 3, // two MCPs, the standby disabled
    kMcpInvalid = 4,         // never given by the scan; its callers still handle it
    kMcpNoAnswer = 5,
};

class TMCPControl {
public:
    // OID keys of the table the control uses.
    enum Key { kCommitMib = 2, kCommitStatus = 3, kCardColumn6 = 4, kConditions = 5, kOperState = 6,
               kAdminState = 7, kSyncFlag = 12, kCardType = 13 };

    explicit TMCPControl(k71q::sync::Clock* clock = nullptr);
    virtual ~TMCPControl();
    TMCPControl(const TMCPControl&) = delete;
    TMCPControl& operator=(const TMCPControl&) = delete;

    // Communities of the next Start; empty means the default.
    void SetCommunities(const std::string& readCommunity, const std::string& writeCommunity);

    bool Start(const std::string& agent, int timeoutMs, int retries);
    void End();

    bool GetInt(const OidArcs& oid, int* out);
    bool SetInt(const OidArcs& oid, int32_t value);

    int SnmpScanMCPS();
    // which: 1 the active MCP, 0 the standby.
    bool LockMCP(int which, bool lock);
    // 1 reached, 2 timed out, 0 no read session.
    int SnmpWait(int which, bool enabled, uint32_t timeoutMs);
    bool WaitForUsableConfiguration();
    bool CommitMIB(uint32_t timeoutMs);
    bool IsSyncFlagSet();
    bool ScanTrunkCards();

    // The OID of a key; card keys take the slot (shelf 0).
    static OidArcs KeyOid(int key, uint32_t slot = 0);

    int ActiveSlot() const { return active_; }
    int StandbySlot() const { return standby_; }
    int Type() const { return type_; }
    bool Connected() const { return connected_; }
    uint32_t ReadSession() const { return readSession_; }
    uint32_t WriteSession() const { return writeSession_; }

private:
    // Reads a slot's conditions, retrying up to 8 more times 5 s apart.
    bool ReadConditions(int slot, int* out);
    int PickSlot(int which) const { return which == 1 ? active_ : standby_; }

    k71q::sync::Clock& clock_;
    int active_ = -1;
    int standby_ = -1;
    int type_ = kMcpNoAnswer;
    bool connected_ = false;
    uint32_t readSession_ = 0;   // 0: none, as Mibwire numbers them
    uint32_t writeSession_ = 0;
    std::string readCommunity_;
    std::string writeCommunity_;
};

}  // namespace zt
