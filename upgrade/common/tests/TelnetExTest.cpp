// The node's shell session against the simulated node (SNMP agent, Telnet
// shell and FTP server on one flash folder) and against raw peers that
// record the wire bytes. Waits run on a clock that moves 50 times faster.
#include <sys/types.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Obshell.h"
#include "platform/ftp/tests/FtpdProcess.h"
#include "platform/net/Socket.h"
#include "platform/winmsg/WinMsg.h"
#include "sim/Agent.h"
#include "sim/DefaultScenario.h"
#include "sim/Scenario.h"
#include "sim/Server.h"
#include "sim/telnet/TelnetServer.h"
#include "sim/vxshell/VxShell.h"
#include "upgrade/common/TelnetEx.h"
#include "upgrade/common/Trace.h"
#include "upgrade/common/UpgradeLog.h"

namespace zt {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kUser = "qkuser";
// The last test searches the artifacts for this very text, so a login with another password would
// not be covered by that search.
constexpr const char* kPassword = "quillbarrow";

// Virtual time moved by each sleep; a sleep also lets 1/50 of it pass for
// real, so that the peers have time to answer.
class FastClock final : public k71q::sync::Clock {
public:
    uint64_t NowMs() override { return now_.load(); }
    // Virtual time moves first and by the full amount; then the thread really sleeps for a
    // fiftieth of it. A sleep of 500 ms takes 10 ms, and one under 50 ms, which would divide to 0,
    // still takes 1 ms, so that a polling loop gives way to the peer threads.
    void SleepMs(uint32_t ms) override {
        now_ += ms;
        std::this_thread::sleep_for(std::chrono::milliseconds(std::max<uint32_t>(1, ms / 50)));
    }

private:
    // Atomic, so that the time may be read on one thread while another sleeps. The tests compare
    // differences only, so the start value does not matter to them.
    std::atomic<uint64_t> now_{1000000};
};

// Needs TMPDIR to be set. The last test searches this folder and all below it, so a log or
// transcript has to be written here to be part of that check.
fs::path Artifacts() {
    const fs::path dir = fs::path(std::getenv("TMPDIR")) / "artifacts";
    fs::create_directories(dir);
    return dir;
}

// Appends because each NodeShell test adds its own part to the same files; truncating would drop
// what earlier tests wrote before the final search sees it.
void AppendFile(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::app) << text;
}

// A file that cannot be opened reads as an empty text, so a missing file shows up in the
// comparison that follows and not as an error here.
std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every flushed trace text of this process, written out for the final check.
struct TraceRecorder {
    std::mutex mutex;
    std::vector<std::string> texts;
    // Declared last, so it is destroyed first, while the mutex and the list that its handler uses
    // still exist. The handler holds a pointer to this object, which must therefore stay where it
    // was built.
    k71q::winmsg::ScopedWindow window{[this](const k71q::winmsg::Message& m) {
                                          std::string text;
                                          uint32_t tick = 0;
                                          // The message carries the address of a mailbox in
                                          // lParam. The text is read into a local before the lock
                                          // is taken, so the lock covers just the change to the
                                          // list.
                                          reinterpret_cast<const TTraceMailbox*>(m.lParam)->Read(text, tick);
                                          std::lock_guard<std::mutex> lock(mutex);
                                          texts.push_back(text);
                                      },
                                      k71q::winmsg::WindowKind::TopLevel};
    // Leaves the list as it is, so a second call returns the same texts again. The last test
    // relies on this lightly: its traces are written once by the test and once more by TearDown.
    std::string All() {
        std::lock_guard<std::mutex> lock(mutex);
        std::string all;
        for (const auto& t : texts) all += t;
        return all;
    }
};

// One Telnet peer on loopback that sends a script on accept and records
// every byte it receives until the caller leaves.
class ScriptedPeer {
public:
    // flood: after the script, lines without end until the caller leaves.
    explicit ScriptedPeer(std::string script = {}, bool flood = false) : script_(std::move(script)), flood_(flood) {
        std::error_code ec;
        // Port 0 lets the system choose a free port, which is read back below for Host().
        auto listener = k71q::net::TcpListener::Listen({k71q::net::kLoopbackAddress, 0}, 1, ec);
        if (!listener) throw std::runtime_error("listen: " + ec.message());
        listener_ = std::move(*listener);
        port_ = listener_.LocalEndpoint().port;
        // Started in the constructor's body, when all members are initialised, including received_
        // and closeEarly_, which are declared after the thread but used by it.
        thread_ = std::thread([this] { Serve(); });
    }
    // A std::thread that is destroyed while joinable ends the process, so the destructor waits
    // even if the test has left early.
    ~ScriptedPeer() { Join(); }
    std::string Host() const { return "127.0.0.1:" + std::to_string(port_); }
    // Waits (bounded) for the caller to leave; the bytes received.
    std::string Join() {
        // The peer thread writes received_ without a lock, so the bytes may be read only after the
        // join. Disconnect the caller first, or this waits until the peer's own time limit. A
        // second call skips the join and returns the same bytes.
        if (thread_.joinable()) thread_.join();
        return received_;
    }
    // Read at the top of the receive loop. Set before the caller connects, it makes the peer
    // accept, send its script and close without reading anything.
    void CloseEarly() { closeEarly_ = true; }

private:
    void Serve() {
        k71q::net::IoStatus status{};
        std::error_code ec;
        // If nobody connects within 10 seconds the thread ends with nothing received, so Join()
        // cannot hang on a test that failed before connecting.
        auto stream = listener_.Accept(10s, status, ec);
        if (!stream) return;
        if (!script_.empty()) stream->SendAll(script_, 5s, ec);
        // Real time, not the fast clock: this limit is there to end the thread if the caller never
        // leaves.
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        std::string lines;
        // One send of the flood is 64 numbered lines, 0 to 63. Finding number 63 in a caller's
        // text shows that it read through to the end of a block.
        for (int i = 0; i < 64; ++i) lines += "tFfsRecl  reclaiming sector " + std::to_string(i) + "\r\n";
        while (!closeEarly_ && std::chrono::steady_clock::now() < deadline) {
            // A caller slow to read (a loaded machine) only delays the flood;
            // the peer leaves when the caller has gone, not when a send waits.
            if (flood_ && !stream->SendAll(lines, 1s, ec) && ec != std::errc::timed_out) break;
            uint8_t buffer[512];
            size_t n = 0;
            // While flooding, the wait for input is cut to 1 ms so that the next block follows at
            // once. A time-out means only that the caller is quiet; any other result but Ok ends
            // the loop.
            const auto r = stream->Receive(buffer, n, flood_ ? 1ms : 100ms, ec);
            if (r == k71q::net::IoStatus::TimedOut) continue;
            if (r != k71q::net::IoStatus::Ok) break;
            received_.append(reinterpret_cast<char*>(buffer), n);
        }
    }
    std::string script_;
    bool flood_ = false;
    k71q::net::TcpListener listener_;
    uint16_t port_ = 0;
    std::thread thread_;
    std::string received_;
    // Set by the test's thread and read by the peer's.
    std::atomic<bool> closeEarly_{false};
};

// ---- without a node -------------------------------------------------------------

