/*
 * Represents one connection of the node and the table that holds them all. A creation starts in
 * StartCreate, which stores the dialog's input and queues a refresh; that Refresh runs
 * CreateTransaction, which reads a free id, makes the links at both ends and then creates the row
 * through SendSet. Each later step undoes the earlier ones if it fails, and EndCreate reports the
 * outcome to the waiting input. Deletion goes the other way: the row first, then its links.
 * CConnectionManager walks the table, looks up rows by id and runs callbacks that wait for a walk
 * to end.
 */
#include "node/Connection.h"

#include <vector>

#include "node/Card.h"
#include "node/ConnectionActuals.h"
#include "node/Link.h"
#include "node/PageKinds.h"
#include "node/SnmpRequests.h"
#include "node/System.h"
#include "node/UiHost.h"

namespace k71q::node {
namespace {

// Row columns default to a minimum version of 400. The two scalar tables below pass 101, so they
// are usable from a lower version than the rows.
constexpr AttributeColumn Column(std::uint32_t id, std::int32_t minVersion = 400) { return {id, minVersion, 0, 0, 0}; }

constexpr AttributeColumn kRowColumns[] = {
    Column(kConnId),        Column(kConnIfIndexA), Column(kConnVpiA),   Column(kConnVciA),
    Column(kConnIfIndexZ),  Column(kConnVpiZ),     Column(kConnVciZ),   Column(kConnTopology),
    Column(kConnStatus),    Column(8001),          Column(8002),        Column(kAttrAdminState),
    Column(8004),           Column(kAttrDeletionCreation),              Column(kConnEpdEnable),
};
constexpr AttributeColumn kNextIdColumns[] = {Column(kConnNextId, 101)};
constexpr AttributeColumn kProbeColumns[] = {Column(kConnTableProbe, 101)};

constexpr int kServiceLow = 1;
constexpr int kServiceHigh = 3;
constexpr int kServiceMedium = 6;

// The active trunk as end Z names it: control shelf, first trunk card, port 1.
constexpr int kTrunkShelfIndex = 0;
// Slots count from 1 here. Where link Z is created or deleted, slot + 1 is the fallback, so slot 6
// is tried after slot 5.
constexpr int kTrunkSlot = 5;
constexpr int kTrunkPort = 1;

// Control-shelf interface indices count slots from the NMPs; the shelf's cards from 1.
constexpr int kControlSlotOffset = 2;

const char* const kLinkAProblem = "There was a problem creating LinkA.";
const char* const kLinkZProblem = "There was a problem creating LinkZ.";
const char* const kConnectionProblem = "There was a problem creating the connection.";

}  // namespace

// --- CConnection -------------------------------------------------------------

CConnection::CConnection() : m_node(nullptr), m_id(1) {}

CConnection::CConnection(CSystem* node, std::uint32_t id, bool nodeTerminated)
    : m_nodeTerminated(nodeTerminated), m_node(node), m_id(id) {}

// The id must be non-zero before AllocValues runs, or Columns() would offer a single scalar column
// and the row's bindings would have no place. The temporary 1 is replaced by the real id once the
// values are stored.
CConnection::CConnection(CSystem* node, const snmp::VarBindList& bindings) : m_node(node), m_id(1) {
    AllocValues();
    SetValueList(bindings);
    m_loaded = true;
    m_id = static_cast<std::uint32_t>(GetInt(kConnId));
}

CConnection::~CConnection() = default;

// The id chooses what this object reads. Any id but 0 means a table row; with id 0 it reads one
// scalar, the next free id or, in scalar mode, the table probe. Changing the id to or from 0, or
// the mode at id 0, changes the column set, so AllocValues has to follow before values are read.
std::span<const AttributeColumn> CConnection::Columns() const {
    if (m_id.load() != 0) return kRowColumns;
    return m_scalarMode.load() ? std::span<const AttributeColumn>(kProbeColumns)
                               : std::span<const AttributeColumn>(kNextIdColumns);
}

int CConnection::GetAttributeCount() { return CountActive(Columns()); }
int CConnection::GetAttributeIds(std::uint32_t* ids) {
    return CollectActiveIds(ids, Columns(), GetAttributeCount(), 0);
}
int CConnection::GetAttributeIndex(std::uint32_t attributeId) {
    return FindActiveIndex(attributeId, Columns(), GetAttributeCount());
}

void CConnection::AddPages(IPageSink& pages) {
    pages.AddPage({kObjectStatusPage, ObjectRef(this), 0});
    pages.AddPage({kConnectionPage, ObjectRef(this), 0});
}

void CConnection::GetIndices(int& i1, int& i2, int& i3, int& i4, int& i5, int& i6) {
    const int id = static_cast<int>(m_id.load());
    i1 = id, i2 = -1, i3 = -1, i4 = id, i5 = -1, i6 = -1;
}

std::string CConnection::GetName() { return "Connection" + std::to_string(m_id.load()); }

int CConnection::BuildVarBindOid(std::uint32_t attributeId, OidArcs& oid) {
    return BuildOid(static_cast<int>(attributeId), oid, 6, static_cast<int>(m_id.load()), 0, 0, 0, 0);
}

// The raw pointer stays valid after the local reference ends because the node keeps its manager. A
// null result is normal for a connection without a node, and callers test for it.
CConnectionManager* CConnection::Manager() {
    if (m_node == nullptr) return nullptr;
    ObjectRef manager = m_node->GetConnectionManager();
    // The node holds its manager for its whole life.
    return dynamic_cast<CConnectionManager*>(manager.get());
}

// A connection that is not in the table yet reports no manager, even when its node has one.
CTableManager* CConnection::GetManager() { return IsInMap() ? Manager() : nullptr; }

bool CConnection::IsNodeTerminated() {
    // The VCI is trusted only after the node has answered at least once; before that it does not
    // describe the connection. The flag covers a creation in progress, when nothing has been read
    // yet.
    return m_nodeTerminated.load() || (AnsweredCount() > 0 && GetInt(kConnVciA) == kNodeTerminatedVci);
}

std::shared_ptr<const CInputSnapshot> CConnection::Input() {
    std::lock_guard lock(Lock());
    return m_input;
}

int CConnection::StartCreate(CInputDialog& dialog, bool nodeTerminated) {
    return StartCreate(dialog.TakeSnapshot(), nodeTerminated);
}

// Input and termination flag are stored before m_createMode is set and the refresh queued, since
// the queued refresh may run on another thread and needs all of them. A non-zero return means that
// nothing was queued and the input has already been finished as failed.
int CConnection::StartCreate(std::shared_ptr<const CInputSnapshot> input, bool nodeTerminated) {
    {
        std::lock_guard lock(Lock());
        m_input = std::move(input);
    }
    m_nodeTerminated = nodeTerminated;
    m_createMode = true;
    const int queued = QueueRefresh();
    // Nobody would ever run the transaction: the dialog must not wait for it.
    if (queued != 0) EndCreate(false);
    return queued;
}

void CConnection::EndCreate(bool success) {
    std::shared_ptr<const CInputSnapshot> input;
    {
        std::lock_guard lock(Lock());
        // Taking the input out of the member makes sure each snapshot is finished once: a second
        // call finds it empty and does nothing more. Finish runs outside the lock, so it may call
        // back into this object.
        input = std::exchange(m_input, nullptr);
    }
    m_createMode = false;
    if (input) input->Finish(success);
}

void CConnection::GetEndpointA(int& shelfIndex, int& slot, int& port) {
    DecodeIfIndex(GetInt(kConnIfIndexA), shelfIndex, slot, port);
    // On the control shelf a decoded slot 7 means card 5. The shelf index stays zero-based, so
    // callers add 1 before they look up the shelf.
    if (shelfIndex == 0) slot -= kControlSlotOffset;
}

// End Z is fixed by the constants above, not read from the row.
void CConnection::GetEndpointZ(int& shelfIndex, int& slot, int& port) {
    shelfIndex = kTrunkShelfIndex;
    slot = kTrunkSlot;
    port = kTrunkPort;
}

Ref<CConnectionActuals> CConnection::GetActuals() {
    std::lock_guard lock(Lock());
    if (!m_actuals) m_actuals = MakeObject<CConnectionActuals>(this);
    return m_actuals;
}

void CConnection::AttachCount(bool attach) {
    if (!attach) {
        m_attachments.fetch_sub(1);
        return;
    }
    // fetch_add returns the old count, so only the step from 0 to 1 goes on. A second window on
    // the same connection makes the sum 2 and queues nothing.
    if (m_attachments.fetch_add(1) + 1 != 1) return;
    bool hasActuals = false;
    {
        std::lock_guard lock(Lock());
        // Without actuals there is nothing extra to read for a window, so no refresh is queued.
        hasActuals = static_cast<bool>(m_actuals);
    }
    if (hasActuals) QueueRefresh();
}

// Must be called on a connection with id 0, since Columns() looks at the scalar mode only then.
// The values are allocated again on both sides of the read because the column set changes twice.
// On failure value is left untouched.
int CConnection::ReadTableProbe(std::int32_t& value) {
    m_scalarMode = true;
    AllocValues();
    int status = Refresh();
    if (status == kStatusOk) value = GetInt(kConnTableProbe);
    m_scalarMode = false;
    AllocValues();
    return status;
}

// Maps the class values 1, 6 and 3 to the indices 1, 2 and 3, so the order is low, medium, high
// although medium has the largest value. Anything else gives 0.
int CConnection::ServiceClassToIndex(int serviceClass) {
    switch (serviceClass) {
        case kServiceLow: return 1;
        case kServiceMedium: return 2;
        case kServiceHigh: return 3;
        default: return 0;
    }
}

int CConnection::Refresh() {
    // The probe is tested first so that it stays a plain read. In create mode a refresh is the
    // whole creation, not a read of the row.
    if (m_scalarMode.load()) return CManagedObject::Refresh();
    if (m_createMode.load()) return CreateTransaction();

    // The actuals cost extra requests, so they are read only while something is attached. The
    // reference is copied under the lock and used outside it, which keeps the lock free during the
    // request.
    if (m_attachments.load() >= 1) {
        Ref<CConnectionActuals> actuals;
        {
            std::lock_guard lock(Lock());
            actuals = m_actuals;
        }
        if (actuals) actuals->Refresh();
    }
    const int status = CManagedObject::Refresh();
    m_loaded = true;
    if (status != kStatusOk) return status;
    // A connection without an id (a creation that failed) is no row of the table.
    if (m_id.load() == 0) return status;
    const auto id = static_cast<std::uint32_t>(GetInt(kConnId));
    CConnectionManager* manager = Manager();
    // The row is moved in the table while m_id still holds the old id, which is why m_id is
    // assigned afterwards.
    if (id != GetKey() && IsInMap() && manager) manager->RekeyRow(this, id);
    m_id = id;
    if (GetInt(kConnVciA) == kNodeTerminatedVci) m_nodeTerminated = true;
    SetSeen(true);
    // This is how a connection made by FindOrCreate enters the table: only after the node has
    // confirmed it with a successful read.
    if (!IsInMap() && manager) manager->InsertRow(this);
    return kStatusOk;
}

CLinkManager* CConnection::LinkManagerAt(int shelf, int slot, int port) {
    if (m_node == nullptr) return nullptr;
    ObjectRef manager = m_node->FindObject(shelf, slot, port, 0, 1);
    // The port holds its manager as long as the port lives.
    return dynamic_cast<CLinkManager*>(manager.get());
}

bool CConnection::CreateLinkAt(int shelf, int slot, int port, int vpi, int vci, int serviceClass) {
    CLinkManager* manager = LinkManagerAt(shelf, slot, port);
    if (manager == nullptr) return false;
    // LinkManagerAt returns a plain pointer whose reference is already gone. The extra reference
    // keeps the manager alive through the call, even if the card drops its ports meanwhile.
    Ref<CLinkManager> keep(manager);
    return manager->CreateLink(shelf, slot, port, vpi, vci, static_cast<std::int32_t>(GetKey()),
                               m_nodeTerminated.load(), serviceClass) != 0;
}

// True means that a link table was found at this place, not that the link was deleted; the result
// of DeleteLink is not looked at. False means there was no node or no link table.
bool CConnection::DeleteLinkAt(int shelf, int slot, int port, int vpi, int vci) {
    if (m_node == nullptr) return false;
    // A card never read yet has no ports: read it so that its link table is found.
    ObjectRef object = m_node->FindObject(shelf, slot, 0, 0, 0);
    if (auto* card = dynamic_cast<CCard*>(object.get()); card && card->GetType() == kCardUnconfigured) card->Refresh();
    CLinkManager* manager = LinkManagerAt(shelf, slot, port);
    if (manager == nullptr) return false;
    Ref<CLinkManager> keep(manager);
    manager->DeleteLink(vpi, vci, static_cast<std::int32_t>(GetKey()), 0);
    return true;
}

void CConnection::DeleteLinkZ(const CInputSnapshot& input) {
    if (!DeleteLinkAt(input.GetShelfZ(), input.GetSlotZ(), input.GetPortZ(), input.GetVpiZ(), input.GetVciZ()))
        DeleteLinkAt(input.GetShelfZ(), input.GetSlotZ() + 1, input.GetPortZ(), input.GetVpiZ(), input.GetVciZ());
}

void CConnection::RefreshLinkAt(int shelf, int slot, int port, int vpi, int vci) {
    CLinkManager* manager = LinkManagerAt(shelf, slot, port);
    if (manager == nullptr) return;
    Ref<CLinkManager> keep(manager);
    if (Ref<CVirtualLink> link = manager->FindOrCreateLink(vpi, vci, false)) link->Refresh();
}

// Runs as the refresh that StartCreate queued. Every failure path ends in EndCreate(false),
// because the dialog waits for the outcome; the success path ends it inside SendCreateSet.
int CConnection::CreateTransaction() {
    const std::shared_ptr<const CInputSnapshot> input = Input();
    // With connection id 0 this reads only the next free id (34001).
    const int status = CManagedObject::Refresh();
    if (status != kStatusOk || !input) {
        EndCreate(false);
        return status;
    }
    m_id = static_cast<std::uint32_t>(GetInt(kConnNextId));
    // The id has just changed from 0 to the new one, so the value list must grow from one scalar
    // to the row's columns.
    AllocValues();
    const bool nodeTerminated = m_nodeTerminated.load();

    // A node-terminated connection has no link at end A, so creating it and undoing it are both
    // skipped.
    if (!nodeTerminated &&
        !CreateLinkAt(input->GetShelfA(), input->GetSlotA(), input->GetPortA(), input->GetVpiA(), input->GetVciA(),
                      input->GetPriorityA())) {
        PostErrorText(kLinkAProblem);
        EndCreate(false);
        return -1;
    }
    // The second trunk slot is tried when the first one fails: with slot Z 5, slot 6 follows. Only
    // if both fail is link A taken back and the creation given up.
    if (!CreateLinkAt(input->GetShelfZ(), input->GetSlotZ(), input->GetPortZ(), input->GetVpiZ(), input->GetVciZ(),
                      input->GetPriorityZ()) &&
        // the other trunk card
        !CreateLinkAt(input->GetShelfZ(), input->GetSlotZ() + 1, input->GetPortZ(), input->GetVpiZ(),
                      input->GetVciZ(), input->GetPriorityZ())) {
        if (!nodeTerminated)
            DeleteLinkAt(input->GetShelfA(), input->GetSlotA(), input->GetPortA(), input->GetVpiA(),
                         input->GetVciA());
        PostErrorText(kLinkZProblem);
        EndCreate(false);
        return -1;
    }
    const SetItem create = SetItem::Integer(kAttrDeletionCreation, kRowCreate);
    // m_createMode is still set, so this goes to SendCreateSet, which creates the row, writes its
    // end points and removes the links again if either step fails.
    const int created = SendSet(&create, 1, true, 1);
    if (created != kStatusOk) {
        PostErrorText(kConnectionProblem);
        EndCreate(false);
        return created;
    }
    return kStatusOk;
}

int CConnection::SendSet(const SetItem* items, int count, bool reportErrors, int extraFlag) {
    (void)extraFlag;
    // Create mode is tested first, so a set during a creation is handled as the row's creation
    // whatever it holds. After that, a delete is recognised only when it is the first item.
    if (m_createMode.load()) return SendCreateSet(items, count, reportErrors);
    if (items != nullptr && count > 0 && items[0].attributeId == kAttrDeletionCreation &&
        items[0].type == kAsnInteger && items[0].value == kRowDelete)
        return SendDelete(items, count);
    return CManagedObject::SendSet(items, count, reportErrors, 0);
}

// Works in two sets: the first creates the row, the second fills in its end points and settings. A
// failure in either one removes the links and sets the id to 0, which tells Refresh that this is
// no row of the table.
int CConnection::SendCreateSet(const SetItem* items, int count, bool reportErrors) {
    const std::shared_ptr<const CInputSnapshot> input = Input();
    const bool nodeTerminated = m_nodeTerminated.load();
    const int created = CManagedObject::SendSet(items, count, reportErrors, 0);
    if (created != kStatusOk) {
        if (input) {
            if (!nodeTerminated)
                DeleteLinkAt(input->GetShelfA(), input->GetSlotA(), input->GetPortA(), input->GetVpiA(),
                             input->GetVciA());
            DeleteLinkZ(*input);
        }
        m_id = 0;
        return created;
    }
    if (!input) return created;

    std::vector<SetItem> ends;
    // For a node-terminated connection the end A columns are left out of the set, so whatever the
    // node put there stays.
    if (!nodeTerminated) {
        ends.push_back(SetItem::Integer(kConnIfIndexA, input->GetIfIndexA()));
        ends.push_back(SetItem::Integer(kConnVpiA, input->GetVpiA()));
        ends.push_back(SetItem::Integer(kConnVciA, input->GetVciA()));
    }
    ends.push_back(SetItem::Integer(kConnIfIndexZ, input->GetIfIndexZ()));
    ends.push_back(SetItem::Integer(kConnVpiZ, input->GetVpiZ()));
    ends.push_back(SetItem::Integer(kConnVciZ, input->GetVciZ()));
    ends.push_back(SetItem::Integer(kAttrAdminState, input->GetAdminState()));
    ends.push_back(SetItem::Integer(kConnTopology, input->GetTopology()));
    ends.push_back(SetItem::Integer(kConnEpdEnable, input->GetEpdEnable()));

    // From here on a Refresh must read the row. With the flag still set it would start
    // CreateTransaction a second time.
    m_createMode = false;
    CConnectionManager* manager = Manager();
    if (manager) manager->InsertRow(this);
    const int status = CManagedObject::SendSet(ends.data(), static_cast<int>(ends.size()), true, 0);
    if (status != kStatusOk) {
        // A row without its end points carries nothing: take the creation back.
        const SetItem remove = SetItem::Integer(kAttrDeletionCreation, kRowDelete);
        // Errors of this clean-up are not reported, because the caller already reports the failed
        // creation.
        CManagedObject::SendSet(&remove, 1, false, 0);
        if (!nodeTerminated)
            DeleteLinkAt(input->GetShelfA(), input->GetSlotA(), input->GetPortA(), input->GetVpiA(),
                         input->GetVciA());
        DeleteLinkZ(*input);
        if (manager) manager->RemoveRow(GetKey(), this);
        m_id = 0;
        return status;
    }
    SetSeen(true);
    int shelfIndex = 0, slot = 0, port = 0;
    if (!nodeTerminated) {
        // Interface index A is decoded as in GetEndpointA, but from the input rather than from
        // values read back. Shelf index 0 with slot 7 refreshes the link on shelf 1, card 5.
        DecodeIfIndex(input->GetIfIndexA(), shelfIndex, slot, port);
        if (shelfIndex == 0) slot -= kControlSlotOffset;
        RefreshLinkAt(shelfIndex + 1, slot, port, input->GetVpiA(), input->GetVciA());
    }
    DecodeIfIndex(input->GetIfIndexZ(), shelfIndex, slot, port);
    RefreshLinkAt(shelfIndex + 1, slot, port, input->GetVpiZ(), input->GetVciZ());
    EndCreate(true);
    return status;
}

int CConnection::SendDelete(const SetItem* items, int count) {
    const int status = CManagedObject::SendSet(items, count, true, 0);
    // The row is still there when the node refused or never answered: its
    // channels carry it, so they stay.
    if (status != kStatusOk && status != kStatusNoSuchName) return status;
    const bool nodeTerminated = IsNodeTerminated();
    if (!nodeTerminated) {
        int shelfIndex = 0, slot = 0, port = 0;
        GetEndpointA(shelfIndex, slot, port);
        DeleteLinkAt(shelfIndex + 1, slot, port, GetInt(kConnVpiA), GetInt(kConnVciA));
    }
    int shelfIndex = 0, slot = 0, port = 0;
    GetEndpointZ(shelfIndex, slot, port);
    // End A and end Z have different sources: A is decoded from the row's values, Z comes from the
    // fixed trunk place. Only the VPI and VCI of Z are taken from the row.
    if (!DeleteLinkAt(shelfIndex + 1, slot, port, GetInt(kConnVpiZ), GetInt(kConnVciZ)))
        DeleteLinkAt(shelfIndex + 1, slot + 1, port, GetInt(kConnVpiZ), GetInt(kConnVciZ));
    CloseWindows();
    if (nodeTerminated && m_node) {
        // The node's in-band management went with the connection.
        m_node->SetInbandPending();
        m_node->QueueRefresh();
    }
    return status;
}

// --- CConnectionManager ------------------------------------------------------

void CConnectionManager::GetIndices(int& i1, int& i2, int& i3, int& i4, int& i5, int& i6) {
    i1 = i2 = i3 = i4 = i5 = i6 = -1;
}

int CConnectionManager::BuildVarBindOid(std::uint32_t attributeId, OidArcs& oid) {
    const int n = BuildOid(static_cast<int>(attributeId), oid, 6, 0, 0, 0, 0, 0);
    // Leaves off the last arc, so that the name stands for the column and not for one row: 12 arcs
    // become 11. Zero and negative results are passed on unchanged.
    return n > 0 ? n - 1 : n;
}

int CConnectionManager::GetAttributeCount() { return CountActive(kRowColumns); }
int CConnectionManager::GetAttributeIds(std::uint32_t* ids) {
    return CollectActiveIds(ids, kRowColumns, GetAttributeCount(), 0);
}
int CConnectionManager::GetAttributeIndex(std::uint32_t attributeId) {
    return FindActiveIndex(attributeId, kRowColumns, GetAttributeCount());
}

std::unique_ptr<IListDialog> CConnectionManager::CreateDialog(winmsg::WindowHandle parent) {
    ListDialogFactory factory = GetListDialogFactory(6);
    // A null result means that no factory is registered for this dialog, so callers must test it.
    return factory ? factory(*this, parent) : nullptr;
}

Ref<CTableRow> CConnectionManager::CreateRow(const snmp::VarBindList& bindings) {
    return Ref<CTableRow>(new CConnection(m_owner, bindings));
}

Ref<CConnection> CConnectionManager::FindConnection(std::uint32_t id) {
    Ref<CTableRow> row = FindRow(id);
    auto* connection = dynamic_cast<CConnection*>(row.get());
    // The key is compared again, so a row that no longer carries the wanted id counts as not
    // found.
    if (connection == nullptr || connection->GetKey() != id) return {};
    return Ref<CConnection>(connection);
}

Ref<CConnection> CConnectionManager::FindOrCreate(std::uint32_t id) {
    if (Ref<CConnection> found = FindConnection(id)) return found;
    // Id 0 would read a scalar instead of a row, so it cannot be looked up.
    if (id == 0) return {};
    Ref<CConnection> fresh = MakeObject<CConnection>(m_owner, id, false);
    // The new connection is returned before it has been read and is not in the table yet. Its own
    // Refresh inserts it if the node knows the id, so callers must expect empty values at first.
    fresh->QueueRefresh();
    return fresh;
}

void CConnectionManager::LoadForLookup() {
    {
        std::lock_guard lock(Lock());
        // Test and set happen under one lock, so two callers at the same moment queue one walk
        // between them.
        if (m_walkPending || HasFinishedWalk()) return;
        m_walkPending = true;
    }
    // Never walked here: the walk waits its turn behind the refresh under way.
    if (QueueRefresh() != 0) {
        std::lock_guard lock(Lock());
        m_walkPending = false;
    }
}

// False means that no walk is pending and the callback was not taken, so the caller has to act at
// once itself. True means it will run at the end of the coming walk.
bool CConnectionManager::AfterWalk(std::function<void()> then) {
    std::lock_guard lock(Lock());
    if (!m_walkPending) return false;
    m_afterWalk.push_back(std::move(then));
    return true;
}

int CConnectionManager::Refresh() {
    {
        std::lock_guard lock(Lock());
        // Set here as well, because a refresh can start without LoadForLookup; AfterWalk then
        // accepts callbacks during that walk too.
        m_walkPending = true;
    }
    const int status = CTableManager::Refresh();
    std::vector<std::function<void()>> waiting;
    {
        std::lock_guard lock(Lock());
        m_walkPending = false;
        // The flag is cleared and the list emptied in one step, so no callback can slip in after
        // the swap and be left waiting. They run outside the lock and after a failed walk too, so
        // they must not assume that the table is filled.
        waiting.swap(m_afterWalk);
    }
    for (auto& then : waiting) then();
    return status;
}

int CConnectionManager::ReadTableProbe(std::int32_t& rows) {
    // The result is -1 unless the read succeeds, so a failure cannot be taken for an empty table.
    rows = -1;
    // Id 0 is what makes the probe read the scalar column instead of a row.
    Ref<CConnection> probe = MakeObject<CConnection>(m_owner, 0u, false);
    // The probe is nobody's to show: no notices, and no window to close on noSuchName.
    probe->SetNotify(false);
    std::int32_t value = 0;
    const int status = probe->ReadTableProbe(value);
    if (status == kStatusOk) rows = value;
    return status;
}

}  // namespace k71q::node
