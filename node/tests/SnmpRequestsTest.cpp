/*
 * Sends single SNMP requests from managed objects and checks each outcome from several sides: the
 * status code returned, the values the object then holds, the lines shown to the user and the
 * simulator's request log. Most tests open the sessions and make the request on their own thread,
 * so the result is there when the call returns; the last one goes through the request thread,
 * because it follows queued refreshes to window messages. A fault has to be armed before the
 * request it should hit, mostly with a count so that later requests pass. One test replaces the
 * simulator with a small UDP agent, whose port must be in the settings before the sessions open.
 */
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "platform/snmp/Ber.h"

#include "SimFixture.h"
#include "platform/winmsg/MessageRecorder.h"

using namespace k71q::node;
using namespace k71q::node::testing;
namespace winmsg = k71q::winmsg;

namespace {

// "HH:MM:SS" followed by exactly the given rest of the line.
bool IsClockStamped(const std::string& line, const std::string& rest)
{
    // The length is compared first, so that substr(8) and the fixed positions below stay inside
    // the line; substr would throw on a line shorter than eight characters.
    if (line.size() != 8 + rest.size() || line.substr(8) != rest)
        return false;
    for (int i : {0, 1, 3, 4, 6, 7})
        if (line[i] < '0' || line[i] > '9')
            return false;
    return line[2] == ':' && line[5] == ':';
}

class SnmpRequests : public SimFixture {
protected:
    // A failed ASSERT_TRUE returns from this helper only, so the calling test carries on and meets
    // the closed sessions itself.
    void Open(int timeoutSeconds = 1) {
        OpenSessions("127.0.0.1", timeoutSeconds, 0);
        ASSERT_TRUE(SessionsOpen());
    }
};

// Turns one read into a list that can be compared at once: {40, 1} means two requests, the first
// with forty OIDs and the second with one.
std::vector<int> Sizes(const std::vector<std::string>& lines) {
    std::vector<int> out;
    for (const auto& l : lines) out.push_back(OidCount(l));
    return out;
}

// The last batch is the one that is not full, even if it is empty. So 41 columns go out as 40 and
// 1, 40 columns as 40 and 0, and an object without columns still sends one request with no OIDs.
TEST_F(SnmpRequests, ReadsInBatchesOfForty) {
    Open();
    // A distinct value in the 41st column shows where the second batch lands.
    auto port41 = CapPort(41);
    ASSERT_EQ(sim.Command("set " + OidOf(*port41, 18548) + " INTEGER 77"), "");
    auto port40 = CapPort(40, 1);
    auto none = CapPort(0, 0, "empty");

    // Cleared before each read, so the sizes compared below belong to that read alone.
    sim.ClearLog();
    EXPECT_EQ(RequestDataFromAgent(*port41), 0);
    EXPECT_EQ(Sizes(LogLinesOfType(sim.Log(), "get")), (std::vector<int>{40, 1}));
    EXPECT_EQ(port41->GetInt(18548), 77);
    EXPECT_EQ(port41->AnsweredCount(), 41);
    EXPECT_TRUE(port41->IsValid());
    EXPECT_TRUE(port41->GetExists());

    sim.ClearLog();
    EXPECT_EQ(RequestDataFromAgent(*port40), 0);
    EXPECT_EQ(Sizes(LogLinesOfType(sim.Log(), "get")), (std::vector<int>{40, 0}));
    EXPECT_EQ(port40->AnsweredCount(), 40);

    sim.ClearLog();
    EXPECT_EQ(RequestDataFromAgent(*none), 0);
    EXPECT_EQ(Sizes(LogLinesOfType(sim.Log(), "get")), (std::vector<int>{0}));

    auto statuses = frame->Statuses();
    // Two entries are needed before indexing with size() - 2, which would wrap round on a shorter
    // list because the size is unsigned.
    ASSERT_GE(statuses.size(), 2u);
    EXPECT_EQ(statuses[statuses.size() - 2], "Getting data for empty...");
    EXPECT_EQ(statuses.back(), "Ready");
}

TEST_F(SnmpRequests, AFailedBatchEndsTheRead) {
    Open();
    auto port = CapPort(41);
    ASSERT_EQ(sim.Command("set " + OidOf(*port, 18501) + " INTEGER 5"), "");
    // A complete read comes first, so that the failing one finds a list already in place and the
    // checks can show what becomes of it.
    ASSERT_EQ(RequestDataFromAgent(*port), 0);
    ASSERT_EQ(port->GetInt(18501), 5);

    // The second batch (only 18548) is refused: no third request, no half list.
    ASSERT_EQ(sim.Command("fault generr 1 prefix=" + OidOf(*port, 18548) + " count=1"), "");
    sim.ClearLog();
    // The status of the refused batch is returned as it came: 5 is genErr in SNMP. The forty
    // answers before it do not turn the result into a success.
    EXPECT_EQ(RequestDataFromAgent(*port), 5);
    EXPECT_EQ(Sizes(LogLinesOfType(sim.Log(), "get")), (std::vector<int>{40, 1}));
    EXPECT_EQ(port->GetInt(18501), 5);
    EXPECT_EQ(port->GetInt(18548), 0);  // the first batch replaced the list; the second never came
    ASSERT_FALSE(Errors().empty());
    EXPECT_TRUE(Errors().back().ends_with(", CAP port, Unexpected error."));
}

// The marker keeps the status of the time-out, 40, until an answer arrives, and then goes back to
// 0. The change in each direction makes one line.
TEST_F(SnmpRequests, ErrorLinesAndTheNotRespondingMarker) {
    Open();
    auto lcs3 = Lcs3();
    ASSERT_EQ(sim.Command("fault drop count=1"), "");
    EXPECT_EQ(RequestDataFromAgent(*lcs3), 40);
    EXPECT_EQ(GetNotRespondingMarker(), 40);
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_TRUE(IsClockStamped(Errors()[0], ", LCS3, Timeout error, System not responding.")) << Errors()[0];

    EXPECT_EQ(RequestDataFromAgent(*lcs3), 0);
    EXPECT_EQ(lcs3->GetString(8008), "CLEI-LCS3");
    // A second good read shows that "System Responding" belongs to the change of state and not to
    // each answer.
    EXPECT_EQ(RequestDataFromAgent(*lcs3), 0);
    // The first line holds a clock time that the test cannot predict, so it is compared with
    // itself; what this really checks is that there are two lines and what the second one says.
    EXPECT_EQ(Errors(), (std::vector<std::string>{Errors()[0], "System Responding"}));
    EXPECT_EQ(GetNotRespondingMarker(), 0);
    EXPECT_GE(frame->Window().Count(), 2u);  // 32782 after each text change
    auto message = frame->Window().Next();
    ASSERT_TRUE(message);
    EXPECT_EQ(message->wParam, winmsg::ID_MESSAGES_CHANGED);
}

// After a time-out, the node's first answer says that it responds again,
// whatever its error status: "System Responding" once, before the answer's
// own line. A request that got no answer at all says nothing of the node.
TEST_F(SnmpRequests, TheFirstAnswerAfterATimeOutPostsSystemRespondingOnce) {
    Open();
    auto lcs3 = Lcs3();
    // Over the largest message: refused before it is sent, with no answer.
    const SetItem oversized = SetItem::String(8008, std::string(k71q::snmp::kMaxMessageSize, 'x'));
    // The oversized text alone fills kMaxMessageSize, so with the headers around it the encoded
    // message must exceed the limit. Each case runs its own step between a time-out and two good
    // reads.
    struct Case {
        const char* what;
        std::function<void()> between;  // after the time-out, before the first success
        // The lines after the time-out's; one starting with ", " is clock-stamped.
        std::vector<std::string> lines;
    } cases[] = {
        {"noSuchName",
         [&] {
             // noSuchName is an answer, so it ends the time-out state, but it adds no error line
             // of its own; the case therefore expects a single line.
             ASSERT_EQ(sim.Command("fault nosuchname 1 count=1"), "");
             EXPECT_EQ(RequestDataFromAgent(*lcs3), kStatusNoSuchName);
         },
         {"System Responding"}},
        {"badValue",
         [&] {
             // The number is the error index in the reply, and the sixth attribute is the one
             // named in the expected line.
             ASSERT_EQ(sim.Command("fault badvalue 6 count=1"), "");
             EXPECT_EQ(RequestDataFromAgent(*lcs3), kStatusBadValue);
         },
         {"System Responding", ", LCS3, Bad value: Deletion/Creation."}},
        {"no answer, not a time-out",
         [&] { EXPECT_EQ(lcs3->SendSet(&oversized, 1, true, 0), k71q::snmp::kErrInvalidBuffer); },
         {", LCS3, SNMP error.", "System Responding"}},
    };
    for (const Case& c : cases) {
        // The lines of the case before are thrown away, since the count and the indexes below
        // start at this case's time-out.
        frame->ClearTexts();
        ASSERT_EQ(sim.Command("fault drop count=1"), "");
        // Each case needs a fresh time-out to set the marker again; without it no "System
        // Responding" could be expected.
        ASSERT_EQ(RequestDataFromAgent(*lcs3), kStatusTimeout) << c.what;
        c.between();
        EXPECT_EQ(RequestDataFromAgent(*lcs3), kStatusOk) << c.what;
        // If the line were posted for each answer, this extra read would make the count below one
        // too high.
        EXPECT_EQ(RequestDataFromAgent(*lcs3), kStatusOk) << c.what;
        EXPECT_EQ(GetNotRespondingMarker(), 0) << c.what;

        const std::vector<std::string> lines = Errors();
        // One line for the time-out comes on top of the case's own, so badValue must give 1 + 2 =
        // 3 lines.
        EXPECT_EQ(lines.size(), c.lines.size() + 1) << c.what << ": " << ::testing::PrintToString(lines);
        // With another number of lines the indexes below could run past the end; continue gives up
        // this case but still runs the others.
        if (lines.size() != c.lines.size() + 1) continue;
        EXPECT_TRUE(IsClockStamped(lines[0], ", LCS3, Timeout error, System not responding.")) << lines[0];
        for (std::size_t i = 0; i < c.lines.size(); ++i) {
            const std::string& want = c.lines[i];
            const std::string& got = lines[i + 1];
            EXPECT_TRUE(want.starts_with(", ") ? IsClockStamped(got, want) : got == want)
                << c.what << ", line " << i + 1 << ": " << got << " (expected " << want << ")";
        }
    }
}

// The error index counts the sent items from 1: index 2 means items[1], attribute 13007, and index
// 1 means items[0], attribute 13006. An index outside the list, such as 0 or 7 for two items,
// still makes a line, but with an empty attribute name.
TEST_F(SnmpRequests, BadValueNamesTheAttributeAtTheErrorIndex) {
    Open();
    StandIn::Options o;
    o.name = "TRK-A";
    o.group = 4;
    o.i1 = 0, o.i2 = 4, o.i3 = 0;  // control shelf, slot 7
    o.columns = Columns({13006, 13007});
    auto trunk = MakeStandIn(std::move(o));
    const SetItem items[] = {SetItem::Integer(13006, 1), SetItem::Integer(13007, 4)};

    struct Case {
        int index;
        std::string ending;
    } cases[] = {{2, ", TRK-A, Bad value: Signal Fail Rate."}, {1, ", TRK-A, Bad value: Timing Option."},
                 {0, ", TRK-A, Bad value: ."}, {7, ", TRK-A, Bad value: ."}};
    for (const auto& c : cases) {
        ASSERT_EQ(sim.Command("fault badvalue " + std::to_string(c.index) + " count=1"), "");
        EXPECT_EQ(trunk->SendSet(items, 2, true, 0), 3);
        ASSERT_FALSE(Errors().empty());
        EXPECT_TRUE(Errors().back().ends_with(c.ending)) << Errors().back();
    }
    // With reporting off the error makes no line.
    std::size_t lines = Errors().size();
    ASSERT_EQ(sim.Command("fault badvalue 1 count=1"), "");
    EXPECT_EQ(trunk->SendSet(items, 2, false, 0), 3);
    EXPECT_EQ(Errors().size(), lines);
    // Each SET in this test was refused, and a refused SET must not mark the node as having
    // changes to save.
    EXPECT_FALSE(HasUnsavedChanges());
}

TEST_F(SnmpRequests, SetSendsTheItemsAsTyped) {
    Open();
    auto port = CapPort(41);
    const std::string text = OidOf(*port, 18501);
    const std::string ip = OidOf(*port, 18502);
    // The variables are made writable and given the type that their item will carry, so a refusal
    // by the simulator cannot hide what was sent.
    ASSERT_EQ(sim.Command("set " + text + " STRING \"old value\" read-write"), "");
    ASSERT_EQ(sim.Command("set " + ip + " IPADDRESS 0.0.0.0 read-write"), "");
    ASSERT_EQ(sim.Command("set " + OidOf(*port, 18503) + " INTEGER 0 read-write"), "");
    std::vector<SetItem> items{SetItem::String(18501, "ab"), SetItem::Ip(18502, 10, 0, 0, 9),
                               SetItem::Integer(18503, -3)};
    EXPECT_EQ(port->SendSet(items.data(), 3, true, 0), 0);
    // The whole line is compared, which checks the type as well as the text and shows that nothing
    // of the longer old value is left.
    EXPECT_EQ(sim.Command("get " + text), text + " STRING \"ab\" read-write\n");
    EXPECT_NE(sim.Command("get " + ip).find("10.0.0.9"), std::string::npos);
    EXPECT_NE(sim.Command("get " + OidOf(*port, 18503)).find("-3"), std::string::npos);
    EXPECT_TRUE(HasUnsavedChanges());

    // An empty text is an OCTET STRING of length 0.
    auto empty = SetItem::String(18501, "");
    EXPECT_EQ(port->SendSet(&empty, 1, true, 0), 0);
    EXPECT_EQ(sim.Command("get " + text), text + " STRING \"\" read-write\n");
}

// Answers one request with the names of its variables changed, as a
// confused agent or a stray reply would.
class RenamingAgent {
public:
    RenamingAgent() {
        m_fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        // Zeroed, so sin_port is 0 and bind lets the system choose a free port; getsockname then
        // tells which one it was. Test runs side by side thus do not compete for a fixed port.
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(0x7F000001);
        ::bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        socklen_t len = sizeof addr;
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&addr), &len);
        port = ntohs(addr.sin_port);
        // Started last, because Serve uses the bound socket at once.
        m_thread = std::thread([this] { Serve(); });
    }
    ~RenamingAgent() {
        // The thread must end before the socket is closed, as it may still be polling it. If no
        // request ever comes, this waits until the poll in Serve gives up after five seconds.
        m_thread.join();
        ::close(m_fd);
    }
    std::uint16_t port = 0;

