/*
 * Tests the Telnet client from the inside out: first the command filter and the ring alone, then
 * the parsing of host text, then whole sessions. Most session tests run a scripted server on its
 * own thread and check both what the client delivers and what the server received. They go through
 * the exported functions with session numbers, or hold a TelnetSession directly where they need
 * its buffer count or time-out. The last test logs in to a real busybox telnetd. Tests by number
 * share one table per process, so each disconnects what it opened.
 */
#include <Obshell.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sys/wait.h>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "TelnetFilter.h"
#include "TelnetSession.h"
#include "platform/ftp/tests/ScriptedServer.h"

// Handed to posix_spawn so that busybox inherits this process's environment.
extern char** environ;

using namespace k71q;
using namespace k71q::obshell;
using testsupport::ReadExactly;
using testsupport::ScriptedServer;
using testsupport::SendText;
using namespace std::chrono_literals;

namespace {

// Takes plain numbers, so zero and values above 127 can be written without escapes: Bytes({255,
// 253, 1}) is IAC DO with option 1.
std::string Bytes(std::initializer_list<int> bytes)
{
    std::string s;
    for (int b : bytes)
        s.push_back(static_cast<char>(b));
    return s;
}

// Reads through the export until the collected text holds `until` or time runs out.
std::string RecvUntil(int session, const std::string& until, std::chrono::milliseconds timeout = 5s)
{
    std::string got;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The whole text is searched each time, because a read ends after CR LF and the marker may
    // arrive in pieces. When time runs out the partial text is returned, so that a failing check
    // can print it.
    while (got.find(until) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        char buffer[512];
        const int n = TelnetRecv(session, buffer, sizeof buffer);
        if (n > 0)
            got.append(buffer, static_cast<std::size_t>(n));
        else
            std::this_thread::sleep_for(5ms);
    }
    return got;
}

// Checks the condition before the clock, so one that already holds succeeds at once. The condition
// runs many times, and some callers use it to collect data as they wait.
bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 5s)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

// A port that refuses connections: bound, so nobody else takes it meanwhile,
// but never listening.
class RefusingPort {
public:
    RefusingPort()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        // sin_port stays zero, so bind picks a free port and getsockname then reads which one it
        // was.
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_fd >= 0 && ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            m_port = ntohs(address.sin_port);
    }
    ~RefusingPort()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    std::uint16_t Port() const { return m_port; }

private:
    int m_fd = -1;
    // Stays 0 if any step of the set-up failed; the test asserts that it is not 0 before using it.
    std::uint16_t m_port = 0;
};

} // namespace

// --- the receive filter -------------------------------------------------------

struct FilterCase {
    const char* name;
    // Each entry goes to the filter in a call of its own, so the cuts between entries are the cuts
    // between receives.
    std::vector<std::string> blocks;
    std::string data;
    std::string replies;
};

