/*
 * Parses the text of a template strictly and writes the value count into a header.
 * ReadTemplateFile checks the first line, then a Reader walks the rest once from front to back,
 * building cards from elements and elements from value lines. One running count passes through all
 * of them and must match the header's at the end. The first failure stops the reading.
 */
#include "node/TemplateFile.h"
#include "node/NodeTypes.h"

#include <charconv>
#include <algorithm>

namespace k71q::node {
namespace {

// Takes a decimal number off the front of s: "12 abc" gives 12 and leaves " abc". A leading space
// or plus sign fails, as does a value too large for T; s and out are then unchanged.
template <class T>
bool Number(std::string_view& s, T& out) {
    auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    if (r.ec != std::errc() || r.ptr == s.data()) return false;
    s.remove_prefix(static_cast<std::size_t>(r.ptr - s.data()));
    return true;
}

bool Eat(std::string_view& s, char c) {
    if (s.empty() || s.front() != c) return false;
    s.remove_prefix(1);
    return true;
}

class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    bool AtEnd() const { return pos_ >= text_.size(); }

    // The next line without its line end; false at the end or past the limit.
    bool Line(std::string_view& line) {
        if (AtEnd()) return false;
        std::size_t end = text_.find('\n', pos_);
        if (end == std::string_view::npos) end = text_.size();
        line = text_.substr(pos_, end - pos_);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // The last line may lack its line end, so the position stops at the text's size; beyond
        // that, substr would throw.
        pos_ = end < text_.size() ? end + 1 : end;
        return line.size() <= kTemplateMaxLine;
    }

    // A value line may carry raw string bytes, line ends included, so it is
    // read from the text rather than split at line ends first.
    bool Value(TemplateValue& v) {
        // pos_ stays here until the whole value is accepted; the parsing eats from the view s, and
        // before minus its size gives the bytes used.
        const std::size_t start = pos_;
        std::string_view s = text_.substr(pos_);
        const std::size_t before = s.size();
        while (!s.empty() && s.front() == '.') {
            s.remove_prefix(1);
            std::uint32_t arc = 0;
            if (!Number(s, arc) || v.arcs.size() >= kTemplateMaxArcs) return false;
            v.arcs.push_back(arc);
        }
        if (v.arcs.empty() || !Eat(s, ' ')) return false;
        // The minus one drops the space just eaten: for ".1.3 int 5" five bytes are gone by now
        // and ".1.3" is kept.
        v.oidText = std::string(text_.substr(start, before - s.size() - 1));
        const std::size_t space = s.find_first_of(" \r\n");
        std::string_view word = s.substr(0, space);
        if (word.size() > 9) return false;
        s.remove_prefix(word.size());
        if (word == "int") {
            std::int32_t n = 0;
            if (!Eat(s, ' ') || !Number(s, n)) return false;
            v.type = TemplateValue::kInt;
            v.number = n;
        } else if (word == "gauge") {
            std::uint32_t n = 0;
            if (!Eat(s, ' ') || !Number(s, n)) return false;
            v.type = TemplateValue::kGauge;
            v.number = n;
        } else if (word == "str") {
            std::int64_t n = 0;
            if (!Eat(s, ' ') || !Number(s, n) || n < 0) return false;
            v.type = TemplateValue::kStr;
            if (n > 0) {
                // With n = 3 the next three bytes are taken whatever they are. A length that runs
                // past the end of the text is refused before the copy.
                if (!Eat(s, ' ') || static_cast<std::uint64_t>(n) > s.size()) return false;
                v.bytes = std::string(s.substr(0, static_cast<std::size_t>(n)));
                s.remove_prefix(static_cast<std::size_t>(n));
            } else {
                Eat(s, ' ');
            }
        } else if (word == "address") {
            if (!Eat(s, ' ')) return false;
            for (int i = 0; i < 4; ++i) {
                unsigned byte = 0;
                if ((i > 0 && !Eat(s, '.')) || !Number(s, byte) || byte > 255) return false;
                v.bytes.push_back(static_cast<char>(byte));
            }
            v.type = TemplateValue::kAddress;
        } else if (word == "unknown") {
            Eat(s, ' ');
            v.type = TemplateValue::kUnknown;
        } else {
            return false;
        }
        // Nothing may follow the value on its line.
        Eat(s, '\r');
        if (!s.empty() && !Eat(s, '\n')) return false;
        const std::size_t used = before - s.size();
        // The limit leaves out the closing line end: 1001 bytes used, ending in CR LF, count as
        // 999 and pass.
        std::size_t length = used;
        if (used > 0 && text_[start + used - 1] == '\n') --length;
        if (length > 0 && text_[start + length - 1] == '\r') --length;
        if (length > kTemplateMaxLine) return false;
        pos_ = start + used;
        return true;
    }

    char Peek() const { return AtEnd() ? '\0' : text_[pos_]; }

