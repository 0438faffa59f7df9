#pragma once
// Which node variables belong in a saved configuration (templates and
// backups), and where a GETNEXT walk may jump past a run of skipped columns.
// Pure: no state, callable from any thread.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace k71q::node {

// True keeps the variable. When a skip rule drops it and next is given, next
// receives the OID from which the walk goes on (it is left empty for a drop
// without continuation).
bool WalkFilter(const std::uint32_t* arcs, std::size_t length, std::vector<std::uint32_t>* next = nullptr);

}  // namespace k71q::node
