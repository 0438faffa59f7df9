// Which objects of the node's MIB go into a backup file, and where the walk
// may jump past an unwanted column: the terminal's walk filter.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zt::bck {

// True keeps the object. When the object is dropped by a skip rule and
// skipTo is given, it receives the OID from which the walk goes on.
bool BackupWalkFilter(const uint32_t* arcs, size_t length, std::vector<uint32_t>* skipTo = nullptr);

}  // namespace zt::bck
