#pragma once
// Current values of one connection (attributes 34501 and 34502), read only
// while a page that shows them is attached to the connection.
#include <string>

#include "node/ManagedObject.h"

namespace k71q::node {

class CConnection;

class CConnectionActuals : public CManagedObject {
public:
    explicit CConnectionActuals(CConnection* owner) : m_owner(owner) {}

    std::string GetName() override { return "Connection Actuals"; }
    int GetMibGroup(int) override { return 6; }
    void GetIndices(int& i1, int& i2, int& i3, int& i4, int& i5, int& i6) override;
    // Indexed by the owner connection's id.
    int BuildVarBindOid(std::uint32_t attributeId, OidArcs& oid) override;
    int GetAttributeIds(std::uint32_t* ids) override;
    int GetAttributeIndex(std::uint32_t attributeId) override;
    int GetValueCount() override { return GetAttributeCount(); }
    int GetAttributeCount() override;

private:
    CConnection* const m_owner;  // not counted: the connection holds this object
};

}  // namespace k71q::node
