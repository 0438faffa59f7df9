#pragma once
// Row creation and deletion in the node's connection, virtual-channel and
// trap-destination tables, as the simulated node plays them:
//   E1.6.2.1.0                 the next free connection id
//   E1.6.2.2.1.COL.ID          connection rows; a SET of column 2 at the next
//                              free id creates the row (and moves the next id
//                              on), other columns follow into an existing
//                              row; column 14 := 6 deletes the row
//   E1.5.2.1.1.COL.IF.VPI.VCI  virtual-channel rows; any column creates the
//                              row; column 13 := 6 deletes it
//   E2.1.2.3.1.COL.N           trap destinations 1-20; any column creates the
//                              entry; column 2 := 6 deletes it
// Install() adds the hooks to an agent.

#include "sim/Agent.h"
#include "sim/MibStore.h"

namespace k71q::sim::tables {

Oid NextConnectionIdOid();
Oid ConnectionEntryOid();
Oid VirtualChannelEntryOid();
Oid TrapDestinationEntryOid();

void Install(Agent& agent);
void Install(SetHooks& hooks);

}  // namespace k71q::sim::tables
