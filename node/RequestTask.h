#pragma once
// Work that sends SNMP for a window but belongs to no one managed object
// (a column of reads, a link deletion): it runs on the request thread, as a
// refresh does, so the GUI thread never waits for the node.
#include <functional>

namespace k71q::node {

class CManagedObject;

// Queues the task behind the refreshes already queued. 0 when queued, -1
// when there is no request thread (the task is dropped, never run here).
// A time-out's purge of the refresh queue keeps it: a task carries what a
// user asked for (a link deletion) or what an open list waits for.
int QueueRequestTask(std::function<void()> task);

// Whether a refresh-queue entry is such a task.
bool IsRequestTask(const CManagedObject* object);

}  // namespace k71q::node
