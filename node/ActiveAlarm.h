#pragma once
// The node's active alarm table: one CActiveAlarm row per alarm, keyed by the
// alarm index + 1 (key 0 is a scalar reader), held by CActiveAlarmManager.
#include <atomic>
#include <cstdint>

#include "node/TableManager.h"
#include "node/TableRow.h"

namespace k71q::node {

class CActiveAlarmManager;

// Alarm table attributes (MIB group 13, from MIB version 400).
enum : std::uint32_t {
    kAlarmIndex = 50001,
    kAlarmTimestamp = 50002,
    kAlarmType = 50003,
    kAlarmSeverity = 50005,
    kAlarmDescription = 50006,
    kAlarmEvent = 50007,
    kAlarmResourceType = 50008,
    kAlarmShelf = 50009,
    kAlarmSlot = 50010,
    kAlarmPort = 50011,
    kAlarmResource1 = 50012,
    kAlarmResource2 = 50013,
    kAlarmDetail = 50014,
    kAlarmTableProbe = 50015,
    kAlarmScalar = 50016,
};

class CActiveAlarm : public CTableRow {
public:
    CActiveAlarm(CActiveAlarmManager* manager, std::uint32_t key);
    // A walked row: its values, and key = its index + 1.
    CActiveAlarm(CActiveAlarmManager* manager, const snmp::VarBindList& bindings);

    std::string GetName() override;
    int GetMibGroup(int attributeId) override;
    void GetIndices(int& i1, int& i2, int& i3, int& i4, int& i5, int& i6) override;
    int Refresh() override;
    // A row's columns carry its instance (the alarm index), as the walk reads them.
    int BuildVarBindOid(std::uint32_t attributeId, OidArcs& oid) override;
    int GetAttributeIds(std::uint32_t* ids) override;
    int GetAttributeIndex(std::uint32_t attributeId) override;
    int GetValueCount() override;
    int GetAttributeCount() override;

    std::uint32_t GetKey() override { return m_key.load(); }
    CTableManager* GetManager() override;
    bool IsSameRow(CTableRow& other) override { return other.GetKey() == GetKey(); }

    // Reads 50015 (the walk's pre-read); returns the request status.
    int ReadTableProbe(std::int32_t& value);
    bool IsLoaded() const { return m_loaded.load(); }

    // After a read: follows a changed alarm index (re-keys the row in the
    // map instead of duplicating it) and puts the row into the manager.
    void AdoptIndex();

private:
    std::span<const AttributeColumn> Columns() const;

    std::atomic<std::uint32_t> m_key;
    std::atomic<bool> m_loaded{false};
    std::atomic<bool> m_scalarMode{false};
    CActiveAlarmManager* m_manager;  // not counted: the manager outlives its rows' use
};

class CActiveAlarmManager : public CTableManager {
public:
    // owner: the node object (not counted).
    explicit CActiveAlarmManager(CManagedObject* owner = nullptr) : m_owner(owner) {}

    std::string GetName() override { return "Active Alarm Manager"; }
    int GetMibGroup(int) override { return 13; }
    void GetIndices(int& i1, int& i2, int& i3, int& i4, int& i5, int& i6) override;
    int GetAttributeIds(std::uint32_t* ids) override;
    int GetAttributeIndex(std::uint32_t attributeId) override;
    int GetValueCount() override;
    int GetAttributeCount() override;
    std::unique_ptr<IListDialog> CreateDialog(winmsg::WindowHandle parent) override;
    Ref<CTableRow> CreateRow(const snmp::VarBindList& bindings) override;

    CManagedObject* Owner() const { return m_owner; }

protected:
    int ReadTableProbe(std::int32_t& rows) override;

private:
    CManagedObject* m_owner;
};

// The node object's active alarm manager, for the node's sub-object factory.
ObjectRef CreateActiveAlarmManager(CManagedObject& owner);

}  // namespace k71q::node
