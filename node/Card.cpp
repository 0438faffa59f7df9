/*
 * Models one card position of a shelf and derives its colours, name, neighbours and child ports
 * from a few stored values. Refresh reads the node and hands the values to setters, which raise
 * m_displayChanged when something differs; NotifyShelfIfChanged then tells the shelf and clears
 * the flag. The card type decides how many ports there are: GetPortRef builds them on demand and
 * SetType drops them when the type changes, with type and port array swapped together under
 * Lock(). CProtectedCard adds a protection group, made on first use, which is refreshed before the
 * card and contributes its own pages.
 */
#include "node/Card.h"

#include <array>

#include "node/NodeHelpers.h"
#include "node/NodeParts.h"
#include "node/ProtectionGroup.h"
#include "node/PageKinds.h"
#include "node/Port.h"
#include "node/Shelf.h"
#include "node/SnmpRequests.h"
#include "node/UiHost.h"

namespace k71q::node {
namespace {

// GetAttributeCount, GetAttributeIds and GetAttributeIndex all work from this one table, so the
// row order fixes both the order of the ids and the index found for each. Inserting a row shifts
// the rows behind it.
constexpr std::array<AttributeColumn, 24> kCardTable{{
    {8006, 400, 0, 0, 0},  {8007, 400, 0, 0, 0},  {8008, 400, 0, 0, 0},  {8009, 400, 0, 0, 0},
    {8001, 400, 0, 0, 0},  {8002, 400, 0, 0, 0},  {8003, 400, 0, 0, 0},  {8004, 400, 0, 0, 0},
    {8010, 400, 0, 0, 0},  {8011, 400, 0, 0, 0},  {8015, 400, 0, 0, 0},  {10001, 400, 0, 0, 0},
    {10002, 400, 0, 0, 0}, {10003, 400, 0, 0, 0}, {10004, 400, 0, 0, 0}, {10005, 400, 0, 0, 0},
    {10006, 400, 0, 0, 0}, {10007, 400, 0, 0, 0}, {10010, 400, 0, 0, 0}, {10011, 400, 0, 0, 0},
    {10012, 400, 0, 0, 0}, {10015, 400, 0, 0, 0}, {10016, 400, 0, 0, 0}, {10017, 400, 0, 0, 0},
}};

// An unlisted type yields 0, which makes GetPortRef refuse every number and HasChild report false.
// A new card type needs a case here before ports can appear below it.
int PortCountOfType(int type) {
    switch (type) {
        case kCardDs3t: case kCardOc3t: case kCardMla: case kCardLsm: case kCardLsm2: case kCardMla2:
        case kCardLsmt3: case kCardMlat3: case kCardOc3l: case kCardDs3l: case kCardE3l:
        case kCardDs3t2: case kCardOc3t2: case kCardMlae3: case kCardLsme3:
            return 1;
        case kCardCap2: case kCardDmt2:
            return 2;
        case kCardCap4: case kCardDmt4: case kCardDmt4f:
            return 4;
        case kCardSdsl: case kCardIdsl:
            return 8;
        case kCardMlat1: case kCardLsmt1: case kCardMlae1: case kCardLsme1:
            return 5;
        default:
            return 0;
    }
}

}  // namespace

// The shelf is a plain pointer that the card does not own and cannot change later. It may be null;
// the methods that use it test it first.
CCard::CCard(CShelf* shelf, int position, int category) : m_position(position), m_category(category), m_shelf(shelf) {}

// Defined here rather than in the header because destroying m_ports releases CPort objects, and
// Card.h only forward-declares that class.
CCard::~CCard() = default;

void CCard::AddPages(IPageSink& pages) {
    pages.AddPage({kObjectStatusPage, ObjectRef(this), 0});
    pages.AddPage({kEquipmentConfigPage, ObjectRef(this), 0});
    pages.AddPage({kSubsystemVersionsPage, ObjectRef(this), 0});
}

// The tests run from strongest to weakest, so a card with both admin state 2 and availability 2
// gets the admin colour. The text colour is written in just two branches; elsewhere the caller's
// value stands, so it must be set before the call.
void CCard::GetColors(std::uint32_t& text, std::uint32_t& background) {
    if (!GetExists()) {
        text = 0x000000;
        background = 0xC0C0C0;
    } else if (m_admin.load() == 2) {
        background = 0x000000;
    } else if (m_availability.load() == 2) {
        // The condition value is a bit mask. It is made unsigned before the test, and only the
        // 0x800 bit matters here.
        background = 0x0080FF;
    } else if (static_cast<std::uint32_t>(m_conditions.load()) & 0x800u) {
        text = 0x000000;
        background = 0xFFFF00;
    } else {
        background = m_availability.load() == 1 ? 0x800000 : 0x0000FF;
    }
}

void CCard::GetIndices(int& i1, int& i2, int& i3, int& i4, int& i5, int& i6) {
    i1 = m_shelf ? m_shelf->ShelfIndex() : 0;
    i2 = m_position;
    i3 = -1;
    i4 = 0;
    i5 = i6 = -1;
}

ObjectRef CCard::GetNext() {
    if (!m_shelf) return {};
    // Positions count from 0, so the last one is m - 1. With 18 slots, position 17 wraps to card
    // 0, or to card 1 on an STM node.
    const int m = m_shelf->GetMaxSlots();
    if (m_position != m - 1) return ObjectRef(static_cast<CManagedObject*>(m_shelf->GetCard(m_position + 1)));
    return ObjectRef(static_cast<CManagedObject*>(m_shelf->GetCard(IsStmNode() ? 1 : 0)));
}

ObjectRef CCard::GetPrevious() {
    if (!m_shelf) return {};
    const int slots = m_shelf->GetSlotCount();
    const bool stm = IsStmNode();
    CCard* card = nullptr;
    if (m_shelf->GetKind() == kShelfKindLine && slots < m_position - 1) card = m_shelf->GetCard(slots - 2);
    else if (stm && m_category == kCategoryNmp) card = m_shelf->GetCard(slots);
    else if (m_position == 0 && !stm) card = m_shelf->GetCard(slots - 1);
    else card = m_shelf->GetCard(m_position - 1);
    return ObjectRef(static_cast<CManagedObject*>(card));
}

ObjectRef CCard::GetParent() { return ObjectRef(static_cast<CManagedObject*>(m_shelf)); }

ObjectRef CCard::GetFirstChild() { return ObjectRef(static_cast<CManagedObject*>(GetPort(1))); }

std::string CCard::GetName() {
    std::string text;
    std::string typeName = CardTypeString(m_type.load());
    StmCardTypeName(typeName);
    // With a known type name the text starts with that name, and label() adds nothing. Otherwise
    // label() supplies a generic word for the position, so an unread card still gets a readable
    // name.
    const bool named = !typeName.empty() && typeName != "unknown";
    if (named) text += typeName;
    const std::string shelfName = m_shelf ? m_shelf->GetName() : std::string();
    const int p = m_position;
    auto label = [&](const char* word) {
        if (!named) text += word;
    };
    if (m_shelf && m_shelf->GetKind() == kShelfKindControl) {
        // When the slot count equals the maximum, printed slot numbers run 3 ahead of the
        // positions. Position 6 of such a shelf, type unknown, becomes "MLA Slot9 (MLA1)": 6 + 3
        // for the slot, 6 - 5 for the MLA number.
        const bool ordinary = m_shelf->GetSlotCount() == m_shelf->GetMaxSlots();
        const int offset = ordinary ? 3 : 0;
        if (p == 0) {
            if (ordinary) {
                label("NMP");
                text += " Slot3";
            }
        } else if (p == 1) {
            label("NMP");
            text += " Slot" + std::to_string(p + offset);
        } else if (p == 2 || p == 3) {
            label("MCP");
            text += " Slot" + std::to_string(p + offset);
        } else if (p == 4) {
            text += " Trunk Slot" + std::to_string(p + offset);
        } else if (p == 5) {
            label("Trunk");
            text += " Slot" + std::to_string(p + offset);
        } else if (p >= 6 && p <= 17) {
            label("MLA");
            text += " Slot" + std::to_string(p + offset) + " (MLA" + std::to_string(p - 5) + ")";
        }
    } else {
        if (p == 24 && !named) text += "LSMA";
        else if (p == 25 && !named) text += "LSMB";
        else if (p >= 0 && p <= 23) {
            label("LC");
            // Other shelves print the position counted from 1, so position 0 without a known type
            // reads "LC Slot1".
            text += " Slot" + std::to_string(p + 1);
        }
    }
    return shelfName + " " + text;
}

int CCard::GetAttributeCount() { return CountActive(kCardTable); }

int CCard::GetAttributeIds(std::uint32_t* ids) { return CollectActiveIds(ids, kCardTable, CountActive(kCardTable), 0); }

int CCard::GetAttributeIndex(std::uint32_t attributeId) {
    return FindActiveIndex(attributeId, kCardTable, CountActive(kCardTable));
}

// A configured card takes its count from the type. Without a type the category decides, but only
// for a card that exists and a MIB version no higher than the initial one; otherwise the count is
// 0.
int CCard::GetPortCount() {
    const int type = m_type.load();
    if (type == kCardUnconfigured) {
        if (GetMibVersion() > kInitialMibVersion || !GetExists()) return 0;
        switch (m_category) {
            case kCategoryLine: return 2;
            case kCategoryLsm: case kCategoryMla: case kCategoryTrunk: return 1;
            default: return 0;
        }
    }
    return PortCountOfType(type);
}

// The reference taken here ends with the call, so the pointer lives only as long as m_ports holds
// the port. A later SetType can end that.
CPort* CCard::GetPort(int number) { return GetPortRef(number).get(); }

Ref<CPort> CCard::GetPortRef(int number) {
    if (m_category == kCategoryNmp || m_category == kCategoryMcp) return {};
    // Count, type and array read together: a type change swaps them under this lock.
    std::lock_guard lock(Lock());
    const int count = GetPortCount();
    // Port numbers start at 1 and the array at 0: port 3 of a four-port card lives at index 2.
    // Passing this test also means count is at least 1, so the resize below gives a non-empty
    // array.
    if (number < 1 || number > count) return {};
    if (m_ports.empty()) m_ports.resize(static_cast<std::size_t>(count));
    // The array is sized once per type, while the count can also depend on GetExists(). This keeps
    // a count that has grown since from indexing past the end.
    if (number > static_cast<int>(m_ports.size())) return {};
    auto& slot = m_ports[static_cast<std::size_t>(number - 1)];
    if (!slot) {
        // Only line cards have special port classes. The object is kept in the array, so later
        // calls for the same number return the same port until the type changes.
        if (m_category == kCategoryLine) {
            const int type = m_type.load();
            if (type == kCardCap2) slot = MakeObject<CCapLinePort>(this, number - 1);
            else if (type == kCardIdsl) slot = MakeObject<CIdslPort>(this, number - 1);
            else slot = MakeObject<CLinePort>(this, number - 1);
        } else {
            slot = MakeObject<CPort>(this, number - 1);
        }
    }
    return slot;
}

ObjectRef CCard::FindBelow(int portNumber, int linkId, bool wantManager) {
    if (portNumber > GetPortCount()) return {};
    CPort* port = GetPort(portNumber);
    if (!port) return {};
    return port->GetLinkManager(linkId, wantManager);
}

bool CCard::CanChangeType() {
    return m_category == kCategoryLine || m_category == kCategoryLsm || m_category == kCategoryMla ||
           m_category == kCategoryTrunk;
}

// Each name offered here is one that TypeFromName knows for the same category. Keep the two in
// step, because an unknown name turns into kCardUnconfigured there.
std::vector<std::string> CCard::GetCompatibleTypes() {
    const bool stm = IsStmNode();
    switch (m_category) {
        case kCategoryLine:
            if (stm) return {"DMT4F", "DMT4", "SDSL"};
            return {"IDSL", "CAP4", "CAP2", "DMT4F", "DMT4", "SDSL"};
        case kCategoryLsm:
            if (stm) return {"LSME1", "LSME3", "LSM"};
            return {"LSME1", "LSMT1", "LSMT3", "LSM2", "LSM"};
        case kCategoryMla:
            if (stm) return {"MLAE1", "E3L", "MLAE3", "STML", "MLA2", "MLA"};
            return {"MLAE1", "MLAT1", "DS3L", "MLAT3", "OC3L", "MLA2", "MLA"};
        case kCategoryTrunk:
            if (stm) return {"STM", "STM2"};
            return {"OC3T2", "OC3T", "DS3T2", "DS3T"};
        default:
            return {};
    }
}

// The lookup is exact and case-sensitive, and it searches only the table of this card's category:
// "MLA" on a line position gives kCardUnconfigured.
int CCard::TypeFromName(const std::string& name) {
    struct Entry {
        const char* name;
        int type;
    };
    static constexpr Entry kLine[] = {{"CAP2", kCardCap2}, {"CAP4", kCardCap4}, {"SDSL", kCardSdsl},
                                      {"DMT4", kCardDmt4}, {"IDSL", kCardIdsl}, {"DMT4F", kCardDmt4f}};
    static constexpr Entry kLsm[] = {{"LSM2", kCardLsm2}, {"LSMT3", kCardLsmt3}, {"LSME3", kCardLsme3},
                                     {"LSMT1", kCardLsmt1}, {"LSME1", kCardLsme1}};
    // Two names may share a type. "STM" and "OC3T" both give kCardOc3t, just as "STML" and "OC3L"
    // share kCardOc3l below.
    static constexpr Entry kTrunk[] = {{"DS3T", kCardDs3t}, {"DS3T2", kCardDs3t2}, {"OC3T", kCardOc3t},
                                       {"STM", kCardOc3t},  {"OC3T2", kCardOc3t2}, {"STM2", kCardOc3t2}};
    static constexpr Entry kMla[] = {{"MLA", kCardMla},     {"MLA2", kCardMla2},   {"OC3L", kCardOc3l},
                                     {"STML", kCardOc3l},   {"MLAT3", kCardMlat3}, {"DS3L", kCardDs3l},
                                     {"MLAE3", kCardMlae3}, {"E3L", kCardE3l},     {"MLAT1", kCardMlat1},
                                     {"MLAE1", kCardMlae1}};
    auto find = [&](std::span<const Entry> table) {
        for (const auto& e : table)
            if (name == e.name) return e.type;
        return static_cast<int>(kCardUnconfigured);
    };
    switch (m_category) {
        case kCategoryLine: return find(kLine);
        case kCategoryLsm:
            // "LSM" stays out of the table because its type depends on the node: kCardLsm2 on an
            // STM node, kCardLsm elsewhere.
            if (name == "LSM") return IsStmNode() ? kCardLsm2 : kCardLsm;
            return find(kLsm);
        case kCategoryTrunk: return find(kTrunk);
        case kCategoryMla: return find(kMla);
        default: return kCardUnconfigured;
    }
}

// Works from the position alone, whatever the category. On a control shelf positions 0 and 1 give
// NMP, 2 and 3 MCP, and 6 to 17 MLA; the trunk positions 4 and 5 have no default.
int CCard::GetPositionDefaultType() {
    if (!m_shelf || m_shelf->GetKind() != kShelfKindControl) return kCardUnconfigured;
    if (m_position <= 1) return kCardNmp;
    if (m_position <= 3) return kCardMcp;
    if (m_position <= 5) return kCardUnconfigured;
    if (m_position <= 17) return kCardMla;
    return kCardUnconfigured;
}

int CCard::DefaultTypeForCategory() {
    switch (m_category) {
        case kCategoryLine: return kCardCap2;
        case kCategoryLsm: return kCardLsm;
        case kCategoryNmp: return kCardNmp;
        case kCategoryMcp: return kCardMcp;
        case kCategoryMla: return kCardMla;
        case kCategoryTrunk: return kCardDs3t;
        default: return kCardUnconfigured;
    }
}

void CCard::SetType(int type) {
    if (GetExists() && type == kCardUnconfigured) {
        // A plugged-in card without a configured type gets its category's default.
        type = DefaultTypeForCategory();
        // The default is also queued as a write of the type attribute, so that the node is asked
        // to take the same type as this object.
        QueueSetInt(8015, type);
    }
    // Returning early keeps the existing ports and their windows when a refresh reads the same
    // type again.
    if (m_type.load() == type) return;
    m_displayChanged = true;
    std::vector<Ref<CPort>> dropped;
    {
        // Ports and type change in one locked step, so GetPortRef cannot pair the new type with
        // ports of the old one. The windows are closed after the lock is released, while dropped
        // still holds references to the ports.
        std::lock_guard lock(Lock());
        dropped.swap(m_ports);
        m_type = type;
    }
    for (auto& port : dropped) {
        if (port) port->CloseWindows();
    }
}

void CCard::StoreDisplay(std::atomic<int>& field, int value) {
    // exchange stores the value and returns the old one in a single step, so writing the same
    // value again raises no notice.
    if (field.exchange(value) != value) m_displayChanged = true;
}

void CCard::SetAdminState(int value) { StoreDisplay(m_admin, value); }
void CCard::SetAvailability(int value) { StoreDisplay(m_availability, value); }
void CCard::SetConditions(int value) { StoreDisplay(m_conditions, value); }

void CCard::SetExists(bool exists) {
    if (GetExists() == exists) return;
    // The base state must change before SetType runs. While GetExists() is still true, SetType
    // would replace kCardUnconfigured by the category default and queue a write for a card that is
    // gone.
    CManagedObject::SetExists(exists);
    m_displayChanged = true;
    if (!exists) SetType(kCardUnconfigured);
}

void CCard::NotifyShelfIfChanged() {
    // The flag starts out true, so the first call notifies the shelf even if no value has changed.
    if (!m_displayChanged.load()) return;
    if (m_shelf) m_shelf->NotifyNow();
    m_displayChanged = false;
}

int CCard::Refresh() {
    int status = CManagedObject::Refresh();
    if (status == kStatusOk) {
        SetType(GetInt(8015));
        SetAdminState(GetInt(8003));
        SetAvailability(GetInt(8004));
        SetConditions(GetInt(8001));
    }
    // Runs after a failed read too, so a change made through a setter outside this method still
    // reaches the shelf.
    NotifyShelfIfChanged();
    return status;
}

int CCard::SendSet(const SetItem* items, int count, bool reportErrors, int extraFlag) {
    // Taken before the set, because afterwards it would no longer show whether this set brought
    // the card into being.
    const bool existed = GetExists();
    int status = CManagedObject::SendSet(items, count, reportErrors, extraFlag);
    if (status == kStatusOk && !existed) {
        if (m_shelf) m_shelf->Refresh();
        // The type is read after the shelf refresh, which may have updated it. Line interface MLA
        // types go further and refresh the whole system.
        const int type = m_type.load();
        if (IsLineInterfaceMlaType(type)) CSystem::GetSystem()->Refresh();
    }
    return status;
}

int CCard::PortCountForType(int type) { return PortCountOfType(type); }

bool CCard::SetTypeNow(int type) {
    SetItem item = SetItem::Integer(8015, type);
    if (SendSet(&item, 1, true, 1) != kStatusOk) return false;
    // The count follows from the type held after the set. Asking for each port once creates the
    // objects now rather than at first use.
    const int count = GetPortCount();
    for (int n = 1; n <= count; ++n) GetPort(n);
    return true;
}

// --- CProtectedCard ---------------------------------------------------------

CProtectedCard::CProtectedCard(CShelf* shelf, int position, int category) : CCard(shelf, position, category) {}

CProtectedCard::~CProtectedCard() {
    // The group is released under the same lock that guards its creation in ProtectionGroup().
    std::lock_guard lock(Lock());
    m_protection.Reset();
}

ObjectRef CProtectedCard::ProtectionGroup() {
    // Created on first use, not in the constructor: the card has no
    // reference of its own yet while it is being constructed.
    std::lock_guard lock(Lock());
    if (!m_protection && !m_protectionAsked) {
        // The flag allows a single attempt. If both ways of creating the group give nothing, later
        // calls return an empty reference instead of trying again, which is why the callers test
        // the result.
        m_protectionAsked = true;
        m_protection = CreateSubObject(SubObject::ProtectionGroup, *this);
        if (!m_protection) m_protection = MakeObject<CProtectionGroup>(this);
    }
    return m_protection;
}

void CProtectedCard::AddPages(IPageSink& pages) {
    CCard::AddPages(pages);
    if (ObjectRef group = ProtectionGroup()) group->AddPages(pages);
    else pages.AddPage({kProtectionGroupPages, ObjectRef(this), 0});
}

void CProtectedCard::DetachWindowEverywhere(winmsg::WindowHandle window) {
    // The list only: the window that attached the card removes its own poll
    // registration, so another window on the card keeps it polled.
    RemoveWindowUnpolled(window);
    if (ObjectRef group = ProtectionGroup()) group->DetachWindow(window);
}

int CProtectedCard::Refresh() {
    // The group's status is dropped; callers see only the card's own result.
    if (ObjectRef group = ProtectionGroup()) group->Refresh();
    return CCard::Refresh();
}

}  // namespace k71q::node
