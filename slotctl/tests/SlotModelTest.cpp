// Integer geometry, the circle colour rule and the property stream.
#include <gtest/gtest.h>

#include <vector>

#include "slotctl/PropertyStream.h"
#include "slotctl/SlotGeometry.h"

using namespace k71q::slotctl;

// The circle is centred across the width with its lower edge 4 above the bottom: width 11 and r =
// 3 give x from 5 - 3 = 2 to 5 + 3 = 8 and y from 90 to 96. The hit zone is that box grown on each
// side by the circle's left offset: 2 in the narrow slot, 43 in the wide one, so its top reaches
// 22 - 43 = -21.
TEST(SlotGeometry, CircleBoxAndHitZoneFollowTheIntegerRules)
{
    struct Case {
        WinRect bounds;
        WinRect circle;
        WinRect zone;
    };
    const Case cases[] = {
        // narrow slot: r = 2 * (11 / 4) - 1 = 3
        {{0, 0, 11, 100}, {2, 90, 8, 96}, {0, 88, 10, 98}},
        // wide slot: r = h / 4 = 9, limited to h / 4 - 2 = 7
        {{0, 0, 100, 40}, {43, 22, 57, 36}, {0, -21, 100, 79}},
        // the horizontal position counts from the control's own client area
        {{20, 0, 31, 100}, {2, 90, 8, 96}, {0, 88, 10, 98}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GetCircleRect(c.bounds), c.circle) << c.bounds.right << "x" << c.bounds.bottom;
        EXPECT_EQ(CircleHitZone(c.bounds), c.zone) << c.bounds.right << "x" << c.bounds.bottom;
    }
    // right and bottom edges are outside
    const WinRect b{0, 0, 11, 100};
    // The zone covers x 0 to 9 and y 88 to 97. These two points are its first and last pixels; the
    // next three each step just past one edge.
    EXPECT_TRUE(HitCircle(b, 0, 88));
    EXPECT_TRUE(HitCircle(b, 9, 97));
    EXPECT_FALSE(HitCircle(b, 10, 90));
    EXPECT_FALSE(HitCircle(b, 5, 98));
    EXPECT_FALSE(HitCircle(b, 5, 87));
    // nothing is inside the empty bounds of a control never drawn
    EXPECT_FALSE(PtInRect(WinRect{}, 0, 0));
}

// The rank is red, orange, yellow, green, black, and the position in the list does not matter: red
// wins even as the last entry. A colour outside the known set is skipped, and a list with no
// ranked colour gives white.
TEST(SlotGeometry, SummaryColourRanksKnownColoursInScanOrder)
{
    struct Case {
        std::vector<uint32_t> ports;
        uint32_t expected;
    };
    const Case cases[] = {
        {{}, kColorWhite},
        {{kColorWhite, kColorWhite}, kColorWhite},
        {{kColorOrange, kColorYellow, kColorGreen, kColorBlack}, kColorOrange},
        {{kColorBlack, kColorGreen, kColorYellow}, kColorYellow},
        {{kColorYellow, kColorGreen}, kColorYellow},
        {{kColorGreen, kColorBlack}, kColorGreen},
        {{kColorBlack, 0x808080}, kColorBlack},
        {{0x808080, 0xC0C0C0}, kColorWhite},
        {{kColorGreen, kColorOrange, kColorYellow, kColorRed}, kColorRed},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SummaryColor(c.ports), c.expected) << "ports: " << c.ports.size();
}

TEST(SlotGeometry, PickerRowsAndSize)
{
    EXPECT_EQ(PickerWidth(false), kPickerTemplateWidth / 2);
    EXPECT_EQ(PickerWidth(true), kPickerTemplateWidth);
    EXPECT_EQ(PickerHeight(10), 10 * kPickerTemplateHeight / 8 + 2);

    // 162 high, shrunk to 158: s = 15; row 2 at y = 45 - 7 = 38
    const WinRect client{0, 0, 60, 162};
    // A row is 10 high around its centre, so 38 gives 33 to 43. With true it runs to the client's
    // right edge at 60, with false it is a square from 3 to 13.
    EXPECT_EQ(GetPortRect(client, 10, 2, true), (WinRect{3, 33, 60, 43}));
    EXPECT_EQ(GetPortRect(client, 10, 2, false), (WinRect{3, 33, 13, 43}));
    EXPECT_EQ(GetPortRect(client, 10, 0, false), (WinRect{3, 3, 13, 13}));
    // no ports: no division by zero
    EXPECT_EQ(GetPortRect(client, 0, 0, true), (WinRect{3, -5, 60, 5}));
}

namespace {

SlotProperties Sample()
{
    SlotProperties p;
    p.caption = "LC 12";
    p.backColor = 0x00FF00;
    p.foreColor = 0x646464;
    p.font = StreamFont{"DejaVu Sans", 80, 700, true, false, true};
    p.numPorts = 4;
    p.vertical = false;
    return p;
}

}  // namespace

TEST(PropertyStream, RoundTripAndAnotherVersion)
{
    const SlotProperties p = Sample();
    SlotProperties back;
    std::string error;
    ASSERT_TRUE(ReadSlotProperties(WriteSlotProperties(p), back, error)) << error;
    EXPECT_EQ(back, p);

    // A stream of version 2.0: stock properties kept, NumPorts 0 and Vertical TRUE.
    SlotProperties other = p;
    other.version = 0x20000;
    // back still holds 4 ports and a false vertical from the first read, so the checks below also
    // prove that the reader resets both fields.
    ASSERT_TRUE(ReadSlotProperties(WriteSlotProperties(other), back, error)) << error;
    EXPECT_EQ(back.caption, "LC 12");
    EXPECT_EQ(back.foreColor, 0x646464u);
    EXPECT_EQ(back.numPorts, 0);
    EXPECT_TRUE(back.vertical);
}

TEST(PropertyStream, MalformedStreamsAreRefusedAndLeaveTheResultAlone)
{
    const std::vector<uint8_t> good = WriteSlotProperties(Sample());
    std::vector<std::vector<uint8_t>> bad;
    bad.push_back({});
    bad.push_back({0x00, 0x00, 0x01});
    // The cut at 4 leaves nothing of the caption length, the cut at 8 leaves the length without
    // its text, and the last one lacks a single byte.
    for (size_t cut : {size_t{4}, size_t{8}, good.size() - 1})
        bad.emplace_back(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut));
    std::vector<uint8_t> trailing = good;
    trailing.push_back(0);
    bad.push_back(trailing);
    std::vector<uint8_t> hugeCaption = good;
    // The length is little-endian in bytes 4 to 7, so changing its top byte turns 5 into a length
    // far beyond the bytes that follow.
    hugeCaption[7] = 0x7F;  // caption length 0x7F000005
    bad.push_back(hugeCaption);
    std::vector<uint8_t> badFlag = good;
    badFlag.at(good.size() - 9) = 2;  // the italic flag must be 0 or 1
    bad.push_back(badFlag);

    for (size_t i = 0; i < bad.size(); ++i) {
        SlotProperties out;
        // A marker that shows whether a refused stream had already written part of its values into
        // the result.
        out.caption = "untouched";
        std::string error;
        EXPECT_FALSE(ReadSlotProperties(bad[i], out, error)) << "case " << i;
        EXPECT_FALSE(error.empty()) << "case " << i;
        EXPECT_EQ(out.caption, "untouched") << "case " << i;
    }
}
