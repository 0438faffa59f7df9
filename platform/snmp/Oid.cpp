/*
 * Converts object identifiers between dotted text and arc vectors, and compares, prefix-tests and
 * extends them. The functions keep no state and can be called in any order.
 */
#include "platform/snmp/Oid.h"

#include <algorithm>
#include <charconv>

namespace k71q::snmp {

std::optional<Oid> ParseOid(std::string_view text)
{
    if (!text.empty() && text.front() == '.')
        text.remove_prefix(1);
    if (text.empty())
        return std::nullopt;
    Oid oid;
    for (;;) {
        const std::size_t dot = text.find('.');
        const std::string_view arc = text.substr(0, dot);
        std::uint32_t value = 0;
        const auto res = std::from_chars(arc.data(), arc.data() + arc.size(), value);
        // from_chars stops at the first character it cannot use, so the pointer test rejects
        // "1.3x"; the empty test rejects "1..3" and a trailing dot. An arc above 4294967295
        // arrives as an error code.
        if (arc.empty() || res.ec != std::errc() || res.ptr != arc.data() + arc.size())
            return std::nullopt;
        if (oid.size() == kMaxOidArcs)
            return std::nullopt;
        oid.push_back(value);
        if (dot == std::string_view::npos)
            break;
        text.remove_prefix(dot + 1);
    }
    return oid;
}

std::string FormatOid(const Oid& oid)
{
    std::string out;
    out.reserve(oid.size() * 4);
    for (std::size_t i = 0; i < oid.size(); ++i) {
        if (i)
            out.push_back('.');
        // The largest arc has ten digits, so to_chars has room and its error code needs no check.
        char buf[12];
        const auto res = std::to_chars(buf, buf + sizeof buf, oid[i]);
        out.append(buf, res.ptr);
    }
    return out;
}

int CompareOid(const Oid& a, const Oid& b) noexcept
{
    const auto order = a <=> b;
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

bool IsPrefixOf(const Oid& prefix, const Oid& oid) noexcept
{
    // The size test must come first: this form of std::equal reads prefix.size() elements from oid
    // without knowing where oid ends.
    return prefix.size() <= oid.size() && std::equal(prefix.begin(), prefix.end(), oid.begin());
}

Oid Append(const Oid& base, std::initializer_list<std::uint32_t> arcs)
{
    Oid out = base;
    out.insert(out.end(), arcs.begin(), arcs.end());
    return out;
}

} // namespace k71q::snmp
