/*
 * Turns a PM type and its record values into what a graph shows: a title, named series, a scale,
 * line segments and text. PmGraphSeries picks the attribute ids; the values of one series then go
 * through PmGraphScale, and PmGraphSegments places them in the rectangle from PmGraphPlotArea.
 * Scale and segments must get the same values, statuses and graphInvalid flag, or points can land
 * outside the plot. Records count from 1 and arrays from 0, so record r sits at index r - 1.
 */
#include "node/PmGraph.h"

#include <algorithm>
#include <charconv>

#include "node/NodeTypes.h"

namespace k71q::node {

PmPlotArea PmGraphPlotArea(const PmRect& client) {
    PmPlotArea area;
    const int w = std::max(0, client.width / 2);
    const int h = std::max(0, client.height / 2);
    // The width is cut to a multiple of 11, the height to a multiple of 9. A client of 500 by 400
    // gives 250 and 200, then 242 and 198.
    area.plot.width = w - w % 11;
    area.plot.height = h - h % 9;
    // Centred across, but only a third of the spare height goes above the plot: for 500 by 400 the
    // offsets are 129 and 67.
    area.plot.left = client.left + (client.width - area.plot.width) / 2;
    area.plot.top = client.top + (client.height - area.plot.height) / 3;
    // Records 2 to 12 span ten steps. The division drops the remainder, so a width of 242 gives
    // steps of 24 and the last record lies at 240.
    area.stepX = area.plot.width / 10;
    area.stepY = area.plot.height / 9;
    return area;
}

PmRect PmLegendEllipse(int index) {
    // floor(19.5 i) in integers.
    const int y = index * 39 / 2 + 17;
    // Rows are alternately 19 and 20 pixels apart: indexes 0 to 3 give 17, 36, 56 and 75.
    return {5, y, 10, 10};
}

namespace {
bool Counts(std::uint32_t status, bool graphInvalid) { return graphInvalid || status == kPmRecordValid; }
}  // namespace

PmScale PmGraphScale(const PmRecordValues& values, const PmRecordValues& status, bool graphInvalid) {
    PmScale scale;
    // Index 0 is left out, as the curve starts at record 2. The day records at indexes 12 and 13
    // do take part.
    for (int r = 1; r < kPmGraphRecords; ++r) {
        const auto i = static_cast<std::size_t>(r);
        if (!Counts(status[i], graphInvalid)) continue;
        const std::int64_t v = values[i];
        if (!scale.any) {
            scale.min = scale.max = v;
            scale.any = true;
        } else {
            scale.min = std::min(scale.min, v);
            scale.max = std::max(scale.max, v);
        }
    }
    if (!scale.any) return scale;
    // Widens a flat curve so that the range is at least 5 and PmGraphSegments has a usable
    // divisor. Values all 40 give 35 to 45; values all 3 give 3 to 8, because the minimum drops
    // only where it stays above zero.
    if (scale.max - scale.min < 5) {
        scale.max += 5;
        if (scale.min > 5) scale.min -= 5;
    }
    // Leaves a twentieth of the spread free below the lowest value: 100 to 300 becomes 90 to 300,
    // range 210.
    const std::int64_t d = (scale.max - scale.min) / 20;
    if (scale.min > d) scale.min -= d;
    scale.range = scale.max - scale.min;
    return scale;
}

std::vector<PmSegment> PmGraphSegments(const PmPlotArea& area, const PmScale& scale, const PmRecordValues& values,
                                       const PmRecordValues& status, bool graphInvalid) {
    std::vector<PmSegment> segments;
    if (!scale.any || scale.range <= 0) return segments;
    auto x = [&](int record) { return area.plot.left + (record - 2) * area.stepX; };
    // The maximum maps to the top edge. With maximum 300, range 210 and height 198, the value 195
    // lies 105 * 198 / 210 = 99 pixels down.
    auto y = [&](int record) {
        const double v = static_cast<double>(values[static_cast<std::size_t>(record - 1)]);
        return area.plot.top + static_cast<int>((static_cast<double>(scale.max) - v) * area.plot.height /
                                                static_cast<double>(scale.range));
    };
    auto valid = [&](int record) { return status[static_cast<std::size_t>(record - 1)] == kPmRecordValid; };
    int previous = 0;
    for (int r = 2; r <= 12; ++r) {
        // A skipped record leaves previous alone, so the line bridges the gap: with record 4
        // invalid, 3 joins to 5.
        if (!graphInvalid && !valid(r)) continue;
        // The first counting record only sets the start, so a lone one draws nothing. The end
        // record alone decides the dashes, which need graphInvalid to occur.
        if (previous) segments.push_back({previous, r, x(previous), y(previous), x(r), y(r), !valid(r)});
        previous = r;
    }
    return segments;
}

std::string PmReadout(std::uint32_t value, std::uint32_t status) {
    // A 32-bit value has at most 10 digits, so the conversion cannot run out of room. to_chars
    // writes no terminator, hence the end pointer.
    char digits[16];
    auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    std::string text(digits, end);
    return status == kPmRecordValid ? text : "Invalid-" + text;
}

namespace {

struct Named {
    const char* name;
    std::uint32_t id;
};

// Appends, so a table can be built in several calls. Here the day records use the same id as the
// bins.
void Add(PmSeriesTable& series, std::initializer_list<Named> list) {
    for (const Named& n : list) {
        series.names.emplace_back(n.name);
        series.attributes.push_back(n.id);
        series.dayAttributes.push_back(n.id);
    }
}

}  // namespace

// The longest tables, E3 and near-end DS1, have 14 entries, which is all that kPmGraphMaxSeries
// and the colour table hold. An unknown type gives an empty table with status 0.
PmSeriesTable PmGraphSeries(int pmType, const PmOwnerFacts& owner, int far) {
    PmSeriesTable series;
    switch (pmType) {
        case kPmAtm: {
            series.title = "ATM PM Graph";
            series.names = {"RX", "TX", owner.cardType == kCardIdsl ? "PDU Errs" : "HEC"};
            series.attributes = {28003, 28005, 28007};
            if (owner.portKind != kPortKindLine && !owner.t1e1Port) {
                series.names.emplace_back("OCD");
                series.attributes.push_back(28009);
            }
            // Day ids lie one above the bin ids: 28003 pairs with 28004. This must follow the OCD
            // entry so that it gets a day id too.
            for (std::uint32_t id : series.attributes) series.dayAttributes.push_back(id + 1);
            series.status = 28011;
            series.dayStatus = 28012;
            break;
        }
        case kPmCap:
            series.title = "CAP Physical PM Graph";
            series.names = {"CV", "FEBE", "BERT", "Err Ret.", "LOF Ret"};
            series.attributes = {26003, 26005, 26007, 26009, 26011};
            for (std::uint32_t id : series.attributes) series.dayAttributes.push_back(id + 1);
            series.status = 26013;
            series.dayStatus = 26014;
            break;
        case kPmDs3:
        case kPmE3:
            series.title = pmType == kPmE3 ? "E3 Physical PM Graph" : "DS3 Physical PM Graph";
            Add(series, {{"CVCP-P", 24001}, {"ESCP-P", 24007}, {"SESCP-P", 24010}, {"SAS-P", 24004},
                       {"UASCP-P", 24013}, {"CVPLCP", 24028}, {"ESPLCP", 24022}, {"SESPLCP", 24031},
                       {"SEFSPLCP", 24019}, {"UASPLCP", 24025}});
            if (pmType == kPmE3) Add(series, {{"CV-L", 24040}, {"ES-L", 24016}, {"SES-L", 24043}, {"UAS-L", 24046}});
            else Add(series, {{"ES-L", 24016}});
            series.status = series.dayStatus = 24037;
            series.nearFar = true;
            break;
        case kPmOc3:
            series.title = owner.stmNode ? "STM Physical PM Graph" : "OC3 Physical PM Graph";
            Add(series, {{"CV-P/HP", 25014}, {"ES-P/HP", 25012}, {"FC-P/HP", 25016}, {"SES-P/HP", 25013},
                       {"UAS-P/HP", 25015}, {"CV-L/MS", 25008}, {"ES-L/MS", 25006}, {"FC-L/MS", 25010},
                       {"SES-L/MS", 25007}, {"UAS-L/MS", 25009}});
            if (!far) Add(series, {{"PSC-L/MS", 25011}, {"SEFS-S/RS", 25004}});
            series.status = series.dayStatus = 25017;
            series.nearFar = true;
            break;
        case kPmSdsl: {
            series.nearFar = true;
            series.status = series.dayStatus = 27037;
            const Named lofs{"LOFS", 27001}, loss{"LOSS", 27004}, es{"ES", 27010}, cv{"CV", 27016},
                lprs{"LPRS", 27007}, lofRets{"LOF Rets", 27070}, errRets{"Err Rets", 27073}, lcds{"LCDS", 27040};
            if (owner.cardType == kCardIdsl) {
                series.title = "IDSL Physical PM Graph";
                if (!far) Add(series, {lofs, loss, es, cv});
            } else if (owner.cardType == kCardCap4) {
                series.title = "CAP4 Physical PM Graph";
                if (!far) Add(series, {lofs, loss, lprs, lofRets, errRets, es, cv});
            } else if (owner.cardType == kCardDmt4 || owner.cardType == kCardDmt4f) {
                series.title = owner.cardType == kCardDmt4 ? "DMT4 Physical PM Graph" : "DMT4F Physical PM Graph";
                if (!far) Add(series, {lofs, loss, lprs, lcds, lofRets, errRets, es, cv});
            } else if (owner.imuxPort) {
                series.title = "DS1 IMUX Physical PM Graph";
                if (!far) Add(series, {lofs, loss, {"CVPLCP-P", 27016}, {"ESPLCP-P", 27010}});
            } else if (owner.ds1OrE1Port) {
                series.title = "DS1 Physical PM Graph";
                if (!far)
                    Add(series, {lofs, loss, lcds, {"CV-L", 27043}, {"ES-L", 27046}, {"SES-L", 27049},
                               {"UAS-L", 27052}, {"CV-P", 27055}, {"ES-P", 27058}, {"SES-P", 27061},
                               {"SAS-P", 27064}, {"UAS-P", 27067}, {"CVPLCP-P", 27016}, {"ESPLCP-P", 27010}});
            } else {
                series.title = "SDSL Physical PM Graph";
                if (!far) Add(series, {lofs, loss, lofRets, es, cv});
            }
            // The far end has the same two series and its own status id whatever the card; the
            // branches above then set only the title.
            if (far) {
                Add(series, {{"ES", 27076}, {"CV", 27079}});
                series.status = series.dayStatus = 27082;
            }
            break;
        }
        case kPmQueueCongestion:
            series.title = "Queue Congestion PM Graph";
            Add(series, {{"Max", 44008}, {"Min", 44009}});
            series.status = series.dayStatus = 44010;
            break;
        default:
            break;
    }
    return series;
}

// Unlisted values are not rejected: a direction other than 1 reads as Ingress, a priority other
// than 1 or 2 as High.
std::string PmQueueDescription(int priority, int direction) {
    std::string text = "Data for ";
    text += direction == 1 ? "Egress, " : "Ingress, ";
    text += priority == 1 ? "Low" : priority == 2 ? "Medium" : "High";
    return text + " Priority Queue";
}

}  // namespace k71q::node