// Runs every case through a fresh filter and compares both outputs, the data left over and the
// answers collected.
TEST(TelnetFilter, StripsCommandsAndAnswersOnlyDo)
{
    // The bound of 1024 counts each byte after IAC SB. In the stray case 1000 + 24 fillers use it
    // up, so "text" is data again. With 1022 fillers, IAC is byte 1023 and SE byte 1024, so a
    // proper end still counts. Literals such as "a\xff" "b" are split because b is a hex digit and
    // would join the escape.
    const FilterCase cases[] = {
        {"do echo", {Bytes({255, 253, 1}) + "abc\r\n"}, "abc\r\n", Bytes({255, 252, 1})},
        {"will, wont, dont unanswered", {Bytes({255, 251, 1, 255, 252, 3, 255, 254, 24}) + "x"}, "x", ""},
        {"escaped 255", {"a" + Bytes({255, 255}) + "b"}, "a\xff" "b", ""},
        {"two-byte commands", {Bytes({255, 241}) + "a" + Bytes({255, 249})}, "a", ""},
        {"sub-negotiation dropped whole", {"a" + Bytes({255, 250, 24, 1, 'v', 't', 255, 255, 'x', 255, 240}) + "b"},
         "ab", ""},
        {"do split after IAC", {Bytes({255}), Bytes({253, 24}) + "z"}, "z", Bytes({255, 252, 24})},
        {"do split before option", {"q" + Bytes({255, 253}), Bytes({31})}, "q", Bytes({255, 252, 31})},
        {"sub-negotiation across blocks", {Bytes({255, 250, 24}), "data?", Bytes({255}), Bytes({240}) + "ok"}, "ok",
         ""},
        {"IAC IAC split", {"a" + Bytes({255}), Bytes({255}) + "b"}, "a\xff" "b", ""},
        {"command ends a sub-negotiation without SE", {Bytes({255, 250, 1, 2, 255, 253, 5}) + "k"}, "k",
         Bytes({255, 252, 5})},
        {"stray SB ends after its bound", {"a" + Bytes({255, 250}) + std::string(1000, 's'), std::string(24, 's') + "text"},
         "atext", ""},
        {"stray SB with IAC IAC inside", {Bytes({255, 250}) + std::string(1022, 's') + Bytes({255, 255}) + "after"},
         "after", ""},
        {"real SB just under the bound", {Bytes({255, 250}) + std::string(1022, 's') + Bytes({255, 240}) + "ok"},
         "ok", ""},
    };
    for (const auto& c : cases) {
        // One filter serves all blocks of a case, since a command cut in two is only recognised
        // through the state kept between calls.
        TelnetFilter filter;
        std::string data;
        std::string replies;
        for (const auto& block : c.blocks) {
            // A copy is needed because Filter writes the data bytes back into the block it was
            // given; only the first n are valid afterwards.
            std::vector<std::uint8_t> bytes(block.begin(), block.end());
            const std::size_t n = filter.Filter(bytes.data(), bytes.size(), replies);
            data.append(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
        }
        EXPECT_EQ(data, c.data) << c.name;
        EXPECT_EQ(replies, c.replies) << c.name;
    }
}

// --- the ring -------------------------------------------------------------------

TEST(TelnetRing, FillsToTheEndThenWrapsKeepingOneByteFree)
{
    TelnetRing ring;
    int position = -1;
    // Before the first wrap no byte is kept free, so an empty ring offers its full size.
    ASSERT_EQ(ring.Room(position), 16384);
    EXPECT_EQ(position, 0);
    std::vector<std::uint8_t> block(16384);
    // The values run from 0 to 250 and repeat, so 13 is followed by 14 and no CR LF can end the
    // big read early. A period of 251 also does not divide the ring size, which makes misplaced
    // bytes visible.
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<std::uint8_t>(i % 251);
    ring.Stored(0, block.data(), 16384);
    // The writer is at the end and the reader still at 0, so there is nowhere to wrap to.
    EXPECT_EQ(ring.Room(position), 0) << "full before the wrap";
    EXPECT_EQ(ring.Buffered(), 16384);

    std::vector<char> out(20000);
    ASSERT_EQ(ring.Read(out.data(), 20000), 16384);
    EXPECT_TRUE(std::equal(block.begin(), block.end(), reinterpret_cast<std::uint8_t*>(out.data())));

    // After the wrap one byte before the reader stays free.
    ASSERT_EQ(ring.Room(position), 16383);
    // Both indices stood at 16384. Room moved the writer back to 0 and offered 16384 - 1 bytes.
    EXPECT_EQ(position, 0);
    const std::uint8_t next[] = {'x', 'y', '\r', '\n', 'z'};
    ring.Stored(position, next, 5);
    EXPECT_EQ(ring.Read(out.data(), 100), 4) << "stops after CR LF";
    EXPECT_EQ(std::string(out.data(), 4), "xy\r\n");
    // Only the z behind the line end is left.
    EXPECT_EQ(ring.Read(out.data(), 100), 1);
    EXPECT_EQ(ring.Read(out.data(), 100), 0);
}

TEST(TelnetRing, KeepsDeliveringAfterManyWraps)
{
    TelnetRing ring;
    std::string sent;
    std::string received;
    std::uint8_t counter = 0;
    char out[777];
    while (sent.size() < 100000) {
        int position = 0;
        int room = ring.Room(position);
        // Up to 1000 bytes go in and at most 777 come out per round, so the ring slowly fills and
        // the test also meets a small or zero room. Storing 0 bytes must then change nothing. The
        // 100000 bytes go round the ring about six times.
        room = std::min(room, 1000);
        std::vector<std::uint8_t> block(static_cast<std::size_t>(room));
        // The bytes count upwards, with 11 replaced by 'n'. A CR is therefore followed by 14 and
        // never by LF, so no read stops early.
        for (auto& b : block)
            b = counter++ == '\n' ? 'n' : counter;
        ring.Stored(position, block.data(), room);
        sent.append(block.begin(), block.end());
        const int n = ring.Read(out, sizeof out);
        received.append(out, static_cast<std::size_t>(n));
    }
    // Empties what the slower reader left behind; a read of 0 means that the ring is empty.
    for (int n; (n = ring.Read(out, sizeof out)) > 0;)
        received.append(out, static_cast<std::size_t>(n));
    EXPECT_EQ(received, sent);
}

// --- host text ------------------------------------------------------------------

TEST(TelnetHostText, PortIsStrictAndInRange)
{
    // "node" takes the default of 23 passed below. The rejected texts cover an empty port, both
    // ends of the range, trailing letters, a sign and a missing host.
    struct {
        const char* text;
        bool ok;
        std::uint16_t port;
    } cases[] = {
        {"node", true, 23},     {"node:2323", true, 2323}, {"10.0.0.1:65535", true, 65535},
        {"node:", false, 0},    {"node:0", false, 0},      {"node:65536", false, 0},
        {"node:23x", false, 0}, {"node:-1", false, 0},     {":23", false, 0},
    };
    for (const auto& c : cases) {
        const auto parsed = ParseHostText(c.text, 23);
        EXPECT_EQ(parsed.has_value(), c.ok) << c.text;
        // EXPECT does not stop the test, so the port is read only if there is a result.
        if (parsed && c.ok) {
            EXPECT_EQ(parsed->port, c.port) << c.text;
        }
    }
}

// --- sessions against a scripted server -----------------------------------------

TEST(TelnetSession, AnswersDoAndDeliversTheData)
{
    std::string answer;
    ScriptedServer server([&](net::TcpStream& s) {
        SendText(s, Bytes({255, 253, 1}) + "abc\r\n");
        answer = ReadExactly(s, 3);
        ReadExactly(s, 1, 2s); // until the client leaves
    });
    const int session = TelnetConnect(server.HostText().c_str());
    ASSERT_GE(session, 0);
    EXPECT_EQ(RecvUntil(session, "\r\n"), "abc\r\n");
    // answer is written on the server's thread; joining it first makes the value complete and
    // visible here.
    server.Join();
    EXPECT_EQ(answer, Bytes({255, 252, 1}));
    EXPECT_EQ(TelnetDisconnect(session), 1);
}

// Checks the two sides of the answering rule on a live connection: a WILL gets no reply, and a DO
// gets one even if it arrives in two receives.
TEST(TelnetSession, LeavesWillUnansweredAndAnswersASplitDo)
{
    std::string first;
    std::string second;
    ScriptedServer server([&](net::TcpStream& s) {
        SendText(s, Bytes({255, 251, 1}) + "x\r\n");
        // The client writes "ok" once it has read the line; any answer to
        // the WILL would have come before it.
        first = ReadExactly(s, 2);
        // IAC goes out alone, and the pause gives the client time to receive it before the rest of
        // the command follows.
        SendText(s, Bytes({255}));
        std::this_thread::sleep_for(150ms);
        SendText(s, Bytes({253, 24}) + "y\r\n");
        second = ReadExactly(s, 3);
    });
    const int session = TelnetConnect(server.HostText().c_str());
    ASSERT_GE(session, 0);
    EXPECT_EQ(RecvUntil(session, "\r\n"), "x\r\n");
    EXPECT_EQ(TelnetSend(session, "ok", 2), 2);
    EXPECT_EQ(RecvUntil(session, "\r\n"), "y\r\n");
    server.Join();
    // Had the WILL been answered, these two bytes would be the start of that answer.
    EXPECT_EQ(first, "ok");
    EXPECT_EQ(second, Bytes({255, 252, 24}));
    TelnetDisconnect(session);
}

TEST(TelnetSession, ReadsLineByLineAndKeepsEscapedAndStripsSubNegotiation)
{
    ScriptedServer server([&](net::TcpStream& s) {
        // The sub-negotiation must vanish between the lines, and the doubled 255 must come out as
        // one data byte.
        SendText(s, "one\r\n" + Bytes({255, 250, 24, 1, 255, 240}) + "two" + Bytes({255, 255}) + "\r\n");
        ReadExactly(s, 1, 2s);
    });
    const int session = TelnetConnect(server.HostText().c_str());
    ASSERT_GE(session, 0);
    char buffer[64];
    std::vector<std::string> lines;
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    std::string partial;
    while (lines.size() < 2 && std::chrono::steady_clock::now() < deadline) {
        const int n = TelnetRecv(session, buffer, sizeof buffer);
        // 0 means nothing is buffered yet, so the loop pauses and tries again until the deadline.
        if (n == 0) {
            std::this_thread::sleep_for(5ms);
            continue;
        }
        partial.append(buffer, static_cast<std::size_t>(n));
        // A read may end in the middle of a line if the rest has not arrived, so pieces are joined
        // until they end in CR LF.
        if (partial.size() >= 2 && partial.compare(partial.size() - 2, 2, "\r\n") == 0) {
            lines.push_back(partial);
            partial.clear();
        }
    }
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "one\r\n");
    EXPECT_EQ(lines[1], "two\xff\r\n");
    TelnetDisconnect(session);
}

