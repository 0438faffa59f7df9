/*
 * Connects two kinds of managed object to the attribute tables and to the OID builder. Each class
 * answers the count, id and index queries from one constant table, so the three answers agree with
 * each other. The OID comes from BuildOid with the class's MIB group and a single instance index.
 * The in-band object also follows attribute 40003, a connection id, to values held by another
 * object.
 */
#include "node/NodeObjects.h"

#include <array>

#include "node/Shelf.h"
#include "node/SnmpRequests.h"

namespace k71q::node {
namespace {

constexpr std::array<AttributeColumn, 3> kEnvTable{{
    {38001, 400, 0, 0, 0},
    {38002, 400, 0, 0, 0},
    {38003, 400, 0, 0, 0},
}};

constexpr std::array<AttributeColumn, 3> kInbandTable{{
    {40001, 400, 0, 0, 0},
    {40002, 400, 0, 0, 0},
    {40003, 400, 0, 0, 0},
}};

}  // namespace

// --- CEnvironmentalAlarm ----------------------------------------------------

void CEnvironmentalAlarm::SetFields(CShelf* owner, int index) {
    m_owner = owner;
    m_index = index;
}

void CEnvironmentalAlarm::GetIndices(int& i1, int&, int&, int&, int&, int&) { i1 = m_index; }

CManagedObject* CEnvironmentalAlarm::GetRefreshTarget() { return m_owner; }

int CEnvironmentalAlarm::BuildVarBindOid(std::uint32_t attributeId, OidArcs& oid) {
    // Group 10 reads only the first index, so the -1 arguments have no effect. Attribute 38002 of
    // input 3 ends in column 3, instance 3.
    return BuildOid(static_cast<int>(attributeId), oid, GetMibGroup(0), m_index, -1, -1, -1, -1);
}

int CEnvironmentalAlarm::GetAttributeCount() { return CountActive(kEnvTable); }

int CEnvironmentalAlarm::GetAttributeIds(std::uint32_t* ids) {
    return CollectActiveIds(ids, kEnvTable, CountActive(kEnvTable), 0);
}

int CEnvironmentalAlarm::GetAttributeIndex(std::uint32_t attributeId) {
    return FindActiveIndex(attributeId, kEnvTable, CountActive(kEnvTable));
}

// --- CInbandManagement ------------------------------------------------------

void CInbandManagement::GetIndices(int& i1, int&, int&, int&, int&, int&) { i1 = 0; }

int CInbandManagement::BuildVarBindOid(std::uint32_t attributeId, OidArcs& oid) {
    return BuildOid(static_cast<int>(attributeId), oid, GetMibGroup(0), 0, -1, -1, -1, -1);
}

int CInbandManagement::GetAttributeCount() { return CountActive(kInbandTable); }

int CInbandManagement::GetAttributeIds(std::uint32_t* ids) {
    return CollectActiveIds(ids, kInbandTable, CountActive(kInbandTable), 0);
}

int CInbandManagement::GetAttributeIndex(std::uint32_t attributeId) {
    return FindActiveIndex(attributeId, kInbandTable, CountActive(kInbandTable));
}

// The connection is looked up only after a successful refresh, when 40003 holds the new id. The
// result is not kept, since GetConnection searches again on every call.
int CInbandManagement::Refresh() {
    int status = CManagedObject::Refresh();
    if (status == kStatusOk && GetInt(40003) != 0) CSystem::GetSystem()->FindConnection(GetInt(40003));
    return status;
}

ObjectRef CInbandManagement::GetConnection() {
    const int id = GetInt(40003);
    if (id == 0) return {};
    return CSystem::GetSystem()->FindConnection(id);
}

// A result of 0 can mean that there is no connection or that the attribute itself is 0; use
// GetConnection to tell them apart.
int CInbandManagement::GetConnectionValue34007() {
    ObjectRef connection = GetConnection();
    return connection ? connection->GetInt(34007) : 0;
}

int CInbandManagement::GetConnectionValue34008() {
    ObjectRef connection = GetConnection();
    return connection ? connection->GetInt(34008) : 0;
}

}  // namespace k71q::node
