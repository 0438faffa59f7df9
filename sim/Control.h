#pragma once
// The control channel's commands: one text line in, response lines out, the
// last one "ok" or "error <reason>" (see sim/README.md).

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/net/Socket.h"
#include "platform/snmp/Message.h"
#include "sim/Agent.h"
#include "sim/Faults.h"

namespace k71q::sim {

struct LoggedRequest {
    std::uint64_t seq = 0;
    std::int64_t timeMs = 0;           // since the node started
    CommunityClass community = CommunityClass::Unknown;
    snmp::PduType type = snmp::PduType::Get;
    std::int32_t requestId = 0;
    std::vector<Oid> oids;
};

// Every request the agent received, oldest first, bounded.
class RequestLog {
public:
    static constexpr std::size_t kMaxEntries = 100000;
    void Add(LoggedRequest entry);
    void Clear();
    std::uint64_t Count() const { return m_count; }
    const std::deque<LoggedRequest>& Entries() const { return m_entries; }
    static std::string Format(const LoggedRequest& entry);

private:
    std::deque<LoggedRequest> m_entries;
    std::uint64_t m_count = 0;
    std::uint64_t m_nextSeq = 1;
};

struct ControlContext {
    Agent& agent;
    FaultTable& faults;
    RequestLog& log;
    // Sends an encoded trap message; false with a reason on failure.
    std::function<bool(const net::Endpoint& to, const std::vector<std::uint8_t>& datagram, std::string& error)> sendTrap;
    std::string trapCommunity; // used when the trap command names none
    // Sends every answer a hold fault kept; how many went.
    std::function<std::size_t()> releaseHeld = {};
};

class Controller {
public:
    explicit Controller(ControlContext context) : m_ctx(std::move(context)) {}
    // Runs one command line and returns the full response (each line ends in
    // '\n'). `quit` is set by the quit command.
    std::string Execute(std::string_view line, bool& quit);

private:
    ControlContext m_ctx;
};

} // namespace k71q::sim
