/*
 * Wraps non-blocking IPv4 sockets so that transfers try the system call first and wait in poll
 * only when it would block. WaitFor is the shared wait and ends on readiness, the deadline, a
 * wake-up descriptor or an error. The factories hold a new descriptor in a UniqueFd until setup
 * succeeds, so an early return closes it. Addresses and ports are in host byte order for callers
 * and are swapped in ToSockaddr, FromSockaddr and ResolveIpv4. A signalled Wakeup stays readable
 * until Clear, so until then each further wait on it ends as Interrupted.
 */
#include "platform/net/Socket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <charconv>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace k71q::net {

namespace {

// Must run straight after the failed call, since another library call, even a close, may overwrite
// errno.
std::error_code LastError()
{
    return std::error_code(errno, std::generic_category());
}

sockaddr_in ToSockaddr(const Endpoint& endpoint)
{
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(endpoint.port);
    sa.sin_addr.s_addr = htonl(endpoint.address);
    return sa;
}

Endpoint FromSockaddr(const sockaddr_in& sa)
{
    return Endpoint{ntohl(sa.sin_addr.s_addr), ntohs(sa.sin_port)};
}

Endpoint LocalOf(int fd)
{
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    if (fd < 0 || ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0)
        return {};
    return FromSockaddr(sa);
}

// poll takes an int and treats a negative time as endless, so an overdue deadline has to become 0.
// A wait cut to the upper limit is not lost: WaitFor polls again while its deadline lies ahead.
int ClampTimeout(Milliseconds timeout)
{
    if (timeout.count() <= 0)
        return 0;
    if (timeout.count() > 0x7fffffff)
        return 0x7fffffff;
    return static_cast<int>(timeout.count());
}

// Waits for events on fd with a deadline, restarting after EINTR with the time left.
IoStatus WaitFor(int fd, short events, Milliseconds timeout, int wakeFd, std::error_code& ec)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        pollfd fds[2] = {{fd, events, 0}, {wakeFd, POLLIN, 0}};
        const auto left = std::chrono::duration_cast<Milliseconds>(deadline - Clock::now());
        // Round up so a sub-millisecond remainder still waits.
        int ms = ClampTimeout(left);
        // With 0.4 ms left the cast gives 0, and poll would return at once, spinning until the
        // deadline. A time-out of zero does not get here with time left, so it stays a single
        // non-waiting check.
        if (left.count() <= 0 && deadline > Clock::now())
            ms = 1;
        const int n = ::poll(fds, wakeFd >= 0 ? 2 : 1, ms);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ec = LastError();
            return IoStatus::Error;
        }
        if (n == 0) {
            // The time passed to poll was cut to whole milliseconds (5.7 becomes 5), so it can end
            // before the deadline; another round waits out the rest.
            if (Clock::now() < deadline)
                continue;
            return IoStatus::TimedOut;
        }
        // Tested first, so the wake-up wins when both descriptors are ready; data on fd stays
        // queued for a later call.
        if (wakeFd >= 0 && (fds[1].revents & POLLIN))
            return IoStatus::Interrupted;
        // poll reports POLLERR and POLLHUP unasked. They count as ready so that the caller's next
        // system call picks up the actual error or end of stream.
        if (fds[0].revents & (events | POLLERR | POLLHUP))
            return IoStatus::Ok;
        // A descriptor that is not open makes poll return immediately each time, so without this
        // exit the loop would never end.
        if (fds[0].revents & POLLNVAL) {
            ec = std::make_error_code(std::errc::bad_file_descriptor);
            return IoStatus::Error;
        }
    }
}

// Non-blocking mode is what lets callers try first and then wait with a bound; on a blocking
// socket the first call could outlast the time-out. On failure the result is invalid and ec is
// set.
UniqueFd NewSocket(int type, std::error_code& ec)
{
    UniqueFd fd(::socket(AF_INET, type | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd.IsValid())
        ec = LastError();
    return fd;
}

} // namespace

std::string FormatIpv4(std::uint32_t address)
{
    std::string out;
    // Goes from the high octet down, so 0x7F000001 gives 127, 0, 0, 1. An octet has at most three
    // digits and to_chars adds no terminator, hence the length taken from res.ptr.
    for (int shift = 24; shift >= 0; shift -= 8) {
        char buf[4];
        auto res = std::to_chars(buf, buf + sizeof buf, (address >> shift) & 0xFF);
        out.append(buf, res.ptr);
        if (shift)
            out.push_back('.');
    }
    return out;
}

