#pragma once
// The node's two MCP cards (control shelf slots 5 and 6) as the simulated
// node plays them: locking and unlocking through the administrative state,
// switch-over when the active MCP is locked, and the MIB commit.
//
// Install() adds SET hooks to an agent; the state lives in the agent's
// MibStore, so scenario files and the control channel's "set" shape it:
//   E1.3.1.1.10.0.S  condition bits (0x8000 active, 0x4000 standby)
//   E1.3.1.1.11.0.S  operational state (1 enabled, 2 disabled)
//   E1.3.1.1.12.0.S  administrative state (1 unlocked, 2 locked)
//   E1.1.9.0         commit MIB (SET 1 starts it)
//   E1.1.10.0        commit status (3 done, 2 or 4 failed, else running)
// and one variable of the simulator itself, outside the node's tree:
//   1.3.6.1.4.1.99999.1.1.0  the status a commit ends in (default 3; 1 keeps it running)
//   1.3.6.1.4.1.99999.1.2.0  how an MCP comes back from a reboot: 0 (default) in
//                            service, 1 not at all (failed, disabled, no OS text)
//   1.3.6.1.4.1.99999.1.3.0  SET N: the MCP in slot N reboots (what the shell's
//                            "reboot" on that card does to the MIB)
//   1.3.6.1.4.1.99999.1.4.0  OS version text an MCP reports after a reboot
//                            (unset: it keeps its text)
// A failed MCP (condition bit 0x1) stays disabled when unlocked.

#include "sim/Agent.h"
#include "sim/MibStore.h"

namespace k71q::sim::mcp {

Oid CardColumnOid(std::uint32_t column, std::uint32_t slot);  // control shelf (index 0)
Oid CommitMibOid();
Oid CommitStatusOid();
Oid CommitOutcomeOid();
Oid RebootOutcomeOid();
Oid RebootOid();
Oid RebootVersionOid();

inline constexpr std::int32_t kFailed = 0x1;

inline constexpr std::int32_t kActive = 0x8000;
inline constexpr std::int32_t kStandby = 0x4000;

// What a SET of the administrative state of `slot` does to the store.
void ApplyAdminState(std::uint32_t slot, std::int32_t value, MibStore& mib);
// A reboot of the MCP in `slot`: an active MCP first hands over to an
// enabled standby; the card comes back as the reboot outcome says.
void ApplyReboot(std::uint32_t slot, MibStore& mib);
// What a SET of the commit variable does.
void ApplyCommit(std::int32_t value, MibStore& mib);

// Adds the hooks for slots 5 and 6 and the commit variable.
void Install(Agent& agent);
void Install(SetHooks& hooks);

}  // namespace k71q::sim::mcp