TEST(TelnetSession, HoldsExactlyTheRingWhileTheReaderWaits)
{
    std::string payload(20000, '\0');
    // Only letters are sent, so no CR LF cuts a read short and the first Recv can return the whole
    // ring.
    for (std::size_t i = 0; i < payload.size(); ++i)
        payload[i] = static_cast<char>('a' + i % 26);
    ScriptedServer server([&](net::TcpStream& s) {
        SendText(s, payload);
        ReadExactly(s, 1, 5s);
    });
    auto session = TelnetSession::Connect(server.HostText());
    ASSERT_TRUE(session);
    ASSERT_TRUE(WaitFor([&] { return session->Buffered() == 16384; }));
    // Gives the receive thread time to store too much, if it were going to; 3616 of the 20000
    // bytes are still waiting outside the ring.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(session->Buffered(), 16384) << "the thread must not store past the ring";

    std::string got;
    std::vector<char> buffer(30000);
    const int first = session->Recv(buffer.data(), static_cast<int>(buffer.size()));
    EXPECT_EQ(first, 16384);
    got.append(buffer.data(), static_cast<std::size_t>(first));
    // Each read frees room and wakes the receive thread, which then fetches the remainder. A read
    // of 0 appends nothing and is simply repeated.
    ASSERT_TRUE(WaitFor([&] {
        const int n = session->Recv(buffer.data(), 1000);
        got.append(buffer.data(), static_cast<std::size_t>(n));
        return got.size() >= payload.size();
    }));
    EXPECT_EQ(got, payload);
    session->Stop();
}

