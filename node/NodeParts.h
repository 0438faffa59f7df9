#pragma once
// Objects that hang below the node, its cards and ports but belong to other
// tables (connections, alarms, trap destinations, links, protection groups,
// provisioning, performance and queue objects). Their owners create them
// through the factory registered here, so the node layer links without them.
#include <functional>

#include "node/ManagedObject.h"

namespace k71q::node {

enum class SubObject {
    ConnectionManager,
    ActiveAlarmManager,
    TrapDestinationManager,
    LinkManager,
    ProtectionGroup,
    Ds3Provisioning,
    Oc3Provisioning,
    SdslProvisioning,
    AtmPm,
    QueueManager,
    QueueCongestionPm,
    CapActuals,
    CapPm,
};

struct SubObjectFactory {
    // A new object with one reference and its value list, or null.
    std::function<ObjectRef(SubObject kind, CManagedObject& owner)> create;
    // The row with key `id` of a table manager (connection, link), or null.
    std::function<ObjectRef(CManagedObject& manager, int id)> findRow;
};

void SetSubObjectFactory(SubObjectFactory factory);
ObjectRef CreateSubObject(SubObject kind, CManagedObject& owner);
ObjectRef FindTableRow(CManagedObject& manager, int id);

}  // namespace k71q::node