private:
    void Serve() {
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, 5000) <= 0) return;
        std::uint8_t buf[2048];
        sockaddr_in from{};
        socklen_t len = sizeof from;
        ssize_t n = ::recvfrom(m_fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
        if (n <= 0) return;
        auto decoded = k71q::snmp::DecodeMessage({buf, static_cast<std::size_t>(n)});
        if (!decoded.ok()) return;
        // The reply starts as a copy of the request, so the request id and the community still
        // match and only the variable names can give it away as wrong.
        auto reply = decoded.message;
        auto& pdu = std::get<k71q::snmp::Pdu>(reply.pdu);
        pdu.type = k71q::snmp::PduType::Response;
        for (auto& b : pdu.bindings) {
            b.name.push_back(0);
            // A value that would be noticed: had the reply been stored, GetInt would give 99 and
            // not 0.
            b.value = k71q::snmp::Integer{99};
        }
        auto out = k71q::snmp::EncodeMessage(reply);
        ::sendto(m_fd, out.data(), out.size(), 0, reinterpret_cast<sockaddr*>(&from), len);
    }
    int m_fd = -1;
    std::thread m_thread;
};

// A reply did arrive, so the result is 5 and not the time-out's 40. It counts as a failed read: no
// value is taken over and the object does not become valid.
TEST_F(SnmpRequests, ReplyForOtherVariablesIsNeverStored) {
    RenamingAgent agent;
    ChangeSettings([&](RequestSettings& s) { s.agentPort = agent.port; });
    Open();
    auto port = CapPort(2);
    EXPECT_EQ(RequestDataFromAgent(*port), 5);
    EXPECT_EQ(port->AnsweredCount(), 0);
    EXPECT_EQ(port->GetInt(18501), 0);
    EXPECT_FALSE(port->IsValid());
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_TRUE(Errors()[0].ends_with(", CAP port, Unexpected error.")) << Errors()[0];
}

