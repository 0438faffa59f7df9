#pragma once
// Free helpers shared by the node objects, bars, panels and pages.
#include <cstdint>
#include <string>

namespace k71q::node {

class CPort;

// The node variant with STM trunks (control shelf type 4).
bool IsStmNode();
// On the STM node renames "LSM2", "OC3T", "OC3T2" and "OC3L".
void StmCardTypeName(std::string& name);
// Any of bits 0-29 but 14 and 15.
bool HasAlarmBits(std::uint32_t mask);
// "TEST ", "DPND ", "FAIL ", "UNIT " or two blanks.
std::string CardStatusText(std::uint32_t mask);
bool IsT1E1Port(CPort& port);
bool IsImuxPort(CPort& port);
bool IsDs1Port(CPort& port);
bool IsE1Port(CPort& port);

// Display name of a card type code ("unknown" for unnamed codes up to 42,
// empty outside 1-42), before the STM renaming.
std::string CardTypeString(int type);

}  // namespace k71q::node
