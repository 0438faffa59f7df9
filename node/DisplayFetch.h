#pragma once
// One GET of display data on the read session, as the node, shelves and
// cards send it for the bars (no object's value list is involved).
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/snmp/Value.h"

namespace k71q::node {

struct DisplayReply {
    int status = 1;  // request status; 1 when the read session is closed
    bool sent = false;
    bool answered = false;
    int lastError = 0;
    int errorIndex = 0;
    snmp::VarBindList bindings;
    // Numeric value of binding i (0 when absent or not numeric).
    std::int32_t Int(std::size_t i) const;
};

// Appends the binding of attribute id, its OID built with the group and indices.
void AddDisplayVar(snmp::VarBindList& request, std::uint32_t id, int group, int i1, int i2, int i3, int i4,
                   int i5);
// Sends the GET; a reply that does not name the requested variables in
// order counts as genErr. An answer clears the not-responding marker with
// "System Responding".
DisplayReply DisplayGet(const snmp::VarBindList& request);
// The attribute at a 1-based error index of `ids`, nullopt outside it.
std::optional<std::uint32_t> IdAtErrorIndex(const std::vector<std::uint32_t>& ids, int errorIndex);

}  // namespace k71q::node
