/*
 * Turns an attribute id and instance indices into the numeric OID of an SNMP variable. BuildOid
 * writes the enterprise prefix and a branch arc, then the MIB group selects a helper that maps the
 * id to a table column and appends the instance. One Writer carries the array and the running
 * length through all helpers. A result of 0 means no variable, but several groups return a bare
 * prefix of 9 or 10 arcs, or a table path without its column, so a nonzero length alone does not
 * prove that the id was known.
 */
#include "node/OidBuilder.h"

#include <initializer_list>

namespace k71q::node {
namespace {

// Appends arcs; the builder never writes more than kMaxOidArcs.
struct Writer {
    OidArcs& arcs;
    int n = 0;
    // The count goes up even when the array is full, so n is the length asked for, not the length
    // stored. The cast wraps negative values, which is why indices that have 1 subtracted must
    // start at 1.
    void Put(std::int64_t v) {
        if (n < kMaxOidArcs) arcs[static_cast<std::size_t>(n)] = static_cast<std::uint32_t>(v);
        ++n;
    }
    void Put(std::initializer_list<std::int64_t> vs) {
        for (auto v : vs) Put(v);
    }
};

constexpr int kPrefixArcs = 9;  // 1.3.6.1.4.1.1713.1.1
// The prefix plus the branch arc, 1 or 2, that BuildOid adds after it.
constexpr int kBranchArcs = 10;

bool In(int v, int lo, int hi) { return v >= lo && v <= hi; }

// Card positions count from 0. Position 4 is slot 7 on shelf 1 but slot 5 on any other shelf.
std::int64_t SlotNumber(int shelf, int cardPosition) {
    return shelf == 1 ? std::int64_t{cardPosition} + 3 : std::int64_t{cardPosition} + 1;
}

int Node(Writer& w, int id) {
    if (id == 2001 || id == 2002) {
        // These two ids live in the standard system group, not below the enterprise prefix, so the
        // ten arcs already written are discarded by rewinding the count.
        w.n = 0;
        w.Put({1, 3, 6, 1, 2, 1, 1, id == 2001 ? 5 : 6, 0});
        return w.n;
    }
    if (id == 4001) {
        w.Put({1, 1, 0});
    } else if (id == 4003) {
        w.Put({1, 2, 0});
    } else if (In(id, 4005, 4018)) {
        // Columns follow without a gap from here: 4005 becomes 3 and 4018 becomes 16. The ids 4002
        // and 4004 have no variable.
        w.Put({1, id - 4000 - 2, 0});
    } else {
        return 0;
    }
    return w.n;
}

// Column numbers do not follow the id order, so each pair is listed. Parser::Shelf holds the same
// pairs in reverse and must change together with this switch.
int ShelfColumn(int id) {
    switch (id) {
        case 8012: return 1;
        case 8011: return 2;
        case 8014: return 3;
        case 8008: return 4;
        case 8006: return 5;
        case 8007: return 6;
        case 8001: return 7;
        case 8010: return 8;
        case 8016: return 9;
        case 8017: return 10;
        default: return 0;
    }
}

int CardColumn(int id) {
    switch (id) {
        case 8012: return 1;
        case 8013: return 2;
        case 8009: return 3;
        case 8006: return 4;
        case 8007: return 5;
        case 8015: return 6;
        case 8011: return 7;
        case 8014: return 8;
        case 8008: return 9;
        case 8001: return 10;
        case 8002: return 11;
        case 8003: return 12;
        case 8004: return 13;
        case 8010: return 14;
        // These two columns are crossed: 10019 is column 34 and 10020 is column 33. The range
        // below covers only 10001 to 10018, as columns 15 to 32.
        case 10019: return 34;
        case 10020: return 33;
        case 10021: return 35;
        default: break;
    }
    if (In(id, 10001, 10018)) return id - 10000 + 14;
    return 0;
}

// DS3/E3 trunk table (E1.4.2.1.1.1.col), trunk-mapped index; 0 if not in it.
int Ds3Column(int id) {
    if (In(id, 12001, 12010)) return id - 12000;
    // The 24xxx ids come in threes. The second of each triple fills columns 11 to 21 and the third
    // fills 22 to 32, so 24005 is column 12 and 24006 is column 23. The first of each triple has
    // no column in this table and is reached through the performance group.
    if (In(id, 24002, 24032) && (id - 24002) % 3 == 0) return 11 + (id - 24002) / 3;
    if (In(id, 24003, 24033) && (id - 24003) % 3 == 0) return 22 + (id - 24003) / 3;
    if (id == 12020 || id == 12021) return 33 + (id - 12020);
    if (id == 12011 || id == 12012) return 35 + (id - 12011);
    if (id == 24041 || id == 24044 || id == 24047) return 37 + (id - 24041) / 3;
    if (id == 24042 || id == 24045 || id == 24048) return 40 + (id - 24042) / 3;
    if (In(id, 12013, 12019)) return 43 + (id - 12013);
    return 0;
}

// CAP line table (E1.4.2.2.1.1.col).
int CapColumn(int id) {
    if (In(id, 18501, 18509)) return id - 18500;
    // The next two columns are crossed against the id order, 18511 before 18510.
    if (id == 18511) return 10;
    if (id == 18510) return 11;
    if (In(id, 18512, 18523)) return id - 18512 + 12;
    if (id == 18525) return 24;
    if (id == 18527) return 25;
    if (In(id, 18533, 18548)) return id - 18533 + 26;
    return 0;
}

// Tries the id against one table after another; a column helper that returns 0 passes it on to the
// next test. Card and port attributes share ids such as 10001, and only the MIB group decides
// which table is meant: column 15 for a card, column 1 for a port.
int Port(Writer& w, int id, int i1, int i2, int i3) {
    const std::int64_t ifIndex = PortIfIndex(i1, i2, i3);
    const int item = id % 1000;
    if (id == 10001 || id == 8012 || id == 8013 || id == 10002 || In(id, 8001, 8004)) {
        int col = id == 10001 ? 1 : id == 8012 ? 2 : id == 8013 ? 3 : id == 10002 ? 4 : id - 8001 + 5;
        w.Put({4, 1, 1, 1, col, ifIndex});
    } else if (int c = Ds3Column(id)) {
        w.Put({4, 2, 1, 1, 1, c, TrunkMappedIfIndex(i1, i2, i3)});
    } else if (int c2 = CapColumn(id)) {
        w.Put({4, 2, 2, 1, 1, c2, ifIndex});
    } else if (id == 18530 || id == 18532) {
        // These two port attributes are read from the performance branch, in the same table as the
        // odd ids of performance type 2. ParseOid therefore reports their columns as 26001 and
        // 26003.
        w.Put({9, 1, 2, 1, 1, id == 18530 ? 1 : 2, ifIndex});
    } else if (In(id, 20001, 20003)) {
        w.Put({4, 2, 3, 1, 1, item, ifIndex});
    } else if (In(id, 22001, 22011)) {
        w.Put({4, 2, 4, 1, 1, item, ifIndex});
    } else if (In(id, 14001, 14089)) {
        w.Put({4, 2, 5, 1, 1, 1, 1, item, ifIndex});
    } else if (In(id, 18007, 18046)) {
        // Forty ids cover eight channels with five columns each. For 18013 the item is 13, so the
        // column is 2 + 6 % 5 = 3 and the channel, the last arc, is 1 + 6 / 5 = 2. This is also
        // the longest form, filling all 20 arcs.
        w.Put({4, 2, 5, 1, 1, 2, 1, 2 + (item - 7) % 5, ifIndex, 1 + (item - 7) / 5});
    } else if (In(id, 15001, 15012)) {
        w.Put({4, 2, 5, 1, 2, 1, 1, item, ifIndex});
    } else if (In(id, 15301, 15316)) {
        w.Put({4, 2, 5, 1, 3, 1, 1, item - 300, ifIndex});
    } else if (In(id, 15601, 15634)) {
        w.Put({4, 2, 5, 1, 4, 1, 1, item - 600, ifIndex});
    } else if (In(id, 16001, 16041)) {
        w.Put({4, 2, 5, 1, 5, 1, 1, item, ifIndex});
    } else if (In(id, 17001, 17010)) {
        w.Put({4, 2, 5, 1, 6, 1, 1, item, ifIndex});
    } else if (In(id, 17301, 17310)) {
        w.Put({4, 2, 5, 1, 7, 1, 1, item - 300, ifIndex});
    } else if (In(id, 17601, 17614)) {
        w.Put({4, 2, 5, 1, 8, 1, 1, item - 600, ifIndex});
    } else if (In(id, 13001, 13015)) {
        w.Put({4, 2, 6, 1, 1, item, ifIndex});
    } else if (In(id, 13101, 13118)) {
        w.Put({4, 2, 6, 2, 1, item - 100, ifIndex});
    } else if (In(id, 13020, 13024)) {
        w.Put({4, 2, 6, 3, 1, 1, item - 19, ifIndex});
    } else if (In(id, 13030, 13034)) {
        w.Put({4, 2, 6, 3, 2, 1, item - 29, ifIndex});
    }
    // An id outside the port tables leaves the bare E1 prefix.
    return w.n;
}

// The instance is the trunk-mapped interface index followed by i4 and i5. Ids 8005 and 8010 share
// column 13, and ParseOid gives back 8010 for it.
int VirtualChannel(Writer& w, int id, int i1, int i2, int i3, int i4, int i5) {
    int col = 0;
    if (In(id, 36001, 36011)) col = id - 36000;
    else if (id == 8001) col = 12;
    else if (id == 8005 || id == 8010) col = 13;
    else return 0;
    w.Put({5, 2, 1, 1, col, TrunkMappedIfIndex(i1, i2, i3), i4, i5});
    return w.n;
}

// Ids 34001 and 34011 are scalars with instance 0, so i1 matters only for the row columns. The ids
// 8005 and 8010 both end up in column 14.
int Connection(Writer& w, int id, int i1) {
    if (id == 34001) {
        w.Put({6, 2, 1, 0});
    } else if (id == 34011) {
        w.Put({6, 2, 3, 0});
    } else if (In(id, 34002, 34010)) {
        w.Put({6, 2, 2, 1, id - 34000 - 1, i1});
    } else if (In(id, 8001, 8005)) {
        w.Put({6, 2, 2, 1, id - 8000 + 9, i1});
    } else if (id == 8010) {
        w.Put({6, 2, 2, 1, 14, i1});
    } else if (id == 34012) {
        w.Put({6, 2, 2, 1, 15, i1});
    } else if (id == 34501 || id == 34502) {
        w.Put({6, 2, 4, 1, id - 34500, i1});
    } else {
        return 0;
    }
    return w.n;
}

// Table of the DS3 and OC3 interval codes 0-5; 0 for a bad code.
int IntervalTable(int code) {
    switch (code) {
        case 0: case 1: return 1;
        case 2: return 2;
        case 3: case 4: return 3;
        case 5: return 4;
        default: return 0;
    }
}

// Codes 0 and 1 share a table, as do 3 and 4. Arc 1 belongs to codes 0 and 3, so the numbered
// intervals of codes 1 and 4 are shifted by one: i3 = 1 becomes arc 2. The parser uses this arc to
// tell the two apart.
std::int64_t IntervalArc(int code, int i3) {
    switch (code) {
        case 0: case 3: return 1;
        case 1: case 4: return std::int64_t{i3} + 1;
        default: return i3;
    }
}

// The type is the PM type and i2 selects the interval table or becomes an instance arc, depending
// on the type. For an unlisted id, types 1, 5 and 8 return 0, while the others leave the ten-arc
// prefix.
int Performance(Writer& w, int id, int type, int i2, int i3, int i4, int i5) {
    const int item = id % 1000;
    switch (type) {
        case 1:
        case 8: {
            int table = IntervalTable(i2);
            int col = 0;
            // Three neighbouring ids share a column, since the table and interval arc already
            // separate them: 24004 to 24006 all give column 3.
            if (In(id, 24001, 24033)) col = 2 + (item - 1) / 3;
            else if (In(id, 24037, 24048)) col = 13 + (item - 37) / 3;
            if (table == 0 || col == 0) return 0;
            w.Put({9, 1, 1, table, 1, col, i4, IntervalArc(i2, i3)});
            return w.n;
        }
        case 2:
            // Odd ids go to table 1 and even ids to table 2 with the same column, so 26005 and
            // 26006 are both column 3.
            if (In(id, 26001, 26014)) w.Put({9, 1, 2, item % 2 ? 1 : 2, 1, (item + 1) / 2, i3, i2});
            return w.n;
        case 3:
            if (In(id, 28001, 28012)) w.Put({9, 2, item % 2 ? 1 : 2, 1, (item + 1) / 2, i3, i2});
            return w.n;
        case 4:
            if (In(id, 30001, 30005)) w.Put({9, 2, 3, 1, item, i3});
            else if (In(id, 30006, 30009)) w.Put({9, 2, 4, 1, item - 5, i3, i2});
            return w.n;
        case 5: {
            int col = 0;
            // Columns 6 and 7 are crossed against the id order: 27013 to 27015 give 7, and 27016
            // to 27018 give 6. Ids 27019 to 27036 stay at column 0 and are rejected below.
            if (In(id, 27001, 27012)) col = 2 + (item - 1) / 3;
            else if (In(id, 27013, 27015)) col = 7;
            else if (In(id, 27016, 27018)) col = 6;
            else if (In(id, 27037, 27075)) col = 8 + (item - 37) / 3;
            else if (In(id, 27076, 27087)) col = 2 + (item - 76) / 3;
            int table = 0;
            switch (i2) {
                case 1: case 5: table = In(id, 27076, 27087) ? 5 : 1; break;
                case 2: case 6: table = In(id, 27076, 27084) ? 6 : 2; break;
                case 3: table = 3; break;
                case 4: table = 4; break;
                default: break;
            }
            if (table == 0 || col == 0) return 0;
            w.Put({9, 1, 3, table, 1, col, i4, i3});
            return w.n;
        }
        case 6: {
            int table = IntervalTable(i2);
            bool listed = id == 25001 || In(id, 25006, 25010) || In(id, 25012, 25017);
            // The near-end tables also hold the section columns 2-5 and 11
            // (their column is the item); the far-end tables do not.
            if (table == 1 || table == 2) listed = listed || In(id, 25002, 25005) || id == 25011;
            if (table == 0 || !listed) return w.n;
            int col = item;
            // The far-end tables close the gaps left by the missing section columns, so 25006
            // becomes column 2 and 25012 becomes column 7.
            if (table >= 3) col = item == 1 ? 1 : item <= 10 ? item - 4 : item - 5;
            w.Put({9, 1, 4, table, 1, col, i4, i3});
            return w.n;
        }
        case 7:
            if (In(id, 44001, 44006)) w.Put({9, 2, 5, 1, item, i2, i3, i4});
            else if (In(id, 44007, 44010)) w.Put({9, 2, 6, 1, item - 6, i2, i3, i4, i5});
            return w.n;
        default:
            return w.n;
    }
}

// The table code is not the arc that is written: code 1 goes to arc 3, code 2 to arc 1 and code 3
// to arc 2. An id without a column still gets its instance arcs, which makes the OID one arc
// shorter.
int TrapTables(Writer& w, int id, int table, int i2, int i3) {
    const int item = id % 1000;
    switch (table) {
        case 1:
            w.Put({1, 2, 3, 1});
            if (In(id, 6001, 6005)) w.Put(item);
            w.Put(i2);
            return w.n;
        case 2:
            w.Put({1, 2, 1, 1});
            if (In(id, 6006, 6010)) w.Put(item - 5);
            w.Put({i2, i3});
            return w.n;
        case 3:
            if (id == 6011) {
                w.Put({1, 2, 2, 1, 0});
                return w.n;
            }
            w.Put({1, 2, 2, 2, 1});
            if (In(id, 6012, 6018)) w.Put(item - 11);
            else if (id == 8010) w.Put(8);
            w.Put(i2);
            return w.n;
        default:
            return w.n;
    }
}

}  // namespace

std::int64_t PortIfIndex(int shelf, int cardPosition, int portPosition) {
    // Three decimal fields: shelf and slot form the hundreds scheme, and the last digit is the
    // port counted from 1. Shelf 2, card 4, port 0 gives (100 + 5) * 10 + 1 = 1051.
    return ((std::int64_t{shelf} - 1) * 100 + SlotNumber(shelf, cardPosition)) * 10 + (std::int64_t{portPosition} + 1);
}

// Slots 7 and 8 of shelf 1 share the mapped slot 21, so port 0 of either card gives 211 where
// PortIfIndex gives 71 or 81. The card can't be recovered from the result.
std::int64_t TrunkMappedIfIndex(int shelf, int cardPosition, int portPosition) {
    std::int64_t slot = SlotNumber(shelf, cardPosition);
    if (shelf == 1 && (slot == 7 || slot == 8)) slot = 21;
    return ((std::int64_t{shelf} - 1) * 100 + slot) * 10 + (std::int64_t{portPosition} + 1);
}

// What i1 to i5 mean depends on the group: shelf, card and port for group 4, but PM type first for
// group 9. Only the returned number of arcs is valid; the rest of the array is not cleared, and
// the prefix is written even when the result is 0.
int BuildOid(int attributeId, OidArcs& arcs, int mibGroup, int i1, int i2, int i3, int i4, int i5) {
    Writer w{arcs};
    w.Put({1, 3, 6, 1, 4, 1, 1713, 1, 1});
    if (mibGroup < 1 || mibGroup > 15) return kPrefixArcs;
    w.Put(mibGroup == 13 || mibGroup == 14 ? 2 : 1);
    const int id = attributeId;
    switch (mibGroup) {
        case 1:
            return Node(w, id);
        case 2: {
            int col = ShelfColumn(id);
            if (col == 0) return 0;
            w.Put({2, 1, 1, col, std::int64_t{i1} - 1});
            return w.n;
        }
        case 3: {
            int col = CardColumn(id);
            if (col == 0) return 0;
            w.Put({3, 1, 1, col, std::int64_t{i1} - 1, SlotNumber(i1, i2)});
            return w.n;
        }
        case 4:
            return Port(w, id, i1, i2, i3);
        case 5:
            return VirtualChannel(w, id, i1, i2, i3, i4, i5);
        case 6:
            return Connection(w, id, i1);
        case 7:
            if (!In(id, 32001, 32014)) return 0;
            // The instance is fixed here, so none of the index arguments is used.
            w.Put({7, 1, 1, 1, id - 32000, 211});
            return w.n;
        case 8:
            return 0;
        case 9:
            if (i1 < 1 || i1 > 8) return kBranchArcs;
            return Performance(w, id, i1, i2, i3, i4, i5);
        case 10:
        case 11: {
            int lo = mibGroup == 10 ? 38000 : 40000;
            int hi = mibGroup == 10 ? 38003 : 40004;
            // Column 1 belongs to the id ending in 000, so 38001 is column 2. The instance follows
            // even when the id is out of range.
            if (In(id, lo, hi)) w.Put({mibGroup, 1, 1, id - lo + 1});
            w.Put(i1);
            return w.n;
        }
        case 12:
            if (In(id, 42001, 42010)) w.Put({12, 1, 1, id - 42000, i1, i2, i3});
            else if (id == 42019) w.Put({12, 1, 1, 11, i1, i2, i3});
            else if (In(id, 42011, 42018)) w.Put({12, 2, 1, id - 42010, i1, i2, i3});
            return w.n;
        case 13:
            if (id == 50015) w.Put({1, 4, 1, 0});
            else if (id == 50016) w.Put({1, 4, 3, 0});
            else if (id == 50017) w.Put({1, 4, 4, 0});
            else {
                // Row columns are given without an instance, so the index arguments have no effect
                // on this group.
                w.Put({1, 4, 2, 1});
                if (In(id, 50001, 50014)) w.Put(id - 50000);
            }
            return w.n;
        case 14:
            return TrapTables(w, id, i1, i2, i3);
        case 15:
            if (!In(id, 18001, 18006)) return 0;
            // Shares its table with the port ids 18007 to 18046, but here the channel comes from
            // i4 instead of being part of the id.
            w.Put({4, 2, 5, 1, 1, 2, 1, id - 18000, PortIfIndex(i1, i2, i3), i4});
            return w.n;
        default:
            return 0;
    }
}

}  // namespace k71q::node
