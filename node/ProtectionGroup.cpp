/*
 * Presents a trunk card's protection group as a fixed list of attributes and two pages; it keeps
 * only a pointer to the owning card, which also serves as the target that is refreshed after a
 * SET.
 */
#include "node/ProtectionGroup.h"

#include "node/Card.h"
#include "node/PageKinds.h"
#include "node/UiHost.h"

namespace k71q::node {
namespace {

constexpr std::array<AttributeColumn, 14> kGroupTable{{
    {32001, 400, 0, 0, 0}, {32002, 400, 0, 0, 0}, {32003, 400, 0, 0, 0}, {32004, 400, 0, 0, 0},
    {32005, 400, 0, 0, 0}, {32006, 400, 0, 0, 0}, {32007, 400, 0, 0, 0}, {32008, 400, 0, 0, 0},
    {32009, 400, 0, 0, 0}, {32010, 400, 0, 0, 0}, {32011, 400, 0, 0, 0}, {32012, 400, 0, 0, 0},
    {32013, 400, 0, 0, 0}, {32014, 400, 0, 0, 0},
}};

}  // namespace

CProtectionGroup::CProtectionGroup(CCard* owner) : m_owner(owner) {}

void CProtectionGroup::AddPages(IPageSink& pages) {
    // Without an owner there is no card to re-read, so no page is offered.
    if (!m_owner) return;
    // Argument 1: the status page reads the group's 32010-32013.
    pages.AddPage({kObjectStatusPage, ObjectRef(this), 1});
    pages.AddPage({kProtectionGroupPage, ObjectRef(this), 0});
}

void CProtectionGroup::GetIndices(int& i1, int& i2, int& i3, int& i4, int& i5, int& i6) {
    // Callers see -1 in all six places, which marks each index as absent.
    i1 = i2 = i3 = i4 = i5 = i6 = -1;
}

// A SET on the group re-reads the trunk card, which reads the group first.
CManagedObject* CProtectionGroup::GetRefreshTarget() { return m_owner; }

int CProtectionGroup::GetAttributeCount() { return CountActive(kGroupTable); }

int CProtectionGroup::GetAttributeIds(std::uint32_t* ids) {
    // Count, ids and index come from the same table, so positions agree between the three methods.
    return CollectActiveIds(ids, kGroupTable, CountActive(kGroupTable), 0);
}

int CProtectionGroup::GetAttributeIndex(std::uint32_t attributeId) {
    return FindActiveIndex(attributeId, kGroupTable, CountActive(kGroupTable));
}

}  // namespace k71q::node
