/*
 * Accepts callers on the loopback address and gives each one a login and a command loop on a
 * thread of its own. AcceptLoop moves a new stream into a worker that runs Serve; there a
 * Connection turns raw bytes into lines through TelnetInputFilter, and RunCommand offers those
 * lines to the handlers. The atomic m_busy lets one worker at a time past the greeting. Stop ends
 * the threads through the wakeup descriptor that Accept and Receive also wait on. Workers read
 * m_commands without a lock, which is why handlers must be in place before Start.
 */
#include "sim/telnet/TelnetServer.h"

#include <chrono>

namespace k71q::sim {

namespace {

constexpr std::uint8_t IAC = 255, SB = 250, SE = 240, WILL = 251, DO = 253;
constexpr std::uint8_t ECHO = 1, SGA = 3;
constexpr std::chrono::milliseconds kIdle{100};
// Counted anew by each ReadLine call, so it bounds the wait for one line and not the whole
// session.
constexpr std::chrono::minutes kSessionLimit{30};

// An LF that already follows a CR is left as it is: "a\nb\r\n" becomes "a\r\nb\r\n".
std::string Crlf(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            out.push_back('\r');
        out.push_back(text[i]);
    }
    return out;
}

// Keeps a reference to the stream, so the stream must outlive it; Serve's own parameter does. Its
// flags are plain members because one worker thread uses them.
class Connection final : public ShellSession {
public:
    Connection(net::TcpStream& stream, int wakeFd, std::uint64_t id, std::string prompt)
        : m_stream(stream), m_wakeFd(wakeFd), m_id(id), m_prompt(std::move(prompt))
    {
    }

    void Write(const std::string& text) override { Send(Crlf(text)); }
    void Close() override { m_closed = true; }
    void SetPrompt(const std::string& prompt) override { m_prompt = prompt; }
    void SetEcho(bool on) override { m_echo = on; }
    std::uint64_t Id() const override { return m_id; }
    bool Closed() const { return m_closed; }
    const std::string& Prompt() const { return m_prompt; }
    bool Echo() const { return m_echo; }

    // Sends the bytes unchanged, as option commands need. A failure is not returned but sets
    // m_closed, which ReadLine and the command loop test later.
    void Send(const std::string& bytes)
    {
        std::error_code ec;
        if (!m_stream.SendAll(bytes, std::chrono::seconds(10), ec))
            m_closed = true;
    }

    // The next line without its end; false when the caller left or the
    // server stops. CR LF, CR NUL, lone CR and lone LF all end a line.
    bool ReadLine(std::string& line, bool echo)
    {
        line.clear();
        const auto deadline = std::chrono::steady_clock::now() + kSessionLimit;
        for (;;) {
            // Bytes after a line end stay in m_input for the next call. With "a\r\nb\r" received
            // at once, the first call returns "a" at the CR; the second skips the LF and returns
            // "b".
            while (m_pos < m_input.size()) {
                const char c = m_input[m_pos++];
                if (c == '\n' && m_lastWasCr) {
                    m_lastWasCr = false;
                    continue; // the LF of a CR LF
                }
                if (c == '\0' && m_lastWasCr)
                    continue;
                m_lastWasCr = c == '\r';
                if (c == '\r' || c == '\n') {
                    if (echo)
                        Send("\r\n");
                    return true;
                }
                if (c == 0x03) { // Ctrl-C drops the line typed so far
                    line.clear();
                    continue;
                }
                // Characters past 4096 are dropped but still echoed, and the line goes on until
                // its end arrives.
                if (line.size() < 4096)
                    line.push_back(c);
                if (echo)
                    Send(std::string(1, c));
            }
            m_input.clear();
            m_pos = 0;
            if (m_closed || std::chrono::steady_clock::now() >= deadline)
                return false;
            std::uint8_t buffer[1024];
            std::size_t received = 0;
            std::error_code ec;
            // The short wait lets the loop look at m_closed and the deadline again about every 100
            // ms. A status other than Ok or TimedOut ends the reading.
            const auto status = m_stream.Receive(buffer, received, kIdle, ec, m_wakeFd);
            if (status == net::IoStatus::TimedOut)
                continue;
            if (status != net::IoStatus::Ok)
                return false;
            m_input = m_filter.Filter(buffer, received);
        }
    }

private:
    net::TcpStream& m_stream;
    int m_wakeFd;
    std::uint64_t m_id;
    std::string m_prompt;
    bool m_echo = true;
    TelnetInputFilter m_filter;
    std::string m_input;
    std::size_t m_pos = 0;
    bool m_lastWasCr = false;
    bool m_closed = false;
};

} // namespace

// The bytes 255 253 1 97 give "a": IAC leads to state 1, DO to state 2, the option byte back to
// state 0, and 97 is data.
std::string TelnetInputFilter::Filter(const std::uint8_t* data, std::size_t size)
{
    // States: 0 data, 1 after IAC, 2 option byte due, 3 in SB, 4 IAC in SB.
    std::string out;
    for (std::size_t i = 0; i < size; ++i) {
        const std::uint8_t b = data[i];
        switch (m_state) {
        case 0:
            if (b == IAC)
                m_state = 1;
            else
                out.push_back(static_cast<char>(b));
            break;
        case 1:
            if (b == IAC) {
                out.push_back(static_cast<char>(IAC));
                m_state = 0;
            } else if (b == SB) {
                m_state = 3;
            } else {
                // Codes 251 to 254 (WILL, WONT, DO, DONT) are followed by an option byte; lower
                // ones are complete here.
                m_state = b >= WILL ? 2 : 0;
            }
            break;
        case 2:
            m_state = 0;
            break;
        case 3:
            if (b == IAC)
                m_state = 4;
            break;
        default:
            // Only IAC SE ends a subnegotiation; a doubled IAC inside it goes back to state 3.
            m_state = b == SE ? 0 : 3;
            break;
        }
    }
    return out;
}