TEST(TelnetSession, DisconnectEndsPromptlyWithAFullRing)
{
    ScriptedServer server([&](net::TcpStream& s) {
        SendText(s, std::string(60000, 'q'));
        ReadExactly(s, 1, 5s);
    });
    auto session = TelnetSession::Connect(server.HostText());
    ASSERT_TRUE(session);
    ASSERT_TRUE(WaitFor([&] { return session->Buffered() == 16384; }));
    std::this_thread::sleep_for(100ms); // the thread now waits for room
    const auto start = std::chrono::steady_clock::now();
    // The thread is waiting on the condition variable and not on the socket, so closing the
    // connection alone would not end it; Stop has to set m_stop and notify.
    session->Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    EXPECT_FALSE(session->Connected());
}

TEST(TelnetSession, NumbersReuseTheLowestFreeSlot)
{
    // Keeps every scripted server alive to the end of the test, so that no connection goes away
    // while the numbers are being checked.
    std::vector<std::unique_ptr<ScriptedServer>> servers;
    auto connect = [&] {
        servers.push_back(std::make_unique<ScriptedServer>([](net::TcpStream& s) { ReadExactly(s, 1, 5s); }));
        return TelnetConnect(servers.back()->HostText().c_str());
    };
    EXPECT_EQ(TelnetConnect(nullptr), -1);
    RefusingPort closed;
    ASSERT_NE(closed.Port(), 0);
    const std::string refused = "127.0.0.1:" + std::to_string(closed.Port());
    EXPECT_EQ(TelnetConnect(refused.c_str()), -1);
    // Nothing follows the colon, so the text is refused when it is parsed and no connection is
    // tried.
    EXPECT_EQ(TelnetConnect("127.0.0.1:"), -1) << "port 0 is refused";
    EXPECT_EQ(TelnetConnect("127.0.0.1:70000"), -1);

    ASSERT_EQ(connect(), 0) << "failed connects leave no slot used";
    ASSERT_EQ(connect(), 1);
    ASSERT_EQ(connect(), 2);
    EXPECT_EQ(TelnetDisconnect(1), 1);
    EXPECT_EQ(TelnetDisconnect(1), 0);
    // Slot 1 is the only gap below 3, so it is filled before the table grows.
    EXPECT_EQ(connect(), 1);
    EXPECT_EQ(TelnetDisconnect(0), 1);
    EXPECT_EQ(connect(), 0);

    char buffer[8];
    // An unknown number gives 0 from TelnetSend, whereas a send that fails on a known session
    // gives -1.
    EXPECT_EQ(TelnetSend(7, "x", 1), 0);
    EXPECT_EQ(TelnetRecv(7, buffer, 8), 0);
    EXPECT_EQ(TelnetDisconnect(-1), 0);
    // Numbers 0, 1 and 2 are all in use again at this point, so each disconnect must find a
    // session.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(TelnetDisconnect(i), 1);
}

