/*
 * Lets a test act as the server in a network dialogue. The constructor opens the listener before
 * it starts the thread, so the port is known and a client can connect as soon as the object
 * exists. The thread accepts one client, runs the script on its stream and ends. Scripts are built
 * from ReadExactly and SendText, and Join tells the test that the script is over.
 */
#pragma once
// A one-connection TCP server on 127.0.0.1 and an ephemeral port whose
// behaviour is a test's script, run on its own thread.
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "platform/net/Socket.h"

namespace k71q::testsupport {

class ScriptedServer {
public:
    using Script = std::function<void(net::TcpStream&)>;

    explicit ScriptedServer(Script script)
    {
        std::error_code ec;
        auto listener = net::TcpListener::Listen({net::kLoopbackAddress, 0}, 4, ec);
        if (!listener)
            throw std::runtime_error("listen failed: " + ec.message());
        m_listener = std::move(*listener);
        m_port = m_listener.LocalEndpoint().port;
        // The thread uses this object through "this", so it starts only after the listener is in
        // place.
        m_thread = std::thread([this, script = std::move(script)] {
            net::IoStatus status;
            std::error_code error;
            // If no client comes within ten seconds, the thread ends without running the script.
            auto stream = m_listener.Accept(std::chrono::seconds(10), status, error);
            if (stream)
                script(*stream);
        });
    }
    ~ScriptedServer()
    {
        // A std::thread destroyed while joinable ends the program, and the thread still needs the
        // listener.
        if (m_thread.joinable())
            m_thread.join();
    }
    std::uint16_t Port() const { return m_port; }
    std::string HostText() const { return "127.0.0.1:" + std::to_string(m_port); }
    // Call this before reading variables the script writes. The destructor then finds nothing left
    // to join.
    void Join()
    {
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    net::TcpListener m_listener;
    std::uint16_t m_port = 0;
    std::thread m_thread;
};

// Reads exactly n bytes within the time-out; fewer when the peer closes or time runs out.
inline std::string ReadExactly(net::TcpStream& stream, std::size_t n,
                               std::chrono::milliseconds timeout = std::chrono::seconds(5))
{
    std::string out;
    // One deadline covers the whole read, so a peer that sends slowly can't stretch it.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (out.size() < n) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            break;
        std::uint8_t buffer[4096];
        std::size_t got = 0;
        std::error_code ec;
        // Asking for no more than is missing leaves later bytes in the stream for the next read.
        const std::size_t want = std::min(sizeof buffer, n - out.size());
        if (stream.Receive(std::span<std::uint8_t>(buffer, want), got,
                           std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now), ec) !=
            net::IoStatus::Ok)
            break;
        out.append(reinterpret_cast<const char*>(buffer), got);
    }
    return out;
}

inline void SendText(net::TcpStream& stream, const std::string& text)
{
    // A failed send isn't reported; the script carries on, and the test judges by what the client
    // returns.
    std::error_code ec;
    stream.SendAll(text, std::chrono::seconds(5), ec);
}

} // namespace k71q::testsupport
