// The slot control's persistent properties as a byte stream: the property
// exchange version, the stock properties, then "NumPorts" and "Vertical".
// All numbers little-endian; texts as a 32-bit byte count and UTF-8 bytes.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace k71q::slotctl {

inline constexpr uint32_t kPropExchangeVersion = 0x10000;  // 1.0
// Longest text accepted from a stream; a slot's caption or font name is short.
inline constexpr uint32_t kMaxStreamText = 4096;

struct StreamFont {
    std::string family;
    int32_t pointSizeTenths = 0;  // 0: the default size
    int32_t weight = 400;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    bool operator==(const StreamFont&) const = default;
};

struct SlotProperties {
    uint32_t version = kPropExchangeVersion;
    std::string caption;
    uint32_t backColor = 0;
    uint32_t foreColor = 0;
    StreamFont font;
    int16_t numPorts = 0;
    bool vertical = false;
    bool operator==(const SlotProperties&) const = default;
};

std::vector<uint8_t> WriteSlotProperties(const SlotProperties& props);

// Reads a stream. A stream of another version keeps its stock properties but
// gives NumPorts 0 and Vertical TRUE (its own two values are read and dropped).
// False with a reason for a malformed stream; out is then untouched.
bool ReadSlotProperties(std::span<const uint8_t> stream, SlotProperties& out, std::string& error);

}  // namespace k71q::slotctl
