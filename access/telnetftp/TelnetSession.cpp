/*
 * Runs one Telnet connection as two sides that meet in a ring of received bytes. Connect parses
 * the address, opens the stream and starts ReceiveLoop on its own thread, which waits for room,
 * receives, filters out Telnet commands and stores the rest; Recv takes bytes out and wakes the
 * thread when it has freed room. Option answers take a side path: Answer queues them, and
 * FlushAnswers or the next Send writes them. Where both locks are needed, m_sendLock is taken
 * before m_answerLock.
 */
#include "TelnetSession.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <sys/socket.h>

namespace k71q::obshell {

// Splits at the first colon, so "a:b:23" leaves "b:23" as port text and fails. "node" gets the
// default port, "node:2323" gives 2323, and ":23" fails for its empty host.
std::optional<HostAndPort> ParseHostText(const std::string& text, std::uint16_t defaultPort)
{
    HostAndPort result;
    const auto colon = text.find(':');
    result.host = text.substr(0, colon);
    if (colon == std::string::npos) {
        result.port = defaultPort;
    } else {
        // Strictly decimal: "23x" or "" must not quietly become a port.
        const char* first = text.data() + colon + 1;
        const char* last = text.data() + text.size();
        unsigned value = 0;
        const auto [end, ec] = std::from_chars(first, last, value);
        // end != last catches trailing text: "23x" parses as 23 but stops at the x. The range
        // check must come before the cast, which would turn 65536 into 0.
        if (first == last || ec != std::errc{} || end != last || value < 1 || value > 65535)
            return std::nullopt;
        result.port = static_cast<std::uint16_t>(value);
    }
    if (result.host.empty() || result.port == 0)
        return std::nullopt;
    return result;
}

// --- ring ------------------------------------------------------------------

int TelnetRing::Room(int& position)
{
    // Already wrapped: stay one byte short of the reader, because equal indices mean empty. With
    // m_read 100 and m_write 40 there is room for 59.
    if (m_write < kSize && m_write < m_read) {
        position = m_write;
        return m_read - 1 - m_write;
    }
    if (m_write < kSize) {
        position = m_write;
        return kSize - m_write;
    }
    // The writer is at the end and can wrap only if the reader has left the start. With m_read 1
    // the room is 0, but the wrap stands.
    if (m_read > 0) {
        m_write = 0;
        position = 0;
        return m_read - 1;
    }
    position = m_write;
    return 0;
}

// position must come from the preceding Room call and count must fit its room; a count of 0 leaves
// the ring unchanged.
void TelnetRing::Stored(int position, const std::uint8_t* data, int count)
{
    if (count > 0)
        std::memcpy(m_data.data() + position, data, static_cast<std::size_t>(count));
    m_write = position + count;
}

int TelnetRing::Read(char* buffer, int length)
{
    int count = 0;
    bool afterCr = false;
    while (count < length) {
        // The reader wraps only after the writer has. With both at kSize the ring is empty, and
        // moving m_read alone would make 16384 old bytes look unread.
        if (m_read == kSize && m_write != kSize)
            m_read = 0;
        if (m_read == m_write)
            break;
        const std::uint8_t byte = m_data[static_cast<std::size_t>(m_read++)];
        buffer[count++] = static_cast<char>(byte);
        if (byte == '\n' && afterCr)
            break;
        afterCr = byte == '\r';
    }
    return count;
}

int TelnetRing::Buffered() const
{
    if (m_write >= m_read)
        return m_write - m_read;
    // Wrapped: with m_read 16380 and m_write 10 this is 4 + 10 = 14 bytes.
    return (kSize - m_read) + m_write;
}

// --- session ---------------------------------------------------------------

TelnetSession::TelnetSession(net::TcpStream stream) : m_stream(std::move(stream))
{
}

std::shared_ptr<TelnetSession> TelnetSession::Connect(const std::string& hostText)
{
    const auto target = ParseHostText(hostText, net::PortFor(net::Service::Telnet));
    if (!target)
        return nullptr;
    const auto address = net::ResolveIpv4(target->host);
    if (!address)
        return nullptr;
    std::error_code ec;
    auto stream = net::TcpStream::Connect(net::Endpoint{*address, target->port}, kConnectTimeout, ec);
    if (!stream)
        return nullptr;
    std::shared_ptr<TelnetSession> session(new TelnetSession(std::move(*stream)));
    if (!session->m_wakeup.IsValid())
        return nullptr;
    // A raw pointer is enough because the destructor joins the thread; a shared_ptr held here
    // would keep the session alive for as long as the loop runs.
    session->m_thread = std::thread([raw = session.get()] { raw->ReceiveLoop(); });
    return session;
}

TelnetSession::~TelnetSession()
{
    Stop();
}

void TelnetSession::Stop()
{
    {
        std::lock_guard lock(m_ringLock);
        // Set under the ring lock, so it cannot fall between the thread's check of m_stop and its
        // wait, where the notification would be lost.
        m_stop = true;
    }
    m_roomFreed.notify_all();
    m_connected = false;
    m_wakeup.Signal();
    if (m_stream.IsOpen())
        ::shutdown(m_stream.Fd(), SHUT_RDWR); // also ends a blocked send
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
        m_thread.join();
}

int TelnetSession::Send(const char* data, int length)
{
    if (!m_connected || length < 0 || (data == nullptr && length > 0))
        return -1;
    std::lock_guard lock(m_sendLock);
    // Waiting for the lock can take as long as another caller's send, so the connection may have
    // ended meanwhile.
    if (!m_connected)
        return -1;
    std::string answers;
    {
        // Held only for the swap, so the receive thread can go on queuing answers while the send
        // below blocks.
        std::lock_guard answerLock(m_answerLock);
        answers.swap(m_pendingAnswers);
    }
    // Answers still waiting (a part of one, maybe) go first, in the same
    // send, so the stream stays in step and the wait is one time-out.
    std::span<const std::uint8_t> out(reinterpret_cast<const std::uint8_t*>(data), static_cast<std::size_t>(length));
    if (!answers.empty()) {
        answers.append(data, static_cast<std::size_t>(length));
        out = std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(answers.data()), answers.size());
    }
    std::error_code ec;
    if (!m_stream.SendAll(out, m_sendTimeout.load(), ec))
        return -1;
    // Counts the caller's bytes only: three answer bytes sent ahead of five data bytes still give
    // 5.
    return length;
}

