#pragma once
// The simulated node's SNMPv1 agent: answers GET, GETNEXT and SET from the
// scenario's MIB the way the node does.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/snmp/Message.h"
#include "sim/MibStore.h"
#include "sim/Scenario.h"

namespace k71q::sim {

enum class CommunityClass { Read, Write, Unknown };
const char* CommunityClassName(CommunityClass c);

struct Communities {
    std::string read = "kestra";
    std::string write = "harlowe";
};

// Node behaviour behind SETs, keyed by OID prefix. `check` may refuse a
// value with an SNMP error status (before anything is stored); `apply` runs
// after the whole PDU was stored.
struct SetHook {
    std::function<int(const Oid& oid, const Value& value, const MibStore& mib)> check;
    std::function<void(const Oid& oid, const Value& value, MibStore& mib)> apply;
    // A SET of a missing variable creates it (read-write, the value's type)
    // when this answers true: row creation in the node's tables.
    std::function<bool(const Oid& oid, const Value& value, const MibStore& mib)> create = nullptr;
    // As create, also seeing the names of the whole SET (a row whose status
    // the same PDU sets); asked when create is not set.
    std::function<bool(const Oid& oid, const Value& value, const MibStore& mib, const std::vector<Oid>& names)>
        createInPdu = nullptr;
};

class SetHooks {
public:
    void Add(const Oid& prefix, SetHook hook);
    // The hook of the longest registered prefix of oid, or nullptr.
    const SetHook* Find(const Oid& oid) const;

private:
    std::vector<std::pair<Oid, SetHook>> m_hooks;
};

// Conversions between the MIB's values and the codec's.
snmp::Value ToSnmp(const Value& value);
// nullopt for NULL, Opaque and unknown types, which no variable holds.
std::optional<Value> FromSnmp(const snmp::Value& value);

class Agent {
public:
    Agent(Scenario scenario, Communities communities);

    CommunityClass Classify(const std::string& community) const;
    // The answer to one decoded request; nullopt when the node stays silent.
    std::optional<snmp::Message> Handle(const snmp::Message& request);

    MibStore& Mib() { return m_scenario.mib; }
    const Switches& GetSwitches() const { return m_scenario.switches; }
    SetHooks& Hooks() { return m_hooks; }

private:
    snmp::Pdu Get(const snmp::Pdu& request) const;
    snmp::Pdu GetNext(const snmp::Pdu& request) const;
    snmp::Pdu Set(const snmp::Pdu& request);

    Scenario m_scenario;
    Communities m_communities;
    SetHooks m_hooks;
};

} // namespace k71q::sim