TEST(TelnetSession, AfterThePeerClosesBufferedDataStaysAndSendFails)
{
    // The script ends right after the text, which closes the connection from the server's side.
    ScriptedServer server([&](net::TcpStream& s) { SendText(s, "bye\r\n"); });
    auto session = TelnetSession::Connect(server.HostText());
    ASSERT_TRUE(session);
    server.Join();
    // The receive thread stores each block before it receives again, so once it has noticed the
    // close the text is already in the ring.
    ASSERT_TRUE(WaitFor([&] { return !session->Connected(); }));
    char buffer[16];
    EXPECT_EQ(session->Recv(buffer, sizeof buffer), 5);
    EXPECT_EQ(std::string(buffer, 5), "bye\r\n");
    // The end of the receive loop cleared the connected flag, so Send refuses before it touches
    // the socket.
    EXPECT_EQ(session->Send("x", 1), -1);
}

TEST(TelnetSession, DisconnectDuringABlockedSendLeavesTheCallerSafe)
{
    // Declared before the server because its thread reads the flag through a reference.
    std::atomic<bool> release{false};
    ScriptedServer server([&](net::TcpStream&) {
        // Reads nothing, so the client's send fills every buffer and blocks.
        WaitFor([&] { return release.load(); }, 10s);
    });
    const int session = TelnetConnect(server.HostText().c_str());
    ASSERT_GE(session, 0);
    // Starts at a value that a failed send does not return, so the -1 checked at the end must come
    // from TelnetSend.
    std::atomic<int> sendResult{1};
    // 64 MiB is meant to exceed what the socket buffers on both sides can hold.
    const std::string big(64 * 1024 * 1024, 's');
    std::thread sender([&] {
        sendResult = TelnetSend(session, big.data(), static_cast<int>(big.size()));
    });
    std::this_thread::sleep_for(300ms);
    // Stopping the session shuts the socket down, which ends the blocked send on the other thread.
    // That thread's shared ownership keeps the session object alive until its call returns.
    EXPECT_EQ(TelnetDisconnect(session), 1);
    sender.join();
    // Set only after the sender has finished, so the server cannot have ended the send by leaving
    // early.
    release = true;
    EXPECT_EQ(sendResult.load(), -1);
}

