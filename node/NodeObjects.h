/*
 * Declares two managed objects that differ mainly in how they are identified. An environmental
 * alarm is one of several, so SetFields must give it its shelf and index before its OIDs or
 * refresh target mean anything. The in-band object has the fixed instance 0 and needs no such
 * step. In both, the value count is defined as the attribute count.
 */
#pragma once
// Environmental-alarm inputs of the shelves and the node's in-band
// management interface.
#include "node/ManagedObject.h"

namespace k71q::node {

class CShelf;

class CEnvironmentalAlarm final : public CManagedObject {
public:
    CEnvironmentalAlarm() = default;
    void SetFields(CShelf* owner, int index);
    std::string GetName() override { return "ENVIRONMENTAL ALARM"; }
    int GetMibGroup(int) override { return 10; }
    void GetIndices(int& i1, int& i2, int& i3, int& i4, int& i5, int& i6) override;
    CManagedObject* GetRefreshTarget() override;
    bool IsPermanent() override { return false; }
    bool IsRemovable() override { return false; }
    int BuildVarBindOid(std::uint32_t attributeId, OidArcs& oid) override;
    int GetAttributeIds(std::uint32_t* ids) override;
    int GetAttributeIndex(std::uint32_t attributeId) override;
    int GetValueCount() override { return GetAttributeCount(); }
    int GetAttributeCount() override;
    int AlarmIndex() const { return m_index; }

private:
    int m_index = 0;
    // A plain pointer that holds no reference count, so it does not keep the shelf alive. It is
    // null until SetFields runs.
    CShelf* m_owner = nullptr;
};

class CInbandManagement final : public CManagedObject {
public:
    std::string GetName() override { return "INBAND MANAGEMENT OBJECT"; }
    int GetMibGroup(int) override { return 11; }
    void GetIndices(int& i1, int& i2, int& i3, int& i4, int& i5, int& i6) override;
    int BuildVarBindOid(std::uint32_t attributeId, OidArcs& oid) override;
    int Refresh() override;
    int GetAttributeIds(std::uint32_t* ids) override;
    int GetAttributeIndex(std::uint32_t attributeId) override;
    int GetValueCount() override { return GetAttributeCount(); }
    int GetAttributeCount() override;

    ObjectRef GetConnection();
    int GetConnectionValue34007();
    int GetConnectionValue34008();
};

}  // namespace k71q::node
