#pragma once
// The PM graph's arithmetic and tables, apart from any drawing: the plot
// rectangle, the scale, the curve's segments, the series of each PM type
// and the readouts. Colours are Windows colour values (0x00BBGGRR).
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace k71q::node {

inline constexpr int kPmGraphRecords = 14;
inline constexpr int kPmGraphMaxSeries = 14;
inline constexpr std::uint32_t kPmRecordValid = 1;
// The status of a record that could not be created.
inline constexpr std::uint32_t kPmRecordMissing = 2;

constexpr std::uint32_t PmRgb(std::uint32_t r, std::uint32_t g, std::uint32_t b) { return r | (g << 8) | (b << 16); }

inline constexpr std::array<std::uint32_t, kPmGraphMaxSeries> kPmSeriesColours{
    PmRgb(0, 0, 200),     PmRgb(200, 0, 0),     PmRgb(0, 175, 0),     PmRgb(128, 0, 128), PmRgb(0, 150, 150),
    PmRgb(200, 50, 250),  PmRgb(255, 125, 65),  PmRgb(255, 255, 255), PmRgb(255, 255, 0), PmRgb(20, 255, 255),
    PmRgb(255, 0, 255),   PmRgb(0, 255, 125),   PmRgb(125, 0, 255),   PmRgb(0, 0, 0)};

struct PmRect {
    int left = 0, top = 0, width = 0, height = 0;
};

// The plot rectangle and its grid steps inside the client rectangle.
struct PmPlotArea {
    PmRect plot;
    int stepX = 0;
    int stepY = 0;
};
PmPlotArea PmGraphPlotArea(const PmRect& client);

// The legend ellipse of series index i (0-based).
PmRect PmLegendEllipse(int index);

using PmRecordValues = std::array<std::uint32_t, kPmGraphRecords>;

// The vertical scale over records 2-14; `any` is false when no record counts.
struct PmScale {
    bool any = false;
    std::int64_t min = 0;
    std::int64_t max = 0;
    std::int64_t range = 0;
};
PmScale PmGraphScale(const PmRecordValues& values, const PmRecordValues& status, bool graphInvalid);

// One line of a curve from record `from` to record `to` (1-based).
struct PmSegment {
    int from = 0, to = 0;
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    bool dashed = false;
};
// The curve over records 2-12; empty when the scale has no records.
std::vector<PmSegment> PmGraphSegments(const PmPlotArea& area, const PmScale& scale, const PmRecordValues& values,
                                       const PmRecordValues& status, bool graphInvalid);

// A readout: the value, or "Invalid-" and the value when its status is not 1.
std::string PmReadout(std::uint32_t value, std::uint32_t status);

// What the graph shows for one PM type and end.
struct PmSeriesTable {
    std::string title;
    std::vector<std::string> names;
    std::vector<std::uint32_t> attributes;     // records 1-12
    std::vector<std::uint32_t> dayAttributes;  // records 13 and 14
    std::uint32_t status = 0;
    std::uint32_t dayStatus = 0;
    bool nearFar = false;
};

// The owner's facts that pick the series.
struct PmOwnerFacts {
    int cardType = 0;
    int portKind = 0;
    bool t1e1Port = false;
    bool imuxPort = false;
    bool ds1OrE1Port = false;
    bool stmNode = false;
};
PmSeriesTable PmGraphSeries(int pmType, const PmOwnerFacts& owner, int far);

// The queue description: "Data for Ingress, Low Priority Queue".
std::string PmQueueDescription(int priority, int direction);

}  // namespace k71q::node