    // Only the three letters are tested; Element then skips the whole line, whatever follows them.
    bool StartsWithEnd() const { return text_.substr(pos_).starts_with("END"); }

    // Value lines up to and including the "END" line.
    bool Element(TemplateElement& element, int& count) {
        for (;;) {
            if (AtEnd()) return false;
            // Testing for END before the value limit lets an element of exactly 100 values close,
            // while a 101st value line fails.
            if (StartsWithEnd()) {
                std::string_view end;
                return Line(end);
            }
            if (Peek() != '.' || element.values.size() >= kTemplateMaxValues) return false;
            TemplateValue v;
            if (!Value(v)) return false;
            element.values.push_back(std::move(v));
            ++count;
        }
    }

    // A line that is a number at its start (type lines, position count).
    bool NumberLine(int& n, std::string_view rest = {}) {
        std::string_view line;
        if (!Line(line) || !Number(line, n)) return false;
        return line == rest;
    }

    // A card's type line, its element and the port elements that follow it
    // up to the next type line or the end.
    bool Card(TemplateCard& card, int& count) {
        if (!NumberLine(card.type) || !Element(card.card, count)) return false;
        // A type line starts with a digit or minus sign and so ends the loop. A bare END line
        // counts as an element: a port without values still gets its entry, which keeps later
        // ports at their index.
        while (!AtEnd() && (Peek() == '.' || StartsWithEnd())) {
            card.ports.emplace_back();
            if (!Element(card.ports.back(), count)) return false;
        }
        return true;
    }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

}  // namespace

// Only kNone means out is complete; after kInvalid it may hold what was read before the failure.
// Its strings are copies, so it does not depend on text afterwards.
TemplateError ReadTemplateFile(std::string_view text, TemplateKind kind, TemplateFile& out) {
    out = TemplateFile{};
    if (text.size() > kTemplateMaxFile) return TemplateError::kInvalid;
    if (!text.empty() && text.front() == '$') return TemplateError::kUnfinished;
    Reader in(text);
    std::string_view header;
    if (!in.Line(header)) return TemplateError::kInvalid;
    int declared = 0;
    if (!Number(header, declared) || declared <= 0) return TemplateError::kInvalid;
    // What follows the count is the rest of this kind's header.
    std::string_view expected = kind == TemplateKind::Port   ? kPortTemplateHeader
                                : kind == TemplateKind::Card ? kCardTemplateHeader
                                                             : kShelfTemplateHeader;
    while (!header.empty() && header.front() == '$') header.remove_prefix(1);
    while (!expected.empty() && expected.front() == '$') expected.remove_prefix(1);
    // With 42 values the port header reads "42$$$$ PORT TEMPLATE". Number took the 42, and
    // dropping the "$"s left on both sides makes " PORT TEMPLATE" the part compared.
    if (header != expected) return TemplateError::kInvalid;
    out.count = declared;
    int count = 0;
    switch (kind) {
        case TemplateKind::Port:
            if (!in.NumberLine(out.portCardType) || !in.Element(out.port, count)) return TemplateError::kInvalid;
            break;
        case TemplateKind::Card:
            out.cards.emplace_back();
            if (!in.Card(out.cards.back(), count)) return TemplateError::kInvalid;
            break;
        case TemplateKind::Shelf: {
            int positions = 0;
            if (!in.NumberLine(out.shelfType, " SHELF TYPE") || !in.NumberLine(positions)) return TemplateError::kInvalid;
            if (positions < 0 || positions > 64) return TemplateError::kInvalid;
            for (int i = 0; i < positions; ++i) {
                int type = 0;
                if (!in.NumberLine(type)) return TemplateError::kInvalid;
                out.slotTypes.push_back(type);
            }
            if (!in.Element(out.shelf, count)) return TemplateError::kInvalid;
            for (int type : out.slotTypes) {
                // An unconfigured position has no card block, so an index into cards is not a slot
                // index: with only the second of three positions unconfigured, the third one's
                // card is cards[1].
                if (type == kCardUnconfigured) continue;
                out.cards.emplace_back();
                if (!in.Card(out.cards.back(), count) || out.cards.back().type != type) return TemplateError::kInvalid;
            }
            break;
        }
    }
    // The count is of values, not of physical lines, so a string with line ends inside it adds
    // one.
    if (!in.AtEnd() || count != declared) return TemplateError::kInvalid;
    return TemplateError::kNone;
}

// The header keeps its length, as 12 turns "$$$$$$ CARD TEMPLATE" into "12$$$$ CARD TEMPLATE". The
// count must have no more digits than there are leading "$"s, or it overwrites text that
// ReadTemplateFile compares.
std::string TemplateHeaderWithCount(std::string_view header, int count) {
    std::string out(header);
    std::string number = std::to_string(count);
    // The count goes over the leading "$"s; the rest of the header stays.
    out.replace(0, std::min(number.size(), out.size()), number);
    return out;
}

}  // namespace k71q::node
