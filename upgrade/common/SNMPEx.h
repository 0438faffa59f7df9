// TSNMPEx: a traced pair of SNMP sessions (read and write community) with
// typed GETs of single values and card variables.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/sync/Sync.h"

namespace zt {

class TUpgradeLog;

enum ESNMPExError {
    kSnmpSuccess = 0,
    kSnmpGenericError = 1,
    kSnmpConnectError = 2,
    kSnmpSetError = 3,
    kSnmpGetError = 4,
    kSnmpTimeout = 5,
};

inline constexpr const char* kDefaultReadCommunity = "kestra";
inline constexpr const char* kDefaultWriteCommunity = "harlowe";

class TSNMPEx {
public:
    explicit TSNMPEx(TUpgradeLog* log);
    ~TSNMPEx();
    TSNMPEx(const TSNMPEx&) = delete;
    TSNMPEx& operator=(const TSNMPEx&) = delete;

    // Communities used by the next m_fnConnect; empty means the default.
    void SetCommunities(const std::string& readCommunity, const std::string& writeCommunity);

    ESNMPExError m_fnConnect(const std::string& agent, int timeoutMs, int retries);
    ESNMPExError m_fnDisconnect();
    ESNMPExError m_fnGetVal(const uint32_t* arcs, size_t count, int* out);
    ESNMPExError m_fnGetVal(const uint32_t* arcs, size_t count, std::string* out);
    ESNMPExError m_fnGetCardStandardConditions(int shelf, int slot, int* out);
    ESNMPExError m_fnGetCardOSVersion(int shelf, int slot, std::string* out);

    // The active MCP's slot, 5 or 6, read from slot 6's conditions (21 reads,
    // 1 s apart, while they fail). -1 when no read succeeded: the slot is
    // then unknown, not 5.
    static int sm_fnGetActiveMCPSlot(const std::string& agent, k71q::sync::Clock* clock = nullptr,
                                     const std::string& readCommunity = {},
                                     const std::string& writeCommunity = {});

    static const char* GetErrorText(int error);

    uint32_t ReadSession() const { return readSession_; }
    uint32_t WriteSession() const { return writeSession_; }
    const std::string& Agent() const { return agent_; }

private:
    static void TraceFunction(const char* name);
    ESNMPExError Result(ESNMPExError error);

    TUpgradeLog* log_;
    std::string agent_;
    uint32_t writeSession_ = 0;
    uint32_t readSession_ = 0;
    std::string readCommunity_ = kDefaultReadCommunity;
    std::string writeCommunity_ = kDefaultWriteCommunity;
};

}  // namespace zt