std::string FormatEndpoint(const Endpoint& endpoint)
{
    char buf[8];
    auto res = std::to_chars(buf, buf + sizeof buf, endpoint.port);
    return FormatIpv4(endpoint.address) + ':' + std::string(buf, res.ptr);
}

std::optional<std::uint32_t> ParseIpv4(std::string_view text)
{
    std::uint32_t address = 0;
    for (int i = 0; i < 4; ++i) {
        if (i > 0) {
            if (text.empty() || text.front() != '.')
                return std::nullopt;
            text.remove_prefix(1);
        }
        std::size_t digits = 0;
        while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9')
            ++digits;
        // Three digits at most keep the value below 1000, so from_chars cannot overflow. Leading
        // zeros are still decimal: "010" is 10, not octal 8.
        if (digits == 0 || digits > 3)
            return std::nullopt;
        unsigned octet = 0;
        std::from_chars(text.data(), text.data() + digits, octet);
        if (octet > 255)
            return std::nullopt;
        address = (address << 8) | octet;
        text.remove_prefix(digits);
    }
    if (!text.empty())
        return std::nullopt;
    return address;
}

std::optional<std::uint32_t> ResolveIpv4(const std::string& host, std::string* error)
{
    // A literal address is answered here without asking the resolver.
    if (auto literal = ParseIpv4(host))
        return literal;
    // c_str() ends at the first NUL for getaddrinfo, so a name with one inside would be looked up
    // by its first part only.
    if (host.empty() || host.find('\0') != std::string::npos) {
        if (error)
            *error = "empty or invalid host name";
        return std::nullopt;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // Naming one socket type keeps getaddrinfo from listing the same address once per type; only
    // the address is used.
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* list = nullptr;
    const int rc = ::getaddrinfo(host.c_str(), nullptr, &hints, &list);
    if (rc != 0 || !list) {
        if (error)
            *error = std::string("cannot resolve host: ") + ::gai_strerror(rc);
        if (list)
            ::freeaddrinfo(list);
        return std::nullopt;
    }
    std::optional<std::uint32_t> result;
    for (addrinfo* ai = list; ai; ai = ai->ai_next) {
        if (ai->ai_family == AF_INET && ai->ai_addrlen >= sizeof(sockaddr_in)) {
            sockaddr_in sa;
            std::memcpy(&sa, ai->ai_addr, sizeof sa);
            result = ntohl(sa.sin_addr.s_addr);
            break;
        }
    }
    ::freeaddrinfo(list);
    if (!result && error)
        *error = "host has no IPv4 address";
    return result;
}

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept
{
    // other gives up its descriptor before the old one here is closed, so two objects never own
    // the same number.
    if (this != &other)
        Reset(other.Release());
    return *this;
}

int UniqueFd::Release() noexcept
{
    const int fd = m_fd;
    m_fd = -1;
    return fd;
}

// Closes the current descriptor before taking fd, so fd must not be the one already held. 0 is a
// valid descriptor; only negative values mean empty.
void UniqueFd::Reset(int fd) noexcept
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = fd;
}

// If eventfd fails, the descriptor is -1: Signal and Clear then do nothing, and waits given Fd()
// treat it as having no wake-up.
Wakeup::Wakeup() : m_fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

void Wakeup::Signal() noexcept
{
    if (!m_fd.IsValid())
        return;
    // An eventfd takes 8-byte writes and adds them to its counter, so several signals before a
    // Clear merge into one wake-up.
    const std::uint64_t one = 1;
    // Non-blocking; a full counter already means "signalled".
    [[maybe_unused]] auto n = ::write(m_fd.Get(), &one, sizeof one);
}

void Wakeup::Clear() noexcept
{
    if (!m_fd.IsValid())
        return;
    // One read takes the whole counter and sets it to zero, however many signals came in. With
    // none pending the non-blocking read fails at once, which is harmless.
    std::uint64_t value = 0;
    [[maybe_unused]] auto n = ::read(m_fd.Get(), &value, sizeof value);
}

