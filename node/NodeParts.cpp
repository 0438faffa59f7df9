/*
 * Keeps one process-wide factory behind a mutex and forwards object creation and row lookups to
 * it, giving a null reference while no callback is set.
 */
#include "node/NodeParts.h"

#include <mutex>

namespace k71q::node {
namespace {

std::mutex g_factoryLock;
SubObjectFactory g_factory;

// Returns a copy so that callbacks run after the lock is released and may themselves use these
// functions.
SubObjectFactory Factory() {
    std::lock_guard lock(g_factoryLock);
    return g_factory;
}

}  // namespace

void SetSubObjectFactory(SubObjectFactory factory) {
    std::lock_guard lock(g_factoryLock);
    g_factory = std::move(factory);
}

ObjectRef CreateSubObject(SubObject kind, CManagedObject& owner) {
    SubObjectFactory factory = Factory();
    return factory.create ? factory.create(kind, owner) : ObjectRef{};
}

ObjectRef FindTableRow(CManagedObject& manager, int id) {
    SubObjectFactory factory = Factory();
    return factory.findRow ? factory.findRow(manager, id) : ObjectRef{};
}

}  // namespace k71q::node
