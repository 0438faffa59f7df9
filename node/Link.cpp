/*
 * Keeps the virtual links of one port in a table and creates or deletes them on the node. Callers
 * name a link by VPI and VCI, but the map is keyed by link id, so an id change on a mapped link
 * has to go through RekeyRow. A successful link Refresh takes over the values read and puts the
 * link into the map; creation and deletion set the id first and then send the row request. The
 * link id is also the key of the connection, which is how the manager reaches connections and
 * their windows.
 */
#include "node/Link.h"

#include "node/Connection.h"
#include "node/PageKinds.h"
#include "node/Port.h"
#include "node/SnmpRequests.h"
#include "node/System.h"
#include "node/UiHost.h"

namespace k71q::node {
namespace {

constexpr AttributeColumn Column(std::uint32_t id) { return {id, 400, 0, 0, 0}; }

constexpr AttributeColumn kColumns[] = {
    Column(kLinkVpi),          Column(kLinkVci),          Column(kLinkOamConfig), Column(kLinkEndPointConfig),
    Column(kLinkPurpose),      Column(kLinkServiceCategory), Column(kLinkLoopCellType), Column(kLinkLoopActivate),
    Column(kLinkOamPage),      Column(kLinkDestinationId), Column(kLinkId),        Column(kAttrConditions),
    Column(kAttrDeletionCreation),
};

// Compares instead of subtracting, which could overflow for values far apart.
int Sign(std::int32_t a, std::int32_t b) { return a > b ? 1 : a < b ? -1 : 0; }

}  // namespace

// --- CVirtualLink ------------------------------------------------------------

CVirtualLink::CVirtualLink() : m_port(nullptr) {}

CVirtualLink::CVirtualLink(CPort* port, std::int32_t vpi, std::int32_t vci) : m_port(port), m_vpi(vpi), m_vci(vci) {}

// The value list is allocated and filled first, because the three identifying fields are copied
// out of it.
CVirtualLink::CVirtualLink(CPort* port, const snmp::VarBindList& bindings) : m_port(port) {
    AllocValues();
    SetValueList(bindings);
    m_vpi = GetInt(kLinkVpi);
    m_vci = GetInt(kLinkVci);
    m_linkId = GetInt(kLinkId);
}

int CVirtualLink::GetAttributeCount() { return CountActive(kColumns); }
int CVirtualLink::GetAttributeIds(std::uint32_t* ids) { return CollectActiveIds(ids, kColumns, GetAttributeCount(), 0); }
int CVirtualLink::GetAttributeIndex(std::uint32_t attributeId) {
    return FindActiveIndex(attributeId, kColumns, GetAttributeCount());
}

void CVirtualLink::AddPages(IPageSink& pages) {
    pages.AddPage({kObjectStatusPage, ObjectRef(this), 0});
    pages.AddPage({kLinkConfigPage, ObjectRef(this), 0});
    pages.AddPage({kOamConfigPage, ObjectRef(this), 0});
}

// The port supplies the leading indices and the link replaces the last three. Without a port only
// the first three are -1.
void CVirtualLink::GetIndices(int& i1, int& i2, int& i3, int& i4, int& i5, int& i6) {
    if (m_port) m_port->GetIndices(i1, i2, i3, i4, i5, i6);
    else i1 = i2 = i3 = i4 = i5 = i6 = -1;
    i4 = m_linkId.load();
    i5 = m_vpi.load();
    i6 = m_vci.load();
}

std::string CVirtualLink::GetName() {
    return (m_port ? m_port->GetName() : std::string()) + " Connection" + std::to_string(m_linkId.load()) + " Link";
}

CLinkManager* CVirtualLink::PortManager() {
    if (m_port == nullptr) return nullptr;
    ObjectRef manager = m_port->GetLinkManager(0, true);
    // The port holds its manager as long as the port lives.
    return dynamic_cast<CLinkManager*>(manager.get());
}

// A link outside the map reports no manager, even when its port has one.
CTableManager* CVirtualLink::GetManager() { return IsInMap() ? PortManager() : nullptr; }

bool CVirtualLink::IsSameRow(CTableRow& other) {
    auto* link = dynamic_cast<CVirtualLink*>(&other);
    return link != nullptr && link->m_port == m_port && link->Vpi() == Vpi() && link->Vci() == Vci() &&
           link->LinkId() == LinkId();
}

// The map entry is moved while m_linkId still holds the old id. A link outside the map only gets
// the new field value.
void CVirtualLink::SetLinkId(std::int32_t id) {
    if (IsInMap()) {
        if (CLinkManager* manager = PortManager()) manager->RekeyRow(this, static_cast<std::uint32_t>(id));
    }
    m_linkId = id;
}

// Key 0 orders by link id, 1 by VPI and any other by VCI. The values come from the value list, not
// from the member fields.
int CVirtualLink::Compare(CVirtualLink& a, CVirtualLink& b, int key) {
    const std::uint32_t id = key == 0 ? kLinkId : key == 1 ? kLinkVpi : kLinkVci;
    return Sign(a.GetInt(id), b.GetInt(id));
}

// Slot and port indices count from 0 and the connection's from 1: an end at slot 5, port 1 matches
// indices 4 and 0. The shelf index is compared unchanged.
bool CVirtualLink::IsOnEndA(CConnection& connection) {
    int shelfIndex = 0, slot = 0, port = 0;
    connection.GetEndpointA(shelfIndex, slot, port);
    int i1 = -1, i2 = -1, i3 = -1, i4 = -1, i5 = -1, i6 = -1;
    if (m_port == nullptr) return false;
    m_port->GetIndices(i1, i2, i3, i4, i5, i6);
    return i1 == shelfIndex && i2 == slot - 1 && i3 == port - 1;
}

// After a failed read the ids and the map membership are not touched here. While m_keepId is set,
// the id read from the node is ignored, but VPI and VCI are still taken over.
int CVirtualLink::Refresh() {
    const int status = CManagedObject::Refresh();
    if (status != kStatusOk) return status;
    const std::int32_t id = GetInt(kLinkId);
    const bool keep = m_keepId.load();
    if (id != m_linkId.load() && IsInMap() && !keep) {
        if (CLinkManager* manager = PortManager()) manager->RekeyRow(this, static_cast<std::uint32_t>(id));
    }
    if (!keep) m_linkId = id;
    m_vpi = GetInt(kLinkVpi);
    m_vci = GetInt(kLinkVci);
    SetSeen(true);
    // Insertion comes last, after the id and the VPI/VCI have their final values.
    if (!IsInMap()) {
        if (CLinkManager* manager = PortManager()) manager->InsertRow(this);
    }
    return kStatusOk;
}

// --- CLinkManager ------------------------------------------------------------

void CLinkManager::GetIndices(int& i1, int& i2, int& i3, int& i4, int& i5, int& i6) {
    if (m_port) m_port->GetIndices(i1, i2, i3, i4, i5, i6);
    else i1 = i2 = i3 = i4 = i5 = i6 = -1;
    i5 = i6 = -1;
}

// Shortens the length only: 12 arcs are returned as 10, and a length of 2 or less stays as it is.
int CLinkManager::BuildVarBindOid(std::uint32_t attributeId, OidArcs& oid) {
    const int n = CManagedObject::BuildVarBindOid(attributeId, oid);
    // Without the VPI and VCI arcs: the column of this port's rows.
    return n > 2 ? n - 2 : n;
}

int CLinkManager::GetAttributeCount() { return CountActive(kColumns); }
int CLinkManager::GetAttributeIds(std::uint32_t* ids) { return CollectActiveIds(ids, kColumns, GetAttributeCount(), 0); }
int CLinkManager::GetAttributeIndex(std::uint32_t attributeId) {
    return FindActiveIndex(attributeId, kColumns, GetAttributeCount());
}

Ref<CTableRow> CLinkManager::CreateRow(const snmp::VarBindList& bindings) {
    return Ref<CTableRow>(new CVirtualLink(m_port, bindings));
}

// A successful walk also refreshes the connection behind each row. An id of 0 or below names no
// connection worth waiting for, so it does not count as missed.
int CLinkManager::Refresh() {
    const int status = CTableManager::Refresh();
    if (status != kStatusOk) return status;
    CSystem* node = CSystem::GetSystem();
    bool missed = false;
    for (const auto& row : Rows()) {
        const int id = static_cast<int>(row->GetKey());
        if (ObjectRef connection = node->FindConnection(id)) connection->Refresh();
        else missed |= id > 0;
    }
    // Connections not read yet: the port's windows show them once the
    // connection table's walk has ended. The port holds this manager.
    if (missed && m_port) node->AfterConnectionWalk([port = ObjectRef(m_port)] { port->NotifyWindows(); });
    return status;
}

void CLinkManager::NotifyWindows() {
    CManagedObject::NotifyWindows();
    if (m_port) m_port->NotifyWindows();
}

// Either the id last read or the id assigned may match, since the two can differ just after a
// creation.
Ref<CVirtualLink> CLinkManager::FindLink(std::int32_t linkId) {
    Ref<CTableRow> row = FindRow(static_cast<std::uint32_t>(linkId));
    auto* link = dynamic_cast<CVirtualLink*>(row.get());
    if (link == nullptr) return {};
    if (link->GetInt(kLinkId) != linkId && link->LinkId() != linkId) return {};
    return Ref<CVirtualLink>(link);
}

// Searches by the values read, whatever the map key. A link made here is not in the map yet; it
// enters with its first successful Refresh.
Ref<CVirtualLink> CLinkManager::FindOrCreateLink(std::int32_t vpi, std::int32_t vci, bool create) {
    for (const auto& row : Rows()) {
        auto* link = dynamic_cast<CVirtualLink*>(row.get());
        if (link && link->GetInt(kLinkVpi) == vpi && link->GetInt(kLinkVci) == vci) return Ref<CVirtualLink>(link);
    }
    if (!create) return {};
    return MakeObject<CVirtualLink>(m_port, vpi, vci);
}

// Returns 1 when every step succeeded, else 0. A failure after the accepted create request does
// not undo that request, so 0 does not prove that the node has no such link.
int CLinkManager::CreateLink(int, int, int, std::int32_t vpi, std::int32_t vci, std::int32_t linkId, bool purpose,
                             std::int32_t serviceCategory) {
    Ref<CVirtualLink> link = FindOrCreateLink(vpi, vci, true);
    if (!link) return 0;
    link->SetProbing(true);
    // The status is not checked, because a free VPI/VCI may have nothing to read. The link id
    // decides afterwards.
    link->Refresh();
    link->SetProbing(false);
    // The VPI/VCI already carries a connection on this port.
    if (link->LinkId() != 0) return 0;
    // GetIndices hands out this id, so it must be set before the create request addresses the row.
    link->SetLinkId(linkId);
    const SetItem create = SetItem::Integer(kAttrDeletionCreation, kRowCreate);
    if (link->SendSet(&create, 1, true, 1) != kStatusOk) return 0;
    // The node may not report the new id yet: keep the one just assigned.
    link->SetKeepId(true);
    link->Refresh();
    link->SetKeepId(false);
    // Refresh may just have put the link into the map; this call makes sure that it is keyed there
    // under linkId.
    link->SetLinkId(linkId);
    if (purpose) {
        const SetItem inband = SetItem::Integer(kLinkPurpose, kPurposeInbandManagement);
        if (link->SendSet(&inband, 1, true, 1) != kStatusOk) return 0;
    }
    const SetItem category = SetItem::Integer(kLinkServiceCategory, serviceCategory);
    return link->SendSet(&category, 1, true, 1) == kStatusOk ? 1 : 0;
}

// Passing true for create yields a temporary link when the table holds none, so a deletion can be
// sent for a link that was never read.
void CLinkManager::DeleteLink(std::int32_t vpi, std::int32_t vci, std::int32_t linkId, int) {
    Ref<CVirtualLink> link = FindOrCreateLink(vpi, vci, true);
    if (!link) return;
    link->SetLinkId(linkId);
    const SetItem remove = SetItem::Integer(kAttrDeletionCreation, kRowDelete);
    // Errors are not reported to the user here. A refused deletion closes the link's windows but
    // leaves its seen mark alone.
    if (link->SendSet(&remove, 1, false, 1) != kStatusOk) {
        link->CloseWindows();
        return;
    }
    link->SetSeen(false);
    Ref<CTableRow> row = FindRow(static_cast<std::uint32_t>(linkId));
    // Windows are notified only if the row under this id is the deleted link; another link with
    // the same id, or a temporary one, changes nothing on display.
    if (row && row->IsSameRow(*link)) {
        link->CloseWindows();
        NotifyWindows();
    }
}

// For each link, closes the windows of the object at this port's end of the connection, then those
// of the connection itself.
void CLinkManager::CloseLinkWindows() {
    CSystem* node = CSystem::GetSystem();
    ObjectRef connections = node->GetConnectionManager();
    auto* manager = dynamic_cast<CConnectionManager*>(connections.get());
    if (manager == nullptr) return;
    for (const auto& row : Rows()) {
        auto* link = dynamic_cast<CVirtualLink*>(row.get());
        if (link == nullptr) continue;
        // Only connections already known: closing windows reads nothing.
        Ref<CConnection> connection = manager->FindConnection(row->GetKey());
        if (!connection) continue;
        int shelfIndex = 0, slot = 0, port = 0;
        if (link->IsOnEndA(*connection)) connection->GetEndpointA(shelfIndex, slot, port);
        else connection->GetEndpointZ(shelfIndex, slot, port);
        // FindObject counts shelves from 1: end Z at shelf index 0, slot 5, port 1 is looked up as
        // shelf 1, slot 5, port 1.
        if (ObjectRef end = node->FindObject(shelfIndex + 1, slot, port, static_cast<int>(row->GetKey()), 0))
            end->CloseWindows();
        connection->CloseWindows();
    }
}

}  // namespace k71q::node
