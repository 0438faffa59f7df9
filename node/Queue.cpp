/*
 * Models the queues of a port, with a manager that owns them and each queue reading its own set of
 * variables. A refresh of the manager runs through the queues in order, and each one notifies the
 * manager's windows when it is done. Addresses come from the port by way of the manager, and a
 * queue turns them into a single interface number for its OIDs.
 */
#include "node/Queue.h"

#include "node/NodeTypes.h"
#include "node/PageKinds.h"
#include "node/Port.h"
#include "node/SnmpRequests.h"
#include "node/UiHost.h"

namespace k71q::node {
namespace {

// The order is deliberate data: 42019 stands between 42010 and 42011, so sorting the list would
// change the positions of the ids after it.
constexpr std::array<AttributeColumn, 19> kQueueTable{{
    {42001, 400, 0, 0, 0}, {42002, 400, 0, 0, 0}, {42003, 400, 0, 0, 0}, {42004, 400, 0, 0, 0},
    {42005, 400, 0, 0, 0}, {42006, 400, 0, 0, 0}, {42007, 400, 0, 0, 0}, {42008, 400, 0, 0, 0},
    {42009, 400, 0, 0, 0}, {42010, 400, 0, 0, 0}, {42019, 400, 0, 0, 0}, {42011, 400, 0, 0, 0},
    {42012, 400, 0, 0, 0}, {42013, 400, 0, 0, 0}, {42014, 400, 0, 0, 0}, {42015, 400, 0, 0, 0},
    {42016, 400, 0, 0, 0}, {42017, 400, 0, 0, 0}, {42018, 400, 0, 0, 0},
}};

}  // namespace

// --- CQueue -----------------------------------------------------------------

CQueue::CQueue(CQueueManager* owner, int priority, int direction)
    : m_priority(priority), m_direction(direction), m_owner(owner) {}

// A SET on a queue re-reads the port, which reads its queues again.
CManagedObject* CQueue::GetRefreshTarget() { return m_owner ? m_owner->Port() : nullptr; }

void CQueue::GetIndices(int& i1, int& i2, int& i3, int& i4, int& i5, int& i6) {
    // Preset for the case without an owner. The last three are set after the owner's call, which
    // would otherwise overwrite them.
    i1 = i2 = i3 = -1;
    if (m_owner) m_owner->GetIndices(i1, i2, i3, i4, i5, i6);
    i4 = 0;
    i5 = m_direction;
    i6 = m_priority;
}

int CQueue::InterfaceIndex() {
    int i1 = -1, i2 = -1, i3 = -1, i4 = 0, i5 = 0, i6 = 0;
    GetIndices(i1, i2, i3, i4, i5, i6);
    CPort* port = m_owner ? m_owner->Port() : nullptr;
    if (!port || i1 < 0 || i2 < 0 || i3 < 0) return -1;
    const int kind = port->GetKind();
    int slot = i2;
    if (kind == kPortKindLine || kind == kPortKindLsm) slot = i2 + 1;
    else if (kind == kPortKindMla) slot = i2 + 3;
    // With i1 = 1, i2 = 4 and i3 = 2, a line port has slot 5 and gives (100 + 5) * 10 + 2 + 1 =
    // 1053. An MLA port has slot 7 and gives 1073.
    return (i1 * 100 + slot) * 10 + i3 + 1;
}

int CQueue::BuildVarBindOid(std::uint32_t attributeId, OidArcs& oid) {
    const int ifIndex = InterfaceIndex();
    // No valid interface number means no OID, reported as 0.
    if (ifIndex < 0) return 0;
    return BuildOid(static_cast<int>(attributeId), oid, 12, ifIndex, m_direction, m_priority, -1, -1);
}

int CQueue::Refresh() {
    const int status = CManagedObject::Refresh();
    // Runs whatever the status, so windows hear about a failed read too.
    if (m_owner) m_owner->NotifyWindows();
    return status;
}

int CQueue::GetAttributeCount() { return CountActive(kQueueTable); }

int CQueue::GetAttributeIds(std::uint32_t* ids) { return CollectActiveIds(ids, kQueueTable, CountActive(kQueueTable), 0); }

int CQueue::GetAttributeIndex(std::uint32_t attributeId) {
    return FindActiveIndex(attributeId, kQueueTable, CountActive(kQueueTable));
}

// --- CQueueManager ----------------------------------------------------------

CQueueManager::CQueueManager(CPort* port) : m_port(port) {
    // The priority runs fastest: index 4 gives priority 4 % 3 + 1 = 2 and direction 4 / 3 + 1 = 2.
    for (int i = 0; i < kQueueCount; ++i) m_queues[static_cast<std::size_t>(i)] = MakeObject<CQueue>(this, i % 3 + 1, i / 3 + 1);
}

CQueueManager::~CQueueManager() = default;

// The pointer is borrowed from the manager; an index out of range gives null.
CQueue* CQueueManager::Queue(int index) {
    if (index < 0 || index >= kQueueCount) return nullptr;
    return m_queues[static_cast<std::size_t>(index)].get();
}

void CQueueManager::AddPages(IPageSink& pages) {
    pages.AddPage({kQueueManagerPage, ObjectRef(this), 0});
    pages.AddPage({kQueueCongestionPage, ObjectRef(this), 0});
}

int CQueueManager::GetKind() { return m_port ? m_port->GetKind() : -1; }

void CQueueManager::GetIndices(int& i1, int& i2, int& i3, int& i4, int& i5, int& i6) {
    if (m_port) m_port->GetIndices(i1, i2, i3, i4, i5, i6);
    else i1 = i2 = i3 = i4 = i5 = i6 = -1;
}

int CQueueManager::Refresh() {
    // No values of its own: a GET without bindings would only cost a round trip.
    int status = kStatusOk;
    for (auto& queue : m_queues) {
        status = queue->Refresh();
        // A node that does not answer one queue will not answer the next.
        if (status == kStatusTimeout) break;
    }
    // The status of the last queue tried, which after a timeout is kStatusTimeout.
    return status;
}

// One invalid queue makes the whole set invalid.
bool CQueueManager::IsValid() {
    for (auto& queue : m_queues)
        if (!queue->IsValid()) return false;
    return true;
}

}  // namespace k71q::node
