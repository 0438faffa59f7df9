#pragma once
// The simulated node's Telnet server: the node's option negotiation, its
// "VxWorks login: " / "Password: " login and a VxWorks-style shell whose
// commands are added by handlers. Like the node, it serves one shell at a
// time; a second caller is told the system is engaged.
#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/Socket.h"

namespace k71q::sim {

struct TelnetServerOptions {
    std::string user = "qkuser";
    std::string password = "quillbarrow"; // the node's login; tests may change it
    std::string prompt = "-> ";
};

// One logged-in shell, as a command handler sees it.
class ShellSession {
public:
    virtual ~ShellSession() = default;
    // Writes text to the caller (LF is sent as CR LF).
    virtual void Write(const std::string& text) = 0;
    // Ends the session after the current command.
    virtual void Close() = 0;
    // What is written after each command (and empty line); "" for nothing.
    virtual void SetPrompt(const std::string& prompt) = 0;
    // Whether typed lines are echoed (off while a password is typed).
    virtual void SetEcho(bool on) = 0;
    // Distinct for every connection of this server.
    virtual std::uint64_t Id() const = 0;
};

// Handles one command line; false when the command is not its own.
using ShellCommand = std::function<bool(ShellSession& session, const std::string& line)>;

// Removes Telnet commands from what a client sends, remembering a command
// split across reads.
class TelnetInputFilter {
public:
    std::string Filter(const std::uint8_t* data, std::size_t size);

private:
    int m_state = 0;
};

class TelnetServer {
public:
    explicit TelnetServer(TelnetServerOptions options = {});
    ~TelnetServer();
    TelnetServer(const TelnetServer&) = delete;
    TelnetServer& operator=(const TelnetServer&) = delete;

    // Handlers are asked in the order added (also for "logout", which
    // otherwise ends the session); unknown commands get the shell's
    // "undefined symbol" answer. Add before Start.
    void AddCommand(ShellCommand command);

    // Listens on 127.0.0.1:port (0 = ephemeral).
    bool Start(std::uint16_t port, std::string& error);
    std::uint16_t Port() const { return m_port; }
    void Stop();

    // Logins that succeeded and failed so far (for tests).
    int Logins() const { return m_logins.load(); }
    int FailedLogins() const { return m_failedLogins.load(); }
    // True while a caller holds the shell.
    bool Busy() const { return m_busy.load(); }

private:
    void AcceptLoop();
    void Serve(net::TcpStream stream);
    bool RunCommand(ShellSession& session, const std::string& line);

    TelnetServerOptions m_options;
    std::vector<ShellCommand> m_commands;
    net::TcpListener m_listener;
    net::Wakeup m_wakeup;
    std::uint16_t m_port = 0;
    std::thread m_acceptThread;

    struct Worker {
        std::thread thread;
        std::atomic<bool> done{false};
    };
    std::mutex m_lock;
    std::list<Worker> m_connections;
    std::atomic<bool> m_busy{false};
    std::atomic<int> m_logins{0};
    std::atomic<int> m_failedLogins{0};
    std::atomic<std::uint64_t> m_nextId{1};
};

} // namespace k71q::sim
