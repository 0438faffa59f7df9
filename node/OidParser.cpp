/*
 * Maps a numeric OID back to an attribute id and reports how many leading arcs name the column.
 * Parser::Run checks the prefix and branch, then hands over to one method per table group, which
 * tests the fixed arcs by position and translates the column. Successful paths end in Column,
 * which records the prefix length, so the arcs after it are the instance. The tables mirror those
 * in BuildOid and must change with them. Where several ids share a column, one representative is
 * returned or further arcs decide.
 */
#include "node/OidParser.h"

namespace k71q::node {
namespace {

bool In(std::uint32_t v, std::uint32_t lo, std::uint32_t hi) { return v >= lo && v <= hi; }

class Parser {
public:
    Parser(const std::uint32_t* arcs, std::size_t length) : a_(arcs), n_(length) {}

    // Returns the attribute id, or 0 when no known column matches. Prefix is meaningful only after
    // a nonzero result.
    int Run();
    std::size_t Prefix() const { return prefix_; }

private:
    bool Has(std::size_t i) const { return i < n_; }
    // Has no bounds check, so a call to Has or Is for the same or a later position must come
    // first.
    std::uint32_t A(std::size_t i) const { return a_[i]; }
    // Arcs fixed..column match and the column exists; the instance follows it.
    bool Is(std::size_t i, std::uint32_t v) const { return Has(i) && A(i) == v; }
    // The single place that sets the prefix length. An id of 0 or a missing arc leaves it
    // untouched, so callers can pass 0 for an unknown column and return the result directly. With
    // the column at position 13 the prefix is 14 arcs.
    int Column(std::size_t i, int id) {
        if (id == 0 || !Has(i)) return 0;
        prefix_ = i + 1;
        return id;
    }

    int Branch1();
    int Node();
    int Shelf();
    int Card();
    int Port();
    int Ds3(std::uint32_t c);
    int Cap(std::uint32_t c);
    int Dsl();
    int Oc3();
    int VirtualChannel();
    int Connection();
    int Performance();
    int Branch2();

