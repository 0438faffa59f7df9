/*
 * Builds and sends single GETs for display values. AddDisplayVar appends null-valued variables,
 * DisplayGet sends them and folds the outcome into one status, and callers then read the values by
 * the position in which they added them.
 */
#include "node/DisplayFetch.h"

#include "node/OidBuilder.h"
#include "node/SnmpRequests.h"

namespace k71q::node {

std::int32_t DisplayReply::Int(std::size_t i) const {
    if (i >= bindings.size()) return 0;
    auto number = snmp::NumericValue(bindings[i].value);
    return number ? static_cast<std::int32_t>(*number) : 0;
}

void AddDisplayVar(snmp::VarBindList& request, std::uint32_t id, int group, int i1, int i2, int i3, int i4,
                   int i5) {
    OidArcs arcs{};
    int n = BuildOid(static_cast<int>(id), arcs, group, i1, i2, i3, i4, i5);
    snmp::VarBind binding;
    // A length below 1 leaves the name empty, but the binding is still appended, so later
    // positions do not shift.
    if (n >= 1) binding.name.assign(arcs.begin(), arcs.begin() + n);
    binding.value = snmp::Null{};
    request.push_back(std::move(binding));
}

DisplayReply DisplayGet(const snmp::VarBindList& request) {
    DisplayReply reply;
    auto result = RequestOnReadSession(snmp::PduType::Get, request);
    if (!result) return reply;
    reply.sent = true;
    reply.answered = result->answered;
    reply.lastError = result->lastError;
    reply.errorIndex = result->errorIndex;
    // Without an answer the status is the session's last error, not an error status from the
    // agent.
    reply.status = result->answered ? result->errorStatus : result->lastError;
    if (reply.answered && reply.status == kStatusOk) {
        bool match = result->bindings.size() == request.size();
        // Values are read by position, so one differing name rejects the whole reply; its bindings
        // stay empty and Int returns 0.
        for (std::size_t i = 0; match && i < request.size(); ++i) match = result->bindings[i].name == request[i].name;
        if (!match) {
            reply.status = kStatusGenErr;
            reply.errorIndex = 0;
            return reply;
        }
        reply.bindings = std::move(result->bindings);
    }
    return reply;
}

std::optional<std::uint32_t> IdAtErrorIndex(const std::vector<std::uint32_t>& ids, int errorIndex) {
    // With three ids, index 3 gives ids[2], while 0 and 4 give nullopt.
    if (errorIndex < 1 || errorIndex > static_cast<int>(ids.size())) return std::nullopt;
    return ids[static_cast<std::size_t>(errorIndex - 1)];
}

}  // namespace k71q::node
