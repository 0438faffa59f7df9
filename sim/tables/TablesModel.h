#pragma once
// Row creation and deletion in the node's connection, virtual-channel and
// trap-destination tables, as the simulated node plays them:
//   E1.6.2.1.0                 the next free connection id
//   E1.6.2.2.1.COL.ID          connection rows; column 14 := 4 at the next
//                              free id creates the whole row (column 1 = the
//                              id, the rest 0), as the terminal does; a SET of
//                              column 2 at the next free id creates it cell by
//                              cell, as a restore does; either moves the next
//                              id on; other columns follow into an existing
//                              row; columns 2-7 (the end points) set the link
//                              id (column 11) of the channels they name;
//                              a new row is operational (11 = 1) and operable
//                              (13 = 1) and gets its actuals row
//                              E1.6.2.4.1.{1,2}.ID with 0 cells;
//                              column 14 := 6 deletes the row and its actuals
//   E1.6.2.3.0                 the number of connection rows, kept when the
//                              scenario holds it
//   E1.5.2.1.1.COL.IF.VPI.VCI  virtual-channel rows; column 13 := 4 creates
//                              the whole row (VPI, VCI from the index, the
//                              rest 0); any other column creates its cell;
//                              column 13 := 6 deletes the row
//   E2.1.2.3.1.COL.N           trap destinations 1-20; column 2 (row status)
//                              creates the entry with all its columns (1 the
//                              entry number) and := 4 leaves it active (1);
//                              another column of an absent entry answers
//                              noSuchName unless the same SET sets column 2;
//                              column 2 := 6 deletes it
// Install() adds the hooks to an agent.

#include "sim/Agent.h"
#include "sim/MibStore.h"

namespace k71q::sim::tables {

Oid NextConnectionIdOid();
Oid ConnectionEntryOid();
Oid ConnectionCountOid();
Oid VirtualChannelEntryOid();
Oid TrapDestinationEntryOid();

void Install(Agent& agent);
void Install(SetHooks& hooks);

}  // namespace k71q::sim::tables
