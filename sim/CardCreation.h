#pragma once
// A SET of the configured card type at an empty card position creates the
// card there, with its ports, as the node does when a card is provisioned.
#include "sim/Agent.h"

namespace k71q::sim {

void InstallCardCreation(SetHooks& hooks);
void InstallCardCreation(Agent& agent);

}  // namespace k71q::sim
