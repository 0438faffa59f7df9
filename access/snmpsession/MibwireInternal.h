#pragma once
// Internals of the SNMP session library that tests reach past the C exports.
#include <cstdint>
#include <string>

#include "platform/sync/Sync.h"

namespace k71q::mibwire {

// Sleeper for the pauses between failed attempts (nullptr: the real clock).
void SetSleeper(sync::Clock* clock);

// The random pause between attempts, min <= pause < max.
std::uint32_t GetRandomPause(std::uint32_t min, std::uint32_t max);

constexpr int kMaxAttempts = 8;

} // namespace k71q::mibwire