TEST(TelnetSession, OptionAnswersNeverSplitACallersSend)
{
    // 200 sends of 3000 bytes and 300 answers of three bytes make the 600900 bytes that the server
    // reads.
    constexpr int kChunks = 200;
    constexpr std::size_t kChunk = 3000;
    std::string stream;
    ScriptedServer server([&](net::TcpStream& s) {
        // The requests come from a second thread, so they arrive while the script reads and the
        // client is in the middle of its sends.
        std::thread asker([&] {
            for (int i = 0; i < 300; ++i)
                SendText(s, Bytes({255, 253, i % 40}));
        });
        stream = ReadExactly(s, kChunks * kChunk + 300 * 3, 20s);
        asker.join();
    });
    const int session = TelnetConnect(server.HostText().c_str());
    ASSERT_GE(session, 0);
    const std::string chunk(kChunk, 'c');
    for (int i = 0; i < kChunks; ++i)
        ASSERT_EQ(TelnetSend(session, chunk.data(), static_cast<int>(chunk.size())), static_cast<int>(kChunk));
    server.Join();
    TelnetDisconnect(session);
    // Between answers, the caller's data comes only in whole chunks.
    std::size_t run = 0;
    int answers = 0;
    for (std::size_t i = 0; i < stream.size();) {
        // The chunks hold only the letter c and the options stay below 40, so a 255 here can only
        // begin an answer.
        if (static_cast<unsigned char>(stream[i]) == 255) {
            // run counts caller bytes so far; a value such as 4500 would mean that an answer
            // landed halfway through the second chunk.
            ASSERT_EQ(run % kChunk, 0u) << "answer inside a send at byte " << i;
            ASSERT_LT(i + 2, stream.size());
            ASSERT_EQ(static_cast<unsigned char>(stream[i + 1]), 252);
            ++answers;
            i += 3;
        } else {
            ++run;
            ++i;
        }
    }
    // All 300 answers arrive because together they take 900 bytes, well within the 3072 that may
    // be pending, so none is dropped.
    EXPECT_EQ(answers, 300);
    EXPECT_EQ(run, kChunks * kChunk);
}

TEST(TelnetSession, TextAfterAStraySubNegotiationIsDelivered)
{
    ScriptedServer server([&](net::TcpStream& s) {
        // The option byte and the text behind it count towards the bound and are dropped, together
        // with the first of the numbered lines. The lines add up to 2890 bytes, so the later ones
        // come after the 1024th byte and must get through.
        SendText(s, Bytes({255, 250, 24}) + "no SE follows\r\n");
        for (int i = 0; i < 300; ++i) // well past the bound of a sub-negotiation
            SendText(s, "line " + std::to_string(i) + "\r\n");
        ReadExactly(s, 1, 10s);
    });
    const int session = TelnetConnect(server.HostText().c_str());
    ASSERT_GE(session, 0);
    const std::string got = RecvUntil(session, "line 299\r\n", 20s);
    TelnetDisconnect(session);
    EXPECT_NE(got.find("line 299\r\n"), std::string::npos) << got.size() << " bytes: " << got;
}

