#pragma once
// One Telnet connection: a receive thread strips Telnet commands, refuses
// the server's options and fills a 16384-byte ring from which the caller
// reads line by line.
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "TelnetFilter.h"
#include "platform/net/PortMap.h"
#include "platform/net/Socket.h"

namespace k71q::obshell {

struct HostAndPort {
    std::string host;
    std::uint16_t port = 0;
};

// "host" or "host:port". Without a port the default is used; a port that is
// not a whole number from 1 to 65535 gives nullopt.
std::optional<HostAndPort> ParseHostText(const std::string& text, std::uint16_t defaultPort);

// The ring of received bytes; indices as the shell callers expect them: the
// writer fills up to the end before wrapping, then keeps one byte free.
class TelnetRing {
public:
    static constexpr int kSize = 16384;

    // Where and how much the writer may store next (0: full).
    int Room(int& position);
    void Stored(int position, const std::uint8_t* data, int count);
    // Up to length bytes, stopping after CR LF.
    int Read(char* buffer, int length);
    int Buffered() const;

private:
    std::array<std::uint8_t, kSize> m_data{};
    int m_read = 0;
    int m_write = 0;
};

class TelnetSession {
public:
    static constexpr std::chrono::milliseconds kConnectTimeout{21000};
    static constexpr std::chrono::milliseconds kSendTimeout{60000};

    // nullptr when the host is unknown, the port invalid or the connection refused.
    static std::shared_ptr<TelnetSession> Connect(const std::string& hostText);
    ~TelnetSession();
    TelnetSession(const TelnetSession&) = delete;
    TelnetSession& operator=(const TelnetSession&) = delete;

    // Every byte or -1; waits for the peer at most the send time-out.
    int Send(const char* data, int length);
    void SetSendTimeout(std::chrono::milliseconds timeout) { m_sendTimeout = timeout; }
    int Recv(char* buffer, int length);
    // Shuts the connection down and ends the receive thread; bounded even
    // when the thread waits for room.
    void Stop();

    bool Connected() const { return m_connected.load(); }
    int Buffered() const;

private:
    explicit TelnetSession(net::TcpStream stream);
    void ReceiveLoop();
    // Queues option answers and sends what the socket takes at once.
    void Answer(const std::string& replies);
    void FlushAnswers();

    net::TcpStream m_stream;
    net::Wakeup m_wakeup;
    std::atomic<bool> m_connected{true};

    mutable std::mutex m_ringLock;
    std::condition_variable m_roomFreed;
    bool m_stop = false;
    TelnetRing m_ring;

    // Held for a whole send, so option answers never land inside caller data.
    // The receive thread holds it only for one non-blocking send.
    std::mutex m_sendLock;
    std::atomic<std::chrono::milliseconds> m_sendTimeout{kSendTimeout};
    // Option answers not sent yet; they go out before the caller's next data.
    // What does not fit is dropped: a server that floods requests and never
    // reads must not grow it or stall us.
    static constexpr std::size_t kMaxPendingAnswers = 3 * 1024;
    std::mutex m_answerLock;
    std::string m_pendingAnswers;
    TelnetFilter m_filter;
    std::thread m_thread;
};

} // namespace k71q::obshell
