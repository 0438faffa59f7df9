#pragma once
// Work that sends SNMP for a window but belongs to no one managed object
// (a column of reads, a link deletion): it runs on the request thread, as a
// refresh does, so the GUI thread never waits for the node.
#include <functional>

namespace k71q::node {

// Queues the task behind the refreshes already queued. 0 when queued, -1
// when there is no request thread (the task is dropped, never run here).
// Like any queued refresh, a time-out purge may drop it unrun.
int QueueRequestTask(std::function<void()> task);

}  // namespace k71q::node
