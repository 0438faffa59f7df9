/*
 * Holds the decoded form of an SNMPv1 message, which the codec fills and reads, with one PDU
 * struct shared by requests and responses and another for traps.
 */
#pragma once
// SNMPv1 messages: {version 0, community, PDU}.

#include <cstdint>
#include <string>
#include <variant>

#include "platform/snmp/Value.h"

namespace k71q::snmp {

// The values are the tag bytes on the wire: the codec casts between the two directly, so they
// cannot be renumbered.
enum class PduType : std::uint8_t {
    Get = 0xA0,
    GetNext = 0xA1,
    Response = 0xA2,
    Set = 0xA3,
    TrapV1 = 0xA4,
};

// error-status as RFC 1157 numbers it
enum ErrorStatus : std::int32_t {
    kNoError = 0,
    kTooBig = 1,
    kNoSuchName = 2,
    kBadValue = 3,
    kReadOnly = 4,
    kGenErr = 5,
};

// GET, GETNEXT, Response and SET.
struct Pdu {
    PduType type = PduType::Get;
    std::int32_t requestId = 0;
    std::int32_t errorStatus = 0;
    std::int32_t errorIndex = 0;
    VarBindList bindings;
    friend bool operator==(const Pdu&, const Pdu&) = default;
};

struct TrapPdu {
    Oid enterprise;
    IpAddress agentAddress;
    std::int32_t genericTrap = 0;
    std::int32_t specificTrap = 0;
    std::uint32_t timeStamp = 0; // TimeTicks
    VarBindList bindings;
    friend bool operator==(const TrapPdu&, const TrapPdu&) = default;
};

constexpr std::int32_t kVersion1 = 0;

struct Message {
    std::int32_t version = kVersion1;
    std::string community; // raw bytes; never logged
    // The first alternative is the default, so a fresh Message holds a Get without bindings.
    std::variant<Pdu, TrapPdu> pdu;

    bool IsTrap() const noexcept { return std::holds_alternative<TrapPdu>(pdu); }
    PduType Type() const noexcept;
    friend bool operator==(const Message&, const Message&) = default;
};

} // namespace k71q::snmp
