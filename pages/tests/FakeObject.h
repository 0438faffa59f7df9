/*
 * Lets a page be tested on values held in a map, with no read from a node. A test fills the map
 * through SetInt and SetText, then calls Answer, which hands one list to the base class's
 * StoreAnswer; until then the base class has none of the new values. The list follows m_ids, the
 * same order that GetAttributeIndex reports positions in.
 */
#pragma once
// A managed object whose values a test sets directly, as a refresh would.
#include <map>
#include <string>
#include <vector>

#include "node/ManagedObject.h"

namespace k71q::pages::testing {

class FakeObject : public node::CManagedObject {
public:
    FakeObject(std::vector<std::uint32_t> ids, int group, int kind) : m_ids(std::move(ids)), m_group(group), m_kind(kind) {}

    void GetIndices(int& i1, int& i2, int& i3, int& i4, int& i5, int& i6) override { i1 = i2 = i3 = i4 = i5 = i6 = -1; }
    std::string GetName() override { return "Fake"; }
    int GetMibGroup(int) override { return m_group; }
    int GetKind() override { return m_kind; }
    int GetValueCount() override { return static_cast<int>(m_ids.size()); }
    int GetAttributeCount() override { return GetValueCount(); }
    int GetAttributeIndex(std::uint32_t id) override {
        for (std::size_t i = 0; i < m_ids.size(); ++i)
            if (m_ids[i] == id) return static_cast<int>(i);
        return -1;
    }

    // A value for an id that was not given to the constructor stays in the map and is never part
    // of an answer.
    void SetInt(std::uint32_t id, std::int32_t v) { m_values[id] = snmp::Integer{v}; }
    void SetText(std::uint32_t id, const std::string& t) { m_values[id] = snmp::OctetString::FromText(t); }
    // Stores every value as one answer and marks the object read.
    void Answer() {
        snmp::VarBindList list;
        for (auto id : m_ids) {
            auto it = m_values.find(id);
            // An id without a value goes in as Null, so entry i still belongs to m_ids[i].
            list.push_back({snmp::Oid{}, it == m_values.end() ? snmp::Value{snmp::Null{}} : it->second});
        }
        SetReplaceOnNextGet(true);
        StoreAnswer(list);
        MarkValid();
        SetChanged(true);
    }

private:
    std::vector<std::uint32_t> m_ids;
    std::map<std::uint32_t, snmp::Value> m_values;
    int m_group;
    int m_kind;
};

}  // namespace k71q::pages::testing
