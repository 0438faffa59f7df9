/*
 * Decides which variables a port's configuration object reads, under which OID they are requested
 * and which pages it offers. The base class hands addressing and queued refreshes to the owner
 * port, while the derived classes supply the column table, the pages and the performance object.
 * The owner pointer is shared state read under Lock(); once ClearOwner has nulled it, the object
 * lists no columns and sends nothing. Nested calls take the lock again, as from GetAttributeIds
 * through Columns to OwnerPort, so Lock() has to be recursive.
 */
#include "node/Provisioning.h"

#include <array>

#include "node/Actuals.h"
#include "node/Card.h"
#include "node/NodeHelpers.h"
#include "node/NodeTypes.h"
#include "node/PageKinds.h"
#include "node/Pm.h"
#include "node/Port.h"
#include "node/SnmpRequests.h"
#include "node/UiHost.h"

namespace k71q::node {
namespace {

// Fills in the id and the minimum version, which is 400 unless given: Col(14001, 500) asks for
// 500. The array sizes below must match their lists, because a size that is too large compiles and
// leaves entries with id 0 at the end.
constexpr AttributeColumn Col(std::uint32_t id, std::int32_t minVersion = 400) { return {id, minVersion, 0, 0, 0}; }

// The ids a port reads, in the order the node expects them.
constexpr std::array<AttributeColumn, 36> kDs3Table{{Col(12008), Col(12009), Col(12010), Col(12001), Col(12002), Col(12003), Col(12004), Col(12005), Col(12006), Col(12007), Col(24002), Col(24003), Col(24008), Col(24009), Col(24005), Col(24006), Col(24011), Col(24012), Col(24014), Col(24015), Col(24029), Col(24030), Col(24023), Col(24024), Col(24032), Col(24033), Col(24020), Col(24021), Col(24026), Col(24027), Col(24017), Col(24018), Col(12012), Col(10018), Col(10020), Col(10019)}};
// Compared with DS3 this adds 12013 to 12019 and six ids from 24041 to 24048. The order differs
// too: 10018 comes before 12012 here and after it in the DS3 table.
constexpr std::array<AttributeColumn, 49> kE3Table{{Col(12008), Col(12009), Col(12010), Col(12001), Col(12002), Col(12003), Col(12004), Col(12005), Col(12006), Col(12007), Col(24002), Col(24003), Col(24008), Col(24009), Col(24005), Col(24006), Col(24011), Col(24012), Col(24014), Col(24015), Col(24029), Col(24030), Col(24023), Col(24024), Col(24032), Col(24033), Col(24020), Col(24021), Col(24026), Col(24027), Col(24041), Col(24042), Col(24017), Col(24018), Col(24044), Col(24045), Col(24047), Col(24048), Col(10018), Col(12012), Col(12013), Col(12014), Col(12015), Col(12016), Col(12017), Col(12018), Col(12019), Col(10020), Col(10019)}};
constexpr std::array<AttributeColumn, 44> kOc3TrunkTable{{Col(13001), Col(13002), Col(13003), Col(13004), Col(13005), Col(13006), Col(13007), Col(13008), Col(13009), Col(13010), Col(13011), Col(13020), Col(13021), Col(13022), Col(13023), Col(13024), Col(13030), Col(13031), Col(13032), Col(13033), Col(13034), Col(13101), Col(13102), Col(13103), Col(13104), Col(13105), Col(13106), Col(13107), Col(13108), Col(13109), Col(13110), Col(13111), Col(13112), Col(13113), Col(13114), Col(13115), Col(13116), Col(13117), Col(13118), Col(10018), Col(10020), Col(10019), Col(13014), Col(13015)}};
// The trunk table without 13004, 13005, 13007, 13020 to 13024 and 13030 to 13034, which takes 44
// entries down to 31.
constexpr std::array<AttributeColumn, 31> kOc3OtherTable{{Col(13001), Col(13002), Col(13003), Col(13006), Col(13008), Col(13009), Col(13010), Col(13011), Col(13101), Col(13102), Col(13103), Col(13104), Col(13105), Col(13106), Col(13107), Col(13108), Col(13109), Col(13110), Col(13111), Col(13112), Col(13113), Col(13114), Col(13115), Col(13116), Col(13117), Col(13118), Col(10018), Col(10020), Col(10019), Col(13014), Col(13015)}};
constexpr std::array<AttributeColumn, 55> kCap4Table{{Col(14001), Col(14002), Col(14003), Col(14004), Col(14005), Col(14006), Col(14007), Col(14008), Col(14009), Col(14010), Col(14011), Col(14012), Col(14013), Col(14077), Col(14079), Col(14081), Col(14078), Col(14080), Col(14082), Col(14014), Col(14025), Col(14026), Col(14027), Col(16001), Col(16002), Col(16003), Col(16004), Col(16005), Col(16006), Col(16007), Col(16008), Col(16009), Col(16010), Col(16011), Col(16012), Col(16013), Col(16014), Col(16025), Col(16026), Col(16027), Col(14028), Col(14051), Col(14052), Col(14053), Col(14054), Col(14029), Col(14030), Col(14032), Col(14045), Col(14046), Col(14049), Col(14050), Col(16028), Col(16029), Col(16036)}};
constexpr std::array<AttributeColumn, 73> kDmt4Table{{Col(14001), Col(14002), Col(14003), Col(14004), Col(14005), Col(14006), Col(14007), Col(14008), Col(14009), Col(14010), Col(14011), Col(14012), Col(14013), Col(14077), Col(14079), Col(14081), Col(14078), Col(14080), Col(14082), Col(14014), Col(14025), Col(14026), Col(14027), Col(16001), Col(16002), Col(16003), Col(16004), Col(16005), Col(16006), Col(16007), Col(16008), Col(16009), Col(16010), Col(16011), Col(16012), Col(16013), Col(16014), Col(16025), Col(16026), Col(16027), Col(14028), Col(14051), Col(14052), Col(14053), Col(14054), Col(14029), Col(14031), Col(14032), Col(14045), Col(14046), Col(14043), Col(14044), Col(14035), Col(14036), Col(16034), Col(16035), Col(14049), Col(14050), Col(16028), Col(16036), Col(16031), Col(14047), Col(14048), Col(14041), Col(14038), Col(14033), Col(14034), Col(14037), Col(14039), Col(14040), Col(14042), Col(16032), Col(16033)}};
// Mixed versions: 14001 and 14045 need 500, while the other columns need 400.
constexpr std::array<AttributeColumn, 38> kSdslTable{{Col(14001, 500), Col(14002), Col(14004), Col(14005), Col(14007), Col(14008), Col(14009), Col(14010), Col(14012), Col(14013), Col(14077), Col(14078), Col(14025), Col(14026), Col(14027), Col(16001), Col(16002), Col(16003), Col(16004), Col(16005), Col(16006), Col(16007), Col(16008), Col(16009), Col(16010), Col(16011), Col(16012), Col(16013), Col(16014), Col(16025), Col(16026), Col(16027), Col(14028), Col(14051), Col(14052), Col(14053), Col(14054), Col(14045, 500)}};
constexpr std::array<AttributeColumn, 20> kIdslTable{{Col(14004), Col(14005), Col(14007), Col(14008), Col(14009), Col(14010), Col(14012), Col(14013), Col(14077), Col(14078), Col(14025), Col(14026), Col(14027), Col(14051), Col(14052), Col(14053), Col(14054), Col(14030), Col(14055), Col(14028)}};
// Every entry needs version 500. Beyond the ids of the DMT4 table it has 14083 to 14089 and 16037
// to 16041, so 73 entries become 85.
constexpr std::array<AttributeColumn, 85> kDmt4fTable{{Col(14001, 500), Col(14002, 500), Col(14003, 500), Col(14004, 500), Col(14005, 500), Col(14006, 500), Col(14007, 500), Col(14008, 500), Col(14009, 500), Col(14010, 500), Col(14011, 500), Col(14012, 500), Col(14013, 500), Col(14077, 500), Col(14079, 500), Col(14081, 500), Col(14078, 500), Col(14080, 500), Col(14082, 500), Col(14014, 500), Col(14025, 500), Col(14026, 500), Col(14027, 500), Col(14028, 500), Col(14083, 500), Col(14084, 500), Col(14085, 500), Col(14086, 500), Col(14087, 500), Col(14088, 500), Col(14089, 500), Col(16037, 500), Col(16038, 500), Col(16039, 500), Col(16040, 500), Col(16041, 500), Col(16001, 500), Col(16002, 500), Col(16003, 500), Col(16004, 500), Col(16005, 500), Col(16006, 500), Col(16007, 500), Col(16008, 500), Col(16009, 500), Col(16010, 500), Col(16011, 500), Col(16012, 500), Col(16013, 500), Col(16014, 500), Col(16025, 500), Col(16026, 500), Col(16027, 500), Col(14051, 500), Col(14052, 500), Col(14053, 500), Col(14054, 500), Col(14029, 500), Col(14031, 500), Col(14032, 500), Col(14045, 500), Col(14046, 500), Col(14043, 500), Col(14044, 500), Col(14035, 500), Col(14036, 500), Col(16034, 500), Col(16035, 500), Col(14049, 500), Col(14050, 500), Col(16028, 500), Col(16036, 500), Col(16031, 500), Col(14047, 500), Col(14048, 500), Col(14041, 500), Col(14038, 500), Col(14033, 500), Col(14034, 500), Col(14037, 500), Col(14039, 500), Col(14040, 500), Col(14042, 500), Col(16032, 500), Col(16033, 500)}};
constexpr std::array<AttributeColumn, 40> kDs1E1Table{{Col(14025), Col(14026), Col(14027), Col(14057), Col(14056), Col(14058), Col(14004), Col(14005), Col(14047), Col(14007), Col(14008), Col(14009), Col(14010), Col(14048), Col(14012), Col(14013), Col(14051), Col(14052), Col(14053), Col(14054), Col(14060), Col(14059), Col(14061), Col(14062), Col(14069), Col(14068), Col(14070), Col(14071), Col(14064), Col(14063), Col(14065), Col(14066), Col(14067), Col(14073), Col(14072), Col(14074), Col(14075), Col(14076), Col(10020), Col(10019)}};
// A subset of the T1/E1 table above. Neither of the two holds 14028, which is why Refresh looks
// the id up before it uses the value.
constexpr std::array<AttributeColumn, 19> kImuxTable{{Col(14025), Col(14026), Col(14027), Col(14057), Col(14056), Col(14004), Col(14005), Col(14007), Col(14008), Col(14009), Col(14010), Col(14012), Col(14013), Col(14051), Col(14052), Col(14053), Col(14054), Col(10020), Col(10019)}};

// The card's own columns, read with the card's OID.
constexpr bool IsCardAttribute(std::uint32_t id) { return id >= 10018 && id <= 10020; }
constexpr std::uint32_t kAlarmReporting = 14028;

}  // namespace

// --- CInterfaceProvisioning -------------------------------------------------

CInterfaceProvisioning::CInterfaceProvisioning(CPort* owner) : m_owner(owner) {}

CInterfaceProvisioning::~CInterfaceProvisioning() = default;

// The lock covers only the read of the pointer and does not keep the port alive afterwards.
CPort* CInterfaceProvisioning::OwnerPort() {
    std::lock_guard lock(Lock());
    return m_owner;
}

int CInterfaceProvisioning::OwnerCardType() {
    std::lock_guard lock(Lock());
    // The port is asked while the lock is held, so ClearOwner cannot null the link between the
    // test and the call.
    return m_owner ? m_owner->GetCardType() : kCardUnconfigured;
}

void CInterfaceProvisioning::ClearOwner() {
    // Declared outside the locked block so that, if this is the last reference, the performance
    // object is destroyed after the lock has been released.
    ObjectRef pm;
    {
        std::lock_guard lock(Lock());
        m_owner = nullptr;
        // The PM object points at the port too: let it go with it.
        pm = std::move(m_pm);
    }
}

ObjectRef CInterfaceProvisioning::Pm() {
    std::lock_guard lock(Lock());
    // Created at most once while the owner lives. After ClearOwner the slot is empty and the owner
    // null, so this returns null instead of building a new object. CreatePm runs under the lock
    // and takes it again through OwnerPort.
    if (!m_pm && m_owner) m_pm = CreatePm();
    return m_pm;
}

void CInterfaceProvisioning::AddPages(IPageSink& pages) {
    if (!OwnerPort()) return;
    // Own pages go first and the performance pages last, which fixes the order in which the sink
    // receives them.
    AddOwnPages(pages);
    if (ObjectRef pm = Pm()) pm->AddPages(pages);
}

void CInterfaceProvisioning::DetachWindowEverywhere(winmsg::WindowHandle window) {
    DetachWindow(window);
    ObjectRef pm;
    {
        std::lock_guard lock(Lock());
        // The copied reference keeps the object alive for the call below, which is made without
        // the lock. An object that does not exist yet is not created just to detach a window.
        pm = m_pm;
    }
    if (pm) pm->DetachWindowEverywhere(window);
}

void CInterfaceProvisioning::GetIndices(int& i1, int& i2, int& i3, int& i4, int& i5, int& i6) {
    std::lock_guard lock(Lock());
    if (m_owner) {
        m_owner->GetIndices(i1, i2, i3, i4, i5, i6);
    } else {
        // An ownerless object reports -1 throughout, so stale port numbers cannot remain in the
        // caller's variables.
        i1 = i2 = i3 = i4 = i5 = i6 = -1;
    }
}

CManagedObject* CInterfaceProvisioning::GetRefreshTarget() {
    std::lock_guard lock(Lock());
    // After a SET the port is refreshed rather than this object alone; without an owner the object
    // names itself, and its Refresh then returns kStatusNoRequest.
    return m_owner ? static_cast<CManagedObject*>(m_owner) : this;
}

int CInterfaceProvisioning::QueueRefresh() {
    // The port's refresh reads this object first. Not under our lock: the
    // port takes its own before ours when it makes this object.
    CPort* owner = OwnerPort();
    return owner ? owner->QueueRefresh() : kStatusNoRequest;
}

int CInterfaceProvisioning::Refresh() {
    if (!OwnerPort()) return kStatusNoRequest;
    // The base class does the request and calls back into the overrides here for the ids and OIDs.
    return CManagedObject::Refresh();
}

int CInterfaceProvisioning::SendSet(const SetItem* items, int count, bool reportErrors, int extraFlag) {
    // Stops before the base class builds a request, since an ownerless object has no OID to write
    // to.
    if (!OwnerPort()) return kStatusNoRequest;
    return CManagedObject::SendSet(items, count, reportErrors, extraFlag);
}

int CInterfaceProvisioning::BuildVarBindOid(std::uint32_t attributeId, OidArcs& oid) {
    std::lock_guard lock(Lock());
    if (!m_owner) return 0;
    // Some tables mix in columns of the card. For example, 10019 gets its OID from the card, while
    // 12001 goes through the base class with the port's indices. A result of 0 means that no OID
    // could be built, as when the owner or the card is null.
    if (IsCardAttribute(attributeId)) {
        CCard* card = m_owner->Card();
        return card ? card->BuildVarBindOid(attributeId, oid) : 0;
    }
    return CManagedObject::BuildVarBindOid(attributeId, oid);
}

int CInterfaceProvisioning::GetAttributeCount() {
    std::lock_guard lock(Lock());
    return CountActive(Columns());
}

int CInterfaceProvisioning::GetAttributeIds(std::uint32_t* ids) {
    std::lock_guard lock(Lock());
    // The table is fetched once and used for both the count and the ids, under one lock, so the
    // two cannot come from different tables.
    auto table = Columns();
    return CollectActiveIds(ids, table, CountActive(table), 0);
}

int CInterfaceProvisioning::GetAttributeIndex(std::uint32_t attributeId) {
    std::lock_guard lock(Lock());
    auto table = Columns();
    // The position refers to the active columns of the current table; a negative result means that
    // the id is not among them.
    return FindActiveIndex(attributeId, table, CountActive(table));
}

// --- CDs3Provisioning -------------------------------------------------------

ObjectRef CDs3Provisioning::CreatePm() { return MakeObject<CDs3Pm>(OwnerPort()); }

// The returned span refers to a constant table with static lifetime, so it stays valid after the
// lock is released. An empty span makes the object read nothing.
std::span<const AttributeColumn> CDs3Provisioning::Columns() {
    if (!OwnerPort()) return {};
    if (IsE3CardType(OwnerCardType())) return kE3Table;
    return kDs3Table;
}

void CDs3Provisioning::AddOwnPages(IPageSink& pages) {
    ObjectRef self(this);
    pages.AddPage({kTestPage, self, 0});
    pages.AddPage({kDs3TrunkPage, self, 0});
    pages.AddPage({kDs3ThresholdsPage, self, 0});
    // The trace page is added for E3 card types only, and with argument 0; the OC3 class passes 1
    // to the same page.
    if (IsE3CardType(OwnerCardType())) pages.AddPage({kTraceDataPage, self, 0});
}

// --- COc3Provisioning -------------------------------------------------------

ObjectRef COc3Provisioning::CreatePm() { return MakeObject<COc3Pm>(OwnerPort()); }

std::span<const AttributeColumn> COc3Provisioning::Columns() {
    // Held across the null test and GetKind, so that the owner cannot be cleared between them.
    std::lock_guard lock(Lock());
    CPort* port = OwnerPort();
    if (!port) return {};
    return port->GetKind() == kPortKindTrunk ? std::span<const AttributeColumn>(kOc3TrunkTable)
                                             : std::span<const AttributeColumn>(kOc3OtherTable);
}

void COc3Provisioning::AddOwnPages(IPageSink& pages) {
    ObjectRef self(this);
    pages.AddPage({kTestPage, self, 0});
    pages.AddPage({kOc3ConfigPage, self, 0});
    pages.AddPage({kOc3ThresholdsPage, self, 0});
    CPort* port = OwnerPort();
    // The same trunk test as in Columns: a port that is not a trunk gets neither the longer table
    // nor the trace page.
    if (port && port->GetKind() == kPortKindTrunk) pages.AddPage({kTraceDataPage, self, 1});
}

// --- CSdslProvisioning ------------------------------------------------------

CSdslProvisioning::CSdslProvisioning(CPort* owner) : CInterfaceProvisioning(owner) {}

// The actuals point back to this object and may still be referenced elsewhere, so their link has
// to be cut before it goes.
CSdslProvisioning::~CSdslProvisioning() { ClearActualsOwner(); }

void CSdslProvisioning::ClearActualsOwner() {
    ObjectRef actuals;
    {
        std::lock_guard lock(Lock());
        actuals = m_actuals;
    }
    // The cast yields null when no actuals were made, and then nothing happens. The call is made
    // outside our lock because the actuals take their own lock first; the reverse order could
    // deadlock.
    if (auto* a = dynamic_cast<CPortActuals*>(actuals.get())) a->ClearOwner();
}

void CSdslProvisioning::ClearOwner() {
    // The owner is cleared first, so that Actuals() can no longer store a new child while the
    // existing one is being unlinked.
    CInterfaceProvisioning::ClearOwner();
    ClearActualsOwner();
}

ObjectRef CSdslProvisioning::CreatePm() { return MakeObject<CSdslPm>(OwnerPort()); }

ObjectRef CSdslProvisioning::Actuals() {
    {
        std::lock_guard lock(Lock());
        // Returns the existing child, or null when there is neither a child nor an owner to make
        // one for.
        if (m_actuals || !OwnerPort()) return m_actuals;
    }
    // Made outside this lock: the actuals take their own lock before ours.
    ObjectRef made = MakeObject<CSdslActuals>(this);
    std::lock_guard lock(Lock());
    // Tested again because another thread may have stored a child, or the owner may have gone,
    // while the lock was free. A surplus object stays in made, which is declared before the lock
    // and therefore destroyed after it is released.
    if (!m_actuals && OwnerPort()) m_actuals = std::move(made);
    return m_actuals;
}

std::span<const AttributeColumn> CSdslProvisioning::Columns() {
    std::lock_guard lock(Lock());
    CPort* port = OwnerPort();
    if (!port) return {};
    // The card type decides first. The T1/E1 test runs only for types without a case here, and a
    // port that fails it as well gets an empty table.
    switch (port->GetCardType()) {
        case kCardCap4: return kCap4Table;
        case kCardDmt4: return kDmt4Table;
        case kCardSdsl: return kSdslTable;
        case kCardIdsl: return kIdslTable;
        case kCardDmt4f: return kDmt4fTable;
        default: break;
    }
    if (IsT1E1Port(*port)) {
        // The IMUX test comes first within T1/E1, since such a port passes the outer test too and
        // would otherwise get the longer table.
        if (IsImuxPort(*port)) return kImuxTable;
        return kDs1E1Table;
    }
    return {};
}

void CSdslProvisioning::AddOwnPages(IPageSink& pages) {
    CPort* port = OwnerPort();
    if (!port) return;
    ObjectRef self(this);
    const int type = port->GetCardType();
    const bool idsl = type == kCardIdsl;
    const bool t1e1 = IsT1E1Port(*port);
    // The page order follows the calls. An IDSL port gets the IDSL, thresholds and channels pages;
    // a DMT4 port gets test, rates, thresholds, DMT line and advanced. The pages of the actuals
    // follow in both cases.
    if (!idsl) pages.AddPage({kTestPage, self, 0});
    if (t1e1) pages.AddPage({kDs1LinePage, self, 0});
    else if (!idsl) pages.AddPage({kDslRatesPage, self, 0});
    if (idsl) pages.AddPage({kIdslPage, self, 0});
    pages.AddPage({kDslThresholdsPage, self, 0});
    if (type == kCardDmt4 || type == kCardDmt4f) {
        pages.AddPage({kDmtLinePage, self, type});
        // The card type travels as the page argument, here and for CAP4 below.
        pages.AddPage({kDslAdvancedPage, self, type});
    }
    if (type == kCardCap4) pages.AddPage({kDslAdvancedPage, self, type});
    else if (idsl) pages.AddPage({kChannelsPage, ObjectRef(static_cast<CManagedObject*>(port)), 0});
    if (t1e1) pages.AddPage({kDslFrameThresholdsPage, self, 0});
    if (ObjectRef actuals = Actuals()) actuals->AddPages(pages);
}

void CSdslProvisioning::DetachWindowEverywhere(winmsg::WindowHandle window) {
    CInterfaceProvisioning::DetachWindowEverywhere(window);
    ObjectRef actuals;
    {
        std::lock_guard lock(Lock());
        actuals = m_actuals;
    }
    if (actuals) actuals->DetachWindow(window);
}

void CSdslProvisioning::AttachCount(bool attach) {
    if (attach) {
        // fetch_add returns the old count, so only the step from 0 to 1 queues a refresh; a second
        // attachment gives 2 and queues none. Each attach needs one matching detach, or the count
        // no longer shows whether someone is attached.
        if (m_attachments.fetch_add(1) + 1 == 1) QueueRefresh();
    } else {
        m_attachments.fetch_sub(1);
    }
}

int CSdslProvisioning::Refresh() {
    // The actuals are read only while something is attached, and before the object's own values.
    // Their status is not used, so a failure there does not stop the configuration read.
    if (m_attachments.load() > 0) {
        ObjectRef actuals;
        {
            std::lock_guard lock(Lock());
            actuals = m_actuals;
        }
        if (actuals) actuals->Refresh();
    }
    const int status = CInterfaceProvisioning::Refresh();
    // On failure the port keeps its previous display value, as no fresh one has been read.
    if (status != kStatusOk) return status;
    // Only where the table reads it: the T1/E1 tables have no alarm-reporting switch.
    std::lock_guard lock(Lock());
    CPort* port = OwnerPort();
    if (port && GetAttributeIndex(kAlarmReporting) >= 0) port->SetDisplayValue(GetInt(kAlarmReporting));
    return status;
}

}  // namespace k71q::node
