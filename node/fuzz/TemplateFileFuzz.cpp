// Template files as a restore reads them: never a crash, and every value
// that reads writes back to a line that reads the same.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "node/OidParser.h"
#include "node/TemplateFile.h"
#include "node/ValueLine.h"
#include "node/WalkFilter.h"

namespace {

using namespace k71q::node;

std::uint8_t Tag(TemplateValue::Type type) {
    switch (type) {
        case TemplateValue::kInt: return kLineInteger;
        case TemplateValue::kGauge: return kLineGauge;
        case TemplateValue::kStr: return kLineOctets;
        case TemplateValue::kAddress: return kLineIpAddress;
        default: return 0x41;
    }
}

void CheckElement(const TemplateElement& element) {
    for (const TemplateValue& v : element.values) {
        ParseOid(v.arcs.data(), v.arcs.size());
        WalkFilter(v.arcs.data(), v.arcs.size());
        const std::string again = "1$$$$$ PORT TEMPLATE\r\n15\r\n" +
                                  FormatValueLine(v.arcs.data(), v.arcs.size(), Tag(v.type), v.number, v.bytes, true) +
                                  "\r\nEND ELEMENT\r\n";
        TemplateFile reread;
        if (ReadTemplateFile(again, TemplateKind::Port, reread) != TemplateError::kNone) {
            // Only a value that makes its line longer than the reader's limit may not come back.
            if (again.size() < kTemplateMaxLine) std::abort();
            continue;
        }
        const TemplateValue& r = reread.port.values.at(0);
        if (r.arcs != v.arcs || r.type != v.type || r.number != v.number || r.bytes != v.bytes) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (TemplateKind kind : {TemplateKind::Port, TemplateKind::Card, TemplateKind::Shelf}) {
        TemplateFile file;
        if (ReadTemplateFile(text, kind, file) != TemplateError::kNone) continue;
        CheckElement(file.port);
        CheckElement(file.shelf);
        for (const TemplateCard& card : file.cards) {
            CheckElement(card.card);
            for (const TemplateElement& port : card.ports) CheckElement(port);
        }
    }
    return 0;
}
