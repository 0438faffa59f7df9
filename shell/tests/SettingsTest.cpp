// Profile settings, the address list, the Options rules, the window
// placement text, the error list and the busy gate.
#include <gtest/gtest.h>

#include "platform/registry/Registry.h"
#include "shell/ErrorList.h"
#include "shell/NodeLoader.h"
#include "shell/Settings.h"

namespace k71q::shell {
namespace {
namespace reg = k71q::registry;

// Calls the shell's rules directly and compares their results, with no window and no node
// involved. The profile tests share one store: SetUp selects the terminal's profile and empties
// two sections, a test then writes raw values or goes through the list and Options functions, and
// the outcome is read back value by value. The parser, range, error list and gate tests use no
// profile and build their own objects.
class ProfileTest : public ::testing::Test {
protected:
    void SetUp() override {
        UseTerminalProfile();
        // A null entry name removes the whole section, so values left by an earlier test cannot
        // hide the defaults.
        reg::WriteProfileString(kOptions, nullptr, nullptr);
        reg::WriteProfileString("Settings", nullptr, nullptr);
    }
    static void StoreFive() {
        const char* values[] = {"A", "B", "C", "D", "E"};
        for (int i = 0; i < 5; ++i) reg::WriteProfileString(kOptions, AddressValueName(i), values[i]);
    }
    static std::vector<std::string> Stored(int n) {
        std::vector<std::string> out;
        // The fallback text tells a deleted value from one that is stored as an empty string.
        for (int i = 0; i < n; ++i) out.push_back(reg::GetProfileString(kOptions, AddressValueName(i), "<none>"));
        return out;
    }
};

TEST_F(ProfileTest, DefaultsAndProfileValuesUnderTheTerminalKey) {
    EXPECT_EQ(reg::ProfileKey(), "Software\\Brevanta\\K71q Pelm Terminal\\Pelm Application");
    AppSettings s = LoadSettings();
    EXPECT_EQ(s.timeout, 4);
    EXPECT_EQ(s.pollingInterval, 300);
    EXPECT_EQ(s.retryCount, 2);
    EXPECT_EQ(s.useEthernet, 0);
    EXPECT_EQ(s.showInitDialog, 1);
    EXPECT_EQ(s.readCommunity, "kestra");
    EXPECT_EQ(s.writeCommunity, "harlowe");
    EXPECT_TRUE(s.lineShelfBarsHidden);

    reg::WriteProfileInt(kOptions, "Timeout", 9);
    reg::WriteProfileInt(kOptions, "UseEthernet", 1);
    reg::WriteProfileString(kOptions, "IP", "10.1.2.3");
    reg::WriteProfileString(kOptions, "ReadCommunity", "other");
    reg::WriteProfileInt("General-Summary", "Bars", 6);
    s = LoadSettings();
    EXPECT_EQ(s.timeout, 9);
    EXPECT_EQ(s.useEthernet, 1);
    EXPECT_EQ(s.address, "10.1.2.3");
    EXPECT_EQ(s.readCommunity, "other");
    EXPECT_FALSE(s.lineShelfBarsHidden);
    // SetUp does not empty this section, so the test has to remove it for the tests that follow.
    reg::WriteProfileString("General-Summary", nullptr, nullptr);
}

TEST_F(ProfileTest, EnteredAddressMovesToTheTopAndTheListKeepsItsLength) {
    struct Case {
        std::string entered;
        std::vector<std::string> expected;
    } cases[] = {
        {"C", {"C", "A", "B", "D", "E"}},
        {"X", {"X", "A", "B", "C", "D"}},
        {"A", {"A", "B", "C", "D", "E"}},
        {"E", {"E", "A", "B", "C", "D"}},
        {"", {"A", "B", "C", "D", "E"}},  // an empty address is never remembered
    };
    for (const auto& c : cases) {
        // Each case rewrites the stored list, so the five values have to be put back first.
        // Entering C lifts it from third place and moves only A and B down; entering X, which is
        // new, moves all of them and pushes E out.
        StoreFive();
        auto list = LoadAddressList(ReadNumIP());
        RememberAddress(list, c.entered);
        StoreAddressList(list);
        EXPECT_EQ(Stored(5), c.expected) << "entered " << c.entered;
    }
}

TEST_F(ProfileTest, ShortListGrowsAndEmptyPositionsAreDeleted) {
    reg::WriteProfileString(kOptions, "IP", "A");
    reg::WriteProfileString(kOptions, "IP4", "stale");
    auto list = LoadAddressList(5);
    // Loading fills the list up to the requested length, with empty strings where nothing is
    // stored.
    ASSERT_EQ(list.size(), 5u);
    list[3].clear();  // a position that the list no longer holds
    RememberAddress(list, "B");
    StoreAddressList(list);
    EXPECT_EQ(Stored(5), (std::vector<std::string>{"B", "A", "<none>", "<none>", "<none>"}));
}

TEST_F(ProfileTest, ShrinkingNumIpDeletesTheSurplusAddresses) {
    StoreFive();
    // The arguments are the new and the old length: positions 2, 3 and 4, counted from 0, go,
    // while 0 and 1 stay.
    DeleteSurplusAddresses(2, 5);
    EXPECT_EQ(Stored(5), (std::vector<std::string>{"A", "B", "<none>", "<none>", "<none>"}));
}

TEST(OptionsRules, RangeMessagesInOrder) {
    struct Case {
        int timeout, polling, retry;
        const char* message;
    } cases[] = {
        {0, 300, 2, "Timeout interval must be greater than 0."},
        {0, -1, -1, "Timeout interval must be greater than 0."},
        {1, -1, 2, "Polling interval must be positive (use 0 to specify no polling)."},
        {1, 0, -1, "Retry Count must be positive."},
        {1, 0, 0, nullptr},
    };
    // Only the first broken rule is reported, in the order timeout, polling, retry: 0, -1, -1
    // gives the timeout text alone. The last case is the lower limit of what passes, since 0 is
    // allowed for polling and retry but not for the timeout.
    for (const auto& c : cases) {
        OptionsValues v;
        v.timeout = c.timeout;
        v.pollingInterval = c.polling;
        v.retryCount = c.retry;
        auto message = CheckOptions(v);
        if (c.message) {
            ASSERT_TRUE(message.has_value());
            EXPECT_EQ(*message, c.message);
        } else {
            EXPECT_FALSE(message.has_value());
        }
    }
}

TEST_F(ProfileTest, WriteBackStoresOnlyChangedValuesAndNamesTheRestart) {
    AppSettings app;
    OptionsValues v = OptionsFrom(app);
    v.timeout = 7;
    v.retryCount = 5;
    v.miYellow = 0;
    auto notice = WriteBackOptions(app, v);
    ASSERT_TRUE(notice.has_value());
    EXPECT_EQ(*notice, "Korvane must be restarted before the new Timeout Interval and/or Retry Count will take effect.\n");
    EXPECT_EQ(app.timeout, 7);
    EXPECT_EQ(reg::GetProfileInt(kOptions, "Timeout", -1), 7);
    EXPECT_EQ(reg::GetProfileInt(kOptions, "RetryCount", -1), 5);
    EXPECT_EQ(reg::GetProfileInt(kOptions, "MIYellow", -1), 0);
    EXPECT_EQ(reg::GetProfileInt(kOptions, "PollingInterval", -1), -1);  // unchanged: not written

    // The first call already copied timeout 7 into app, so now only the retry count differs and
    // the notice names it alone.
    v.retryCount = 1;
    notice = WriteBackOptions(app, v);
    ASSERT_TRUE(notice.has_value());
    EXPECT_EQ(*notice, "Korvane must be restarted before the new Retry Count will take effect.\n");
    v.pollingInterval = 0;
    // A new polling interval is stored and applied without a notice, because it needs no restart.
    EXPECT_FALSE(WriteBackOptions(app, v).has_value());
    EXPECT_EQ(app.pollingInterval, 0);
}

TEST(WindowPos, OnlyTenWholeNumbersParse) {
    auto p = ParseWindowPos("2,3,-1,-1,-8,-8,10,20,810,620");
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(p->flags, 2u);
    EXPECT_EQ(p->showCmd, 3u);
    EXPECT_EQ(p->maxX, -8);
    EXPECT_EQ(p->bottom, 620);
    EXPECT_EQ(FormatWindowPos(*p), "2,3,-1,-1,-8,-8,10,20,810,620");
    // In order: empty text, nine numbers, eleven numbers, a letter inside a number, an empty
    // field, a negative value in the unsigned first field, and a number too large for 32 bits.
    for (const char* bad : {"", "0,1,-1,-1,-1,-1,10,20,810", "0,1,-1,-1,-1,-1,10,20,810,620,5",
                            "0,1,-1,-1,-1,-1,10,20,810,6x0", "0,1,-1,-1,-1,-1,10,,810,620",
                            "-1,1,-1,-1,-1,-1,10,20,810,620", "0,1,-1,-1,-1,-1,10,20,810,99999999999"}) {
        EXPECT_FALSE(ParseWindowPos(bad).has_value()) << bad;
    }
}

TEST(ErrorListRules, KeepsAHundredAndOneThenDropsFiftyOldest) {
    ErrorList list;
    for (int i = 1; i <= 101; ++i) list.AddErrorText("line " + std::to_string(i));
    EXPECT_EQ(list.Lines().size(), 101u);
    list.AddErrorText("line 102");
    auto lines = list.Lines();
    ASSERT_EQ(lines.size(), 52u);
    EXPECT_EQ(lines.front(), "line 51");
    EXPECT_EQ(lines.back(), "line 102");

    auto first = list.TakeChanges();
    EXPECT_TRUE(first.lines.has_value());
    list.SetStatusText("Ready");
    // Taking the changes also marks them as delivered, so the lines are absent until one is added
    // again.
    auto second = list.TakeChanges();  // only the status changed
    EXPECT_EQ(second.status, "Ready");
    EXPECT_FALSE(second.lines.has_value());
}

TEST(BusyGateRules, FocusedFieldHoldsUntilAPeriodWithoutPageCommands) {
    BusyGate gate;
    EXPECT_FALSE(gate.IsBusy());
    gate.OnPageCommand(true, false);  // a field got the focus
    EXPECT_TRUE(gate.IsBusy());
    gate.OnTimer();  // activity in this period: not stale
    EXPECT_TRUE(gate.IsBusy());
    // It takes two timer calls to go stale: the first only uses up the activity noted by the page
    // command, the second finds none.
    gate.OnTimer();  // a full period without page commands
    EXPECT_TRUE(gate.Stale());
    EXPECT_FALSE(gate.IsBusy());
    // The field still counts as focused while the gate is stale, so a command without any focus
    // change is enough to make it busy again.
    gate.OnPageCommand(false, false);  // any page command ends the stale state
    EXPECT_TRUE(gate.IsBusy());
    gate.OnPageCommand(false, true);  // focus left the field
    EXPECT_FALSE(gate.IsBusy());

    bool dragging = true;
    gate.SetDragProbe([&] { return dragging; });
    gate.OnTimer();
    gate.OnTimer();
    EXPECT_TRUE(gate.IsBusy());  // a dragged bar holds even when stale
    dragging = false;
    // No timer or page command comes in between, so the probe is asked at the moment of the call
    // and its answer is not kept.
    EXPECT_FALSE(gate.IsBusy());
}

}  // namespace
}  // namespace k71q::shell
