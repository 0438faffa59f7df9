#pragma once
// The request thread: every GET, GETNEXT and SET of the terminal runs here.
// The GUI thread queues refreshes and SETs and registers shown objects for
// polling; this thread sends the SETs first, refreshes one object per pass
// and re-queues the polled objects every "PollingInterval" seconds.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "node/ManagedObject.h"
#include "platform/sync/Sync.h"

namespace k71q::node {

// The serial-cable link: gives the node's address when the terminal has
// none and hangs up at stop what it dialled itself.
class INodeLink {
public:
    virtual ~INodeLink() = default;
    // The node's address over the link, "" when there is none.
    virtual std::string DialNode() = 0;
    // Hangs up the link if this link dialled it.
    virtual void HangUp() = 0;
};

class CSNMPThread {
public:
    CSNMPThread(std::string address, ObjectRef firstLoad, std::shared_ptr<INodeLink> link = nullptr);
    ~CSNMPThread();
    CSNMPThread(const CSNMPThread&) = delete;
    CSNMPThread& operator=(const CSNMPThread&) = delete;

    // Called from any thread.
    void QueueRefresh(CManagedObject* object);
    void QueueSet(CManagedObject* object, std::vector<SetItem> items);
    void RegisterPoll(CManagedObject* object);
    void UnregisterPoll(CManagedObject* object);
    // Drops every queued refresh but those of connections (MIB group 6) and
    // request tasks.
    void PurgeRefreshQueue();
    void RequestFullRefresh();
    // The foreground or the polling interval changed: the loop looks again.
    void Wake();

    // Queue inspection for the shell and tests.
    std::size_t RefreshQueueLength();
    std::size_t SetQueueLength();
    int PollRegistrations(CManagedObject* object);
    bool IsForeground() const { return m_foreground.load(); }
    // While the loop sleeps with nothing due: when it wakes at the latest
    // (time_point::max() without limit); nullopt while it is awake or work is due.
    std::optional<std::chrono::steady_clock::time_point> IdleUntil() const;

    void Start();
    // Stop flag, signal, wait until the loop has returned, then drop the
    // queues and close the sessions.
    void Stop();

private:
    struct RefreshEntry {
        std::uint64_t id;
        ObjectRef object;
        // A PM object's read tickets when queued: the reads this entry serves.
        std::uint64_t readMark;
    };
    struct PollEntry {
        ObjectRef object;
        int count;
    };

    void InitInstance();
    void Run();
    // Waits on the work event: one pass's wait while work is due, else until
    // the next poll is due.
    void WaitForWork();
    std::uint32_t IdleWaitMs(std::chrono::steady_clock::time_point now);  // under m_queueLock
    void UpdateForeground();
    void Signal();
    void SchedulePolls();
    void SendQueuedSets();
    void RefreshHead();
    RefreshEntry MakeEntry(CManagedObject* object);  // under m_queueLock

    std::atomic<bool> m_stop{false};
    bool m_pollClockStarted = false;  // under m_queueLock
    bool m_force = false;             // under m_queueLock
    sync::Event m_work{sync::EventMode::AutoReset};
    sync::Event m_done{sync::EventMode::ManualReset};
    std::deque<RefreshEntry> m_refreshQueue;
    std::deque<std::unique_ptr<SetRequest>> m_setQueue;
    std::vector<PollEntry> m_polls;
    std::string m_address;
    ObjectRef m_firstLoad;
    std::shared_ptr<INodeLink> m_link;
    std::chrono::steady_clock::time_point m_pollClock;  // under m_queueLock
    std::atomic<bool> m_foreground{true};
    // IdleUntil as steady-clock ticks; 0 while awake.
    std::atomic<std::chrono::steady_clock::rep> m_idleUntil{0};
    // Queueing from the loop itself needs no signal.
    std::atomic<std::thread::id> m_loopThread{};
    std::mutex m_queueLock;
    std::uint64_t m_nextEntryId = 1;  // under m_queueLock
    std::uint64_t m_activeEntryId = 0;  // the refresh under way, under m_queueLock
    std::thread m_thread;
};

// The program-wide request thread, null before start and after stop.
CSNMPThread* GetSnmpThread();
// Stores timeoutSeconds as the SNMP time-out and starts the thread unless it
// runs. firstLoad is queued for refresh first (the node object); link is
// asked for the address when address is empty.
void StartSnmpThread(const std::string& address, int timeoutSeconds, ObjectRef firstLoad = {},
                     std::shared_ptr<INodeLink> link = nullptr);
void StopSnmpThread();
void RequestFullRefresh();
// Tells the request thread, if any, that the foreground or the polling interval changed.
void WakeSnmpThread();

}  // namespace k71q::node
