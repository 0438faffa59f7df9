/*
 * Sends one SNMPv1 request at a time over UDP and waits for the Response that matches it,
 * resending with growing time-outs. Open settles the agent's address and port and supplies a bound
 * socket; Request then encodes once, sends, and filters what comes in by sender, PDU type and
 * request id. The mutex is held for the whole of a Request, so Close, TakeQuietSocket and
 * LocalEndpoint block until it ends, while Counters reads atomics and does not wait. The same
 * counters decide whether the socket may be passed on to another session.
 */
#include "platform/snmp/Session.h"

#include <random>
#include <vector>

#include "platform/net/PortMap.h"
#include "platform/snmp/Ber.h"

namespace k71q::snmp {

namespace {

using Clock = std::chrono::steady_clock;

// One byte more than the largest message, so an oversized datagram shows as truncated.
constexpr std::size_t kBufferSize = kMaxMessageSize + 1;
// How often a waiting request asks its caller whether to go on.
constexpr std::chrono::milliseconds kKeepWaitingSlice{500};

std::chrono::milliseconds AttemptTimeout(std::chrono::milliseconds base, int attempt)
{
    // Doubles per retry, as the replaced API does; capped so it cannot overflow.
    constexpr std::int64_t kMax = 24LL * 3600 * 1000;
    // A negative base counts as 0; each attempt then sends and moves on without reading a reply.
    std::int64_t ms = base.count() < 0 ? 0 : base.count();
    // With a base of 10000 ms, attempts 0, 1 and 2 get 10000, 20000 and 40000 ms. A doubling
    // starts only below kMax, so ms stays under twice kMax before the return clips it.
    for (int i = 0; i < attempt && ms < kMax; ++i)
        ms *= 2;
    return std::chrono::milliseconds(ms < kMax ? ms : kMax);
}

// The receive buffer of the calling thread. A request needs it only while it
// runs, and a session per request would otherwise allocate and free 64 KiB
// (and make the allocator consolidate its free lists) every time.
std::span<std::uint8_t> ReceiveBuffer()
{
    // Allocated on a thread's first request and left uninitialised. The next request on the same
    // thread overwrites the contents, so no view into the buffer may outlive the request.
    thread_local const auto buffer = std::make_unique_for_overwrite<std::uint8_t[]>(kBufferSize);
    return {buffer.get(), kBufferSize};
}

} // namespace

const char* MgmtErrorText(int code) noexcept
{
    switch (code) {
    case kErrNone: return "no error";
    case kErrTimeout: return "request timed out";
    case kErrSocket: return "socket error";
    case kErrTrapInit: return "trap port could not be opened";
    case kErrTrapDupInit: return "trap listener already open";
    case kErrNoTraps: return "no trap waiting";
    case kErrAgain: return "try again";
    case kErrInvalidPduType: return "invalid request type";
    case kErrInvalidSession: return "invalid session";
    case kErrInvalidBuffer: return "request too large";
    default: return "unknown error";
    }
}

std::unique_ptr<Session> Session::Open(const SessionConfig& config, int& lastError, std::string* error)
{
    return Open(config, net::UdpSocket{}, lastError, error);
}

// The socket is taken by value, so a failed Open destroys it and the caller does not get it back.
// Address and port are checked before any bind, which keeps configuration errors from costing a
// socket.
std::unique_ptr<Session> Session::Open(const SessionConfig& config, net::UdpSocket socket, int& lastError,
                                       std::string* error)
{
    std::string reason;
    const auto address = net::ResolveIpv4(config.address, &reason);
    if (!address) {
        lastError = kErrInvalidSession;
        if (error)
            *error = "agent address \"" + config.address + "\": " + reason;
        return nullptr;
    }
    std::uint16_t port = 0;
    try {
        // The port map is consulted only when the configuration names no port, so a bad map does
        // not disturb sessions with an explicit one.
        port = config.port ? *config.port : net::PortFor(net::Service::Snmp);
    } catch (const net::PortMapError& e) {
        lastError = kErrInvalidSession;
        if (error)
            *error = e.what();
        return nullptr;
    }
    // Catches a 0 from the configuration as well as from the map; port 0 asks for a free port when
    // binding but cannot be sent to.
    if (port == 0) {
        lastError = kErrInvalidSession;
        if (error)
            *error = "agent port is 0";
        return nullptr;
    }
    if (!socket.IsOpen()) {
        std::error_code ec;
        auto fresh = net::UdpSocket::Bind(net::Endpoint{net::kAnyAddress, 0}, ec);
        if (!fresh) {
            lastError = kErrSocket;
            if (error)
                *error = "cannot open UDP socket: " + ec.message();
            return nullptr;
        }
        socket = std::move(*fresh);
    }
    lastError = kErrNone;
    return std::unique_ptr<Session>(new Session(config, net::Endpoint{*address, port}, std::move(socket)));
}

Session::Session(const SessionConfig& config, net::Endpoint agent, net::UdpSocket socket)
    : m_community(config.community),
      m_timeout(config.timeout),
      m_retries(config.retries < 0 ? 0 : config.retries),
      m_agent(agent),
      m_socket(std::move(socket))
{
    // Random start so that sessions (and processes) do not share id sequences.
    // One seeded generator per thread: the library opens a session for every
    // request, and a random device read each time costs more than the request.
    thread_local std::mt19937 generator{std::random_device{}()};
    // Masked to 31 bits because the id travels as a signed 32-bit INTEGER and is to stay
    // non-negative.
    m_nextId = static_cast<std::uint32_t>(generator()) & 0x7FFFFFFFu;
}

Session::~Session() = default;

void Session::Close()
{
    std::lock_guard lock(m_mutex);
    m_socket.Close();
}

// A retry makes m_sends exceed m_requests: three requests with one resend give 4 against 3, and
// the late second answer could reach the next session. A request that was too large to send also
// fails the test, as it counts in m_requests but not in m_sends. A session that made no request
// keeps its socket too.
net::UdpSocket Session::TakeQuietSocket()
{
    std::lock_guard lock(m_mutex);
    const std::uint64_t requests = m_requests.load();
    if (!m_socket.IsOpen() || requests == 0 || m_sends.load() != requests || m_answered.load() != requests ||
        m_dropped.load() != 0)
        return {};
    return std::move(m_socket);
}

net::Endpoint Session::LocalEndpoint() const
{
    std::lock_guard lock(m_mutex);
    return m_socket.LocalEndpoint();
}

SessionCounters Session::Counters() const noexcept
{
    return SessionCounters{m_requests.load(), m_sends.load(), m_answered.load(), m_dropped.load(),
                           m_timeouts.load()};
}

// Ids run from 1 to 2147483647; the step after the highest masks to 0, which is replaced by 1.
// m_nextId is not atomic, so the caller must hold m_mutex.
std::int32_t Session::NextRequestId()
{
    m_nextId = (m_nextId + 1) & 0x7FFFFFFFu;
    if (m_nextId == 0)
        m_nextId = 1;
    return static_cast<std::int32_t>(m_nextId);
}

RequestResult Session::Request(PduType type, const VarBindList& bindings)
{
    return Request(type, bindings, {});
}

RequestResult Session::Request(PduType type, const VarBindList& bindings, const std::function<bool()>& keepWaiting)
{
    RequestResult result;
    std::lock_guard lock(m_mutex);
    if (!m_socket.IsOpen()) {
        result.lastError = kErrInvalidSession;
        return result;
    }
    if (type != PduType::Get && type != PduType::GetNext && type != PduType::Set) {
        result.lastError = kErrInvalidPduType;
        return result;
    }
    // Counted only after the checks above, so calls refused for a closed socket or a wrong type
    // leave the counters alone.
    ++m_requests;

    Message request;
    request.community = m_community;
    Pdu pdu;
    pdu.type = type;
    pdu.requestId = NextRequestId();
    pdu.bindings = bindings;
    const std::int32_t id = pdu.requestId;
    request.pdu = std::move(pdu);
    // Encoded once, outside the retry loop: each resend carries the same bytes and id, so a late
    // answer to an earlier send still satisfies the request.
    const std::vector<std::uint8_t> packet = EncodeMessage(request);
    if (packet.size() > kMaxMessageSize) {
        result.lastError = kErrInvalidBuffer;
        return result;
    }

    const std::span<std::uint8_t> buffer = ReceiveBuffer();
    // Set once for the whole request, so the rhythm of the checks carries across retries even when
    // a single attempt is shorter than a slice.
    auto nextCheck = Clock::now() + kKeepWaitingSlice;
    // Attempt 0 is the first send, so 2 retries allow three sends.
    for (int attempt = 0; attempt <= m_retries; ++attempt) {
        std::error_code ec;
        if (!m_socket.SendTo(packet, m_agent, ec)) {
            result.lastError = kErrSocket;
            return result;
        }
        ++m_sends;
        const auto deadline = Clock::now() + AttemptTimeout(m_timeout, attempt);
        for (;;) {
            const auto now = Clock::now();
            if (now >= deadline)
                break;
            // Round the time left up so that the wait really reaches the deadline.
            auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
            if (keepWaiting) {
                if (now >= nextCheck) {
                    // Runs with m_mutex held, and std::mutex is not recursive: the callback must
                    // not call Request, Close, TakeQuietSocket or LocalEndpoint on this session.
                    if (!keepWaiting()) {
                        ++m_timeouts;
                        result.lastError = kErrTimeout;
                        return result;
                    }
                    nextCheck = Clock::now() + kKeepWaitingSlice;
                }
                // With 10000 ms left and a check due in 500 ms, the receive waits 500 ms and the
                // loop comes round to ask again.
                left = std::min(left, std::chrono::ceil<std::chrono::milliseconds>(nextCheck - now));
            }
            const net::Datagram dg = m_socket.ReceiveFrom(buffer, left, ec);
            // May be just the end of a slice; the deadline test at the top of the loop decides
            // whether the attempt is over.
            if (dg.status == net::IoStatus::TimedOut)
                continue;
            if (dg.status != net::IoStatus::Ok) {
                result.lastError = kErrSocket;
                return result;
            }
            if (dg.truncated || dg.from != m_agent) {
                ++m_dropped;
                continue;
            }
            DecodeResult decoded = DecodeMessage(buffer.first(dg.size));
            // get_if gives null when the message holds a trap, so the test below covers
            // undecodable data and traps alike.
            const Pdu* reply = decoded.ok() ? std::get_if<Pdu>(&decoded.message.pdu) : nullptr;
            if (!reply || reply->type != PduType::Response || reply->requestId != id) {
                ++m_dropped;
                continue;
            }
            ++m_answered;
            // An error reported by the agent is still an answer: lastError stays kErrNone, and
            // callers must look at errorStatus as well.
            result.answered = true;
            result.errorStatus = reply->errorStatus;
            result.errorIndex = reply->errorIndex;
            // reply is a pointer to const, so the bindings are fetched again from decoded to be
            // moved rather than copied.
            result.bindings = std::move(std::get<Pdu>(decoded.message.pdu).bindings);
            return result;
        }
    }
    // Counts requests given up, not attempts that ran out.
    ++m_timeouts;
    result.lastError = kErrTimeout;
    return result;
}

} // namespace k71q::snmp
