/*
 * Models the shelves of a node: a shelf keeps its state and type, makes its cards on first use and
 * leads to its neighbours, its parent and its first card. A refresh reads the alarm inputs, then
 * the shelf's own attributes, and tells the windows if a display field changed. A separate display
 * fetch reads a few fields of the cards and, once the first load is done, of their ports, and
 * stores them straight in those objects. State and type go through setters that raise the changed
 * flag; a time-out ends a pass early, so a silent node is not asked again and again.
 */
#include "node/Shelf.h"

#include "node/Card.h"
#include "node/DisplayFetch.h"
#include "node/NodeHelpers.h"
#include "node/NodeObjects.h"
#include "node/PageKinds.h"
#include "node/Port.h"
#include "node/SnmpRequests.h"
#include "node/UiHost.h"

namespace k71q::node {
namespace {

// The 8016 row must stay last: TableOf cuts the table after six rows to leave it out for a shelf
// that is not a line shelf.
constexpr std::array<AttributeColumn, 7> kShelfTable{{
    {8010, 400, 0, 0, 0},
    {8006, 400, 0, 0, 0},
    {8007, 400, 0, 0, 0},
    {8008, 400, 0, 0, 0},
    {8001, 400, 0, 0, 0},
    {8011, 400, 0, 0, 0},
    {8016, 400, 0, 0, 0},
}};

std::span<const AttributeColumn> TableOf(CShelf& shelf) {
    std::span<const AttributeColumn> table(kShelfTable);
    return shelf.GetKind() == kShelfKindLine ? table : table.first(6);
}

}  // namespace

// --- CShelf -----------------------------------------------------------------

CShelf::CShelf(int shelfIndex) : m_shelfIndex(shelfIndex) {}

CShelf::~CShelf() = default;

void CShelf::AddPages(IPageSink& pages) {
    pages.AddPage({kObjectStatusPage, ObjectRef(this), 0});
    pages.AddPage({kEquipmentConfigPage, ObjectRef(this), 0});
    pages.AddPage({kEnvAlarmPage, ObjectRef(this), 0});
}

// The order of the tests decides the colours. A missing shelf is grey whatever state was last
// stored, and bit 0x800 wins over other alarm bits that are set with it. White text holds unless a
// branch replaces it.
void CShelf::GetColors(std::uint32_t& text, std::uint32_t& background) {
    text = 0xFFFFFF;
    const auto state = static_cast<std::uint32_t>(m_state.load());
    if (!GetExists()) {
        text = 0x000000;
        background = 0xC0C0C0;
    } else if (!HasAlarmBits(state)) {
        background = 0xA00000;
    } else if (state & 0x800u) {
        text = 0x000000;
        background = 0xFFFF00;
    } else {
        background = 0x0000FF;
    }
}

// The fourth index is not written, so it keeps the value the caller passed in.
void CShelf::GetIndices(int& i1, int& i2, int& i3, int&, int& i5, int& i6) {
    i1 = m_shelfIndex;
    i2 = i3 = i5 = i6 = -1;
}

// Walks a ring of the control shelf (0) and line shelves 1 to 12, skipping line shelves that
// GetLineShelf does not return. That call counts from 0, so shelf 3 is GetLineShelf(2). From shelf
// 12 the loop does not run and the control shelf follows.
ObjectRef CShelf::GetNext() {
    CSystem* node = CSystem::GetSystem();
    for (int s = m_shelfIndex + 1; s <= 12; ++s) {
        if (CLineShelf* shelf = node->GetLineShelf(s - 1)) return ObjectRef(static_cast<CManagedObject*>(shelf));
    }
    return ObjectRef(static_cast<CManagedObject*>(node->GetControlShelf()));
}

// The same ring backwards: the control shelf goes to 12 and down from there, while shelf 1 starts
// at 0, skips the loop and gets the control shelf.
ObjectRef CShelf::GetPrevious() {
    CSystem* node = CSystem::GetSystem();
    int from = m_shelfIndex == 0 ? 12 : m_shelfIndex - 1;
    for (int s = from; s >= 1; --s) {
        if (CLineShelf* shelf = node->GetLineShelf(s - 1)) return ObjectRef(static_cast<CManagedObject*>(shelf));
    }
    return ObjectRef(static_cast<CManagedObject*>(node->GetControlShelf()));
}

ObjectRef CShelf::GetParent() { return ObjectRef(static_cast<CManagedObject*>(CSystem::GetSystem())); }

ObjectRef CShelf::GetFirstChild() { return ObjectRef(static_cast<CManagedObject*>(GetCard(0))); }

int CShelf::GetAttributeCount() { return CountActive(TableOf(*this)); }

// Count, ids and index all start from TableOf, so a position found by one fits the others as long
// as the shelf kind is the same.
int CShelf::GetAttributeIds(std::uint32_t* ids) {
    auto table = TableOf(*this);
    return CollectActiveIds(ids, table, CountActive(table), 0);
}

int CShelf::GetAttributeIndex(std::uint32_t attributeId) {
    auto table = TableOf(*this);
    return FindActiveIndex(attributeId, table, CountActive(table));
}

// The exchange stores the value and returns the old one in a single atomic step, so an unchanged
// value does not cause a needless redraw.
void CShelf::SetState(int value) {
    if (m_state.exchange(value) != value) m_displayChanged = true;
}

void CShelf::SetType(int value) {
    if (m_type.exchange(value) != value) m_displayChanged = true;
}

void CShelf::SetExists(bool exists) {
    if (GetExists() == exists) return;
    CManagedObject::SetExists(exists);
    m_displayChanged = true;
    // A shelf that comes back must be identified anew. CLineShelf still knows its slot count
    // meanwhile, from m_layout.
    if (!exists) SetType(kUnitUnknown);
}

// Builds the inputs once; later calls find the list filled and leave it alone. The row numbers of
// the shelves do not overlap: the control shelf has 9 and then 1 to 8, line shelf 1 has 10 and 22
// to 25, line shelf 2 has 11 and 26 to 29, and line shelf 12 ends at 69.
void CShelf::BuildEnvAlarms() {
    std::lock_guard lock(Lock());
    if (!m_envAlarms.empty()) return;
    const int count = GetEnvAlarmCount();
    for (int k = 0; k < count; ++k) {
        int row = 0;
        if (m_shelfIndex == 0) {
            row = k == 0 ? 9 : k;
        } else {
            row = k == 0 ? m_shelfIndex + 9 : 4 * m_shelfIndex + 17 + k;
        }
        auto alarm = MakeObject<CEnvironmentalAlarm>();
        alarm->SetFields(this, row);
        m_envAlarms.push_back(std::move(alarm));
    }
}

// Returns a copy, so Refresh can send requests for the alarms without holding the lock, and the
// references keep them alive meanwhile.
std::vector<Ref<CEnvironmentalAlarm>> CShelf::EnvAlarms() {
    std::lock_guard lock(Lock());
    return m_envAlarms;
}

int CShelf::Refresh() {
    if (GetExists()) {
        BuildEnvAlarms();
        for (auto& alarm : EnvAlarms()) {
            // A silent node: the rest of this shelf and the shelves after it wait.
            if (alarm->Refresh() == kStatusTimeout) return kStatusTimeout;
        }
    }
    int status = CObjectContainer::Refresh();
    if (status == kStatusOk) {
        // Without any answered value the stored state and type stay as they were, rather than
        // being overwritten from an empty answer.
        if (AnsweredCount() > 0) {
            SetState(GetInt(8001));
            SetType(GetInt(8011));
        }
        // While the shelf is not displayed the flag stays set, so a change made in that time is
        // announced by a later successful refresh.
        if (IsDisplayed() && m_displayChanged.load()) {
            CSystem::GetSystem()->NotifyNow();
            m_displayChanged = false;
        }
    }
    return status;
}

int CShelf::FetchDisplayData() {
    if (!GetExists()) return kStatusOk;
    int status = FetchCardDisplayData();
    if (status == kStatusTimeout) return status;
    // Until the first load is done the result is that of the cards alone; afterwards the port
    // status replaces it.
    if (CSystem::GetSystem()->FirstLoadDone()) status = FetchPortDisplayData();
    return status;
}

// Sends one GET per card, so a failure touches just that card. The loop ends on a time-out,
// because each further card would wait for the same silent node.
int CShelf::FetchCardDisplayData() {
    PostStatusText("Getting card display data for " + GetName() + "...");
    if (!SessionsOpen()) {
        PostStatusText("Ready");
        return kStatusNoRequest;
    }
    int status = kStatusNoRequest;
    // The order is tied to the reply.Int calls below: 8015 is the type, 8003 the admin state, 8004
    // the availability and 8001 the conditions.
    const std::vector<std::uint32_t> ids{8015, 8003, 8004, 8001};
    const int maxSlots = GetMaxSlots();
    for (int position = 0; position < maxSlots && status != kStatusTimeout; ++position) {
        CCard* card = GetCard(position);
        // A line shelf with fewer than 25 slots has no card at position 24.
        if (!card) continue;
        int i1 = 0, i2 = 0, i3 = 0, i4 = 0, i5 = 0, i6 = 0;
        card->GetIndices(i1, i2, i3, i4, i5, i6);
        snmp::VarBindList request;
        for (auto id : ids) AddDisplayVar(request, id, card->GetMibGroup(0), i1 + 1, i2, 0, 0, 0);
        DisplayReply reply = DisplayGet(request);
        status = reply.status;
        if (!reply.sent) break;  // the sessions closed under us (stop)
        if (reply.answered && status == kStatusOk) {
            card->SetExists(true);
            card->SetType(reply.Int(0));
            card->SetAdminState(reply.Int(1));
            card->SetAvailability(reply.Int(2));
            card->SetConditions(reply.Int(3));
        } else {
            // The status is passed by reference: without an answer it becomes the last error, and
            // the two tests below and the loop condition need that value.
            ReportSnmpError(*card, reply.answered, status, reply.lastError, IdAtErrorIndex(ids, reply.errorIndex),
                            true);
            if (status == kStatusNoSuchName) card->AllocValues();
            // A time-out says nothing about the card, so it keeps its existence; other failures
            // mark it missing.
            if (status != kStatusTimeout) card->SetExists(false);
        }
    }
    PostStatusText("Ready");
    return status;
}

// Sends one GET per existing card that covers all its ports, and spreads the answer by position.
// FetchCardDisplayData has to run first, since it decides which cards exist.
int CShelf::FetchPortDisplayData() {
    PostStatusText("Getting port display data for " + GetName() + "...");
    if (!SessionsOpen()) {
        PostStatusText("Ready");
        return kStatusNoRequest;
    }
    int status = kStatusNoRequest;
    const int maxSlots = GetMaxSlots();
    for (int position = 0; position < maxSlots && status != kStatusTimeout; ++position) {
        CCard* card = GetCard(position);
        if (!card || !card->GetExists()) continue;
        const bool lineCard = card->Category() == kCategoryLine;
        // Must equal the number of ids built per port below, because the offsets into the reply
        // are computed from it.
        const int perPort = lineCard ? 4 : 3;
        const int count = card->GetPortCount();
        if (count <= 0) continue;
        int i1 = 0, i2 = 0, i3 = 0, i4 = 0, i5 = 0, i6 = 0;
        card->GetIndices(i1, i2, i3, i4, i5, i6);
        snmp::VarBindList request;
        std::vector<CPort*> ports;
        std::vector<std::vector<std::uint32_t>> portIds;
        for (int p = 1; p <= count; ++p) {
            CPort* port = card->GetPort(p);
            ports.push_back(port);
            std::vector<std::uint32_t> ids{8001, 8003, 8004};
            if (lineCard) ids.push_back(port && port->GetCardType() == kCardCap2 ? 18548 : 14028);
            // A port that is null still gets its bindings, under group 4, so that the ports after
            // it keep their places in the reply.
            const int group = port ? port->GetMibGroup(0) : 4;
            for (auto id : ids) AddDisplayVar(request, id, group, i1 + 1, i2, p - 1, 0, 0);
            portIds.push_back(std::move(ids));
        }
        DisplayReply reply = DisplayGet(request);
        status = reply.status;
        if (!reply.sent) break;
        if (reply.answered && status == kStatusOk) {
            for (int p = 0; p < count; ++p) {
                CPort* port = ports[static_cast<std::size_t>(p)];
                if (!port) continue;
                // On a line card the third port (p = 2) starts at 8 and uses values 8 to 11; on
                // other cards it starts at 6 and uses 6 to 8.
                const auto base = static_cast<std::size_t>(p * perPort);
                port->SetConditions(reply.Int(base));
                port->SetAdminState(reply.Int(base + 1));
                port->SetAvailability(reply.Int(base + 2));
                if (lineCard) port->SetDisplayValue(reply.Int(base + 3));
            }
        } else {
            // The error index names one binding: the port it falls in gets
            // the error and the named variable; without an index every port
            // shares the failure.
            const int index = reply.errorIndex;
            // With four ids per port, index 6 gives (6 - 1) / 4 = 1, the second port, and the
            // local index below becomes 6 - 4 = 2, the second of its ids.
            const int named = index >= 1 && index <= count * perPort ? (index - 1) / perPort : -1;
            for (int p = 0; p < count; ++p) {
                CPort* port = ports[static_cast<std::size_t>(p)];
                if (!port) continue;
                if (named >= 0 && p != named) continue;
                // ReportSnmpError may rewrite the status it is given, so each port works on its
                // own copy.
                int portStatus = status;
                const int local = named >= 0 ? index - named * perPort : 0;
                ReportSnmpError(*port, reply.answered, portStatus, reply.lastError,
                                IdAtErrorIndex(portIds[static_cast<std::size_t>(p)], local), true);
                if (portStatus == kStatusNoSuchName) port->AllocValues();
                if (portStatus != kStatusTimeout) port->SetExists(false);
            }
        }
    }
    PostStatusText("Ready");
    return status;
}

// Slots and ports count from 1 here, and 0 means none given. Slot 0 with port 0 is the shelf
// itself, except for kind 1, which finds nothing. Slot 0 with a port asks for card position -1,
// which is null, so that finds nothing either.
ObjectRef CShelf::FindObject(int slot, int port, int id, int kind) {
    if (slot == 0 && port == 0) return kind == 1 ? ObjectRef{} : ObjectRef(static_cast<CManagedObject*>(this));
    if (GetKind() == kShelfKindControl && port > 1) return {};
    CCard* card = GetCard(slot - 1);
    if (!card) return {};
    if (port == 0) return ObjectRef(static_cast<CManagedObject*>(card));
    return card->FindBelow(port, id, kind == 1);
}

// --- CControlShelf ----------------------------------------------------------

CControlShelf::CControlShelf() : CShelf(0) {}

CControlShelf::~CControlShelf() = default;

int CControlShelf::GetSlotCount() { return m_type.load() == kUnitEmcs ? 17 : 18; }

// The position alone fixes the category of a card. A card once made stays in m_cards, so the
// returned pointer holds as long as the shelf does. All 18 positions are accepted even when
// GetSlotCount says 17.
CCard* CControlShelf::GetCard(int position) {
    if (position < 0 || position >= 18) return nullptr;
    std::lock_guard lock(Lock());
    auto& slot = m_cards[static_cast<std::size_t>(position)];
    if (!slot) {
        if (position <= 1) slot = MakeObject<CCard>(this, position, kCategoryNmp);
        else if (position <= 3) slot = MakeObject<CCard>(this, position, kCategoryMcp);
        else if (position <= 5) slot = MakeObject<CProtectedCard>(this, position, kCategoryTrunk);
        else slot = MakeObject<CCard>(this, position, kCategoryMla);
    }
    return slot.get();
}

int CControlShelf::Refresh() {
    int status = CShelf::Refresh();
    if (!m_firstRefreshDone) {
        // Set even when the first refresh times out, so from the second one on every error is
        // passed on as it is.
        m_firstRefreshDone = true;
        // The first refresh reads nothing of its own; only a silent node counts.
        if (status != kStatusTimeout) status = kStatusOk;
    }
    return status;
}

// --- CLineShelf -------------------------------------------------------------

CLineShelf::CLineShelf(int shelfIndex) : CShelf(shelfIndex) {}

CLineShelf::~CLineShelf() = default;

std::string CLineShelf::GetName() { return "LCS" + std::to_string(m_shelfIndex); }

// Also records the layout of a known type. When a shelf of 9 slots goes missing its type becomes
// unknown, but layout 2 still gives 9. Layout 0 leaves the choice between 19 and 25 to the kind of
// node.
int CLineShelf::GetSlotCount() {
    switch (m_type.load()) {
        case kUnitLcs: m_layout = 0; return 25;
        case kUnitElcs: m_layout = 0; return 19;
        case kUnitUramLcs: m_layout = 1; return 4;
        case kUnitUramLcsEtsi: m_layout = 2; return 9;
        default: break;
    }
    if (m_layout.load() == 1) return 4;
    if (m_layout.load() == 2) return 9;
    return CSystem::GetSystem()->IsStmNode() ? 19 : 25;
}

CCard* CLineShelf::GetCard(int position) {
    const int slots = GetSlotCount();
    std::lock_guard lock(Lock());
    // The last slot of the current layout is the LSM card, which is made with position 24 whatever
    // the layout: with 19 slots, position 18 leads to it. This test must precede the range check,
    // which would refuse position 24 on a shelf of 25 slots.
    if (position == slots - 1) {
        if (!m_lsm) m_lsm = MakeObject<CCard>(this, 24, kCategoryLsm);
        return m_lsm.get();
    }
    if (position < 0 || position >= 24) return nullptr;
    auto& slot = m_cards[static_cast<std::size_t>(position)];
    if (!slot) slot = MakeObject<CCard>(this, position, kCategoryLine);
    return slot.get();
}

int CLineShelf::SendSet(const SetItem* items, int count, bool reportErrors, int extraFlag) {
    // Just the first item is examined: setting 8010 to 6 has its errors reported even if the
    // caller asked for silence.
    if (items != nullptr && count > 0 && items[0].attributeId == 8010 && items[0].value == 6) reportErrors = true;
    return CShelf::SendSet(items, count, reportErrors, extraFlag);
}

}  // namespace k71q::node
