#pragma once
// A small FTP client for what the maintenance libraries need: login, TYPE A/I,
// CWD, PWD, active-mode (PORT) STOR and RETR, QUIT. Mode and time-out belong
// to each connection. A data connection is taken only from the control
// connection's peer address; any other caller is hung up on.

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/net/Socket.h"

namespace k71q::ftp {

enum class TransferMode : int { Ascii = 1, Binary = 2 };

// Failure codes, the Win32/WinInet numbers the callers log.
enum FtpError : int {
    kOk = 0,
    kErrFileNotFound = 2,         // the local file cannot be read
    kErrAccessDenied = 5,         // the local file cannot be written
    kErrInvalidParameter = 87,    // a name with CR, LF or NUL, or an empty one
    kErrTimeout = 12002,
    kErrExtended = 12003,         // the server refused (an error reply)
    kErrNameNotResolved = 12007,
    kErrCannotConnect = 12029,
    kErrConnectionAborted = 12030, // the control or data connection was cut
    kErrBadReply = 12152,         // a reply we cannot read
    kErrFileTooLarge = 223,       // a download went past the caller's limit
};

// No bound on a download.
inline constexpr std::uint64_t kNoReceiveLimit = UINT64_MAX;

// The most bytes a download on this thread may bring while the guard lives.
// Obshell's FTPRecvFile, whose signature is fixed, takes its caller's limit
// from here. Guards nest; the innermost holds.
class ScopedReceiveLimit {
public:
    explicit ScopedReceiveLimit(std::uint64_t maxBytes);
    ~ScopedReceiveLimit();
    ScopedReceiveLimit(const ScopedReceiveLimit&) = delete;
    ScopedReceiveLimit& operator=(const ScopedReceiveLimit&) = delete;

private:
    std::uint64_t m_previous;
};
// This thread's limit; kNoReceiveLimit without a guard.
std::uint64_t ThreadReceiveLimit();

struct Reply {
    int code = 0;
    std::string text; // every line of the reply, joined with '\n'
};

// Reads one reply line by line (lines without CR LF). A multi-line reply
// starts with "ddd-" and ends with a line starting "ddd ".
class ReplyParser {
public:
    enum class Status { NeedMore, Done, Malformed };
    static constexpr std::size_t kMaxLines = 1000;
    static constexpr std::size_t kMaxLineLength = 4096;

    Status FeedLine(std::string_view line);
    const Reply& Result() const { return m_reply; }
    void Reset();

private:
    Reply m_reply;
    bool m_multi = false;
    std::size_t m_lines = 0;
};

// The folder named by a 257 reply: the first quoted text, "" inside it
// standing for one quote. nullopt when there is none.
std::optional<std::string> ParseDirectoryReply(std::string_view text);

// Converts local text to the network's CR LF form and back, keeping the state
// of a CR that ends one block.
class AsciiEncoder {
public:
    void Encode(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& out);

private:
    bool m_lastWasCr = false;
};
class AsciiDecoder {
public:
    void Decode(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& out);
    void Finish(std::vector<std::uint8_t>& out);

private:
    bool m_pendingCr = false;
};

struct ConnectOptions {
    std::string host;
    std::uint16_t port = 21;
    std::string user;
    std::string password; // used for PASS only, never kept or shown
    std::chrono::milliseconds timeout{300000};
};

class Connection {
public:
    // Connects and logs in; nullptr with error set on failure.
    static std::unique_ptr<Connection> Open(const ConnectOptions& options, int& error);
    ~Connection(); // QUIT, then close
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    TransferMode Mode() const;
    void SetMode(TransferMode mode);
    std::chrono::milliseconds Timeout() const;
    void SetTimeout(std::chrono::milliseconds timeout);

    // kOk or a failure code.
    int ChangeDir(const std::string& folder);
    int CurrentDir(std::string& folder);
    int PutFile(const std::string& localPath, const std::string& remotePath);
    // The local file is replaced only when the whole file arrived. More than
    // maxBytes (after ASCII conversion) fails with kErrFileTooLarge.
    int GetFile(const std::string& remotePath, const std::string& localPath,
                std::uint64_t maxBytes = kNoReceiveLimit);
    void Quit();

    // The last reply the server gave (for traces).
    Reply LastReply() const;

private:
    explicit Connection(net::TcpStream control);
    int ReadReply(Reply& reply);
    int Command(const std::string& line, Reply& reply);
    int SetType();
    int OpenDataListener(net::TcpListener& listener);
    int AcceptData(net::TcpListener& listener, net::TcpStream& data);
    // Type, data port and the transfer command; kOk once the server answered
    // 1xx, with the data connection's own result in acceptError (the final
    // reply still has to be read then).
    int BeginTransfer(const std::string& command, net::TcpStream& data, int& acceptError);
    int FinishTransfer(int transferError);

    mutable std::mutex m_lock; // one command at a time on the control connection
    net::TcpStream m_control;
    std::uint32_t m_peerAddress = 0;
    std::string m_pending; // received control bytes not yet read as lines
    TransferMode m_mode = TransferMode::Binary;
    std::chrono::milliseconds m_timeout{300000};
    Reply m_last;
    bool m_broken = false; // the control connection is unusable
};

} // namespace k71q::ftp
