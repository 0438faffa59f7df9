/*
 * Models a port of a card: its pages, its colour, its neighbours and the child objects that hang
 * from it. Children are made on demand by Ensure, mostly when pages are added, and Refresh then
 * reads just those that exist before it reads the port's own values. The values that decide the
 * colour are kept in atomics, and a change in one of them makes Refresh notify the shelf. Line,
 * CAP and IDSL ports build on this by calling the base version and adding links, actuals or
 * channels. Child pointers are copied under Lock() and used after it is released.
 */
#include "node/Port.h"

#include <mutex>

#include "node/Actuals.h"
#include "node/Card.h"
#include "node/Link.h"
#include "node/NodeHelpers.h"
#include "node/NodeParts.h"
#include "node/PageKinds.h"
#include "node/Pm.h"
#include "node/Queue.h"
#include "node/Provisioning.h"
#include "node/Shelf.h"
#include "node/SnmpRequests.h"
#include "node/UiHost.h"

namespace k71q::node {
namespace {

// Guards g_options, which is shared by all ports. Readers get a copy, so GetColors works with one
// consistent set of options.
std::mutex g_optionsLock;
PortColourOptions g_options;

// The values every port has. CPort::Refresh picks 8001, 8003 and 8004 out of these for conditions,
// admin state and availability.
constexpr std::array<AttributeColumn, 4> kPortTable{{
    {8001, 400, 0, 0, 0},
    {8002, 400, 0, 0, 0},
    {8003, 400, 0, 0, 0},
    {8004, 400, 0, 0, 0},
}};

// Read in addition to kPortTable by CAP line ports. The position in the table, not the numeric id,
// decides the index of a value.
constexpr std::array<AttributeColumn, 18> kCapTable{{
    {18523, 400, 0, 0, 0}, {18525, 400, 0, 0, 0}, {18527, 400, 0, 0, 0}, {18513, 400, 0, 0, 0},
    {18512, 400, 0, 0, 0}, {18516, 400, 0, 0, 0}, {18517, 400, 0, 0, 0}, {18518, 400, 0, 0, 0},
    {18502, 400, 0, 0, 0}, {18501, 400, 0, 0, 0}, {18505, 400, 0, 0, 0}, {18506, 400, 0, 0, 0},
    {18507, 400, 0, 0, 0}, {18543, 400, 0, 0, 0}, {18544, 400, 0, 0, 0}, {18545, 400, 0, 0, 0},
    {18546, 400, 0, 0, 0}, {18548, 400, 0, 0, 0},
}};

constexpr std::array<AttributeColumn, 5> kChannelTable{{
    {18002, 400, 0, 0, 0},
    {18003, 400, 0, 0, 0},
    {18004, 400, 0, 0, 0},
    {18005, 400, 0, 0, 0},
    {18006, 400, 0, 0, 0},
}};

constexpr std::uint32_t kLossOfSignal = 0x4;
constexpr std::uint32_t kLossOfPower = 0x2000000;

// Gives the SubObject value of the provisioning object for a card type, or -1 where the card has
// none. Callers must test for a negative value, not for zero.
int ProvisioningKind(int type) {
    switch (type) {
        case kCardDs3t: case kCardLsmt3: case kCardMlat3: case kCardDs3l: case kCardE3l:
        case kCardDs3t2: case kCardMlae3: case kCardLsme3:
            return static_cast<int>(SubObject::Ds3Provisioning);
        case kCardOc3t: case kCardMla: case kCardLsm: case kCardLsm2: case kCardMla2: case kCardOc3l:
        case kCardOc3t2:
            return static_cast<int>(SubObject::Oc3Provisioning);
        case kCardCap4: case kCardDmt4: case kCardSdsl: case kCardIdsl: case kCardDmt4f:
        case kCardMlat1: case kCardLsmt1: case kCardMlae1: case kCardLsme1:
            return static_cast<int>(SubObject::SdslProvisioning);
        default:
            return -1;
    }
}

}  // namespace

void SetPortColourOptions(PortColourOptions options) {
    std::lock_guard lock(g_optionsLock);
    g_options = options;
}

PortColourOptions GetPortColourOptions() {
    std::lock_guard lock(g_optionsLock);
    return g_options;
}

// --- CPort ------------------------------------------------------------------

CPort::CPort(CCard* card, int portIndex) : m_portIndex(portIndex), m_card(card) {}

CPort::~CPort() {
    // A SET or refresh still queued on a child must not reach this port.
    ObjectRef provisioning;
    {
        std::lock_guard lock(Lock());
        provisioning = m_provisioning;
    }
    // The call is made on a local reference with the lock already released, so the child is free
    // to take locks of its own.
    if (auto* p = dynamic_cast<CInterfaceProvisioning*>(provisioning.get())) p->ClearOwner();
}

void CPort::CloseWindows() {
    PostCloseToWindows();
    // Uses the manager only if it exists; closing must not create one. The windows of the single
    // links go before those of the manager.
    ObjectRef manager = LinkManager();
    if (!manager) return;
    if (auto* links = dynamic_cast<CLinkManager*>(manager.get())) links->CloseLinkWindows();
    manager->CloseWindows();
}

// Returns the child in the slot, creating it on first use. The factory is asked first and
// CreateOwnPart is the fallback. If both give null, the slot stays empty and the next call tries
// again. The lock is held throughout so that two threads cannot create the same child twice.
ObjectRef CPort::Ensure(ObjectRef& slot, int subObject) {
    std::lock_guard lock(Lock());
    if (!slot) slot = CreateSubObject(static_cast<SubObject>(subObject), *this);
    if (!slot) slot = CreateOwnPart(subObject);
    return slot;
}

ObjectRef CPort::CreateOwnPart(int subObject) {
    // The PM, link manager, queue, provisioning and actuals objects are the
    // node's own; the rest come from the factory.
    switch (static_cast<SubObject>(subObject)) {
        case SubObject::AtmPm: return MakeObject<CAtmPm>(this);
        case SubObject::CapPm: return MakeObject<CCapPm>(this);
        case SubObject::LinkManager: return MakeObject<CLinkManager>(this);
        case SubObject::QueueManager: return MakeObject<CQueueManager>(this);
        case SubObject::QueueCongestionPm:
            // The congestion object clears through the port's queues: make them first.
            if (!m_queueManager) Ensure(m_queueManager, static_cast<int>(SubObject::QueueManager));
            return MakeObject<CQueueCongestionPm>(this, m_queueManager);
        case SubObject::Ds3Provisioning: return MakeObject<CDs3Provisioning>(this);
        case SubObject::Oc3Provisioning: return MakeObject<COc3Provisioning>(this);
        case SubObject::SdslProvisioning: return MakeObject<CSdslProvisioning>(this);
        case SubObject::CapActuals:
            // The actuals object needs the CAP class itself, so another kind of port gets null
            // here.
            if (auto* cap = dynamic_cast<CCapLinePort*>(this)) return MakeObject<CCapActuals>(cap);
            return {};
        default: return {};
    }
}

// Lets the child add its own pages. Without a child, a page of the fallback kind is bound to the
// port instead; a fallback of 0 means no page at all.
void CPort::AddSubObjectPages(IPageSink& pages, ObjectRef& slot, int subObject, int fallbackKind) {
    ObjectRef object = Ensure(slot, subObject);
    if (object) object->AddPages(pages);
    else if (fallbackKind != 0) pages.AddPage({fallbackKind, ObjectRef(this), 0});
}

void CPort::AddPages(IPageSink& pages) {
    pages.AddPage({kObjectStatusPage, ObjectRef(this), 0});
    const int type = GetCardType();
    if (int kind = ProvisioningKind(type); kind >= 0) AddSubObjectPages(pages, m_provisioning, kind, 0);
    // On T1/E1 cards index 0 is the IMUX port and keeps its ATM PM pages; the single lines from
    // index 1 up have none.
    const bool t1e1Line = IsT1E1CardType(type) && m_portIndex > 0;
    if (!t1e1Line) AddSubObjectPages(pages, m_atmPm, static_cast<int>(SubObject::AtmPm), kAtmPmPages);
    const int kind = GetKind();
    // From here on just the queue pages are left, which trunk ports and the ports of two LSM card
    // types do not get.
    if (kind == kPortKindTrunk) return;
    if (kind == kPortKindLsm && (type == kCardLsm || type == kCardLsm2)) return;
    if (kind != kPortKindLine && kind != kPortKindLsm && kind != kPortKindMla) return;
    AddSubObjectPages(pages, m_queueManager, static_cast<int>(SubObject::QueueManager), kQueueManagerPages);
    AddSubObjectPages(pages, m_congestionPm, static_cast<int>(SubObject::QueueCongestionPm), kQueueCongestionPmPages);
}

// The tests run in order of precedence and the first match wins: admin state, availability, the
// yellow options, then red. Colours are 0x00BBGGRR, so 0x00FFFF is yellow and 0x0000FF red. The
// second colour is left as the caller set it.
void CPort::GetColors(std::uint32_t& colour, std::uint32_t&) {
    const PortColourOptions options = GetPortColourOptions();
    if (m_admin.load() == 2) {
        colour = 0x000000;
        return;
    }
    if (m_availability.load() == 2) {
        colour = 0x0080FF;
        return;
    }
    if (m_availability.load() == 1) {
        colour = 0x00FF00;
        return;
    }
    const auto c = static_cast<std::uint32_t>(m_conditions.load());
    if (GetKind() == kPortKindLine) {
        if (options.lprYellow && (c & kLossOfPower)) {
            // Power loss shows yellow only if no other alarm remains. With conditions 0x2000004
            // and both options on, both bits are removed and 0 is left to test; with losYellow
            // off, 0x4 remains and is tested as an alarm.
            std::uint32_t others = c & ~kLossOfPower;
            if (options.losYellow && (c & kLossOfSignal)) others &= ~kLossOfSignal;
            if (!HasAlarmBits(others)) {
                colour = 0x00FFFF;
                return;
            }
        } else if (options.losYellow && (c & kLossOfSignal)) {
            if (!HasAlarmBits(c & ~kLossOfSignal)) {
                colour = 0x00FFFF;
                return;
            }
        }
    }
    // Applies to every kind of port, and also to a line port whose remaining alarms ruled out
    // yellow above.
    if (m_alarmReporting.load() != 1 && options.miYellow) {
        colour = 0x00FFFF;
        return;
    }
    colour = 0x0000FF;
}

// The port fills in the third index, counted from 0, and takes the others from its card. Without a
// card they are all -1.
void CPort::GetIndices(int& i1, int& i2, int& i3, int& i4, int& i5, int& i6) {
    if (m_card) {
        m_card->GetIndices(i1, i2, i3, i4, i5, i6);
    } else {
        i1 = i2 = i4 = i5 = i6 = -1;
    }
    i3 = m_portIndex;
}

bool CPort::HasNext() { return m_card && m_card->GetPortCount() > 1; }
bool CPort::HasPrevious() { return HasNext(); }

ObjectRef CPort::GetNext() {
    if (!m_card) return {};
    const int count = m_card->GetPortCount();
    // m_portIndex counts from 0 but GetPort from 1, so the next port is index + 2. On a card with
    // 8 ports, index 2 leads to port 4 and index 7 wraps to port 1.
    const int next = m_portIndex + 2 > count ? 1 : m_portIndex + 2;
    return ObjectRef(static_cast<CManagedObject*>(m_card->GetPort(next)));
}

ObjectRef CPort::GetPrevious() {
    if (!m_card) return {};
    const int count = m_card->GetPortCount();
    // The index itself is the 1-based number of the port before: index 2, which is port 3, leads
    // to port 2. Index 0 wraps to the last port.
    const int previous = m_portIndex < 1 ? count : m_portIndex;
    return ObjectRef(static_cast<CManagedObject*>(m_card->GetPort(previous)));
}

ObjectRef CPort::GetParent() { return ObjectRef(static_cast<CManagedObject*>(m_card)); }

void CPort::DetachWindowEverywhere(winmsg::WindowHandle window) {
    // The list only: the window that attached the port removes its own poll
    // registration, so another window on the port keeps it polled.
    RemoveWindowUnpolled(window);
    ObjectRef parts[4];
    {
        std::lock_guard lock(Lock());
        parts[0] = m_provisioning;
        parts[1] = m_atmPm;
        parts[2] = m_queueManager;
        parts[3] = m_congestionPm;
    }
    for (auto& part : parts) {
        if (part) part->DetachWindow(window);
    }
}

std::string CPort::GetName() {
    return (m_card ? m_card->GetName() : std::string()) + " Port" + std::to_string(m_portIndex + 1);
}

int CPort::GetKind() {
    const int type = GetCardType();
    if (IsTrunkCardType(type)) return kPortKindTrunk;
    if (IsMlaFamilyType(type)) return kPortKindMla;
    if (IsLsmFamilyType(type)) return kPortKindLsm;
    return kPortKindLine;
}

std::string CPort::GetKindName() {
    const int type = GetCardType();
    if (!IsT1E1CardType(type)) return {};
    if (m_portIndex == 0) return "IMUX";
    // Depends on the numbering of the card types: T1 types must lie at or below kCardLsmt1 and E1
    // types above it.
    return type <= kCardLsmt1 ? "DS1" : "E1";
}

int CPort::GetCardType() { return m_card ? m_card->GetType() : kCardUnconfigured; }

int CPort::GetAttributeCount() { return CountActive(kPortTable); }

int CPort::GetAttributeIds(std::uint32_t* ids) { return CollectActiveIds(ids, kPortTable, CountActive(kPortTable), 0); }

int CPort::GetAttributeIndex(std::uint32_t attributeId) {
    return FindActiveIndex(attributeId, kPortTable, CountActive(kPortTable));
}

ObjectRef CPort::Provisioning() {
    std::lock_guard lock(Lock());
    return m_provisioning;
}

ObjectRef CPort::LinkManager() {
    std::lock_guard lock(Lock());
    return m_linkManager;
}

// Finds the object for a link id: id 0 means the port itself, unless the caller wants the manager.
// Cards that carry no links give null. Unlike LinkManager(), this creates the manager if needed.
ObjectRef CPort::GetLinkManager(int linkId, bool wantManager) {
    if (linkId == 0 && !wantManager) return ObjectRef(this);
    const int type = GetCardType();
    const int category = m_card ? m_card->Category() : 0;
    if (!(category == kCategoryLine || category == kCategoryTrunk || IsLineInterfaceMlaType(type))) return {};
    ObjectRef manager = Ensure(m_linkManager, static_cast<int>(SubObject::LinkManager));
    if (!manager) return {};
    if (wantManager) return manager;
    if (linkId == 0) return {};
    if (auto* links = dynamic_cast<CLinkManager*>(manager.get())) return ObjectRef(links->FindLink(linkId).get());
    // The factory may have supplied a manager of another class, whose links are then looked up as
    // table rows.
    return FindTableRow(*manager, linkId);
}

// Raises the display flag only on a real change, so repeated reads of the same values do not
// redraw the shelf. The exchange makes compare and store one step.
void CPort::Store(std::atomic<int>& field, int value) {
    if (field.exchange(value) != value) m_displayChanged = true;
}

void CPort::SetDisplayValue(int value) { Store(m_alarmReporting, value); }
void CPort::SetConditions(int value) { Store(m_conditions, value); }
void CPort::SetAdminState(int value) { Store(m_admin, value); }
void CPort::SetAvailability(int value) { Store(m_availability, value); }

int CPort::RefreshOwnValues() { return CManagedObject::Refresh(); }

int CPort::Refresh() {
    if (ObjectRef provisioning = Provisioning()) provisioning->Refresh();
    const int kind = GetKind();
    if (kind == kPortKindLine || kind == kPortKindLsm || kind == kPortKindMla) {
        ObjectRef queues, congestion;
        {
            std::lock_guard lock(Lock());
            queues = m_queueManager;
            congestion = m_congestionPm;
        }
        if (queues) queues->Refresh();
        if (congestion) congestion->Refresh();
    }
    int status = RefreshOwnValues();
    // A failed read returns before the display values are touched, so the port keeps its last
    // known colour. Its children have been refreshed by then, and their results do not affect the
    // status.
    if (status != kStatusOk) return status;
    SetAdminState(GetInt(8003));
    SetAvailability(GetInt(8004));
    SetConditions(GetInt(8001));
    // Attribute 18548 belongs to the CAP table, so other ports leave the alarm reporting value as
    // it is.
    if (kind == kPortKindLine && GetCardType() == kCardCap2) SetDisplayValue(GetInt(18548));
    // Fetching and clearing the flag in one step keeps a change stored meanwhile for the next
    // round. Several changes in one refresh lead to a single notification.
    if (m_displayChanged.exchange(false)) {
        if (m_card && m_card->Shelf()) m_card->Shelf()->NotifyNow();
    }
    return kStatusOk;
}

// --- CLinePort --------------------------------------------------------------

void CLinePort::AddPages(IPageSink& pages) {
    CPort::AddPages(pages);
    pages.AddPage({kPortConnectionsPage, ObjectRef(this), 0});
}

int CLinePort::QueueRefresh() {
    CPort::QueueRefresh();
    // Makes sure that there is a manager for Refresh to read. If the request thread gets there
    // first, the links are simply skipped in that round.
    Ensure(m_linkManager, static_cast<int>(SubObject::LinkManager));
    return 0;
}

int CLinePort::Refresh() {
    int status = CPort::Refresh();
    if (status == kStatusOk) {
        // Links are read only after the port itself answered, and their result is not passed on.
        if (ObjectRef manager = LinkManager()) manager->Refresh();
    }
    return status;
}

// --- CCapLinePort -----------------------------------------------------------

CCapLinePort::CCapLinePort(CCard* card, int portIndex) : CLinePort(card, portIndex) {}

CCapLinePort::~CCapLinePort() {
    ObjectRef actuals;
    {
        std::lock_guard lock(Lock());
        actuals = m_actuals;
    }
    // Has to happen in this destructor: the actuals object was made with a CCapLinePort pointer,
    // and that part of the object is gone once ~CPort runs.
    if (auto* a = dynamic_cast<CCapActuals*>(actuals.get())) a->ClearOwner();
}

void CCapLinePort::AddPages(IPageSink& pages) {
    CLinePort::AddPages(pages);
    pages.AddPage({kTestPage, ObjectRef(this), 0});
    pages.AddPage({kCapRatesPage, ObjectRef(this), 0});
    AddSubObjectPages(pages, m_actuals, static_cast<int>(SubObject::CapActuals), 0);
    AddSubObjectPages(pages, m_capPm, static_cast<int>(SubObject::CapPm), kCapPmPages);
}

void CCapLinePort::DetachWindowEverywhere(winmsg::WindowHandle window) {
    CPort::DetachWindowEverywhere(window);
    ObjectRef pm, actuals;
    {
        std::lock_guard lock(Lock());
        pm = m_capPm;
        actuals = m_actuals;
    }
    if (pm) pm->DetachWindow(window);
    if (actuals) actuals->DetachWindow(window);
}

int CCapLinePort::Refresh() {
    // The actuals are read only while something is attached, which AttachCount keeps track of.
    if (m_attachments.load() > 0) {
        ObjectRef actuals;
        {
            std::lock_guard lock(Lock());
            actuals = m_actuals;
        }
        if (actuals) actuals->Refresh();
    }
    return CLinePort::Refresh();
}

int CCapLinePort::GetAttributeCount() { return CountActive(kCapTable); }

// Counts the port's values and the CAP values together, while GetAttributeCount covers the CAP
// table alone. GetAttributeIds fills in both groups, so its array needs room for this many.
int CCapLinePort::GetValueCount() { return CountActive(kCapTable) + CPort::GetAttributeCount(); }

int CCapLinePort::GetAttributeIds(std::uint32_t* ids) {
    // The port's four first, then the CAP line ids.
    int n = CollectActiveIds(ids, kPortTable, CountActive(kPortTable), 0);
    return CollectActiveIds(ids, kCapTable, CountActive(kCapTable), n);
}

// Must match the order of GetAttributeIds, where the CAP values follow the port's. With every
// column active, 18525 is second in its table and gets 4 + 1 = 5, while 8002 gets 1.
int CCapLinePort::GetAttributeIndex(std::uint32_t attributeId) {
    const int base = CountActive(kPortTable);
    int own = FindActiveIndex(attributeId, kCapTable, CountActive(kCapTable));
    if (own >= 0) return base + own;
    return FindActiveIndex(attributeId, kPortTable, base);
}

void CCapLinePort::AttachCount(bool attach) {
    if (attach) {
        // Only the step from 0 to 1 queues a read; later attachments share it. Each detach must
        // match an attach: from a count of -1 the next attach would reach 0 and queue nothing.
        if (m_attachments.fetch_add(1) + 1 == 1) QueueRefresh();
    } else {
        m_attachments.fetch_sub(1);
    }
}

// --- CIdslChannel and CIdslPort ---------------------------------------------

CIdslChannel::CIdslChannel(CIdslPort* owner, int channel) : m_channel(channel), m_owner(owner) {}

// A channel has its port's indices with the fourth replaced by the channel number, 1 to 8. Without
// an owner the other five keep what the caller put in.
void CIdslChannel::GetIndices(int& i1, int& i2, int& i3, int& i4, int& i5, int& i6) {
    if (m_owner) m_owner->GetIndices(i1, i2, i3, i4, i5, i6);
    i4 = m_channel;
}

int CIdslChannel::BuildVarBindOid(std::uint32_t attributeId, OidArcs& oid) {
    // Preset because GetIndices may leave them untouched. The first index goes into the OID one
    // higher, so -1 becomes 0.
    int i1 = -1, i2 = -1, i3 = -1, i4 = -1, i5 = -1, i6 = -1;
    GetIndices(i1, i2, i3, i4, i5, i6);
    return BuildOid(static_cast<int>(attributeId), oid, GetMibGroup(0), i1 + 1, i2, i3, i4, i5);
}

int CIdslChannel::Refresh() {
    int status = CManagedObject::Refresh();
    // Channels have their data shown in the port's windows, so these are told after each read,
    // failed or not.
    if (m_owner) m_owner->NotifyWindows();
    return status;
}

int CIdslChannel::GetAttributeCount() { return CountActive(kChannelTable); }

int CIdslChannel::GetAttributeIds(std::uint32_t* ids) {
    return CollectActiveIds(ids, kChannelTable, CountActive(kChannelTable), 0);
}

int CIdslChannel::GetAttributeIndex(std::uint32_t attributeId) {
    return FindActiveIndex(attributeId, kChannelTable, CountActive(kChannelTable));
}

CIdslPort::CIdslPort(CCard* card, int portIndex) : CLinePort(card, portIndex) {
    // All eight channels exist from construction on, which lets Refresh use them without a null
    // test.
    for (int k = 0; k < 8; ++k) m_channels[static_cast<std::size_t>(k)] = MakeObject<CIdslChannel>(this, k + 1);
}

CIdslPort::~CIdslPort() = default;

int CIdslPort::Refresh() {
    int status = CLinePort::Refresh();
    for (auto& channel : m_channels) {
        status = channel->Refresh();
        // After a timeout the remaining channels are skipped, as each could cost another full
        // wait. Other errors do not stop the loop, and the status returned is that of the last
        // channel read.
        if (status == kStatusTimeout) break;
    }
    return status;
}

}  // namespace k71q::node
