// The serial-cable link against the scriptable dial-up provider.
#include <gtest/gtest.h>

#include <memory>

#include "node/DialUpLink.h"
#include "node/MainFrameRecorder.h"
#include "node/UiHost.h"
#include "platform/dialup/FakeDialUpProvider.h"

namespace k71q::node {
namespace {

// Checks how CDialUpLink chooses between joining a link that is already up and dialling one, which
// address DialNode returns, and which entries HangUp closes. The tests script a fake provider, run
// the link against it, then read back the provider's dialled and hung-up lists. Status lines are
// read from the recorder, which SetUp installs as the main frame before a link is used.
class DialUp : public ::testing::Test {
protected:
    void SetUp() override {
        frame = std::make_shared<MainFrameRecorder>();
        SetMainFrame(frame);
    }
    void TearDown() override { SetMainFrame(nullptr); }
    std::shared_ptr<MainFrameRecorder> frame;
    std::shared_ptr<dialup::FakeDialUpProvider> fake = std::make_shared<dialup::FakeDialUpProvider>();
};

TEST_F(DialUp, ExistingLinkIsUsedAndLeftUp) {
    fake->AddExistingLink("Other", "10.9.9.9");
    fake->AddExistingLink("PelmTerminal", "10.1.2.3");
    CDialUpLink link(fake);
    EXPECT_EQ(link.DialNode(), "10.1.2.3");
    EXPECT_TRUE(fake->DialedEntries().empty());
    link.HangUp();
    // HangUp closes only what this object dialled; a link found already up stays up.
    EXPECT_TRUE(fake->HungUpEntries().empty());
    EXPECT_TRUE(fake->IsUp("PelmTerminal"));
    EXPECT_EQ(frame->Errors(), std::vector<std::string>{"Connected."});
}

TEST_F(DialUp, SecondEntryDialledWhenTheFirstFailsAndHungUpAtStop) {
    fake->SetDialResult("Korvane", false);
    fake->SetDialResult("PelmTerminal", true, "192.168.5.1");
    CDialUpLink link(fake);
    EXPECT_EQ(link.DialNode(), "192.168.5.1");
    EXPECT_EQ(fake->DialedEntries(), (std::vector<std::string>{"Korvane", "PelmTerminal"}));
    link.HangUp();
    // A repeated HangUp must do nothing, so the list below still holds one entry.
    link.HangUp();
    EXPECT_EQ(fake->HungUpEntries(), std::vector<std::string>{"PelmTerminal"});
}

TEST_F(DialUp, MissingServiceReportsTwoLines) {
    CDialUpLink link(std::make_shared<dialup::FakeDialUpProvider>(false));
    EXPECT_EQ(link.DialNode(), "");
    EXPECT_EQ(frame->Errors(), (std::vector<std::string>{"RAS library not installed.", "Error connecting to System."}));
    // A null provider is accepted too: DialNode gives an empty address and HangUp returns
    // normally.
    CDialUpLink none(nullptr);
    EXPECT_EQ(none.DialNode(), "");
    none.HangUp();
}

TEST_F(DialUp, EveryActiveLinkIsLookedAt) {
    for (int i = 0; i < 5; ++i) fake->AddExistingLink("Other" + std::to_string(i), "10.0.0." + std::to_string(i + 1));
    fake->AddExistingLink("Korvane", "10.7.7.7");
    CDialUpLink link(fake);
    EXPECT_EQ(link.DialNode(), "10.7.7.7");
    EXPECT_TRUE(fake->DialedEntries().empty());
}

TEST_F(DialUp, FailedEnumerationDialsAndBothFailingGivesNoAddress) {
    fake->AddExistingLink("Korvane", "10.7.7.7");
    // Korvane is up, but with enumeration failing it cannot be found, so both entries get dialled.
    fake->SetEnumerateFails(true);
    fake->SetDialResult("Korvane", false);
    fake->SetDialResult("PelmTerminal", false);
    CDialUpLink link(fake);
    EXPECT_EQ(link.DialNode(), "");
    EXPECT_EQ(fake->DialedEntries(), (std::vector<std::string>{"Korvane", "PelmTerminal"}));
    // One line covers the whole attempt, not one for each failed entry.
    EXPECT_EQ(frame->Errors(), std::vector<std::string>{"Error connecting to System."});
    link.HangUp();
    EXPECT_TRUE(fake->HungUpEntries().empty());
}

TEST_F(DialUp, OnlyAUnicastPeerBecomesTheNodeAddress) {
    // Dialling succeeds each time, but the peer is loopback, multicast, unspecified, broadcast,
    // one octet short or not numeric.
    for (const char* peer : {"127.0.0.1", "224.0.0.9", "0.0.0.0", "255.255.255.255", "10.0.0", "host"}) {
        auto provider = std::make_shared<dialup::FakeDialUpProvider>();
        provider->SetDialResult("Korvane", true, peer);
        // The recorder outlives each pass while the provider is new, so old lines would break the
        // exact comparison from the second peer on.
        frame->ClearTexts();
        CDialUpLink link(provider);
        EXPECT_EQ(link.DialNode(), "") << peer;
        EXPECT_EQ(frame->Errors(), std::vector<std::string>{"Error connecting to System."}) << peer;
        link.HangUp();  // dialled by us: still hung up
        EXPECT_EQ(provider->HungUpEntries(), std::vector<std::string>{"Korvane"}) << peer;
    }
}

}  // namespace
}  // namespace k71q::node
