#pragma once
// Thin RAII wrappers over POSIX sockets (IPv4 only, as the node speaks IPv4).
// Every wait is bounded by a time-out; nothing here blocks forever.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

namespace k71q::net {

using Milliseconds = std::chrono::milliseconds;

constexpr std::uint32_t kAnyAddress = 0;              // INADDR_ANY, host byte order
constexpr std::uint32_t kLoopbackAddress = 0x7F000001; // 127.0.0.1, host byte order

// An IPv4 address and port, both in host byte order.
struct Endpoint {
    std::uint32_t address = 0;
    std::uint16_t port = 0;
    friend bool operator==(const Endpoint&, const Endpoint&) = default;
};

// "a.b.c.d"
std::string FormatIpv4(std::uint32_t address);
// "a.b.c.d:port"
std::string FormatEndpoint(const Endpoint& endpoint);
// Strict dotted quad (four decimal octets 0-255, nothing else).
std::optional<std::uint32_t> ParseIpv4(std::string_view text);
// A dotted quad or a host name, resolved with getaddrinfo to its first IPv4 address.
// On failure returns nullopt and, when error is given, a readable reason.
std::optional<std::uint32_t> ResolveIpv4(const std::string& host, std::string* error = nullptr);

// Owns one file descriptor; closes it once.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) noexcept : m_fd(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : m_fd(other.Release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { Reset(); }

    int Get() const noexcept { return m_fd; }
    bool IsValid() const noexcept { return m_fd >= 0; }
    int Release() noexcept;
    void Reset(int fd = -1) noexcept;

private:
    int m_fd = -1;
};

enum class IoStatus {
    Ok,
    TimedOut,
    Interrupted, // the wake-up descriptor became readable
    Closed,      // TCP peer closed the connection
    Error,       // see the error_code
};

// A level-triggered wake-up that another thread can signal to end a wait early
// (an eventfd; Signal is async-signal-safe and never blocks).
class Wakeup {
public:
    Wakeup();
    void Signal() noexcept;
    void Clear() noexcept;
    int Fd() const noexcept { return m_fd.Get(); }
    bool IsValid() const noexcept { return m_fd.IsValid(); }

private:
    UniqueFd m_fd;
};

// Waits until fd is readable, the time-out passes or wakeFd (if >= 0) is readable.
IoStatus WaitReadable(int fd, Milliseconds timeout, int wakeFd, std::error_code& ec);

struct Datagram {
    IoStatus status = IoStatus::Error;
    std::size_t size = 0;     // bytes stored in the buffer
    bool truncated = false;   // the datagram was larger than the buffer
    Endpoint from;
};

// One buffer of a batch receive and what arrived in it.
struct DatagramSlot {
    std::span<std::uint8_t> buffer;
    std::size_t size = 0;
    bool truncated = false;
    Endpoint from;
};

class UdpSocket {
public:
    UdpSocket() = default;
    // An unconnected socket bound to local (port 0 = ephemeral).
    static std::optional<UdpSocket> Bind(const Endpoint& local, std::error_code& ec);

    bool IsOpen() const noexcept { return m_fd.IsValid(); }
    int Fd() const noexcept { return m_fd.Get(); }
    void Close() noexcept { m_fd.Reset(); }
    // The bound address and port (the real port after binding port 0).
    Endpoint LocalEndpoint() const;

    bool SendTo(std::span<const std::uint8_t> data, const Endpoint& to, std::error_code& ec);
    // Receives one datagram into buffer within timeout; wakeFd as for WaitReadable.
    Datagram ReceiveFrom(std::span<std::uint8_t> buffer, Milliseconds timeout, std::error_code& ec,
                         int wakeFd = -1);
    // Waits as ReceiveFrom for the first datagram, then takes what else is
    // already queued, up to one per slot, in one call; received says how many.
    IoStatus ReceiveMany(std::span<DatagramSlot> slots, std::size_t& received, Milliseconds timeout,
                         std::error_code& ec, int wakeFd = -1);
    // Asks for a receive buffer of bytes; the system caps it (net.core.rmem_max).
    // Returns the size in effect, 0 on failure.
    int SetReceiveBuffer(int bytes) noexcept;

private:
    explicit UdpSocket(UniqueFd fd) : m_fd(std::move(fd)) {}
    UniqueFd m_fd;
};

class TcpStream {
public:
    TcpStream() = default;
    static std::optional<TcpStream> Connect(const Endpoint& remote, Milliseconds timeout, std::error_code& ec);

    bool IsOpen() const noexcept { return m_fd.IsValid(); }
    int Fd() const noexcept { return m_fd.Get(); }
    void Close() noexcept { m_fd.Reset(); }
    void ShutdownWrite() noexcept;
    Endpoint LocalEndpoint() const;
    Endpoint PeerEndpoint() const;

    // Sends every byte or fails; the time-out bounds each wait for buffer space.
    bool SendAll(std::span<const std::uint8_t> data, Milliseconds timeout, std::error_code& ec);
    bool SendAll(std::string_view text, Milliseconds timeout, std::error_code& ec);
    // Receives what is available (at least one byte) within timeout.
    IoStatus Receive(std::span<std::uint8_t> buffer, std::size_t& received, Milliseconds timeout,
                     std::error_code& ec, int wakeFd = -1);

private:
    friend class TcpListener;
    explicit TcpStream(UniqueFd fd) : m_fd(std::move(fd)) {}
    UniqueFd m_fd;
};

class TcpListener {
public:
    TcpListener() = default;
    static std::optional<TcpListener> Listen(const Endpoint& local, int backlog, std::error_code& ec);

    bool IsOpen() const noexcept { return m_fd.IsValid(); }
    int Fd() const noexcept { return m_fd.Get(); }
    void Close() noexcept { m_fd.Reset(); }
    Endpoint LocalEndpoint() const;
    // One connection within timeout; status tells why there is none.
    std::optional<TcpStream> Accept(Milliseconds timeout, IoStatus& status, std::error_code& ec, int wakeFd = -1);

private:
    explicit TcpListener(UniqueFd fd) : m_fd(std::move(fd)) {}
    UniqueFd m_fd;
};

} // namespace k71q::net
