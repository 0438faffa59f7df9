/*
 * Decides which current line values a port reports and ties their reading to the port's lifetime.
 * CActualsObject answers the base class's questions about columns from whatever Columns() returns,
 * and turns requests away once Port() is null. CPortActuals reaches its port through the
 * provisioning object that owns it, and CSdslActuals picks the table by card type; CCapActuals
 * points at its port directly and has one table. The owner pointers are shared between threads
 * under Lock(), but page counts are passed on to the owner with that lock released.
 */
#include "node/Actuals.h"

#include <array>

#include "node/NodeHelpers.h"
#include "node/NodeTypes.h"
#include "node/PageKinds.h"
#include "node/Port.h"
#include "node/Provisioning.h"
#include "node/SnmpRequests.h"
#include "node/UiHost.h"

namespace k71q::node {
namespace {

constexpr AttributeColumn Col(std::uint32_t id, std::int32_t minVersion = 400) { return {id, minVersion, 0, 0, 0}; }

// The values each line type reports, in the order the node expects them.
constexpr std::array<AttributeColumn, 11> kCapActualsTable{{Col(18547), Col(18510), Col(18511), Col(18508), Col(18503), Col(18509), Col(18521), Col(18522), Col(18520), Col(18514), Col(18519)}};
// The array lengths are written out by hand: a column added without raising the number fails to
// compile, and one removed without lowering it leaves an empty column at the end. The second
// argument of Col() is the lowest MIB version for a column, 400 unless given.
constexpr std::array<AttributeColumn, 49> kCap4Actuals{{Col(15004), Col(15001), Col(15003), Col(15301), Col(15302), Col(15303), Col(15312), Col(15313), Col(15314), Col(15601), Col(15602), Col(15603), Col(15604), Col(15605), Col(15607), Col(15608), Col(15610), Col(15611), Col(15612), Col(15613), Col(15621), Col(15622), Col(15008), Col(15007), Col(15006), Col(15304), Col(15005), Col(15606), Col(15617), Col(15618), Col(15619), Col(15609), Col(15624), Col(15615), Col(15310), Col(15311), Col(15614), Col(15306), Col(17001), Col(17003), Col(17307), Col(17308), Col(17309), Col(17008), Col(17007), Col(17301), Col(17004), Col(17005), Col(15634, 500)}};
constexpr std::array<AttributeColumn, 57> kDmt4Actuals{{Col(15001), Col(15002), Col(15012), Col(15301), Col(15302), Col(15303), Col(15312), Col(15313), Col(15314), Col(15315), Col(15601), Col(15602), Col(15603), Col(15604), Col(15605), Col(15607), Col(15608), Col(15610), Col(15611), Col(15612), Col(15613), Col(15621), Col(15622), Col(15305), Col(15009), Col(15306), Col(15307), Col(15005), Col(15004), Col(15606), Col(15616), Col(15617), Col(15618), Col(15619), Col(15620), Col(15623), Col(15609), Col(15624), Col(15615), Col(15308), Col(15309), Col(15310), Col(15311), Col(17001), Col(17002), Col(17301), Col(17307), Col(17308), Col(17309), Col(17310), Col(17304), Col(17010), Col(17305), Col(17006), Col(17005), Col(17004), Col(15634, 500)}};
constexpr std::array<AttributeColumn, 24> kSdslActuals{{Col(15004), Col(15001), Col(15002), Col(15003), Col(15301), Col(15302), Col(15303), Col(15314), Col(15601), Col(15602), Col(15603), Col(15604), Col(15605), Col(15607), Col(15608), Col(15610), Col(15611), Col(15612), Col(15613), Col(15617), Col(15618), Col(15621), Col(15622), Col(15634, 500)}};
// Here columns that need version 500 also sit in the middle of the table, so a column's place in
// this list need not be its position among the active ones. Ask GetAttributeIndex() for that.
constexpr std::array<AttributeColumn, 22> kIdslActuals{{Col(15302), Col(15303), Col(15602), Col(15603), Col(15601, 500), Col(15604), Col(15605), Col(15617), Col(15618), Col(15607), Col(15608), Col(15621), Col(15622), Col(15009, 500), Col(15304, 500), Col(15610), Col(15614), Col(17305, 500), Col(15611), Col(15612), Col(15613), Col(15634, 500)}};
constexpr std::array<AttributeColumn, 58> kDmt4fActuals{{Col(15001), Col(15002), Col(15003), Col(15012), Col(15301), Col(15302), Col(15303), Col(15312), Col(15313), Col(15314), Col(15315), Col(15601), Col(15602), Col(15603), Col(15604), Col(15605), Col(15607), Col(15608), Col(15610), Col(15611), Col(15612), Col(15613), Col(15621), Col(15622), Col(15305), Col(15307), Col(15005), Col(15004), Col(15606), Col(15616), Col(15617), Col(15618), Col(15619), Col(15620), Col(15623), Col(15609), Col(15624), Col(15615), Col(15308), Col(15309), Col(15310), Col(15311), Col(17001), Col(17003), Col(17002), Col(17301), Col(17307), Col(17308), Col(17309), Col(17310), Col(17304), Col(17010), Col(17305), Col(17006), Col(17005), Col(17004), Col(15634, 500), Col(15316, 500)}};
constexpr std::array<AttributeColumn, 24> kDs1E1Actuals{{Col(15301), Col(15604), Col(15605), Col(15616), Col(15617), Col(15618), Col(15620), Col(15625), Col(15626), Col(15627), Col(15628), Col(15629), Col(15630), Col(15631), Col(15632), Col(15633), Col(15607), Col(15608), Col(15621), Col(15622), Col(15611), Col(15612), Col(15613), Col(15634, 500)}};
constexpr std::array<AttributeColumn, 18> kImuxActuals{{Col(15301), Col(15602), Col(15603), Col(15010), Col(15011), Col(15604), Col(15605), Col(15617), Col(15618), Col(15607), Col(15608), Col(15621), Col(15622), Col(15601), Col(15611), Col(15612), Col(15613), Col(15634, 500)}};

// Stands for "no columns", for a port that has gone or a card type without a table, so that
// callers get an empty span and need no special case.
constexpr std::array<AttributeColumn, 0> kNone{};

}  // namespace

// --- CActualsObject ---------------------------------------------------------

void CActualsObject::GetIndices(int& i1, int& i2, int& i3, int& i4, int& i5, int& i6) {
    // Held until the indices are filled in, since ClearOwner() takes the same lock and so can't
    // detach the owner between the test and the use. Port() locks again inside, which works only
    // because the lock may be taken twice by one thread.
    std::lock_guard lock(Lock());
    if (CPort* port = Port()) {
        port->GetIndices(i1, i2, i3, i4, i5, i6);
    } else {
        i1 = i2 = i3 = i4 = i5 = i6 = -1;
    }
}

int CActualsObject::Refresh() {
    // The lock is taken for this test alone and not kept by this method through the request. The
    // owner may therefore go in between, and BuildVarBindOid() tests for the port again.
    if (!Port()) return kStatusNoRequest;
    return CManagedObject::Refresh();
}

int CActualsObject::SendSet(const SetItem* items, int count, bool reportErrors, int extraFlag) {
    // Same rule as for reading: without a port the items are not sent, and the caller gets the
    // no-request status instead of an error from the node.
    if (!Port()) return kStatusNoRequest;
    return CManagedObject::SendSet(items, count, reportErrors, extraFlag);
}

int CActualsObject::BuildVarBindOid(std::uint32_t attributeId, OidArcs& oid) {
    std::lock_guard lock(Lock());
    // A length of 0 means there is no OID to ask for.
    if (!Port()) return 0;
    return CManagedObject::BuildVarBindOid(attributeId, oid);
}

int CActualsObject::GetAttributeCount() {
    std::lock_guard lock(Lock());
    return CountActive(Columns());
}

int CActualsObject::GetAttributeIds(std::uint32_t* ids) {
    std::lock_guard lock(Lock());
    // The table is fetched once, so the count and the ids come from the same one. A second call to
    // Columns() could choose another if the card type had changed. The caller's array needs room
    // for GetAttributeCount() ids.
    auto table = Columns();
    return CollectActiveIds(ids, table, CountActive(table), 0);
}

int CActualsObject::GetAttributeIndex(std::uint32_t attributeId) {
    std::lock_guard lock(Lock());
    auto table = Columns();
    return FindActiveIndex(attributeId, table, CountActive(table));
}

// --- CPortActuals -----------------------------------------------------------

CPortActuals::CPortActuals(CSdslProvisioning* owner) : m_owner(owner) {}

CPortActuals::~CPortActuals() = default;

CSdslProvisioning* CPortActuals::Owner() {
    std::lock_guard lock(Lock());
    return m_owner;
}

// The owner is not counted, so it has to be cleared before the owner is destroyed. From then on
// Port() is null, requests are refused and AttachCount() does nothing.
void CPortActuals::ClearOwner() {
    std::lock_guard lock(Lock());
    m_owner = nullptr;
}

CPort* CPortActuals::OwnerPort() {
    std::lock_guard lock(Lock());
    // The port is asked of the owner at each call and not kept here, so there is no second pointer
    // to clear.
    return m_owner ? m_owner->OwnerPort() : nullptr;
}

int CPortActuals::OwnerCardType() {
    // Keeps the owner from being cleared between finding the port and asking for its card type.
    // Without a port the answer is the unconfigured type, which has no table in CSdslActuals.
    std::lock_guard lock(Lock());
    CPort* port = OwnerPort();
    return port ? port->GetCardType() : kCardUnconfigured;
}

void CPortActuals::AddPages(IPageSink& pages) {
    // An object whose port has gone adds no page; the derived class chooses which page it is.
    if (OwnerPort()) AddActualsPage(pages);
}

void CPortActuals::AttachCount(bool attach) {
    // Called by a page of a window that holds the port, so the owner lives;
    // not under our lock, which the owner's creation takes after its own.
    if (CSdslProvisioning* owner = Owner()) owner->AttachCount(attach);
}

// --- CSdslActuals -----------------------------------------------------------

void CSdslActuals::AddActualsPage(IPageSink& pages) {
    // The page gets a reference to this object and the card type as it is at this moment; a later
    // change of card does not reach the number already handed over.
    pages.AddPage({kLineActualsPage, ObjectRef(this), OwnerCardType()});
}

// Chosen anew at each call, so the columns follow the port's present card type.
std::span<const AttributeColumn> CSdslActuals::Columns() {
    std::lock_guard lock(Lock());
    CPort* port = OwnerPort();
    if (!port) return kNone;
    switch (port->GetCardType()) {
        case kCardCap4: return kCap4Actuals;
        case kCardDmt4: return kDmt4Actuals;
        case kCardSdsl: return kSdslActuals;
        case kCardIdsl: return kIdslActuals;
        case kCardDmt4f: return kDmt4fActuals;
        default: break;
    }
    // T1/E1 ports are recognised by a test on the port and not by one of the card types above. The
    // IMUX test then splits them in two: 18 columns with it, 24 without. The spans are spelled out
    // because arrays of different lengths have no common type for the conditional.
    if (IsT1E1Port(*port)) return IsImuxPort(*port) ? std::span<const AttributeColumn>(kImuxActuals)
                                                    : std::span<const AttributeColumn>(kDs1E1Actuals);
    return kNone;
}

// --- CCapActuals ------------------------------------------------------------

CCapActuals::CCapActuals(CCapLinePort* owner) : m_owner(owner) {}

CCapActuals::~CCapActuals() = default;

void CCapActuals::ClearOwner() {
    std::lock_guard lock(Lock());
    m_owner = nullptr;
}

CPort* CCapActuals::Port() {
    std::lock_guard lock(Lock());
    return m_owner;
}

void CCapActuals::AddPages(IPageSink& pages) {
    std::lock_guard lock(Lock());
    // The lock is held while the page is added, so the owner can't be cleared halfway. The last
    // value is 0, not a card type, as there is just one table to show.
    if (m_owner) pages.AddPage({kCapActualsPage, ObjectRef(this), 0});
}

// Unlike CSdslActuals, this answers with the full table even after the port has gone. The
// attribute count therefore says nothing about the port; the tests of Port() in the base class are
// what stop requests.
std::span<const AttributeColumn> CCapActuals::Columns() { return kCapActualsTable; }

void CCapActuals::AttachCount(bool attach) {
    // Called by a page of a window that holds the port; not under our lock,
    // which the port takes after its own when it makes this object.
    CCapLinePort* owner = nullptr;
    {
        // The inner block ends the lock before the owner is called, and only the copied pointer
        // leaves it.
        std::lock_guard lock(Lock());
        owner = m_owner;
    }
    if (owner) owner->AttachCount(attach);
}

}  // namespace k71q::node
