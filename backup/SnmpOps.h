// Single-binding SNMP requests through Mibwire with the values a backup line holds.
#pragma once

#include <cstdint>

#include "backup/BackupFile.h"

namespace zt::bck {

struct SnmpReply {
    Arcs name;
    ObjectValue value;
};

// GETNEXT from `from`; false when the request failed (SNMPGetLastError says why).
bool SnmpGetNext(uint32_t session, const Arcs& from, SnmpReply& reply);
// GET of one variable.
bool SnmpGetOne(uint32_t session, const Arcs& oid, SnmpReply& reply);
// SET of one value (INTEGER, OCTET STRING, IpAddress or Gauge).
bool SnmpSetOne(uint32_t session, const Arcs& oid, const ObjectValue& value);
// Mibwire's last error of this thread; 1 when it could not allocate.
int SnmpLastError();

// 1.3.6.1.4.1.1713.1.1.1 followed by the arcs.
Arcs E1(std::initializer_list<uint32_t> relative);
Arcs E2(std::initializer_list<uint32_t> relative);
bool StartsWith(const Arcs& oid, const Arcs& prefix);

}  // namespace zt::bck
