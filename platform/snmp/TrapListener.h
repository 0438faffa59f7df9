#pragma once
// Receives SNMPv1 traps on the trap port. Which sources are trusted is the
// caller's decision; every decoded trap comes with its UDP source.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <array>
#include <memory>
#include <optional>
#include <string>

#include "platform/net/Socket.h"
#include "platform/snmp/Message.h"

namespace k71q::snmp {

struct ReceivedTrap {
    net::Endpoint source; // UDP source of the datagram
    std::string community;
    TrapPdu trap;
};

struct TrapListenerConfig {
    std::uint32_t bindAddress = net::kAnyAddress;
    // nullopt = the "trap" entry of the process port map; 0 = ephemeral.
    std::optional<std::uint16_t> port;
};

class TrapListener {
public:
    // nullptr on failure with lastError = kErrTrapInit and error a reason.
    static std::unique_ptr<TrapListener> Open(const TrapListenerConfig& config, int& lastError,
                                              std::string* error = nullptr);

    enum class WaitResult { Trap, TimedOut, Stopped, Error };

    // Waits up to timeout for the next decodable v1 trap. Datagrams that are
    // malformed or not traps are dropped and counted, without extending the wait.
    WaitResult Wait(ReceivedTrap& out, std::chrono::milliseconds timeout);
    // Thread-safe: ends a running Wait and makes later ones return Stopped.
    void Stop() noexcept;

    std::uint16_t Port() const noexcept { return m_local.port; }
    net::Endpoint LocalEndpoint() const noexcept { return m_local; }
    std::uint64_t DroppedCount() const noexcept { return m_dropped.load(); }
    std::uint64_t ReceivedCount() const noexcept { return m_received.load(); }

private:
    TrapListener(net::UdpSocket socket, net::Endpoint local);

    // A burst is drained several datagrams per call and handed out one by one.
    static constexpr std::size_t kBatch = 32;

    net::UdpSocket m_socket;
    net::Endpoint m_local;
    net::Wakeup m_wakeup;
    std::atomic<bool> m_stopped{false};
    std::atomic<std::uint64_t> m_dropped{0};
    std::atomic<std::uint64_t> m_received{0};
    // One byte more than the largest message per slot, so an oversized datagram shows as truncated.
    std::unique_ptr<std::uint8_t[]> m_storage;
    std::array<net::DatagramSlot, kBatch> m_slots;
    std::size_t m_batchSize = 0;  // slots filled by the last receive
    std::size_t m_batchNext = 0;  // the next slot to hand out
};

} // namespace k71q::snmp
