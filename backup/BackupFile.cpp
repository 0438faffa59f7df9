/*
 * Turns backup entries into text and reads such text back. FormatHeader, FormatObjectLine and
 * ToWindowsText serve the writing side. For reading, FromWindowsText has to run first, because
 * ParseBackupText expects bare line feeds; it takes the entry count from the header and then has
 * one LineReader move a single cursor through the text, one object per call. That cursor is the
 * only state shared between lines, so each object must consume exactly its own bytes.
 */
#include "backup/BackupFile.h"

#include <algorithm>
#include <charconv>
#include <limits>

#include "node/ValueLine.h"

namespace zt::bck {

std::string DottedOid(const Arcs& arcs, bool leadingDot) {
    std::string out;
    out.reserve(arcs.size() * 4);
    // Ten digits are the most a 32-bit arc needs, so to_chars cannot run out of room and its error
    // code is not checked.
    char buffer[16];
    for (size_t i = 0; i < arcs.size(); ++i) {
        // The arcs 1, 3, 6 give ".1.3.6" with leadingDot and "1.3.6" without it.
        if (leadingDot || i > 0) out.push_back('.');
        auto r = std::to_chars(buffer, buffer + sizeof buffer, arcs[i]);
        out.append(buffer, r.ptr);
    }
    return out;
}

namespace {

void AppendNumber(std::string& out, int64_t value) {
    // The longest int64_t takes 20 characters with its sign, so this conversion cannot fail
    // either.
    char buffer[24];
    auto r = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, r.ptr);
}

}  // namespace

std::string FormatObjectLine(const Arcs& arcs, const ObjectValue& value) {
    return k71q::node::FormatValueLine(arcs.data(), arcs.size(), value.type, value.number, value.bytes, false);
}

std::string ToWindowsText(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        // A CR is added even where the text already has one before the LF: "\r\n" becomes
        // "\r\r\n". FromWindowsText takes away just one of them, so string values survive the
        // round trip byte for byte.
        if (c == '\n') out.push_back('\r');
        out.push_back(c);
    }
    return out;
}

std::string FromWindowsText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // Only a CR directly before an LF is dropped; a lone CR, or one at the very end of the
        // text, is kept as data.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        out.push_back(text[i]);
    }
    return out;
}

std::string FormatHeader(int32_t entries, int32_t mibVersion, int32_t cards) {
    std::string out;
    AppendNumber(out, entries);
    out += ' ';
    AppendNumber(out, mibVersion);
    out += ' ';
    AppendNumber(out, cards);
    return out;
}

namespace {

// A line feed is deliberately not a blank: ReadNumber also runs over the whole text, and would
// otherwise pick up a number from the next line.
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// A signed decimal after optional blanks, as a C scanf would take it.
template <typename T>
bool ReadNumber(std::string_view text, size_t& pos, T& value) {
    while (pos < text.size() && IsBlank(text[pos])) ++pos;
    size_t start = pos;
    // from_chars does not accept a plus sign, so it is stepped over here.
    if (pos < text.size() && text[pos] == '+') ++start, ++pos;
    const char* first = text.data() + start;
    auto r = std::from_chars(first, text.data() + text.size(), value);
    // A missing or overflowing number leaves value unchanged, though pos may already have moved
    // past blanks.
    if (r.ec != std::errc()) return false;
    pos = static_cast<size_t>(r.ptr - text.data());
    return true;
}

}  // namespace

std::optional<Header> ParseHeader(std::string_view line) {
    Header h;
    size_t pos = 0;
    if (!ReadNumber(line, pos, h.entries) || !ReadNumber(line, pos, h.mibVersion)) return std::nullopt;
    // A negative entry count is refused too, which lets ParseBackupText cast the count to size_t.
    if (h.entries <= 0 || h.mibVersion == 0) return std::nullopt;
    // The card count may be missing in a hand-made file; -1 then (unknown).
    if (!ReadNumber(line, pos, h.cards)) h.cards = -1;
    // Whatever follows the numbers is ignored, so a leftover tail of the placeholder text does not
    // matter.
    return h;
}

namespace {

class LineReader {
public:
    explicit LineReader(std::string_view text) : text_(text) {}
    bool AtEnd() const { return pos_ >= text_.size(); }

    // The rest of the current line (without its LF) is consumed.
    std::string_view RestOfLine() {
        size_t end = text_.find('\n', pos_);
        if (end == std::string_view::npos) end = text_.size();
        std::string_view rest = text_.substr(pos_, end - pos_);
        // A last line without an LF leaves the cursor at the end of the text, where AtEnd becomes
        // true.
        pos_ = end < text_.size() ? end + 1 : end;
        return rest;
    }

