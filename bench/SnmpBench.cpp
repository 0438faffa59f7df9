// Our SNMP session against net-snmp's command-line tools, on the same agent in
// the same run: a GETNEXT walk of a subtree and a GET of 40 bindings. Prints
// ratios; absolute times depend on the machine and mean little alone.
//
// usage: snmp_bench --port PORT [--community TEXT] [--subtree OID] [--repeat N]
//        snmp_bench --self-agent COUNT [...]   (serve COUNT objects from an agent built on our codec)

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchStats.h"
#include "platform/net/Socket.h"
#include "platform/snmp/Ber.h"
#include "platform/snmp/Session.h"
#include "platform/snmp/tests/ChildProcess.h"

using namespace k71q;
using namespace k71q::snmp;
using k71q::bench::Clock;
using k71q::bench::Median;
using k71q::bench::Seconds;

namespace {

// A minimal GET/GETNEXT agent on our codec, for runs without the simulator.
class SelfAgent {
public:
    // Once constructed, the agent is bound and Port() is valid, so a client may send at once; a
    // datagram that arrives before the thread runs waits in the socket.
    SelfAgent(const Oid& subtree, int count, const std::string& community) : m_community(community)
    {
        // Ascending i gives ascending names, so the table is sorted as built.
        m_objects.resize(static_cast<std::size_t>(count));
        // Object i is named subtree.1.i.0 and holds the integer i, so the third is subtree.1.3.0
        // with value 3.
        for (int i = 1; i <= count; ++i) {
            VarBind& vb = m_objects[static_cast<std::size_t>(i - 1)];
            vb.name = Append(subtree, {1, static_cast<std::uint32_t>(i), 0});
            vb.value = Integer{i};
        }
        std::error_code ec;
        // Port 0 lets the system pick a free port, which main then reads through Port().
        m_socket = *net::UdpSocket::Bind({net::kLoopbackAddress, 0}, ec);
        // Started last, when the table and socket are complete. The thread reads both without a
        // lock, which works because neither is replaced afterwards.
        m_thread = std::thread([this] { Run(); });
    }
    ~SelfAgent()
    {
        // Wakes the thread out of its receive, which makes Run return. Without it the join would
        // wait for the receive to end by itself.
        m_wake.Signal();
        // Must finish before the members are destroyed, since Run uses the socket, table and
        // wake-up.
        m_thread.join();
    }
    std::uint16_t Port() const { return m_socket.LocalEndpoint().port; }

private:
    // Answers one datagram at a time, turning the decoded request into its own response.
    void Run()
    {
        std::vector<std::uint8_t> buffer(kMaxMessageSize);
        for (;;) {
            std::error_code ec;
            const auto dg = m_socket.ReceiveFrom(buffer, std::chrono::hours(1), ec, m_wake.Fd());
            // Whatever ends the wait other than a datagram, such as the destructor's signal, ends
            // the agent.
            if (dg.status != net::IoStatus::Ok)
                return;
            DecodeResult r = DecodeMessage(std::span<const std::uint8_t>(buffer.data(), dg.size));
            // Undecodable messages, traps and foreign communities get no answer, so a client with
            // the wrong community sees a time-out.
            if (!r.ok() || r.message.IsTrap() || r.message.community != m_community)
                continue;
            // A reference into r.message: the request's other fields, such as its id, stay in
            // place for the reply.
            Pdu& pdu = std::get<Pdu>(r.message.pdu);
            // Kept because the next line overwrites the type, and the lookup still depends on it.
            const PduType type = pdu.type;
            pdu.type = PduType::Response;
            for (std::size_t i = 0; i < pdu.bindings.size() && pdu.errorStatus == 0; ++i) {
                VarBind& vb = pdu.bindings[i];
                // Finds the first object whose name is not below the requested one. This relies on
                // the table being sorted.
                auto it = std::lower_bound(m_objects.begin(), m_objects.end(), vb.name,
                                           [](const VarBind& o, const Oid& n) { return o.name < n; });
                // GETNEXT wants the name strictly after the one asked for. Asking for
                // subtree.1.1.0 hits it exactly and steps on to subtree.1.2.0; asking for the
                // subtree itself already lands on subtree.1.1.0.
                if (type == PduType::GetNext && it != m_objects.end() && it->name == vb.name)
                    ++it;
                // GETNEXT fails past the last object, and GET fails unless the name matches
                // exactly.
                if (it == m_objects.end() || (type == PduType::Get && it->name != vb.name)) {
                    pdu.errorStatus = kNoSuchName;
                    // Error indexes count from 1, so a failure in the first binding reports 1.
                    pdu.errorIndex = static_cast<std::int32_t>(i + 1);
                } else {
                    // Copies the name as well as the value, which is how a GETNEXT caller learns
                    // where it has got to.
                    vb = *it;
                }
            }
            // An SNMPv1 error reply carries the request's bindings unchanged, but earlier ones may
            // already be overwritten. The buffer still holds the request, so it is decoded again.
            if (pdu.errorStatus != 0)
                pdu.bindings = std::get<Pdu>(DecodeMessage(std::span<const std::uint8_t>(buffer.data(), dg.size))
                                                 .message.pdu)
                                   .bindings;
            m_socket.SendTo(EncodeMessage(r.message), dg.from, ec);
        }
    }