IoStatus WaitReadable(int fd, Milliseconds timeout, int wakeFd, std::error_code& ec)
{
    return WaitFor(fd, POLLIN, timeout, wakeFd, ec);
}

std::optional<UdpSocket> UdpSocket::Bind(const Endpoint& local, std::error_code& ec)
{
    UniqueFd fd = NewSocket(SOCK_DGRAM, ec);
    if (!fd.IsValid())
        return std::nullopt;
    const sockaddr_in sa = ToSockaddr(local);
    if (::bind(fd.Get(), reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0) {
        // Saved before the return destroys fd, because the close could change errno.
        ec = LastError();
        return std::nullopt;
    }
    return UdpSocket(std::move(fd));
}

Endpoint UdpSocket::LocalEndpoint() const
{
    return LocalOf(m_fd.Get());
}

bool UdpSocket::SendTo(std::span<const std::uint8_t> data, const Endpoint& to, std::error_code& ec)
{
    const sockaddr_in sa = ToSockaddr(to);
    for (;;) {
        const ssize_t n = ::sendto(m_fd.Get(), data.data(), data.size(), MSG_NOSIGNAL,
                                   reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
        if (n >= 0) {
            // A datagram goes out whole or not at all, so a short count is reported as an error
            // rather than continued with the rest.
            if (static_cast<std::size_t>(n) != data.size()) {
                ec = std::make_error_code(std::errc::message_size);
                return false;
            }
            return true;
        }
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            std::error_code waitEc;
            // The send buffer is full. Each such wait is limited to one second and cannot be ended
            // by a wake-up.
            if (WaitFor(m_fd.Get(), POLLOUT, Milliseconds(1000), -1, waitEc) == IoStatus::Ok)
                continue;
            // A timed-out wait leaves waitEc empty, so the code is supplied here; a failed wait
            // has set its own.
            ec = waitEc ? waitEc : std::make_error_code(std::errc::timed_out);
            return false;
        }
        ec = LastError();
        return false;
    }
}

Datagram UdpSocket::ReceiveFrom(std::span<std::uint8_t> buffer, Milliseconds timeout, std::error_code& ec,
                                int wakeFd)
{
    // A batch of one slot. Unless the status is Ok the slot keeps its defaults, so size is 0; Ok
    // with size 0 is a real, empty datagram.
    DatagramSlot slot;
    slot.buffer = buffer;
    std::size_t received = 0;
    Datagram result;
    result.status = ReceiveMany(std::span(&slot, 1), received, timeout, ec, wakeFd);
    result.size = slot.size;
    result.truncated = slot.truncated;
    result.from = slot.from;
    return result;
}

IoStatus UdpSocket::ReceiveMany(std::span<DatagramSlot> slots, std::size_t& received, Milliseconds timeout,
                                std::error_code& ec, int wakeFd)
{
    using Clock = std::chrono::steady_clock;
    // Bounds the arrays on the stack. With 100 slots, the last 36 are left untouched and a further
    // call is needed for more.
    constexpr std::size_t kMaxBatch = 64;
    const auto deadline = Clock::now() + timeout;
    received = 0;
    const std::size_t count = std::min(slots.size(), kMaxBatch);
    // No slots means Ok with nothing received and no wait, so callers must look at received and
    // not only at the status.
    if (count == 0)
        return IoStatus::Ok;
    sockaddr_in from[kMaxBatch];
    iovec iov[kMaxBatch];
    mmsghdr headers[kMaxBatch];
    for (;;) {
        // Rebuilt on each pass because the kernel writes address lengths, flags and sizes back
        // into the headers.
        for (std::size_t i = 0; i < count; ++i) {
            from[i] = sockaddr_in{};
            iov[i] = iovec{slots[i].buffer.data(), slots[i].buffer.size()};
            headers[i] = mmsghdr{};
            headers[i].msg_hdr.msg_name = &from[i];
            headers[i].msg_hdr.msg_namelen = sizeof from[i];
            headers[i].msg_hdr.msg_iov = &iov[i];
            headers[i].msg_hdr.msg_iovlen = 1;
        }
        // MSG_TRUNC: each length is the datagram's own, so an oversized one shows.
        const int n = ::recvmmsg(m_fd.Get(), headers, static_cast<unsigned>(count), MSG_TRUNC, nullptr);
        if (n > 0) {
            for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i) {
                DatagramSlot& slot = slots[i];
                // A 1500-byte datagram in a 512-byte buffer has msg_len 1500, so it is marked
                // truncated and size becomes 512, the bytes really stored.
                slot.truncated = (headers[i].msg_hdr.msg_flags & MSG_TRUNC) != 0 || headers[i].msg_len > slot.buffer.size();
                slot.size = std::min<std::size_t>(headers[i].msg_len, slot.buffer.size());
                slot.from = FromSockaddr(from[i]);
            }
            received = static_cast<std::size_t>(n);
            return IoStatus::Ok;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            // An ICMP error from an earlier send surfaces here; it is not a datagram.
            if (errno == ECONNREFUSED)
                continue;
            ec = LastError();
            return IoStatus::Error;
        }
        const auto left = std::chrono::duration_cast<Milliseconds>(deadline - Clock::now());
        // left is cut to whole milliseconds and may be 0 just before the deadline, so the clock is
        // asked as well. Datagrams already queued were taken above, even with a time-out of zero
        // or a pending wake-up.
        if (left.count() <= 0 && Clock::now() >= deadline)
            return IoStatus::TimedOut;
        const IoStatus st = WaitFor(m_fd.Get(), POLLIN, std::max(left, Milliseconds(0)), wakeFd, ec);
        if (st != IoStatus::Ok)
            return st;
    }
}

