#pragma once
// Object identifiers as plain arc vectors. std::vector's ordering is already
// the lexicographic order that GETNEXT walks use (a prefix sorts first).

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace k71q::snmp {

using Oid = std::vector<std::uint32_t>;

constexpr std::size_t kMaxOidArcs = 128;

// "1.3.6.1.4.1" (a leading '.' is accepted). Every arc decimal and 32-bit,
// at most kMaxOidArcs arcs; anything else gives nullopt.
std::optional<Oid> ParseOid(std::string_view text);
// "1.3.6.1.4.1"; an empty OID gives "".
std::string FormatOid(const Oid& oid);
// <0, 0, >0 as a sorts before, equal to, after b.
int CompareOid(const Oid& a, const Oid& b) noexcept;
// True when prefix is a (not necessarily proper) prefix of oid.
bool IsPrefixOf(const Oid& prefix, const Oid& oid) noexcept;
// Appends arcs to a copy of base.
Oid Append(const Oid& base, std::initializer_list<std::uint32_t> arcs);

} // namespace k71q::snmp
