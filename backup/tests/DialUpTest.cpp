/*
 * Checks the dial-up link against a fake provider that records what was dialled and hung up, the
 * FTP wrapper while it is not connected, and the mapping from version text to MIB version code.
 * The link's rule is ownership: Connect takes over a link that is already up or dials one, and the
 * destructor hangs up just what was dialled.
 */
#include <gtest/gtest.h>

#include "backup/FTPEx.h"
#include "backup/Job.h"
#include "backup/RasLink.h"
#include "platform/dialup/FakeDialUpProvider.h"

namespace {

using namespace zt::bck;
using k71q::dialup::FakeDialUpProvider;

TEST(RasLink, ExistingLinkIsUsedAndLeftUp) {
    FakeDialUpProvider provider;
    provider.AddExistingLink("Korvane", "192.0.2.7");
    {
        // The inner scope ends the link's life here, so that the checks after it see what the
        // destructor did.
        TRasLink link(kDialUpEntry, &provider);
        link.Connect();
        EXPECT_EQ(link.GetServerAddress(), "192.0.2.7");
        EXPECT_FALSE(link.DialledByUs());
    }
    EXPECT_TRUE(provider.DialedEntries().empty());
    EXPECT_TRUE(provider.HungUpEntries().empty());
    EXPECT_TRUE(provider.IsUp("Korvane"));
}

TEST(RasLink, DialledLinkIsHungUpAtTheEnd) {
    FakeDialUpProvider provider;
    provider.SetDialResult("Korvane", true, "192.0.2.8");
    {
        TRasLink link(kDialUpEntry, &provider);
        link.Connect();
        EXPECT_EQ(link.GetServerAddress(), "192.0.2.8");
    }
    EXPECT_EQ(provider.DialedEntries(), std::vector<std::string> {"Korvane"});
    EXPECT_EQ(provider.HungUpEntries(), std::vector<std::string> {"Korvane"});
}

TEST(RasLink, FailuresGiveNoAddress) {
    {
        // Room for five links: a sixth is not found.
        FakeDialUpProvider provider;
        for (int i = 0; i < 5; ++i) provider.AddExistingLink("other" + std::to_string(i), "192.0.2.1");
        // other0 to other4 fill the five places, which leaves this entry sixth and out of reach of
        // the search.
        provider.AddExistingLink("Korvane", "192.0.2.9");
        TRasLink link(kDialUpEntry, &provider);
        EXPECT_EQ(link.FindConnection("Korvane"), k71q::dialup::kNoLink);
        EXPECT_EQ(link.FindConnection("korvane"), k71q::dialup::kNoLink);
        EXPECT_NE(link.FindConnection("other4"), k71q::dialup::kNoLink);
    }
    {
        FakeDialUpProvider provider;
        provider.SetDialResult("Korvane", false);
        TRasLink link(kDialUpEntry, &provider);
        link.Connect();
        EXPECT_EQ(link.GetServerAddress(), "");
    }
    {
        // With this provider, Connect must give up before it tries to dial.
        FakeDialUpProvider missing(false);
        TRasLink link(kDialUpEntry, &missing);
        link.Connect();
        EXPECT_FALSE(link.IsConnected());
        EXPECT_TRUE(missing.DialedEntries().empty());
    }
}

TEST(FtpWrapper, ErrorTextsAndIdleDisconnect) {
    const std::pair<int, const char*> texts[] = {
        {0, "FTP Success."}, {2, "Error connecting to FTP server."}, {5, "Error getting FTP file."},
        {6, "Error verifying FTP file."}, {7, "Error verifying FTP file."}, {8, "FTP command timed out."},
        {9, "Unknown FTP error type."}, {-1, "Unknown FTP error type."},
    };
    for (const auto& [code, text] : texts) EXPECT_EQ(TFTPEx::GetErrorText(code), text) << code;
    // Without a connection, disconnecting succeeds with 0, while commands that need one return
    // their own error codes.
    TFTPEx ftp("127.0.0.1", "u", "p", 1000, 2, nullptr);
    EXPECT_FALSE(ftp.m_fnIsConnected());
    EXPECT_EQ(ftp.m_fnDisconnect(), 0);
    EXPECT_EQ(ftp.m_fnSetWorkingDir("os"), kFtpSetDir);
    EXPECT_EQ(ftp.m_fnGetFile("A", "/nonexistent/x"), kFtpGet);
}

TEST(MibVersion, CodeFromVersionText) {
    // Only the first two numbers count, so 6.0.3 gives 600. 5.1 maps to 509, not 510, and text
    // that does not begin with a number, leading blanks aside, gives 101.
    const std::pair<const char*, int> cases[] = {
        {"5.1", 509}, {"6.0", 600}, {"5.0", 500}, {"4.0", 400}, {"6.0.3", 600}, {" 3.5", 350}, {"V5", 101}, {"x", 101},
    };
    for (const auto& [text, code] : cases) EXPECT_EQ(MibVersionCode(text), code) << text;
}

}  // namespace
