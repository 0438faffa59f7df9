/*
 * Reads an INI file with repeated, empty and non-numeric entries through ProfileInt and
 * ProfileString and checks which value or default comes back.
 */
#include <gtest/gtest.h>

#include "TestFiles.h"
#include "upgrade/common/Profile.h"

namespace zt {
namespace {

TEST(Profile, WindowsSemantics) {
    test::WriteAll("p.ini",
                   "; comment\r\n[Options]\r\nLogLevel = 3\r\nBad=12x\r\nEmpty=\r\nNeg=-5\r\n"
                   "Word=abc\r\n[options]\r\nLogLevel=9\r\n[Zentrel Upgrade]\r\nversion=\"5.1 beta\"\r\n");
    EXPECT_EQ(ProfileInt("p.ini", "OPTIONS", "loglevel", 5), 3);  // first match, any case
    EXPECT_EQ(ProfileInt("p.ini", "Options", "Bad", 5), 12);  // leading digits, as Windows reads them
    EXPECT_EQ(ProfileInt("p.ini", "Options", "Empty", 5), 5);
    EXPECT_EQ(ProfileInt("p.ini", "Options", "Word", 5), 5);
    EXPECT_EQ(ProfileInt("p.ini", "Options", "Neg", 5), -5);
    EXPECT_EQ(ProfileInt("p.ini", "Options", "Missing", 7), 7);
    EXPECT_EQ(ProfileInt("missing.ini", "Options", "LogLevel", 7), 7);
    EXPECT_EQ(ProfileString("p.ini", "zentrel upgrade", "Version", "d"), "5.1 beta");
    // The limit of 3 counts characters after the quotes have been taken off, so "5.1 beta" gives
    // 5.1 and not a quote with two characters.
    EXPECT_EQ(ProfileString("p.ini", "Zentrel Upgrade", "Version", "d", 3), "5.1");
    EXPECT_EQ(ProfileString("p.ini", "Nowhere", "Version", "d"), "d");
}

}  // namespace
}  // namespace zt