    const std::uint32_t* a_;
    std::size_t n_;
    std::size_t prefix_ = 0;
};

int Parser::Run() {
    static constexpr std::uint32_t kEnterprise[] = {1, 3, 6, 1, 4, 1, 1713, 1, 1};
    // Eight arcs are enough for both families, since the tests up to the split read no further
    // than position 7.
    if (!Has(7)) return 0;
    // Position 6 separates the families: it is 1713 below the enterprise prefix and 1 in the
    // standard system group, whose OIDs look like 1.3.6.1.2.1.1.5.0.
    if (A(6) != 1713) {
        // sysName.0 and sysLocation.0
        if (A(7) == 5) return Column(7, 2001);
        if (A(7) == 6) return Column(7, 2002);
        return 0;
    }
    for (std::size_t i = 0; i < 9; ++i)
        if (!Is(i, kEnterprise[i])) return 0;
    if (Is(9, 1)) return Branch1();
    if (Is(9, 2)) return Branch2();
    return 0;
}

int Parser::Branch1() {
    if (!Has(10)) return 0;
    switch (A(10)) {
        case 1: return Node();
        case 2: return Shelf();
        case 3: return Card();
        case 4: return Port();
        case 5: return VirtualChannel();
        case 6: return Connection();
        case 7:
            if (!Is(11, 1) || !Is(12, 1) || !Is(13, 1) || !Has(14)) return 0;
            // The 14 columns map straight to 32001 to 32014; the instance arc is neither needed
            // nor checked.
            return Column(14, In(A(14), 1, 14) ? static_cast<int>(32000 + A(14)) : 0);
        case 9: return Performance();
        case 10:
        case 11: {
            if (!Is(11, 1) || !Is(12, 1) || !Has(13)) return 0;
            const std::uint32_t c = A(13);
            // Column 1 is the id ending in 000, hence the minus 1: column 3 of group 10 is 38002.
            if (A(10) == 10) return Column(13, In(c, 1, 4) ? static_cast<int>(38000 + c - 1) : 0);
            return Column(13, In(c, 1, 5) ? static_cast<int>(40000 + c - 1) : 0);
        }
        case 12: {
            if (!Is(12, 1) || !Has(13)) return 0;
            const std::uint32_t c = A(13);
            if (Is(11, 1)) {
                if (In(c, 1, 10)) return Column(13, static_cast<int>(42000 + c));
                // Column 11 breaks the sequence, because 42011 to 42018 are the columns of the
                // second table.
                return Column(13, c == 11 ? 42019 : 0);
            }
            if (Is(11, 2)) return Column(13, In(c, 1, 8) ? static_cast<int>(42010 + c) : 0);
            return 0;
        }
        default: return 0;
    }
}

int Parser::Node() {
    if (!Has(11)) return 0;
    const std::uint32_t c = A(11);
    if (c == 1) return Column(11, 4001);
    if (c == 2) return Column(11, 4003);
    // Column 3 is 4005 and column 16 is 4018, the reverse of the step by 4002 in the builder.
    if (In(c, 3, 16)) return Column(11, static_cast<int>(4002 + c));
    return 0;
}

int Parser::Shelf() {
    if (!Is(11, 1) || !Is(12, 1) || !Has(13)) return 0;
    // The leading 0 is padding so that the column number can index the array directly; the range
    // test keeps column 0 from reaching it.
    static constexpr int kIds[] = {0, 8012, 8011, 8014, 8008, 8006, 8007, 8001, 8010, 8016, 8017};
    const std::uint32_t c = A(13);
    return Column(13, In(c, 1, 10) ? kIds[c] : 0);
}

int Parser::Card() {
    if (!Is(11, 1) || !Is(12, 1) || !Has(13)) return 0;
    static constexpr int kIds[] = {0, 8012, 8013, 8009, 8006, 8007, 8015, 8011, 8014, 8008, 8001, 8002, 8003, 8004, 8010};
    const std::uint32_t c = A(13);
    int id = 0;
    // Columns 1 to 14 have no regular pattern and come from the array, 15 to 32 are 10001 to
    // 10018, and the last three are single cases because 33 and 34 are crossed.
    if (In(c, 1, 14)) id = kIds[c];
    else if (In(c, 15, 32)) id = static_cast<int>(c + 9986);
    else if (c == 33) id = 10020;
    else if (c == 34) id = 10019;
    else if (c == 35) id = 10021;
    return Column(13, id);
}

int Parser::Port() {
    if (Is(11, 1)) {
        if (!Is(12, 1) || !Is(13, 1) || !Has(14)) return 0;
        static constexpr int kIds[] = {0, 10001, 8012, 8013, 10002, 8001, 8002, 8003, 8004};
        const std::uint32_t c = A(14);
        return Column(14, In(c, 1, 8) ? kIds[c] : 0);
    }
    if (!Is(11, 2) || !Has(12)) return 0;
    const std::uint32_t table = A(12);
    if (table == 5) return Dsl();
    if (table == 6) return Oc3();
    // Tables 1 to 4 have the same layout with the column at position 15, so their fixed arcs are
    // tested once. Tables 5 and 6 are nested deeper and have their own methods.
    if (!In(table, 1, 4) || !Is(13, 1) || !Is(14, 1) || !Has(15)) return 0;
    const std::uint32_t c = A(15);
    switch (table) {
        case 1: return Column(15, Ds3(c));
        case 2: return Column(15, Cap(c));
        case 3: return Column(15, In(c, 1, 3) ? static_cast<int>(20000 + c) : 0);
        default: return Column(15, In(c, 1, 11) ? static_cast<int>(22000 + c) : 0);
    }
}

int Parser::Ds3(std::uint32_t c) {
    if (In(c, 1, 10)) return static_cast<int>(12000 + c);
    // Goes up by three ids a column, which undoes the division in the builder: column 12 is 24005.
    // Columns 22 to 32 do the same from 24003, so column 23 is 24006.
    if (In(c, 11, 21)) return static_cast<int>(24002 + 3 * (c - 11));
    if (In(c, 22, 32)) return static_cast<int>(24003 + 3 * (c - 22));
    if (In(c, 33, 34)) return static_cast<int>(12020 + (c - 33));
    if (In(c, 35, 36)) return static_cast<int>(12011 + (c - 35));
    if (In(c, 37, 39)) return static_cast<int>(24041 + 3 * (c - 37));
    if (In(c, 40, 42)) return static_cast<int>(24042 + 3 * (c - 40));
    if (In(c, 43, 49)) return static_cast<int>(12013 + (c - 43));
    return 0;
}

int Parser::Cap(std::uint32_t c) {
    if (In(c, 1, 9)) return static_cast<int>(18500 + c);
    // Columns 10 and 11 are crossed here as in the builder, so they can't be folded into the
    // ranges around them.
    if (c == 10) return 18511;
    if (c == 11) return 18510;
    if (In(c, 12, 23)) return static_cast<int>(18500 + c);
    if (c == 24) return 18525;
    if (c == 25) return 18527;
    if (In(c, 26, 41)) return static_cast<int>(18533 + (c - 26));
    return 0;
}

// E1.4.2.5.1.x.t.1.col: the DSL tables, and the IDSL channel table (x 1, t 2).
int Parser::Dsl() {
    if (!Is(13, 1) || !Has(15) || !Is(16, 1) || !Has(17)) return 0;
    const std::uint32_t x = A(14);
    const std::uint32_t c = A(17);
    if (x == 1 && A(15) == 2) {
        // Port ids of a channel's columns 2 to 6; column 1 and other channels name no port value.
        if (!In(c, 2, 6) || !Has(19) || !In(A(19), 1, 8)) return 0;
        // The channel arc at position 19 is part of the id, so this table needs the full instance
        // and not just the column. Column 3 of channel 2 gives 18007 + 5 + 1 = 18013.
        return Column(17, static_cast<int>(18007 + 5 * (A(19) - 1) + (c - 2)));
    }
    if (A(15) != 1) return 0;
    struct Table {
        std::uint32_t last;
        int base;
    };
    // Row x holds the highest column and the id base of that table, with row 0 as padding. Column
    // 7 of table 4 gives 15607, while column 35 is rejected because the row ends at 34.
    static constexpr Table kTables[] = {{0, 0}, {89, 14000}, {12, 15000}, {16, 15300}, {34, 15600},
                                        {41, 16000}, {10, 17000}, {10, 17300}, {14, 17600}};
    // The test on x comes first because it guards the array index in the second test.
    if (!In(x, 1, 8) || !In(c, 1, kTables[x].last)) return 0;
    return Column(17, kTables[x].base + static_cast<int>(c));
}

int Parser::Oc3() {
    if (!Has(13)) return 0;
    switch (A(13)) {
        case 1:
            if (!Is(14, 1) || !Has(15)) return 0;
            return Column(15, In(A(15), 1, 15) ? static_cast<int>(13000 + A(15)) : 0);
        case 2:
            if (!Is(14, 1) || !Has(15)) return 0;
            return Column(15, In(A(15), 1, 18) ? static_cast<int>(13100 + A(15)) : 0);
        case 3: {
            if (!Has(14) || !Is(15, 1) || !Has(16) || !In(A(16), 1, 5)) return 0;
            // The builder subtracts 19 or 29 from the item, so column 1 is 13020 in the first
            // table and 13030 in the second.
            if (A(14) == 1) return Column(16, static_cast<int>(13019 + A(16)));
            if (A(14) == 2) return Column(16, static_cast<int>(13029 + A(16)));
            return 0;
        }
        default: return 0;
    }
}

int Parser::VirtualChannel() {
    if (!Is(11, 2) || !Is(12, 1) || !Is(13, 1) || !Has(14)) return 0;
    const std::uint32_t c = A(14);
    if (In(c, 1, 11)) return Column(14, static_cast<int>(36000 + c));
    if (c == 12) return Column(14, 8001);
    // The builder writes both 8005 and 8010 to this column; 8010 is the one reported.
    if (c == 13) return Column(14, 8010);
    return 0;
}

int Parser::Connection() {
    if (!Is(11, 2) || !Has(12)) return 0;
    switch (A(12)) {
        // A scalar needs an instance arc after it to be accepted, but its value is not checked.
        // The prefix ends before that arc.
        case 1: return Has(13) ? Column(12, 34001) : 0;
        case 3: return Has(13) ? Column(12, 34011) : 0;
        case 2: {
            if (!Is(13, 1) || !Has(14)) return 0;
            const std::uint32_t c = A(14);
            if (In(c, 1, 9)) return Column(14, static_cast<int>(34001 + c));
            // Columns 10 to 13 are 8001 to 8004. Column 14, which 8005 and 8010 share in the
            // builder, is reported as 8010.
            if (In(c, 10, 13)) return Column(14, static_cast<int>(7991 + c));
            if (c == 14) return Column(14, 8010);
            if (c == 15) return Column(14, 34012);
            return 0;
        }
        case 4:
            if (!Is(13, 1) || !Has(14)) return 0;
            return Column(14, In(A(14), 1, 2) ? static_cast<int>(34500 + A(14)) : 0);
        default: return 0;
    }
}

int Parser::Performance() {
    if (!Has(12)) return 0;
    const std::uint32_t table = A(12);
    if (Is(11, 1)) {
        if (!Has(13) || !Is(14, 1) || !Has(15)) return 0;
        const std::uint32_t t = A(13);
        const std::uint32_t c = A(15);
        switch (table) {
            case 1: {
                // DS3: three ids a column, chosen by the table and the interval arc.
                int base = 0;
                if (In(c, 2, 12)) base = static_cast<int>(24001 + 3 * (c - 2));
                else if (In(c, 13, 16)) base = static_cast<int>(24037 + 3 * (c - 13));
                if (base == 0 || !In(t, 1, 4)) return 0;
                if (t == 2 || t == 4) return Column(15, base + 2);
                // Tables 1 and 3 hold two of the three ids, and only the interval arc at position
                // 17 separates them, so a bare column is refused. For column 3, arc 1 gives 24004
                // and any other value gives 24005; tables 2 and 4 give 24006 without looking at
                // that arc.
                if (!Has(17)) return 0;
                return Column(15, A(17) == 1 ? base : base + 1);
            }
            case 2:
                if (!In(t, 1, 2) || !In(c, 1, 7)) return 0;
                // Table 1 holds the odd ids and table 2 the even ones, so column 3 is 26005 or
                // 26006.
                return Column(15, static_cast<int>(26000 + 2 * c - (t == 1 ? 1 : 0)));
            case 3: {
                int id = 0;
                // Three ids share each column in the builder, and the first of them is returned:
                // column 8 gives 27037 for 27037 to 27039. Tables 5 and 6 reuse columns 2 to 5 for
                // another id range, so the table has to be tested before the column.
                if (In(t, 1, 4)) {
                    if (In(c, 2, 5)) id = static_cast<int>(27001 + 3 * (c - 2));
                    else if (c == 6) id = 27016;
                    else if (c == 7) id = 27013;
                    else if (In(c, 8, 20)) id = static_cast<int>(27037 + 3 * (c - 8));
                } else if (In(t, 5, 6) && In(c, 2, 5)) {
                    id = static_cast<int>(27076 + 3 * (c - 2));
                }
                return Column(15, id);
            }
            case 4: {
                int id = 0;
                if (In(t, 1, 2)) {
                    // The near-end tables hold every column 1 to 17 as its item.
                    if (In(c, 1, 17)) id = static_cast<int>(25000 + c);
                } else if (In(t, 3, 4)) {
                    // The far-end tables skip the section items, which gives two different
                    // offsets: column 6 is 25010 and column 7 is 25012.
                    if (c == 1) id = 25001;
                    else if (In(c, 2, 6)) id = static_cast<int>(25004 + c);
                    else if (In(c, 7, 12)) id = static_cast<int>(25005 + c);
                }
                return Column(15, id);
            }
            default: return 0;
        }
    }
    if (!Is(11, 2) || !Is(13, 1) || !Has(14)) return 0;
    const std::uint32_t c = A(14);
    switch (table) {
        case 1:
        // The same odd and even split as in the CAP tables: column 2 is 28003 in table 1 and 28004
        // in table 2.
        case 2: return Column(14, In(c, 1, 6) ? static_cast<int>(28000 + 2 * c - (table == 1 ? 1 : 0)) : 0);
        case 3: return Column(14, In(c, 1, 5) ? static_cast<int>(30000 + c) : 0);
        case 4: return Column(14, In(c, 1, 4) ? static_cast<int>(30005 + c) : 0);
        case 5: return Column(14, In(c, 1, 6) ? static_cast<int>(44000 + c) : 0);
        case 6: return Column(14, In(c, 1, 4) ? static_cast<int>(44006 + c) : 0);
        default: return 0;
    }
}

// E2.1.4: active alarms; E2.1.2: the trap tables.
int Parser::Branch2() {
    if (!Is(10, 1) || !Has(12)) return 0;
    const std::uint32_t table = A(12);
    if (Is(11, 4)) {
        switch (table) {
            // The three scalars need an instance arc, whereas the rows of table 2 are accepted
            // from the column alone.
            case 1: return Has(13) ? Column(12, 50015) : 0;
            case 3: return Has(13) ? Column(12, 50016) : 0;
            case 4: return Has(13) ? Column(12, 50017) : 0;
            case 2:
                if (!Is(13, 1) || !Has(14)) return 0;
                return Column(14, In(A(14), 1, 14) ? static_cast<int>(50000 + A(14)) : 0);
            default: return 0;
        }
    }
    if (!Is(11, 2)) return 0;
    switch (table) {
        // The table arcs are not in id order: 3 holds 6001 to 6005, 1 holds 6006 to 6010 and 2
        // holds the rest.
        case 3:
            if (!Is(13, 1) || !Has(14)) return 0;
            return Column(14, In(A(14), 1, 5) ? static_cast<int>(6000 + A(14)) : 0);
        case 1:
            if (!Is(13, 1) || !Has(14)) return 0;
            return Column(14, In(A(14), 1, 5) ? static_cast<int>(6005 + A(14)) : 0);
        case 2:
            // This scalar sits beside the row table below the same arc. Its instance must be 0,
            // and the prefix stops at position 13 so that the 0 counts as the instance.
            if (Is(13, 1) && Is(14, 0)) return Column(13, 6011);
            if (!Is(13, 2) || !Is(14, 1) || !Has(15)) return 0;
            if (In(A(15), 1, 7)) return Column(15, static_cast<int>(6011 + A(15)));
            return Column(15, A(15) == 8 ? 8010 : 0);
        default: return 0;
    }
}

}  // namespace

// Builds a new Parser for each call and keeps no other state, so calls do not affect one another.
// A null array is treated as an unknown OID.
int ParseOid(const std::uint32_t* arcs, std::size_t length, std::size_t* prefixLength) {
    int id = 0;
    std::size_t prefix = 0;
    if (arcs != nullptr) {
        Parser parser(arcs, length);
        id = parser.Run();
        prefix = id != 0 ? parser.Prefix() : 0;
    }
    // Written on failure too, as 0, so the caller never sees an old value; a caller that needs
    // only the id may pass null.
    if (prefixLength != nullptr) *prefixLength = prefix;
    return id;
}

}  // namespace k71q::node
