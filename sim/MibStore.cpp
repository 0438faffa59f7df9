/*
 * Implements the ordered variable store and the text forms of its contents, so OIDs, type keywords
 * and values can be parsed from words and formatted back. The store methods work on one std::map,
 * whose key order lets Next and RemoveSubtree go by position. For parsing, ParseTypedValue picks
 * the reader by keyword, ParseValue reads the text for a type, and ParseOid serves both variable
 * names and OID values. The OID and value parsers return nullopt with a reason on failure.
 * FormatValue joins TypeName with the value text and quotes strings so that Tokenize in
 * sim/Scenario.cpp can read them back.
 */
#include "sim/MibStore.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <limits>

namespace k71q::sim {

namespace {

constexpr std::size_t kMaxArcs = 128;

// The casts are needed because std::tolower is undefined for negative char values, which bytes
// above 0x7F can be. The size test comes first because std::equal reads b over the length of a.
bool EqualsNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Succeeds only if the number uses up the whole text, so "12x" fails. A number that does not fit T
// fails as well: 2147483648 is refused for int32 but accepted for uint32.
template <typename T>
bool ParseWhole(std::string_view text, T& out)
{
    if (text.empty())
        return false;
    // from_chars takes no plus sign, so one is dropped here. A lone "+" leaves an empty range,
    // which from_chars rejects.
    if (text.front() == '+')
        text.remove_prefix(1);
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size();
}

} // namespace

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

const Entry* MibStore::Find(const Oid& oid) const
{
    auto it = m_vars.find(oid);
    return it == m_vars.end() ? nullptr : &it->second;
}

Entry* MibStore::Find(const Oid& oid)
{
    auto it = m_vars.find(oid);
    return it == m_vars.end() ? nullptr : &it->second;
}

// upper_bound skips an exact match, so passing the returned OID back in steps through the store
// one variable at a time. The OID itself need not be stored: with 1.3.1 and 1.3.5 present, asking
// from 1.3.2 gives 1.3.5. The pointer leads into the map and holds until that entry is removed.
const std::pair<const Oid, Entry>* MibStore::Next(const Oid& oid) const
{
    auto it = m_vars.upper_bound(oid);
    return it == m_vars.end() ? nullptr : &*it;
}

// Replaces value and access together when the OID is already present, so the last write wins.
void MibStore::Put(const Oid& oid, Entry entry)
{
    m_vars.insert_or_assign(oid, std::move(entry));
}

bool MibStore::Remove(const Oid& oid)
{
    return m_vars.erase(oid) > 0;
}

std::size_t MibStore::RemoveSubtree(const Oid& prefix)
{
    auto first = m_vars.lower_bound(prefix);
    auto last = first;
    while (last != m_vars.end() && HasPrefix(last->first, prefix))
        ++last;
    // Counted before the erase, which invalidates the iterators of the removed run.
    std::size_t n = static_cast<std::size_t>(std::distance(first, last));
    m_vars.erase(first, last);
    return n;
}

// The size test keeps std::equal from reading past a shorter oid. An OID counts as its own prefix.
bool HasPrefix(const Oid& oid, const Oid& prefix)
{
    return oid.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), oid.begin());
}

std::string FormatOid(const Oid& oid)
{
    std::string out;
    // A 32-bit arc needs ten digits at most, so to_chars cannot run out of room and its error code
    // is ignored.
    char buf[16];
    for (std::size_t i = 0; i < oid.size(); ++i) {
        if (i)
            out += '.';
        auto [end, ec] = std::to_chars(buf, buf + sizeof buf, oid[i]);
        (void)ec;
        out.append(buf, end);
    }
    return out;
}