    std::string m_community;
    std::vector<VarBind> m_objects;
    net::UdpSocket m_socket;
    net::Wakeup m_wake;
    std::thread m_thread;
};

// When ok is false, names holds what was collected before the walk broke off.
struct WalkResult {
    std::vector<Oid> names;
    bool ok = true;
};

// Sends one GETNEXT per object, each asking from the name last returned, plus a final one that
// finds the end. A subtree of 100 objects takes 101 requests.
WalkResult OurWalk(Session& session, const Oid& subtree)
{
    WalkResult out;
    Oid next = subtree;
    for (;;) {
        const RequestResult r = session.Request(PduType::GetNext, {{next, Null{}}});
        if (!r.answered) {
            out.ok = false;
            return out;
        }
        // The normal ends of a walk: the agent has nothing further, or its next name lies outside
        // the subtree. Tested before the errors below, since kNoSuchName is also a nonzero status.
        if (r.errorStatus == kNoSuchName || r.bindings.size() != 1 || !IsPrefixOf(subtree, r.bindings[0].name))
            return out;
        // Names must strictly rise. An agent that repeated a name or went back could otherwise
        // keep this loop going forever.
        if (r.errorStatus != 0 || r.bindings[0].name <= next) {
            out.ok = false;
            return out;
        }
        next = r.bindings[0].name;
        out.names.push_back(next);
    }
}

// Returns the tool's exit code and replaces output with what it printed.
int RunTool(const std::vector<std::string>& argv, std::string& output)
{
    testing::ChildProcess child(argv);
    const int rc = child.Finish(std::chrono::minutes(5));
    output = std::move(child.output);
    return rc;
}

// Lines that carry an object (-On prints each name from its leading dot).
std::size_t CountLines(const std::string& text)
{
    std::size_t count = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        // pos is at the start of a line here, so a dot later in a line is not counted, nor is a
        // continuation line of a long value that starts otherwise.
        if (text[pos] == '.')
            ++count;
        const std::size_t nl = text.find('\n', pos);
        // The last line may lack a newline; it has been counted by now.
        if (nl == std::string::npos)
            break;
        pos = nl + 1;
    }
    return count;
}

} // namespace