TEST(TelnetSession, ServerFloodingDoAndNeverReadingDoesNotHoldUpTheCaller)
{
    // Requests without end, none of the answers read: before long neither the
    // client's send buffer nor the server's receive buffer has room.
    std::string flood;
    // 16384 requests of three bytes make 48 KiB for each send.
    for (int i = 0; i < 16 * 1024; ++i)
        flood += Bytes({255, 253, i % 40});
    std::atomic<std::size_t> flooded{0};
    std::atomic<bool> stop{false};
    ScriptedServer server([&](net::TcpStream& s) {
        while (!stop) {
            std::error_code ec;
            // A time-out only means that the client is slow for the moment, so the loop tries
            // again; any other error ends the script.
            if (s.SendAll(flood, 1s, ec))
                flooded += flood.size();
            else if (ec != std::errc::timed_out)
                return;
        }
        SendText(s, "after the flood\r\n");
        // Asks for far more than will ever come, so it returns when the client leaves or after ten
        // seconds.
        ReadExactly(s, 1 << 30, 10s); // still reads nothing of use; waits for the hang-up
    });
    auto session = TelnetSession::Connect(server.HostText());
    ASSERT_NE(session, nullptr);
    const auto sendTimeout = 2s;
    // Shortens the default of 60 seconds so that the test can measure the wait.
    session->SetSendTimeout(sendTimeout);

    // The receive thread keeps taking requests in: far more than any socket
    // buffers could hold as answers.
    constexpr std::size_t kFlood = 32u << 20;
    // Progress on the server's side shows that the client keeps receiving: requests go on being
    // read although the answers can no longer be sent.
    const bool drained = WaitFor([&] { return flooded.load() >= kFlood; }, 60s);
    EXPECT_TRUE(drained) << "the receive thread stalled after " << flooded.load() << " bytes";

    const auto start = std::chrono::steady_clock::now();
    // This send holds the send lock for its whole time-out. The receive thread only tries that
    // lock, so it carries on meanwhile.
    EXPECT_EQ(session->Send("x", 1), -1) << "nothing can be sent to a peer that never reads";
    const auto took = std::chrono::steady_clock::now() - start;
    // The lower bound shows that the send really waited for room and did not fail at once.
    EXPECT_GE(took, sendTimeout - 100ms);
    EXPECT_LT(took, sendTimeout + 20s) << "the send waited for more than its own time-out";

    stop = true;
    std::string got;
    WaitFor(
        [&] {
            char buffer[512];
            const int n = session->Recv(buffer, sizeof buffer);
            if (n > 0)
                got.append(buffer, static_cast<std::size_t>(n));
            return got.find("after the flood\r\n") != std::string::npos;
        },
        30s);
    // An exact match: the flood must leave no stray bytes in the data.
    EXPECT_EQ(got, "after the flood\r\n");
    session->Stop();
}

// --- against busybox telnetd ------------------------------------------------------

