// One-binding GET and SET through Mibwire, as the maintenance libraries make them.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace zt {

using OidArcs = std::vector<uint32_t>;

// 1.3.6.1.4.1.1713 followed by the given arcs.
OidArcs NodeOid(std::initializer_list<uint32_t> relative);
// A card column: 1.1.1.3.1.1.column.shelf.slot below the node's subtree.
OidArcs CardOid(uint32_t column, uint32_t shelf, uint32_t slot);

// The answer of one GET.
struct SnmpAnswer {
    bool answered = false;  // the agent answered with error status 0
    uint8_t type = 0;       // ASN.1 tag of the value
    int64_t number = 0;     // INTEGER (signed) and the unsigned 32-bit types
    std::string bytes;      // OCTET STRING and other byte values
};

// GET with a NULL value; false when the session is 0 or the request failed.
bool SnmpGet(uint32_t session, const OidArcs& oid, SnmpAnswer& answer);
// SET of one INTEGER; true when answered without error.
bool SnmpSetInt(uint32_t session, const OidArcs& oid, int32_t value);

}  // namespace zt
