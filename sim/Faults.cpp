/*
 * Keeps the table of faults to inject and picks the one that applies to a request. One name table
 * serves both parsing and printing, so the two directions agree. Take hands out a matching fault
 * and uses up its count.
 */
#include "sim/Faults.h"

namespace k71q::sim {

namespace {
struct KindName {
    FaultKind kind;
    const char* name;
};
constexpr KindName kKinds[] = {
    {FaultKind::Drop, "drop"},         {FaultKind::Delay, "delay"},     {FaultKind::NoSuchName, "nosuchname"},
    {FaultKind::BadValue, "badvalue"}, {FaultKind::GenErr, "generr"},   {FaultKind::Garbage, "garbage"},
    {FaultKind::WrongId, "wrongid"},   {FaultKind::Hold, "hold"},
};
} // namespace

const char* FaultKindName(FaultKind kind)
{
    for (const auto& k : kKinds)
        if (k.kind == kind)
            return k.name;
    return "?";
}

bool TakesNumber(FaultKind kind)
{
    return kind == FaultKind::Delay || kind == FaultKind::NoSuchName || kind == FaultKind::BadValue ||
           kind == FaultKind::GenErr;
}

std::optional<FaultKind> ParseFaultKind(const std::string& word)
{
    for (const auto& k : kKinds)
        if (word == k.name)
            return k.kind;
    return std::nullopt;
}

// Prints a fault in the form the fault command accepts, such as "delay 500 count=2". A negative
// remaining means no limit and is left out.
std::string DescribeFault(const Fault& f)
{
    std::string out = FaultKindName(f.kind);
    if (TakesNumber(f.kind))
        out.append(" ").append(std::to_string(f.arg));
    if (!f.prefix.empty())
        out += " prefix=" + FormatOid(f.prefix);
    if (f.remaining >= 0)
        out += " count=" + std::to_string(f.remaining);
    return out;
}

std::optional<Fault> FaultTable::Take(const snmp::Pdu& request)
{
    for (auto it = m_faults.begin(); it != m_faults.end(); ++it) {
        // One matching binding is enough. A fault without a prefix fits every request, even one
        // with no bindings.
        if (!it->prefix.empty()) {
            bool match = false;
            for (const auto& b : request.bindings)
                match = match || HasPrefix(b.name, it->prefix);
            if (!match)
                continue;
        }
        // Copied before the count drops, because erase would leave the iterator invalid. With
        // count=2 the first call returns remaining 2 and the second returns 1 and removes the
        // fault.
        Fault taken = *it;
        if (it->remaining > 0 && --it->remaining == 0)
            m_faults.erase(it);
        return taken;
    }
    return std::nullopt;
}

} // namespace k71q::sim
