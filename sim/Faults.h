#pragma once
// Faults injected through the control channel into the agent's answers.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/snmp/Message.h"
#include "sim/MibStore.h"

namespace k71q::sim {

// Hold: the answer waits until the control channel releases it.
enum class FaultKind { Drop, Delay, NoSuchName, BadValue, GenErr, Garbage, WrongId, Hold };

struct Fault {
    FaultKind kind = FaultKind::Drop;
    std::int32_t arg = 0;       // Delay: milliseconds; error kinds: the error index
    Oid prefix;                 // only requests naming a variable under it; empty = every request
    std::int64_t remaining = -1; // requests left; -1 = until cleared
};

const char* FaultKindName(FaultKind kind);
std::optional<FaultKind> ParseFaultKind(const std::string& word);
// Whether the kind is followed by a number (a delay or an error index).
bool TakesNumber(FaultKind kind);
std::string DescribeFault(const Fault& fault);

class FaultTable {
public:
    void Add(Fault fault) { m_faults.push_back(std::move(fault)); }
    void Clear() { m_faults.clear(); }
    const std::vector<Fault>& All() const { return m_faults; }
    // The first fault that matches the request, used up by one; nullopt when none.
    std::optional<Fault> Take(const snmp::Pdu& request);

private:
    std::vector<Fault> m_faults;
};

} // namespace k71q::sim
