/*
 * Gives tests a complete managed object whose name, indices, group and columns come from an
 * Options struct, so no real card or port class is needed. The overrides answer the base class
 * from those options and pass the column questions to the shared helpers, all with the same active
 * count. Optional counters outside the object record its refreshes and its destruction.
 */
#pragma once
// Small managed objects that stand in for shelves, cards and ports.
#include <atomic>
#include <string>
#include <vector>

#include "node/ManagedObject.h"

namespace k71q::node::testing {

class StandIn : public CManagedObject {
public:
    struct Options {
        std::string name = "Object";
        int group = 1;
        std::vector<AttributeColumn> columns;
        int i1 = -1, i2 = -1, i3 = -1, i4 = -1, i5 = -1, i6 = -1;
        bool removable = true;
        bool permanent = false;
        // May be null. The counters are not owned and must outlive the object, since the
        // destructor still writes to one of them.
        std::atomic<int>* deletions = nullptr;
        std::atomic<int>* refreshes = nullptr;
    };
    explicit StandIn(Options options) : m_o(std::move(options)) {}
    ~StandIn() override {
        if (m_o.deletions) ++*m_o.deletions;
    }

    void GetIndices(int& i1, int& i2, int& i3, int& i4, int& i5, int& i6) override {
        i1 = m_o.i1, i2 = m_o.i2, i3 = m_o.i3, i4 = m_o.i4, i5 = m_o.i5, i6 = m_o.i6;
    }
    std::string GetName() override { return m_o.name; }
    int GetMibGroup(int) override { return m_o.group; }
    bool IsRemovable() override { return m_o.removable; }
    bool IsPermanent() override { return m_o.permanent; }
    int GetAttributeCount() override { return CountActive(m_o.columns); }
    // One value for each attribute, so both counts must stay equal.
    int GetValueCount() override { return GetAttributeCount(); }
    int GetAttributeIds(std::uint32_t* ids) override {
        return CollectActiveIds(ids, m_o.columns, GetAttributeCount(), 0);
    }
    int GetAttributeIndex(std::uint32_t id) override { return FindActiveIndex(id, m_o.columns, GetAttributeCount()); }
    // Counts the call and then leaves the real work to the base class.
    int Refresh() override {
        if (m_o.refreshes) ++*m_o.refreshes;
        return CManagedObject::Refresh();
    }

private:
    Options m_o;
};

inline std::vector<AttributeColumn> Columns(std::initializer_list<std::uint32_t> ids, int minVersion = 101) {
    std::vector<AttributeColumn> out;
    for (auto id : ids) out.push_back({id, minVersion, 0, 0, 0});
    return out;
}

}  // namespace k71q::node::testing
