/*
 * Inspects a Value by the alternative it holds, giving its BER tag, its number or a readable line,
 * and builds octet strings from text. TagOf and DescribeValue visit with one lambda per
 * alternative, so a type added to the variant without a lambda stops the build. NumericValue tests
 * alternatives one by one, and there a new type silently falls through to nullopt.
 */
#include "platform/snmp/Value.h"

#include <charconv>

namespace k71q::snmp {

namespace {

// Inherits from several lambdas and merges their call operators into one overload set; without the
// using declaration the call would be ambiguous between the bases.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
// Lets the template arguments be deduced from the braced list of lambdas, whose types cannot be
// written out.
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

// Taking 64 bits lets an unsigned 4294967295 print without turning negative, and an octet print as
// a number rather than a character. The longest result has 20 characters, so the buffer suffices.
std::string Number(std::int64_t value)
{
    char buf[24];
    const auto res = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, res.ptr);
}

// Two digits per byte, high half first: 0x4F, 0x0A gives "4F 0A". An empty vector gives "".
std::string Hex(const std::vector<std::uint8_t>& bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i)
            out.push_back(' ');
        out.push_back(digits[bytes[i] >> 4]);
        out.push_back(digits[bytes[i] & 0xF]);
    }
    return out;
}

} // namespace

// Copies the bytes as they are, embedded zeros included, and adds no terminator.
OctetString OctetString::FromText(std::string_view text)
{
    return OctetString{std::vector<std::uint8_t>(text.begin(), text.end())};
}

// RawValue alone takes its tag from data; the others are fixed by type.
std::uint8_t TagOf(const Value& value) noexcept
{
    return std::visit(Overloaded{
                          [](const Null&) -> std::uint8_t { return kTagNull; },
                          [](const Integer&) -> std::uint8_t { return kTagInteger; },
                          [](const OctetString&) -> std::uint8_t { return kTagOctetString; },
                          [](const ObjectId&) -> std::uint8_t { return kTagObjectId; },
                          [](const IpAddress&) -> std::uint8_t { return kTagIpAddress; },
                          [](const Counter32&) -> std::uint8_t { return kTagCounter32; },
                          [](const Gauge32&) -> std::uint8_t { return kTagGauge32; },
                          [](const TimeTicks&) -> std::uint8_t { return kTagTimeTicks; },
                          [](const Opaque&) -> std::uint8_t { return kTagOpaque; },
                          [](const RawValue& raw) -> std::uint8_t { return raw.tag; },
                      },
                      value);
}

std::optional<std::uint32_t> NumericValue(const Value& value) noexcept
{
    // The cast keeps the bit pattern, so an Integer of -1 comes out as 4294967295 and the caller
    // must restore the sign if it matters.
    if (auto* v = std::get_if<Integer>(&value))
        return static_cast<std::uint32_t>(v->value);
    if (auto* v = std::get_if<Counter32>(&value))
        return v->value;
    if (auto* v = std::get_if<Gauge32>(&value))
        return v->value;
    if (auto* v = std::get_if<TimeTicks>(&value))
        return v->value;
    return std::nullopt;
}

// Octet strings are shown in hex even when they hold text: "abc" becomes "STRING: 61 62 63", so
// control characters cannot break up a trace line.
std::string DescribeValue(const Value& value)
{
    return std::visit(Overloaded{
                          [](const Null&) { return std::string("NULL"); },
                          [](const Integer& v) { return "INTEGER: " + Number(v.value); },
                          [](const OctetString& v) { return "STRING: " + Hex(v.bytes); },
                          [](const ObjectId& v) { return "OID: " + FormatOid(v.arcs); },
                          [](const IpAddress& v) {
                              return "IpAddress: " + Number(v.octets[0]) + '.' + Number(v.octets[1]) + '.' +
                                     Number(v.octets[2]) + '.' + Number(v.octets[3]);
                          },
                          [](const Counter32& v) { return "Counter32: " + Number(v.value); },
                          [](const Gauge32& v) { return "Gauge32: " + Number(v.value); },
                          [](const TimeTicks& v) { return "Timeticks: " + Number(v.value); },
                          [](const Opaque& v) { return "Opaque: " + Hex(v.bytes); },
                          [](const RawValue& v) { return "tag " + Number(v.tag) + ": " + Hex(v.bytes); },
                      },
                      value);
}

} // namespace k71q::snmp