TEST(TelnetExText, ErrorTextsAndNameRule) {
    const std::vector<std::pair<int, const char*>> texts = {
        {0, "Successful."},
        {1, "Generic Telnet error."},
        {2, "Tried to do a Telnet command while not connected."},
        {3, "Error connecting to Telnet server."},
        {4, "Error sending Telnet command."},
        {5, "Telnet login failed."},
        {6, "Telnet login to NMP failed."},
        {7, "Telnet login to Active MCP failed."},
        {8, "Telnet login to Standby MCP failed."},
        {9, "Telnet connection to NMP already in use."},
        {10, "Telnet connection to MCP already in use."},
        {11, "Telnet failed to create the net device."},
        {12, "Telnet net device already exists."},
        {13, "Telnet failed to delete the file."},
        {14, "Telnet failed to rename the file."},
        {15, "Unknown Telnet error"},
        {16, "Telnet failed to delete the folder."},
        {17, "Telnet failed to delete the folder because it is not empty."},
        {18, "Telnet failed to create the folder."},
        {19, "No Telnet prompt found."},
        {20, "Requested Telnet response not found."},
        {21, "Telnet server not responding."},
        {22, "Telnet command timedout."},
        {23, "Unknown Telnet error"},
        {-1, "Unknown Telnet error"},
    };
    // 15 lies between known codes and still gets the fallback text, as do 23 and -1 just outside
    // the range.
    for (const auto& [code, text] : texts) EXPECT_STREQ(TTelnetEx::sm_fnGetErrorText(code), text) << code;

    for (const char* good : {"vxWorks.st", "MIB_DB-1.dat", "os", "a"}) EXPECT_TRUE(TTelnetEx::IsSafeName(good)) << good;
    // Names are put between quotes in shell commands, so a quote, semicolon, blank or line end
    // could change the command, and a slash or ".." could leave the folder. 65 characters are too
    // many.
    for (const std::string& bad : {std::string(), std::string("."), std::string(".."), std::string("a b"),
                                  std::string("x\";reboot"), std::string("../os"), std::string("os/x"),
                                  std::string("a\nb"), std::string(65, 'a')})
        EXPECT_FALSE(TTelnetEx::IsSafeName(bad)) << bad;
}

// The loose in-order walk that a reply split over lines once needed.
bool LooseInOrder(const std::string& collected, const std::string& expected) {
    // k is the number of expected characters found so far, in order, with anything allowed between
    // them. This is the match that m_fnMatch must not make; the test uses it to prove its own
    // sample.
    size_t k = 0;
    for (char c : collected)
        if (k < expected.size() && c == expected[k]) ++k;
    return k == expected.size();
}

std::string ScatteredTranscript() {
    // Twenty lines of a long shell transcript; the letters of
    // "value = 0 = 0x0" turn up in order, one or two a line.
    const std::string letters = "value = 0 = 0x0";
    std::string text;
    for (int i = 0; i < 20; ++i) {
        const char c = i < static_cast<int>(letters.size()) ? letters[i] : '#';
        text += "task" + std::to_string(i) + " [" + std::string(1, c) + "] pri 100 READY\r\n";
    }
    return text;
}

TEST(TelnetExText, BrokenRepliesMatchScatteredLettersDoNot) {
    // match is the expected result; split tells whether the reply was found only across a line
    // break, and is compared only when there is a match.
    struct Case {
        std::string collected;
        bool match;
        bool split;
    };
    const std::vector<Case> cases = {
        {"ls\r\nvalue = 0 = 0x0\r\n-> ", true, false},
        {"value = 0 =\r\n0x0\r\n", true, true},
        {"value = 0 = \r\n0x0\r\n", true, true},
        {"val\r\nue = 0 = 0x0", true, true},
        {"value = -1 = 0xffffffff\r\n", false, false},
        {"value = 0 = 0x1", false, false},
        {ScatteredTranscript(), false, false},
    };
    for (const auto& c : cases) {
        // Starts as true so that an unbroken match has to write false; a value left untouched
        // would fail the first case.
        bool split = true;
        EXPECT_EQ(TTelnetEx::m_fnMatch(c.collected, "value = 0 = 0x0", &split), c.match) << c.collected;
        if (c.match) {
            EXPECT_EQ(split, c.split) << c.collected;
        }
    }
    // If the sample no longer contained the letters in order, the rejection tested above would
    // prove nothing.
    ASSERT_TRUE(LooseInOrder(ScatteredTranscript(), "value = 0 = 0x0")) << "the fixture must fool a loose match";
    // A trailing blank is part of the prompt; a line ending in "->" is not one.
    EXPECT_FALSE(TTelnetEx::m_fnMatch("route add a->\r\nb", kShellPrompt));
    EXPECT_TRUE(TTelnetEx::m_fnMatch("value = 0 = 0x0\r\n-> ", kShellPrompt));

    // The same transcript from a peer: the wait gives up instead.
    FastClock clock;
    // Sends the transcript once and then stays connected and silent, so the wait below ends by its
    // time limit and not because the connection was lost.
    ScriptedPeer peer(ScatteredTranscript());
    TTelnetEx t(peer.Host(), kUser, kPassword, nullptr);
    t.SetClock(&clock);
    ASSERT_EQ(t.m_fnConnect(), kTelnetSuccess);
    std::string out;
    const uint64_t start = clock.NowMs();
    EXPECT_EQ(t.m_fnWaitFor("value = 0 = 0x0", 5000, out), kTelnetResponseNotFound);
    EXPECT_GT(clock.NowMs() - start, 5000u);
    EXPECT_NE(out.find("task19 [#]"), std::string::npos) << "what came is still handed back";
    // Closes the connection so that the peer's receive fails and its thread can be joined without
    // waiting for its time limit.
    t.m_fnDisconnect();
}

