#pragma once
// SNMPv1 manager sessions in place of SnmpMgrOpen / SnmpMgrRequest /
// SnmpMgrClose. Each session owns an unconnected UDP socket. A request gets a
// fresh request id, kept by its retries; the time-out doubles with every
// retry. Only a Response from the agent's address and port carrying that id
// ends the wait; any other datagram is dropped and counted, and the wait goes
// on to the same deadline.
//
// A session may be used from several threads (requests on one session are
// serialised); sessions share no state. The community is never logged.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/net/Socket.h"
#include "platform/snmp/Message.h"

namespace k71q::snmp {

// Last-error codes of an unanswered request, from the replaced management
// API's range (the callers report 40 as a time-out and the rest as "SNMP error").
enum MgmtError : int {
    kErrNone = 0,
    kErrTimeout = 40,        // no matching Response after every retry
    kErrSocket = 41,         // socket could not be created, bound or used (send/receive failed)
    kErrTrapInit = 42,       // the trap port could not be opened
    kErrTrapDupInit = 43,    // reserved: a second trap listener in the same role
    kErrNoTraps = 44,        // reserved: no trap waiting
    kErrAgain = 45,          // reserved: try again
    kErrInvalidPduType = 46, // request type other than GET, GETNEXT or SET
    kErrInvalidSession = 47, // session closed, agent address unresolvable or port 0
    kErrInvalidBuffer = 48,  // request could not be encoded within kMaxMessageSize
};

const char* MgmtErrorText(int code) noexcept;

struct SessionConfig {
    std::string address;   // dotted IPv4 or a host name
    std::string community; // secret: never logged
    std::chrono::milliseconds timeout{10000};
    int retries = 2;       // sends after the first one (negative counts as 0)
    // Agent port; nullopt = the "snmp" entry of the process port map.
    std::optional<std::uint16_t> port;
};

struct RequestResult {
    bool answered = false;   // a matching Response arrived
    std::int32_t errorStatus = 0;
    std::int32_t errorIndex = 0;
    VarBindList bindings;    // the Response's bindings
    int lastError = kErrNone; // when !answered: a MgmtError code
};

struct SessionCounters {
    std::uint64_t requests = 0;
    std::uint64_t sends = 0;    // datagrams sent, retries included
    std::uint64_t answered = 0;
    std::uint64_t dropped = 0;  // datagrams received and ignored
    std::uint64_t timeouts = 0;
};

class Session {
public:
    // Resolves the address and opens the socket. nullptr on failure with
    // lastError set (kErrInvalidSession or kErrSocket) and error (if given) a reason.
    static std::unique_ptr<Session> Open(const SessionConfig& config, int& lastError, std::string* error = nullptr);
    // The same on a socket that an earlier session gave back (TakeQuietSocket):
    // a new session with its own settings and request ids, without the cost
    // of a new socket. A closed socket is replaced by a new one.
    static std::unique_ptr<Session> Open(const SessionConfig& config, net::UdpSocket socket, int& lastError,
                                         std::string* error = nullptr);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // One GET, GETNEXT or SET of the given bindings (values are sent as given;
    // GET/GETNEXT callers normally pass Null values).
    RequestResult Request(PduType type, const VarBindList& bindings);
    // The same, asking keepWaiting about every half second while no answer
    // has come; false gives the request up at once as a time-out.
    RequestResult Request(PduType type, const VarBindList& bindings, const std::function<bool()>& keepWaiting);
    // Makes further requests fail with kErrInvalidSession.
    void Close();
    // Hands the socket over for the next session and closes this one, but only
    // when no datagram can still be on its way to it: every request was
    // answered on its first send and nothing else arrived. Otherwise the
    // socket stays and closes with the session; the result is then closed.
    net::UdpSocket TakeQuietSocket();

    net::Endpoint Agent() const noexcept { return m_agent; }
    net::Endpoint LocalEndpoint() const;
    SessionCounters Counters() const noexcept;

private:
    Session(const SessionConfig& config, net::Endpoint agent, net::UdpSocket socket);
    std::int32_t NextRequestId();

    mutable std::mutex m_mutex; // serialises requests and guards the socket
    std::string m_community;
    std::chrono::milliseconds m_timeout;
    int m_retries;
    net::Endpoint m_agent;
    net::UdpSocket m_socket;
    std::uint32_t m_nextId;

    std::atomic<std::uint64_t> m_requests{0};
    std::atomic<std::uint64_t> m_sends{0};
    std::atomic<std::uint64_t> m_answered{0};
    std::atomic<std::uint64_t> m_dropped{0};
    std::atomic<std::uint64_t> m_timeouts{0};
};

} // namespace k71q::snmp
