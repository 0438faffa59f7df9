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

extern "C" {

// Called on the requesting thread after every failed attempt in place of the
// pause between attempts: the hook waits pauseMs as it sees fit and returns 0
// to give the request up (it then fails with the attempt's last error). It is
// also called with pauseMs 0 about every half second while an attempt waits
// for its answer, so that a caller's Cancel ends the wait.
typedef int (*MibwireAttemptHook)(void* context, uint32_t pauseMs);

// Installs the hook of the calling thread (null: the plain pause). For the
// sibling maintenance library, whose jobs must stop when their caller cancels
// while a node does not answer; not part of the public interface.
__attribute__((visibility("default"))) void MibwireSetThreadAttemptHook(MibwireAttemptHook hook, void* context);
}

namespace k71q::mibwire {

} // namespace k71q::mibwire