TEST(TelnetExText, FlashListingColumnsAndItsEnds) {
    // first is columns 0 to 9 and middle is columns 10 to 34; both are expected trimmed and in
    // upper case, like the names.
    struct Case {
        std::string listing;
        std::vector<std::string> names, first, middle;
    };
    // In the first row ten digits fill columns 0 to 9, the letters a to y fill 10 to 34, and the
    // name starts at 35 with no blank before it. The <DIR> row is left out, and "after.end" is not
    // read because the listing has ended before it.
    const std::vector<Case> cases = {
        // Columns are cut at 10 and 35, whatever the blanks say.
        {"ll\r\n  size  date  name\r\n--------  ------\r\n"
         "0123456789abcdefghijklmnopqrstuvwxyName.Ext\r\n"
         "       512 JAN-02-2026 03:04:05    vxWorks.st\r\n"
         "     <DIR> JAN-02-2026 03:04:05    archive\r\n"
         "\r\n"
         "value = 0 = 0x0\r\n"
         "        99 JAN-02-2026 03:04:05    after.end\r\n",
         {"NAME.EXT", "VXWORKS.ST"},
         {"0123456789", "512"},
         {"ABCDEFGHIJKLMNOPQRSTUVWXY", "JAN-02-2026 03:04:05"}},
        // Without "--------" only the first line goes; without a closing
        // value line the last line counts even without its line end.
        {"header line\n         7 FEB-03-2026 04:05:06    a.b\n         8 FEB-03-2026 04:05:06    c.d",
         {"A.B", "C.D"},
         {"7", "8"},
         {"FEB-03-2026 04:05:06", "FEB-03-2026 04:05:06"}},
        {"--------", {}, {}, {}},
        {"", {}, {}, {}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> names, first, middle;
        TTelnetEx::sm_fnParseFlashListing(c.listing, names, first, middle);
        // The three lists run in parallel: the same index means the same file, so a skipped row
        // must be missing from all of them.
        EXPECT_EQ(names, c.names) << c.listing;
        EXPECT_EQ(first, c.first) << c.listing;
        EXPECT_EQ(middle, c.middle) << c.listing;
    }
}

TEST(TelnetExWire, PromptWaitSendsLineFeedsThenOneInterrupt) {
    FastClock clock;
    ScriptedPeer peer;  // never answers
    TTelnetEx t(peer.Host(), kUser, kPassword, nullptr);
    t.SetClock(&clock);
    ASSERT_EQ(t.m_fnConnect(), kTelnetSuccess);
    std::string out;
    const uint64_t start = clock.NowMs();
    // The limit counts for each of two attempts. The first 10000 ms end with the interrupt, the
    // second with the error, hence at least 20000 ms in all; the 3000 above that leave room for
    // the last steps of the waits.
    EXPECT_EQ(t.m_fnWaitForPrompt(10000, out), kTelnetNoPrompt);
    const uint64_t took = clock.NowMs() - start;
    EXPECT_GE(took, 20000u);
    EXPECT_LT(took, 23000u);
    // Still connected after the failed wait, so the interrupt goes out. Its bytes are the last on
    // the wire, which lets the test cut them off below.
    EXPECT_EQ(t.m_fnSendInterrupt(), kTelnetSuccess);
    t.m_fnDisconnect();
    const std::string bytes = peer.Join();

    // LF LF per round, 0x03 LF then LF LF once after the first time-out,
    // and 0x03 LF LF LF once more from the direct call at the end.
    const std::string tail = "\x03\n\n\n";
    // Without this check a short recording would make the subtraction below wrap round, and substr
    // would throw.
    ASSERT_GE(bytes.size(), tail.size());
    EXPECT_EQ(bytes.substr(bytes.size() - tail.size()), tail);
    const std::string wait = bytes.substr(0, bytes.size() - tail.size());
    const size_t interrupt = wait.find('\x03');
    ASSERT_NE(interrupt, std::string::npos);
    EXPECT_EQ(wait.find('\x03', interrupt + 1), std::string::npos) << "one interrupt per wait";
    // The interrupt and the three line feeds behind it are taken as one unit: 0x03 and its own
    // line feed, then the pair of the next round. The part after it therefore starts at interrupt
    // + 4.
    EXPECT_EQ(wait.substr(interrupt, 4), tail);
    const std::string before = wait.substr(0, interrupt);
    const std::string after = wait.substr(interrupt + 4);
    // 12 line feeds are six rounds of two, the least expected within the first 10000 ms.
    EXPECT_GE(before.size(), 12u);
    for (const std::string& part : {before, after}) {
        // Rounds send line feeds in pairs, so an odd number would mean a round was cut or a single
        // one slipped in.
        EXPECT_EQ(part.size() % 2, 0u);
        EXPECT_EQ(part.find_first_not_of('\n'), std::string::npos);
    }
}

TEST(TelnetExWire, SendToALostPeerFailsAndConnectRefusedGives3) {
    FastClock clock;
    ScriptedPeer peer;
    // Set before the connect, so the peer closes right after accepting.
    peer.CloseEarly();
    TTelnetEx t(peer.Host(), kUser, kPassword, nullptr);
    t.SetClock(&clock);
    ASSERT_EQ(t.m_fnConnect(), kTelnetSuccess);
    // Waits until the peer's thread has ended and its end of the connection is closed; the sends
    // below then go to a peer that is certainly gone.
    peer.Join();
    int result = kTelnetSuccess;
    // TCP may still accept a send after the other side has closed, and reports the loss only once
    // the reset has come back. So the send is repeated, up to 50 times with 10 ms of real time
    // between.
    for (int i = 0; i < 50 && result == kTelnetSuccess; ++i) {
        result = t.m_fnSend("devs");
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(result, kTelnetSendError);

    TTelnetEx unconnected;
    std::string out;
    // A session that never connected reports this from each call that needs the wire.
    EXPECT_EQ(unconnected.m_fnSend("ls"), kTelnetNotConnected);
    EXPECT_EQ(unconnected.m_fnWaitFor("-> ", 1000, out), kTelnetNotConnected);
    // Level 0 is where an unconnected session already is, so there is nothing to do and it
    // succeeds. Level 1 would need a card and fails.
    EXPECT_EQ(unconnected.m_fnLogoutTo(0, -1, -1, out), kTelnetSuccess);
    EXPECT_EQ(unconnected.m_fnLogoutTo(1, 0, 4, out), kTelnetNotConnected);

    // A port that nobody listens on.
    uint16_t deadPort = 0;
    {
        std::error_code ec;
        // Opened only to get a free port number. The listener is closed at the end of the block,
        // so a connect to that port is refused.
        auto l = k71q::net::TcpListener::Listen({k71q::net::kLoopbackAddress, 0}, 1, ec);
        ASSERT_TRUE(l.has_value());
        deadPort = l->LocalEndpoint().port;
    }
    TTelnetEx dead("127.0.0.1:" + std::to_string(deadPort), kUser, kPassword, nullptr);
    dead.SetClock(&clock);
    EXPECT_EQ(dead.m_fnConnect(), kTelnetConnectError);
    // The login passes on the error of its connect instead of a login error, and the level stays
    // at 0.
    EXPECT_EQ(dead.m_fnLoginTo(1, 0, 4, nullptr, nullptr, out), kTelnetConnectError);
    EXPECT_EQ(dead.GetLevel(), 0);
}

TEST(TelnetExWire, APeerThatNeverFallsSilentStillMeetsTheDeadline) {
    FastClock clock;
    ScriptedPeer peer("", true);
    // The peer sends without a pause, so a wait that reads until the line falls silent would never
    // come to check its time limit.
    TTelnetEx t(peer.Host(), kUser, kPassword, nullptr);
    t.SetClock(&clock);
    t.SetDeadline(5000);
    ASSERT_EQ(t.m_fnConnect(), kTelnetSuccess);
    std::string out;
    const uint64_t start = clock.NowMs();
    EXPECT_EQ(t.m_fnWaitForPrompt(10000, out), kTelnetNoPrompt);
    const uint64_t took = clock.NowMs() - start;
    // Two attempts of 10000 ms each, as with a silent peer. The upper bound is wider here because
    // reading the flood also takes time.
    EXPECT_GE(took, 20000u);
    EXPECT_LT(took, 30000u) << "draining stops at the deadline";
    EXPECT_NE(out.find("reclaiming sector 63"), std::string::npos);
    // The same holds for a wait for a given reply: endless lines without the text end in "not
    // found" and not in a hang.
    EXPECT_EQ(t.m_fnWaitFor("value = 0 = 0x0", 3000, out), kTelnetResponseNotFound);
    t.m_fnDisconnect();
}

TEST(TelnetExWire, TranscriptKeepsTheNewestPartAndTheLogEachBlockOnce) {
    // A node that streams without line ends.
    std::string stream;
    // Numbered pieces make each stretch of the stream different, so a transcript cut at the wrong
    // place cannot compare equal.
    for (int i = 0; stream.size() < 200 * 1024; ++i) stream += "chunk" + std::to_string(i) + " ";
    stream += "THE END";
    ScriptedPeer peer(stream);
    const std::string logPath = (Artifacts() / "transcript.log").string();
    // Starts without a file so that the entries counted below come from this session alone.
    std::remove(logPath.c_str());
    TUpgradeLog log(logPath, -1);
    TTelnetEx t(peer.Host(), kUser, kPassword, &log);
    ASSERT_EQ(t.m_fnConnect(), kTelnetSuccess);
    std::string all, piece;
    int blocks = 0;
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (all.size() < stream.size() && std::chrono::steady_clock::now() < deadline) {
        // piece holds just the new block, which is why the pieces add up to the stream. A result
        // of 0 or less brings no data, so the loop pauses and tries again until its limit. No fast
        // clock is set here; the waits are real.
        if (t.m_fnReceive(piece) > 0) {
            all += piece;
            ++blocks;
        } else {
            std::this_thread::sleep_for(2ms);
        }
    }
    ASSERT_EQ(all, stream);
    // The stream is more than 200 KiB and the transcript keeps the last 65536 bytes of it, so its
    // oldest part has been dropped.
    EXPECT_EQ(t.GetTranscript(), stream.substr(stream.size() - 64 * 1024));
    const std::string text = ReadText(logPath);
    size_t logged = 0;
    // The step of 9 is the length of the searched text, "Receive" with CR LF, so each entry counts
    // once. The stream itself does not contain it.
    for (size_t pos = 0; (pos = text.find("Receive\r\n", pos)) != std::string::npos; pos += 9) ++logged;
    EXPECT_EQ(logged, static_cast<size_t>(blocks));
    t.m_fnDisconnect();
}

// ---- against the simulated node ---------------------------------------------------

class NodeShell : public ::testing::Test {
public:
    // Before any test: the node's ports go into K71Q_PORTS, which the
    // process reads once, at its first connection.
    static void StartNode() {
        // Needs K71Q_SOURCE_DIR to be set, since the second scenario is read from the source tree.
        const std::string source = std::getenv("K71Q_SOURCE_DIR");
        s_ftpd = std::make_unique<k71q::testsupport::FtpdProcess>("node");

        k71q::sim::Scenario scenario;
        k71q::sim::LoadScenarioText(k71q::sim::DefaultScenarioText(), "default rack", ".", scenario);
        // Both texts are loaded into one scenario, the default rack first, so the pair file builds
        // on it.
        k71q::sim::LoadScenarioFile(source + "/sim/mcp/scenarios/pair.scn", scenario);
        s_agent = std::make_unique<k71q::sim::Agent>(std::move(scenario), k71q::sim::Communities{});
        k71q::sim::ServerOptions options;
        // Port 0 lets the system choose, so runs side by side do not collide. The chosen ports are
        // asked for after the start.
        options.snmpPort = 0;
        options.trapPort = 0;
        options.controlPath = (fs::path(std::getenv("TMPDIR")) / "node.sock").string();
        // Kept apart from the options because the tests and the shell's look-up send their control
        // requests to this path later on.
        s_control = options.controlPath;
        s_server = std::make_unique<k71q::sim::Server>(*s_agent, options);
        std::string error;
        // A failed assertion here only leaves this function. s_telnet is then still null, and the
        // check in SetUp stops each test of the fixture.
        ASSERT_TRUE(s_server->Start(error)) << error;
        // Made before the thread starts, because the loop watches its descriptor and StopNode ends
        // the loop by signalling it.
        s_wakeup = std::make_unique<k71q::net::Wakeup>();
        s_loop = std::thread([] {
            std::string runError;
            s_server->Run(s_wakeup->Fd(), runError);
        });

        k71q::sim::vx::VxShellOptions shell;
        // Shell and FTP server work on the same folder, which is what lets a device made in the
        // shell appear to an FTP client.
        shell.root = s_ftpd->Root().string();
        // Asked anew on each call, so a change made by SetActiveMcp is seen by the shell without a
        // restart.
        shell.activeMcpSlot = [] { return k71q::sim::vx::ActiveMcpSlotFromControl(s_control); };
        s_shell = std::make_unique<k71q::sim::vx::VxShell>(shell);
        s_telnet = std::make_unique<k71q::sim::TelnetServer>();
        // The shell is installed before the server starts listening, so no caller can connect to a
        // server without one.
        s_shell->Install(*s_telnet);
        ASSERT_TRUE(s_telnet->Start(0, error)) << error;

        const std::string ports = "snmp=" + std::to_string(s_server->SnmpPort()) + ",trap=0,telnet=" +
                                  std::to_string(s_telnet->Port()) + ",ftp=" + std::to_string(s_ftpd->Port());
        ::setenv("K71Q_PORTS", ports.c_str(), 1);
    }
    // Order matters: the Telnet server stops first, then the agent's loop is woken and joined, and
    // only then are the objects it uses released. The server goes before the agent it refers to.
    // The checks allow for a start that failed half way.
    static void StopNode() {
        if (s_telnet) s_telnet->Stop();
        if (s_wakeup) s_wakeup->Signal();
        if (s_loop.joinable()) s_loop.join();
        s_telnet.reset();
        s_shell.reset();
        s_server.reset();
        s_agent.reset();
        s_wakeup.reset();
        s_ftpd.reset();
    }

protected:
    void SetUp() override {
        ASSERT_TRUE(s_telnet) << "the simulated node did not start";
        // The node is shared by all tests of the fixture, so faults and the active slot are put
        // back to a known state each time.
        s_shell->SetFaults({});
        SetActiveMcp(5);
        log_ = std::make_unique<TUpgradeLog>((Artifacts() / "telnet.log").string(), -1);
        t_ = std::make_unique<TTelnetEx>("127.0.0.1", kUser, kPassword, log_.get());
        t_->SetClock(&clock_);
    }
    void TearDown() override {
        // Null when SetUp stopped before creating the session.
        if (t_) {
            t_->m_fnDisconnect();
            AppendFile(Artifacts() / "transcripts.txt", t_->GetTranscript());
        }
        // The session holds a plain pointer to the log and the clock, so it goes first.
        t_.reset();
        AppendFile(Artifacts() / "traces.txt", traces_.All());
        // The node serves one shell at a time; let it see the caller go.
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (s_telnet && s_telnet->Busy() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(5ms);
    }

    static void SetActiveMcp(int slot) {
        // The active slot gets 32768 and the other one 16384. Both are written on each call, so a
        // change of slot never leaves two cards with the active value.
        const std::string a = slot == 5 ? "32768" : "16384";
        const std::string b = slot == 5 ? "16384" : "32768";
        ASSERT_NE(k71q::sim::vx::ControlRequest(s_control, "set E1.3.1.1.10.0.5 INTEGER " + a + " read-only")
                      .find("ok"),
                  std::string::npos);
        ASSERT_NE(k71q::sim::vx::ControlRequest(s_control, "set E1.3.1.1.10.0.6 INTEGER " + b + " read-only")
                      .find("ok"),
                  std::string::npos);
    }
    static fs::path Flash(const std::string& card) { return s_shell->CardFlash(card); }
    // Creates the folders above the file and replaces an existing one, so a test need not care
    // what an earlier test left there.
    static void Put(const fs::path& path, const std::string& bytes) {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    }
    // Counts history entries that contain the text, not occurrences within an entry. Entries start
    // with the card's name, as in "MCP5: ", so the text can tell on which card a command ran.
    static size_t Count(const std::string& what) {
        const auto h = s_shell->History();
        return static_cast<size_t>(
            std::count_if(h.begin(), h.end(), [&](const std::string& l) { return l.find(what) != std::string::npos; }));
    }
    // Compares where the session believes it is with the cards the node has open. Checking only
    // one side would miss a session that has lost count of its logins.
    void ExpectOn(int level, int shelf, int slot, std::vector<std::string> stack) {
        EXPECT_EQ(t_->GetLevel(), level);
        EXPECT_EQ(t_->GetShelf(), shelf);
        EXPECT_EQ(t_->GetSlot(), slot);
        EXPECT_EQ(s_shell->CardStack(), stack);
    }

    // Static because one node serves the whole run; starting it for each test would also change
    // its ports, which the process reads only once.
    static std::unique_ptr<k71q::testsupport::FtpdProcess> s_ftpd;
    static std::unique_ptr<k71q::sim::Agent> s_agent;
    static std::unique_ptr<k71q::sim::Server> s_server;
    static std::unique_ptr<k71q::net::Wakeup> s_wakeup;
    static std::thread s_loop;
    static std::string s_control;
    static std::unique_ptr<k71q::sim::vx::VxShell> s_shell;
    static std::unique_ptr<k71q::sim::TelnetServer> s_telnet;

    FastClock clock_;
    TraceRecorder traces_;
    std::unique_ptr<TUpgradeLog> log_;
    // Declared after the clock and the log it uses, so it is destroyed before them.
    std::unique_ptr<TTelnetEx> t_;
};

std::unique_ptr<k71q::testsupport::FtpdProcess> NodeShell::s_ftpd;
std::unique_ptr<k71q::sim::Agent> NodeShell::s_agent;
std::unique_ptr<k71q::sim::Server> NodeShell::s_server;
std::unique_ptr<k71q::net::Wakeup> NodeShell::s_wakeup;
std::thread NodeShell::s_loop;
std::string NodeShell::s_control;
std::unique_ptr<k71q::sim::vx::VxShell> NodeShell::s_shell;
std::unique_ptr<k71q::sim::TelnetServer> NodeShell::s_telnet;

class NodeEnvironment : public ::testing::Environment {
public:
    void SetUp() override { NodeShell::StartNode(); }
    void TearDown() override { NodeShell::StopNode(); }
};
// Registered while globals are initialised, before the tests run, and owned by the test library
// from then on. The environment runs ahead of the first test, including the ones without a node,
// so the ports are set before anything connects.
[[maybe_unused]] ::testing::Environment* const g_node = ::testing::AddGlobalTestEnvironment(new NodeEnvironment);

TEST_F(NodeShell, LoginsGoThroughTheNmpAndTheActiveMcpAndBack) {
    std::string out;
    ASSERT_EQ(t_->m_fnLogin(kCardStandbyMcp, nullptr, nullptr, out), kTelnetSuccess) << out;
    // The standby MCP is reached in three steps, and the node keeps a shell open on each card on
    // the way: NMP, then MCP5, then MCP6.
    ExpectOn(2, 0, 6, {"NMP", "MCP5", "MCP6"});
    const std::string log = ReadText(Artifacts() / "telnet.log");
    // Searched from the end because the other tests write to the same log, and only the newest
    // login counts. The positions must rise in the order of the three steps.
    const size_t nmp = log.rfind("Status - Login to NMP");
    const size_t active = log.rfind("Status - Login to Active MCP");
    const size_t standby = log.rfind("Status - Login to MCP-RED");
    ASSERT_NE(nmp, std::string::npos);
    ASSERT_NE(active, std::string::npos);
    ASSERT_NE(standby, std::string::npos);
    EXPECT_LT(nmp, active);
    EXPECT_LT(active, standby);

    ASSERT_EQ(t_->m_fnLogin(kCardActiveMcp, nullptr, nullptr, out), kTelnetSuccess);
    ExpectOn(2, 0, 5, {"NMP", "MCP5"});
    // Going from MCP6 to MCP5 closes the last shell and does not log in again, so the reply of a
    // closed connection must have come.
    EXPECT_NE(t_->GetTranscript().find(kReplyClosed), std::string::npos);

    ASSERT_EQ(t_->m_fnLogin(kCardLcsShelf0, nullptr, nullptr, out), kTelnetSuccess);
    // This card has a shelf but no slot, so the slot is -1. It hangs off the active MCP, which
    // stays open below it.
    ExpectOn(5, 0, -1, {"NMP", "MCP5", "10.0.64.0"});

    ASSERT_EQ(t_->m_fnLogin(kCardNmp, nullptr, nullptr, out), kTelnetSuccess);
    ExpectOn(1, 0, 4, {"NMP"});

    // Does not return to where it was: a successful test login leaves the session on the card it
    // tried.
    EXPECT_EQ(t_->m_fnTestLogin(kCardActiveMcp, out), kTelnetSuccess);
    ExpectOn(2, 0, 5, {"NMP", "MCP5"});

    ASSERT_EQ(t_->m_fnLogout(kCardNone, out), kTelnetSuccess);
    // Logging out to "none" closes all shells and the connection too, and level and slot go back
    // to their values from before the login.
    EXPECT_FALSE(t_->m_fnIsConnected());
    EXPECT_EQ(t_->GetLevel(), 0);
    EXPECT_EQ(t_->GetSlot(), -1);
}

TEST_F(NodeShell, AfterASwitchOverSlotSixIsMcpA) {
    SetActiveMcp(6);
    EXPECT_EQ(TTelnetEx::sm_fnGetActiveMCPSlot("127.0.0.1", &clock_), 6);
    // The names follow the role and not the slot. With slot 6 active, slot 5 is addressed as
    // MCP-RED; in the state set by SetUp it is the other way round.
    EXPECT_EQ(t_->CardAddress(2, 0, 5), "MCP-RED");
    EXPECT_EQ(t_->CardAddress(2, 0, 6), "MCP-A");
    std::string out;
    ASSERT_EQ(t_->m_fnLogin(kCardActiveMcp, nullptr, nullptr, out), kTelnetSuccess);
    ExpectOn(2, 0, 6, {"NMP", "MCP6"});
    ASSERT_EQ(t_->m_fnLogin(kCardStandbyMcp, nullptr, nullptr, out), kTelnetSuccess);
    // The standby card is still reached through the active one, so the order of the two MCPs in
    // the stack is swapped.
    ExpectOn(2, 0, 5, {"NMP", "MCP6", "MCP5"});
}

TEST_F(NodeShell, UploadDeviceIsTheActiveMcpsFlashOverFtp) {
    Put(Flash("MCP5") / "os" / "vxWorks.st", "image bytes");
    std::string out;
    ASSERT_EQ(t_->m_fnCreateUploadDevice(out), kTelnetSuccess) << out;
    // The work starts on the MCP and ends on the NMP, since the device belongs to the NMP and only
    // points at the MCP's flash. The three counts below follow that path.
    ExpectOn(1, 0, 4, {"NMP"});
    EXPECT_EQ(Count("MCP5: cd \"FLASH_FS:\""), 1u);
    EXPECT_EQ(Count("NMP: netDevCreate \"upgrade:\", \"MCP-A\",1"), 1u);
    EXPECT_EQ(Count("NMP: cd \"upgrade:\""), 1u);

    // The node's FTP server now serves the MCP's flash as "upgrade:".
    const int ftp = FTPConnect("127.0.0.1", kUser, kPassword, 10000);
    ASSERT_GE(ftp, 0);
    EXPECT_EQ(FTPSetWorkingDir(ftp, "FLASH_FS:"), 1);
    EXPECT_EQ(FTPSetWorkingDir(ftp, "upgrade:"), 1);
    // With "upgrade:" chosen, "/" is the top of that device and not of the FTP server, so "os" is
    // found on the MCP.
    EXPECT_EQ(FTPSetWorkingDir(ftp, "/"), 1);
    EXPECT_EQ(FTPSetWorkingDir(ftp, "os"), 1);
    const std::string local = (fs::path(std::getenv("TMPDIR")) / "fetched.st").string();
    EXPECT_EQ(FTPRecvFile(ftp, "vxWorks.st", local.c_str()), 1);
    FTPDisconnect(ftp);
    // These bytes were put into MCP5's flash, which proves which card was served.
    EXPECT_EQ(ReadText(local), "image bytes");

    // The device is still there from the first call, so creating it again is an error and does not
    // replace it.
    EXPECT_EQ(t_->m_fnCreateUploadDevice(out), kTelnetNetDevExists);
    ASSERT_EQ(t_->m_fnDeleteUploadDevice(out), kTelnetSuccess);
    // symlink_status looks at the entry itself. A link whose target is gone would count as missing
    // if it were followed.
    EXPECT_FALSE(fs::exists(fs::symlink_status(s_ftpd->Root() / "upgrade")));
    EXPECT_EQ(Count("iosDevDelete(iosDevFind(\"upgrade:\"))"), 1u);
    // Without the device in the listing nothing is deleted.
    std::string listing;
    ASSERT_EQ(t_->m_fnDeleteUploadDevice(listing), kTelnetSuccess);
    EXPECT_NE(listing.find("FLASH_FS:"), std::string::npos);
    EXPECT_NE(listing.find(kReplyDevs), std::string::npos);
    // Still the one deletion from the first call: the second call read the device list, did not
    // find the device and reported success.
    EXPECT_EQ(Count("iosDevDelete"), 1u);
}

TEST_F(NodeShell, SnmpAgentTaskAndReclaimPriority) {
    std::string out;
    ASSERT_EQ(t_->m_fnSuspendSnmpAgent(out), kTelnetSuccess);
    EXPECT_TRUE(s_shell->SnmpAgentSuspended());
    ASSERT_EQ(t_->m_fnResumeSnmpAgent(out), kTelnetSuccess);
    EXPECT_FALSE(s_shell->SnmpAgentSuspended());
    ASSERT_EQ(t_->m_fnSetReclaimPriority(out), kTelnetSuccess);
    // One call sets the priority on both cards, the NMP first, and leaves the session on the
    // active MCP.
    EXPECT_EQ(Count("NMP: taskPrioritySet(taskNameToId(\"tFfsRecl\"),255)"), 1u);
    EXPECT_EQ(Count("MCP5: taskPrioritySet(taskNameToId(\"tFfsRecl\"),255)"), 1u);
    ExpectOn(2, 0, 5, {"NMP", "MCP5"});
}

TEST_F(NodeShell, FlashFileCommands) {
    Put(Flash("MCP5") / "os" / "vxWorks.ug0", "new image");
    Put(Flash("MCP5") / "os" / "vxWorks.st", "old image");
    Put(Flash("MCP5") / "bin" / "agent.out", "agent");
    Put(Flash("NMP") / "bin" / "nmp.ug1", "nmp code");
    std::string out;

    bool found = false;
    ASSERT_EQ(t_->m_fnListDir(kCardActiveMcp, "VXWORKS.ST", "os", &found, out), kTelnetSuccess);
    // Asked for in capitals and stored as vxWorks.st, so the search in the listing ignores case.
    EXPECT_TRUE(found);
    EXPECT_NE(out.find("vxWorks.ug0"), std::string::npos);
    ASSERT_EQ(t_->m_fnListDir(kCardActiveMcp, "nmp.ug1", "os", &found, out), kTelnetSuccess);
    // That file lies in the NMP's bin folder. found was true from the call before, so it has to be
    // written on a miss as well.
    EXPECT_FALSE(found);

    ASSERT_EQ(t_->m_fnRenameFile(kCardActiveMcp, "vxWorks.ug0", "vxWorks.st", "os", out), kTelnetSuccess);
    // The old name is relative to the current folder and the new one is a full path. An existing
    // target is replaced, as the content below shows.
    EXPECT_EQ(Count("MCP5: rename \"vxWorks.ug0\",\"FLASH_FS://os/vxWorks.st\""), 1u);
    EXPECT_EQ(ReadText(Flash("MCP5") / "os" / "vxWorks.st"), "new image");
    EXPECT_FALSE(fs::exists(Flash("MCP5") / "os" / "vxWorks.ug0"));
    // The source went with the first rename, so the same call now fails.
    EXPECT_EQ(t_->m_fnRenameFile(kCardActiveMcp, "vxWorks.ug0", "vxWorks.st", "os", out), kTelnetRenameFailed);

    // The MCP has the uncompressed copy; the NMP answers "undefined symbol"
    // and the session falls back to ffsCopy.
    ASSERT_EQ(t_->m_fnCopyFile(kCardActiveMcp, "agent.out", "agent.bak", "bin", false, true, out), kTelnetSuccess);
    // The two flags ask for removal of the source and for an uncompressed copy. Here only the
    // second is set, so agent.out stays.
    EXPECT_EQ(Count("MCP5: ffsCreateNoCompress(\"agent.out\", \"agent.bak\", 1)"), 1u);
    EXPECT_EQ(Count("MCP5: ffsCopy"), 0u);
    EXPECT_EQ(ReadText(Flash("MCP5") / "bin" / "agent.bak"), "agent");
    ASSERT_EQ(t_->m_fnCopyFile(kCardNmp, "nmp.ug1", "nmp.out", "bin", true, true, out), kTelnetSuccess);
    EXPECT_EQ(Count("NMP: ffsCreateNoCompress"), 0u) << "not the NMP's command, so not in its history";
    EXPECT_NE(out.find("undefined symbol: ffsCreateNoCompress"), std::string::npos);
    EXPECT_EQ(Count("NMP: ffsCopy(\"nmp.ug1\", \"nmp.out\", 1)"), 1u);
    EXPECT_EQ(ReadText(Flash("NMP") / "bin" / "nmp.out"), "nmp code");
    EXPECT_FALSE(fs::exists(Flash("NMP") / "bin" / "nmp.ug1")) << "source removed";
    // The copy before removed this source, so there is nothing to copy, and with the second flag
    // off the call goes straight to ffsCopy.
    EXPECT_EQ(t_->m_fnCopyFile(kCardNmp, "nmp.ug1", "x.out", "bin", false, false, out), kTelnetCopyFailed);

    ASSERT_EQ(t_->m_fnRemoveFile(kCardActiveMcp, "bin", "agent.bak", out), kTelnetSuccess);
    EXPECT_FALSE(fs::exists(Flash("MCP5") / "bin" / "agent.bak"));
    EXPECT_EQ(t_->m_fnRemoveFile(kCardActiveMcp, "bin", "agent.bak", out), kTelnetDeleteFileFailed);
    // The (level, shelf, slot) form reaches the same card.
    EXPECT_EQ(t_->m_fnRemoveFile(2, 0, 5, "os", "vxWorks.st", out), kTelnetSuccess);
    EXPECT_FALSE(fs::exists(Flash("MCP5") / "os" / "vxWorks.st"));
}

TEST_F(NodeShell, AttributesAndBootPromAreCutFromTheReply) {
    std::string out;
    ASSERT_EQ(t_->m_fnPrintAttributes(kCardActiveMcp, out), kTelnetSuccess);
    // Only the listing is handed back; the echo of the command, the closing value line and the
    // prompt are cut off.
    EXPECT_EQ(out, "Attribute  Value\r\ncardName   MCP5\r\nswVersion  6.0.2\r\nmibVersion 6.0\r\n");
    EXPECT_EQ(t_->m_fnShowBootProm(kCardActiveMcp), "Boot PROM: K71q MCP boot 3.1\r\nBoard: MCP5\r\n");
    EXPECT_EQ(t_->m_fnShowBootProm(kCardLcsShelf0), "LCS boot ROM 2.4 at 10.0.64.0\r\n");
    // Taken before the call so that the history shows whether the NMP was sent anything.
    const size_t before = s_shell->History().size();
    EXPECT_EQ(t_->m_fnShowBootProm(kCardNmp), "");
    EXPECT_EQ(s_shell->History().size(), before) << "nothing sent for another card";
    // A card without the command answers "undefined symbol: ".
    s_shell->SetFaults({});
    out.clear();
    int index = -1;
    ASSERT_EQ(t_->m_fnCommand("showBpProm", {kReplyUndefined, kReplyOk}, 60000, kCardNmp, &index, out),
              kTelnetSuccess);
    // index is the position of the reply that came first in the given list; 0 means the "undefined
    // symbol" text. A command can thus succeed as an exchange although the card does not know it.
    EXPECT_EQ(index, 0);
}

TEST_F(NodeShell, FlashListingKeepsFilesCutsColumnsAndSkipsFolders) {
    // A fixed UTC time, so the date column can be compared exactly: 3 h, 4 min and 5 s into the
    // day is listed as 03:04:05.
    const auto when = std::chrono::file_clock::from_sys(std::chrono::sys_days{std::chrono::January / 2 / 2026} +
                                                        3h + 4min + 5s);
    Put(Flash("MCP5") / "db" / "mib.dat", std::string(1234, 'm'));
    Put(Flash("MCP5") / "db" / "Config.Tbl", "cfg");
    fs::create_directories(Flash("MCP5") / "db" / "archive");
    fs::create_directories(Flash("MCP5") / "dirs" / "one");
    fs::create_directories(Flash("MCP5") / "dirs" / "two");
    // Set after the files are written, because writing would move the time to now.
    for (const char* f : {"mib.dat", "Config.Tbl"}) fs::last_write_time(Flash("MCP5") / "db" / f, when);

    std::vector<std::string> names, first, middle;
    std::string reply;
    ASSERT_EQ(t_->m_fnListFlashDir(2, 0, 5, "db", names, first, middle, &reply), kTelnetSuccess);
    // Names come in upper case and in this order although mib.dat was created first. The archive
    // folder next to them is missing here, while the raw reply below still has it.
    EXPECT_EQ(names, (std::vector<std::string>{"CONFIG.TBL", "MIB.DAT"}));
    EXPECT_EQ(first, (std::vector<std::string>{"3", "1234"}));
    EXPECT_EQ(middle, (std::vector<std::string>{"JAN-02-2026 03:04:05", "JAN-02-2026 03:04:05"}));
    EXPECT_NE(reply.find("Config.Tbl"), std::string::npos) << "the reply keeps its case";
    EXPECT_NE(reply.find("<DIR>"), std::string::npos);

    ASSERT_EQ(t_->m_fnListFlashDir(2, 0, 5, "dirs", names, first, middle, nullptr), kTelnetSuccess);
    // The lists are the ones filled above, so this also shows that a call empties them before it
    // adds anything.
    EXPECT_TRUE(names.empty());
    EXPECT_TRUE(first.empty());

    // A folder that is not there: the "cd" fails and nothing is listed.
    EXPECT_EQ(t_->m_fnListFlashDir(2, 0, 5, "nosuch", names, first, middle, nullptr), kTelnetResponseNotFound);
    EXPECT_TRUE(names.empty());
}

TEST_F(NodeShell, RebootsDropBackToTheCardTheyWereReachedFrom) {
    std::string out;
    ASSERT_EQ(t_->m_fnReboot(kCardStandbyMcp, out), kTelnetSuccess);
    // MCP6 was reached from MCP5, so its reboot ends one shell and leaves the session there. Each
    // further reboot takes away one more step, down to the connection itself.
    ExpectOn(2, 0, 5, {"NMP", "MCP5"});
    EXPECT_EQ(Count("MCP6: reboot 0"), 1u);
    ASSERT_EQ(t_->m_fnReboot(kCardActiveMcp, out), kTelnetSuccess);
    ExpectOn(1, 0, 4, {"NMP"});
    ASSERT_EQ(t_->m_fnReboot(kCardNmp, out), kTelnetSuccess);
    EXPECT_EQ(t_->GetLevel(), 0);
    EXPECT_FALSE(t_->m_fnIsConnected()) << "the NMP took the connection with it";
    const std::string log = ReadText(Artifacts() / "telnet.log");
    EXPECT_NE(log.find("Status - Set Card to Active MCP"), std::string::npos);
    EXPECT_NE(log.find("Status - Set Card to NMP"), std::string::npos);
    EXPECT_NE(log.find("Status - Set Card to None"), std::string::npos);
}

TEST_F(NodeShell, InjectedFaultsGiveTheirErrors) {
    Put(Flash("MCP5") / "os" / "a.ug0", "a");
    Put(Flash("MCP5") / "os" / "b.out", "b");
    // One row is a fault in the simulator's text form, the call to make under it, and what must
    // follow: the code returned, the level the session is left on and the virtual time spent.
    struct Case {
        const char* fault;
        std::function<int(TTelnetEx&, std::string&)> run;
        int error;
        int levelAfter;
        uint64_t minimumMs;  // virtual time the failure takes at least
    };
    // The level shows how far a login came. A silent standby card leaves the session on the active
    // MCP at level 2; an engaged or refusing active MCP leaves it on the NMP at level 1.
    const std::vector<Case> cases = {
        {"silent MCP-RED", [](TTelnetEx& t, std::string& o) { return t.m_fnLogin(kCardStandbyMcp, nullptr, nullptr, o); },
         kTelnetResponseNotFound, 2, 20000},
        {"engaged MCP-A", [](TTelnetEx& t, std::string& o) { return t.m_fnLogin(kCardActiveMcp, nullptr, nullptr, o); },
         kTelnetMcpInUse, 1, 0},
        {"deny MCP-A", [](TTelnetEx& t, std::string& o) { return t.m_fnLogin(kCardActiveMcp, nullptr, nullptr, o); },
         kTelnetLoginFailed, 1, 240000},
        {"fail rename",
         [](TTelnetEx& t, std::string& o) { return t.m_fnRenameFile(kCardActiveMcp, "a.ug0", "a.st", "os", o); },
         kTelnetRenameFailed, 2, 0},
        {"fail ffsCopy",
         [](TTelnetEx& t, std::string& o) { return t.m_fnCopyFile(kCardActiveMcp, "b.out", "c.out", "os", false, false, o); },
         kTelnetCopyFailed, 2, 0},
        {"fail netDevCreate", [](TTelnetEx& t, std::string& o) { return t.m_fnCreateUploadDevice(o); },
         kTelnetNetDevExists, 1, 0},
        {"missing ffsCopy",  // a card without ffsCopy: counts as copied, then the source goes
         [](TTelnetEx& t, std::string& o) { return t.m_fnCopyFile(kCardActiveMcp, "b.out", "d.out", "os", true, false, o); },
         kTelnetSuccess, 2, 0},
        {"mute attrLibPrintAll", [](TTelnetEx& t, std::string& o) { return t.m_fnPrintAttributes(kCardActiveMcp, o); },
         kTelnetResponseNotFound, 2, 60000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        // A new object for each case, so the fault of one case does not carry over to the next.
        k71q::sim::vx::VxFaults faults;
        std::string error;
        ASSERT_TRUE(k71q::sim::vx::ParseFaults(c.fault, faults, error)) << error;
        s_shell->SetFaults(faults);
        std::string out;
        const uint64_t start = clock_.NowMs();
        EXPECT_EQ(c.run(*t_, out), c.error);
        // Measured on the virtual clock: the 240000 ms of the refused login take about a fiftieth
        // of that in real time.
        EXPECT_GE(clock_.NowMs() - start, c.minimumMs);
        EXPECT_EQ(t_->GetLevel(), c.levelAfter);
        const std::string log = ReadText(Artifacts() / "telnet.log");
        if (c.error != kTelnetSuccess) {
            EXPECT_NE(log.find(std::string("Error Response - ") + TTelnetEx::sm_fnGetErrorText(c.error)),
                      std::string::npos);
        }
        // Start the next case on a fresh connection.
        s_shell->SetFaults({});
        t_->m_fnDisconnect();
        // The server serves one shell at a time, so the next login would be told that the system
        // is engaged if the old caller were still being served.
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (s_telnet->Busy() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
    }
    EXPECT_TRUE(fs::exists(Flash("MCP5") / "os" / "a.ug0")) << "the failed rename moved nothing";
    EXPECT_FALSE(fs::exists(Flash("MCP5") / "os" / "c.out"));
    EXPECT_FALSE(fs::exists(Flash("MCP5") / "os" / "b.out")) << "removed after the copy that counted as done";
    EXPECT_EQ(Count("MCP5: remove \"b.out\""), 1u);
}

TEST_F(NodeShell, McpLookUpThatKeepsFailingEndsAtTheDeadline) {
    // Slot 5's conditions answer noSuchName: the slot of the active MCP
    // cannot be known, so neither MCP is logged in to.
    const auto fault = k71q::sim::vx::ControlRequest(s_control, "fault nosuchname 1 prefix=E1.3.1.1.10.0.5");
    ASSERT_NE(fault.find("ok"), std::string::npos) << fault;
    t_->SetDeadline(10000);
    std::string out;
    for (const auto& [selector, error] : {std::pair{kCardActiveMcp, kTelnetActiveMcpLoginFailed},
                                          std::pair{kCardStandbyMcp, kTelnetStandbyMcpLoginFailed}}) {
        const uint64_t start = clock_.NowMs();
        EXPECT_EQ(t_->m_fnLogin(selector, nullptr, nullptr, out), error);
        const uint64_t took = clock_.NowMs() - start;
        // The look-up is tried again until the deadline of 10000 ms, and may run over by no more
        // than 500. Both selectors take the same time because both need the slot of the active
        // card.
        EXPECT_GE(took, 10000u);
        EXPECT_LE(took, 10500u);
        // The slot is looked up before connecting, so a failed look-up leaves no connection
        // behind.
        EXPECT_FALSE(t_->m_fnIsConnected());
    }
    // The agent is shared, so the fault would also reach later tests. The login after it shows
    // that the failed look-up was not remembered.
    ASSERT_NE(k71q::sim::vx::ControlRequest(s_control, "fault clear").find("ok"), std::string::npos);
    EXPECT_EQ(t_->m_fnLogin(kCardActiveMcp, nullptr, nullptr, out), kTelnetSuccess);
}

TEST_F(NodeShell, ShellInUseGivesNine) {
    const int holder = TelnetConnect("127.0.0.1");
    ASSERT_GE(holder, 0);
    std::string got;
    // Waits for the login prompt, as only then does this caller hold the shell; a connection alone
    // could still lose the race to the session below. 500 tries with 5 ms between them are about
    // 2.5 seconds.
    for (int i = 0; i < 500 && got.find("VxWorks login: ") == std::string::npos; ++i) {
        char buffer[256];
        const int n = TelnetRecv(holder, buffer, sizeof buffer);
        if (n > 0)
            got.append(buffer, static_cast<size_t>(n));
        else
            std::this_thread::sleep_for(5ms);
    }
    ASSERT_NE(got.find("VxWorks login: "), std::string::npos);
    std::string out;
    EXPECT_EQ(t_->m_fnLogin(kCardNmp, nullptr, nullptr, out), kTelnetNmpInUse);
    EXPECT_EQ(t_->GetLevel(), 0);
    // The refusal is told from the node's text, which is also handed back to the caller.
    EXPECT_NE(out.find("Sorry, this system is engaged."), std::string::npos);
    // Gives the shell back, so that TearDown does not wait for a server that stays busy.
    TelnetDisconnect(holder);
    t_->m_fnDisconnect();
}

TEST_F(NodeShell, UnsafeNamesAreRefusedBeforeAnythingIsSent) {
    const size_t before = s_shell->History().size();
    std::string out;
    // Starts as true so that a refusal has to write false; the check after the loop would
    // otherwise not notice an untouched value.
    bool found = true;
    std::vector<std::string> names, first, middle;
    for (const std::string& bad : {std::string("x\";reboot 0;\""), std::string("../FLASH_FS"), std::string("a b"),
                                  std::string("os/vxWorks.st"), std::string()}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(t_->m_fnRemoveFile(2, 0, 5, "os", bad, out), kTelnetGenericError);
        // The bad text is tried as folder, as file, and as old and new name, because each of them
        // ends up in a command.
        EXPECT_EQ(t_->m_fnRemoveFile(2, 0, 5, bad, "vxWorks.st", out), kTelnetGenericError);
        EXPECT_EQ(t_->m_fnRenameFile(2, 0, 5, "a", bad, "os", out), kTelnetGenericError);
        EXPECT_EQ(t_->m_fnCopyFile(2, 0, 5, bad, "b", "os", false, false, out), kTelnetGenericError);
        EXPECT_EQ(t_->m_fnListDir(2, 0, 5, "a", bad, &found, out), kTelnetGenericError);
        EXPECT_EQ(t_->m_fnListFlashDir(2, 0, 5, bad, names, first, middle, nullptr), kTelnetGenericError);
    }
    EXPECT_FALSE(found);
    // The names are checked before the login, so a refused call does not even open a connection.
    EXPECT_FALSE(t_->m_fnIsConnected());
    EXPECT_EQ(s_shell->History().size(), before);
}

// Runs last: every log, trace and transcript written above.
TEST_F(NodeShell, ZzPasswordIsInNoLogTraceOrTranscript) {
    std::string out;
    // A login of its own, so the files hold one even when this test runs without the others.
    ASSERT_EQ(t_->m_fnLogin(kCardStandbyMcp, nullptr, nullptr, out), kTelnetSuccess);
    t_->m_fnDisconnect();
    // Written here and not left to TearDown, which runs only after the search below.
    AppendFile(Artifacts() / "transcripts.txt", t_->GetTranscript());
    AppendFile(Artifacts() / "traces.txt", traces_.All());
    ASSERT_GT(s_telnet->Logins(), 0);

    // Lists the files that contain the text, taken literally and not as a pattern. The text goes
    // into a shell command in single quotes, so it must not contain one itself.
    auto grep = [](const std::string& text) {
        const std::string command = "grep -r -l -F -e '" + text + "' '" + Artifacts().string() + "'";
        std::string found;
        // If the command cannot be started the result is empty, which looks like "not found". The
        // checks for the user name would then fail, so an empty result for the password counts
        // only together with them.
        if (FILE* p = ::popen(command.c_str(), "r")) {
            char buffer[512];
            size_t n;
            while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) found.append(buffer, n);
            ::pclose(p);
        }
        return found;
    };
    // The files hold the logins (the user name and the masked password)...
    const std::string withUser = grep(kUser);
    // Proves that the search works and that each of the three files was written and holds a login.
    for (const char* file : {"telnet.log", "traces.txt", "transcripts.txt"})
        EXPECT_NE(withUser.find(file), std::string::npos) << file;
    EXPECT_NE(grep("****").find("telnet.log"), std::string::npos);
    // ...but never the password itself.
    EXPECT_EQ(grep(kPassword), "");
}

}  // namespace
}  // namespace zt
