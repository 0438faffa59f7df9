/*
 * Pins the texts that AttributeName gives for known and unknown ids, the size of its table and the
 * way it fills a caller's buffer.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "node/AttributeName.h"

using k71q::node::AttributeName;

TEST(AttributeName, NamesAsTheNodeShowsThem) {
    // The texts must match letter for letter, spellings such as "Trasmit", "Desity" and "Nework"
    // included.
    const std::pair<int, const char*> cases[] = {
        {4003, "NMP1 IP Address"},
        {4017, "SNTP Mode"},
        {6004, "Trap Community"},
        {8016, "LCS Clock Provisioning"},
        {10020, "Egress Starvation"},
        {12018, "Trace Transmit"},
        {13007, "Signal Fail Rate"},
        {13118, "Path/HP UAS Daily Threshold"},
        {14030, "ATUC Trasmit Power Reduction"},
        {14052, "ATUC Far End 15Min Coding Violation Threshold"},
        {16030, "ATUR Max Power Spectral Desity"},
        {18005, "IDSL Nework Interworking."},
        {18543, "Near CV"},
        {18544, "Near CV"},
        {22010, "Congestion Status"},
        {24001, "CVCP"},
        {24008, "ESCP"},
        {24048, "UAS"},
        {32014, "Deletion/Creation"},
        {36009, "Loop Activate"},
        {40002, "Inband Management IP Mask"},
        {42018, "Counts Clear"},
    };
    for (const auto& [id, name] : cases) EXPECT_EQ(AttributeName(id), name) << id;
}

TEST(AttributeName, IdsWithoutNameGiveDashes) {
    // Takes in direct neighbours of named ids (4018 after 4017, 42019 after 42018) besides zero, a
    // negative id and one far too large.
    for (int id : {4001, 4018, 2001, 8001, 0, 99999, -5, 18547, 24037, 14028, 13015, 42019}) {
        EXPECT_EQ(AttributeName(id), "----") << id;
    }
}

TEST(AttributeName, TableHoldsEveryNamedIdAndFitsTheBuffer) {
    EXPECT_EQ(k71q::node::NamedAttributeCount(), 326);
    char buf[k71q::node::kAttributeNameSize];
    // The filler shows that the call writes its own terminator, since without one the comparison
    // would run on into the x's.
    std::memset(buf, 'x', sizeof buf);
    AttributeName(14052, buf, sizeof buf);
    EXPECT_STREQ(buf, "ATUC Far End 15Min Coding Violation Threshold");
    // Five bytes hold four characters and the terminator, so the name is cut to "NMP1".
    char small[5];
    AttributeName(4003, small, sizeof small);
    EXPECT_STREQ(small, "NMP1");
}
