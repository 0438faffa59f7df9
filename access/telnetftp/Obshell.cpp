// Obshell: the exported Telnet and FTP functions over their session tables.
#include <Obshell.h>

#include <cstring>
#include <string>

#include "access/telnetftp/ObshellInternal.h"
#include "SessionTable.h"
#include "TelnetSession.h"
#include "platform/ftp/FtpClient.h"
#include "platform/net/PortMap.h"

namespace k71q::obshell {
namespace {

// Built on first use, which the language makes thread-safe, so it does not depend on static
// initialisation order. Telnet and FTP have separate tables: a number is valid with its own family
// of functions.
SessionTable<TelnetSession>& TelnetTable()
{
    static SessionTable<TelnetSession> table;
    return table;
}

SessionTable<ftp::Connection>& FtpTable()
{
    static SessionTable<ftp::Connection> table;
    return table;
}

// Set by FTPRecvFile and read by ObshellThreadLastRecvError, per thread so that parallel downloads
// do not mix up their codes.
thread_local int t_lastRecvError = 0;

// Keeps exceptions from reaching C callers. The type of the failure value fixes the return type,
// so it must be one the lambda's result converts to.
template <typename F, typename R>
R Guard(F&& f, R failure) noexcept
{
    try {
        return f();
    } catch (...) {
        return failure;
    }
}

} // namespace
} // namespace k71q::obshell

using namespace k71q;
using namespace k71q::obshell;

extern "C" {

// Returns the table's session number, or -1 if the host is null, the connection fails or something
// throws. Failure is -1 here but 0 in the calls that use the number.
int TelnetConnect(const char* host)
{
    return Guard(
        [&]() -> int {
            if (host == nullptr)
                return -1;
            auto session = TelnetSession::Connect(host);
            if (!session)
                return -1;
            return TelnetTable().Add(std::move(session));
        },
        -1);
}

int TelnetSend(int session, const char* data, int length)
{
    return Guard(
        [&]() -> int {
            auto s = TelnetTable().Get(session);
            return s ? s->Send(data, length) : 0;
        },
        0);
}

int TelnetRecv(int session, char* buffer, int length)
{
    return Guard(
        [&]() -> int {
            auto s = TelnetTable().Get(session);
            return s ? s->Recv(buffer, length) : 0;
        },
        0);
}

// The session leaves the table before it is stopped, so a later call cannot find it half shut
// down. A second disconnect finds nothing and returns 0.
int TelnetDisconnect(int session)
{
    return Guard(
        [&]() -> int {
            auto s = TelnetTable().Remove(session);
            if (!s)
                return 0;
            s->Stop();
            return 1;
        },
        0);
}

int FTPConnect(const char* host, const char* user, const char* password, int timeoutMs)
{
    return Guard(
        [&]() -> int {
            if (host == nullptr)
                return -1;
            ftp::ConnectOptions options;
            options.host = host;
            options.port = net::PortFor(net::Service::Ftp);
            options.user = user != nullptr ? user : "";
            options.password = password != nullptr ? password : "";
            // Zero or a negative time-out selects 300000 ms, five minutes; a positive one is taken
            // as milliseconds.
            options.timeout = std::chrono::milliseconds(timeoutMs > 0 ? timeoutMs : 300000);
            int error = 0;
            std::shared_ptr<ftp::Connection> connection = ftp::Connection::Open(options, error);
            if (!connection)
                return -1;
            return FtpTable().Add(std::move(connection));
        },
        -1);
}

int FTPSetMode(int session, int mode)
{
    return Guard(
        [&]() -> int {
            auto c = FtpTable().Get(session);
            if (!c)
                return 0;
            // Other values leave the mode alone, so a call with 0 simply reads the current one.
            // The mode in force is returned in either case, and 0 means an unknown session.
            if (mode == 1 || mode == 2)
                c->SetMode(static_cast<ftp::TransferMode>(mode));
            return static_cast<int>(c->Mode());
        },
        0);
}

int FTPSetWorkingDir(int session, const char* folder)
{
    return Guard(
        [&]() -> int {
            auto c = FtpTable().Get(session);
            if (!c || folder == nullptr)
                return 0;
            return c->ChangeDir(folder) == ftp::kOk ? 1 : 0;
        },
        0);
}

// On entry length is the buffer's capacity. For the folder "/pub" a capacity of 4 fails and sets
// length to 5, which includes the terminator; a capacity of 5 succeeds and sets it to 4, which
// does not.
int FTPGetWorkingDir(int session, char* buffer, uint32_t* length)
{
    return Guard(
        [&]() -> int {
            auto c = FtpTable().Get(session);
            if (!c || buffer == nullptr || length == nullptr)
                return 0;
            std::string folder;
            if (c->CurrentDir(folder) != ftp::kOk)
                return 0;
            if (folder.size() + 1 > *length) {
                *length = static_cast<uint32_t>(folder.size() + 1);
                return 0;
            }
            std::memcpy(buffer, folder.c_str(), folder.size() + 1);
            *length = static_cast<uint32_t>(folder.size());
            return 1;
        },
        0);
}

// Returns the transfer's own code, unlike the neighbouring calls where 1 means success. Here 1 is
// what an unknown session or an exception gives.
int FTPSendFile(int session, const char* localPath, const char* remotePath)
{
    return Guard(
        [&]() -> int {
            auto c = FtpTable().Get(session);
            if (!c)
                return 1;
            if (localPath == nullptr || remotePath == nullptr)
                return ftp::kErrInvalidParameter;
            return c->PutFile(localPath, remotePath);
        },
        1);
}

int FTPRecvFile(int session, const char* remotePath, const char* localPath)
{
    return Guard(
        [&]() -> int {
            // Set before anything can fail, so an unknown session, a null path or an exception
            // does not leave the code of an earlier download behind.
            t_lastRecvError = ftp::kErrInvalidParameter;
            auto c = FtpTable().Get(session);
            if (!c || remotePath == nullptr || localPath == nullptr)
                return 0;
            // The caller bounds the download with a ScopedReceiveLimit.
            t_lastRecvError = c->GetFile(remotePath, localPath, ftp::ThreadReceiveLimit());
            return t_lastRecvError == ftp::kOk ? 1 : 0;
        },
        0);
}

// Has to be called on the thread that ran FTPRecvFile; on another thread it reports that thread's
// own last download.
int ObshellThreadLastRecvError(void)
{
    return t_lastRecvError;
}

int FTPDisconnect(int session)
{
    return Guard(
        [&]() -> int {
            auto c = FtpTable().Remove(session);
            if (!c)
                return 0;
            // Sent after the entry is gone from the table. Its outcome does not affect the return
            // value unless it throws, which gives 0 although the number is already invalid.
            c->Quit();
            return 1;
        },
        0);
}

int GetSessionParm(void)
{
    return 0;
}

int SetSessionParm(void)
{
    return 0;
}

} // extern "C"
