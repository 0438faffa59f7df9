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

TrapListener::TrapListener(net::UdpSocket socket, net::Endpoint local)
    : m_socket(std::move(socket)), m_local(local)
{
}

void TrapListener::Stop() noexcept
{
    m_stopped.store(true);
    m_wakeup.Signal();
}

TrapListener::WaitResult TrapListener::Wait(ReceivedTrap& out, std::chrono::milliseconds timeout)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + timeout;
    // One byte more than the largest message, so an oversized datagram shows as truncated.
    const auto storage = std::make_unique_for_overwrite<std::uint8_t[]>(kMaxMessageSize + 1);
    const std::span<std::uint8_t> buffer(storage.get(), kMaxMessageSize + 1);
    for (;;) {
        if (m_stopped.load())
            return WaitResult::Stopped;
        const auto now = Clock::now();
        const auto left = now >= deadline ? std::chrono::milliseconds(0)
                                          : std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
        std::error_code ec;
        const net::Datagram dg = m_socket.ReceiveFrom(buffer, left, ec, m_wakeup.Fd());
        switch (dg.status) {
        case net::IoStatus::Ok: break;
        case net::IoStatus::TimedOut: return WaitResult::TimedOut;
        case net::IoStatus::Interrupted: return WaitResult::Stopped;
        default: return WaitResult::Error;
        }
        if (dg.truncated) {
            ++m_dropped;
            continue;
        }
        DecodeResult decoded = DecodeMessage(buffer.first(dg.size));
        if (!decoded.ok() || !decoded.message.IsTrap()) {
            ++m_dropped;
            continue;
        }
        ++m_received;
        out.source = dg.from;
        out.community = std::move(decoded.message.community);
        out.trap = std::move(std::get<TrapPdu>(decoded.message.pdu));
        return WaitResult::Trap;
    }
}

} // namespace k71q::snmp