void TelnetSession::Answer(const std::string& replies)
{
    std::lock_guard lock(m_answerLock);
    // Whole answers only (three bytes each).
    const std::size_t room = kMaxPendingAnswers - std::min(kMaxPendingAnswers, m_pendingAnswers.size());
    // With 3068 bytes pending the room is 4, so one answer of three bytes fits; with 3071 pending
    // nothing is added.
    m_pendingAnswers.append(replies, 0, std::min(replies.size(), room - room % 3));
}

void TelnetSession::FlushAnswers()
{
    // Never wait for a caller's send, and never wait for the peer.
    std::unique_lock sendLock(m_sendLock, std::try_to_lock);
    if (!sendLock.owns_lock())
        return;
    std::lock_guard lock(m_answerLock);
    if (m_pendingAnswers.empty() || !m_stream.IsOpen())
        return;
    const ssize_t n = ::send(m_stream.Fd(), m_pendingAnswers.data(), m_pendingAnswers.size(),
                             MSG_DONTWAIT | MSG_NOSIGNAL);
    // The socket may take part of an answer; the rest stays at the front, so the next send
    // completes it.
    if (n > 0)
        m_pendingAnswers.erase(0, static_cast<std::size_t>(n));
}

int TelnetSession::Recv(char* buffer, int length)
{
    if (buffer == nullptr || length <= 0)
        return 0;
    int count;
    {
        std::lock_guard lock(m_ringLock);
        count = m_ring.Read(buffer, length);
    }
    if (count > 0)
        m_roomFreed.notify_all();
    return count;
}

int TelnetSession::Buffered() const
{
    std::lock_guard lock(m_ringLock);
    return m_ring.Buffered();
}

void TelnetSession::ReceiveLoop()
{
    std::array<std::uint8_t, TelnetRing::kSize> block;
    std::string replies;
    for (;;) {
        int position = 0;
        int room = 0;
        {
            std::unique_lock lock(m_ringLock);
            // A full ring waits for the reader; Stop wakes it.
            m_roomFreed.wait(lock, [&] { return m_stop || (room = m_ring.Room(position)) > 0; });
            if (m_stop)
                break;
        }
        std::size_t received = 0;
        std::error_code ec;
        // No lock is held during this wait. position and room stay valid because only this thread
        // stores, and a reader can only add room. Filtering never lengthens the block, so the
        // result fits too.
        const auto status = m_stream.Receive(std::span<std::uint8_t>(block.data(), static_cast<std::size_t>(room)),
                                             received, std::chrono::milliseconds(1000), ec, m_wakeup.Fd());
        if (status == net::IoStatus::TimedOut) {
            FlushAnswers(); // answers that waited for a caller's send
            continue;
        }
        if (status != net::IoStatus::Ok || received == 0)
            break;
        replies.clear();
        const std::size_t count = m_filter.Filter(block.data(), received, replies);
        if (!replies.empty())
            Answer(replies);
        FlushAnswers();
        std::lock_guard lock(m_ringLock);
        m_ring.Stored(position, block.data(), static_cast<int>(count));
    }
    // From here Send fails, while Recv does not look at m_connected and can still drain the ring.
    m_connected = false;
}

} // namespace k71q::obshell
