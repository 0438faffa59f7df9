/*
 * Gives three SNMP tables their row behaviour: connections, virtual channels and trap
 * destinations. For each table Install registers a create hook, which decides whether a SET may
 * add a missing cell, and an apply hook, which then fills in, links or removes the rest of the
 * row. RowShape splits an OID into table entry, column and row index, and the hooks find and
 * change rows through it. All state lives in the MibStore, where connection changes also update
 * the next free id, the connection count, the cell counters and the link ids of the channels used.
 */
#include "sim/tables/TablesModel.h"

#include <algorithm>
#include <functional>
#include <set>
#include <vector>

namespace k71q::sim::tables {
namespace {

Oid E1(std::initializer_list<std::uint32_t> rel) {
    Oid oid{1, 3, 6, 1, 4, 1, 1713, 1, 1, 1};
    oid.insert(oid.end(), rel.begin(), rel.end());
    return oid;
}

// Same prefix as E1 except for the last arc, 2 instead of 1.
Oid E2(std::initializer_list<std::uint32_t> rel) {
    Oid oid{1, 3, 6, 1, 4, 1, 1713, 1, 1, 2};
    oid.insert(oid.end(), rel.begin(), rel.end());
    return oid;
}

// A row of a table entry: entry prefix, one column arc, then `indexArcs` arcs.
struct RowShape {
    // With indexArcs 1, the cell in column 14 of connection 7 is the entry followed by 14.7.
    Oid entry;
    std::size_t indexArcs;