int main(int argc, char** argv)
{
    int port = 0;
    int selfAgent = 0;
    int repeat = 5;
    std::string community = "kestra";
    std::string subtreeText = "1.3.6.1.4.1";
    // Options are read in pairs of name and value, so a last word without a partner is not looked
    // at.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string arg = argv[i];
        const std::string value = argv[i + 1];
        if (arg == "--port")
            port = std::atoi(value.c_str());
        else if (arg == "--self-agent")
            selfAgent = std::atoi(value.c_str());
        else if (arg == "--community")
            community = value;
        else if (arg == "--subtree")
            subtreeText = value;
        else if (arg == "--repeat")
            repeat = std::max(1, std::atoi(value.c_str()));
        else {
            std::fprintf(stderr, "unknown option %s\n", arg.c_str());
            return 2;
        }
    }
    const auto subtree = ParseOid(subtreeText);
    // Either a port or a self-agent count is required. The upper limit keeps the later cast to 16
    // bits from changing the port.
    if (!subtree || (port <= 0 && selfAgent <= 0) || port > 65535) {
        std::fprintf(stderr, "usage: snmp_bench (--port PORT | --self-agent COUNT) [--community TEXT] "
                             "[--subtree OID] [--repeat N]\n");
        return 2;
    }
    std::unique_ptr<SelfAgent> agent;
    if (selfAgent > 0) {
        // The agent serves its objects under the very subtree that is walked, with the same
        // community. Its port replaces any given by --port.
        agent = std::make_unique<SelfAgent>(*subtree, selfAgent, community);
        port = agent->Port();
        std::printf("agent: in-process responder on our codec, %d objects\n", selfAgent);
    } else {
        std::printf("agent: 127.0.0.1:%d\n", port);
    }
    const std::string target = "127.0.0.1:" + std::to_string(port);

    SessionConfig config;
    config.address = "127.0.0.1";
    config.port = static_cast<std::uint16_t>(port);
    config.community = community;
    // Five seconds and one retry match the -t 5 and -r 1 passed to the tools, so both sides wait
    // alike.
    config.timeout = std::chrono::seconds(5);
    config.retries = 1;
    int lastError = 0;
    auto session = Session::Open(config, lastError);
    if (!session) {
        std::fprintf(stderr, "cannot open session: %s\n", MgmtErrorText(lastError));
        return 1;
    }

    // --- walk ---
    std::vector<double> ours, theirs;
    WalkResult walk;
    std::size_t toolLines = 0;
    // Our walk and snmpwalk alternate, so a slow spell of the machine tends to affect both
    // medians.
    for (int i = 0; i < repeat; ++i) {
        auto t0 = Clock::now();
        // Each round overwrites walk; the last one supplies the object count and the names for the
        // GET below.
        walk = OurWalk(*session, *subtree);
        ours.push_back(Seconds(Clock::now() - t0));
        if (!walk.ok) {
            std::fprintf(stderr, "our walk failed\n");
            return 1;
        }
        std::string out;
        t0 = Clock::now();
        // -On is needed by CountLines, which recognises an object by its leading dot.
        const int rc = RunTool({"snmpwalk", "-v1", "-c", community, "-r", "1", "-t", "5", "-On", "-Oq", target,
                                subtreeText},
                               out);
        theirs.push_back(Seconds(Clock::now() - t0));
        if (rc != 0) {
            std::fprintf(stderr, "snmpwalk failed (%d): %s\n", rc, out.c_str());
            return 1;
        }
        toolLines = CountLines(out);
    }
    const double ourWalk = Median(ours);
    const double toolWalk = Median(theirs);
    std::printf("walk of %s: %zu objects (snmpwalk printed %zu)\n", subtreeText.c_str(), walk.names.size(),
                toolLines);
    std::printf("  our session: %.4f s   snmpwalk -v1: %.4f s   ratio ours/snmpwalk: %.3f\n", ourWalk, toolWalk,
                ourWalk / toolWalk);
    // With unequal counts the two times cover different amounts of work, which the ratio alone
    // would not show.
    if (walk.names.size() != toolLines)
        std::printf("  NOTE: object counts differ\n");

    // --- GET of 40 bindings ---
    if (walk.names.size() >= 40) {
        VarBindList get;
        std::vector<std::string> getArgs = {"snmpget", "-v1", "-c", community, "-r", "1", "-t", "5", "-On", target};
        // Both sides ask for the same first 40 names of the last walk.
        for (std::size_t i = 0; i < 40; ++i) {
            get.push_back({walk.names[i], Null{}});
            getArgs.push_back(FormatOid(walk.names[i]));
        }
        // 1000 round trips at the default repeat of 5, timed as one stretch and divided, which
        // gives a mean and not a median.
        const int rounds = 200 * repeat;
        auto t0 = Clock::now();
        for (int i = 0; i < rounds; ++i) {
            const RequestResult r = session->Request(PduType::Get, get);
            if (!r.answered || r.errorStatus != 0 || r.bindings.size() != 40) {
                std::fprintf(stderr, "GET of 40 failed\n");
                return 1;
            }
        }
        const double ourGet = Seconds(Clock::now() - t0) / rounds;
        std::vector<double> forty;
        for (int i = 0; i < repeat; ++i) {
            std::string out;
            t0 = Clock::now();
            // A run counts just when all 40 objects were printed; a partial answer would make
            // snmpget look faster.
            if (RunTool(getArgs, out) != 0 || CountLines(out) != 40) {
                std::fprintf(stderr, "snmpget failed: %s\n", out.c_str());
                return 1;
            }
            forty.push_back(Seconds(Clock::now() - t0));
        }
        const double toolForty = Median(forty);
        // snmpget's run includes starting a process; snmpwalk's time per object is its
        // steady-state round trip of one small request, printed for scale.
        std::printf("GET of 40 bindings: our round trip %.1f us (mean of %d)\n", ourGet * 1e6, rounds);
        std::printf("  snmpget of the same 40 OIDs: %.1f us per run (process start included); ratio ours/snmpget: %.4f\n",
                    toolForty * 1e6, ourGet / toolForty);
        if (!walk.names.empty())
            std::printf("  for scale: one GETNEXT round trip, ours %.1f us, snmpwalk %.1f us\n",
                        ourWalk / walk.names.size() * 1e6, toolWalk / walk.names.size() * 1e6);
    } else {
        std::printf("GET of 40 bindings: skipped, the subtree has fewer than 40 objects\n");
    }
    // Totals for the whole session, walks and GETs together. Time-outs or drops here mean that
    // waiting is mixed into our times.
    const SessionCounters c = session->Counters();
    std::printf("session: %llu requests, %llu sends, %llu dropped, %llu time-outs\n",
                static_cast<unsigned long long>(c.requests), static_cast<unsigned long long>(c.sends),
                static_cast<unsigned long long>(c.dropped), static_cast<unsigned long long>(c.timeouts));
    return 0;
}
