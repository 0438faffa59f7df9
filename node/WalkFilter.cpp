/*
 * Decides from the arcs of an OID whether a variable is kept, and where a walk may resume after a
 * dropped one. Run looks at arcs 7 and 10 and passes the OID to Group1, Port or Group2, which
 * choose the arc that holds the column and its list of ranges. Columns and Skip turn a match into
 * a drop with a resume OID, while a plain false is a drop without one. An OID that ends before the
 * arc a rule looks at first is kept.
 */
#include "node/WalkFilter.h"

#include <initializer_list>

namespace k71q::node {
namespace {

// A column rule: columns [from, to] skip to `to`-column `target`.
struct Range {
    uint32_t from;
    uint32_t to;
    uint32_t target;
};

class Filter {
public:
    Filter(const uint32_t* arcs, size_t length, std::vector<uint32_t>* skipTo)
        : arcs_(arcs), length_(length), skipTo_(skipTo) {}

    bool Has(size_t n) const { return n >= 1 && n <= length_; }
    // Arc n, counted from 1; only valid when Has(n).
    uint32_t A(size_t n) const { return arcs_[n - 1]; }

    // Drop, resuming at v in arc n.
    bool Skip(uint32_t v, size_t n) {
        if (skipTo_ != nullptr) {
            if (length_ < n) {
                skipTo_->assign(arcs_, arcs_ + length_);
            } else {
                skipTo_->assign(arcs_, arcs_ + (n - 1));
                skipTo_->push_back(v);
            }
        }
        return false;
    }

    // The column at arc n against a list of ranges; unlisted columns stay.
    bool Columns(size_t n, std::initializer_list<Range> ranges) {
        if (!Has(n)) return true;
        const uint32_t column = A(n);
        // Both ends of a range are included. In the lists below the target is to + 1, so a new
        // range must keep that for the walk to move forward.
        for (const Range& r : ranges)
            if (column >= r.from && column <= r.to) return Skip(r.target, n);
        return true;
    }

    bool Run();

private:
    bool Group1();
    bool Port();
    bool Group2();

    const uint32_t* arcs_;
    size_t length_;
    std::vector<uint32_t>* skipTo_;
};

bool Filter::Run() {
    if (!Has(7)) return true;
    if (A(7) != 1713) return !(Has(8) && A(8) == 6);
    if (!Has(10)) return true;
    if (A(10) == 1) return Group1();
    if (A(10) == 2) return Group2();
    return true;
}

bool Filter::Group1() {
    if (!Has(11)) return true;
    switch (A(11)) {
    case 1: return Columns(12, {{9, 11, 12}, {13, 13, 14}, {16, 18, 19}});
    case 2: {
        if (!Has(14)) return true;
        const uint32_t c = A(14);
        // These two columns go just at a single instance 0, and then without a place to resume.
        if (c == 8 || c == 9) return !(length_ == 15 && A(15) == 0);
        return Columns(14, {{1, 7, 8}, {10, 10, 11}});
    }
    case 3: return Columns(14, {{1, 5, 6}, {7, 11, 12}, {13, 13, 14}, {15, 31, 32}, {35, 35, 36}});
    case 4: return Port();
    case 5: return Columns(15, {{1, 2, 3}, {9, 12, 13}});
    case 6:
        if (!Has(13)) return true;
        switch (A(13)) {
        case 1:
        case 3: return false;
        case 2: return Columns(15, {{1, 1, 2}, {9, 11, 12}, {13, 13, 14}});
        case 4: return Skip(5, 13);
        default: return true;
        }
    // Column 1 resumes at 2, which the next range drops as well, so a second jump leads to 4.
    case 7: return Columns(15, {{1, 1, 2}, {2, 3, 4}, {6, 11, 12}, {13, 13, 14}});
    case 10:
    case 11: return Columns(14, {{1, 1, 2}, {4, 4, 5}});
    case 12:
        // Queue table 1 is E1.12.1.1.col; table 2 keeps every column.
        if (Has(12) && A(12) == 1) return Columns(14, {{1, 2, 3}, {11, 11, 12}});
        return true;
    default: return true;
    }
}

bool Filter::Port() {
    if (!Has(12)) return true;
    if (A(12) == 1) return Columns(15, {{1, 6, 7}, {8, 8, 9}});
    if (A(12) != 2) return Columns(15, {{1, 2, 3}, {9, 12, 13}});
    if (!Has(13)) return true;
    switch (A(13)) {
    case 5:
        // This test must stay ahead of the one on arc 15: with 2 in arc 16 these ranges apply
        // whatever arc 15 holds.
        if (Has(16) && A(16) == 2) return Columns(18, {{1, 1, 2}, {6, 6, 7}});
        if (!Has(15)) return true;
        switch (A(15)) {
        case 1:
        case 5: return Columns(18, {{22, 24, 25}, {27, 27, 28}});
        case 2: return Skip(13, 18);
        case 3: return Skip(18, 18);
        case 4: return Skip(35, 18);
        case 6:
        case 7: return Skip(11, 18);
        case 8: return Skip(15, 18);
        default: return true;
        }
    case 6:
        if (!Has(14)) return true;
        if (A(14) == 1) return Columns(16, {{9, 9, 10}, {12, 13, 14}, {15, 15, 16}});
        if (A(14) == 3) return Columns(17, {{5, 5, 6}});
        return true;
    case 1:
        return Columns(16, {{10, 10, 11}, {12, 19, 20}, {21, 21, 22}, {23, 30, 31}, {32, 34, 35},
                            {38, 39, 40}, {41, 42, 43}, {45, 45, 46}, {49, 49, 50}});
    case 2:
        return Columns(16, {{3, 3, 4}, {8, 11, 12}, {14, 14, 15}, {19, 22, 23}, {25, 25, 26},
                            {33, 35, 36}, {40, 40, 41}});
    case 3: return Columns(16, {{3, 3, 4}});
    case 4: return Columns(16, {{3, 3, 4}, {11, 11, 12}});
    default: return true;
    }
}

bool Filter::Group2() {
    if (!Has(13)) return true;
    switch (A(13)) {
    case 1: return Columns(15, {{1, 2, 3}});
    case 2:
        // Column 0 lies in no range, so Columns would keep it.
        if (Has(15) && A(15) == 0) return false;
        return Columns(15, {{1, 1, 2}});
    case 3: return Columns(15, {{1, 1, 2}});
    case 4: return Skip(15, 15);
    default: return true;
    }
}

}  // namespace

bool WalkFilter(const uint32_t* arcs, size_t length, std::vector<uint32_t>* skipTo) {
    // Cleared first, so that a kept variable never leaves the OID of an earlier call behind.
    if (skipTo != nullptr) skipTo->clear();
    if (arcs == nullptr) return true;
    return Filter(arcs, length, skipTo).Run();
}

}  // namespace k71q::node