int UdpSocket::SetReceiveBuffer(int bytes) noexcept
{
    if (::setsockopt(m_fd.Get(), SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes) != 0)
        return 0;
    // Read back because the system may cap the request. Linux also doubles the value for its own
    // bookkeeping and reports the doubled size, so the result can exceed bytes.
    int inEffect = 0;
    socklen_t len = sizeof inEffect;
    if (::getsockopt(m_fd.Get(), SOL_SOCKET, SO_RCVBUF, &inEffect, &len) != 0)
        return 0;
    return inEffect;
}

std::optional<TcpStream> TcpStream::Connect(const Endpoint& remote, Milliseconds timeout, std::error_code& ec)
{
    UniqueFd fd = NewSocket(SOCK_STREAM, ec);
    if (!fd.IsValid())
        return std::nullopt;
    const sockaddr_in sa = ToSockaddr(remote);
    int rc;
    do {
        rc = ::connect(fd.Get(), reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        // EINPROGRESS is the usual answer of a non-blocking connect: the handshake goes on and the
        // socket turns writable when it ends.
        if (errno != EINPROGRESS) {
            ec = LastError();
            return std::nullopt;
        }
        const IoStatus st = WaitFor(fd.Get(), POLLOUT, timeout, -1, ec);
        if (st == IoStatus::TimedOut) {
            // WaitFor does not set ec on a time-out, so it is set here.
            ec = std::make_error_code(std::errc::timed_out);
            return std::nullopt;
        }
        if (st != IoStatus::Ok)
            return std::nullopt;
        // Writable only means the attempt is over. A refused connection also ends the wait with
        // Ok, and SO_ERROR is what tells the two apart.
        int soError = 0;
        socklen_t len = sizeof soError;
        if (::getsockopt(fd.Get(), SOL_SOCKET, SO_ERROR, &soError, &len) != 0) {
            ec = LastError();
            return std::nullopt;
        }
        if (soError != 0) {
            ec = std::error_code(soError, std::generic_category());
            return std::nullopt;
        }
    }
    // Turns off Nagle's algorithm so that small writes leave without delay. The result is ignored
    // since the connection works either way.
    const int one = 1;
    ::setsockopt(fd.Get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return TcpStream(std::move(fd));
}

// Ends only the sending side: the peer sees end of stream after the data already queued, and
// Receive still works.
void TcpStream::ShutdownWrite() noexcept
{
    if (m_fd.IsValid())
        ::shutdown(m_fd.Get(), SHUT_WR);
}

Endpoint TcpStream::LocalEndpoint() const
{
    return LocalOf(m_fd.Get());
}

Endpoint TcpStream::PeerEndpoint() const
{
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    if (!m_fd.IsValid() || ::getpeername(m_fd.Get(), reinterpret_cast<sockaddr*>(&sa), &len) != 0)
        return {};
    return FromSockaddr(sa);
}

bool TcpStream::SendAll(std::span<const std::uint8_t> data, Milliseconds timeout, std::error_code& ec)
{
    std::size_t sent = 0;
    while (sent < data.size()) {
        // send may take only part of the data, hence the offset. MSG_NOSIGNAL makes a broken
        // connection an error here instead of a SIGPIPE, which would by default end the process.
        const ssize_t n = ::send(m_fd.Get(), data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // The full time-out applies to each wait, so a peer that drains slowly can stretch the
            // call well beyond it. On failure some bytes may already be sent and the count is not
            // reported, so the message cannot simply be sent again on this stream.
            const IoStatus st = WaitFor(m_fd.Get(), POLLOUT, timeout, -1, ec);
            if (st == IoStatus::TimedOut) {
                ec = std::make_error_code(std::errc::timed_out);
                return false;
            }
            if (st != IoStatus::Ok)
                return false;
            continue;
        }
        // A result of 0 sets no errno, so a fixed code stands in for it.
        ec = n < 0 ? LastError() : std::make_error_code(std::errc::connection_aborted);
        return false;
    }
    return true;
}

bool TcpStream::SendAll(std::string_view text, Milliseconds timeout, std::error_code& ec)
{
    return SendAll(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()),
                   timeout, ec);
}

IoStatus TcpStream::Receive(std::span<std::uint8_t> buffer, std::size_t& received, Milliseconds timeout,
                            std::error_code& ec, int wakeFd)
{
    received = 0;
    for (;;) {
        const ssize_t n = ::recv(m_fd.Get(), buffer.data(), buffer.size(), 0);
        if (n > 0) {
            received = static_cast<std::size_t>(n);
            return IoStatus::Ok;
        }
        // recv gives 0 both at end of stream and for an empty buffer; only the former means that
        // the peer has closed.
        if (n == 0)
            return buffer.empty() ? IoStatus::Ok : IoStatus::Closed;
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            ec = LastError();
            return IoStatus::Error;
        }
        const IoStatus st = WaitFor(m_fd.Get(), POLLIN, timeout, wakeFd, ec);
        if (st != IoStatus::Ok)
            return st;
        // Readable now: one more recv gives data or EOF; no second wait.
        timeout = Milliseconds(0);
    }
}

