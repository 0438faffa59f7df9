#pragma once
// The OID of a node variable -> the attribute id that names it: the inverse
// of BuildOid. Pure: no state, callable from any thread.
#include <cstddef>
#include <cstdint>

namespace k71q::node {

// The attribute id, 0 when the OID names none. When prefixLength is given
// it receives the number of arcs before the instance (table, entry and
// column), so a caller can compare them with the OID its own object builds.
int ParseOid(const std::uint32_t* arcs, std::size_t length, std::size_t* prefixLength = nullptr);

}  // namespace k71q::node