// Open is left out on purpose. A SET of no items succeeds even without a session, while one with
// an item gives 1. The read still shows its two status texts but writes no error line and sends
// nothing.
TEST_F(SnmpRequests, NoSessionMeansNoRequest) {
    auto port = CapPort(2);
    auto item = SetItem::Integer(18501, 1);
    EXPECT_EQ(port->SendSet(&item, 1, true, 0), 1);
    EXPECT_EQ(port->SendSet(&item, 0, true, 0), 0);
    EXPECT_EQ(RequestDataFromAgent(*port), 1);
    EXPECT_EQ(frame->Statuses(), (std::vector<std::string>{"Getting data for CAP port...", "Ready"}));
    EXPECT_TRUE(Errors().empty());
    EXPECT_TRUE(sim.Log().empty());
}

TEST_F(SnmpRequests, NodeAddressIsCheckedAsAWhole) {
    const std::pair<const char*, bool> cases[] = {
        {"127.0.0.1", true},
        {"node-a.lab.example", true},
        {"k71q", true},
        {"a-very-long-node-name.some.domain.example", true},
        {"127.0.0.1.5", false},
        {"300.1.2.3", false},
        {"1.2.3", false},
        {"-node", false},
        {"node_a", false},
        {"node a", false},
        {"", false},
        {"10.0.0.1; rm", false},
    };
    for (const auto& [address, valid] : cases) EXPECT_EQ(IsValidNodeAddress(address), valid) << address;

    // The refusal comes with one line that quotes the address, and no session is left open.
    OpenSessions("192.168.100.200.7", 1, 0);
    EXPECT_FALSE(SessionsOpen());
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_EQ(Errors()[0], "Invalid node address \"192.168.100.200.7\": not an IPv4 address or host name.");
}