namespace {

// busybox telnetd in inetd mode on each connection our own listener takes,
// so no port has to be picked for it.
class BusyboxTelnetd {
public:
    // Listens on a port chosen by the system and leaves the accept to a thread, so the constructor
    // returns before any client connects. If listening fails, the listener stays closed and
    // Started gives false.
    explicit BusyboxTelnetd(const std::string& loginScript)
    {
        std::error_code ec;
        auto listener = net::TcpListener::Listen({net::kLoopbackAddress, 0}, 1, ec);
        if (!listener)
            return;
        m_listener = std::move(*listener);
        // loginScript is captured by value because the thread outlives the constructor's
        // parameter.
        m_thread = std::thread([this, loginScript] {
            net::IoStatus status;
            std::error_code error;
            auto stream = m_listener.Accept(10s, status, error);
            if (!stream)
                return;
            std::vector<std::string> args = {"/usr/bin/busybox", "telnetd", "-i", "-l", loginScript};
            // posix_spawn wants a null-terminated array of pointers; these point into args, which
            // must stay unchanged until the call is done.
            std::vector<char*> argv;
            for (auto& a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init(&actions);
            // In inetd mode telnetd talks over its standard input and output, so the accepted
            // connection is put on both.
            posix_spawn_file_actions_adddup2(&actions, stream->Fd(), 0);
            posix_spawn_file_actions_adddup2(&actions, stream->Fd(), 1);
            pid_t pid = -1;
            if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0)
                m_pid = pid;
            posix_spawn_file_actions_destroy(&actions);
        });
    }
    ~BusyboxTelnetd()
    {
        // Joined first, because the thread sets m_pid; only then is it known whether there is a
        // child to end and reap.
        if (m_thread.joinable())
            m_thread.join();
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            int status = 0;
            ::waitpid(m_pid, &status, 0);
        }
    }
    bool Started() const { return m_listener.IsOpen(); }
    std::string HostText() const { return "127.0.0.1:" + std::to_string(m_listener.LocalEndpoint().port); }

private:
    net::TcpListener m_listener;
    std::thread m_thread;
    // -1 until a child has been started, so the destructor never signals a process that is not
    // ours.
    std::atomic<pid_t> m_pid{-1};
};

} // namespace

TEST(TelnetSession, LogsInToBusyboxTelnetdAndRunsACommand)
{
    const std::string script = std::string(std::getenv("TMPDIR")) + "/login.sh";
    {
        // The inner block closes the file before telnetd runs it; Linux refuses to execute a file
        // that is still open for writing.
        std::ofstream out(script);
        out << "#!/bin/sh\n"
               "printf 'VxWorks login: '\n"
               "read user\n"
               "stty -echo 2>/dev/null\n" // before the prompt, as login does
               "printf 'Password: '\n"
               "read pass; stty echo 2>/dev/null\n"
               "echo\n"
               "if [ \"$user\" != qkuser ] || [ \"$pass\" != quillbarrow ]; then echo 'Login incorrect'; exit 1; fi\n"
               "while printf -- '-> ' && read cmd; do\n"
               "  case \"$cmd\" in\n"
               "    version) echo 'VxWorks 5.4 K71q'; echo 'value = 0 = 0x0';;\n"
               "    logout) exit 0;;\n"
               "    *) echo 'undefined symbol'; echo 'value = -1 = 0xffffffff';;\n"
               "  esac\n"
               "done\n";
    }
    // Needs the execute bit, since telnetd starts the script itself as its login program.
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    BusyboxTelnetd server(script);
    ASSERT_TRUE(server.Started());
    const int session = TelnetConnect(server.HostText().c_str());
    ASSERT_GE(session, 0);

    // all collects the output of every step, so the closing checks cover the whole conversation.
    std::string all = RecvUntil(session, "login: ");
    ASSERT_NE(all.find("VxWorks login: "), std::string::npos) << all;
    ASSERT_EQ(TelnetSend(session, "qkuser\r\n", 8), 8);
    all += RecvUntil(session, "Password: ");
    ASSERT_NE(all.find("Password: "), std::string::npos) << all;
    ASSERT_EQ(TelnetSend(session, "quillbarrow\r\n", 13), 13);
    all += RecvUntil(session, "-> ");
    ASSERT_NE(all.find("-> "), std::string::npos) << all;
    ASSERT_EQ(TelnetSend(session, "version\r\n", 9), 9);
    const std::string reply = RecvUntil(session, "value = 0 = 0x0");
    all += reply;
    // The script prints bare line feeds; the CR is added by the terminal that telnetd runs it on.
    EXPECT_NE(reply.find("VxWorks 5.4 K71q\r\n"), std::string::npos) << reply;
    EXPECT_EQ(all.find('\xff'), std::string::npos) << "a Telnet command reached the data";
    EXPECT_EQ(all.find("quillbarrow"), std::string::npos) << "the password is not echoed";
    EXPECT_EQ(TelnetDisconnect(session), 1);
}
