/*
 * Tests the trap receiver: how a trap becomes a stored record, who is told of it, which senders
 * count as the node and how many records stay. Traps come in by two ways. SendTrap runs net-snmp
 * against the real socket, so those tests have to wait for the result, while AddTrap stores a trap
 * directly and can be checked at once. The fixture installs a fake dialog host, opens the sessions
 * and starts the thread, and takes all of this down again because it is shared by the whole
 * process. The last two tests do without the fixture.
 */
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <ctime>
#include <mutex>

#include "SimFixture.h"
#include "node/TrapThread.h"
#include "node/UiHost.h"
#include "platform/winmsg/MessageRecorder.h"

using namespace k71q::node;
using namespace k71q::node::testing;
namespace snmp = k71q::snmp;
namespace winmsg = k71q::winmsg;

namespace {

constexpr std::uint32_t kLoopback = 0x7F000001;

class FakeDialogs final : public DialogHost {
public:
    winmsg::WindowHandle OpenEventViewer(CTrapThread&) override {
        std::lock_guard lock(m_lock);
        viewers.push_back(std::make_unique<winmsg::MessageRecorder>());
        return viewers.back()->handle();
    }
    void ShowMessage(std::string_view text) override {
        std::lock_guard lock(m_lock);
        messages.emplace_back(text);
    }
    // Held by pointer so that a recorder keeps its address when the vector grows: one test keeps a
    // reference to the first viewer while a second is opened.
    std::vector<std::unique_ptr<winmsg::MessageRecorder>> viewers;
    std::vector<std::string> messages;

private:
    std::mutex m_lock;
};

class TrapThread : public ::testing::Test {
protected:
    void SetUp() override {
        dialogs = std::make_shared<FakeDialogs>();
        SetDialogHost(dialogs);
        // The terminal talks to the node on 127.0.0.1.
        RequestSettings settings;
        settings.agentPort = 1;
        SetRequestSettings(settings);
        OpenSessions("127.0.0.1", 1, 0);
        ASSERT_TRUE(SessionsOpen());
        TrapThreadConfig config;
        config.bindAddress = kLoopback;
        config.port = 0;
        traps = StartTrapThread(config);
        ASSERT_NE(traps, nullptr);
        ASSERT_NE(traps->Port(), 0);
    }
    void TearDown() override {
        StopTrapThread();
        CloseSessions();
        SetRequestSettings({});
        SetDialogHost(nullptr);
    }
    // net-snmp's snmptrap, from the given source address.
    void SendTrap(const std::string& from, int specific, const std::vector<std::string>& bindings) {
        std::vector<std::string> argv{"snmptrap", "-v", "1", "-c", "public", "-m", "", "-M", "/dev/null",
                                      "--clientaddr=" + from, "127.0.0.1:" + std::to_string(traps->Port()),
                                      "1.3.6.1.4.1.1713", "10.1.2.3", "6", std::to_string(specific), "12345"};
        argv.insert(argv.end(), bindings.begin(), bindings.end());
        auto result = RunTool(argv, std::chrono::seconds(10));
        ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
    }
    // Each binding adds three arguments: OID, type and value. Its value equals its number, so a
    // record word shows at a glance which binding it came from.
    static std::vector<std::string> IntBindings(int count) {
        std::vector<std::string> out;
        for (int i = 1; i <= count; ++i) {
            out.insert(out.end(), {"1.3.6.1.4.1.1713.9." + std::to_string(i), "i", std::to_string(i)});
        }
        return out;
    }