TEST_F(SnmpRequests, NoSuchNameBlanksTheValuesAndClosesOnlyRemovableWindows) {
    StartThread();
    StandIn::Options removableOptions;
    removableOptions.name = "LCS1-1";
    removableOptions.group = 3;
    removableOptions.i1 = 1, removableOptions.i2 = 0;
    removableOptions.columns = Columns({8015, 8001});
    auto removable = MakeStandIn(std::move(removableOptions));
    auto permanent = Lcs3();
    winmsg::MessageRecorder removableWindow, permanentWindow;
    removable->AttachWindow(removableWindow.handle());
    permanent->AttachWindow(permanentWindow.handle());

    // This first read gives the object a value, so that the blank text found later is the work of
    // noSuchName.
    permanent->QueueRefresh();
    ASSERT_TRUE(permanentWindow.WaitForCount(1, 30000));
    ASSERT_EQ(permanent->GetString(8008), "CLEI-LCS3");
    // Emptied so that the counts waited for below start at zero.
    permanentWindow.TakeAll();

    // Two faults, one for each of the refreshes queued next.
    ASSERT_EQ(sim.Command("fault nosuchname 1 count=2"), "");
    permanent->QueueRefresh();
    removable->QueueRefresh();
    ASSERT_TRUE(removableWindow.WaitForCount(2, 30000));
    ASSERT_TRUE(permanentWindow.WaitForCount(1, 30000));

    auto removableMessages = removableWindow.TakeAll();
    // The close message comes before the redisplay. The permanent object gets the redisplay alone.
    ASSERT_EQ(removableMessages.size(), 2u);
    EXPECT_EQ(removableMessages[0].wParam, winmsg::ID_FILE_CLOSE);
    EXPECT_EQ(removableMessages[1].wParam, winmsg::ID_REDISPLAY);
    auto permanentMessages = permanentWindow.TakeAll();
    ASSERT_EQ(permanentMessages.size(), 1u);
    EXPECT_EQ(permanentMessages[0].wParam, winmsg::ID_REDISPLAY);

    EXPECT_EQ(permanent->GetString(8008), "");
    // Valid and not existing is a state of its own: the node did answer, and its answer was that
    // the object is not there.
    EXPECT_TRUE(permanent->IsValid());
    EXPECT_FALSE(permanent->GetExists());
    EXPECT_FALSE(removable->GetExists());
    EXPECT_TRUE(Errors().empty());

    // A probe for existence keeps the windows open.
    ASSERT_EQ(sim.Command("fault nosuchname 1 count=1"), "");
    removable->SetProbing(true);
    removable->QueueRefresh();
    ASSERT_TRUE(removableWindow.WaitForCount(1, 30000));
    EXPECT_EQ(removableWindow.TakeAll()[0].wParam, winmsg::ID_REDISPLAY);
    // The recorders were declared after the objects and so are destroyed before them; detaching
    // first keeps the objects from holding handles of windows that are gone.
    removable->DetachWindow(removableWindow.handle());
    permanent->DetachWindow(permanentWindow.handle());
}

}  // namespace