    bool Matches(const Oid& oid) const {
        // The exact length rules out shorter and longer OIDs under the same entry. Column and
        // CellOf index without a check, so callers pass only OIDs that match.
        return HasPrefix(oid, entry) && oid.size() == entry.size() + 1 + indexArcs;
    }
    std::uint32_t Column(const Oid& oid) const { return oid[entry.size()]; }
    Oid CellOf(const Oid& oid, std::uint32_t column) const {
        Oid cell = oid;
        cell[entry.size()] = column;
        return cell;
    }
    bool SameRow(const Oid& a, const Oid& b) const {
        // Compares only the arcs after the column, so two cells of one row are equal whatever
        // their columns.
        return Matches(a) && Matches(b) && std::equal(a.begin() + entry.size() + 1, a.end(), b.begin() + entry.size() + 1);
    }
    void RemoveRow(const Oid& oid, MibStore& mib) const {
        // The cells are collected first and removed afterwards, because removing an entry during
        // the walk could invalidate the iterator. The store is ordered by OID, so the walk can
        // start at the entry and stop at the first OID outside it.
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

// One cell in any column is enough for the row to exist.
bool RowExists(const RowShape& shape, const Oid& oid, const MibStore& mib) {
    for (auto it = mib.All().lower_bound(shape.entry); it != mib.All().end() && HasPrefix(it->first, shape.entry); ++it)
        if (shape.SameRow(it->first, oid)) return true;
    return false;
}

// Writes the cells of a row that are still missing.
void FillRow(const RowShape& shape, const Oid& oid, std::uint32_t columns,
             const std::function<std::int32_t(std::uint32_t column)>& value, MibStore& mib) {
    for (std::uint32_t column = 1; column <= columns; ++column) {
        const Oid cell = shape.CellOf(oid, column);
        // Existing cells keep their value and access, so whatever was written before the fill is
        // not overwritten.
        if (!mib.Find(cell)) mib.Put(cell, Entry{Value::Int(value(column)), Access::ReadWrite});
    }
}

constexpr std::uint32_t kConnectionColumns = 15;
constexpr std::uint32_t kConnectionIdColumn = 1;
constexpr std::uint32_t kConnectionRestoreColumn = 2;  // the first column a restore writes
constexpr std::uint32_t kConnectionRowStatus = 14;
constexpr std::uint32_t kConnectionOperational = 11;
constexpr std::uint32_t kConnectionAvailability = 13;
constexpr std::int32_t kEnabled = 1;
constexpr std::int32_t kOperable = 1;
constexpr std::uint32_t kActualsColumns = 2;  // ingress and egress cells
constexpr std::uint32_t kChannelColumns = 13;
constexpr std::uint32_t kChannelLinkId = 11;
constexpr std::uint32_t kChannelRowStatus = 13;
constexpr std::int64_t kCreate = 4;
constexpr std::int64_t kDelete = 6;
constexpr std::int32_t kActive = 1;
constexpr std::uint32_t kFirstTrapEntry = 1;
// Both ends are inclusive: trap destinations are rows 1 to 20.
constexpr std::uint32_t kLastTrapEntry = 20;
constexpr std::uint32_t kTrapIndexColumn = 1;
constexpr std::uint32_t kTrapRowStatus = 2;
constexpr std::uint32_t kTrapAddressColumn = 3;
constexpr std::uint32_t kTrapCommunityColumn = 4;
constexpr std::uint32_t kTrapInterfaceColumn = 5;

// The node keeps 34011 at the number of connection rows.
void CountConnections(const RowShape& connection, MibStore& mib) {
    // The count is only kept where the store already has the variable; it is not created here.
    Entry* count = mib.Find(ConnectionCountOid());
    if (!count) return;
    // A row has many cells, so ids go into a set: two cells of row 7 and one of row 9 count as 2.
    std::set<std::uint32_t> ids;
    for (auto it = mib.All().lower_bound(connection.entry);
         it != mib.All().end() && HasPrefix(it->first, connection.entry); ++it)
        if (connection.Matches(it->first)) ids.insert(it->first.back());
    count->value = Value::Int(static_cast<std::int32_t>(ids.size()));
}

// A connection's end points name the channels it uses: their link id (36011) follows.
void MarkChannels(const RowShape& connection, const Oid& oid, MibStore& mib) {
    const auto id = static_cast<std::int32_t>(oid.back());
    // Columns 2 to 4 name one end and 5 to 7 the other, each as interface, VPI and VCI.
    for (std::uint32_t first : {2u, 5u}) {
        const Entry* ifIndex = mib.Find(connection.CellOf(oid, first));
        const Entry* vpi = mib.Find(connection.CellOf(oid, first + 1));
        const Entry* vci = mib.Find(connection.CellOf(oid, first + 2));
        // When a row is written column by column an end may still be incomplete. It is skipped
        // here and looked at again when another of these columns is set.
        if (!ifIndex || !vpi || !vci) continue;
        Oid cell = VirtualChannelEntryOid();
        cell.push_back(kChannelLinkId);
        // For interface 3, VPI 0 and VCI 100 the cell is the channel entry followed by 11.3.0.100.
        for (const Entry* e : {ifIndex, vpi, vci}) cell.push_back(static_cast<std::uint32_t>(e->value.number));
        // A channel that is not in the store is not created.
        if (Entry* linkId = mib.Find(cell)) linkId->value = Value::Int(id);
    }
}

const RowShape kConnectionActuals{E1({6, 2, 4, 1}), 1};

// The ingress and egress cells are indexed by the connection id alone, so each connection has one
// row there.
Oid ActualsCell(std::uint32_t column, std::uint32_t id) {
    Oid cell = kConnectionActuals.entry;
    cell.insert(cell.end(), {column, id});
    return cell;
}

// A new connection is in service at once and counts its cells from 0; its
// administrative state is what the creating SETs give it.
void PutNewConnectionState(const RowShape& connection, const Oid& oid, MibStore& mib) {
    for (std::uint32_t column : {kConnectionOperational, kConnectionAvailability}) {
        const Oid cell = connection.CellOf(oid, column);
        // Values already stored win, for instance a state restored earlier.
        if (!mib.Find(cell))
            mib.Put(cell, Entry{Value::Int(column == kConnectionOperational ? kEnabled : kOperable), Access::ReadWrite});
    }
    for (std::uint32_t column = 1; column <= kActualsColumns; ++column)
        if (!mib.Find(ActualsCell(column, oid.back())))
            mib.Put(ActualsCell(column, oid.back()), Entry{Value::Int(0), Access::ReadOnly});
}

}  // namespace

Oid NextConnectionIdOid() { return E1({6, 2, 1, 0}); }
Oid ConnectionEntryOid() { return E1({6, 2, 2, 1}); }
Oid ConnectionCountOid() { return E1({6, 2, 3, 0}); }
Oid VirtualChannelEntryOid() { return E1({5, 2, 1, 1}); }
Oid TrapDestinationEntryOid() { return E2({1, 2, 3, 1}); }

void Install(SetHooks& hooks) {
    const RowShape connection{ConnectionEntryOid(), 1};
    SetHook conn;
    conn.create = [connection](const Oid& oid, const Value& value, const MibStore& mib) {
        if (!connection.Matches(oid)) return false;
        const std::int64_t id = oid.back();
        const std::uint32_t column = connection.Column(oid);
        // The fallback -1 matches no id, since arcs are unsigned. Without the next-id variable,
        // cells can only be added to rows that already exist.
        const bool atNextId = id == IntAt(mib, NextConnectionIdOid(), -1);
        if (column == kConnectionRowStatus && IsInt(value, kCreate) && atNextId) return true;
        // A restore writes no row status first, so its first column may open the row, with any
        // value, but again only at the next free id.
        if (column == kConnectionRestoreColumn && atNextId) return true;
        // Once a row has a cell, its remaining columns may be added in any order.
        return RowExists(connection, oid, mib);
    };
    conn.apply = [connection](const Oid& oid, const Value& value, MibStore& mib) {
        if (!connection.Matches(oid)) return;
        const std::uint32_t column = connection.Column(oid);
        const std::int64_t id = oid.back();
        // A missing id column marks a row that has not been filled yet. FillRow writes that
        // column, so a repeated create on the same row is not taken as new.
        const bool created = column == kConnectionRowStatus && IsInt(value, kCreate) &&
                             !mib.Find(connection.CellOf(oid, kConnectionIdColumn));
        // Read before the variable is moved on below. With next id 8, a restore of column 2 in row
        // 8 moves it to 9. A later create on row 8 still fills the missing cells, but 8 is below
        // 9, so the next id stays.
        const bool pastNextId = id >= IntAt(mib, NextConnectionIdOid(), 0);
        const bool restored = column == kConnectionRestoreColumn && pastNextId;
        // Must run before FillRow, which would otherwise put 0 into the operational and
        // availability columns and leave them there.
        if (created || restored) PutNewConnectionState(connection, oid, mib);
        if (created) {
            FillRow(connection, oid, kConnectionColumns, [id](std::uint32_t c) {
                return c == kConnectionIdColumn ? static_cast<std::int32_t>(id) : 0;
            }, mib);
        }
        // The next id only moves up. Deleting a connection does not give its id back.
        if ((created && pastNextId) || restored)
            mib.Put(NextConnectionIdOid(), Entry{Value::Int(static_cast<std::int32_t>(id + 1)), Access::ReadWrite});
        if (column == kConnectionRowStatus && IsInt(value, kDelete)) {
            connection.RemoveRow(oid, mib);
            // The cell counters sit in a table of their own and would outlive the connection. The
            // column passed is irrelevant, because RemoveRow compares only the index.
            kConnectionActuals.RemoveRow(ActualsCell(1, oid.back()), mib);
        } else if (column >= 2 && column <= 7) {
            // A change to either end point marks the channels of both ends again, from the values
            // now in the store.
            MarkChannels(connection, oid, mib);
        }
        // Recounted after every change to a matching cell, since a restore can add a row without
        // touching the row status.
        CountConnections(connection, mib);
    };
    hooks.Add(ConnectionEntryOid(), std::move(conn));

    const RowShape channel{VirtualChannelEntryOid(), 3};
    SetHook vc;
    // Unlike a connection, a channel row may start with any column, and its index is free to
    // choose.
    vc.create = [channel](const Oid& oid, const Value&, const MibStore&) { return channel.Matches(oid); };
    vc.apply = [channel](const Oid& oid, const Value& value, MibStore& mib) {
        if (!channel.Matches(oid) || channel.Column(oid) != kChannelRowStatus) return;
        if (IsInt(value, kDelete)) {
            channel.RemoveRow(oid, mib);
        } else if (IsInt(value, kCreate)) {
            // VPI and VCI from the index, no connection yet.
            const std::size_t n = oid.size();
            const auto vpi = static_cast<std::int32_t>(oid[n - 2]);
            const auto vci = static_cast<std::int32_t>(oid[n - 1]);
            // The link id starts at 0 like the other columns, until MarkChannels writes a
            // connection's id into it. Cells set before the row status keep their values.
            FillRow(channel, oid, kChannelColumns, [vpi, vci](std::uint32_t c) {
                return c == 1 ? vpi : c == 2 ? vci : 0;
            }, mib);
        }
    };
    hooks.Add(VirtualChannelEntryOid(), std::move(vc));

    const RowShape trap{TrapDestinationEntryOid(), 1};
    SetHook dest;
    // An entry is there while its row status is. Its other columns need the
    // entry, or its row status in the same SET; the row status alone creates
    // it, as a restore writes it column by column.
    dest.createInPdu = [trap](const Oid& oid, const Value&, const MibStore& mib, const std::vector<Oid>& names) {
        // A row number outside the range is refused before anything else is looked at, even for
        // the row status.
        if (!trap.Matches(oid) || oid.back() < kFirstTrapEntry || oid.back() > kLastTrapEntry) return false;
        const Oid status = trap.CellOf(oid, kTrapRowStatus);
        if (trap.Column(oid) == kTrapRowStatus || mib.Find(status)) return true;
        // names holds the OIDs of the whole SET, so the row status may come after the columns that
        // depend on it.
        return std::find(names.begin(), names.end(), status) != names.end();
    };
    dest.apply = [trap](const Oid& oid, const Value& value, MibStore& mib) {
        if (!trap.Matches(oid) || trap.Column(oid) != kTrapRowStatus) return;
        // Deleting returns early, otherwise the code below would put the default cells back.
        // Values other than delete and create also fill the missing columns, which is what a
        // restored row status relies on.
        if (IsInt(value, kDelete)) {
            trap.RemoveRow(oid, mib);
            return;
        }
        // A new entry gets every column, as the node's row has them.
        const Oid index = trap.CellOf(oid, kTrapIndexColumn);
        // The index mirrors the row number and is read-only, while the cells added below can be
        // set.
        if (!mib.Find(index)) mib.Put(index, Entry{Value::Int(static_cast<std::int32_t>(oid.back())), Access::ReadOnly});
        const Oid address = trap.CellOf(oid, kTrapAddressColumn);
        if (!mib.Find(address)) mib.Put(address, Entry{Value{ValueType::IpAddress, 0, {0, 0, 0, 0}, {}}, Access::ReadWrite});
        const Oid community = trap.CellOf(oid, kTrapCommunityColumn);
        if (!mib.Find(community)) mib.Put(community, Entry{Value::Text(""), Access::ReadWrite});
        const Oid via = trap.CellOf(oid, kTrapInterfaceColumn);
        if (!mib.Find(via)) mib.Put(via, Entry{Value::Int(1), Access::ReadWrite});
        // createAndGo leaves an active row.
        if (IsInt(value, kCreate)) mib.Put(oid, Entry{Value::Int(kActive), Access::ReadWrite});
    };
    hooks.Add(TrapDestinationEntryOid(), std::move(dest));
}

void Install(Agent& agent) { Install(agent.Hooks()); }

}  // namespace k71q::sim::tables