// Strips one leading dot, expands the E1 or E2 shorthand, then reads the arcs dot by dot. "E1.4.2"
// becomes the ten branch arcs followed by 4 and 2.
std::optional<Oid> ParseOid(std::string_view text, std::string* error)
{
    auto fail = [&](const std::string& why) -> std::optional<Oid> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    Oid oid;
    std::string_view rest = text;
    if (!rest.empty() && rest.front() == '.')
        rest.remove_prefix(1);
    // The third character must be a dot or missing, so "E12" is not taken for E1 and fails later
    // as a bad arc.
    if (rest.size() >= 2 && (rest[0] == 'E' || rest[0] == 'e') && (rest[1] == '1' || rest[1] == '2') &&
        (rest.size() == 2 || rest[2] == '.')) {
        oid = {1, 3, 6, 1, 4, 1, 1713, 1, 1, static_cast<std::uint32_t>(rest[1] - '0')};
        rest.remove_prefix(rest.size() == 2 ? 2 : 3);
        // "E1." leaves nothing for the loop below, so its trailing dot has to be caught here.
        if (rest.empty() && text.back() == '.')
            return fail("OID \"" + std::string(text) + "\" ends with a dot");
    }
    while (!rest.empty()) {
        auto dot = rest.find('.');
        std::string_view arc = rest.substr(0, dot);
        std::uint32_t value = 0;
        // ParseWhole would accept a plus sign, which has no place in an OID. The empty test
        // catches doubled dots as in "1..3".
        if (arc.empty() || arc.front() == '+' || !ParseWhole(arc, value))
            return fail("bad OID \"" + std::string(text) + "\"");
        oid.push_back(value);
        if (oid.size() > kMaxArcs)
            return fail("OID \"" + std::string(text) + "\" has more than 128 arcs");
        if (dot == std::string_view::npos)
            break;
        rest.remove_prefix(dot + 1);
        if (rest.empty())
            return fail("OID \"" + std::string(text) + "\" ends with a dot");
    }
    if (oid.size() < 2)
        return fail("OID \"" + std::string(text) + "\" needs at least two arcs");
    // BER packs the first two arcs into one number, 40 * first + second. So first is at most 2,
    // second stays below 40 under 0 and 1, and under 2 the sum 80 + second must fit 32 bits.
    if (oid[0] > 2 || (oid[0] < 2 && oid[1] > 39) || (oid[0] == 2 && oid[1] > 0xFFFFFFFFu - 80))
        return fail("OID \"" + std::string(text) + "\" cannot be encoded");
    return oid;
}

const char* TypeName(ValueType type)
{
    switch (type) {
    case ValueType::Integer: return "INTEGER";
    case ValueType::OctetString: return "STRING";
    case ValueType::IpAddress: return "IPADDRESS";
    case ValueType::Counter32: return "COUNTER32";
    case ValueType::Gauge32: return "GAUGE32";
    case ValueType::TimeTicks: return "TIMETICKS";
    case ValueType::ObjectId: return "OID";
    }
    return "?";
}

// Long names match in either case, single letters only as listed. HEX and x give OctetString here,
// so a caller that wants hex digits read must test IsHexKeyword first, as ParseTypedValue does.
std::optional<ValueType> ParseTypeName(std::string_view word)
{
    struct Name {
        const char* name;
        ValueType type;
    };
    static const Name kNames[] = {
        {"INTEGER", ValueType::Integer},     {"i", ValueType::Integer},         {"STRING", ValueType::OctetString},
        {"s", ValueType::OctetString},       {"HEX", ValueType::OctetString},   {"x", ValueType::OctetString},
        {"IPADDRESS", ValueType::IpAddress}, {"a", ValueType::IpAddress},       {"COUNTER32", ValueType::Counter32},
        {"COUNTER", ValueType::Counter32},   {"c", ValueType::Counter32},       {"GAUGE32", ValueType::Gauge32},
        {"GAUGE", ValueType::Gauge32},       {"u", ValueType::Gauge32},         {"TIMETICKS", ValueType::TimeTicks},
        {"t", ValueType::TimeTicks},         {"OID", ValueType::ObjectId},      {"o", ValueType::ObjectId},
    };
    for (const auto& n : kNames) {
        bool letter = n.name[1] == '\0';
        if (letter ? word == n.name : EqualsNoCase(word, n.name))
            return n.type;
    }
    return std::nullopt;
}

// HEX and x are OCTET STRING written as hex; the caller tells them apart.
static bool IsHexKeyword(std::string_view word)
{
    return word == "x" || EqualsNoCase(word, "HEX");
}

// high holds the first digit of a byte, or -1 between bytes, so "0a:1b" gives 10 and 27.
// Separators are skipped wherever they stand, and empty text gives an empty string.
static std::optional<Value> ParseHexBytes(std::string_view text, std::string& error)
{
    Value v{ValueType::OctetString, 0, {}, {}};
    int high = -1;
    for (char c : text) {
        if (c == ' ' || c == ':' || c == '\t')
            continue;
        int d = HexDigit(c);
        if (d < 0) {
            error = "bad hex string \"" + std::string(text) + "\"";
            return std::nullopt;
        }
        if (high < 0) {
            high = d;
        } else {
            v.bytes.push_back(static_cast<std::uint8_t>(high * 16 + d));
            high = -1;
        }
    }
    if (high >= 0) {
        error = "hex string \"" + std::string(text) + "\" has an odd number of digits";
        return std::nullopt;
    }
    return v;
}

