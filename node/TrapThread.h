#pragma once
// The trap thread: receives the node's SNMPv1 traps, keeps the newest 256 as
// trap records and tells the newest Event Viewer with 1004 (one notice until
// the list is next read, however many traps come meanwhile). Traps are taken
// only from the managed node (the address the terminal talks to, or one of
// the NMP addresses that the node reports); the rest are dropped and counted.
#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/net/Socket.h"
#include "platform/snmp/TrapListener.h"
#include "platform/winmsg/WinMsg.h"

namespace k71q::node {

// Seventeen words: agent address octets 1-4, receive time (seconds since
// 1970, kept in 64 bits), time stamp, specific trap, generic trap, then the
// values of bindings 1, 2, 3, 5, 6, 7, 8, 9 and 10 (0 when absent or not numeric).
struct TrapRecord {
    static constexpr int kWords = 17;
    std::array<std::int64_t, kWords> words{};

    std::int64_t ReceiveTime() const { return words[4]; }
    friend bool operator==(const TrapRecord&, const TrapRecord&) = default;
};

constexpr std::size_t kMaxTrapRecords = 256;

// Builds the record of one trap; receiveTime in seconds since 1970.
TrapRecord MakeTrapRecord(const snmp::TrapPdu& trap, std::int64_t receiveTime);

struct TrapThreadConfig {
    std::uint32_t bindAddress = net::kAnyAddress;
    // nullopt: the "trap" entry of the process port map; 0: ephemeral.
    std::optional<std::uint16_t> port;
};

class CTrapThread {
public:
    explicit CTrapThread(TrapThreadConfig config = {});
    ~CTrapThread();
    CTrapThread(const CTrapThread&) = delete;
    CTrapThread& operator=(const CTrapThread&) = delete;

    // Opens the trap port and starts the loop; false (after the message
    // "Traps initialization failed") when the port cannot be opened.
    bool Start();
    void Stop();

    // On the GUI thread: the Event Viewer of the dialog host becomes the
    // newest viewer; older ones get no further notices. A trap stored while
    // the viewer opened, after its read, is told to it.
    winmsg::WindowHandle OpenEventViewer();
    // A viewer registers before it reads the list, so that no trap falls
    // between its read and its first notice.
    void SetNewestViewer(winmsg::WindowHandle viewer);
    // For tests: runs once, just before the next viewer is made the newest.
    void SetBeforeRegisterHook(std::function<void()> hook);
    // A viewer that goes stops being the newest.
    void ViewerClosed(winmsg::WindowHandle viewer);

    // The NMP addresses that the node reports (attributes 4003 and 4006), host byte order.
    void SetNmpAddresses(std::uint32_t nmp1, std::uint32_t nmp2);
    bool IsTrustedSource(std::uint32_t address) const;

    // Oldest first. A trap stored after this read brings a new notice.
    std::vector<TrapRecord> Records() const;
    // The records with the number of traps stored when they were read, so
    // that a reader can tell whether a trap came after a moment it noted.
    struct TrapList {
        std::vector<TrapRecord> records;
        std::uint64_t stored = 0;
    };
    TrapList ReadList() const;
    // Traps stored since start, those the list has since dropped included.
    std::uint64_t StoredCount() const;
    // For tests: runs once, on the reading thread, just after the next read
    // of the list or of its count has let the list go.
    void SetAfterReadHook(std::function<void()> hook);
    std::uint64_t DroppedCount() const { return m_dropped.load(); }
    // The bound trap port (0 before Start).
    std::uint16_t Port() const;

    // Stores one trap as the loop does (source already checked).
    void AddTrap(const snmp::TrapPdu& trap);

private:
    void Run();
    void RunBeforeRegisterHook();

    TrapThreadConfig m_config;
    mutable std::mutex m_lock;  // guards the list and the newest viewer
    std::deque<TrapRecord> m_records;
    std::uint64_t m_stored = 0;  // traps stored since start, dropped ones included
    std::function<void()> m_beforeRegister;
    mutable std::function<void()> m_afterRead;
    winmsg::WindowHandle m_newestViewer = winmsg::kNoWindow;
    // A notice was posted to the newest viewer and the list not read since.
    mutable bool m_noticeUnread = false;
    std::unique_ptr<snmp::TrapListener> m_listener;
    std::atomic<std::uint32_t> m_nmp1{0};
    std::atomic<std::uint32_t> m_nmp2{0};
    std::atomic<std::uint64_t> m_dropped{0};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// The program-wide trap thread.
CTrapThread* GetTrapThread();
CTrapThread* StartTrapThread(TrapThreadConfig config = {});
void StopTrapThread();

}  // namespace k71q::node
