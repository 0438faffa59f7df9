// INI lookups with the Windows profile-function rules, on real files.
#include "platform/ini/IniFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace k71q::ini {
namespace {

namespace fs = std::filesystem;

class IniFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp ? tmp : "/tmp") + "/ini.XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
    }
    void TearDown() override
    {
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }
    std::string Write(const std::string& name, const std::string& text)
    {
        std::string path = m_dir + "/" + name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    std::string m_dir;
};

// The shape of the upgrade settings file, with the liberties people take by hand.
const char* const kSettings =
    "; settings written by hand\r\n"
    "Stray=before any section\r\n"
    "[Zentrel Upgrade]\r\n"
    "Version = 5.01 build 7  \r\n"
    "\r\n"
    "  [ options ]\r\n"
    "LogLevel=-5\r\n"
    "TelnetData=1\r\n"
    "  MCPSync = 0\r\n"
    ";FTPPutRetries=9\r\n"
    "FTPPutRetries=12abc\r\n"
    "PauseBeforeFTP=abc\r\n"
    "PauseAfterFTP=\r\n"
    "PauseBeforeGet=+7\r\n"
    "PauseAfterGet=99999999999\r\n"
    "Quoted=\"  padded  \"\r\n"
    "Half=\"open\r\n"
    "Inline=4 ; not a comment\r\n"
    "LogLevel=3\r\n"
    "NoEquals\r\n"
    "[Timeouts]\n"
    "LockMCP=300\n"
    "[OPTIONS]\n"
    "CommitMIB=1\n";

TEST_F(IniFileTest, LookupsFollowTheWindowsRules)
{
    std::string path = Write("upgrade.ini", kSettings);
    struct Case {
        const char* section;
        const char* key;
        int defaultValue;
        int expected;
    };
    const Case ints[] = {
        {"Options", "LogLevel", 5, -5},         // negative; the first of two keys wins
        {"OPTIONS", "telnetdata", 0, 1},        // any case
        {"Options", "MCPSync", 1, 0},           // blanks around key and value
        {"Options", "FTPPutRetries", 3, 12},    // leading digits; the commented line is not read
        {"Options", "PauseBeforeFTP", 8, 8},    // no digits: default
        {"Options", "PauseAfterFTP", 9, 9},     // empty: default
        {"Options", "PauseBeforeGet", 0, 7},    // explicit plus sign
        {"Options", "PauseAfterGet", 6, 6},     // out of range: default
        {"Options", "Inline", 0, 4},
        {"Options", "Missing", 240, 240},
        {"Options", "CommitMIB", 3600, 3600},   // only the first section of a name is searched
        {"Timeouts", "LockMCP", 240, 300},
        {"Waits", "AfterCommitMIB", 60, 60},    // missing section
        {"", "Stray", 1, 1},                    // lines before any section belong to none
    };
    for (const auto& c : ints)
        EXPECT_EQ(GetPrivateProfileInt(c.section, c.key, c.defaultValue, path), c.expected) << c.section << "/" << c.key;

    struct TextCase {
        const char* section;
        const char* key;
        const char* defaultValue;
        const char* expected;
    };
    const TextCase texts[] = {
        {"zentrel upgrade", "VERSION", "", "5.01 build 7"},
        {"Options", "Quoted", "", "  padded  "},      // matching quotes are taken off
        {"Options", "Half", "", "\"open"},
        {"Options", "Inline", "", "4 ; not a comment"},
        {"Options", "PauseAfterFTP", "x", ""},          // present but empty is not the default
        {"Options", "NoEquals", "x", ""},
        {"Options", "Absent", "dflt  ", "dflt"},        // trailing blanks of the default go
    };
    for (const auto& c : texts)
        EXPECT_EQ(GetPrivateProfileString(c.section, c.key, c.defaultValue, path), c.expected) << c.key;
}

TEST_F(IniFileTest, UnusableFilesGiveDefaults)
{
    IniFile file;
    std::string error;
    EXPECT_EQ(file.Load(m_dir + "/ZTMonitor.ini", &error), IniFile::Status::Missing);
    EXPECT_EQ(error, "");
    EXPECT_EQ(GetPrivateProfileInt("OPTIONS", "Pending", -1, m_dir + "/ZTMonitor.ini"), -1);
    EXPECT_EQ(GetPrivateProfileString("OPTIONS", "Mode", "0", m_dir + "/ZTMonitor.ini"), "0");

    std::string binary = Write("binary.ini", std::string("[OPTIONS]\nMode=1\n\0\x01\x02", 20));
    EXPECT_EQ(file.Load(binary, &error), IniFile::Status::Binary);
    EXPECT_NE(error.find(binary), std::string::npos);
    EXPECT_EQ(GetPrivateProfileInt("OPTIONS", "Mode", 0, binary), 0);

    std::string big = "[OPTIONS]\nMode=1\n" + std::string(kMaxIniBytes, ';');
    std::string large = Write("large.ini", big);
    EXPECT_EQ(file.Load(large, &error), IniFile::Status::TooLarge);
    EXPECT_EQ(GetPrivateProfileInt("OPTIONS", "Mode", 0, large), 0);

    EXPECT_EQ(file.Load(m_dir, &error), IniFile::Status::Unreadable);
    EXPECT_EQ(GetPrivateProfileInt("OPTIONS", "Mode", 3, m_dir), 3);

    // A file just under the bound is still read.
    std::string fits = "[OPTIONS]\nMode=1\n";
    fits += std::string(kMaxIniBytes - fits.size(), '\n');
    EXPECT_EQ(GetPrivateProfileInt("OPTIONS", "Mode", 0, Write("fits.ini", fits)), 1);
}

TEST(ProfileInt, LeadingNumberRule)
{
    struct Case {
        const char* text;
        int expected;
    };
    const Case cases[] = {
        {"12abc", 12}, {"abc", -99}, {"-0", 0}, {"-", -99}, {"+", -99}, {" 42 ", 42},
        {"2147483647", 2147483647}, {"-2147483648", -2147483647 - 1}, {"2147483648", -99},
        {"00000000000000000000012", 12}, {"1.5", 1}, {"0x10", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseProfileInt(c.text, -99), c.expected) << c.text;
}

}  // namespace
}  // namespace k71q::ini