    ParseError Object(ParsedLine& line);

private:
    // Only a view: the caller's text must outlive the reader.
    std::string_view text_;
    // Never goes beyond text_.size(); the length check for strings subtracts it and would wrap
    // around otherwise.
    size_t pos_ = 0;
};

bool OnlyBlanks(std::string_view s) {
    for (char c : s)
        if (!IsBlank(c)) return false;
    return true;
}

ParseError LineReader::Object(ParsedLine& line) {
    // OID: as long as the next character is '.', an unsigned decimal arc.
    size_t arcCount = 0;
    while (pos_ < text_.size() && text_[pos_] == '.') {
        ++pos_;
        uint32_t arc = 0;
        auto r = std::from_chars(text_.data() + pos_, text_.data() + text_.size(), arc);
        // An arc above 4294967295 stops the loop with its digits unread, and the line then fails
        // as kData.
        if (r.ec != std::errc()) break;
        pos_ = static_cast<size_t>(r.ptr - text_.data());
        // Arcs beyond the limit are counted but not stored. Parsing goes on so that the cursor
        // still reaches the next line.
        if (arcCount < kMaxArcs) line.arcs.push_back(arc);
        ++arcCount;
    }
    // A line without an OID is not an object line: the file is not a backup.
    if (arcCount == 0) return ParseError::kData;
    if (arcCount > kMaxArcs) line.kind = ParsedLine::kBadOid;

    // The OID alone: a value the backup does not save. It must read back.
    const size_t lineEnd = std::min(text_.find('\n', pos_), text_.size());
    if (OnlyBlanks(text_.substr(pos_, lineEnd - pos_))) {
        // kBadOid has priority and is not overwritten.
        if (line.kind == ParsedLine::kObject) line.kind = ParsedLine::kNoValue;
        RestOfLine();
        return ParseError::kNone;
    }

    // One blank, the type word, one blank.
    if (pos_ >= text_.size() || text_[pos_] != ' ') return ParseError::kData;
    ++pos_;
    size_t wordEnd = pos_;
    while (wordEnd < text_.size() && text_[wordEnd] != ' ' && text_[wordEnd] != '\n') ++wordEnd;
    const std::string_view word = text_.substr(pos_, wordEnd - pos_);
    pos_ = wordEnd;
    ObjectValue& v = line.value;

    // A string may contain line feeds, so it is cut out by its length and not by RestOfLine. In
    // "str 5 ab\ncd" the five bytes include the LF, and the object spans two physical lines.
    if (word == "str") {
        int64_t length = 0;
        if (!ReadNumber(text_, pos_, length) || length < 0 || length > std::numeric_limits<int32_t>::max())
            return ParseError::kData;
        // Exactly one blank separates length and value; further blanks belong to the value. An
        // empty string may leave the blank out.
        if (pos_ < text_.size() && text_[pos_] == ' ') {
            ++pos_;
        } else if (length > 0) {
            return ParseError::kData;
        }
        if (static_cast<uint64_t>(length) > text_.size() - pos_) return ParseError::kData;
        v.type = kTagOctets;
        v.bytes.assign(text_.substr(pos_, static_cast<size_t>(length)));
        pos_ += static_cast<size_t>(length);
        // The value must end right at an LF or at the end of the text. A wrong length is caught
        // here instead of shifting all following lines.
        if (pos_ < text_.size() && text_[pos_] != '\n') return ParseError::kData;
        if (pos_ < text_.size()) ++pos_;
        return ParseError::kNone;
    }

    std::string_view rest = RestOfLine();
    size_t p = 0;
    if (word == "int") {
        int32_t n = 0;
        if (!ReadNumber(rest, p, n)) return ParseError::kData;
        v.type = kTagInteger;
        v.number = n;
    } else if (word == "gauge") {
        while (p < rest.size() && IsBlank(rest[p])) ++p;
        // Reading into an unsigned type makes from_chars refuse a minus sign as well as values
        // over 32 bits.
        uint32_t n = 0;
        auto r = std::from_chars(rest.data() + p, rest.data() + rest.size(), n);
        if (r.ec != std::errc()) return ParseError::kData;
        p = static_cast<size_t>(r.ptr - rest.data());
        // Sent back as the Gauge it was read as: it is the object's own type,
        // and an INTEGER could not carry the values above 2^31 - 1.
        v.type = kTagGauge;
        v.number = n;
    } else if (word == "address") {
        while (p < rest.size() && IsBlank(rest[p])) ++p;
        v.bytes.clear();
        for (int i = 0; i < 4; ++i) {
            if (i > 0) {
                if (p >= rest.size() || rest[p] != '.') return ParseError::kData;
                ++p;
            }
            unsigned octet = 0;
            auto r = std::from_chars(rest.data() + p, rest.data() + rest.size(), octet);
            if (r.ec != std::errc() || octet > 255) return ParseError::kData;
            p = static_cast<size_t>(r.ptr - rest.data());
            v.bytes.push_back(static_cast<char>(octet));
        }
        v.type = kTagIpAddress;
    } else {
        return ParseError::kData;
    }
    // Anything but blanks after the value is an error, so "int 5x" is not taken as 5.
    if (!OnlyBlanks(rest.substr(p))) return ParseError::kData;
    return ParseError::kNone;
}

}  // namespace

ParseError ParseBackupText(std::string_view text, ParsedFile& out, size_t& errorLine) {
    out = ParsedFile {};
    errorLine = 0;
    LineReader reader(text);
    if (reader.AtEnd()) return ParseError::kHeader;
    auto header = ParseHeader(reader.RestOfLine());
    if (!header) return ParseError::kHeader;
    out.header = *header;
    // Every object line takes at least a few bytes: the header cannot make us reserve more.
    const size_t most = text.size() / 4 + 1;
    // For 40 bytes of text the limit is 11 lines, even if the header claims millions.
    out.lines.reserve(static_cast<size_t>(header->entries) < most ? static_cast<size_t>(header->entries) : most);
    for (size_t n = 1; n <= static_cast<size_t>(header->entries); ++n) {
        if (reader.AtEnd()) {
            // With a count of 3 and only two object lines, errorLine is 3, the first missing one.
            // Text beyond the counted lines is not read.
            errorLine = n;
            return ParseError::kData;
        }
        ParsedLine line;
        line.lineNumber = n;
        if (reader.Object(line) != ParseError::kNone) {
            errorLine = n;
            return ParseError::kData;
        }
        out.lines.push_back(std::move(line));
    }
    return ParseError::kNone;
}

}  // namespace zt::bck
