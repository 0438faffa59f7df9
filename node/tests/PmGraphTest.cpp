// The PM graph's arithmetic without a display: plot rectangle, scale,
// segments, readouts and the series of each PM type.
#include <gtest/gtest.h>

#include "node/NodeTypes.h"
#include "node/PmGraph.h"

namespace k71q::node::testing {
namespace {

// Feeds fixed numbers to the PM graph's free functions and compares exact pixels, limits, joins
// and texts, so a change in rounding or in the treatment of invalid records fails at once. A
// client rectangle gives the plot area, values and statuses give the scale, and all of these
// together give the segments. Values and statuses are parallel arrays counted from 0, while
// segments name records from 1, so index 4 is record 5. Status 1 marks a valid record.
PmRecordValues All(std::uint32_t v) {
    PmRecordValues a;
    a.fill(v);
    return a;
}

// The client is left, top, width, height. Half the width is cut to a multiple of 11 and half the
// height to a multiple of 9: 600 gives 300, then 297; 400 gives 200, then 198. Half of the spare
// width goes to the left (303 / 2 = 151) and a third of the spare height to the top (202 / 3 =
// 67).
TEST(PmGraphArithmetic, PlotRectangleAndLegend) {
    const PmPlotArea a = PmGraphPlotArea({0, 0, 600, 400});
    EXPECT_EQ(a.plot.left, 151);
    EXPECT_EQ(a.plot.top, 67);
    EXPECT_EQ(a.plot.width, 297);
    EXPECT_EQ(a.plot.height, 198);
    // Steps lose their fraction: 297 / 10 gives 29, so ten steps cover only 290 of the 297 pixels.
    EXPECT_EQ(a.stepX, 29);
    EXPECT_EQ(a.stepY, 22);
    // An offset client and sizes that are already multiples.
    const PmPlotArea b = PmGraphPlotArea({10, 20, 44, 36});
    EXPECT_EQ(b.plot.width, 22);
    EXPECT_EQ(b.plot.height, 18);
    EXPECT_EQ(b.plot.left, 10 + 11);
    EXPECT_EQ(b.plot.top, 20 + 6);
    // floor(19.5 i): series 2 at 19, series 3 at 39.
    EXPECT_EQ(PmLegendEllipse(0).top, 17);
    // The argument counts from 0: 17 + 19 = 36, then 17 + 39 = 56. A fixed step of 19 would put
    // the third ellipse at 55.
    EXPECT_EQ(PmLegendEllipse(1).top, 36);
    EXPECT_EQ(PmLegendEllipse(2).top, 56);
    EXPECT_EQ(PmLegendEllipse(0).left, 5);
    EXPECT_EQ(PmLegendEllipse(0).width, 10);
}

// When the counted values differ, min drops by d, a twentieth of their spread, but only if d is
// below min; max stays. When they are all equal, max rises by 5 and min drops by 5, the latter
// only if min is above 5.
TEST(PmGraphArithmetic, Scale) {
    struct Case {
        const char* name;
        PmRecordValues values, status;
        bool graphInvalid;
        bool any;
        std::int64_t min, max;
    };
    PmRecordValues spread = All(100);
    spread[1] = 100, spread[5] = 300;  // d = 10
    PmRecordValues withInvalid = All(7);
    // If this record counts, d is 993 / 20 = 49 and min stays 7. If it is skipped, the remaining
    // sevens are equal and give 2 to 12.
    withInvalid[4] = 1000;
    PmRecordValues invalidStatus = All(1);
    invalidStatus[4] = 0;
    PmRecordValues big = All(4000000000u);
    // The spread of 294967295 gives d = 14748364. Both values exceed a signed 32-bit integer, so
    // narrowing them to one would spoil the limits.
    big[13] = 4294967295u;
    PmRecordValues low = All(3);
    PmRecordValues firstIgnored = All(7);
    firstIgnored[0] = 1000000;  // record 1 never counts
    const std::vector<Case> cases = {
        {"all seven", All(7), All(1), false, true, 2, 12},
        {"spread", spread, All(1), false, true, 90, 300},
        {"invalid skipped", withInvalid, invalidStatus, false, true, 2, 12},
        {"invalid counted", withInvalid, invalidStatus, true, true, 7, 1000},  // d 49 is not below min
        {"unsigned, 64-bit", big, All(1), false, true, 4000000000 - 14748364, 4294967295},
        {"min not above five", low, All(1), false, true, 3, 8},
        {"record 1 left out", firstIgnored, All(1), false, true, 2, 12},
        {"nothing valid", All(7), All(0), false, false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PmScale s = PmGraphScale(c.values, c.status, c.graphInvalid);
        EXPECT_EQ(s.any, c.any);
        if (!c.any) continue;
        EXPECT_EQ(s.min, c.min);
        EXPECT_EQ(s.max, c.max);
        EXPECT_EQ(s.range, c.max - c.min);
    }
}

// The curve runs over records 2 to 12; records 1, 13 and 14 take no part in a join.
TEST(PmGraphArithmetic, SegmentsSkipOrDashInvalidRecords) {
    const PmPlotArea area = PmGraphPlotArea({0, 0, 600, 400});
    PmRecordValues status = All(1);
    status[4] = status[5] = 0;  // records 5 and 6
    const PmRecordValues values = All(7);

    const auto skipped = PmGraphSegments(area, PmGraphScale(values, status, false), values, status, false);
    std::vector<std::pair<int, int>> joins;
    for (const auto& s : skipped) {
        joins.emplace_back(s.from, s.to);
        EXPECT_FALSE(s.dashed);
    }
    // Record 4 joins straight to 7: one join replaces three, which leaves eight of the usual ten.
    EXPECT_EQ(joins, (std::vector<std::pair<int, int>>{{2, 3}, {3, 4}, {4, 7}, {7, 8}, {8, 9}, {9, 10}, {10, 11},
                                                       {11, 12}}));

    const auto dashed = PmGraphSegments(area, PmGraphScale(values, status, true), values, status, true);
    ASSERT_EQ(dashed.size(), 10u);
    for (const auto& s : dashed) {
        EXPECT_EQ(s.to, s.from + 1);
        // The record a segment ends at decides its style: 4 to 5 and 5 to 6 are dashed, while 6 to
        // 7 is solid although it starts at an invalid record.
        EXPECT_EQ(s.dashed, s.to == 5 || s.to == 6) << s.to;
    }

    // Every value 7: a flat line at y 166 from bin 2 to bin 12.
    const auto flat = PmGraphSegments(area, PmGraphScale(values, All(1), false), values, All(1), false);
    // front() and back() are undefined on an empty vector, so the count must hold first. The
    // limits are 2 and 12, which puts 7 halfway down: 67 + 198 / 2 = 166.
    ASSERT_EQ(flat.size(), 10u);
    EXPECT_EQ(flat.front().x1, 151);
    EXPECT_EQ(flat.back().x2, 151 + 290);
    for (const auto& s : flat) EXPECT_EQ(s.y1, 166);

    // Nothing counts: no curve.
    EXPECT_TRUE(PmGraphSegments(area, PmGraphScale(values, All(0), false), values, All(0), false).empty());
}

// Status 1 alone gives the bare number; both 0 and 2 add the prefix. 3000000000 would turn
// negative if it were printed as a signed 32-bit integer.
TEST(PmGraphArithmetic, Readouts) {
    EXPECT_EQ(PmReadout(42, 1), "42");
    EXPECT_EQ(PmReadout(3000000000u, 1), "3000000000");
    EXPECT_EQ(PmReadout(7, 0), "Invalid-7");
    EXPECT_EQ(PmReadout(0, 2), "Invalid-0");
}

// The PM type alone does not choose the series: kPmSdsl yields SDSL, DMT4, IDSL, DS1 and IMUX
// tables depending on the owner, and the end can shorten them, as SDSL shows with 5 series near
// and 2 far.
TEST(PmGraphArithmetic, SeriesByTypeAndEnd) {
    struct Case {
        int type;
        PmOwnerFacts owner;
        int far;
        const char* title;
        std::size_t count;
        const char* last;
    };
    PmOwnerFacts ds3{kCardDs3t, kPortKindTrunk};
    PmOwnerFacts e3{kCardE3l, kPortKindMla};
    PmOwnerFacts oc3{kCardOc3t, kPortKindTrunk};
    PmOwnerFacts stm = oc3;
    stm.stmNode = true;
    PmOwnerFacts sdsl{kCardSdsl, kPortKindLine};
    PmOwnerFacts dmt4{kCardDmt4, kPortKindLine};
    PmOwnerFacts idsl{kCardIdsl, kPortKindLine};
    PmOwnerFacts ds1{kCardMlat1, kPortKindMla, true, false, true};
    PmOwnerFacts imux{kCardMlat1, kPortKindMla, true, true, false};
    PmOwnerFacts mla{kCardMla, kPortKindMla};
    const std::vector<Case> cases = {
        {kPmDs3, ds3, 0, "DS3 Physical PM Graph", 11, "ES-L"},
        {kPmE3, e3, 0, "E3 Physical PM Graph", 14, "UAS-L"},
        {kPmOc3, oc3, 0, "OC3 Physical PM Graph", 12, "SEFS-S/RS"},
        {kPmOc3, stm, 1, "STM Physical PM Graph", 10, "UAS-L/MS"},
        {kPmSdsl, sdsl, 0, "SDSL Physical PM Graph", 5, "CV"},
        {kPmSdsl, sdsl, 1, "SDSL Physical PM Graph", 2, "CV"},
        {kPmSdsl, dmt4, 0, "DMT4 Physical PM Graph", 8, "CV"},
        {kPmSdsl, idsl, 0, "IDSL Physical PM Graph", 4, "CV"},
        {kPmSdsl, ds1, 0, "DS1 Physical PM Graph", 14, "ESPLCP-P"},
        {kPmSdsl, imux, 0, "DS1 IMUX Physical PM Graph", 4, "ESPLCP-P"},
        {kPmAtm, mla, 0, "ATM PM Graph", 4, "OCD"},
        {kPmAtm, sdsl, 0, "ATM PM Graph", 3, "HEC"},
        {kPmAtm, idsl, 0, "ATM PM Graph", 3, "PDU Errs"},
        {kPmCap, {kCardCap2, kPortKindLine}, 0, "CAP Physical PM Graph", 5, "LOF Ret"},
        {kPmQueueCongestion, mla, 0, "Queue Congestion PM Graph", 2, "Min"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        const PmSeriesTable s = PmGraphSeries(c.type, c.owner, c.far);
        EXPECT_EQ(s.title, c.title);
        // A series is found by its position in all three lists, so their lengths must agree.
        ASSERT_EQ(s.names.size(), c.count);
        EXPECT_EQ(s.attributes.size(), c.count);
        EXPECT_EQ(s.dayAttributes.size(), c.count);
        EXPECT_EQ(s.names.back(), c.last);
    }
    const PmSeriesTable far = PmGraphSeries(kPmSdsl, sdsl, 1);
    EXPECT_EQ(far.names, (std::vector<std::string>{"ES", "CV"}));
    EXPECT_EQ(far.attributes, (std::vector<std::uint32_t>{27076, 27079}));
    EXPECT_EQ(far.status, 27082u);
    const PmSeriesTable atm = PmGraphSeries(kPmAtm, mla, 0);
    EXPECT_EQ(atm.dayAttributes, (std::vector<std::uint32_t>{28004, 28006, 28008, 28010}));
    EXPECT_EQ(atm.dayStatus, 28012u);
    EXPECT_FALSE(atm.nearFar);
    EXPECT_TRUE(PmGraphSeries(kPmDs3, ds3, 0).nearFar);
    EXPECT_EQ(PmQueueDescription(1, 2), "Data for Ingress, Low Priority Queue");
    EXPECT_EQ(PmQueueDescription(3, 1), "Data for Egress, High Priority Queue");
}

}  // namespace
}  // namespace k71q::node::testing