    std::shared_ptr<FakeDialogs> dialogs;
    CTrapThread* traps = nullptr;
};

TEST_F(TrapThread, KeepsTheTrapAsSeventeenWords) {
    std::int64_t before = std::time(nullptr);
    SendTrap("127.0.0.1", 17, IntBindings(5));
    ASSERT_TRUE(WaitUntil([&] { return traps->Records().size() == 1; }, 30000));
    auto words = traps->Records()[0].words;
    std::int64_t t = words[4];
    EXPECT_GE(t, before);
    EXPECT_LE(t, std::time(nullptr));
    EXPECT_EQ(words, (std::array<std::int64_t, 17>{10, 1, 2, 3, t, 12345, 17, 6, 1, 2, 3, 5, 0, 0, 0, 0, 0}));

    // Binding 4 and those after the tenth are not kept; a text binding reads 0.
    auto bindings = IntBindings(11);
    // Positions 1 and 2 are the type and value of the first binding, so that one becomes a text
    // and word 8 must read 0.
    bindings[1] = "s";
    bindings[2] = "one";
    SendTrap("127.0.0.1", 18, bindings);
    ASSERT_TRUE(WaitUntil([&] { return traps->Records().size() == 2; }, 30000));
    words = traps->Records()[1].words;
    EXPECT_EQ((std::vector<std::int64_t>(words.begin() + 6, words.end())),
              (std::vector<std::int64_t>{18, 6, 0, 2, 3, 5, 6, 7, 8, 9, 10}));
}

TEST_F(TrapThread, NewTrapNoticeGoesToTheNewestViewerOnly) {
    auto first = traps->OpenEventViewer();
    auto second = traps->OpenEventViewer();
    ASSERT_NE(first, second);
    SendTrap("127.0.0.1", 1, {});
    ASSERT_TRUE(dialogs->viewers[1]->WaitForCount(1, 30000));
    auto notice = dialogs->viewers[1]->Next();
    EXPECT_EQ(notice->wParam, winmsg::ID_NEW_TRAP);
    EXPECT_EQ(dialogs->viewers[0]->Count(), 0u);

    // Once the newest viewer is gone nobody is told, but the trap is kept.
    traps->ViewerClosed(second);
    SendTrap("127.0.0.1", 2, {});
    ASSERT_TRUE(WaitUntil([&] { return traps->Records().size() == 2; }, 30000));
    EXPECT_EQ(dialogs->viewers[1]->Count(), 0u);
    EXPECT_EQ(dialogs->viewers[0]->Count(), 0u);
}

// A trap stored after the viewer read the list but before it became the
// newest viewer is still told to it; a viewer that missed nothing is not.
TEST_F(TrapThread, ATrapStoredWhileTheViewerOpensIsToldToIt) {
    snmp::TrapPdu trap;
    trap.enterprise = {1, 3, 6, 1, 4, 1, 1713};
    trap.genericTrap = 6;
    trap.specificTrap = 8;
    // The hook runs inside OpenEventViewer, after the window exists and before it is registered.
    // It puts a trap into exactly that gap, which timing alone would rarely hit.
    traps->SetBeforeRegisterHook([&] { traps->AddTrap(trap); });
    traps->OpenEventViewer();
    ASSERT_EQ(traps->Records().size(), 1u);
    ASSERT_EQ(dialogs->viewers.size(), 1u);
    ASSERT_TRUE(dialogs->viewers[0]->WaitForCount(1, 10000));
    EXPECT_EQ(dialogs->viewers[0]->Next()->wParam, winmsg::ID_NEW_TRAP);

    traps->OpenEventViewer();
    ASSERT_EQ(dialogs->viewers.size(), 2u);
    EXPECT_EQ(dialogs->viewers[1]->Count(), 0u);
}

// However many traps are stored before the list is read, the viewer is told
// once; a trap stored after a read is told again.
TEST_F(TrapThread, OneNoticeUntilTheListIsRead) {
    traps->OpenEventViewer();
    ASSERT_EQ(dialogs->viewers.size(), 1u);
    auto& viewer = *dialogs->viewers[0];
    snmp::TrapPdu trap;
    trap.specificTrap = 8;
    for (int i = 0; i < 50; ++i) traps->AddTrap(trap);
    EXPECT_EQ(viewer.Count(), 1u);
    // More than a check: this call is the read that lets the next trap send a notice again, so the
    // two traps below raise the count from 1 to 2.
    EXPECT_EQ(traps->Records().size(), 50u);
    traps->AddTrap(trap);
    traps->AddTrap(trap);
    EXPECT_EQ(viewer.Count(), 2u);

    // A new newest viewer is told of the first trap after it registered.
    traps->OpenEventViewer();
    ASSERT_EQ(dialogs->viewers.size(), 2u);
    // The last two traps are still unread, yet this one is told, because registering a viewer
    // starts the notices afresh.
    traps->AddTrap(trap);
    EXPECT_EQ(dialogs->viewers[1]->Count(), 1u);
    EXPECT_EQ(viewer.Count(), 2u);
}

TEST_F(TrapThread, TrapsFromOtherAddressesAreDroppedAndCounted) {
    SendTrap("127.0.0.9", 1, IntBindings(1));
    ASSERT_TRUE(WaitUntil([&] { return traps->DroppedCount() == 1; }, 30000));
    EXPECT_TRUE(traps->Records().empty());

    // An NMP address that the node reports is the node too.
    traps->SetNmpAddresses(0x7F000002, 0x7F000009);
    // The same source as the dropped trap, now accepted because 0x7F000009 is 127.0.0.9. The drop
    // count must stay at 1.
    SendTrap("127.0.0.9", 2, IntBindings(1));
    ASSERT_TRUE(WaitUntil([&] { return traps->Records().size() == 1; }, 30000));
    EXPECT_EQ(traps->Records()[0].words[6], 2);
    EXPECT_EQ(traps->DroppedCount(), 1u);
}

TEST_F(TrapThread, KeepsTheNewest256) {
    // One trap more than fits: number 1 falls out, so 2 becomes the oldest.
    for (int specific = 1; specific <= 257; ++specific) {
        snmp::TrapPdu trap;
        trap.specificTrap = specific;
        traps->AddTrap(trap);
    }
    auto records = traps->Records();
    ASSERT_EQ(records.size(), 256u);
    EXPECT_EQ(records.front().words[6], 2);
    EXPECT_EQ(records.back().words[6], 257);
}

TEST(TrapRecord, ReceiveTimeKeepsSixtyFourBits) {
    snmp::TrapPdu trap;
    trap.timeStamp = 0xFFFFFFF0u;
    trap.genericTrap = 6;
    trap.bindings.push_back({{1, 3}, snmp::Integer{-7}});
    // 1 << 33 does not fit in 32 bits, so a shortened time would show. The time stamp must stay
    // unsigned, 4294967280 and not -16, while binding values keep their sign.
    auto record = MakeTrapRecord(trap, std::int64_t{1} << 33);
    EXPECT_EQ(record.ReceiveTime(), std::int64_t{1} << 33);
    EXPECT_EQ(record.words[5], 0xFFFFFFF0LL);
    EXPECT_EQ(record.words[8], -7);
}

TEST(TrapThreadStart, BusyTrapPortReportsTheFailure) {
    auto dialogs = std::make_shared<FakeDialogs>();
    SetDialogHost(dialogs);
    int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(kLoopback);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);

    // The socket above was bound to port 0 and getsockname gave the port the system chose. Since
    // that socket is still open, Start has to fail on the same address and report it through the
    // dialog host.
    CTrapThread thread({kLoopback, ntohs(addr.sin_port)});
    EXPECT_FALSE(thread.Start());
    EXPECT_EQ(dialogs->messages, (std::vector<std::string>{"Traps initialization failed"}));
    ::close(fd);
    SetDialogHost(nullptr);
}

}  // namespace
