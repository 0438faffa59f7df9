/*
 * Checks how trace text is gathered and broadcast to windows. Pieces passed to BroadcastTrace
 * collect as pending text until a call with true as its second argument flushes them. The flush
 * puts the joined text into the module's mailbox and sends a message to top-level windows, where a
 * Listener copies it. The tests compare these copies with the exact text expected, so a Listener
 * must exist before the first flush it should see.
 */
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/winmsg/WinMsg.h"
#include "upgrade/common/SNMPEx.h"
#include "upgrade/common/Trace.h"

namespace zt {
namespace {

namespace wm = k71q::winmsg;

// A top-level window of this process that copies each broadcast mailbox text.
struct Listener {
    // Guards both vectors while the window callback appends. The tests read them right after
    // BroadcastTrace returns, so they count on delivery being finished by then.
    std::mutex mutex;
    std::vector<std::string> texts;
    std::vector<wm::Message> messages;
    // Declared last so that the mutex and vectors exist before a message can arrive and outlive
    // the window on destruction.
    wm::ScopedWindow window {[this](const wm::Message& m) {
                                 std::string text;
                                 uint32_t tick = 0;
                                 // lParam holds the mailbox's address. The text has to be copied
                                 // during delivery because the next flush overwrites it.
                                 reinterpret_cast<const TTraceMailbox*>(m.lParam)->Read(text, tick);
                                 std::lock_guard<std::mutex> lock(mutex);
                                 texts.push_back(text);
                                 messages.push_back(m);
                             },
                             wm::WindowKind::TopLevel};
};

TEST(Trace, OnlyFlushedTextsReachTheMailbox) {
    TTraceModule module;
    ASSERT_EQ(module.MessageId(), wm::RegisterWindowMessage("RKMX_Zentrel_Connection_Messages"));
    ASSERT_GE(module.MessageId(), 0xC000u);
    Listener listener;
    std::string text;
    uint32_t tick = 0;

    module.BroadcastTrace("\r\nTelnet : Status - ", false);
    module.Mailbox().Read(text, tick);
    // Without a flush the mailbox still holds its initial tick of 0xFFFFFFFF.
    EXPECT_EQ(tick, 0xFFFFFFFFu);
    EXPECT_TRUE(listener.texts.empty());

    module.BroadcastTrace("\"up\"", true);
    module.BroadcastTrace("\r\nsecond", true);
    ASSERT_EQ(listener.texts.size(), 2u);
    EXPECT_EQ(listener.texts[0], "\r\nTelnet : Status - \"up\"");
    EXPECT_EQ(listener.texts[1], "\r\nsecond");
    EXPECT_EQ(listener.messages[0].message, module.MessageId());
    EXPECT_EQ(listener.messages[0].wParam, static_cast<uint64_t>(::getpid()));
    EXPECT_EQ(listener.messages[0].lParam, reinterpret_cast<intptr_t>(&module.Mailbox()));
    module.Mailbox().Read(text, tick);
    EXPECT_EQ(text, "\r\nsecond");  // only the last one stays
    EXPECT_NE(tick, 0xFFFFFFFFu);
    EXPECT_EQ(module.PendingText(), "");
}

TEST(Trace, SnmpFunctionLines) {
    Listener listener;
    {
        TSNMPEx snmp(nullptr);
        // Sessions only record settings: no traffic yet.
        EXPECT_EQ(snmp.m_fnConnect("127.0.0.1", 50, 0), kSnmpSuccess);
        EXPECT_NE(snmp.ReadSession(), 0u);
        EXPECT_NE(snmp.WriteSession(), snmp.ReadSession());
    }
    // Connecting logs a disconnect straight after its own line, and so does the destructor, hence
    // five lines for three visible steps. The inner scope ends first so that the destructor's
    // lines are included.
    const std::vector<std::string> expected = {
        "\r\nSNMP   : Function - \"TSNMPEx::TSNMPEx\"",      "\r\nSNMP   : Function - \"TSNMPEx::m_fnConnect\"",
        "\r\nSNMP   : Function - \"TSNMPEx::m_fnDisconnect\"", "\r\nSNMP   : Function - \"TSNMPEx::~TSNMPEx\"",
        "\r\nSNMP   : Function - \"TSNMPEx::m_fnDisconnect\"",
    };
    EXPECT_EQ(listener.texts, expected);
}

TEST(Trace, SecretsNeverLeaveAndDebugOutputGetsThePiece) {
    TTraceModule module;
    Listener listener;
    ::setenv("K71Q_DEBUG", "1", 1);
    module.AddSecret("quillbarrow");
    testing::internal::CaptureStderr();
    module.BroadcastTrace("\r\nTelnet : Sent - ", false);
    module.BroadcastTrace("\"quillbarrow\r\n\"", true);
    const std::string debug = testing::internal::GetCapturedStderr();
    ::unsetenv("K71Q_DEBUG");
    // Debug output receives the unflushed piece too, and the secret is masked there as well as in
    // the broadcast.
    EXPECT_EQ(debug, "\r\nTelnet : Sent - \"****\r\n\"");
    ASSERT_EQ(listener.texts.size(), 1u);
    EXPECT_EQ(listener.texts[0], "\r\nTelnet : Sent - \"****\r\n\"");
    module.RemoveSecret("quillbarrow");
    module.BroadcastTrace("quillbarrow", true);
    EXPECT_EQ(listener.texts.back(), "quillbarrow");
}

TEST(Trace, PendingTextSurvivesTwoThreads) {
    TTraceModule module;
    constexpr int kPieces = 2000;
    auto writer = [&module](char c) {
        for (int i = 0; i < kPieces; ++i) module.BroadcastTrace(std::string(1, c), false);
    };
    std::thread a(writer, 'a');
    std::thread b(writer, 'b');
    a.join();
    b.join();
    const std::string pending = module.PendingText();
    // Nothing is flushed, so 2 x 2000 = 4000 characters must remain; a lost append would shorten
    // the text.
    ASSERT_EQ(pending.size(), 2u * kPieces);
    EXPECT_EQ(std::count(pending.begin(), pending.end(), 'a'), kPieces);
}

}  // namespace
}  // namespace zt
