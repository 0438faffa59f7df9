/*
 * Implements an FTP client that logs in over one control connection and moves each file over a
 * data connection the server opens back to it. Commands go out as single lines, and their replies
 * are cut from a buffer of received bytes and fed to a line parser. A transfer sets the type,
 * listens, announces the port, sends the command, accepts the server's connection, moves the
 * blocks and then reads a closing reply. Public methods take the connection's lock and the private
 * helpers rely on it being held. Once the control connection is out of step it is marked broken,
 * and later commands fail without sending anything.
 */
#include "platform/ftp/FtpClient.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace k71q::ftp {

// ---------------------------------------------------------------------------
// Replies

namespace {

// Accepts three digits with the first from 1 to 5, so "220 ready" gives 220 and "600" is refused.
// The code is left untouched on failure.
bool ReplyCode(std::string_view line, int& code)
{
    if (line.size() < 3)
        return false;
    for (int i = 0; i < 3; ++i) {
        if (line[i] < '0' || line[i] > '9')
            return false;
    }
    if (line[0] < '1' || line[0] > '5')
        return false;
    code = (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
    return true;
}

} // namespace

// Needed before a parser is used for a second reply: the line count would otherwise make the new
// first line look like a continuation.
void ReplyParser::Reset()
{
    m_reply = Reply{};
    m_multi = false;
    m_lines = 0;
}

ReplyParser::Status ReplyParser::FeedLine(std::string_view line)
{
    // Both limits bound the memory a server can make one reply take. An overlong line is refused
    // before it is counted.
    if (line.size() > kMaxLineLength || ++m_lines > kMaxLines)
        return Status::Malformed;
    if (m_lines == 1) {
        int code = 0;
        if (!ReplyCode(line, code))
            return Status::Malformed;
        // A bare "220" is a complete reply, but "2200" is not a code followed by text and is
        // malformed.
        if (line.size() > 3 && line[3] != ' ' && line[3] != '-')
            return Status::Malformed;
        m_reply.code = code;
        m_reply.text.assign(line);
        m_multi = line.size() > 3 && line[3] == '-';
        return m_multi ? Status::NeedMore : Status::Done;
    }
    m_reply.text.push_back('\n');
    m_reply.text.append(line);
    int code = 0;
    // After "250-Start", a line such as "250-more", " 250 x" or "226 done" is still text; only the
    // same code followed by a space or by nothing ends the reply.
    if (ReplyCode(line, code) && code == m_reply.code && (line.size() == 3 || line[3] == ' '))
        return Status::Done;
    return Status::NeedMore;
}

std::optional<std::string> ParseDirectoryReply(std::string_view text)
{
    const auto open = text.find('"');
    if (open == std::string_view::npos)
        return std::nullopt;
    std::string folder;
    for (std::size_t i = open + 1; i < text.size(); ++i) {
        if (text[i] != '"') {
            // Reply lines are joined with '\n', so reaching one means the quote was not closed on
            // its own line.
            if (text[i] == '\n')
                return std::nullopt;
            // For the text 257 "/a""b" the result is /a"b: the doubled quote adds one quote and
            // the index skips its partner, while a single quote ends the name.
            folder.push_back(text[i]);
        } else if (i + 1 < text.size() && text[i + 1] == '"') {
            folder.push_back('"');
            ++i;
        } else {
            return folder;
        }
    }
    return std::nullopt; // no closing quote
}

void AsciiEncoder::Encode(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& out)
{
    for (std::size_t i = 0; i < size; ++i) {
        // "a\nb" becomes "a\r\nb", while an existing "\r\n" passes unchanged. The flag survives
        // between calls, so a CR ending one block and an LF starting the next do not gain a second
        // CR.
        if (data[i] == '\n' && !m_lastWasCr)
            out.push_back('\r');
        out.push_back(data[i]);
        m_lastWasCr = data[i] == '\r';
    }
}

void AsciiDecoder::Decode(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& out)
{
    for (std::size_t i = 0; i < size; ++i) {
        // A CR is held back until the next byte shows what it was: dropped before LF, written out
        // otherwise. "\r\r\n" therefore becomes "\r\n", and a pair split between two blocks is
        // still joined.
        if (m_pendingCr) {
            m_pendingCr = false;
            if (data[i] != '\n')
                out.push_back('\r');
        }
        if (data[i] == '\r')
            m_pendingCr = true;
        else
            out.push_back(data[i]);
    }
}

// Must be called after the last block; a CR that ended the data is still held and would be lost.
void AsciiDecoder::Finish(std::vector<std::uint8_t>& out)
{
    if (m_pendingCr)
        out.push_back('\r');
    m_pendingCr = false;
}

// ---------------------------------------------------------------------------
// Receive limit

namespace {
// Kept per thread, so a limit set around one download does not touch downloads on other threads.
// GetFile does not read it; the caller has to pass the value on as maxBytes.
thread_local std::uint64_t t_receiveLimit = kNoReceiveLimit;
}

ScopedReceiveLimit::ScopedReceiveLimit(std::uint64_t maxBytes) : m_previous(t_receiveLimit)
{
    t_receiveLimit = maxBytes;
}

ScopedReceiveLimit::~ScopedReceiveLimit()
{
    // Restoring the saved value makes nesting work: with 100 outside and 50 inside, leaving the
    // inner guard brings back 100. Guards must end in reverse order, on the thread that made them.
    t_receiveLimit = m_previous;
}

std::uint64_t ThreadReceiveLimit()
{
    return t_receiveLimit;
}

// ---------------------------------------------------------------------------
// Connection

namespace {

// CR, LF or NUL in an argument would end the command early and let the rest
// of the text run as a command of its own.
bool SafeArgument(const std::string& text)
{
    return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos;
}

// A closed stream counts as an aborted connection here. That suits the control connection; on a
// data connection GetFile handles the close itself, as the end of the file.
int IoError(net::IoStatus status)
{
    switch (status) {
    case net::IoStatus::TimedOut: return kErrTimeout;
    case net::IoStatus::Ok: return kOk;
    default: return kErrConnectionAborted;
    }
}

class FdGuard {
public:
    explicit FdGuard(int fd) : m_fd(fd) {}
    ~FdGuard()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int Get() const { return m_fd; }
    // Hands the descriptor to the caller, so that an explicit close is not repeated by the
    // destructor.
    int Release()
    {
        int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd;
};

// write may take only part of the data, so the pointer and size move on by what was accepted. A
// result of 0 is treated as failure, as retrying could loop forever; an empty buffer succeeds
// without a call.
bool WriteAll(int fd, const std::uint8_t* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

Connection::Connection(net::TcpStream control) : m_control(std::move(control))
{
    // Noted while the connection is fresh, because AcceptData compares each incoming data
    // connection with it.
    m_peerAddress = m_control.PeerEndpoint().address;
}

Connection::~Connection()
{
    Quit();
}

std::unique_ptr<Connection> Connection::Open(const ConnectOptions& options, int& error)
{
    error = kOk;
    // User and password become command lines and are checked for line breaks; the host is only
    // resolved, so it just has to be non-empty.
    if (!SafeArgument(options.user) || !SafeArgument(options.password) || options.host.empty()) {
        error = kErrInvalidParameter;
        return nullptr;
    }
    if (options.port == 0) {
        error = kErrCannotConnect;
        return nullptr;
    }
    const auto address = net::ResolveIpv4(options.host);
    if (!address) {
        error = kErrNameNotResolved;
        return nullptr;
    }
    std::error_code ec;
    auto stream = net::TcpStream::Connect(net::Endpoint{*address, options.port}, options.timeout, ec);
    if (!stream) {
        error = ec == std::errc::timed_out ? kErrTimeout : kErrCannotConnect;
        return nullptr;
    }
    std::unique_ptr<Connection> connection(new Connection(std::move(*stream)));
    connection->m_timeout = options.timeout;

    // The helpers below expect the lock. It is declared after the connection, so on a failed login
    // it is released first; the connection's destructor calls Quit, which locks the same
    // non-recursive mutex and would otherwise deadlock.
    std::lock_guard lock(connection->m_lock);
    Reply reply;
    if ((error = connection->ReadReply(reply)) != kOk)
        return nullptr;
    if (reply.code / 100 != 2) {
        error = kErrExtended;
        return nullptr;
    }
    if ((error = connection->Command("USER " + options.user, reply)) != kOk)
        return nullptr;
    // A server that answers USER with 230 needs no password, and PASS is skipped. If PASS is
    // itself answered with 332, the check below refuses the login, since no account command is
    // sent.
    if (reply.code == 331 || reply.code == 332) {
        if ((error = connection->Command("PASS " + options.password, reply)) != kOk)
            return nullptr;
    }
    if (reply.code / 100 != 2) {
        error = kErrExtended;
        return nullptr;
    }
    return connection;
}

TransferMode Connection::Mode() const
{
    std::lock_guard lock(m_lock);
    return m_mode;
}

void Connection::SetMode(TransferMode mode)
{
    // Waits for a running transfer to end, so the mode cannot change between the TYPE command and
    // the last converted block.
    std::lock_guard lock(m_lock);
    m_mode = mode;
}

std::chrono::milliseconds Connection::Timeout() const
{
    std::lock_guard lock(m_lock);
    return m_timeout;
}

void Connection::SetTimeout(std::chrono::milliseconds timeout)
{
    std::lock_guard lock(m_lock);
    m_timeout = timeout;
}

Reply Connection::LastReply() const
{
    std::lock_guard lock(m_lock);
    return m_last;
}

int Connection::ReadReply(Reply& reply)
{
    if (m_broken)
        return kErrConnectionAborted;
    ReplyParser parser;
    // One deadline covers the whole reply, so a server sending a line now and then cannot stretch
    // the wait.
    const auto deadline = std::chrono::steady_clock::now() + m_timeout;
    for (;;) {
        const auto eol = m_pending.find('\n');
        if (eol != std::string::npos) {
            std::string_view line(m_pending.data(), eol);
            if (!line.empty() && line.back() == '\r')
                line.remove_suffix(1);
            const auto status = parser.FeedLine(line);
            // Only the line just used is removed. If "150 ..." and "226 ..." arrive together, the
            // second stays buffered for FinishTransfer's own ReadReply.
            m_pending.erase(0, eol + 1);
            if (status == ReplyParser::Status::Malformed) {
                m_broken = true;
                return kErrBadReply;
            }
            if (status == ReplyParser::Status::Done) {
                reply = parser.Result();
                m_last = reply;
                return kOk;
            }
            continue;
        }
        // Without a line end the buffer may not keep growing. It holds at most 4096 bytes before a
        // receive of up to 2048, so it stays within 6144.
        if (m_pending.size() > ReplyParser::kMaxLineLength) {
            m_broken = true;
            return kErrBadReply;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            // After a time-out the reply may still arrive and would be taken as the answer to the
            // next command, so the connection is given up.
            m_broken = true;
            return kErrTimeout;
        }
        std::uint8_t buffer[2048];
        std::size_t received = 0;
        std::error_code ec;
        const auto status = m_control.Receive(
            buffer, received, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now), ec);
        if (status != net::IoStatus::Ok) {
            m_broken = true;
            return IoError(status);
        }
        m_pending.append(reinterpret_cast<const char*>(buffer), received);
    }
}

int Connection::Command(const std::string& line, Reply& reply)
{
    if (m_broken)
        return kErrConnectionAborted;
    std::error_code ec;
    if (!m_control.SendAll(line + "\r\n", m_timeout, ec)) {
        // Part of the line may already have gone out, so nothing more can be sent without running
        // into it.
        m_broken = true;
        return kErrConnectionAborted;
    }
    return ReadReply(reply);
}

int Connection::ChangeDir(const std::string& folder)
{
    std::lock_guard lock(m_lock);
    if (folder.empty() || !SafeArgument(folder))
        return kErrInvalidParameter;
    Reply reply;
    if (int error = Command("CWD " + folder, reply); error != kOk)
        return error;
    return reply.code / 100 == 2 ? kOk : kErrExtended;
}

int Connection::CurrentDir(std::string& folder)
{
    std::lock_guard lock(m_lock);
    Reply reply;
    if (int error = Command("PWD", reply); error != kOk)
        return error;
    if (reply.code != 257)
        return kErrExtended;
    auto parsed = ParseDirectoryReply(reply.text);
    if (!parsed)
        return kErrBadReply;
    // The caller's string is changed only here, after every check has passed.
    folder = std::move(*parsed);
    return kOk;
}

int Connection::SetType()
{
    Reply reply;
    // Sent before every transfer, since SetMode only changes the local value and tells the server
    // nothing.
    if (int error = Command(m_mode == TransferMode::Ascii ? "TYPE A" : "TYPE I", reply); error != kOk)
        return error;
    return reply.code / 100 == 2 ? kOk : kErrExtended;
}

int Connection::OpenDataListener(net::TcpListener& listener)
{
    // Listen on the address the server already reaches us at.
    const net::Endpoint local{m_control.LocalEndpoint().address, 0};
    std::error_code ec;
    // Listening has to start before PORT is sent, because the server may connect as soon as it
    // knows the port. Port 0 lets the system choose one, which is then read back from the
    // listener.
    auto opened = net::TcpListener::Listen(local, 1, ec);
    if (!opened)
        return kErrCannotConnect;
    listener = std::move(*opened);
    const net::Endpoint bound = listener.LocalEndpoint();
    char port[64];
    std::snprintf(port, sizeof port, "PORT %u,%u,%u,%u,%u,%u", (bound.address >> 24) & 0xFFu,
                  (bound.address >> 16) & 0xFFu, (bound.address >> 8) & 0xFFu, bound.address & 0xFFu,
                  (bound.port >> 8) & 0xFFu, bound.port & 0xFFu);
    Reply reply;
    if (int error = Command(port, reply); error != kOk)
        return error;
    return reply.code / 100 == 2 ? kOk : kErrExtended;
}

int Connection::BeginTransfer(const std::string& command, net::TcpStream& data, int& acceptError)
{
    if (int error = SetType(); error != kOk)
        return error;
    net::TcpListener listener;
    if (int error = OpenDataListener(listener); error != kOk)
        return error;
    Reply reply;
    if (int error = Command(command, reply); error != kOk)
        return error;
    // Any other reply is already the server's final answer. Returning an error here keeps the
    // callers from FinishTransfer, which would wait for a reply that is not coming.
    if (reply.code / 100 != 1)
        return kErrExtended;
    // A failed accept still returns kOk, with the failure in acceptError, because the server has
    // begun the transfer and its closing reply must be read.
    acceptError = AcceptData(listener, data);
    return kOk;
}

int Connection::AcceptData(net::TcpListener& listener, net::TcpStream& data)
{
    // Fixed before the loop, so connections from other addresses that are turned away do not
    // extend the wait.
    const auto deadline = std::chrono::steady_clock::now() + m_timeout;
    for (;;) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            return kErrTimeout;
        net::IoStatus status = net::IoStatus::Error;
        std::error_code ec;
        auto stream =
            listener.Accept(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now), status, ec);
        if (!stream)
            return status == net::IoStatus::TimedOut ? kErrTimeout : kErrCannotConnect;
        // Anyone else on the network could otherwise feed us a file.
        if (stream->PeerEndpoint().address != m_peerAddress)
            continue; // the stream closes here
        data = std::move(*stream);
        return kOk;
    }
}

int Connection::FinishTransfer(int transferError)
{
    // The server always ends a transfer with a reply; read it even after a
    // failure so the control connection stays in step.
    Reply reply;
    const int error = ReadReply(reply);
    // A local failure is reported ahead of the server's reply, since it is the cause and the reply
    // often only its result.
    if (transferError != kOk)
        return transferError;
    if (error != kOk)
        return error;
    return reply.code / 100 == 2 ? kOk : kErrExtended;
}

int Connection::PutFile(const std::string& localPath, const std::string& remotePath)
{
    std::lock_guard lock(m_lock);
    if (remotePath.empty() || !SafeArgument(remotePath))
        return kErrInvalidParameter;
    // Opened before any command is sent, so a missing local file costs no exchange with the
    // server.
    FdGuard file(::open(localPath.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.Get() < 0)
        return kErrFileNotFound;

    net::TcpStream data;
    int transferError = kOk;
    if (int error = BeginTransfer("STOR " + remotePath, data, transferError); error != kOk)
        return error;
    if (transferError == kOk) {
        AsciiEncoder encoder;
        std::vector<std::uint8_t> block(65536);
        // Reused for each block. In the worst case, a block of nothing but LF, it grows to twice
        // the block size.
        std::vector<std::uint8_t> encoded;
        for (;;) {
            const ssize_t n = ::read(file.Get(), block.data(), block.size());
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                transferError = kErrFileNotFound;
                break;
            }
            if (n == 0)
                break;
            std::span<const std::uint8_t> out(block.data(), static_cast<std::size_t>(n));
            if (m_mode == TransferMode::Ascii) {
                encoded.clear();
                encoder.Encode(block.data(), static_cast<std::size_t>(n), encoded);
                out = encoded;
            }
            std::error_code ec;
            if (!data.SendAll(out, m_timeout, ec)) {
                transferError = ec == std::errc::timed_out ? kErrTimeout : kErrConnectionAborted;
                break;
            }
        }
        // The end of the data connection is what marks the end of the file. It must come before
        // FinishTransfer, because the server sends its closing reply only after seeing it.
        data.ShutdownWrite();
        data.Close();
    }
    return FinishTransfer(transferError);
}

int Connection::GetFile(const std::string& remotePath, const std::string& localPath, std::uint64_t maxBytes)
{
    std::lock_guard lock(m_lock);
    if (remotePath.empty() || !SafeArgument(remotePath) || localPath.empty())
        return kErrInvalidParameter;
    // Received into a temporary file beside the target, which is replaced
    // only when the whole file has arrived.
    std::string temporary = localPath + ".XXXXXX";
    // mkstemp fills in the X characters in place, so the name is final only after this call.
    // Staying in the target's folder lets the later rename replace the file in one step.
    FdGuard file(::mkstemp(temporary.data()));
    if (file.Get() < 0)
        return kErrAccessDenied;
    // Removes the temporary file on every early return. It copies the path, so it has to be
    // created after mkstemp has completed the name.
    struct Unlinker {
        std::string path;
        bool keep = false;
        ~Unlinker()
        {
            if (!keep)
                ::unlink(path.c_str());
        }
    } unlinker{temporary};

    net::TcpStream data;
    int transferError = kOk;
    if (int error = BeginTransfer("RETR " + remotePath, data, transferError); error != kOk)
        return error;
    if (transferError == kOk) {
        AsciiDecoder decoder;
        std::vector<std::uint8_t> block(65536);
        std::vector<std::uint8_t> decoded;
        // Never exceeds maxBytes, so maxBytes - written cannot wrap below zero. With a limit of
        // 100 and 90 written, a block of 20 fails against the remaining 10 before any of it is
        // stored.
        std::uint64_t written = 0;
        for (;;) {
            std::size_t received = 0;
            std::error_code ec;
            const auto status = data.Receive(block, received, m_timeout, ec);
            if (status == net::IoStatus::Closed)
                break;
            if (status != net::IoStatus::Ok) {
                transferError = IoError(status);
                break;
            }
            decoded.clear();
            if (m_mode == TransferMode::Ascii)
                decoder.Decode(block.data(), received, decoded);
            else
                decoded.assign(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(received));
            // A server that never ends the file must not fill the disk.
            if (decoded.size() > maxBytes - written) {
                transferError = kErrFileTooLarge;
                break;
            }
            written += decoded.size();
            if (!WriteAll(file.Get(), decoded.data(), decoded.size())) {
                transferError = kErrAccessDenied;
                break;
            }
        }
        // The decoder may still hold a final CR, which counts towards the limit like other bytes.
        if (transferError == kOk && m_mode == TransferMode::Ascii) {
            decoded.clear();
            decoder.Finish(decoded);
            if (decoded.size() > maxBytes - written)
                transferError = kErrFileTooLarge;
            else if (!WriteAll(file.Get(), decoded.data(), decoded.size()))
                transferError = kErrAccessDenied;
        }
        // Closed before the reply is read, so that after a failure a server still sending notices
        // and ends the transfer instead of waiting for us to read.
        data.Close();
    }
    const int error = FinishTransfer(transferError);
    if (error != kOk)
        return error;
    // close can report a write error that had not shown up earlier, so it is checked before the
    // target is replaced. Release comes first so the guard does not close the same number again.
    if (::close(file.Release()) != 0)
        return kErrAccessDenied;
    if (::rename(temporary.c_str(), localPath.c_str()) != 0)
        return kErrAccessDenied;
    unlinker.keep = true;
    return kOk;
}

void Connection::Quit()
{
    std::lock_guard lock(m_lock);
    if (!m_control.IsOpen())
        return;
    if (!m_broken) {
        // A short, bounded goodbye; the answer does not matter.
        const auto saved = m_timeout;
        // Both sending QUIT and reading its reply use m_timeout, so lowering it to at most two
        // seconds keeps the destructor from waiting the default five minutes on a silent server.
        m_timeout = std::min(m_timeout, std::chrono::milliseconds(2000));
        Reply reply;
        Command("QUIT", reply);
        m_timeout = saved;
    }
    m_control.Close();
    // Later commands then fail with kErrConnectionAborted without touching the closed stream.
    m_broken = true;
}

} // namespace k71q::ftp
