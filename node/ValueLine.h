#pragma once
// The text of one saved variable, shared by template and backup files:
// ".1.3.6...", then " int N", " gauge N", " str LEN BYTES" or " address A.B.C.D".
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace k71q::node {

// ASN.1 tags a value line names.
enum : std::uint8_t { kLineInteger = 0x02, kLineOctets = 0x04, kLineIpAddress = 0x40, kLineGauge = 0x42 };

// "." before every arc.
std::string DottedOidText(const std::uint32_t* arcs, std::size_t length);

// For any other type the line is the OID followed by " unknown " when
// unknownWord is set (templates), else the OID alone (backups).
std::string FormatValueLine(const std::uint32_t* arcs, std::size_t length, std::uint8_t type, std::int64_t number,
                            std::string_view bytes, bool unknownWord);

}  // namespace k71q::node
