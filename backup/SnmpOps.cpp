/*
 * Builds one variable binding in memory from SNMPAlloc, passes it to Mibwire and, for the two
 * reads, copies the answer into an SnmpReply before the binding is freed. The three requests share
 * this path and a per-thread flag that tells a binding that could not be built from a request that
 * failed. SnmpLastError looks at that flag first, so call it on the same thread, before the next
 * request.
 */
#include "backup/SnmpOps.h"

#include <algorithm>
#include <cstring>

#include "Mibwire.h"

namespace zt::bck {
namespace {

// Kept per thread so that jobs on different threads do not overwrite each other's result; the
// three requests clear it before building their binding.
thread_local bool t_allocFailed = false;

class Binding {
public:
    // An early return leaves ok_ false, and the destructor still runs because the constructor
    // itself completed, so a half-built list is freed too.
    Binding(const Arcs& oid, const ObjectValue* value) {
        list_.list = static_cast<MibwireVarBind*>(SNMPAlloc(sizeof(MibwireVarBind)));
        if (list_.list == nullptr) return;
        list_.len = 1;
        MibwireVarBind& b = list_.list[0];
        const auto count = static_cast<uint32_t>(oid.size());
        if (count > 0) {
            b.name.ids = static_cast<uint32_t*>(SNMPAlloc(count * sizeof(uint32_t)));
            if (b.name.ids == nullptr) return;
            std::memcpy(b.name.ids, oid.data(), count * sizeof(uint32_t));
        }
        b.name.idLength = count;
        b.value.asnType = MIBWIRE_ASN_NULL;
        if (value != nullptr) {
            b.value.asnType = value->type;
            switch (value->type) {
            case kTagInteger: b.value.asnValue.number = static_cast<int32_t>(value->number); break;
            case kTagGauge: b.value.asnValue.unsigned32 = static_cast<uint32_t>(value->number); break;
            case kTagOctets:
            case kTagIpAddress: {
                const auto n = static_cast<uint32_t>(value->bytes.size());
                if (n > 0) {
                    auto* bytes = static_cast<uint8_t*>(SNMPAlloc(n));
                    if (bytes == nullptr) return;
                    std::memcpy(bytes, value->bytes.data(), n);
                    b.value.asnValue.string.stream = bytes;
                    b.value.asnValue.string.dynamic = 1;
                }
                b.value.asnValue.string.length = n;
                break;
            }
            // Another type cannot be sent: ok_ stays false, SnmpSetOne returns false without a
            // request and SnmpLastError gives 1.
            default: return;
            }
        }
        ok_ = true;
    }
    ~Binding() { SNMPFreeVarBindList(&list_); }
    Binding(const Binding&) = delete;
    Binding& operator=(const Binding&) = delete;

    // Asked again after a read, since Mibwire gets a pointer to the list and Read takes entry 0
    // without a check.
    bool ok() const { return ok_ && list_.list != nullptr && list_.len == 1; }
    MibwireVarBindList* list() { return &list_; }

    void Read(SnmpReply& reply) const {
        const MibwireVarBind& b = list_.list[0];
        reply.name.assign(b.name.ids, b.name.ids + (b.name.ids != nullptr ? b.name.idLength : 0));
        reply.value = ObjectValue {};
        reply.value.type = b.value.asnType;
        switch (b.value.asnType) {
        case MIBWIRE_ASN_INTEGER: reply.value.number = b.value.asnValue.number; break;
        case MIBWIRE_ASN_COUNTER32:
        case MIBWIRE_ASN_GAUGE32:
        case MIBWIRE_ASN_TIMETICKS: reply.value.number = b.value.asnValue.unsigned32; break;
        // Only the type is kept for these two; number and bytes stay at ObjectValue's defaults.
        case MIBWIRE_ASN_NULL:
        case MIBWIRE_ASN_OBJECTIDENTIFIER: break;
        default:
            if (b.value.asnValue.string.stream != nullptr)
                reply.value.bytes.assign(reinterpret_cast<const char*>(b.value.asnValue.string.stream),
                                         b.value.asnValue.string.length);
            break;
        }
    }

private:
    MibwireVarBindList list_ {nullptr, 0};
    bool ok_ = false;
};

}  // namespace

bool SnmpGetNext(uint32_t session, const Arcs& from, SnmpReply& reply) {
    t_allocFailed = false;
    Binding request(from, nullptr);
    if (!request.ok()) return t_allocFailed = true, false;
    if (SNMPGetNextObject(session, request.list()) == 0 || !request.ok()) return false;
    request.Read(reply);
    return true;
}

bool SnmpGetOne(uint32_t session, const Arcs& oid, SnmpReply& reply) {
    t_allocFailed = false;
    Binding request(oid, nullptr);
    if (!request.ok()) return t_allocFailed = true, false;
    if (SNMPGetObject(session, request.list()) == 0 || !request.ok()) return false;
    request.Read(reply);
    return true;
}

bool SnmpSetOne(uint32_t session, const Arcs& oid, const ObjectValue& value) {
    t_allocFailed = false;
    Binding request(oid, &value);
    if (!request.ok()) return t_allocFailed = true, false;
    return SNMPSetObject(session, request.list()) != 0;
}

int SnmpLastError() { return t_allocFailed ? 1 : SNMPGetLastError(); }

// E1({2, 5}) gives 1.3.6.1.4.1.1713.1.1.1.2.5; an empty list gives the bare prefix.
Arcs E1(std::initializer_list<uint32_t> relative) {
    Arcs oid {1, 3, 6, 1, 4, 1, 1713, 1, 1, 1};
    oid.insert(oid.end(), relative.begin(), relative.end());
    return oid;
}

Arcs E2(std::initializer_list<uint32_t> relative) {
    Arcs oid {1, 3, 6, 1, 4, 1, 1713, 1, 1, 2};
    oid.insert(oid.end(), relative.begin(), relative.end());
    return oid;
}

// Compares whole arcs, so 1.3.61 does not start with 1.3.6, while an OID equal to the prefix does.
// The size test comes first to keep std::equal inside oid.
bool StartsWith(const Arcs& oid, const Arcs& prefix) {
    return oid.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), oid.begin());
}

}  // namespace zt::bck
