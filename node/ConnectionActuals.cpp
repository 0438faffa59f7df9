/*
 * Describes a connection's two current values to the request code: which columns exist and in what
 * order comes from the table here, while indices and OIDs are taken from the owning connection, so
 * both objects address the same row.
 */
#include "node/ConnectionActuals.h"

#include "node/Connection.h"

namespace k71q::node {
namespace {

constexpr AttributeColumn kColumns[] = {
    {kConnActualsFirst, 400, 0, 0, 0},
    {kConnActualsSecond, 400, 0, 0, 0},
};

}  // namespace

void CConnectionActuals::GetIndices(int& i1, int& i2, int& i3, int& i4, int& i5, int& i6) {
    if (m_owner) m_owner->GetIndices(i1, i2, i3, i4, i5, i6);
    else i1 = i2 = i3 = i4 = i5 = i6 = -1;
}

// A length of 0 means that no OID was built, which is the result without an owner.
int CConnectionActuals::BuildVarBindOid(std::uint32_t attributeId, OidArcs& oid) {
    return m_owner ? m_owner->BuildVarBindOid(attributeId, oid) : 0;
}

int CConnectionActuals::GetAttributeCount() { return CountActive(kColumns); }
int CConnectionActuals::GetAttributeIds(std::uint32_t* ids) {
    return CollectActiveIds(ids, kColumns, GetAttributeCount(), 0);
}
int CConnectionActuals::GetAttributeIndex(std::uint32_t attributeId) {
    return FindActiveIndex(attributeId, kColumns, GetAttributeCount());
}

}  // namespace k71q::node
