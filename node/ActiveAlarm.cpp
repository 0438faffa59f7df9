/*
 * Reads the node's active alarm table row by row and keeps each row filed under its alarm's index
 * plus one. A row's key picks its columns: nonzero means the 14 row columns, zero means a single
 * scalar, and Columns() is what the count, id and index methods go by. A walked row is built whole
 * from its bindings, while a refreshed row takes its key from the values just read and then joins
 * or moves within the manager's map. The manager also reads the table probe through a short-lived
 * row with key 0.
 */
#include "node/ActiveAlarm.h"

#include "node/SnmpRequests.h"

namespace k71q::node {
namespace {

constexpr AttributeColumn Column(std::uint32_t id, std::int32_t minVersion = 400) { return {id, minVersion, 0, 0, 0}; }

constexpr AttributeColumn kRowColumns[] = {
    Column(50001), Column(50002), Column(50003), Column(50004), Column(50005), Column(50006), Column(50007),
    Column(50008), Column(50009), Column(50010), Column(50011), Column(50012), Column(50013), Column(50014),
};
constexpr AttributeColumn kScalarColumns[] = {Column(kAlarmScalar)};
constexpr AttributeColumn kProbeColumns[] = {Column(kAlarmTableProbe)};

}  // namespace

CActiveAlarm::CActiveAlarm(CActiveAlarmManager* manager, std::uint32_t key) : m_key(key), m_manager(manager) {}

// Columns() goes by the key, so the row starts with a stand-by key of 1: with 0 it would present
// the scalar column while the row's values are being stored. The real key needs the stored index
// and so comes last.
CActiveAlarm::CActiveAlarm(CActiveAlarmManager* manager, const snmp::VarBindList& bindings)
    : m_key(1), m_manager(manager) {
    AllocValues();
    SetValueList(bindings);
    m_loaded = true;
    m_key = static_cast<std::uint32_t>(GetInt(kAlarmIndex)) + 1;
}

std::span<const AttributeColumn> CActiveAlarm::Columns() const {
    if (m_key.load() != 0) return kRowColumns;
    return m_scalarMode.load() ? std::span<const AttributeColumn>(kProbeColumns)
                               : std::span<const AttributeColumn>(kScalarColumns);
}

std::string CActiveAlarm::GetName() { return "Active Alarm" + std::to_string(GetKey()); }
int CActiveAlarm::GetMibGroup(int) { return 13; }

// Gives out the key, not the alarm index: alarm 7 answers 8 in both i1 and i4.
void CActiveAlarm::GetIndices(int& i1, int& i2, int& i3, int& i4, int& i5, int& i6) {
    const int key = static_cast<int>(GetKey());
    i1 = key, i2 = -1, i3 = -1, i4 = key, i5 = -1, i6 = -1;
}

int CActiveAlarm::GetAttributeCount() { return CountActive(Columns()); }
int CActiveAlarm::GetValueCount() { return GetAttributeCount(); }
int CActiveAlarm::GetAttributeIds(std::uint32_t* ids) {
    return CollectActiveIds(ids, Columns(), GetAttributeCount(), 0);
}
int CActiveAlarm::GetAttributeIndex(std::uint32_t attributeId) {
    return FindActiveIndex(attributeId, Columns(), GetAttributeCount());
}

int CActiveAlarm::BuildVarBindOid(std::uint32_t attributeId, OidArcs& oid) {
    const int n = CManagedObject::BuildVarBindOid(attributeId, oid);
    const std::uint32_t key = GetKey();
    // Key 0 reads scalars; the builder gives the row columns without an
    // instance, which a GET would find nowhere.
    if (key == 0 || attributeId < kAlarmIndex || attributeId > kAlarmDetail || n <= 0 || n >= kMaxOidArcs) return n;
    // The instance arc is the alarm index again: key 8 appends 7 and the length grows by one. The
    // test on n above keeps this write inside the array.
    oid[static_cast<std::size_t>(n)] = key - 1;
    return n + 1;
}

CTableManager* CActiveAlarm::GetManager() { return IsInMap() ? m_manager : nullptr; }

int CActiveAlarm::Refresh() {
    int status = CManagedObject::Refresh();
    // A probe read has no alarm index among its columns, so it must leave before AdoptIndex() and
    // stay out of the map.
    if (m_scalarMode.load()) return status;
    m_loaded = true;
    if (status != kStatusOk) return status;
    AdoptIndex();
    return status;
}

void CActiveAlarm::AdoptIndex() {
    const std::uint32_t key = static_cast<std::uint32_t>(GetInt(kAlarmIndex)) + 1;
    // Re-keying comes before m_key changes, while GetKey() still gives the old key; a row outside
    // the map is inserted further down, once it has its new key.
    if (key != GetKey() && IsInMap() && m_manager != nullptr) m_manager->RekeyRow(this, key);
    m_key = key;
    SetSeen(true);
    if (!IsInMap() && m_manager != nullptr) m_manager->InsertRow(this);
}

// Works on a row with key 0, since Columns() ignores the scalar mode for other keys. Each switch
// of mode changes the column, so the values are allocated anew both times, and the result is taken
// before the second switch. On failure value is left untouched.
int CActiveAlarm::ReadTableProbe(std::int32_t& value) {
    m_scalarMode = true;
    AllocValues();
    int status = Refresh();
    if (status == kStatusOk) value = GetInt(kAlarmTableProbe);
    m_scalarMode = false;
    AllocValues();
    return status;
}

void CActiveAlarmManager::GetIndices(int& i1, int& i2, int& i3, int& i4, int& i5, int& i6) {
    i1 = i2 = i3 = i4 = i5 = i6 = -1;
}

int CActiveAlarmManager::GetAttributeCount() { return CountActive(kRowColumns); }
int CActiveAlarmManager::GetValueCount() { return GetAttributeCount(); }
int CActiveAlarmManager::GetAttributeIds(std::uint32_t* ids) {
    return CollectActiveIds(ids, kRowColumns, GetAttributeCount(), 0);
}
int CActiveAlarmManager::GetAttributeIndex(std::uint32_t attributeId) {
    return FindActiveIndex(attributeId, kRowColumns, GetAttributeCount());
}

std::unique_ptr<IListDialog> CActiveAlarmManager::CreateDialog(winmsg::WindowHandle parent) {
    ListDialogFactory factory = GetListDialogFactory(13);
    return factory ? factory(*this, parent) : nullptr;
}

Ref<CTableRow> CActiveAlarmManager::CreateRow(const snmp::VarBindList& bindings) {
    return Ref<CTableRow>(new CActiveAlarm(this, bindings));
}

int CActiveAlarmManager::ReadTableProbe(std::int32_t& rows) {
    // Stays -1 when the read fails, which tells a failure from a table that reports 0.
    rows = -1;
    Ref<CActiveAlarm> probe = MakeObject<CActiveAlarm>(this, 0u);
    // The probe is nobody's to show: no notices, and no window to close on noSuchName.
    probe->SetNotify(false);
    std::int32_t value = 0;
    int status = probe->ReadTableProbe(value);
    if (status == kStatusOk) rows = value;
    return status;
}

ObjectRef CreateActiveAlarmManager(CManagedObject& owner) { return MakeObject<CActiveAlarmManager>(&owner); }

}  // namespace k71q::node
