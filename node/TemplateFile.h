#pragma once
// Template files (.ztt): the text written for a port, a card with its ports
// or a shelf with its cards, and the whole-file check made before a restore
// sends anything. Pure: no I/O, no state.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace k71q::node {

enum class TemplateKind { Port, Card, Shelf };

// Reader limits: the element store holds 100 items.
inline constexpr std::size_t kTemplateMaxValues = 100;
inline constexpr std::size_t kTemplateMaxArcs = 160;
inline constexpr std::size_t kTemplateMaxLine = 999;
inline constexpr std::size_t kTemplateMaxFile = 4 * 1024 * 1024;

inline constexpr std::string_view kPortTemplateHeader = "$$$$$$ PORT TEMPLATE";
inline constexpr std::string_view kCardTemplateHeader = "$$$$$$ CARD TEMPLATE";
inline constexpr std::string_view kShelfTemplateHeader = "$$$$$$$$$$ LINE SHELF TEMPLATE";
inline constexpr std::string_view kTemplateEnd = "END ELEMENT";

struct TemplateValue {
    enum Type { kInt, kGauge, kStr, kAddress, kUnknown };
    std::vector<std::uint32_t> arcs;
    Type type = kUnknown;
    std::int64_t number = 0;  // int (signed 32-bit) and gauge (unsigned 32-bit)
    std::string bytes;        // str bytes, or the four address bytes
    std::string oidText;      // ".1.3.6..." as written, for error lines
};

struct TemplateElement {
    std::vector<TemplateValue> values;
};

struct TemplateCard {
    int type = 1;
    TemplateElement card;
    std::vector<TemplateElement> ports;
};

struct TemplateFile {
    int count = 0;
    // Port: the card type of the port's card and its element.
    int portCardType = 0;
    TemplateElement port;
    // Card: cards[0]. Shelf: one entry per position whose type is not 1, in order.
    std::vector<TemplateCard> cards;
    int shelfType = 0;
    std::vector<int> slotTypes;
    TemplateElement shelf;
};

enum class TemplateError {
    kNone,
    kUnfinished,  // line 1 still begins with "$": the writer never finished
    kInvalid,     // anything else that does not read as a whole template
};

// Checks the whole text: the header's count equals the number of value
// lines, every element is closed by "END", the reader's limits hold, every
// type word is known and every value complete.
TemplateError ReadTemplateFile(std::string_view text, TemplateKind kind, TemplateFile& out);

// Writer side: the header with the count written over its leading "$"s.
std::string TemplateHeaderWithCount(std::string_view header, int count);

}  // namespace k71q::node
