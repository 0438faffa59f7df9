/*
 * Runs a simulated SNMP node from a single poll loop that serves a UDP socket, a Unix stream
 * socket for line commands and a wake descriptor. Start has to succeed before Run, because it
 * opens both sockets and builds the controller that executes the command lines. A datagram is
 * decoded, logged and checked against the planned faults, then answered at once, queued in
 * m_pending until its time comes, or kept in m_held until the controller releases it. Client
 * connections buffer input and output separately, so a slow peer does not block the loop.
 */
#include "sim/Server.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/snmp/Ber.h"

namespace k71q::sim {

namespace {

// Length limit for one command line, not counting its newline: exactly 65536 bytes is still
// executed, one more ends the connection.
constexpr std::size_t kMaxControlLine = 64 * 1024;
// Bounds one batch so that a flood of requests cannot starve delayed replies and control clients;
// poll reports the socket again for whatever is left.
constexpr int kMaxDatagramsPerWake = 64;

// A reply that no decoder accepts: a sequence claiming 65535 bytes that stops short.
const std::vector<std::uint8_t> kGarbage = {0x30, 0x82, 0xFF, 0xFF, 0x02, 0x01, 0x00, 0x04};

} // namespace

Server::Server(Agent& agent, ServerOptions options) : m_agent(agent), m_options(std::move(options)) {}

// The path is unlinked only if bind created it, so a Start that refused an existing file leaves
// that file in place.
Server::~Server()
{
    m_clients.clear();
    m_listener.Reset();
    if (m_socketCreated)
        ::unlink(m_options.controlPath.c_str());
}

bool Server::Start(std::string& error)
{
    m_started = std::chrono::steady_clock::now();
    std::error_code ec;
    auto udp = net::UdpSocket::Bind({m_options.address, m_options.snmpPort}, ec);
    if (!udp) {
        error = "cannot bind the SNMP port " + std::to_string(m_options.snmpPort) + ": " + ec.message();
        return false;
    }
    m_udp = std::move(*udp);
    // Taken from the bound socket rather than the options, so the ready file names the port really
    // in use.
    m_snmpPort = m_udp.LocalEndpoint().port;

    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The >= keeps room for the terminating NUL that the memcpy below copies along: with a
    // 108-byte sun_path, 107 characters is the longest path accepted.
    if (m_options.controlPath.empty() || m_options.controlPath.size() >= sizeof addr.sun_path) {
        error = "control socket path empty or longer than " + std::to_string(sizeof addr.sun_path - 1) + " bytes";
        return false;
    }
    std::memcpy(addr.sun_path, m_options.controlPath.c_str(), m_options.controlPath.size() + 1);
    struct stat st{};
    // lstat judges the entry itself, so a symbolic link is refused even when it points to a
    // socket.
    if (::lstat(m_options.controlPath.c_str(), &st) == 0) {
        // a stale socket of an earlier run goes; anything else is not ours to remove
        if (!S_ISSOCK(st.st_mode)) {
            error = m_options.controlPath + " exists and is not a socket";
            return false;
        }
        ::unlink(m_options.controlPath.c_str());
    }
    m_listener.Reset(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!m_listener.IsValid()) {
        error = std::string("cannot create the control socket: ") + std::strerror(errno);
        return false;
    }
    // the channel changes the node's values: owner only
    mode_t old = ::umask(077);
    int rc = ::bind(m_listener.Get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    int bindErrno = errno;
    ::umask(old);
    if (rc != 0) {
        error = "cannot bind " + m_options.controlPath + ": " + std::strerror(bindErrno);
        return false;
    }
    // Set before listen, so the destructor also removes the path when listen fails.
    m_socketCreated = true;
    if (::listen(m_listener.Get(), 16) != 0) {
        error = std::string("cannot listen on the control socket: ") + std::strerror(errno);
        return false;
    }

    ControlContext ctx{m_agent, m_faults, m_log, {}, m_options.trapCommunity};
    // Traps leave through the same socket as replies. Unlike Send, this hands the failure reason
    // back to the caller. The lambdas capture this, so the Server must stay at its address while
    // the controller lives.
    ctx.sendTrap = [this](const net::Endpoint& to, const std::vector<std::uint8_t>& datagram, std::string& why) {
        std::error_code sendEc;
        if (!m_udp.SendTo(datagram, to, sendEc)) {
            why = sendEc.message();
            return false;
        }
        return true;
    };
    // Sends the held replies in order of arrival and returns how many there were; a failed send
    // still counts. With three held it returns 3, and a second call returns 0.
    ctx.releaseHeld = [this] {
        for (const Held& h : m_held)
            Send(h.datagram, h.to);
        const std::size_t sent = m_held.size();
        m_held.clear();
        return sent;
    };
    m_controller = std::make_unique<Controller>(std::move(ctx));
    // Written last, when both sockets are already open, so whoever waits for the file can connect
    // as soon as it appears.
    return m_options.readyPath.empty() || WriteReadyFile(error);
}

bool Server::WriteReadyFile(std::string& error)
{
    // Written beside the target and then renamed, so a reader finds either the complete file or
    // none of the new content.
    const std::string tmp = m_options.readyPath + ".tmp." + std::to_string(::getpid());
    {
        std::ofstream out(tmp, std::ios::trunc);
        out << "snmp=" << m_snmpPort << "\n"
            << "trap=" << m_options.trapPort << "\n"
            << "control=" << m_options.controlPath << "\n";
        // Forces buffered bytes out now, so that a write error such as a full disk shows up in the
        // check below.
        out.flush();
        if (!out) {
            error = "cannot write " + tmp;
            ::unlink(tmp.c_str());
            return false;
        }
    }
    if (std::rename(tmp.c_str(), m_options.readyPath.c_str()) != 0) {
        error = "cannot rename " + tmp + " to " + m_options.readyPath + ": " + std::strerror(errno);
        ::unlink(tmp.c_str());
        return false;
    }
    return true;
}

// Returns true once wakeFd is readable and false when poll fails. The descriptor is not drained
// here, and replies still in m_pending stay unsent.
bool Server::Run(int wakeFd, std::string& error)
{
    std::vector<pollfd> fds;
    for (;;) {
        // Rebuilt every round with a fixed layout: wake, UDP and listener at 0 to 2, then client i
        // at i + 3. After end of input a client no longer asks for POLLIN, since a socket at its
        // end stays readable and would keep the loop spinning.
        fds.clear();
        fds.push_back({wakeFd, POLLIN, 0});
        fds.push_back({m_udp.Fd(), POLLIN, 0});
        fds.push_back({m_listener.Get(), POLLIN, 0});
        for (const auto& c : m_clients)
            fds.push_back({c->fd.Get(),
                           static_cast<short>((c->eof ? 0 : POLLIN) | (c->out.empty() ? 0 : POLLOUT)), 0});

        int timeout = -1;
        auto now = std::chrono::steady_clock::now();
        if (!m_pending.empty()) {
            auto first = std::min_element(m_pending.begin(), m_pending.end(),
                                          [](const Pending& a, const Pending& b) { return a.due < b.due; });
            // Rounded up: with 0.4 ms left, rounding down would give a timeout of 0 and a busy
            // loop until the reply is due. An overdue reply clamps to 0, and a wait beyond ten
            // minutes just wakes early and is computed again.
            auto wait = std::chrono::ceil<std::chrono::milliseconds>(first->due - now).count();
            timeout = static_cast<int>(std::clamp<std::int64_t>(wait, 0, 600000));
        }
        int n = ::poll(fds.data(), fds.size(), timeout);
        if (n < 0 && errno != EINTR) {
            error = std::string("poll failed: ") + std::strerror(errno);
            return false;
        }
        if (n > 0 && (fds[0].revents & POLLIN))
            return true;

        // The clock is read again because poll may have slept. Replies due in the same pass go out
        // in the order they were queued, not by due time.
        now = std::chrono::steady_clock::now();
        for (auto it = m_pending.begin(); it != m_pending.end();) {
            if (it->due <= now) {
                Send(it->datagram, it->to);
                it = m_pending.erase(it);
            } else {
                ++it;
            }
        }
        if (n <= 0)
            continue;
        if (fds[1].revents & POLLIN)
            OnDatagram();
        std::size_t clientCount = fds.size() - 3;
        for (std::size_t i = 0; i < clientCount; ++i) {
            Client& c = *m_clients[i];
            short ev = fds[i + 3].revents;
            if (ev & (POLLIN | POLLHUP | POLLERR))
                OnClientReadable(c);
            // Tried without waiting for POLLOUT, so answers produced just above leave in this
            // round; what does not fit waits for the next.
            if (!c.out.empty())
                OnClientWritable(c);
            // Half-close and wait for the peer's end: closing with its unread
            // input would reset the connection before it read our answer.
            if (c.fd.IsValid() && c.closing && c.out.empty() && !c.halfClosed) {
                ::shutdown(c.fd.Get(), SHUT_WR);
                c.halfClosed = true;
            }
        }
        // Removal waits until the loop is over because the index ties m_clients to fds. Accepting
        // comes last for the same reason: a new client has no poll entry yet.
        std::erase_if(m_clients, [](const std::unique_ptr<Client>& c) {
            return !c->fd.IsValid() || (c->eof && c->out.empty());
        });
        if (fds[2].revents & POLLIN)
            OnAccept();
    }
}

void Server::OnDatagram()
{
    std::vector<std::uint8_t> buffer(snmp::kMaxMessageSize + 1);
    for (int k = 0; k < kMaxDatagramsPerWake; ++k) {
        std::error_code ec;
        net::Datagram d = m_udp.ReceiveFrom(buffer, net::Milliseconds(0), ec);
        if (d.status != net::IoStatus::Ok)
            return;
        if (d.truncated) {
            ++m_malformed;
            continue;
        }
        auto decoded = snmp::DecodeMessage(std::span<const std::uint8_t>(buffer.data(), d.size));
        if (!decoded.ok()) {
            ++m_malformed;
            continue;
        }
        const snmp::Message& request = decoded.message;
        // Logged before the silent and fault checks, so requests that get no answer are recorded
        // too. Undecodable datagrams only raise m_malformed.
        LoggedRequest entry;
        entry.timeMs = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - m_started).count();
        entry.community = m_agent.Classify(request.community);
        entry.type = request.Type();
        if (const auto* pdu = std::get_if<snmp::Pdu>(&request.pdu)) {
            entry.requestId = pdu->requestId;
            for (const auto& b : pdu->bindings)
                entry.oids.push_back(b.name);
        }
        m_log.Add(std::move(entry));

        const auto* pdu = std::get_if<snmp::Pdu>(&request.pdu);
        // faults play only where the node would answer at all
        if (!pdu || m_agent.GetSwitches().silent || m_agent.Classify(request.community) == CommunityClass::Unknown ||
            pdu->type == snmp::PduType::Response) {
            continue;
        }
        // Reached only by requests that passed the check above, so one the node ignores takes no
        // fault.
        auto fault = m_faults.Take(*pdu);
        if (!fault) {
            if (auto reply = m_agent.Handle(request))
                Reply(*reply, d.from, 0);
            continue;
        }
        switch (fault->kind) {
        // The request was logged, but Handle is not called, so the agent never acts on it.
        case FaultKind::Drop:
            break;
        case FaultKind::Garbage:
            Send(kGarbage, d.from);
            break;
        case FaultKind::NoSuchName:
        case FaultKind::BadValue:
        case FaultKind::GenErr: {
            // Built from the request without asking the agent: request id and bindings are echoed
            // so the manager can match the reply. The fault's arg is the error index here, but
            // milliseconds for Delay.
            snmp::Message reply;
            reply.community = request.community;
            snmp::Pdu r = *pdu;
            r.type = snmp::PduType::Response;
            r.errorStatus = fault->kind == FaultKind::NoSuchName ? snmp::kNoSuchName
                            : fault->kind == FaultKind::BadValue ? snmp::kBadValue
                                                                 : snmp::kGenErr;
            r.errorIndex = fault->arg;
            reply.pdu = std::move(r);
            Reply(reply, d.from, 0);
            break;
        }
        case FaultKind::Delay:
            if (auto reply = m_agent.Handle(request))
                Reply(*reply, d.from, fault->arg);
            break;
        // Handled and encoded on arrival, so the reply shows the node as it was then, however late
        // releaseHeld sends it.
        case FaultKind::Hold:
            if (auto reply = m_agent.Handle(request))
                m_held.push_back({snmp::EncodeMessage(*reply), d.from});
            break;
        case FaultKind::WrongId:
            if (auto reply = m_agent.Handle(request)) {
                auto& r = std::get<snmp::Pdu>(reply->pdu);
                // Added as unsigned so that the largest id wraps instead of overflowing: 41
                // becomes 42, and 2147483647 becomes -2147483648.
                r.requestId = static_cast<std::int32_t>(static_cast<std::uint32_t>(r.requestId) + 1u);
                Reply(*reply, d.from, 0);
            }
            break;
        }
    }
}

// Encodes immediately even when delayed; Run sends the queued bytes once they are due.
void Server::Reply(const snmp::Message& message, const net::Endpoint& to, int delayMs)
{
    auto datagram = snmp::EncodeMessage(message);
    if (delayMs <= 0) {
        Send(datagram, to);
        return;
    }
    m_pending.push_back({std::chrono::steady_clock::now() + std::chrono::milliseconds(delayMs), std::move(datagram), to});
}

void Server::Send(const std::vector<std::uint8_t>& datagram, const net::Endpoint& to)
{
    std::error_code ec;
    m_udp.SendTo(datagram, to, ec); // a lost reply is what UDP allows; the manager retries
}

void Server::OnAccept()
{
    for (;;) {
        int fd = ::accept4(m_listener.Get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0)
            return;
        auto c = std::make_unique<Client>();
        c->fd.Reset(fd);
        m_clients.push_back(std::move(c));
    }
}

// Drains the socket first, then executes the complete lines in order. For "a\nb\nc" it runs a and
// b and keeps c for the next read.
void Server::OnClientReadable(Client& c)
{
    char buf[4096];
    for (;;) {
        ssize_t n = ::recv(c.fd.Get(), buf, sizeof buf, MSG_DONTWAIT);
        if (n > 0) {
            // Once closing, input is still read but thrown away, so that the peer's end of stream
            // can be reached.
            if (!c.closing)
                c.in.append(buf, static_cast<std::size_t>(n));
            continue;
        }
        if (n == 0) {
            c.eof = true;
        } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            c.fd.Reset();
            return;
        }
        break;
    }
    std::size_t start = 0;
    while (!c.closing) {
        auto nl = c.in.find('\n', start);
        if (nl == std::string::npos)
            break;
        // Leaves start in front of the oversized line, so the check after the loop finds it and
        // reports the error.
        if (nl - start > kMaxControlLine)
            break;
        std::string_view line(c.in.data() + start, nl - start);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        bool quit = false;
        c.out += m_controller->Execute(line, quit);
        if (quit)
            c.closing = true;
        start = nl + 1;
    }
    c.in.erase(0, start);
    // Measures the first remaining line, finished or not: find yields npos without a newline, and
    // min then picks the buffer size. 70000 bytes without a newline are refused.
    if (!c.closing && std::min(c.in.find('\n'), c.in.size()) > kMaxControlLine) {
        c.out += "error line longer than 65536 bytes\n";
        c.closing = true;
    }
    // An unfinished last line is discarded, not executed. Answers already in out are still sent,
    // as the peer may have closed only its sending side.
    if (c.eof)
        c.closing = true;
    if (c.closing)
        c.in.clear();
}

void Server::OnClientWritable(Client& c)
{
    while (!c.out.empty() && c.fd.IsValid()) {
        // MSG_NOSIGNAL turns a vanished peer into an error return instead of a SIGPIPE that would
        // end the process.
        ssize_t n = ::send(c.fd.Get(), c.out.data(), c.out.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n > 0) {
            c.out.erase(0, static_cast<std::size_t>(n));
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            // Ends the loop with output still queued; Run then removes the client because its
            // descriptor is invalid.
            c.fd.Reset();
        }
    }
}

} // namespace k71q::sim
