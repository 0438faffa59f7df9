#include "sim/tables/TablesModel.h"

#include <algorithm>
#include <vector>

namespace k71q::sim::tables {
namespace {

Oid E1(std::initializer_list<std::uint32_t> rel) {
    Oid oid{1, 3, 6, 1, 4, 1, 1713, 1, 1, 1};
    oid.insert(oid.end(), rel.begin(), rel.end());
    return oid;
}

Oid E2(std::initializer_list<std::uint32_t> rel) {
    Oid oid{1, 3, 6, 1, 4, 1, 1713, 1, 1, 2};
    oid.insert(oid.end(), rel.begin(), rel.end());
    return oid;
}

// A row of a table entry: entry prefix, one column arc, then `indexArcs` arcs.
struct RowShape {
    Oid entry;
    std::size_t indexArcs;

    bool Matches(const Oid& oid) const {
        return HasPrefix(oid, entry) && oid.size() == entry.size() + 1 + indexArcs;
    }
    std::uint32_t Column(const Oid& oid) const { return oid[entry.size()]; }
    Oid CellOf(const Oid& oid, std::uint32_t column) const {
        Oid cell = oid;
        cell[entry.size()] = column;
        return cell;
    }
    bool SameRow(const Oid& a, const Oid& b) const {
        return Matches(a) && Matches(b) && std::equal(a.begin() + entry.size() + 1, a.end(), b.begin() + entry.size() + 1);
    }
    void RemoveRow(const Oid& oid, MibStore& mib) const {
        std::vector<Oid> doomed;
        for (auto it = mib.All().lower_bound(entry); it != mib.All().end() && HasPrefix(it->first, entry); ++it)
            if (SameRow(it->first, oid)) doomed.push_back(it->first);
        for (const Oid& o : doomed) mib.Remove(o);
    }
};

std::int64_t IntAt(const MibStore& mib, const Oid& oid, std::int64_t fallback) {
    const Entry* e = mib.Find(oid);
    return e && e->value.type == ValueType::Integer ? e->value.number : fallback;
}

bool IsInt(const Value& v, std::int64_t n) { return v.type == ValueType::Integer && v.number == n; }

}  // namespace

Oid NextConnectionIdOid() { return E1({6, 2, 1, 0}); }
Oid ConnectionEntryOid() { return E1({6, 2, 2, 1}); }
Oid VirtualChannelEntryOid() { return E1({5, 2, 1, 1}); }
Oid TrapDestinationEntryOid() { return E2({1, 2, 3, 1}); }

void Install(SetHooks& hooks) {
    const RowShape connection{ConnectionEntryOid(), 1};
    SetHook conn;
    conn.create = [connection](const Oid& oid, const Value&, const MibStore& mib) {
        if (!connection.Matches(oid)) return false;
        const std::int64_t id = oid.back();
        if (connection.Column(oid) == 2) return id == IntAt(mib, NextConnectionIdOid(), -1);
        return mib.Find(connection.CellOf(oid, 2)) != nullptr;
    };
    conn.apply = [connection](const Oid& oid, const Value& value, MibStore& mib) {
        if (!connection.Matches(oid)) return;
        const std::uint32_t column = connection.Column(oid);
        if (column == 2) {
            const std::int64_t id = oid.back();
            if (id >= IntAt(mib, NextConnectionIdOid(), 0))
                mib.Put(NextConnectionIdOid(), Entry{Value::Int(static_cast<std::int32_t>(id + 1)), Access::ReadWrite});
        } else if (column == 14 && IsInt(value, 6)) {
            connection.RemoveRow(oid, mib);
        }
    };
    hooks.Add(ConnectionEntryOid(), std::move(conn));

    const RowShape channel{VirtualChannelEntryOid(), 3};
    SetHook vc;
    vc.create = [channel](const Oid& oid, const Value&, const MibStore&) { return channel.Matches(oid); };
    vc.apply = [channel](const Oid& oid, const Value& value, MibStore& mib) {
        if (channel.Matches(oid) && channel.Column(oid) == 13 && IsInt(value, 6)) channel.RemoveRow(oid, mib);
    };
    hooks.Add(VirtualChannelEntryOid(), std::move(vc));

    const RowShape trap{TrapDestinationEntryOid(), 1};
    SetHook dest;
    dest.create = [trap](const Oid& oid, const Value&, const MibStore&) {
        return trap.Matches(oid) && oid.back() >= 1 && oid.back() <= 20;
    };
    dest.apply = [trap](const Oid& oid, const Value& value, MibStore& mib) {
        if (trap.Matches(oid) && trap.Column(oid) == 2 && IsInt(value, 6)) trap.RemoveRow(oid, mib);
    };
    hooks.Add(TrapDestinationEntryOid(), std::move(dest));
}

void Install(Agent& agent) { Install(agent.Hooks()); }

}  // namespace k71q::sim::tables
