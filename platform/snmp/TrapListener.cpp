/*
 * Binds the trap port and hands out decoded v1 traps one per Wait call, while reading the socket
 * in batches. Wait first uses up the slots left by the last receive and only then blocks for more,
 * so the batch indexes and slot buffers carry over between calls. They are not locked, so only one
 * thread at a time may call Wait. Stop reaches a blocked Wait from another thread through an
 * atomic flag and a wakeup that the receive also watches.
 */
#include "platform/snmp/TrapListener.h"

#include <vector>

#include "platform/net/PortMap.h"
#include "platform/snmp/Ber.h"
#include "platform/snmp/Session.h"

namespace k71q::snmp {

std::unique_ptr<TrapListener> TrapListener::Open(const TrapListenerConfig& config, int& lastError, std::string* error)
{
    std::uint16_t port = 0;
    try {
        port = config.port ? *config.port : net::PortFor(net::Service::Trap);
    } catch (const net::PortMapError& e) {
        lastError = kErrTrapInit;
        if (error)
            *error = e.what();
        return nullptr;
    }
    std::error_code ec;
    auto socket = net::UdpSocket::Bind(net::Endpoint{config.bindAddress, port}, ec);
    if (!socket) {
        lastError = kErrTrapInit;
        if (error)
            *error = "cannot bind trap port " + std::to_string(port) + ": " + ec.message();
        return nullptr;
    }
    // Read back after the bind, so that a configured port of 0 is reported as the port really
    // assigned, and before the socket is moved away.
    const net::Endpoint local = socket->LocalEndpoint();
    auto listener = std::unique_ptr<TrapListener>(new TrapListener(std::move(*socket), local));
    if (!listener->m_wakeup.IsValid()) {
        lastError = kErrTrapInit;
        if (error)
            *error = "cannot create the stop event";
        return nullptr;
    }
    lastError = kErrNone;
    return listener;
}

namespace {

// A burst of traps waits here while the trap thread catches up; the system
// may grant less (net.core.rmem_max).
constexpr int kReceiveBufferBytes = 8 * 1024 * 1024;

} // namespace

TrapListener::TrapListener(net::UdpSocket socket, net::Endpoint local)
    : m_socket(std::move(socket)), m_local(local),
      m_storage(std::make_unique_for_overwrite<std::uint8_t[]>(kBatch * (kMaxMessageSize + 1)))
{
    m_socket.SetReceiveBuffer(kReceiveBufferBytes);
    // Slot i gets its own stretch of the single allocation, so one receive can fill all slots
    // without overlap.
    for (std::size_t i = 0; i < kBatch; ++i)
        m_slots[i].buffer = std::span(m_storage.get() + i * (kMaxMessageSize + 1), kMaxMessageSize + 1);
}

void TrapListener::Stop() noexcept
{
    // The flag goes first: a Wait ended by the signal may be called again at once and must then
    // already see it.
    m_stopped.store(true);
    m_wakeup.Signal();
}

TrapListener::WaitResult TrapListener::Wait(ReceivedTrap& out, std::chrono::milliseconds timeout)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        // Tested before the batch, so traps still waiting in slots are not handed out after Stop.
        if (m_stopped.load())
            return WaitResult::Stopped;
        while (m_batchNext < m_batchSize) {
            const net::DatagramSlot& slot = m_slots[m_batchNext++];
            if (slot.truncated) {
                ++m_dropped;
                continue;
            }
            DecodeResult decoded = DecodeMessage(slot.buffer.first(slot.size));
            if (!decoded.ok() || !decoded.message.IsTrap()) {
                ++m_dropped;
                continue;
            }
            ++m_received;
            out.source = slot.from;
            out.community = std::move(decoded.message.community);
            out.trap = std::move(std::get<TrapPdu>(decoded.message.pdu));
            return WaitResult::Trap;
        }
        const auto now = Clock::now();
        const auto left = now >= deadline ? std::chrono::milliseconds(0)
                                          : std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
        std::error_code ec;
        // Both indexes are cleared before the receive; otherwise a time-out or error could leave
        // the old size in place and the next Wait would hand out the same slots again.
        m_batchNext = 0;
        m_batchSize = 0;
        switch (m_socket.ReceiveMany(m_slots, m_batchSize, left, ec, m_wakeup.Fd())) {
        case net::IoStatus::Ok: break;
        case net::IoStatus::TimedOut: return WaitResult::TimedOut;
        case net::IoStatus::Interrupted: return WaitResult::Stopped;
        default: return WaitResult::Error;
        }
    }
}

} // namespace k71q::snmp
