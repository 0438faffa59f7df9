/*
 * Runs the loop thread that sends queued SETs, puts polled objects back in line when their
 * interval has passed, and refreshes one object per pass. Callers change the queues under
 * m_queueLock and set the work event; the loop copies what it needs under that lock and talks to
 * the node with the lock free, so a slow answer blocks no caller. A work item stays queued while
 * it is served and is taken out afterwards. The sessions open on the loop thread before its first
 * pass, and close only after the loop has been joined.
 */
#include "node/SnmpThread.h"

#include <algorithm>

#include "node/Pm.h"
#include "node/RequestTask.h"
#include "node/SnmpRequests.h"
#include "node/UiHost.h"

namespace k71q::node {
namespace {

std::atomic<CSNMPThread*> g_thread{nullptr};
std::unique_ptr<CSNMPThread> g_threadOwner;  // touched by the GUI thread only

using SteadyClock = std::chrono::steady_clock;

constexpr std::uint32_t kPassWaitMs = 10;
constexpr std::uint32_t kBackgroundSleepMs = 2000;
constexpr int kConnectionGroup = 6;

}  // namespace

CSNMPThread::CSNMPThread(std::string address, ObjectRef firstLoad, std::shared_ptr<INodeLink> link)
    : m_address(std::move(address)), m_firstLoad(std::move(firstLoad)), m_link(std::move(link)) {}

// Destroying a std::thread that is still joinable ends the process. After Stop it is no longer
// joinable, so the destructor then has nothing to do.
CSNMPThread::~CSNMPThread() {
    // Never delete a running loop.
    if (m_thread.joinable()) Stop();
}

// Ids start at 1, which leaves 0 free in m_activeEntryId to mean that no refresh is under way. A
// mark of 0 means that no PM read waits for this entry.
CSNMPThread::RefreshEntry CSNMPThread::MakeEntry(CManagedObject* object) {
    const auto* pm = dynamic_cast<const CPm*>(object);
    return {m_nextEntryId++, ObjectRef(object), pm ? pm->ReadTicketsTaken() : 0};
}

// Duplicates are allowed here: an object queued twice gets two entries with different ids and is
// refreshed twice. SchedulePolls, in contrast, skips objects already in the queue.
void CSNMPThread::QueueRefresh(CManagedObject* object) {
    if (object == nullptr) return;
    {
        std::lock_guard lock(m_queueLock);
        m_refreshQueue.push_back(MakeEntry(object));
    }
    Signal();
}

void CSNMPThread::QueueSet(CManagedObject* object, std::vector<SetItem> items) {
    if (object == nullptr) return;
    auto request = std::make_unique<SetRequest>(SetRequest{ObjectRef(object), std::move(items)});
    {
        std::lock_guard lock(m_queueLock);
        m_setQueue.push_back(std::move(request));
    }
    Signal();
}

void CSNMPThread::RegisterPoll(CManagedObject* object) {
    if (object == nullptr) return;
    {
        std::lock_guard lock(m_queueLock);
        // Registrations are counted per object: two calls give one entry with count 2, and the
        // object stays polled until UnregisterPoll has been called twice.
        auto it =
            std::find_if(m_polls.begin(), m_polls.end(), [&](const PollEntry& e) { return e.object == object; });
        if (it != m_polls.end()) {
            ++it->count;
        } else {
            m_polls.push_back({ObjectRef(object), 1});
        }
        if (!m_pollClockStarted) {
            m_pollClockStarted = true;
            m_pollClock = SteadyClock::now();
        }
    }
    // The first registration starts the poll clock the idle loop sleeps by.
    Signal();
}

void CSNMPThread::UnregisterPoll(CManagedObject* object) {
    // Locals are destroyed in reverse order, so this must stay above the lock guard. Below it, a
    // last reference would go while m_queueLock is held, and a destructor calling back into this
    // class would deadlock.
    ObjectRef released;  // released after the queue lock
    std::lock_guard lock(m_queueLock);
    auto it = std::find_if(m_polls.begin(), m_polls.end(), [&](const PollEntry& e) { return e.object == object; });
    if (it == m_polls.end()) return;
    if (--it->count == 0) {
        released = std::move(it->object);
        m_polls.erase(it);
    }
}

int CSNMPThread::PollRegistrations(CManagedObject* object) {
    std::lock_guard lock(m_queueLock);
    for (const auto& e : m_polls) {
        if (e.object == object) return e.count;
    }
    return 0;
}

void CSNMPThread::PurgeRefreshQueue() {
    std::vector<ObjectRef> dropped;  // released after the walk, outside the lock
    // PM reads that a dropped entry would have served: they would hold the
    // PM graph fetching for good, so they end as failed. The entry under way
    // is left to its own read, which ends them.
    std::vector<std::pair<Ref<CPm>, std::uint64_t>> ended;
    {
        std::lock_guard lock(m_queueLock);
        std::deque<RefreshEntry> kept;
        for (auto& entry : m_refreshQueue) {
            // GetMibGroup runs under m_queueLock, so an override must not call a method here that
            // takes the lock. Kept entries stay in their old order.
            if (entry.object->GetMibGroup(0) == kConnectionGroup || IsRequestTask(entry.object.get())) {
                kept.push_back(std::move(entry));
                continue;
            }
            // The PM reference is taken before the entry's own one is moved away below, so the
            // object lives until ReadDropped has been called.
            if (entry.id != m_activeEntryId && entry.readMark != 0) {
                if (auto* pm = dynamic_cast<CPm*>(entry.object.get())) ended.emplace_back(Ref<CPm>(pm), entry.readMark);
            }
            dropped.push_back(std::move(entry.object));
        }
        m_refreshQueue.swap(kept);
    }
    for (const auto& [pm, mark] : ended) pm->ReadDropped(mark);
}

void CSNMPThread::RequestFullRefresh() {
    {
        std::lock_guard lock(m_queueLock);
        m_force = true;
    }
    Signal();
}

void CSNMPThread::Wake() { m_work.Set(); }

// The loop looks at the queues in WaitForWork before it sleeps, so it finds what it queued itself;
// a signal would only cause one more empty pass.
void CSNMPThread::Signal() {
    if (std::this_thread::get_id() != m_loopThread.load()) m_work.Set();
}

std::optional<SteadyClock::time_point> CSNMPThread::IdleUntil() const {
    const SteadyClock::rep until = m_idleUntil.load();
    if (until == 0) return std::nullopt;
    return SteadyClock::time_point(SteadyClock::duration(until));
}

std::size_t CSNMPThread::RefreshQueueLength() {
    std::lock_guard lock(m_queueLock);
    return m_refreshQueue.size();
}

std::size_t CSNMPThread::SetQueueLength() {
    std::lock_guard lock(m_queueLock);
    return m_setQueue.size();
}

void CSNMPThread::Start() {
    if (m_thread.joinable()) return;
    // The loop's id is stored first, so that the first load queued by InitInstance already counts
    // as coming from the loop. Stop leaves m_stop set, so one object serves for one start and
    // stop.
    m_thread = std::thread([this] {
        m_loopThread = std::this_thread::get_id();
        InitInstance();
        Run();
    });
}

void CSNMPThread::InitInstance() {
    // Without an address the serial link gives it; it may stay empty, and
    // every request then fails quickly.
    if (m_address.empty() && m_link) m_address = m_link->DialNode();
    // The time-out of 0 makes OpenSessions use the stored SNMP time-out, which StartSnmpThread
    // sets before this thread exists.
    OpenSessions(m_address, 0, 0);
    if (m_firstLoad) QueueRefresh(m_firstLoad.get());
}

// Sends in queue order until the queue is empty, including SETs that arrive meanwhile. The raw
// pointer stays good without the lock: requests live on the heap, and besides this method only
// Stop removes them, after the join.
void CSNMPThread::SendQueuedSets() {
    for (;;) {
        SetRequest* request = nullptr;
        ObjectRef object;
        {
            std::lock_guard lock(m_queueLock);
            if (m_setQueue.empty()) return;
            request = m_setQueue.front().get();
            object = request->object;
        }
        object->SendSet(request->items.data(), static_cast<int>(request->items.size()), true, 1);
        std::unique_ptr<SetRequest> done;  // frees the items after the lock
        {
            std::lock_guard lock(m_queueLock);
            if (!m_setQueue.empty() && m_setQueue.front().get() == request) {
                done = std::move(m_setQueue.front());
                m_setQueue.pop_front();
            }
        }
    }
}

void CSNMPThread::RefreshHead() {
    std::uint64_t entryId = 0;
    ObjectRef object;
    {
        std::lock_guard lock(m_queueLock);
        if (m_refreshQueue.empty()) return;
        entryId = m_refreshQueue.front().id;
        object = m_refreshQueue.front().object;
        m_activeEntryId = entryId;
    }
    // Runs without the lock, so the queue may change meanwhile. Removal goes by id: if entry 7 is
    // purged during its refresh and 8 is queued, taking the front would lose 8 unserved.
    object->Refresh();
    ObjectRef entryRef;  // released after the lock
    {
        std::lock_guard lock(m_queueLock);
        m_activeEntryId = 0;
        // A time-out inside Refresh may already have purged the entry.
        auto it = std::find_if(m_refreshQueue.begin(), m_refreshQueue.end(),
                               [&](const RefreshEntry& e) { return e.id == entryId; });
        if (it != m_refreshQueue.end()) {
            entryRef = std::move(it->object);
            m_refreshQueue.erase(it);
        }
    }
}

void CSNMPThread::Run() {
    while (!m_stop.load()) {
        WaitForWork();
        SendQueuedSets();
        // Sending the SETs can take long, so a stop given meanwhile is seen here before more work
        // starts.
        if (m_stop.load()) break;
        // A wake may be the foreground coming back: no background sleep then.
        UpdateForeground();
        if (!m_foreground.load()) m_work.Wait(kBackgroundSleepMs);  // any signal cuts it short
        SchedulePolls();
        // One object per pass lets newly queued SETs go ahead of the remaining refreshes. In the
        // background the entries stay queued, while SETs are still sent.
        if (m_foreground.load() && !m_stop.load()) RefreshHead();
    }
    m_done.Set();
}

void CSNMPThread::WaitForWork() {
    std::uint32_t waitMs = kPassWaitMs;
    {
        std::lock_guard lock(m_queueLock);
        // Refreshes waiting in the background do not count as due, as RefreshHead would not serve
        // them; the loop can then sleep until a poll or a signal.
        const bool due = !m_setQueue.empty() || m_force || (!m_refreshQueue.empty() && m_foreground.load());
        if (!due) {
            const auto now = SteadyClock::now();
            waitMs = IdleWaitMs(now);
            m_idleUntil = waitMs == sync::kInfinite
                              ? SteadyClock::time_point::max().time_since_epoch().count()
                              : (now + std::chrono::milliseconds(waitMs)).time_since_epoch().count();
        }
    }
    // A signal given after the look above is kept by the event: nothing is missed.
    m_work.Wait(waitMs);
    m_idleUntil = 0;
}

// With an interval of 300 s and the last poll 120 s ago, this gives 180001 ms. Rounding up
// prevents waking just too early, and the cap keeps a very long wait distinct from kInfinite.
std::uint32_t CSNMPThread::IdleWaitMs(SteadyClock::time_point now) {
    const int interval = GetRequestSettings().pollingIntervalSeconds;
    if (!m_pollClockStarted || interval <= 0) return sync::kInfinite;
    // A poll is due once more than the interval has passed.
    const auto due = m_pollClock + std::chrono::seconds(interval) + std::chrono::milliseconds(1);
    if (due <= now) return 0;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(due - now).count();
    return static_cast<std::uint32_t>(std::min<std::int64_t>(left, sync::kInfinite - 1));
}

void CSNMPThread::UpdateForeground() {
    {
        std::lock_guard lock(m_queueLock);
        // Until the first registration, and while there is no main window, the flag keeps its
        // value. It starts as true, so the first load is not held back.
        if (!m_pollClockStarted) return;
    }
    // Asked outside the queue lock: the main frame has locks of its own.
    if (auto frame = GetMainFrame(); frame && winmsg::IsWindow(frame->MainWindow())) {
        m_foreground = frame->IsApplicationActive();
    }
}

void CSNMPThread::SchedulePolls() {
    UpdateForeground();
    std::lock_guard lock(m_queueLock);
    if (!m_pollClockStarted) return;
    int interval = GetRequestSettings().pollingIntervalSeconds;
    if (interval <= 0 && !m_force) return;
    auto now = std::chrono::steady_clock::now();
    // Exactly 300 s is not yet due at an interval of 300, hence the extra millisecond in
    // IdleWaitMs. A forced refresh skips this test and works with periodic polling off too.
    if (!m_force && now - m_pollClock <= std::chrono::seconds(interval)) return;
    m_force = false;
    for (const auto& poll : m_polls) {
        bool queued = std::any_of(m_refreshQueue.begin(), m_refreshQueue.end(),
                                  [&](const RefreshEntry& e) { return e.object == poll.object; });
        if (!queued) m_refreshQueue.push_back(MakeEntry(poll.object.get()));
    }
    // Counted from now, not from the old due time: intervals missed during slow requests are not
    // made up, and a forced refresh also restarts the interval.
    m_pollClock = now;
}

void CSNMPThread::Stop() {
    m_stop = true;
    m_work.Set();
    // The loop finishes the request under way (up to its time-out and retries).
    if (m_thread.joinable()) m_thread.join();
    std::deque<RefreshEntry> refreshes;
    std::deque<std::unique_ptr<SetRequest>> sets;
    std::vector<PollEntry> polls;
    // The purge comes first so that PM reads still waiting end as failed. The swaps then take what
    // it kept, and the locals release everything after the lock; unsent SETs are dropped.
    PurgeRefreshQueue();
    {
        std::lock_guard lock(m_queueLock);
        refreshes.swap(m_refreshQueue);
        sets.swap(m_setQueue);
        polls.swap(m_polls);
    }
    if (m_link) m_link->HangUp();
    CloseSessions();
}

CSNMPThread* GetSnmpThread() { return g_thread.load(); }

void StartSnmpThread(const std::string& address, int timeoutSeconds, ObjectRef firstLoad,
                     std::shared_ptr<INodeLink> link) {
    // Stored even when a thread already runs, but sessions that are open are not reopened here.
    SetSnmpTimeoutSeconds(timeoutSeconds);
    if (g_thread.load() != nullptr) return;
    g_threadOwner = std::make_unique<CSNMPThread>(address, std::move(firstLoad), std::move(link));
    // Published before Start, so code running on the new thread already finds it through
    // GetSnmpThread.
    g_thread = g_threadOwner.get();
    g_threadOwner->Start();
}

void StopSnmpThread() {
    CSNMPThread* thread = g_thread.load();
    if (thread == nullptr) return;
    thread->Stop();
    // Objects queued or registered now see no thread and do nothing.
    g_thread = nullptr;
    g_threadOwner.reset();
}

void RequestFullRefresh() {
    if (CSNMPThread* thread = GetSnmpThread()) thread->RequestFullRefresh();
}

void WakeSnmpThread() {
    if (CSNMPThread* thread = GetSnmpThread()) thread->Wake();
}

}  // namespace k71q::node