std::optional<TcpListener> TcpListener::Listen(const Endpoint& local, int backlog, std::error_code& ec)
{
    UniqueFd fd = NewSocket(SOCK_STREAM, ec);
    if (!fd.IsValid())
        return std::nullopt;
    // Lets a restarted server bind while old connections on the port are still in TIME_WAIT; it
    // has to be set before bind.
    const int one = 1;
    ::setsockopt(fd.Get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    const sockaddr_in sa = ToSockaddr(local);
    // listen runs only if bind succeeded, so errno belongs to whichever call failed.
    if (::bind(fd.Get(), reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0 || ::listen(fd.Get(), backlog) != 0) {
        ec = LastError();
        return std::nullopt;
    }
    return TcpListener(std::move(fd));
}

Endpoint TcpListener::LocalEndpoint() const
{
    return LocalOf(m_fd.Get());
}

std::optional<TcpStream> TcpListener::Accept(Milliseconds timeout, IoStatus& status, std::error_code& ec, int wakeFd)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        // The flags are given here because on Linux an accepted socket does not inherit
        // non-blocking mode from the listener.
        const int fd = ::accept4(m_fd.Get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd >= 0) {
            const int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            status = IoStatus::Ok;
            return TcpStream(UniqueFd(fd));
        }
        // ECONNABORTED means a client left before it was accepted; the listener is still good, so
        // the next one is tried.
        if (errno == EINTR || errno == ECONNABORTED)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            ec = LastError();
            status = IoStatus::Error;
            return std::nullopt;
        }
        const auto left = std::chrono::duration_cast<Milliseconds>(deadline - Clock::now());
        if (Clock::now() >= deadline) {
            status = IoStatus::TimedOut;
            return std::nullopt;
        }
        // Interrupted, TimedOut and Error go to the caller as they are. After Ok the loop calls
        // accept4 again; if the client is gone by then, it reports would-block and the wait
        // resumes with the time left.
        status = WaitFor(m_fd.Get(), POLLIN, std::max(left, Milliseconds(0)), wakeFd, ec);
        if (status != IoStatus::Ok)
            return std::nullopt;
    }
}

} // namespace k71q::net