std::optional<Value> ParseValue(ValueType type, std::string_view text, std::string& error)
{
    Value v;
    v.type = type;
    switch (type) {
    case ValueType::Integer: {
        std::int32_t n = 0;
        if (!ParseWhole(text, n)) {
            error = "bad INTEGER \"" + std::string(text) + "\"";
            return std::nullopt;
        }
        v.number = n;
        return v;
    }
    case ValueType::Counter32:
    case ValueType::Gauge32:
    case ValueType::TimeTicks: {
        std::uint32_t n = 0;
        if (!ParseWhole(text, n)) {
            error = std::string("bad ") + TypeName(type) + " \"" + std::string(text) + "\"";
            return std::nullopt;
        }
        v.number = n;
        return v;
    }
    case ValueType::OctetString:
        v.bytes.assign(text.begin(), text.end());
        return v;
    case ValueType::IpAddress: {
        std::string_view rest = text;
        for (int i = 0; i < 4; ++i) {
            auto dot = rest.find('.');
            // The first three parts must be followed by a dot and the fourth must not, so "1.2.3"
            // and "1.2.3.4.5" both stop early.
            if ((i < 3) != (dot != std::string_view::npos))
                break;
            unsigned octet = 0;
            std::string_view part = rest.substr(0, dot);
            // ParseWhole has to run before front(), because it rejects an empty part, on which
            // front() is undefined.
            if (part.size() > 3 || !ParseWhole(part, octet) || part.front() == '+' || octet > 255)
                break;
            v.bytes.push_back(static_cast<std::uint8_t>(octet));
            rest = dot == std::string_view::npos ? std::string_view() : rest.substr(dot + 1);
        }
        // Each early break leaves fewer than four bytes, so this one test reports them all.
        if (v.bytes.size() != 4) {
            error = "bad IpAddress \"" + std::string(text) + "\"";
            return std::nullopt;
        }
        return v;
    }
    case ValueType::ObjectId: {
        auto oid = ParseOid(text, &error);
        if (!oid)
            return std::nullopt;
        v.oid = std::move(*oid);
        return v;
    }
    }
    error = "unknown type";
    return std::nullopt;
}

std::optional<Value> ParseTypedValue(std::string_view typeWord, std::string_view text, std::string& error)
{
    if (IsHexKeyword(typeWord))
        return ParseHexBytes(text, error);
    auto type = ParseTypeName(typeWord);
    if (!type) {
        error = "unknown type \"" + std::string(typeWord) + "\"";
        return std::nullopt;
    }
    return ParseValue(*type, text, error);
}

// Quotes and backslashes get a backslash; bytes outside printable ASCII become \x with exactly two
// hex digits. The letter A followed by a newline comes out as "A\x0a".
std::string QuoteText(const std::vector<std::uint8_t>& bytes)
{
    static const char kHex[] = "0123456789abcdef";
    std::string out = "\"";
    for (std::uint8_t b : bytes) {
        if (b == '"' || b == '\\') {
            out += '\\';
            out += static_cast<char>(b);
        } else if (b < 0x20 || b >= 0x7F) {
            out += "\\x";
            out += kHex[b >> 4];
            out += kHex[b & 15];
        } else {
            out += static_cast<char>(b);
        }
    }
    out += '"';
    return out;
}

std::string FormatValue(const Value& value)
{
    std::string out = TypeName(value.type);
    out += ' ';
    // Enough for a signed 64-bit number, which takes at most 20 characters with its sign.
    char buf[24];
    switch (value.type) {
    case ValueType::Integer:
    case ValueType::Counter32:
    case ValueType::Gauge32:
    case ValueType::TimeTicks: {
        auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value.number);
        (void)ec;
        out.append(buf, end);
        break;
    }
    case ValueType::OctetString:
        out += QuoteText(value.bytes);
        break;
    case ValueType::IpAddress:
        for (std::size_t i = 0; i < value.bytes.size(); ++i) {
            if (i)
                out += '.';
            auto [end, ec] = std::to_chars(buf, buf + sizeof buf, static_cast<unsigned>(value.bytes[i]));
            (void)ec;
            out.append(buf, end);
        }
        break;
    case ValueType::ObjectId:
        out += FormatOid(value.oid);
        break;
    }
    return out;
}

} // namespace k71q::sim
