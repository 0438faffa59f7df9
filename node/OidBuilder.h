#pragma once
// Attribute id + MIB group + instance indices -> the variable's OID.
#include <array>
#include <cstdint>

namespace k71q::node {

// The longest OID the builder writes has 20 arcs.
constexpr int kMaxOidArcs = 20;
using OidArcs = std::array<std::uint32_t, kMaxOidArcs>;

// Writes the arcs of the variable and returns their number; 0 when the
// combination names no variable (some groups give a short prefix instead).
// Pure: no state, callable from any thread.
int BuildOid(int attributeId, OidArcs& arcs, int mibGroup, int i1, int i2, int i3, int i4, int i5);

// Interface index helpers shared by the builder and the managed objects.
std::int64_t PortIfIndex(int shelf, int cardPosition, int portPosition);
std::int64_t TrunkMappedIfIndex(int shelf, int cardPosition, int portPosition);

}  // namespace k71q::node
