// OID parser and walk filter: the pure functions that templates and backups share.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "node/OidBuilder.h"
#include "node/OidParser.h"
#include "node/ValueLine.h"
#include "node/WalkFilter.h"

namespace k71q::node {
namespace {

using Arcs = std::vector<std::uint32_t>;

// Lets a case write E1 or E2 for a long common prefix. Only the first occurrence of each is
// replaced, and empty parts are skipped, so a leading dot does no harm.
Arcs Parse(std::string dotted) {
    for (const char* e : {"E1", "E2"}) {
        auto at = dotted.find(e);
        if (at != std::string::npos) dotted.replace(at, 2, e[1] == '1' ? "1.3.6.1.4.1.1713.1.1.1" : "1.3.6.1.4.1.1713.1.1.2");
    }
    Arcs arcs;
    std::stringstream in(dotted);
    std::string part;
    while (std::getline(in, part, '.'))
        if (!part.empty()) arcs.push_back(static_cast<std::uint32_t>(std::stoul(part)));
    return arcs;
}

// Gives no leading dot, and an empty list gives an empty string, which the walk filter test uses
// to mean no continuation.
std::string Dotted(const Arcs& arcs) {
    std::string out;
    for (std::size_t i = 0; i < arcs.size(); ++i) out.append(i ? "." : "").append(std::to_string(arcs[i]));
    return out;
}

int ParseText(const std::string& oid) {
    Arcs arcs = Parse(oid);
    return ParseOid(arcs.data(), arcs.size());
}

TEST(OidParser, NamedCases) {
    // An id of 0 means that the OID names nothing: the column is unknown, the OID stops too early,
    // or it lies outside the known tree. Ids need not follow column order, as columns 34 and 33
    // give 10019 and 10020. A closing arc can decide too: the same column is 18013 with 2 at the
    // end and nothing with 9.
    const struct {
        const char* oid;
        int id;
    } cases[] = {
        {"1.3.6.1.2.1.1.5.0", 2001},
        {"1.3.6.1.2.1.1.6.0", 2002},
        {"1.3.6.1.2.1.2.2.1.1", 0},
        {"E1.3.1.1.34.2.6", 10019},
        {"E1.3.1.1.33.2.6", 10020},
        {"E1.4.2.5.1.1.1.1.85.1021", 14085},
        {"E1.4.2.5.1.5.1.1.40.1021", 16040},
        {"E1.4.2.5.1.3.1.1.12.1021", 15312},
        {"E1.4.2.5.1.1.1.1.95.1021", 0},
        {"E1.6.2.1.0", 34001},
        {"E1.6.2.3.0", 34011},
        {"E1.6.2.4.1.2.17", 34502},
        {"E1.7.1.1.1.5.211", 32005},
        {"E1.7.1.1.1.15.211", 0},
        {"E2.1.4.1.0", 50015},
        {"E2.1.4.2.1.7", 50007},
        {"E2.1.2.2.2.1.8.4", 8010},
        // shared OIDs: one of their ids
        {"E1.5.2.1.1.13.1211.0.32", 8010},
        {"E1.6.2.2.1.14.17", 8010},
        {"E1.4.2.5.1.1.2.1.3.1021.2", 18013},
        {"E1.4.2.5.1.1.2.1.1.1021.2", 0},
        {"E1.4.2.5.1.1.2.1.3.1021.9", 0},
        {"E1.9.1.2.1.1.1.1021", 26001},
        {"E1.9.1.2.1.1.2.1021", 26003},
        {"E1.9.1.1.1.1.2.1211.1", 24001},
        {"E1.9.1.1.3.1.2.1211.5", 24002},
        {"E1.9.1.1.2.1.2.1211.1", 24003},
        {"E1.9.1.3.2.1.6.1021.1", 27016},
        {"E1.9.1.3.4.1.7.1021.1", 27013},
        {"E1.9.1.3.1.1.9.1021.1", 27040},
        {"E1.9.1.3.5.1.5.1021.1", 27085},
        // outside the builder's tree
        {"E1.8.1.1.1.0", 0},
        {"1.3.6.1.4.1.1713.1.1.3.1", 0},
        {"E2.1.4", 0},
        {"E1.2.1.1", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseText(c.oid), c.id) << c.oid;
}

TEST(OidParser, PortValue18530ComesBackAsCapPerformance) {
    OidArcs arcs{};
    // Different ids can build the same OID, and the parser has to settle on one of them. A round
    // trip from 18530 therefore ends at 26001, so callers cannot count on getting back the id they
    // started with.
    int n = BuildOid(18530, arcs, 4, 2, 0, 0, 0, 0);
    EXPECT_EQ(ParseOid(arcs.data(), static_cast<std::size_t>(n)), 26001);
}

// Every id the builder produces in a group comes back, except the shared OIDs.
TEST(OidParser, InvertsTheBuilder) {
    struct Group {
        int group, i1, i2, i3, i4, i5;
    };
    // Each row is a table group with the index values that BuildOid needs for it. Groups 4, 9 and
    // 14 appear several times because their first index selects different tables.
    const Group groups[] = {
        {1, 0, 0, 0, 0, 0},     {2, 3, 0, 0, 0, 0},    {3, 2, 4, 0, 0, 0},     {4, 2, 4, 1, 0, 0},
        {4, 1, 4, 1, 0, 0},     {5, 1, 5, 0, 7, 40},   {6, 17, 0, 0, 0, 0},    {7, 1, 4, 0, 0, 0},
        {9, 2, 0, 1, 1021, 0},  {9, 2, 3, 1, 1021, 0}, {9, 3, 0, 1, 1021, 0},  {9, 4, 2, 1, 1021, 0},
        {9, 6, 0, 1, 1021, 0},  {9, 6, 3, 1, 1021, 0}, {9, 7, 1, 2, 3, 4},     {10, 1, 0, 0, 0, 0},
        {11, 1, 0, 0, 0, 0},    {12, 1021, 2, 3, 0, 0}, {13, 1, 0, 0, 0, 0},   {14, 1, 2, 3, 0, 0},
        {14, 2, 2, 3, 0, 0},    {14, 3, 2, 3, 0, 0},
    };
    // These ids build an OID that also belongs to another id, so the exact comparison below cannot
    // hold for them.
    auto shared = [](int group, int id) {
        return id == 8005 || id == 18530 || id == 18532 || (group == 15);
    };
    for (const Group& g : groups) {
        OidArcs none{};
        // The result for id 1 serves as the pattern for an id without a column in this group. A
        // later id that builds the very same arcs is skipped, which is why the loop starts at 2.
        const int noneLength = BuildOid(1, none, g.group, g.i1, g.i2, g.i3, g.i4, g.i5);
        int found = 0;
        for (int id = 2; id < 60000; ++id) {
            OidArcs arcs{};
            const int n = BuildOid(id, arcs, g.group, g.i1, g.i2, g.i3, g.i4, g.i5);
            if (n <= 0 || (n == noneLength && arcs == none) || shared(g.group, id)) continue;
            ++found;
            std::size_t prefix = 0;
            // The parser also reports how many leading arcs identify the column. That length must
            // be at least 8 and cannot exceed the length of the OID.
            ASSERT_EQ(ParseOid(arcs.data(), static_cast<std::size_t>(n), &prefix), id)
                << "group " << g.group << " i1 " << g.i1;
            EXPECT_GE(prefix, 8u);
            EXPECT_LE(prefix, static_cast<std::size_t>(n));
        }
        // Guards against a group in which each id was skipped, since the loop would then pass
        // without checking anything.
        EXPECT_GT(found, 0) << "group " << g.group;
    }
    // DS3 data: the interval code picks the table and the interval arc.
    const struct {
        int id, code, interval;
    } ds3[] = {{24001, 0, 0}, {24002, 1, 3}, {24003, 2, 1}, {24048, 5, 1}, {24037, 3, 0}, {24038, 4, 2}};
    // Group 9 with first index 1 is tested apart because each id fits only its own interval code.
    // For example, 24002 is built with code 1 and interval 3, and 24003 with code 2 and interval
    // 1.
    for (const auto& c : ds3) {
        OidArcs arcs{};
        const int n = BuildOid(c.id, arcs, 9, 1, c.code, c.interval, 1211, 0);
        EXPECT_EQ(ParseOid(arcs.data(), static_cast<std::size_t>(n)), c.id) << c.id;
    }
}

TEST(OidParser, ShortAndEmptyOidsNameNothing) {
    // A null pointer must be refused before the length is used.
    EXPECT_EQ(ParseOid(nullptr, 5), 0);
    Arcs full = Parse("E1.3.1.1.34.2.6");
    // The full OID has 16 arcs, 10 from the prefix and 6 after it. The column arc 34 is the 14th,
    // so lengths 0 to 13 all stop before it and must give 0.
    for (std::size_t n = 0; n < 14; ++n) EXPECT_EQ(ParseOid(full.data(), n), 0) << n;
}

struct FilterCase {
    const char* oid;
    bool keep;
    const char* next;  // "" = skipped without continuation
};

TEST(WalkFilter, TemplateRules) {
    // A skipped OID may name the place where the walk should go on, which saves asking for rows
    // that would be dropped anyway. For example, columns 1 and 2 of the first queue table both
    // continue at column 3, and column 11 continues at 12.
    const FilterCase cases[] = {
        {"E1.1.9.0", false, "E1.1.12"},
        {"E1.1.12.0", true, ""},
        {"E1.2.1.1.8.0", false, ""},
        {"E1.2.1.1.8.3", true, ""},
        {"E1.4.2.1.1.1.12.1211", false, "E1.4.2.1.1.1.20"},
        {"E1.4.2.1.1.1.20.1211", true, ""},
        {"E1.4.2.5.1.3.1.1.4.1021", false, "E1.4.2.5.1.3.1.1.18"},
        {"E1.6.2.2.1.1.17", false, "E1.6.2.2.1.2"},
        {"E1.6.2.2.1.13.17", false, "E1.6.2.2.1.14"},
        // the queue tables: E1.12.1.1.col and E1.12.2.1.col
        {"E1.12.1.1.1.1021.2.3", false, "E1.12.1.1.3"},
        {"E1.12.1.1.2.1021.2.3", false, "E1.12.1.1.3"},
        {"E1.12.1.1.3.1021.2.3", true, ""},
        {"E1.12.1.1.11.1021.2.3", false, "E1.12.1.1.12"},
        {"E1.12.2.1.1.1021.2.3", true, ""},
        {"E1.9.1.2.1.1.1.1021", true, ""},
        {"E2.1.4.4.0", false, "E2.1.4.4.0"},
        {"E2.1.2.2.1.0", false, ""},
        {"1.3.6.1.2.1.1.6.0", false, ""},
        {"1.3.6.1.2.1.1.5.0", true, ""},
    };
    for (const FilterCase& c : cases) {
        Arcs oid = Parse(c.oid);
        // Starts with leftover arcs so that the test notices if the filter does not clear the list
        // when it keeps the OID or has no continuation.
        Arcs next{9, 9};
        EXPECT_EQ(WalkFilter(oid.data(), oid.size(), &next), c.keep) << c.oid;
        EXPECT_EQ(Dotted(next), c.keep || !*c.next ? "" : Dotted(Parse(c.next))) << c.oid;
        // The continuation is optional, and leaving it out must not change the decision.
        EXPECT_EQ(WalkFilter(oid.data(), oid.size()), c.keep) << c.oid;
    }
}

TEST(ValueLine, TypesAndUnknown) {
    Arcs oid = Parse("1.3.6");
    EXPECT_EQ(FormatValueLine(oid.data(), oid.size(), kLineInteger, -5, {}, true), ".1.3.6 int -5");
    // The value is larger than a signed 32-bit integer can hold, so it has to pass through as a
    // 64-bit number without turning negative.
    EXPECT_EQ(FormatValueLine(oid.data(), oid.size(), kLineGauge, 4000000000LL, {}, true), ".1.3.6 gauge 4000000000");
    // The number before the text is its length in bytes, 3 here, so text with blanks in it can be
    // read back.
    EXPECT_EQ(FormatValueLine(oid.data(), oid.size(), kLineOctets, 0, "a b", true), ".1.3.6 str 3 a b");
    // The length 4 is given explicitly because the second byte is zero and would otherwise end the
    // string. The last byte must print as 255, not as a negative number.
    EXPECT_EQ(FormatValueLine(oid.data(), oid.size(), kLineIpAddress, 0, std::string("\x0a\x00\x01\xff", 4), true),
              ".1.3.6 address 10.0.1.255");
    // A type that is not known keeps the OID but drops the value 7, and the blank after the word
    // stays. With false as last argument the line is just the OID.
    EXPECT_EQ(FormatValueLine(oid.data(), oid.size(), 0x41, 7, {}, true), ".1.3.6 unknown ");
    EXPECT_EQ(FormatValueLine(oid.data(), oid.size(), 0x41, 7, {}, false), ".1.3.6");
}

}  // namespace
}  // namespace k71q::node
