/*
 * Answers decoded SNMPv1 requests from the scenario's variable store. Handle drops what gets no
 * reply, classes the sender by community string, passes the PDU to Get, GetNext or Set, and swaps
 * an oversized reply for a tooBig error. Values cross between store and codec through ToSnmp and
 * FromSnmp. Set consults the SetHooks registered by OID prefix twice: while validating, to check
 * or create, and after storing, to apply side effects.
 */
#include "sim/Agent.h"

#include "platform/snmp/Ber.h"

namespace k71q::sim {

const char* CommunityClassName(CommunityClass c)
{
    switch (c) {
    case CommunityClass::Read: return "read";
    case CommunityClass::Write: return "write";
    case CommunityClass::Unknown: break;
    }
    return "unknown";
}

void SetHooks::Add(const Oid& prefix, SetHook hook)
{
    m_hooks.emplace_back(prefix, std::move(hook));
}

const SetHook* SetHooks::Find(const Oid& oid) const
{
    const std::pair<Oid, SetHook>* best = nullptr;
    for (const auto& h : m_hooks)
        if (HasPrefix(oid, h.first) && (!best || h.first.size() > best->first.size()))
            best = &h;
    return best ? &best->second : nullptr;
}

snmp::Value ToSnmp(const Value& v)
{
    switch (v.type) {
    case ValueType::Integer: return snmp::Integer{static_cast<std::int32_t>(v.number)};
    case ValueType::OctetString: return snmp::OctetString{v.bytes};
    case ValueType::IpAddress: {
        snmp::IpAddress ip;
        for (std::size_t i = 0; i < 4 && i < v.bytes.size(); ++i)
            ip.octets[i] = v.bytes[i];
        return ip;
    }
    case ValueType::Counter32: return snmp::Counter32{static_cast<std::uint32_t>(v.number)};
    case ValueType::Gauge32: return snmp::Gauge32{static_cast<std::uint32_t>(v.number)};
    case ValueType::TimeTicks: return snmp::TimeTicks{static_cast<std::uint32_t>(v.number)};
    case ValueType::ObjectId: return snmp::ObjectId{v.oid};
    }
    return snmp::Null{};
}

// Set relies on the empty result: a binding of such a type can't create a variable, and gets
// badValue on an existing writable one.
std::optional<Value> FromSnmp(const snmp::Value& value)
{
    Value v;
    if (auto* i = std::get_if<snmp::Integer>(&value)) {
        v.type = ValueType::Integer;
        v.number = i->value;
    } else if (auto* s = std::get_if<snmp::OctetString>(&value)) {
        v.type = ValueType::OctetString;
        v.bytes = s->bytes;
    } else if (auto* ip = std::get_if<snmp::IpAddress>(&value)) {
        v.type = ValueType::IpAddress;
        v.bytes.assign(ip->octets.begin(), ip->octets.end());
    } else if (auto* c = std::get_if<snmp::Counter32>(&value)) {
        v.type = ValueType::Counter32;
        v.number = c->value;
    } else if (auto* g = std::get_if<snmp::Gauge32>(&value)) {
        v.type = ValueType::Gauge32;
        v.number = g->value;
    } else if (auto* t = std::get_if<snmp::TimeTicks>(&value)) {
        v.type = ValueType::TimeTicks;
        v.number = t->value;
    } else if (auto* o = std::get_if<snmp::ObjectId>(&value)) {
        v.type = ValueType::ObjectId;
        v.oid = o->arcs;
    } else {
        return std::nullopt;
    }
    return v;
}

Agent::Agent(Scenario scenario, Communities communities)
    : m_scenario(std::move(scenario)), m_communities(std::move(communities))
{
}

CommunityClass Agent::Classify(const std::string& community) const
{
    // the write community also reads, as on the node
    if (community == m_communities.write)
        return CommunityClass::Write;
    // Tested after the write community, so if both strings are equal the sender gets write access.
    if (community == m_communities.read)
        return CommunityClass::Read;
    return CommunityClass::Unknown;
}

namespace {

// Copies the request so that its id and bindings return unchanged, as SNMPv1 expects of an error
// response. The index counts bindings from 1, and 0 names none. With kNoError the result is the
// starting point of a successful reply.
snmp::Pdu ErrorReply(const snmp::Pdu& request, std::int32_t status, std::size_t index)
{
    snmp::Pdu reply = request;
    reply.type = snmp::PduType::Response;
    reply.errorStatus = status;
    reply.errorIndex = static_cast<std::int32_t>(index);
    return reply;
}

} // namespace

std::optional<snmp::Message> Agent::Handle(const snmp::Message& request)
{
    // Traps have to be ruled out before the std::get below, which throws if the message holds
    // something other than snmp::Pdu.
    if (m_scenario.switches.silent || request.version != snmp::kVersion1 || request.IsTrap())
        return std::nullopt;
    CommunityClass who = Classify(request.community);
    if (who == CommunityClass::Unknown)
        return std::nullopt;
    const auto& pdu = std::get<snmp::Pdu>(request.pdu);

    snmp::Pdu reply;
    switch (pdu.type) {
    case snmp::PduType::Get:
        reply = Get(pdu);
        break;
    case snmp::PduType::GetNext:
        reply = GetNext(pdu);
        break;
    case snmp::PduType::Set:
        if (who == CommunityClass::Read) {
            if (m_scenario.switches.silentReadCommunitySet)
                return std::nullopt;
            reply = ErrorReply(pdu, snmp::kNoSuchName, 1);
        } else {
            reply = Set(pdu);
        }
        break;
    default:
        return std::nullopt;
    }

    snmp::Message out;
    out.version = snmp::kVersion1;
    out.community = request.community;
    out.pdu = std::move(reply);
    // The size is known only after encoding. The error is rebuilt from the request because reply
    // has been moved from, and goes out without bindings to keep it small.
    if (snmp::EncodeMessage(out).size() > snmp::kMaxMessageSize) {
        auto& r = std::get<snmp::Pdu>(out.pdu);
        r = ErrorReply(pdu, snmp::kTooBig, 0);
        r.bindings.clear();
    }
    return out;
}

// Fills values into a copy of the request. The first missing name abandons that copy and returns
// the request's own bindings, so no partial results go out: if the third of four names is missing,
// errorIndex is 3.
snmp::Pdu Agent::Get(const snmp::Pdu& request) const
{
    snmp::Pdu reply = ErrorReply(request, snmp::kNoError, 0);
    for (std::size_t i = 0; i < request.bindings.size(); ++i) {
        const Entry* e = m_scenario.mib.Find(request.bindings[i].name);
        if (!e)
            return ErrorReply(request, snmp::kNoSuchName, i + 1);
        reply.bindings[i].value = ToSnmp(e->value);
    }
    return reply;
}

// Replaces the name as well as the value, so a manager can walk the store by sending each returned
// name back until noSuchName marks the end.
snmp::Pdu Agent::GetNext(const snmp::Pdu& request) const
{
    snmp::Pdu reply = ErrorReply(request, snmp::kNoError, 0);
    for (std::size_t i = 0; i < request.bindings.size(); ++i) {
        const auto* next = m_scenario.mib.Next(request.bindings[i].name);
        if (!next)
            return ErrorReply(request, snmp::kNoSuchName, i + 1);
        reply.bindings[i].name = next->first;
        reply.bindings[i].value = ToSnmp(next->second.value);
    }
    return reply;
}

snmp::Pdu Agent::Set(const snmp::Pdu& request)
{
    // Check every binding first: one bad binding fails the whole PDU and
    // nothing is stored.
    std::vector<Value> values;
    values.reserve(request.bindings.size());
    // Collected up front so that createInPdu also sees names that come later in the PDU.
    std::vector<Oid> names;
    names.reserve(request.bindings.size());
    for (const auto& b : request.bindings)
        names.push_back(b.name);
    for (std::size_t i = 0; i < request.bindings.size(); ++i) {
        const auto& b = request.bindings[i];
        const Entry* e = m_scenario.mib.Find(b.name);
        auto value = FromSnmp(b.value);
        const SetHook* creator = m_hooks.Find(b.name);
        // Creation needs a missing variable, a convertible value and a hook that agrees.
        // createInPdu is asked only when create is not set; a refusal by create is final.
        const bool creates = !e && value && creator &&
                             (creator->create ? creator->create(b.name, *value, m_scenario.mib)
                                              : creator->createInPdu &&
                                                    creator->createInPdu(b.name, *value, m_scenario.mib, names));
        if (creates) {
            if (creator->check) {
                int status = creator->check(b.name, *value, m_scenario.mib);
                if (status != snmp::kNoError)
                    return ErrorReply(request, status, i + 1);
            }
            values.push_back(std::move(*value));
            continue;
        }
        // SNMPv1 has no notWritable: a read-only variable is noSuchName
        if (!e || e->access == Access::ReadOnly)
            return ErrorReply(request, snmp::kNoSuchName, i + 1);
        if (!value || value->type != e->value.type)
            return ErrorReply(request, snmp::kBadValue, i + 1);
        // The check sees the store as it was before this PDU, since no binding has been written
        // yet. It can't see values that other bindings of the same SET carry.
        if (const SetHook* hook = m_hooks.Find(b.name); hook && hook->check) {
            int status = hook->check(b.name, *value, m_scenario.mib);
            if (status != snmp::kNoError)
                return ErrorReply(request, status, i + 1);
        }
        values.push_back(std::move(*value));
    }
    // Each binding that passed pushed exactly one value, so values[i] belongs to binding i. The
    // lookup is repeated because the first pass kept no pointers, and a name listed twice may have
    // been created by its earlier binding.
    for (std::size_t i = 0; i < request.bindings.size(); ++i) {
        if (Entry* e = m_scenario.mib.Find(request.bindings[i].name))
            e->value = values[i];
        else
            m_scenario.mib.Put(request.bindings[i].name, Entry{values[i], Access::ReadWrite});
    }
    // A separate pass, so that each apply hook finds the values of the whole PDU in the store,
    // whatever the binding order.
    for (std::size_t i = 0; i < request.bindings.size(); ++i)
        if (const SetHook* hook = m_hooks.Find(request.bindings[i].name); hook && hook->apply)
            hook->apply(request.bindings[i].name, values[i], m_scenario.mib);
    return ErrorReply(request, snmp::kNoError, 0);
}

} // namespace k71q::sim
