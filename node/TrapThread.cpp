/*
 * Receives SNMP traps on a thread of its own, keeps the newest in a bounded list and tells one
 * viewer window when there is something to read. Run waits on the listener, drops traps from
 * unexpected senders and passes the rest to AddTrap; viewers fetch the list through ReadList. One
 * lock covers the list, its running count, the viewer handle, the hooks and the notice flag, which
 * a post sets and a read clears. The free functions at the end manage the single instance of the
 * process, from StartTrapThread to StopTrapThread.
 */
#include "node/TrapThread.h"

#include <chrono>
#include <ctime>

#include "node/SnmpRequests.h"
#include "node/UiHost.h"
#include "platform/winmsg/Commands.h"

namespace k71q::node {
namespace {

// Other threads find the object through this pointer; ownership stays with g_trapOwner.
std::atomic<CTrapThread*> g_trapThread{nullptr};
std::unique_ptr<CTrapThread> g_trapOwner;  // GUI thread only

// Bindings kept in words 9-17 (binding 4 is not kept).
constexpr int kKeptBindings[] = {1, 2, 3, 5, 6, 7, 8, 9, 10};

// Stop ends a wait at once through the listener, so the slice only bounds
// it: an idle terminal's trap thread stays asleep.
constexpr auto kWaitSlice = std::chrono::minutes(1);

}  // namespace

TrapRecord MakeTrapRecord(const snmp::TrapPdu& trap, std::int64_t receiveTime) {
    TrapRecord record;
    for (int i = 0; i < 4; ++i) record.words[static_cast<std::size_t>(i)] = trap.agentAddress.octets[static_cast<std::size_t>(i)];
    record.words[4] = receiveTime;
    record.words[5] = trap.timeStamp;
    record.words[6] = trap.specificTrap;
    record.words[7] = trap.genericTrap;
    std::size_t word = 8;
    for (int binding : kKeptBindings) {
        // A binding that is absent or not a number leaves 0 in its word, so the later bindings
        // keep their places.
        std::int64_t value = 0;
        if (static_cast<std::size_t>(binding) <= trap.bindings.size()) {
            // Bindings count from 1, the vector from 0: binding 5 is element 4.
            if (auto number = snmp::NumericValue(trap.bindings[static_cast<std::size_t>(binding) - 1].value)) {
                value = static_cast<std::int32_t>(*number);  // the 32-bit word of the record
            }
        }
        record.words[word++] = value;
    }
    return record;
}

CTrapThread::CTrapThread(TrapThreadConfig config) : m_config(config) {}

// Destroying a std::thread that is still joinable ends the process, so the join in Stop must come
// first.
CTrapThread::~CTrapThread() { Stop(); }

bool CTrapThread::Start() {
    if (m_thread.joinable()) return true;
    snmp::TrapListenerConfig config;
    config.bindAddress = m_config.bindAddress;
    config.port = m_config.port;
    int lastError = 0;
    std::string error;
    auto listener = snmp::TrapListener::Open(config, lastError, &error);
    if (!listener) {
        if (auto host = GetDialogHost()) host->ShowMessage("Traps initialization failed");
        return false;
    }
    {
        std::lock_guard lock(m_lock);
        m_listener = std::move(listener);
    }
    // Reset before the thread exists; after an earlier Stop, Run would otherwise return at once.
    m_stop = false;
    m_thread = std::thread([this] { Run(); });
    return true;
}

void CTrapThread::Stop() {
    // The flag goes up before the listener is woken, so Run sees it whichever way its wait ends.
    m_stop = true;
    {
        std::lock_guard lock(m_lock);
        if (m_listener) m_listener->Stop();
    }
    // Joined without the lock: Run may be inside AddTrap waiting for it, and the two would then
    // block each other.
    if (m_thread.joinable()) m_thread.join();
}

std::uint16_t CTrapThread::Port() const {
    std::lock_guard lock(m_lock);
    return m_listener ? m_listener->Port() : 0;
}

void CTrapThread::Run() {
    snmp::TrapListener* listener = nullptr;
    {
        std::lock_guard lock(m_lock);
        listener = m_listener.get();  // lives until this object is deleted, after the join
    }
    while (!m_stop.load()) {
        snmp::ReceivedTrap received;
        auto result = listener->Wait(received, kWaitSlice);
        if (result == snmp::TrapListener::WaitResult::Stopped) break;
        // Keeps a lasting socket error from turning the loop into a busy spin.
        if (result == snmp::TrapListener::WaitResult::Error) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (result != snmp::TrapListener::WaitResult::Trap) continue;
        if (!IsTrustedSource(received.source.address)) {
            m_dropped.fetch_add(1);
            continue;
        }
        AddTrap(received.trap);
    }
}

void CTrapThread::AddTrap(const snmp::TrapPdu& trap) {
    TrapRecord record = MakeTrapRecord(trap, static_cast<std::int64_t>(std::time(nullptr)));
    std::lock_guard lock(m_lock);
    // The oldest record makes room for the new one. m_stored goes on counting, so it shows new
    // arrivals even when the list size no longer changes.
    if (m_records.size() >= kMaxTrapRecords) m_records.pop_front();
    m_records.push_back(record);
    ++m_stored;
    // One notice serves every trap stored until the list is next read: a
    // flood posts a notice per read, not one per trap.
    if (m_newestViewer != winmsg::kNoWindow && !m_noticeUnread) {
        winmsg::PostCommand(m_newestViewer, winmsg::ID_NEW_TRAP, 0);
        m_noticeUnread = true;
    }
}

void CTrapThread::SetNmpAddresses(std::uint32_t nmp1, std::uint32_t nmp2) {
    m_nmp1 = nmp1;
    m_nmp2 = nmp2;
}

bool CTrapThread::IsTrustedSource(std::uint32_t address) const {
    // Tested first, so an NMP address of 0 matches no sender.
    if (address == 0) return false;
    if (auto agent = AgentAddress(); agent && *agent == address) return true;
    return address == m_nmp1.load() || address == m_nmp2.load();
}

winmsg::WindowHandle CTrapThread::OpenEventViewer() {
    auto host = GetDialogHost();
    if (!host) return winmsg::kNoWindow;
    std::uint64_t before = 0;
    {
        std::lock_guard lock(m_lock);
        // The count is noted and the lock released before the host is called, because the host may
        // read the list and needs the same lock.
        before = m_stored;
    }
    winmsg::WindowHandle viewer = host->OpenEventViewer(*this);
    if (viewer == winmsg::kNoWindow) return viewer;
    RunBeforeRegisterHook();
    std::lock_guard lock(m_lock);
    m_newestViewer = viewer;
    m_noticeUnread = false;
    // The host may have read the list before a trap came that nobody was told of.
    if (m_stored != before) {
        winmsg::PostCommand(viewer, winmsg::ID_NEW_TRAP, 0);
        m_noticeUnread = true;
    }
    return viewer;
}

void CTrapThread::SetNewestViewer(winmsg::WindowHandle viewer) {
    RunBeforeRegisterHook();
    std::lock_guard lock(m_lock);
    m_newestViewer = viewer;
    m_noticeUnread = false;
}

void CTrapThread::SetBeforeRegisterHook(std::function<void()> hook) {
    std::lock_guard lock(m_lock);
    m_beforeRegister = std::move(hook);
}

void CTrapThread::RunBeforeRegisterHook() {
    std::function<void()> hook;
    {
        std::lock_guard lock(m_lock);
        // Taken out under the lock and called outside it: the hook runs once and may call back
        // into this object.
        hook.swap(m_beforeRegister);
    }
    if (hook) hook();
}

void CTrapThread::ViewerClosed(winmsg::WindowHandle viewer) {
    std::lock_guard lock(m_lock);
    // Closing an older viewer leaves the registration of the newest one alone.
    if (m_newestViewer == viewer) {
        m_newestViewer = winmsg::kNoWindow;
        m_noticeUnread = false;
    }
}

std::vector<TrapRecord> CTrapThread::Records() const { return ReadList().records; }

CTrapThread::TrapList CTrapThread::ReadList() const {
    TrapList list;
    std::function<void()> hook;
    {
        std::lock_guard lock(m_lock);
        // This read holds every trap stored so far; the next one is told again.
        m_noticeUnread = false;
        list.records.assign(m_records.begin(), m_records.end());
        list.stored = m_stored;
        hook.swap(m_afterRead);
    }
    if (hook) hook();
    return list;
}

std::uint64_t CTrapThread::StoredCount() const {
    std::uint64_t stored = 0;
    std::function<void()> hook;
    {
        std::lock_guard lock(m_lock);
        // Unlike ReadList, this leaves the notice flag as it is, since the caller has not seen the
        // records.
        stored = m_stored;
        hook.swap(m_afterRead);
    }
    if (hook) hook();
    return stored;
}

void CTrapThread::SetAfterReadHook(std::function<void()> hook) {
    std::lock_guard lock(m_lock);
    m_afterRead = std::move(hook);
}

CTrapThread* GetTrapThread() { return g_trapThread.load(); }

CTrapThread* StartTrapThread(TrapThreadConfig config) {
    if (CTrapThread* existing = g_trapThread.load()) return existing;
    g_trapOwner = std::make_unique<CTrapThread>(config);
    // Without a trap port the terminal runs on without traps.
    g_trapOwner->Start();
    // Published after Start has returned, and also when it failed; Port then gives 0.
    g_trapThread = g_trapOwner.get();
    return g_trapThread.load();
}

void StopTrapThread() {
    if (g_trapThread.load() == nullptr) return;
    // The thread is joined first, then the pointer is withdrawn, and only then is the object
    // deleted.
    g_trapOwner->Stop();
    g_trapThread = nullptr;
    g_trapOwner.reset();
}

}  // namespace k71q::node
