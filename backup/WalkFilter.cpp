/*
 * Passes the arcs and skipTo on unchanged to the node's walk filter.
 */
#include "backup/WalkFilter.h"

#include "node/WalkFilter.h"

namespace zt::bck {

bool BackupWalkFilter(const uint32_t* arcs, size_t length, std::vector<uint32_t>* skipTo) {
    return k71q::node::WalkFilter(arcs, length, skipTo);
}

}  // namespace zt::bck
