/*
 * Builds object identifiers below one fixed subtree and exchanges a single value with an agent per
 * call. Both calls wrap their OID in a OneBinding, hand its list to Mibwire to work on in place,
 * and read or fill the value through the same wrapper before its destructor releases the memory.
 */
#include "upgrade/common/SnmpCall.h"

#include <cstring>

#include "Mibwire.h"

namespace zt {

OidArcs NodeOid(std::initializer_list<uint32_t> relative) {
    OidArcs oid {1, 3, 6, 1, 4, 1, 1713};
    // Appended in order: {1, 2} gives 1.3.6.1.4.1.1713.1.2, and an empty list gives the subtree's
    // root.
    oid.insert(oid.end(), relative.begin(), relative.end());
    return oid;
}

OidArcs CardOid(uint32_t column, uint32_t shelf, uint32_t slot) {
    return NodeOid({1, 1, 1, 3, 1, 1, column, shelf, slot});
}

namespace {

// A one-binding list in Mibwire's memory, freed on every path.
class OneBinding {
public:
    explicit OneBinding(const OidArcs& oid) {
        // Both blocks come from SNMPAlloc because SNMPFreeVarBindList releases them.
        list_.list = static_cast<MibwireVarBind*>(SNMPAlloc(sizeof(MibwireVarBind)));
        if (list_.list == nullptr) return;
        list_.len = 1;
        MibwireOid& name = list_.list[0].name;
        const auto count = static_cast<uint32_t>(oid.size());
        name.ids = static_cast<uint32_t*>(SNMPAlloc(count * sizeof(uint32_t)));
        if (name.ids == nullptr) return;
        std::memcpy(name.ids, oid.data(), count * sizeof(uint32_t));
        name.idLength = count;
        list_.list[0].value.asnType = MIBWIRE_ASN_NULL;
        ok_ = true;
    }
    ~OneBinding() { SNMPFreeVarBindList(&list_); }
    OneBinding(const OneBinding&) = delete;
    OneBinding& operator=(const OneBinding&) = delete;

    // SnmpGet asks this again after the request, since Mibwire had the list in hand and value()
    // indexes element 0 without a test.
    bool ok() const { return ok_ && list_.list != nullptr && list_.len == 1; }
    MibwireVarBindList* list() { return &list_; }
    MibwireValue& value() { return list_.list[0].value; }

private:
    MibwireVarBindList list_ {nullptr, 0};
    bool ok_ = false;
};

}  // namespace

bool SnmpGet(uint32_t session, const OidArcs& oid, SnmpAnswer& answer) {
    // Reset first, so a false return leaves nothing of an earlier answer.
    answer = SnmpAnswer {};
    if (session == 0) return false;
    OneBinding request(oid);
    if (!request.ok()) return false;
    if (SNMPGetObject(session, request.list()) == 0 || !request.ok()) return false;
    const MibwireValue& v = request.value();
    answer.answered = true;
    answer.type = v.asnType;
    switch (v.asnType) {
    case MIBWIRE_ASN_INTEGER: answer.number = v.asnValue.number; break;
    case MIBWIRE_ASN_COUNTER32:
    case MIBWIRE_ASN_GAUGE32:
    case MIBWIRE_ASN_TIMETICKS: answer.number = v.asnValue.unsigned32; break;
    // For these two only the type is reported.
    case MIBWIRE_ASN_NULL:
    case MIBWIRE_ASN_OBJECTIDENTIFIER: break;
    default:
        // Copied by length, so zero bytes inside survive; the copy must outlive request, whose
        // destructor frees the stream.
        if (v.asnValue.string.stream != nullptr)
            answer.bytes.assign(reinterpret_cast<const char*>(v.asnValue.string.stream), v.asnValue.string.length);
        break;
    }
    return true;
}

bool SnmpSetInt(uint32_t session, const OidArcs& oid, int32_t value) {
    if (session == 0) return false;
    OneBinding request(oid);
    if (!request.ok()) return false;
    // Replaces the NULL value that the constructor prepared for a GET.
    request.value().asnType = MIBWIRE_ASN_INTEGER;
    request.value().asnValue.number = value;
    return SNMPSetObject(session, request.list()) != 0;
}

}  // namespace zt
