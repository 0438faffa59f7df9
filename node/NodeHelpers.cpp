/*
 * Answers small questions about cards and ports: display names, status text and which role a port
 * plays on a T1/E1 card. Nothing is stored here; the functions work from the value or port passed
 * in, and only the STM test asks the CSystem object, anew on each call. CardTypeString gives the
 * plain name, which StmCardTypeName can then rewrite in place.
 */
#include "node/NodeHelpers.h"

#include <array>
#include <string_view>

#include "node/NodeTypes.h"
#include "node/Port.h"
#include "node/System.h"

namespace k71q::node {
namespace {

// Indexed by the card type code, so each name must stay at the position of its CardType value:
// entry 24 is "LSMT3" because kCardLsmt3 is 24.
constexpr std::array<std::string_view, 43> kTypeNames{{
    "",      "unknown", "unknown", "MCP",   "NMP",   "DS3T",    "OC3T",    "OC12",  "MLA",   "RMLA",  "unknown",
    "unknown", "unknown", "LSM",   "RLSM",  "CAP2",  "CAP4",    "DMT2",    "DMT4",  "SDSL",  "LSM2",  "MLA2",
    "eMCS",  "eLCS",    "LSMT3",   "MLAT3", "IDSL",  "OC3L",    "DS3L",    "E3L",   "DS3T2", "OC3T2", "DMT4F",
    "unknown", "unknown", "unknown", "MLAE3", "LSME3", "MLAT1", "LSMT1", "MLAE1", "LSME1", "unknown",
}};

}  // namespace

bool IsStmNode() { return CSystem::GetSystem()->IsStmNode(); }

void StmCardTypeName(std::string& name) {
    if (!IsStmNode()) return;
    if (name == "LSM2") name = "LSM";
    else if (name == "OC3T") name = "STM";
    else if (name == "OC3T2") name = "STM2";
    else if (name == "OC3L") name = "STML";
}

bool HasAlarmBits(std::uint32_t mask) { return (mask & 0x3FFF3FFFu) != 0; }

// The first match in this order wins, so 0x3001 gives "TEST " and 0x3000 gives "DPND ".
std::string CardStatusText(std::uint32_t mask) {
    if (mask & 0x1u) return "TEST ";
    if (mask & 0x2000u) return "DPND ";
    if (mask & 0x1000u) return "FAIL ";
    if (mask & 0x100000u) return "UNIT ";
    return "  ";
}

bool IsT1E1Port(CPort& port) {
    return IsT1E1CardType(port.GetCardType());
}

bool IsImuxPort(CPort& port) { return IsT1E1Port(port) && port.PortIndex() == 0; }

bool IsDs1Port(CPort& port) {
    int type = port.GetCardType();
    return (type == kCardMlat1 || type == kCardLsmt1) && port.PortIndex() != 0;
}

bool IsE1Port(CPort& port) {
    int type = port.GetCardType();
    return (type == kCardMlae1 || type == kCardLsme1) && port.PortIndex() != 0;
}

std::string CardTypeString(int type) {
    if (type < kCardUnconfigured || type >= static_cast<int>(kTypeNames.size())) return {};
    return std::string(kTypeNames[static_cast<std::size_t>(type)]);
}

}  // namespace k71q::node
