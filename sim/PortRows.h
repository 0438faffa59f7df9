#pragma once
// The provisioning and actual-value rows of a card's ports, as the node
// keeps them for each card type.
#include "sim/MibStore.h"

namespace k71q::sim {

// The test mode a port holds until one is chosen: "Line".
constexpr std::int32_t kTestModeLine = 2;

// Writes the rows of every port (1..ports) of a card of `type` at shelf
// number `shelf` (1 = control shelf) and OID slot `slot`.
void PutPortRows(MibStore& mib, int shelf, int slot, int type, int ports);
// The eight channel rows of an IDSL port (E1.4.2.5.1.1.2.1.col.ifIndex.channel):
// distinct PVC VCIs per port, valid and invalid channels, every mapping and
// inter-working function, channel 5 on FRF.5 one-to-one.
void PutIdslChannelRows(MibStore& mib, std::uint32_t ifIndex, int port);
// Removes what PutPortRows writes for that position.
void RemovePortRows(MibStore& mib, int shelf, int slot);

} // namespace k71q::sim
