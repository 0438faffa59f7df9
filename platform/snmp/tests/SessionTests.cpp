/*
 * Runs Session and TrapListener against real UDP sockets on the loopback address. In the session
 * tests a ScriptedAgent thread receives requests, records them and sends what the test's script
 * returns, while the test compares the result of Request with the session's counters and the
 * agent's record. That record is shared between threads under a mutex and is written before the
 * script runs, so an answered request is in it by the time Request returns. The listener tests
 * send traps from snmptrap or a plain socket; the listener is bound first, so datagrams wait in
 * its socket until Wait reads them.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/net/Socket.h"
#include "platform/snmp/Ber.h"
#include "platform/snmp/Session.h"
#include "platform/snmp/TrapListener.h"
#include "platform/snmp/tests/ChildProcess.h"

using namespace k71q;
using namespace k71q::snmp;
using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

namespace {

// A scripted agent on an ephemeral loopback port: records every request and
// lets the test decide what goes back, from its own port or from a second one.
class ScriptedAgent {
public:
    // One decoded request and the address to which its replies go.
    struct Seen {
        std::int32_t requestId;
        net::Endpoint from;
        Message message;
    };
    // One datagram to send back. The delay runs before this reply and after the one ahead of it,
    // so the delays in a list add up.
    struct Reply {
        Bytes bytes;
        bool fromOtherPort = false;
        std::chrono::milliseconds delay{0};
    };
    using Script = std::function<std::vector<Reply>(const Seen&, std::size_t index)>;

    // Both sockets are bound before the thread starts, so Port() can be used at once and requests
    // queue until Run reads them. The script runs on the agent's thread, so what it captures by
    // reference must outlive the agent.
    explicit ScriptedAgent(Script script) : m_script(std::move(script))
    {
        std::error_code ec;
        m_socket = *net::UdpSocket::Bind({net::kLoopbackAddress, 0}, ec);
        m_other = *net::UdpSocket::Bind({net::kLoopbackAddress, 0}, ec);
        m_thread = std::thread([this] { Run(); });
    }
    // The signal ends Run both while it waits for a request and inside a reply's delay. The join
    // has to come before the members that Run uses are destroyed.
    ~ScriptedAgent()
    {
        m_wake.Signal();
        m_thread.join();
    }

    std::uint16_t Port() const { return m_socket.LocalEndpoint().port; }
    // Returns a copy, because the agent's thread may add to the record while the caller reads it.
    std::vector<Seen> Requests() const
    {
        std::lock_guard lock(m_mutex);
        return m_seen;
    }

    // Builds an answer the session can match: the copied request supplies the version, community
    // and request id, and the bindings are replaced as a whole. The request must hold a Pdu, which
    // Run ensures by skipping traps.
    static Message ResponseTo(const Seen& seen, VarBindList bindings, std::int32_t status = 0,
                              std::int32_t index = 0)
    {
        Message reply = seen.message;
        Pdu& pdu = std::get<Pdu>(reply.pdu);
        pdu.type = PduType::Response;
        pdu.errorStatus = status;
        pdu.errorIndex = index;
        pdu.bindings = std::move(bindings);
        return reply;
    }

private:
    // Handles one request at a time, so requests that arrive during a reply's delay wait in the
    // socket.
    void Run()
    {
        std::vector<std::uint8_t> buffer(kMaxMessageSize);
        for (;;) {
            std::error_code ec;
            // Any result but a datagram ends the thread: the wake-up, an error or 30 s without a
            // request.
            const auto dg = m_socket.ReceiveFrom(buffer, 30s, ec, m_wake.Fd());
            if (dg.status != net::IoStatus::Ok)
                return;
            DecodeResult r = DecodeMessage(std::span<const std::uint8_t>(buffer.data(), dg.size));
            // Skipped datagrams are not recorded and do not advance the index.
            if (!r.ok() || r.message.IsTrap())
                continue;
            // Initializers in braces are evaluated left to right, so the request id is read before
            // the message is moved away.
            Seen seen{std::get<Pdu>(r.message.pdu).requestId, dg.from, std::move(r.message)};
            std::size_t index;
            {
                // The index counts from 0 over all recorded requests, retries included. The lock
                // is released before the replies, so Requests() does not have to wait out a delay.
                std::lock_guard lock(m_mutex);
                m_seen.push_back(seen);
                index = m_seen.size() - 1;
            }
            for (const Reply& reply : m_script(seen, index)) {
                // A sleep that can be cut short: TimedOut means that the delay ran to its end, and
                // any other result ends the thread.
                if (reply.delay.count() > 0 &&
                    net::WaitReadable(m_wake.Fd(), reply.delay, -1, ec) != net::IoStatus::TimedOut)
                    return;
                (reply.fromOtherPort ? m_other : m_socket).SendTo(reply.bytes, seen.from, ec);
            }
        }
    }

    Script m_script;
    net::UdpSocket m_socket;
    net::UdpSocket m_other;
    net::Wakeup m_wake;
    // Guards m_seen.
    mutable std::mutex m_mutex;
    std::vector<Seen> m_seen;
    std::thread m_thread;
};

// The retries come on top of the first send, so 3 allows 4 sends. The port is set even when it is
// 0, which is not the same to Open as a port left unset.
SessionConfig Config(std::uint16_t port, std::chrono::milliseconds timeout, int retries)
{
    SessionConfig config;
    config.address = "127.0.0.1";
    config.community = "kestra";
    config.timeout = timeout;
    config.retries = retries;
    config.port = port;
    return config;
}

// Uses EXPECT because gtest's ASSERT macros need a function that returns void. A null session can
// therefore come back, and callers assert the pointer before they use it.
std::unique_ptr<Session> OpenOrFail(const SessionConfig& config)
{
    int lastError = -1;
    std::string error;
    auto session = Session::Open(config, lastError, &error);
    EXPECT_TRUE(session) << error;
    EXPECT_EQ(lastError, kErrNone);
    return session;
}

const Oid kSysName = {1, 3, 6, 1, 2, 1, 1, 5, 0};

} // namespace

TEST(SessionTest, ReturnsTheAgentsStatusIndexAndBindings)
{
    // The first request gets new values; the next gets kNoSuchName at index 2 with its bindings
    // unchanged. The script goes by the index, so a resend of the first request would be taken for
    // the second.
    ScriptedAgent agent([](const ScriptedAgent::Seen& seen, std::size_t index) {
        VarBindList answer = std::get<Pdu>(seen.message.pdu).bindings;
        if (index == 0) {
            answer[0].value = OctetString::FromText("LCS3");
            answer[1].value = Gauge32{7};
            return std::vector<ScriptedAgent::Reply>{{EncodeMessage(ScriptedAgent::ResponseTo(seen, answer))}};
        }
        return std::vector<ScriptedAgent::Reply>{
            {EncodeMessage(ScriptedAgent::ResponseTo(seen, answer, kNoSuchName, 2))}};
    });
    auto session = OpenOrFail(Config(agent.Port(), 2000ms, 1));
    ASSERT_TRUE(session);

    const VarBindList request = {{kSysName, Null{}}, {{1, 3, 6, 1, 4, 1, 9, 1}, Null{}}};
    RequestResult r = session->Request(PduType::Get, request);
    ASSERT_TRUE(r.answered) << r.lastError;
    EXPECT_EQ(r.errorStatus, kNoError);
    ASSERT_EQ(r.bindings.size(), 2u);
    EXPECT_EQ(r.bindings[0].value, Value(OctetString::FromText("LCS3")));
    EXPECT_EQ(r.bindings[1].value, Value(Gauge32{7}));

    // An error from the agent is still an answer: answered is true, and the error comes back in
    // errorStatus and errorIndex.
    r = session->Request(PduType::Set, {{kSysName, OctetString::FromText("x")}, {kSysName, Integer{1}}});
    ASSERT_TRUE(r.answered);
    EXPECT_EQ(r.errorStatus, kNoSuchName);
    EXPECT_EQ(r.errorIndex, 2);

    const auto seen = agent.Requests();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].message.community, "kestra");
    EXPECT_EQ(seen[0].message.Type(), PduType::Get);
    EXPECT_EQ(std::get<Pdu>(seen[0].message.pdu).bindings, request);
    EXPECT_EQ(seen[1].message.Type(), PduType::Set);
    // Different ids keep a late answer to one call from passing for the other's.
    EXPECT_NE(seen[0].requestId, seen[1].requestId);
    EXPECT_EQ(session->Counters().sends, 2u);
    EXPECT_EQ(session->Counters().dropped, 0u);
}

TEST(SessionTest, DropsEverythingButTheMatchingResponseAndCountsIt)
{
    // Six unwanted datagrams go out ahead of the right one. The first three carry the value
    // "wrong", so accepting one of them shows in the result and not only in the count.
    ScriptedAgent agent([](const ScriptedAgent::Seen& seen, std::size_t) {
        const VarBindList good = {{kSysName, OctetString::FromText("right")}};
        const VarBindList bad = {{kSysName, OctetString::FromText("wrong")}};
        Message wrongId = ScriptedAgent::ResponseTo(seen, bad);
        // Flipping one bit gives an id that is sure to differ.
        std::get<Pdu>(wrongId.pdu).requestId ^= 0x10;
        Message notResponse = ScriptedAgent::ResponseTo(seen, bad);
        std::get<Pdu>(notResponse.pdu).type = PduType::GetNext;
        Message trap;
        trap.community = "kestra";
        trap.pdu = TrapPdu{{1, 3, 6, 1}, {}, 6, 1, 0, {}};
        Bytes truncated = EncodeMessage(ScriptedAgent::ResponseTo(seen, good));
        // Right in all but its missing last byte, so the outer length claims one byte more than
        // arrives.
        truncated.pop_back();
        Bytes oversized(kMaxMessageSize + 1, 0x30);
        return std::vector<ScriptedAgent::Reply>{
            {EncodeMessage(wrongId)},
            {EncodeMessage(ScriptedAgent::ResponseTo(seen, bad)), true}, // right id, other port
            {EncodeMessage(notResponse)},
            {EncodeMessage(trap)},
            {truncated},
            {Bytes{0xde, 0xad, 0xbe, 0xef}},
            {EncodeMessage(ScriptedAgent::ResponseTo(seen, good))},
        };
    });
    auto session = OpenOrFail(Config(agent.Port(), 5000ms, 2));
    ASSERT_TRUE(session);
    const RequestResult r = session->Request(PduType::Get, {{kSysName, Null{}}});
    ASSERT_TRUE(r.answered) << r.lastError;
    ASSERT_EQ(r.bindings.size(), 1u);
    EXPECT_EQ(r.bindings[0].value, Value(OctetString::FromText("right")));
    const SessionCounters c = session->Counters();
    // A single send shows that dropped datagrams do not bring on a retry.
    EXPECT_EQ(c.sends, 1u);
    // Wrong id, other port, not a Response, a trap, a cut message and four stray bytes make six.
    // The one from the other port counts too, so the session's socket has to receive from senders
    // other than the agent.
    EXPECT_EQ(c.dropped, 6u);
    EXPECT_EQ(c.answered, 1u);
}

TEST(SessionTest, SilentAgentTimesOutAfterEveryRetryWithOneRequestId)
{
    ScriptedAgent agent([](const ScriptedAgent::Seen&, std::size_t) { return std::vector<ScriptedAgent::Reply>{}; });
    // Three retries make four sends. As the time-out doubles, the waits are 40 + 80 + 160 + 320 =
    // 600 ms.
    auto session = OpenOrFail(Config(agent.Port(), 40ms, 3));
    ASSERT_TRUE(session);
    RequestResult r = session->Request(PduType::Get, {{kSysName, Null{}}});
    EXPECT_FALSE(r.answered);
    EXPECT_EQ(r.lastError, kErrTimeout);
    auto seen = agent.Requests();
    ASSERT_EQ(seen.size(), 4u);
    for (const auto& s : seen) {
        // One id for all sends of a request lets an answer to an earlier send still count after a
        // retry.
        EXPECT_EQ(s.requestId, seen[0].requestId);
        EXPECT_EQ(s.from.port, session->LocalEndpoint().port);
    }

    // The next request gets a fresh id (and its own retries).
    r = session->Request(PduType::GetNext, {{kSysName, Null{}}});
    EXPECT_EQ(r.lastError, kErrTimeout);
    // Entries 0 to 3 belong to the first call and 4 to 7 to the second.
    seen = agent.Requests();
    ASSERT_EQ(seen.size(), 8u);
    EXPECT_NE(seen[4].requestId, seen[0].requestId);
    EXPECT_EQ(seen[7].requestId, seen[4].requestId);
    // Counts calls that ran out of retries, not single waits: two calls, eight sends.
    EXPECT_EQ(session->Counters().timeouts, 2u);
}

// A session hands its socket on only when nothing more can arrive for it; the
// next session on that socket sends from the same port with ids of its own.
TEST(SessionTest, SocketPassesOnOnlyWhenNothingMoreCanArrive)
{
    // What the agent does to the first session. A second session on the same socket is answered at
    // once.
    enum class Agent { AnswersAtOnce, AnswersTheRetry, StrayDatagramFirst, Silent };
    // After a retry an answer to the other send may still come, and a stray datagram shows that
    // more than the answer arrives, so neither socket is passed on. The 10 s time-outs keep a slow
    // machine from causing a retry where a single send is needed; 200 ms brings the wanted retry
    // soon.
    struct Case {
        Agent agent;
        std::chrono::milliseconds timeout;
        bool passesOn;
    } cases[] = {
        {Agent::AnswersAtOnce, 10000ms, true},
        {Agent::AnswersTheRetry, 200ms, false},
        {Agent::StrayDatagramFirst, 10000ms, false},
        {Agent::Silent, 50ms, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.agent));
        // Atomic because the test's thread writes it and the agent's reads it. Declared before the
        // agent, so that it is destroyed after the agent's thread has been joined.
        std::atomic<bool> firstSession{true};
        ScriptedAgent agent([&c, &firstSession](const ScriptedAgent::Seen& seen, std::size_t index) {
            const Bytes answer = EncodeMessage(ScriptedAgent::ResponseTo(seen, {{kSysName, Integer{1}}}));
            std::vector<ScriptedAgent::Reply> replies;
            if (!firstSession || c.agent == Agent::AnswersAtOnce)
                replies.push_back({answer});
            else if (c.agent == Agent::AnswersTheRetry && index >= 1)
                replies.push_back({answer});
            else if (c.agent == Agent::StrayDatagramFirst)
                replies = {{Bytes{0x30, 0x00}}, {answer}};
            return replies;
        });
        // With one retry the silent case ends after 50 + 100 = 150 ms.
        auto first = OpenOrFail(Config(agent.Port(), c.timeout, c.agent == Agent::Silent ? 1 : 3));
        ASSERT_TRUE(first);
        const std::uint16_t firstPort = first->LocalEndpoint().port;
        EXPECT_EQ(first->Request(PduType::Get, {{kSysName, Null{}}}).answered, c.agent != Agent::Silent);
        // Gives an open socket only if the session is done with it; otherwise the returned one is
        // not open and the case ends there.
        net::UdpSocket spare = first->TakeQuietSocket();
        ASSERT_EQ(spare.IsOpen(), c.passesOn);
        if (!c.passesOn)
            continue;
        // The first session cannot send any more.
        EXPECT_EQ(first->Request(PduType::Get, {{kSysName, Null{}}}).lastError, kErrInvalidSession);

        // From here on the script answers each request at once.
        firstSession = false;
        int lastError = -1;
        auto second = Session::Open(Config(agent.Port(), 10000ms, 1), std::move(spare), lastError);
        ASSERT_TRUE(second);
        EXPECT_EQ(second->LocalEndpoint().port, firstPort);
        EXPECT_TRUE(second->Request(PduType::GetNext, {{kSysName, Null{}}}).answered);
        const auto seen = agent.Requests();
        // One send from each session: the refused call in between sent nothing.
        ASSERT_EQ(seen.size(), 2u);
        EXPECT_EQ(seen[1].from.port, firstPort);
        // Both sessions use one port, so the id is what keeps a late answer to the first from
        // matching a request of the second.
        EXPECT_NE(seen[1].requestId, seen[0].requestId);
    }
}

// The agent answers the first send late: after the first time-out but within
// the doubled second one. With a constant time-out a third send would go out
// before the answer arrives.
TEST(SessionTest, TimeOutDoublesWithEachRetry)
{
    // The sends go out at 0 and 400 ms and the second wait lasts until 1200 ms, so the answer at
    // about 1000 ms is in time. A constant 400 ms would bring the third send at 800 ms. The answer
    // belongs to the first send and is accepted after the retry because both carry the same id.
    ScriptedAgent agent([](const ScriptedAgent::Seen& seen, std::size_t index) {
        if (index != 0)
            return std::vector<ScriptedAgent::Reply>{};
        const VarBindList answer = {{kSysName, Integer{1}}};
        return std::vector<ScriptedAgent::Reply>{
            {EncodeMessage(ScriptedAgent::ResponseTo(seen, answer)), false, 1000ms}};
    });
    auto session = OpenOrFail(Config(agent.Port(), 400ms, 2));
    ASSERT_TRUE(session);
    const RequestResult r = session->Request(PduType::Get, {{kSysName, Null{}}});
    EXPECT_TRUE(r.answered) << r.lastError;
    EXPECT_EQ(session->Counters().sends, 2u);
    // The agent sat in its delay while the retry arrived; let it read what is queued.
    for (int i = 0; i < 1500 && agent.Requests().size() < 2; ++i)
        std::this_thread::sleep_for(20ms);
    // Gives a third send, if there were one, time to be recorded before the count is checked.
    std::this_thread::sleep_for(100ms);
    const auto seen = agent.Requests();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].requestId, seen[1].requestId);
}

// Junk that keeps arriving must not hold the request open past its time-out.
TEST(SessionTest, DroppedDatagramsDoNotRestartTheTimer)
{
    ScriptedAgent agent([](const ScriptedAgent::Seen& seen, std::size_t index) {
        std::vector<ScriptedAgent::Reply> replies;
        if (index != 0)
            return replies;
        Message wrongId = ScriptedAgent::ResponseTo(seen, {});
        std::get<Pdu>(wrongId.pdu).requestId += 1;
        // 25 ms is well under the 200 ms time-out, so a timer restarted by each datagram would run
        // until the junk ends. Counted from the send, it expires after about eight of them.
        for (int i = 0; i < 200; ++i)
            replies.push_back({EncodeMessage(wrongId), false, 25ms}); // 5 s of junk
        return replies;
    });
    auto session = OpenOrFail(Config(agent.Port(), 200ms, 0));
    ASSERT_TRUE(session);
    const RequestResult r = session->Request(PduType::Get, {{kSysName, Null{}}});
    // Read right after the call returns. With 0 retries the record must hold a single request.
    const std::size_t seenWhenDone = agent.Requests().size();
    EXPECT_EQ(r.lastError, kErrTimeout);
    EXPECT_EQ(seenWhenDone, 1u);
    EXPECT_GT(session->Counters().dropped, 0u);
    EXPECT_LT(session->Counters().dropped, 200u); // ended while the junk was still coming
}

TEST(SessionTest, ReportsErrorsOfTheReplacedApiRange)
{
    int lastError = 0;
    std::string error;
    SessionConfig config = Config(161, 100ms, 0);
    // The .invalid domain is reserved for names that do not exist, so the lookup fails on any
    // network.
    config.address = "no-such-host.invalid";
    EXPECT_FALSE(Session::Open(config, lastError, &error));
    EXPECT_EQ(lastError, kErrInvalidSession);
    EXPECT_NE(error.find("no-such-host.invalid"), std::string::npos);

    // Port 0 is set but unusable, so it is refused; a port left unset is looked up instead.
    config = Config(0, 100ms, 0);
    EXPECT_FALSE(Session::Open(config, lastError, &error));
    EXPECT_EQ(lastError, kErrInvalidSession);

    // This agent stays silent, and its empty record at the end stands for the rule that refused
    // calls send nothing.
    ScriptedAgent agent([](const ScriptedAgent::Seen&, std::size_t) { return std::vector<ScriptedAgent::Reply>{}; });
    auto session = OpenOrFail(Config(agent.Port(), 50ms, 0));
    ASSERT_TRUE(session);
    EXPECT_EQ(session->Request(PduType::Response, {}).lastError, kErrInvalidPduType);
    EXPECT_EQ(session->Request(PduType::TrapV1, {}).lastError, kErrInvalidPduType);
    // The value alone fills kMaxMessageSize bytes, so with the headers around it the encoded
    // message is too large.
    const VarBindList huge = {{kSysName, OctetString{Bytes(kMaxMessageSize, 'x')}}};
    EXPECT_EQ(session->Request(PduType::Set, huge).lastError, kErrInvalidBuffer);
    session->Close();
    // The type is valid here, so it is the closed session that causes the refusal.
    EXPECT_EQ(session->Request(PduType::Get, {}).lastError, kErrInvalidSession);
    EXPECT_TRUE(agent.Requests().empty());
}

TEST(SessionDeathTest, AgentPortComesFromThePortMap)
{
    // The threadsafe style starts the test program anew for the child instead of going on in a
    // forked copy, which matters because the agent's thread is running. The child runs this test
    // from the top and so has an agent and a port of its own.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ScriptedAgent agent([](const ScriptedAgent::Seen& seen, std::size_t) {
        return std::vector<ScriptedAgent::Reply>{
            {EncodeMessage(ScriptedAgent::ResponseTo(seen, {{kSysName, Integer{5}}}))}};
    });
    // In the child this names the port of the child's own agent.
    const std::string ports = "snmp=" + std::to_string(agent.Port());
    // Exit code 3 means success and 4 failure. The variable is set in the child alone, so other
    // tests do not see it, and port.reset() makes Open take the port from it. _Exit leaves without
    // running destructors while the agent's thread is still alive.
    EXPECT_EXIT(
        {
            ::setenv("K71Q_PORTS", ports.c_str(), 1);
            SessionConfig config = Config(0, 2000ms, 0);
            config.port.reset();
            int lastError = 0;
            auto session = Session::Open(config, lastError);
            std::_Exit(session && session->Request(PduType::Get, {{kSysName, Null{}}}).answered ? 3 : 4);
        },
        ::testing::ExitedWithCode(3), "");
    // An entry that is not a number must make Open fail with a text that names the variable. The
    // text goes to stderr, which is unbuffered, so it is out before _Exit, which need not flush
    // streams.
    EXPECT_EXIT(
        {
            ::setenv("K71Q_PORTS", "snmp=abc", 1);
            SessionConfig config = Config(0, 2000ms, 0);
            config.port.reset();
            int lastError = 0;
            std::string error;
            auto session = Session::Open(config, lastError, &error);
            std::fprintf(stderr, "%s\n", error.c_str());
            std::_Exit(!session && lastError == kErrInvalidSession ? 3 : 4);
        },
        ::testing::ExitedWithCode(3), "K71Q_PORTS");
}

TEST(SessionTest, SessionsWorkFromSeveralThreadsAtOnce)
{
    // Echoes each request's first binding value back doubled, so a crossed reply shows.
    ScriptedAgent agent([](const ScriptedAgent::Seen& seen, std::size_t) {
        VarBindList answer = std::get<Pdu>(seen.message.pdu).bindings;
        // Each request has to carry an Integer first, or std::get would throw on the agent's
        // thread.
        const auto n = std::get<Integer>(answer.at(0).value).value;
        answer[0].value = Integer{n * 2};
        return std::vector<ScriptedAgent::Reply>{{EncodeMessage(ScriptedAgent::ResponseTo(seen, answer))}};
    });
    constexpr int kThreads = 4;
    constexpr int kRequests = 50;
    // One session used by all the threads, next to one that each thread opens for itself.
    auto shared = OpenOrFail(Config(agent.Port(), 5000ms, 2));
    ASSERT_TRUE(shared);
    std::atomic<int> good{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop goes on changing it while the threads run.
        threads.emplace_back([&, t] {
            int lastError = 0;
            auto own = Session::Open(Config(agent.Port(), 5000ms, 2), lastError);
            for (int i = 0; i < kRequests; ++i) {
                // Odd rounds use the thread's own session and even ones the shared session, so
                // both kinds are busy at the same time. If the own session did not open, the
                // shared one takes its rounds too.
                Session& s = (i % 2 && own) ? *own : *shared;
                // Unique across the threads because i stays below 1000: t = 2 and i = 7 give 2007,
                // which must come back as 4014.
                const std::int32_t n = t * 1000 + i;
                const RequestResult r = s.Request(PduType::Set, {{kSysName, Integer{n}}});
                if (r.answered && r.bindings.size() == 1 && r.bindings[0].value == Value(Integer{2 * n}))
                    ++good;
            }
        });
    }
    for (auto& t : threads)
        t.join();
    // The threads only count right answers, and the check waits until all are joined: 4 * 50 = 200
    // are due.
    EXPECT_EQ(good.load(), kThreads * kRequests);
}

// ---- trap listener ----

namespace {

// With port 0 the system chooses, and callers read the real port from Port(). As in OpenOrFail, a
// null pointer can come back and must be asserted.
std::unique_ptr<TrapListener> OpenListener()
{
    TrapListenerConfig config;
    config.bindAddress = net::kLoopbackAddress;
    config.port = 0;
    int lastError = -1;
    std::string error;
    auto listener = TrapListener::Open(config, lastError, &error);
    EXPECT_TRUE(listener) << error;
    return listener;
}

} // namespace

TEST(TrapListenerTest, DecodesATrapFromSnmptrap)
{
    auto listener = OpenListener();
    ASSERT_TRUE(listener);
    ASSERT_NE(listener->Port(), 0);
    k71q::testing::ChildProcess tool({"snmptrap", "-v1", "-c", "public",
                                      "127.0.0.1:" + std::to_string(listener->Port()), "1.3.6.1.4.1.9999.2",
                                      "10.9.8.7", "6", "42", "360000", "1.3.6.1.4.1.9999.9.1", "i", "3",
                                      "1.3.6.1.4.1.9999.9.2", "u", "4000000000", "1.3.6.1.4.1.9999.9.3", "s", "LCS3"});
    ReceivedTrap trap;
    ASSERT_EQ(listener->Wait(trap, 10s), TrapListener::WaitResult::Trap);
    EXPECT_EQ(tool.Finish(10s), 0) << tool.output;
    // The source is the address the datagram came from, while agentAddress is what the trap itself
    // states, here 10.9.8.7. The two need not agree.
    EXPECT_EQ(trap.source.address, net::kLoopbackAddress);
    EXPECT_NE(trap.source.port, 0);
    EXPECT_EQ(trap.community, "public");
    EXPECT_EQ(trap.trap.enterprise, (Oid{1, 3, 6, 1, 4, 1, 9999, 2}));
    EXPECT_EQ(trap.trap.agentAddress, (IpAddress{{10, 9, 8, 7}}));
    EXPECT_EQ(trap.trap.genericTrap, 6);
    EXPECT_EQ(trap.trap.specificTrap, 42);
    EXPECT_EQ(trap.trap.timeStamp, 360000u);
    ASSERT_EQ(trap.trap.bindings.size(), 3u);
    // NumericValue gives Integer and Gauge32 alike as an unsigned 32-bit number, and nothing for a
    // string.
    EXPECT_EQ(NumericValue(trap.trap.bindings[0].value), std::optional<std::uint32_t>(3));
    EXPECT_EQ(NumericValue(trap.trap.bindings[1].value), std::optional<std::uint32_t>(4000000000u));
    EXPECT_EQ(trap.trap.bindings[2].value, Value(OctetString::FromText("LCS3")));
    EXPECT_FALSE(NumericValue(trap.trap.bindings[2].value).has_value());
}

TEST(TrapListenerTest, SkipsWhatIsNotATrapAndStopsFromAnotherThread)
{
    auto listener = OpenListener();
    ASSERT_TRUE(listener);
    std::error_code ec;
    auto sender = net::UdpSocket::Bind({net::kLoopbackAddress, 0}, ec);
    ASSERT_TRUE(sender);
    const net::Endpoint to{net::kLoopbackAddress, listener->Port()};

    Message get;
    get.community = "public";
    get.pdu = Pdu{PduType::Get, 5, 0, 0, {}};
    Message trap;
    trap.community = "public";
    trap.pdu = TrapPdu{{1, 3, 6, 1, 4, 1, 9999}, {{127, 0, 0, 1}}, 2, 0, 77, {}};
    // Declares three content bytes but has one, so it does not decode. The GET after it does
    // decode but is not a trap.
    ASSERT_TRUE(sender->SendTo(Bytes{0x30, 0x03, 0x02}, to, ec));
    ASSERT_TRUE(sender->SendTo(EncodeMessage(get), to, ec));
    ASSERT_TRUE(sender->SendTo(EncodeMessage(trap), to, ec));

    ReceivedTrap got;
    // A single Wait passes over the first two datagrams and returns the third.
    ASSERT_EQ(listener->Wait(got, 10s), TrapListener::WaitResult::Trap);
    EXPECT_EQ(got.trap, std::get<TrapPdu>(trap.pdu));
    EXPECT_EQ(got.source, sender->LocalEndpoint());
    EXPECT_EQ(listener->DroppedCount(), 2u);
    // Nothing is left in the socket, so a short wait runs out.
    EXPECT_EQ(listener->Wait(got, 10ms), TrapListener::WaitResult::TimedOut);

    std::thread stopper([&] {
        // Gives Wait time to block first. Should Stop come earlier, Wait still returns Stopped, as
        // the second call below shows.
        std::this_thread::sleep_for(20ms);
        listener->Stop();
    });
    // Far beyond the test's time-out: only Stop can end it.
    EXPECT_EQ(listener->Wait(got, 600s), TrapListener::WaitResult::Stopped);
    stopper.join();
    // A stopped listener stays stopped, so this call returns without waiting.
    EXPECT_EQ(listener->Wait(got, 600s), TrapListener::WaitResult::Stopped);
}

TEST(TrapListenerTest, KeepsABurstItHasNotReadYetAndHandsItOutInOrder)
{
    auto listener = OpenListener();
    ASSERT_TRUE(listener);
    // As many as the largest buffer the system grants holds (at most 2,000):
    // far more than a socket's default buffer keeps.
    int limit = 0;
    // If the file cannot be read, the limit is 0 and the check on count below fails.
    std::ifstream("/proc/sys/net/core/rmem_max") >> limit;
    // Linux doubles the buffer size a program asks for, hence limit * 2, and 1200 bytes are
    // allowed for each datagram. A limit of 212992 gives 425984 / 1200 = 354.
    const int count = std::min(2000, limit * 2 / 1200);
    ASSERT_GT(count, 300) << "net.core.rmem_max " << limit;
    std::error_code ec;
    auto sender = net::UdpSocket::Bind({net::kLoopbackAddress, 0}, ec);
    ASSERT_TRUE(sender);
    const net::Endpoint to{net::kLoopbackAddress, listener->Port()};
    // Every tenth datagram is not a trap: it is dropped without losing its neighbours.
    for (int i = 0; i < count; ++i) {
        Message trap;
        trap.community = "public";
        // The loop number travels as the specific trap, so both order and gaps show later. Wait is
        // not called until all the datagrams are sent.
        trap.pdu = TrapPdu{{1, 3, 6, 1, 4, 1, 9999}, {{127, 0, 0, 1}}, 6, i, 77, {}};
        ASSERT_TRUE(sender->SendTo(i % 10 == 9 ? Bytes{0x30, 0x03, 0x02} : EncodeMessage(trap), to, ec));
    }

    std::vector<std::int32_t> sent, received;
    for (int i = 0; i < count; ++i)
        if (i % 10 != 9)
            sent.push_back(i);
    ReceivedTrap got;
    // Ends at the first 10 ms that bring no trap. Dropped datagrams are passed over inside Wait
    // and do not end the loop.
    while (listener->Wait(got, 10ms) == TrapListener::WaitResult::Trap) {
        received.push_back(got.trap.specificTrap);
        ASSERT_EQ(got.source, sender->LocalEndpoint());
    }
    EXPECT_EQ(received, sent);
    // The numbers below count that end in 9 come to count / 10, rounded down: of 354 datagrams 35
    // are dropped and 319 received.
    EXPECT_EQ(listener->ReceivedCount(), static_cast<std::uint64_t>(count - count / 10));
    EXPECT_EQ(listener->DroppedCount(), static_cast<std::uint64_t>(count / 10));
}

TEST(TrapListenerTest, ABusyPortFailsToOpen)
{
    // Stays open to the end of the test, so the port remains taken.
    auto first = OpenListener();
    ASSERT_TRUE(first);
    TrapListenerConfig config;
    config.bindAddress = net::kLoopbackAddress;
    config.port = first->Port();
    int lastError = 0;
    std::string error;
    EXPECT_FALSE(TrapListener::Open(config, lastError, &error));
    // A listener that cannot open reports kErrTrapInit, where a session's failed Open gives
    // kErrInvalidSession.
    EXPECT_EQ(lastError, kErrTrapInit);
    EXPECT_FALSE(error.empty());
}
