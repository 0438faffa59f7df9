#pragma once
// BER codec for SNMPv1 messages. The decoder is bounded (definite lengths
// only, never reads past the input or the enclosing TLV, at most kMaxOidArcs
// arcs, 32-bit values) but liberal in form (long-form lengths, redundant
// leading 0x00/0xFF integer bytes, 5-byte unsigned values with a leading
// 0x00, unknown tags kept raw). The encoder writes canonical DER-style forms.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/snmp/Message.h"

namespace k71q::snmp {

// The largest datagram we build or accept (UDP payload limit).
constexpr std::size_t kMaxMessageSize = 65507;

enum class DecodeError {
    None = 0,
    Truncated,          // a TLV runs past the input or its enclosing TLV
    IndefiniteLength,   // 0x80 length form
    BadLength,          // length field itself malformed or too large
    UnexpectedTag,      // a field has the wrong type
    BadInteger,         // empty or out of 32-bit range
    BadOid,             // malformed arcs, arc over 32 bits, or too many arcs
    BadIpAddress,       // not exactly four octets
    BadNull,            // NULL with content
    UnsupportedVersion, // version other than 0 (SNMPv1)
    UnknownPdu,         // PDU tag other than 0xA0-0xA4
    TrailingBytes,      // bytes after a complete TLV inside a fixed structure or after the message
    TooLarge,           // input over kMaxMessageSize
};

const char* DecodeErrorText(DecodeError error) noexcept;

struct DecodeResult {
    DecodeError error = DecodeError::None;
    std::size_t offset = 0; // where the error was found
    Message message;        // valid when error == None
    bool ok() const noexcept { return error == DecodeError::None; }
};

DecodeResult DecodeMessage(std::span<const std::uint8_t> input);
std::vector<std::uint8_t> EncodeMessage(const Message& message);

// Building blocks, shared with tests and the simulated agent.
void AppendLength(std::vector<std::uint8_t>& out, std::size_t length);
std::vector<std::uint8_t> EncodeValue(const Value& value);
std::vector<std::uint8_t> EncodeOidContent(const Oid& oid);

} // namespace k71q::snmp