TelnetServer::TelnetServer(TelnetServerOptions options) : m_options(std::move(options))
{
}

TelnetServer::~TelnetServer()
{
    Stop();
}

void TelnetServer::AddCommand(ShellCommand command)
{
    m_commands.push_back(std::move(command));
}

bool TelnetServer::Start(std::uint16_t port, std::string& error)
{
    std::error_code ec;
    auto listener = net::TcpListener::Listen({net::kLoopbackAddress, port}, 8, ec);
    if (!listener) {
        error = "telnet: cannot listen: " + ec.message();
        return false;
    }
    m_listener = std::move(*listener);
    // Read back from the socket, because a requested port of 0 is replaced by the one the system
    // picks.
    m_port = m_listener.LocalEndpoint().port;
    m_acceptThread = std::thread([this] { AcceptLoop(); });
    return true;
}

// The accept thread is joined before the list is taken, so no worker can be added afterwards.
// Workers are joined outside the lock. A second call, as from the destructor, finds nothing left
// to join.
void TelnetServer::Stop()
{
    m_wakeup.Signal();
    if (m_acceptThread.joinable())
        m_acceptThread.join();
    std::list<Worker> connections;
    {
        std::lock_guard lock(m_lock);
        connections.swap(m_connections);
    }
    for (auto& w : connections)
        w.thread.join();
    m_listener.Close();
}

void TelnetServer::AcceptLoop()
{
    for (;;) {
        net::IoStatus status = net::IoStatus::Error;
        std::error_code ec;
        auto stream = m_listener.Accept(std::chrono::seconds(1), status, ec, m_wakeup.Fd());
        if (status == net::IoStatus::Interrupted)
            return;
        if (!stream)
            continue;
        std::lock_guard lock(m_lock);
        // Finished callers are joined here, so a long run keeps no dead threads.
        for (auto it = m_connections.begin(); it != m_connections.end();) {
            if (it->done) {
                it->thread.join();
                it = m_connections.erase(it);
            } else {
                ++it;
            }
        }
        // A std::list never moves its elements, so the reference the thread keeps stays valid
        // while others are added or erased, and through the swap in Stop.
        Worker& worker = m_connections.emplace_back();
        worker.thread = std::thread([this, &worker, s = std::move(*stream)]() mutable {
            Serve(std::move(s));
            worker.done = true;
        });
    }
}

bool TelnetServer::RunCommand(ShellSession& session, const std::string& line)
{
    for (const auto& command : m_commands) {
        if (command(session, line))
            return true;
    }
    return false;
}

void TelnetServer::Serve(net::TcpStream stream)
{
    Connection c(stream, m_wakeup.Fd(), m_nextId++, m_options.prompt);
    // The node offers to echo and to suppress go-ahead.
    c.Send(std::string{static_cast<char>(IAC), static_cast<char>(WILL), static_cast<char>(ECHO),
                       static_cast<char>(IAC), static_cast<char>(WILL), static_cast<char>(SGA),
                       static_cast<char>(IAC), static_cast<char>(DO), static_cast<char>(ECHO)});
    // exchange tests and sets in one step, so two callers cannot both get in. A refused caller
    // returns before Release exists and thus leaves the holder's flag set.
    if (m_busy.exchange(true)) {
        c.Write("\nSorry, this system is engaged.\n");
        return;
    }
    // Frees the shell on every return below, including a failed login.
    struct Release {
        std::atomic<bool>& busy;
        ~Release() { busy = false; }
    } release{m_busy};

    bool loggedIn = false;
    for (int attempt = 0; attempt < 3 && !loggedIn; ++attempt) {
        std::string user;
        std::string password;
        c.Write("\n\nVxWorks login: ");
        if (!c.ReadLine(user, true))
            return;
        c.Write("Password: ");
        if (!c.ReadLine(password, false))
            return;
        loggedIn = user == m_options.user && password == m_options.password;
        if (!loggedIn) {
            ++m_failedLogins;
            c.Write("\nLogin incorrect\n");
        }
    }
    if (!loggedIn)
        return;
    ++m_logins;
    c.Write("\n" + c.Prompt());
    std::string line;
    // Closed is tested first because ReadLine would still return a line that is already buffered.
    while (!c.Closed() && c.ReadLine(line, c.Echo())) {
        const auto first = line.find_first_not_of(" \t");
        if (first == std::string::npos) {
            c.Write(c.Prompt());
            continue;
        }
        const std::string command = line.substr(first, line.find_last_not_of(" \t") - first + 1);
        if (!RunCommand(c, command)) {
            if (command == "logout") {
                c.Write("\nClosed connection.\n");
                return;
            }
            // For foo("x") the answer names foo; without a delimiter, end is npos and the whole
            // command is named.
            const auto end = command.find_first_of(" \t(\"");
            c.Write("undefined symbol: " + command.substr(0, end) + "\n");
        }
        if (!c.Closed())
            c.Write(c.Prompt());
    }
}

} // namespace k71q::sim
