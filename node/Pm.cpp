/*
 * Reads one interval of a port's performance counters on request and sends the command that clears
 * them. A caller sets the interval code and number, marks a read and has a refresh queued; Refresh
 * takes the request, lets the base class read and posts 1332 to the graph window. CPm holds this
 * protocol, while the subclasses choose the id list, the clear attribute and the page, and some
 * adapt the indices behind the OID. Interval code and number are looked up anew whenever ids or
 * OIDs are built, so they must be set before the read is requested and stay unchanged until it
 * ends.
 */
#include "node/Pm.h"

#include <algorithm>
#include <array>

#include "node/Card.h"
#include "node/NodeHelpers.h"
#include "node/PageKinds.h"
#include "node/Port.h"
#include "node/Queue.h"
#include "node/SnmpRequests.h"
#include "node/UiHost.h"

namespace k71q::node {
namespace {

// One window for all PM objects. It is atomic because the request thread loads it after a read
// while another thread may set or clear it.
std::atomic<winmsg::WindowHandle> g_graphWindow{winmsg::kNoWindow};

constexpr AttributeColumn Col(std::uint32_t id, std::int32_t minVersion = 400) { return {id, minVersion, 0, 0, 0}; }

// Current and day ids interleave: each day id is the current id at the same position plus one, as
// 28003 and 28004. Keep the two lists in step.
constexpr std::array<AttributeColumn, 5> kAtmCurrent{{Col(28003), Col(28005), Col(28007), Col(28009), Col(28011)}};
constexpr std::array<AttributeColumn, 5> kAtmDay{{Col(28004), Col(28006), Col(28008), Col(28010), Col(28012)}};

constexpr std::array<AttributeColumn, 6> kCapCurrent{
    {Col(26003, 101), Col(26005, 101), Col(26007, 101), Col(26009, 101), Col(26011, 101), Col(26013, 101)}};
constexpr std::array<AttributeColumn, 6> kCapDay{
    {Col(26004, 101), Col(26006, 101), Col(26008, 101), Col(26010, 101), Col(26012, 101), Col(26014, 101)}};

// E3 cards read all fifteen, the others the first twelve.
constexpr std::array<AttributeColumn, 15> kDs3{{Col(24001, 101), Col(24004, 101), Col(24007, 101), Col(24010, 101),
                                                Col(24013, 101), Col(24016, 101), Col(24019, 101), Col(24022, 101),
                                                Col(24025, 101), Col(24028, 101), Col(24031, 101), Col(24037, 101),
                                                Col(24040, 101), Col(24043, 101), Col(24046, 101)}};
// Cuts kDs3 after 24037, so the three ids only E3 cards read (24040, 24043, 24046) must stay at
// the end of the list.
constexpr std::size_t kDs3Count = 12;

// The order matters: the far end reads the first eleven entries, 25006 to 25017 without 25011. An
// id that only the near end has must go after 25017.
constexpr std::array<AttributeColumn, 16> kOc3Near{{Col(25006), Col(25007), Col(25008), Col(25009), Col(25010),
                                                    Col(25012), Col(25013), Col(25014), Col(25015), Col(25016),
                                                    Col(25017), Col(25011), Col(25002), Col(25003), Col(25004),
                                                    Col(25005)}};
constexpr std::size_t kOc3FarCount = 11;  // the near list up to 25017

// The last three ids here and in kSdslFar belong to the owner; CSdslPm::BuildVarBindOid sends them
// there.
constexpr std::array<AttributeColumn, 22> kSdslNear{
    {Col(27001), Col(27004), Col(27007), Col(27010), Col(27016), Col(27013), Col(27037), Col(27040),
     Col(27043), Col(27046), Col(27049), Col(27052), Col(27055), Col(27058), Col(27061), Col(27064),
     Col(27067), Col(27070), Col(27073), Col(15611), Col(15612), Col(15613)}};
constexpr std::array<AttributeColumn, 7> kSdslFar{
    {Col(27076), Col(27079), Col(27082), Col(27085), Col(15611), Col(15612), Col(15613)}};

constexpr std::array<AttributeColumn, 6> kQueueCurrent{
    {Col(44001), Col(44002), Col(44003), Col(44004), Col(44005), Col(44006)}};
constexpr std::array<AttributeColumn, 4> kQueueEarlier{{Col(44007), Col(44008), Col(44009), Col(44010)}};

bool IsDs3FamilyType(int type) {
    return type == kCardDs3t || type == kCardLsmt3 || type == kCardMlat3 || type == kCardDs3l || type == kCardE3l ||
           type == kCardDs3t2 || type == kCardMlae3 || type == kCardLsme3;
}
bool IsOc3FamilyType(int type) {
    return type == kCardOc3t || type == kCardMla || type == kCardLsm || type == kCardLsm2 || type == kCardMla2 ||
           type == kCardOc3l || type == kCardOc3t2;
}
// The first test is a range over the card type enum, so it depends on the order of the values from
// kCardCap4 to kCardSdsl.
bool IsDslOrT1E1Type(int type) {
    return (type >= kCardCap4 && type <= kCardSdsl) || type == kCardIdsl || type == kCardDmt4f ||
           IsT1E1CardType(type);
}

}  // namespace

// --- CPm --------------------------------------------------------------------

CPm::CPm(CManagedObject* owner) : m_owner(owner) {}

CPm::~CPm() = default;

void CPm::AddPages(IPageSink& pages) {
    // PM objects are read on request only: the view is told about new data
    // without a poll registration.
    const winmsg::WindowHandle view = pages.Window();
    if (m_owner && view != winmsg::kNoWindow) AddWindowUnpolled(view);
    AddPmPage(pages);
}

void CPm::DetachWindowEverywhere(winmsg::WindowHandle window) { RemoveWindowUnpolled(window); }

CPort* CPm::OwnerPort() const { return dynamic_cast<CPort*>(m_owner); }

// An owner that is missing or is not a port counts as an unconfigured card, so callers need no
// null check of their own.
int CPm::OwnerCardType() const {
    CPort* port = OwnerPort();
    return port ? port->GetCardType() : kCardUnconfigured;
}

// Turns the owner's zero-based indices into one-based ones, then replaces the last three with
// kind, interval number and encoded interface index. Without an owner the first three come out as
// 0.
void CPm::PmIndices(int& i1, int& i2, int& i3, int& i4, int& i5, int& i6) {
    i1 = i2 = i3 = i4 = i5 = i6 = -1;
    if (m_owner) m_owner->GetIndices(i1, i2, i3, i4, i5, i6);
    ++i1;
    ++i2;
    ++i3;
    i4 = GetKind();
    i5 = m_intervalNumber.load();
    if (i1 == 1) {
        // Control shelf: the trunk positions are read through the active trunk.
        constexpr int kFirstTrunkPosition = 5, kSecondTrunkPosition = 6, kActiveTrunkSlot = 21;
        // Tested after the increment, so 5 and 6 are the owner's slots 4 and 5. Owner indices 0,
        // 4, 0 give slot 21, while 0, 0, 0 give slot 1 + 2 = 3.
        i2 = (i2 == kFirstTrunkPosition || i2 == kSecondTrunkPosition) ? kActiveTrunkSlot : i2 + 2;
    }
    // Must follow the slot change above, because the interface index is encoded from the final
    // slot.
    i6 = EncodeIfIndex(i1, i2, i3);
}

void CPm::GetIndices(int& i1, int& i2, int& i3, int& i4, int& i5, int& i6) { PmIndices(i1, i2, i3, i4, i5, i6); }

int CPm::BuildVarBindOid(std::uint32_t attributeId, OidArcs& oid) {
    int i1 = -1, i2 = -1, i3 = -1, i4 = -1, i5 = -1, i6 = -1;
    GetIndices(i1, i2, i3, i4, i5, i6);
    // GetIndices is virtual, so i4 to i6 carry whatever the subclass put there, while the
    // interface index is encoded again from the first three.
    return BuildOid(static_cast<int>(attributeId), oid, GetMibGroup(static_cast<int>(attributeId)), i4, i5, i6,
                    EncodeIfIndex(i1, i2, i3), -1);
}

int CPm::Refresh() {
    // Taken before the read: a page that asks again while it runs (the queue
    // page on its Redisplay) keeps its request for the next refresh.
    if (!m_readRequested.exchange(false)) return kStatusOk;
    // Every ticket taken so far is served by this read: it starts after them.
    const std::uint64_t ticket = m_readTickets.load();
    // The base class does the read, using the attribute ids and OIDs that the overrides in this
    // class supply.
    const int status = CManagedObject::Refresh();
    // A time-out leaves both flags as they were, so an object never loaded stays so and LoadOnce
    // will queue again. Any other status counts as loaded.
    if (status != kStatusTimeout) {
        m_newData = true;
        m_loaded = true;
    }
    // Stored after the flags, so a caller that sees ReadDone also sees their new state. The load
    // and the store are separate steps, which relies on ReadDropped running on this same thread.
    // The maximum keeps the mark from moving back.
    m_readsEnded = std::max(m_readsEnded.load(), ticket);
    const winmsg::WindowHandle graph = g_graphWindow.load();
    // Posted after a time-out too, and only once the ticket has ended, so the graph can go on to
    // its next record and find ReadDone true.
    if (graph != winmsg::kNoWindow) winmsg::PostCommand(graph, kCmdPmRecordRead, 0);
    return status;
}

void CPm::ReadDropped(std::uint64_t mark) {
    // Runs on the request thread, as Refresh does. The request stays
    // marked: a refresh queued again afterwards still reads.
    if (m_readsEnded.load() >= mark) return;
    // With 3 reads ended, a mark of 4 ends ticket 4 and posts once; marks up to 3 have returned
    // above. The same holds for mark 0, a refresh queued before any ticket was taken.
    m_readsEnded = mark;
    const winmsg::WindowHandle graph = g_graphWindow.load();
    if (graph != winmsg::kNoWindow) winmsg::PostCommand(graph, kCmdPmRecordRead, 0);
}

int CPm::GetAttributeCount() { return CountActive(Columns()); }

// The buffer comes without a length, so the caller must size it for the current interval code. For
// OC3, going from a far to a near code lengthens the list from 11 to as many as 16 ids.
int CPm::GetAttributeIds(std::uint32_t* ids) {
    auto table = Columns();
    return CollectActiveIds(ids, table, CountActive(table), 0);
}

// The position depends on the interval code: with all columns active, 15611 is at 19 in the SDSL
// near list and at 4 in the far list.
int CPm::GetAttributeIndex(std::uint32_t attributeId) {
    auto table = Columns();
    return FindActiveIndex(attributeId, table, CountActive(table));
}

int CPm::LoadOnce() {
    // Changing the interval does not reset this flag, so a new interval on a loaded object needs
    // Reload or a read ticket.
    if (m_loaded.load()) return 1;
    // Must be set before queueing, since Refresh returns without reading when it finds no request.
    m_readRequested = true;
    return QueueRefresh();
}

std::uint64_t CPm::RequestReadTicket() {
    // The ticket is taken before the flag is set. In the other order, Refresh could consume the
    // flag, load the old ticket count and leave this ticket waiting with no request behind it.
    const std::uint64_t ticket = ++m_readTickets;
    m_readRequested = true;
    return ticket;
}

int CPm::Reload() {
    m_readRequested = true;
    return QueueRefresh();
}

void CPm::ClearOnOwner(std::uint32_t attributeId) {
    // The clear attribute is written through the owner, not this object; without an owner nothing
    // is sent.
    if (m_owner) m_owner->QueueSetInt(attributeId, 2);
}

void CPm::SetPmGraphWindow(winmsg::WindowHandle window) { g_graphWindow = window; }

winmsg::WindowHandle CPm::GetPmGraphWindow() { return g_graphWindow.load(); }

// --- CAtmPm ------------------------------------------------------------------

std::span<const AttributeColumn> CAtmPm::Columns() {
    if (IsDayCode(GetIntervalCode())) return kAtmDay;
    return kAtmCurrent;
}

void CAtmPm::ResetCounters(bool flag) {
    const int type = OwnerCardType();
    // Only the last branch looks at the flag; the other card types have one clear attribute for
    // both ends. A type that matches no branch sends nothing.
    if (IsDs3FamilyType(type)) ClearOnOwner(12020);
    else if (IsOc3FamilyType(type)) ClearOnOwner(13012);
    else if (type == kCardCap2) ClearOnOwner(18540);
    else if (IsDslOrT1E1Type(type)) ClearOnOwner(flag ? 14022 : 16022);
}

void CAtmPm::AddPmPage(IPageSink& pages) { pages.AddPage({kAtmPmPage, ObjectRef(this), 0}); }

// --- CCapPm ------------------------------------------------------------------

std::span<const AttributeColumn> CCapPm::Columns() {
    if (IsDayCode(GetIntervalCode())) return kCapDay;
    return kCapCurrent;
}

void CCapPm::ResetCounters(bool) { ClearOnOwner(18542); }

void CCapPm::AddPmPage(IPageSink& pages) { pages.AddPage({kCapPmPage, ObjectRef(this), 0}); }

// --- CDs3Pm ------------------------------------------------------------------

int CDs3Pm::GetKind() { return IsE3CardType(OwnerCardType()) ? kPmE3 : kPmDs3; }

std::span<const AttributeColumn> CDs3Pm::Columns() {
    if (IsE3CardType(OwnerCardType())) return kDs3;
    return std::span<const AttributeColumn>(kDs3).first(kDs3Count);
}

void CDs3Pm::GetIndices(int& i1, int& i2, int& i3, int& i4, int& i5, int& i6) {
    // This also sets i4 through the virtual GetKind, so E3 and DS3 cards get different kinds, and
    // it applies the control shelf slot rule.
    PmIndices(i1, i2, i3, i4, i5, i6);
    // Loaded once, so that i5 and the bin adjustment below use the same code even if a page
    // changes it meanwhile. Earlier bin number 3 gives i6 = 2; a current or day read keeps its
    // number.
    const int code = GetIntervalCode();
    i5 = code;
    i6 = GetIntervalNumber();
    // The earlier-bin tables count bins from 0 below the current one.
    if (code == kPmNearEarlier || code == kPmFarEarlier) --i6;
}

void CDs3Pm::ResetCounters(bool) { ClearOnOwner(12021); }

void CDs3Pm::AddPmPage(IPageSink& pages) { pages.AddPage({kDs3PmPage, ObjectRef(this), 0}); }

// --- COc3Pm ------------------------------------------------------------------

std::string COc3Pm::GetName() { return IsStmNode() ? "STM PM" : "OC3 PM"; }

std::span<const AttributeColumn> COc3Pm::Columns() {
    if (IsFarEndCode(GetIntervalCode())) return std::span<const AttributeColumn>(kOc3Near).first(kOc3FarCount);
    return kOc3Near;
}

// Does not call PmIndices, which would fold both trunk positions into slot 21. Owner indices 0, 4,
// 0 give slot 7 here.
void COc3Pm::GetIndices(int& i1, int& i2, int& i3, int& i4, int& i5, int& i6) {
    i1 = i2 = i3 = i4 = i5 = i6 = -1;
    if (CManagedObject* owner = GetOwner()) owner->GetIndices(i1, i2, i3, i4, i5, i6);
    ++i1;
    ++i2;
    ++i3;
    // Unlike the other PM tables, the trunks keep their own slot here.
    if (i1 == 1) i2 += 2;
    i4 = kPmOc3;
    i5 = GetIntervalCode();
    i6 = GetIntervalNumber();
}

void COc3Pm::ResetCounters(bool) { ClearOnOwner(13013); }

void COc3Pm::AddPmPage(IPageSink& pages) { pages.AddPage({kOc3PmPage, ObjectRef(this), 0}); }

// --- CSdslPm -----------------------------------------------------------------

std::span<const AttributeColumn> CSdslPm::Columns() {
    if (IsFarEndCode(GetIntervalCode())) return kSdslFar;
    return kSdslNear;
}

void CSdslPm::GetIndices(int& i1, int& i2, int& i3, int& i4, int& i5, int& i6) {
    PmIndices(i1, i2, i3, i4, i5, i6);
    // Current and earlier bins share one table per end, and the interval number in i6 tells them
    // apart. Far earlier bin 4 gives i5 = 5 and i6 = 4, with no decrement as in CDs3Pm.
    switch (GetIntervalCode()) {
        case kPmNearCurrent:
        case kPmNearEarlier: i5 = 1; break;
        case kPmNearDay: i5 = 2; break;
        case kPmFarCurrent:
        case kPmFarEarlier: i5 = 5; break;
        case kPmFarDay: i5 = 6; break;
        default: i5 = 0; break;  // names no table
    }
    i6 = GetIntervalNumber();
}

int CSdslPm::BuildVarBindOid(std::uint32_t attributeId, OidArcs& oid) {
    // The elapsed times are values of the port itself.
    if (attributeId >= 15611 && attributeId <= 15613) {
        // The owner builds the OID with its own indices, so the interval plays no part in it;
        // without an owner the result is 0.
        CManagedObject* owner = GetOwner();
        return owner ? owner->BuildVarBindOid(attributeId, oid) : 0;
    }
    return CPm::BuildVarBindOid(attributeId, oid);
}

void CSdslPm::ResetCounters(bool flag) { ClearOnOwner(flag ? 14024 : 16024); }

void CSdslPm::AddPmPage(IPageSink& pages) { pages.AddPage({kLinePmPage, ObjectRef(this), 0}); }

// --- CQueueCongestionPm ------------------------------------------------------

CQueueCongestionPm::CQueueCongestionPm(CManagedObject* owner, ObjectRef queueManager)
    : CPm(owner), m_queueManager(std::move(queueManager)) {}

std::span<const AttributeColumn> CQueueCongestionPm::Columns() {
    // The interval number alone decides here, and the interval code is not consulted.
    if (GetIntervalNumber() == 1) return kQueueCurrent;
    return kQueueEarlier;
}

// Passes the owner's indices on unchanged, without the increments of PmIndices, because
// BuildVarBindOid applies its own offsets.
void CQueueCongestionPm::GetIndices(int& i1, int& i2, int& i3, int& i4, int& i5, int& i6) {
    i1 = i2 = i3 = i4 = i5 = i6 = -1;
    if (CManagedObject* owner = GetOwner()) owner->GetIndices(i1, i2, i3, i4, i5, i6);
}

int CQueueCongestionPm::BuildVarBindOid(std::uint32_t attributeId, OidArcs& oid) {
    int i1 = -1, i2 = -1, i3 = -1, i4 = -1, i5 = -1, i6 = -1;
    GetIndices(i1, i2, i3, i4, i5, i6);
    CManagedObject* owner = GetOwner();
    const int kind = owner ? owner->GetKind() : -1;
    int slot = i2;
    if (kind == kPortKindLine || kind == kPortKindLsm) slot = i2 + 1;
    else if (kind == kPortKindMla) slot = i2 + 3;
    // Shelf, two-digit slot and one-digit port in decimal. For a line port with indices 1, 3, 0
    // the slot is 4 and the result 1041; an MLA port gives 1061, and a kind not adjusted above
    // 1031. Slots over 99 or i3 over 8 would spill into the next digit.
    const int ifIndex = (i1 * 100 + slot) * 10 + i3 + 1;
    // Interval numbers start at 1 but the OID counts from 0, so the current interval is sent as 0.
    return BuildOid(static_cast<int>(attributeId), oid, GetMibGroup(static_cast<int>(attributeId)), kPmQueueCongestion,
                    ifIndex, GetDirection(), GetPriority(), GetIntervalNumber() - 1);
}

// Call this before requesting the read: both values go into each OID, and ResetCounters uses them
// to find the queue.
void CQueueCongestionPm::SetQueue(int priority, int direction) {
    m_priority = priority;
    m_direction = direction;
}

void CQueueCongestionPm::ResetCounters(bool) {
    // 42018 = 2 goes to the selected queue of the manager; without the
    // port's queues there is nothing to clear.
    auto* manager = dynamic_cast<CQueueManager*>(m_queueManager.get());
    if (!manager) return;
    // Medium priority (2) on ingress (2) selects index 1 + 3 = 4. A queue the manager does not
    // have is skipped.
    if (CQueue* queue = manager->Queue(SelectedQueueIndex())) queue->QueueSetInt(42018, 2);
}

void CQueueCongestionPm::AddPmPage(IPageSink& pages) {
    pages.AddPage({kQueueCongestionPmPage, ObjectRef(this), 0});
}

}  // namespace k71q::node
