#pragma once
// SNMPv1 values as value types.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/snmp/Oid.h"

namespace k71q::snmp {

// BER tags of the values we know.
enum Tag : std::uint8_t {
    kTagInteger = 0x02,
    kTagOctetString = 0x04,
    kTagNull = 0x05,
    kTagObjectId = 0x06,
    kTagSequence = 0x30,
    kTagIpAddress = 0x40,
    kTagCounter32 = 0x41,
    kTagGauge32 = 0x42,
    kTagTimeTicks = 0x43,
    kTagOpaque = 0x44,
};

struct Null {
    friend bool operator==(const Null&, const Null&) = default;
};
struct Integer {
    std::int32_t value = 0;
    friend bool operator==(const Integer&, const Integer&) = default;
};
struct OctetString {
    std::vector<std::uint8_t> bytes;
    static OctetString FromText(std::string_view text);
    std::string Text() const { return std::string(bytes.begin(), bytes.end()); }
    friend bool operator==(const OctetString&, const OctetString&) = default;
};
struct ObjectId {
    Oid arcs;
    friend bool operator==(const ObjectId&, const ObjectId&) = default;
};
struct IpAddress {
    std::array<std::uint8_t, 4> octets{};
    friend bool operator==(const IpAddress&, const IpAddress&) = default;
};
struct Counter32 {
    std::uint32_t value = 0;
    friend bool operator==(const Counter32&, const Counter32&) = default;
};
struct Gauge32 {
    std::uint32_t value = 0;
    friend bool operator==(const Gauge32&, const Gauge32&) = default;
};
struct TimeTicks {
    std::uint32_t value = 0;
    friend bool operator==(const TimeTicks&, const TimeTicks&) = default;
};
struct Opaque {
    std::vector<std::uint8_t> bytes;
    friend bool operator==(const Opaque&, const Opaque&) = default;
};
// Any other tag (for example Counter64 or a v2 exception): kept as raw
// content bytes and written back unchanged.
struct RawValue {
    std::uint8_t tag = 0;
    std::vector<std::uint8_t> bytes;
    friend bool operator==(const RawValue&, const RawValue&) = default;
};

using Value = std::variant<Null, Integer, OctetString, ObjectId, IpAddress, Counter32, Gauge32, TimeTicks, Opaque,
                           RawValue>;

// The BER tag a value is written with.
std::uint8_t TagOf(const Value& value) noexcept;
// The number carried by INTEGER, Counter32, Gauge32 and TimeTicks (an
// INTEGER as its 32-bit pattern); nullopt for every other type.
std::optional<std::uint32_t> NumericValue(const Value& value) noexcept;
// A short readable form for traces ("INTEGER: 5", "STRING: ...").
std::string DescribeValue(const Value& value);

struct VarBind {
    Oid name;
    Value value;
    friend bool operator==(const VarBind&, const VarBind&) = default;
};
using VarBindList = std::vector<VarBind>;

} // namespace k71q::snmp
