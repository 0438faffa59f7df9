/*
 * Parses and runs the control channel's text commands, and keeps the bounded request log they
 * report on. Execute splits a line into tokens, dispatches on the first one and works on the
 * agent's store, the fault table and the log through the shared ControlContext. The parsing
 * helpers throw CommandError on bad input, which Execute catches and turns into a single error
 * line. Traps and held answers leave through the callbacks in the context, so the code here opens
 * no sockets itself.
 */
#include "sim/Control.h"

#include <charconv>

#include "platform/snmp/Ber.h"
#include "sim/Scenario.h"

namespace k71q::sim {

namespace {

const char* PduName(snmp::PduType type)
{
    switch (type) {
    case snmp::PduType::Get: return "get";
    case snmp::PduType::GetNext: return "getnext";
    case snmp::PduType::Response: return "response";
    case snmp::PduType::Set: return "set";
    case snmp::PduType::TrapV1: return "trap";
    }
    return "other";
}

// Accepts the text only if the number uses all of it: "12" passes, while "12x", an empty string or
// a value too large for T fails. The output may already be written when "12x" is refused, so
// callers must not use it after a false result.
template <typename T>
bool ParseNumber(std::string_view text, T& out)
{
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return !text.empty() && ec == std::errc() && end == text.data() + text.size();
}

// Thrown to abandon a command from any depth. Execute catches it, so it doesn't reach the caller.
struct CommandError {
    std::string reason;
};

Oid NeedOid(const std::string& text)
{
    std::string error;
    auto oid = ParseOid(text, &error);
    if (!oid)
        throw CommandError{error};
    return *oid;
}

Value NeedValue(const std::string& type, const std::string& text)
{
    std::string error;
    auto v = ParseTypedValue(type, text, error);
    if (!v)
        throw CommandError{error};
    return *v;
}

const char* kHelp =
    "ping\n"
    "count\n"
    "log\n"
    "clear-log\n"
    "get OID\n"
    "set OID TYPE VALUE [read-only|read-write]\n"
    "remove OID\n"
    "fault drop|garbage|wrongid|hold [prefix=OID] [count=N]\n"
    "fault delay MS [prefix=OID] [count=N]\n"
    "fault nosuchname|badvalue|generr INDEX [prefix=OID] [count=N]\n"
    "fault clear\n"
    "faults\n"
    "release\n"
    "trap [ADDRESS:]PORT ENTERPRISE GENERIC SPECIFIC TIMESTAMP [OID TYPE VALUE]... [community=TEXT] [agent=ADDRESS]\n"
    "quit\n";

} // namespace

// Drops the oldest entry once kMaxEntries is reached, while m_count goes on rising. After 100001
// requests without a clear, the log holds 100000 entries, the first with seq 2, and the count is
// 100001.
void RequestLog::Add(LoggedRequest entry)
{
    entry.seq = m_nextSeq++;
    ++m_count;
    if (m_entries.size() >= kMaxEntries)
        m_entries.pop_front();
    m_entries.push_back(std::move(entry));
}

// m_nextSeq is left alone, so sequence numbers keep rising across a clear and are not used twice.
void RequestLog::Clear()
{
    m_entries.clear();
    m_count = 0;
}

std::string RequestLog::Format(const LoggedRequest& e)
{
    std::string out = std::to_string(e.seq) + " " + std::to_string(e.timeMs) + " " + CommunityClassName(e.community) +
                      " " + PduName(e.type) + " id=" + std::to_string(e.requestId);
    for (const auto& oid : e.oids)
        out.append(" ").append(FormatOid(oid));
    return out;
}

std::string Controller::Execute(std::string_view line, bool& quit)
{
    std::vector<Token> t;
    std::string error;
    if (!Tokenize(line, t, error))
        return "error " + error + "\n";
    if (t.empty())
        return "error empty command\n";
    const std::string& cmd = t[0].text;
    std::string out;
    // Limits apply to the words after the command, hence the minus one. It can't wrap, because an
    // empty token list has already returned.
    auto args = [&](std::size_t min, std::size_t max) {
        if (t.size() - 1 < min || t.size() - 1 > max)
            throw CommandError{"wrong number of arguments for " + cmd};
    };
    try {
        if (cmd == "ping") {
            args(0, 0);
        } else if (cmd == "help") {
            out = kHelp;
        } else if (cmd == "quit") {
            quit = true;
        } else if (cmd == "count") {
            args(0, 0);
            out = std::to_string(m_ctx.log.Count()) + "\n";
        } else if (cmd == "log") {
            args(0, 0);
            for (const auto& e : m_ctx.log.Entries())
                out += RequestLog::Format(e) + "\n";
        } else if (cmd == "clear-log") {
            args(0, 0);
            m_ctx.log.Clear();
        } else if (cmd == "get") {
            args(1, 1);
            Oid oid = NeedOid(t[1].text);
            const Entry* e = m_ctx.agent.Mib().Find(oid);
            if (!e)
                throw CommandError{"no variable " + FormatOid(oid)};
            out = FormatOid(oid) + " " + FormatValue(e->value) + " " +
                  (e->access == Access::ReadOnly ? "read-only" : "read-write") + "\n";
        } else if (cmd == "set") {
            args(3, 4);
            Oid oid = NeedOid(t[1].text);
            Value v = NeedValue(t[2].text, t[3].text);
            // Without an access word, an existing variable keeps its access and a new one becomes
            // read-write.
            Entry* existing = m_ctx.agent.Mib().Find(oid);
            Access access = existing ? existing->access : Access::ReadWrite;
            if (t.size() == 5) {
                if (t[4].text == "read-only" || t[4].text == "ro")
                    access = Access::ReadOnly;
                else if (t[4].text == "read-write" || t[4].text == "rw")
                    access = Access::ReadWrite;
                else
                    throw CommandError{"unknown access \"" + t[4].text + "\""};
            }
            // Writes straight to the store, so read-only access, the type check and the SET hooks
            // don't apply here. This is how a test can change a variable that a manager may not.
            m_ctx.agent.Mib().Put(oid, Entry{std::move(v), access});
        } else if (cmd == "remove") {
            args(1, 1);
            out = std::to_string(m_ctx.agent.Mib().RemoveSubtree(NeedOid(t[1].text))) + "\n";
        } else if (cmd == "faults") {
            args(0, 0);
            for (const auto& f : m_ctx.faults.All())
                out += DescribeFault(f) + "\n";
        } else if (cmd == "fault") {
            if (t.size() < 2)
                throw CommandError{"fault needs a kind"};
            if (t[1].text == "clear") {
                args(1, 1);
                m_ctx.faults.Clear();
            } else {
                auto kind = ParseFaultKind(t[1].text);
                if (!kind)
                    throw CommandError{"unknown fault \"" + t[1].text + "\""};
                Fault f;
                f.kind = *kind;
                std::size_t i = 2;
                // Kinds with a number have it in the third token, so their options start one token
                // later. For "fault delay 500 count=2" the loop begins at token 3, for "fault drop
                // count=2" at token 2.
                if (TakesNumber(f.kind)) {
                    if (t.size() < 3 || !ParseNumber(std::string_view(t[2].text), f.arg) || f.arg < 0)
                        throw CommandError{"fault " + t[1].text + " needs a number"};
                    if (f.kind == FaultKind::Delay && f.arg > 600000)
                        throw CommandError{"delay above 600000 ms"};
                    i = 3;
                }
                for (; i < t.size(); ++i) {
                    const std::string& opt = t[i].text;
                    if (opt.rfind("prefix=", 0) == 0) {
                        f.prefix = NeedOid(opt.substr(7));
                    } else if (opt.rfind("count=", 0) == 0) {
                        if (!ParseNumber(std::string_view(opt).substr(6), f.remaining) || f.remaining < 1)
                            throw CommandError{"count needs a positive number"};
                    } else {
                        throw CommandError{"unknown fault option \"" + opt + "\""};
                    }
                }
                // Reached only after every option has parsed, so a bad one leaves the table
                // unchanged.
                m_ctx.faults.Add(f);
            }
        } else if (cmd == "release") {
            args(0, 0);
            out = std::to_string(m_ctx.releaseHeld ? m_ctx.releaseHeld() : 0) + "\n";
        } else if (cmd == "trap") {
            // Options may stand anywhere among the positional words, so these are gathered first
            // and counted afterwards. The pointers refer into t, which must not change while they
            // are in use.
            std::vector<const Token*> pos;
            std::string community = m_ctx.trapCommunity;
            snmp::IpAddress agentAddress{{127, 0, 0, 1}};
            for (std::size_t i = 1; i < t.size(); ++i) {
                const std::string& w = t[i].text;
                // A quoted word is never taken as an option, which lets a binding value that
                // begins with "community=" or "agent=" be sent as text.
                if (!t[i].quoted && w.rfind("community=", 0) == 0) {
                    community = w.substr(10);
                } else if (!t[i].quoted && w.rfind("agent=", 0) == 0) {
                    auto ip = net::ParseIpv4(w.substr(6));
                    if (!ip)
                        throw CommandError{"bad agent address \"" + w.substr(6) + "\""};
                    // Takes the address from its highest byte down: shifts of 24, 16, 8 and 0 fill
                    // octets 0 to 3.
                    for (int k = 0; k < 4; ++k)
                        agentAddress.octets[static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(*ip >> (24 - 8 * k));
                } else {
                    pos.push_back(&t[i]);
                }
            }
            // Five fixed words, then whole groups of three. Eight words carry one binding; seven
            // leave a remainder of 2 and are refused. The size test comes first because the
            // subtraction is unsigned.
            if (pos.size() < 5 || (pos.size() - 5) % 3 != 0)
                throw CommandError{"expected: trap [ADDRESS:]PORT ENTERPRISE GENERIC SPECIFIC TIMESTAMP [OID TYPE VALUE]..."};
            net::Endpoint to{net::kLoopbackAddress, 0};
            std::string_view dest = pos[0]->text;
            // A bare port keeps the loopback address set above. Otherwise the text before the last
            // colon is the address and dest shrinks to the port.
            if (auto colon = dest.rfind(':'); colon != std::string_view::npos) {
                auto ip = net::ParseIpv4(dest.substr(0, colon));
                if (!ip)
                    throw CommandError{"bad address \"" + std::string(dest.substr(0, colon)) + "\""};
                to.address = *ip;
                dest = dest.substr(colon + 1);
            }
            if (!ParseNumber(dest, to.port) || to.port == 0)
                throw CommandError{"bad port \"" + std::string(dest) + "\""};
            snmp::TrapPdu trap;
            trap.enterprise = NeedOid(pos[1]->text);
            trap.agentAddress = agentAddress;
            if (!ParseNumber(std::string_view(pos[2]->text), trap.genericTrap) || trap.genericTrap < 0 ||
                trap.genericTrap > 6)
                throw CommandError{"generic trap must be 0 to 6"};
            if (!ParseNumber(std::string_view(pos[3]->text), trap.specificTrap))
                throw CommandError{"bad specific trap \"" + pos[3]->text + "\""};
            if (!ParseNumber(std::string_view(pos[4]->text), trap.timeStamp))
                throw CommandError{"bad time stamp \"" + pos[4]->text + "\""};
            // The count check above guarantees that i + 1 and i + 2 exist. A bad OID or value
            // throws here, before anything is sent.
            for (std::size_t i = 5; i < pos.size(); i += 3)
                trap.bindings.push_back({NeedOid(pos[i]->text), ToSnmp(NeedValue(pos[i + 1]->text, pos[i + 2]->text))});
            snmp::Message msg;
            msg.community = community;
            msg.pdu = std::move(trap);
            auto datagram = snmp::EncodeMessage(msg);
            if (datagram.size() > snmp::kMaxMessageSize)
                throw CommandError{"trap too large"};
            std::string why;
            // A context without a sendTrap callback reports a failure too, with an empty reason.
            if (!m_ctx.sendTrap || !m_ctx.sendTrap(to, datagram, why))
                throw CommandError{"trap not sent: " + why};
        } else {
            throw CommandError{"unknown command \"" + cmd + "\" (try help)"};
        }
    } catch (const CommandError& e) {
        // one line per response, whatever the reason quotes
        std::string reason = e.reason;
        // The cast matters where char is signed: bytes from 0x80 up would compare as negative and
        // be blanked as well, breaking UTF-8 text.
        for (char& c : reason)
            if (static_cast<unsigned char>(c) < 0x20)
                c = ' ';
        return "error " + reason + "\n";
    }
    // Output gathered so far is returned only on success; an error response carries the reason
    // alone.
    return out + "ok\n";
}

} // namespace k71q::sim
