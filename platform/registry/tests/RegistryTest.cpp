// Registry keys and the profile through the public interface, against real
// hive files; several writers (threads and processes) share one hive.
#include "platform/registry/Registry.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <atomic>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <thread>

namespace k71q::registry {
namespace {

namespace fs = std::filesystem;

// Runs the registry and profile calls against hive files in a temporary folder made for each test,
// checking both the results and what lies on disk. SetUp points two environment variables at those
// files, and a test that changes a variable later switches the hive used by the calls after it.
// The file helpers bypass the registry, so a test can act as another program or compare raw bytes.
// Tests of the profile functions call SetProfileKey first, since it decides the key their sections
// lie under. Where storage has to be proven, the test goes on with a copy of the hive.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Truncates and rewrites the same file instead of replacing it, so links to it stay. Binary mode
// keeps CRLF and LF exactly as given.
void WriteFile(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// Returns the permission bits without the file type, following links. A file that cannot be
// examined gives 0, which no test expects, so a missing file fails the comparison.
mode_t ModeOf(const std::string& path)
{
    struct stat sb{};
    if (::stat(path.c_str(), &sb) != 0)
        return 0;
    return sb.st_mode & 07777;
}

// Each test gets hive files of its own and leaves the environment as it found it.
class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp ? tmp : "/tmp") + "/registry.XXXXXX";
        // mkdtemp replaces the X characters in the string itself, which is why it gets the
        // writable buffer and m_dir is taken from the pattern only afterwards.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
        m_user = m_dir + "/user.reg";
        m_machine = m_dir + "/machine.reg";
        for (const char* name : kSaved) {
            const char* v = std::getenv(name);
            // An unset variable is kept as nullopt, apart from one set to empty text, so that
            // TearDown can unset it again. The saving must come before the setenv calls below.
            m_saved.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
        }
        ::setenv("K71Q_USER_REGISTRY", m_user.c_str(), 1);
        ::setenv("K71Q_MACHINE_REGISTRY", m_machine.c_str(), 1);
    }
    void TearDown() override
    {
        for (const auto& [name, value] : m_saved) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
        // The error_code form does not throw for a file system error, so a folder that cannot be
        // removed does not fail the test.
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }

    // Reading through another file name forces a load from disk, not from the cache.
    void UseCopyOfUserHive()
    {
        // copy_file refuses an existing target, so the counter gives each call a new name. After
        // the switch, writes go to the copy while m_user still names the original.
        std::string copy = m_dir + "/copy" + std::to_string(++m_copies) + ".reg";
        fs::copy_file(m_user, copy);
        ::setenv("K71Q_USER_REGISTRY", copy.c_str(), 1);
    }

    // Every variable a test sets or unsets has to be listed here, or its change leaks into the
    // tests that run after it in the same process.
    static constexpr const char* kSaved[] = {"K71Q_USER_REGISTRY", "K71Q_MACHINE_REGISTRY", "XDG_CONFIG_HOME", "HOME"};
    std::string m_dir, m_user, m_machine;
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
    int m_copies = 0;
};

TEST_F(RegistryTest, EveryValueKindSurvivesAFreshLoad)
{
    RegistryKey key;
    ASSERT_EQ(key.Create(Hive::CurrentUser, "Software\\Test\\Values"), kSuccess);
    // Backslashes, quotes, a line feed and a two-byte UTF-8 character in one text: the first two
    // need escapes, and the line feed cannot stand in a quoted value on one line.
    const std::string text = "C:\\Logs\\\"quoted\" line\nnext \xC3\xA9";
    std::vector<uint8_t> bytes;
    for (int i = 0; i < 100; ++i)
        bytes.push_back(static_cast<uint8_t>(255 - i));
    RegistryValue multi;
    // This kind goes through SetValue as raw bytes with an explicit type, which must come back as
    // 7 with the same five bytes.
    multi.type = static_cast<uint32_t>(ValueType::MultiString);
    multi.bytes = {'a', 0, 'b', 0, 0};
    ASSERT_EQ(key.SetString("Text", text), kSuccess);
    ASSERT_EQ(key.SetString("", "default"), kSuccess);
    ASSERT_EQ(key.SetDword("Number", 0xDEADBEEF), kSuccess);
    ASSERT_EQ(key.SetBinary("Bytes", bytes), kSuccess);
    ASSERT_EQ(key.SetBinary("NoBytes", {}), kSuccess);
    ASSERT_EQ(key.SetValue("Multi", multi), kSuccess);

    UseCopyOfUserHive();
    RegistryKey again;
    ASSERT_EQ(again.Open(Hive::CurrentUser, "Software\\Test\\Values"), kSuccess);
    std::string s;
    uint32_t d = 0;
    std::vector<uint8_t> b{1};
    RegistryValue v;
    EXPECT_EQ(again.QueryString("Text", s), kSuccess);
    EXPECT_EQ(s, text);
    EXPECT_EQ(again.QueryString("", s), kSuccess);
    EXPECT_EQ(s, "default");
    EXPECT_EQ(again.QueryDword("Number", d), kSuccess);
    EXPECT_EQ(d, 0xDEADBEEFu);
    EXPECT_EQ(again.QueryBinary("Bytes", b), kSuccess);
    EXPECT_EQ(b, bytes);
    // b still holds the 100 bytes of the query before, so an empty result shows that the call
    // replaces the content rather than leaving it or appending to it.
    EXPECT_EQ(again.QueryBinary("NoBytes", b), kSuccess);
    EXPECT_TRUE(b.empty());
    EXPECT_EQ(again.QueryValue("Multi", v), kSuccess);
    EXPECT_EQ(v.type, 7u);
    EXPECT_EQ(v.bytes, multi.bytes);

    // Wrong kinds and absent values.
    EXPECT_EQ(again.QueryDword("Text", d), kUnsupportedType);
    // Nothing is converted between kinds. A value that exists with another kind gives a different
    // code from one that is absent, so a caller can tell the two apart.
    EXPECT_EQ(again.QueryString("Number", s), kUnsupportedType);
    EXPECT_EQ(again.QueryString("Absent", s), kFileNotFound);

    // The buffer form: a string comes with its NUL; a short buffer says how much it needs.
    char buffer[8];
    // The size goes in as the room in the buffer and comes out as the bytes needed. "default" has
    // 7 characters and a NUL, so it fills the 8 bytes exactly.
    uint32_t size = sizeof buffer;
    uint32_t type = 0;
    EXPECT_EQ(again.QueryValue(buffer, "", size, &type), kSuccess);
    EXPECT_EQ(size, 8u);
    EXPECT_EQ(type, 1u);
    EXPECT_STREQ(buffer, "default");
    size = 4;
    EXPECT_EQ(again.QueryValue(buffer, "Text", size), kMoreData);
    EXPECT_EQ(size, text.size() + 1);
    size = 0;
    // A null buffer asks only for the size and succeeds, whereas a real buffer that is too short
    // gives kMoreData. A number needs 4 bytes.
    EXPECT_EQ(again.QueryValue(nullptr, "Number", size), kSuccess);
    EXPECT_EQ(size, 4u);
}

TEST_F(RegistryTest, NamesMatchWithoutCaseAndKeepTheirFirstSpelling)
{
    RegistryKey key;
    ASSERT_EQ(key.Create(Hive::CurrentUser, "Software\\Brevanta"), kSuccess);
    ASSERT_EQ(key.SetDword("Timeout", 4), kSuccess);

    RegistryKey upper;
    ASSERT_EQ(upper.Open(Hive::CurrentUser, "SOFTWARE\\BREVANTA", Access::ReadWrite), kSuccess);
    uint32_t d = 0;
    EXPECT_EQ(upper.QueryDword("TIMEOUT", d), kSuccess);
    EXPECT_EQ(d, 4u);
    // This has to change the value already there. A second entry, or a renamed one, would show in
    // the list of names below.
    ASSERT_EQ(upper.SetDword("TIMEOUT", 9), kSuccess);
    RegistryKey lower;
    // Walks through the two existing keys, whose spelling must stay, and adds only Options.
    ASSERT_EQ(lower.Create(Hive::CurrentUser, "software\\brevanta\\Options"), kSuccess);

    std::vector<std::string> names;
    ASSERT_EQ(key.EnumValues(names), kSuccess);
    EXPECT_EQ(names, std::vector<std::string>{"Timeout"});
    EXPECT_EQ(key.QueryDword("timeout", d), kSuccess);
    EXPECT_EQ(d, 9u);
    RegistryKey root;
    // An empty path opens the root of the hive, so the top-level keys can be listed.
    ASSERT_EQ(root.Open(Hive::CurrentUser, ""), kSuccess);
    ASSERT_EQ(root.EnumSubKeys(names), kSuccess);
    EXPECT_EQ(names, std::vector<std::string>{"Software"});
    ASSERT_EQ(key.EnumSubKeys(names), kSuccess);
    EXPECT_EQ(names, std::vector<std::string>{"Options"});
    // The spelling is checked in the file too: Options was created through a lower-case path but
    // is written below the first spelling of its parents.
    EXPECT_NE(ReadFile(m_user).find("[HKEY_CURRENT_USER\\Software\\Brevanta\\Options]"), std::string::npos);
}

TEST_F(RegistryTest, HandWrittenMachineHiveIsReadAndKeptOnWrite)
{
    WriteFile(m_machine,
              "REGEDIT4\r\n\r\n"
              "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\SNMP]\r\n\r\n"
              "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\QKSLOT.QKSlotCtrl.1\\CLSID]\r\n"
              "@=\"{DB41A9CC-7A02-11D0-B8E8-00A024BF5583}\"\r\n\r\n"
              "[HKEY_LOCAL_MACHINE\\Hardware\\Description\\System\\CentralProcessor\\0]\r\n"
              "\"~MHz\"=dword:00000a8c\r\n"
              "\"VendorIdentifier\"=\"GenuineIntel\"\r\n"
              "\"Signature\"=hex:01,02,03,04,05,06,07,08,09,10,11,12,13,14,15,16,17,18,19,20,\\\r\n"
              "  21,22,23,24,25,26,27,28,\\\r\n"
              "  29\r\n");
    // The key line for SNMP has no values under it, and the line alone is enough to make the key
    // exist. RASMAN is absent although its parent Services is there.
    EXPECT_TRUE(KeyExists(Hive::LocalMachine, "SYSTEM\\CurrentControlSet\\Services\\SNMP"));
    EXPECT_FALSE(KeyExists(Hive::LocalMachine, "SYSTEM\\CurrentControlSet\\Services\\RASMAN\\PPP"));
    RegistryKey clsid;
    ASSERT_EQ(clsid.Open(Hive::LocalMachine, "SOFTWARE\\Classes\\QKSLOT.QKSlotCtrl.1\\CLSID"), kSuccess);
    std::string s;
    EXPECT_EQ(clsid.QueryString("", s), kSuccess);
    EXPECT_EQ(s, "{DB41A9CC-7A02-11D0-B8E8-00A024BF5583}");

    RegistryKey cpu;
    ASSERT_EQ(cpu.Open(Hive::LocalMachine, "hardware\\description\\system\\centralprocessor\\0"), kSuccess);
    uint32_t mhz = 0;
    EXPECT_EQ(cpu.QueryDword("~MHz", mhz), kSuccess);
    // The data is hexadecimal: 0x0a8c is 10 * 256 + 140 = 2700.
    EXPECT_EQ(mhz, 2700u);
    std::vector<uint8_t> signature;
    EXPECT_EQ(cpu.QueryBinary("Signature", signature), kSuccess);
    ASSERT_EQ(signature.size(), 29u);
    EXPECT_EQ(signature.front(), 0x01);
    // The pairs look like decimal numbers but are hex. The pair at index 20 is "21", which must be
    // read as 0x21, that is 33.
    EXPECT_EQ(signature[20], 0x21);
    EXPECT_EQ(signature.back(), 0x29);

    // A write keeps everything that was there.
    RegistryKey server;
    ASSERT_EQ(server.Create(Hive::LocalMachine, "SOFTWARE\\Classes\\CLSID\\{X}\\InprocServer32"), kSuccess);
    ASSERT_EQ(server.SetString("", "/opt/k71q/lib/libQKSLOT.so"), kSuccess);
    // cpu was opened before another key object changed the hive, and it must go on working
    // afterwards without being opened again.
    EXPECT_EQ(cpu.QueryBinary("Signature", signature), kSuccess);
    EXPECT_EQ(signature.size(), 29u);
    EXPECT_TRUE(KeyExists(Hive::LocalMachine, "SYSTEM\\CurrentControlSet\\Services\\SNMP"));
    // The machine hive stays readable for other users, unlike the user hive, which is held to
    // 0600.
    EXPECT_EQ(ModeOf(m_machine), 0644u);
}

TEST_F(RegistryTest, MalformedHiveIsReportedAndNeverOverwritten)
{
    const std::string bad = "REGEDIT4\n[HKEY_CURRENT_USER\\Software\\Brevanta]\n\"Timeout\"=dword:4\nTimeout=5\n";
    WriteFile(m_user, bad);
    SetProfileKey("Brevanta", "Pelm");

    RegistryKey key;
    EXPECT_EQ(key.Open(Hive::CurrentUser, "Software\\Brevanta"), kBadDatabase);
    // Create and DeleteKey must fail before anything is saved, since saving would replace text
    // that could not be read. The comparison of the file at the end depends on this.
    EXPECT_EQ(key.Create(Hive::CurrentUser, "Software\\Other"), kBadDatabase);
    EXPECT_EQ(DeleteKey(Hive::CurrentUser, "Software"), kBadDatabase);
    EXPECT_FALSE(WriteProfileInt("Options", "Timeout", 7));
    // This call has no way to return an error code, so a hive that cannot be read looks like a
    // missing entry and gives the default. HiveError holds the reason.
    EXPECT_EQ(GetProfileInt("Options", "Timeout", 4), 4);
    std::string error = HiveError(Hive::CurrentUser);
    EXPECT_NE(error.find(m_user), std::string::npos) << error;
    EXPECT_NE(error.find("line 4"), std::string::npos) << error;
    EXPECT_EQ(ReadFile(m_user), bad);

    // Once mended, the file is used again.
    WriteFile(m_user, "REGEDIT4\n[HKEY_CURRENT_USER\\Software\\Brevanta\\Pelm\\Options]\n\"Timeout\"=dword:5\n");
    // No call is made to reload: the next query has to notice by itself that the file changed.
    EXPECT_EQ(GetProfileInt("Options", "Timeout", 4), 5);
    EXPECT_TRUE(WriteProfileInt("Options", "Timeout", 7));
    EXPECT_EQ(GetProfileInt("Options", "Timeout", 4), 7);
    // The stored error is cleared once the hive can be read again, so an old message does not
    // outlast its cause.
    EXPECT_EQ(HiveError(Hive::CurrentUser), "");
}

TEST_F(RegistryTest, ReadingNeverCreatesKeysOrFiles)
{
    // No hive file, in a folder that does not exist yet.
    std::string nested = m_dir + "/not-yet/user.reg";
    ::setenv("K71Q_USER_REGISTRY", nested.c_str(), 1);
    SetProfileKey("Brevanta\\K71q Pelm Terminal", "Pelm Application");
    RegistryKey key;
    EXPECT_EQ(key.Open(Hive::CurrentUser, "Software\\Brevanta"), kFileNotFound);
    EXPECT_FALSE(key.IsOpen());
    EXPECT_FALSE(KeyExists(Hive::CurrentUser, "Software"));
    EXPECT_EQ(GetProfileString("Options", "IP", "none"), "none");
    EXPECT_EQ(GetProfileInt("Options", "Timeout", 4), 4);
    std::vector<uint8_t> bytes;
    EXPECT_FALSE(GetProfileBinary("General", "State", bytes));
    // A null value asks for removal. With no hive there is nothing to remove, so the call returns
    // false and must create neither the file nor its folder.
    EXPECT_FALSE(WriteProfileString("Options", "IP3", nullptr));
    EXPECT_FALSE(fs::exists(m_dir + "/not-yet"));

    // An existing hive stays byte for byte and file for file.
    ::setenv("K71Q_USER_REGISTRY", m_user.c_str(), 1);
    RegistryKey options;
    ASSERT_EQ(options.Create(Hive::CurrentUser, "Software\\Brevanta\\K71q Pelm Terminal\\Pelm Application\\Options"),
              kSuccess);
    ASSERT_EQ(options.SetString("IP", "10.1.1.1"), kSuccess);
    const std::string before = ReadFile(m_user);
    // The inode and the modification time are kept together with the text, because equal bytes
    // alone would not reveal a file that was written again with the same content.
    struct stat was{};
    ASSERT_EQ(::stat(m_user.c_str(), &was), 0);

    // Neither of the two missing levels may be created by the lookup.
    EXPECT_EQ(key.Open(Hive::CurrentUser, "Software\\Brevanta\\Missing\\Deeper"), kFileNotFound);
    EXPECT_EQ(GetProfileString("Settings", "WindowPos", ""), "");
    EXPECT_EQ(GetProfileString("Options", "IP2", ""), "");
    EXPECT_EQ(GetProfileString("Options", "IP", ""), "10.1.1.1");
    RegistryKey readOnly;
    // Open without an access argument gives a key for reading only, so setting, deleting and
    // creating below it are all refused with kAccessDenied.
    ASSERT_EQ(readOnly.Open(Hive::CurrentUser, "Software\\Brevanta\\K71q Pelm Terminal\\Pelm Application\\Options"),
              kSuccess);
    EXPECT_EQ(readOnly.SetString("IP", "10.2.2.2"), kAccessDenied);
    EXPECT_EQ(readOnly.DeleteValue("IP"), kAccessDenied);
    RegistryKey sub;
    EXPECT_EQ(readOnly.CreateSubKey("New", sub), kAccessDenied);
    // Setting a value to what it already holds writes nothing.
    EXPECT_EQ(options.SetString("IP", "10.1.1.1"), kSuccess);

    struct stat now{};
    ASSERT_EQ(::stat(m_user.c_str(), &now), 0);
    EXPECT_EQ(ReadFile(m_user), before);
    // A changed inode would mean that the file was replaced; a changed time would mean that it was
    // written in place.
    EXPECT_EQ(now.st_ino, was.st_ino);
    EXPECT_EQ(now.st_mtim.tv_nsec, was.st_mtim.tv_nsec);
    EXPECT_EQ(now.st_mtim.tv_sec, was.st_mtim.tv_sec);
}

TEST_F(RegistryTest, UserHiveIsPrivate)
{
    ::unsetenv("K71Q_USER_REGISTRY");
    // The folder does not exist yet, so the first write has to create both it and k71q inside it.
    std::string config = m_dir + "/config";
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    const std::string expected = config + "/k71q/user.reg";
    EXPECT_EQ(HivePath(Hive::CurrentUser), expected);

    // Even a careless umask must not open the hive to others.
    mode_t old = ::umask(0);
    SetProfileKey("Brevanta", "Pelm");
    // The result is kept and checked only after the umask is restored. The umask belongs to the
    // whole process, and a failing ASSERT here would return with it still at 0.
    bool written = WriteProfileString("Options", "IP", "10.0.0.9");
    ::umask(old);
    ASSERT_TRUE(written);
    EXPECT_EQ(ModeOf(expected), 0600u);
    EXPECT_EQ(ModeOf(config + "/k71q"), 0700u);
    // The lock file beside the hive gets the same private mode, even under the open umask.
    EXPECT_EQ(ModeOf(expected + ".lock"), 0600u);

    // A hive opened up by hand is private again after the next write.
    ASSERT_EQ(::chmod(expected.c_str(), 0644), 0);
    ASSERT_TRUE(WriteProfileInt("Options", "Timeout", 4));
    EXPECT_EQ(ModeOf(expected), 0600u);

    ::unsetenv("XDG_CONFIG_HOME");
    ::setenv("HOME", (m_dir + "/home").c_str(), 1);
    // Without XDG_CONFIG_HOME the path falls back to .config below HOME. Only the path is asked
    // for, so that folder need not exist.
    EXPECT_EQ(HivePath(Hive::CurrentUser), m_dir + "/home/.config/k71q/user.reg");
}

TEST_F(RegistryTest, MachineHiveLiesBesideTheLibrary)
{
    // The expected path can be worked out only from the build folder, so without this variable the
    // test is skipped, not failed.
    const char* build = std::getenv("K71Q_BUILD_DIR");
    if (!build)
        GTEST_SKIP() << "K71Q_BUILD_DIR not set";
    ::unsetenv("K71Q_MACHINE_REGISTRY");
    // The library is in <build>/bin, so the hive is <build>/etc/k71q/machine.reg.
    std::string expected = (fs::path(build) / "etc" / "k71q" / "machine.reg").lexically_normal().string();
    // Both sides are resolved because the library may have been loaded through links. The weak
    // form also accepts a path whose last parts do not exist.
    EXPECT_EQ(fs::weakly_canonical(HivePath(Hive::LocalMachine)), fs::weakly_canonical(expected));
}

TEST_F(RegistryTest, ProfileFunctionsUseTheApplicationKey)
{
    SetProfileKey("Brevanta\\K71q Pelm Terminal", "Pelm Application");
    // The first argument holds a backslash and so spans two key levels; the second adds the last
    // one below Software.
    EXPECT_EQ(ProfileKey(), "Software\\Brevanta\\K71q Pelm Terminal\\Pelm Application");
    ASSERT_TRUE(WriteProfileInt("Options", "Timeout", 4));
    // A negative number is stored as its 32-bit pattern, so -1 appears as ffffffff in the file and
    // must come back as -1.
    ASSERT_TRUE(WriteProfileInt("Options", "RetryCount", -1));
    ASSERT_TRUE(WriteProfileString("Options", "IP", "10.0.0.1"));
    ASSERT_TRUE(WriteProfileString("Options", "IP2", "10.0.0.2"));
    ASSERT_TRUE(WriteProfileString("Options", "IP3", "10.0.0.3"));
    const std::vector<uint8_t> state{0, 1, 2, 0xFF};
    ASSERT_TRUE(WriteProfileBinary("General-Summary", "State", state));

    EXPECT_EQ(GetProfileInt("options", "timeout", 0), 4);
    EXPECT_EQ(GetProfileInt("Options", "RetryCount", 2), -1);
    EXPECT_EQ(GetProfileInt("Options", "IP", 77), 77);  // a string is no number
    // The number is not turned into the text "4"; a value of another kind counts as missing and
    // gives the default.
    EXPECT_EQ(GetProfileString("Options", "Timeout", "dflt"), "dflt");
    EXPECT_EQ(GetProfileString("Options", "IP2"), "10.0.0.2");
    std::vector<uint8_t> read;
    EXPECT_TRUE(GetProfileBinary("General-Summary", "State", read));
    EXPECT_EQ(read, state);

    // The hive holds them where other tools expect them, in the export format.
    const std::string text = ReadFile(m_user);
    // The search includes the closing bracket and the line feed, so it matches only the key line
    // of Options and not one of a key below it.
    EXPECT_NE(text.find("[HKEY_CURRENT_USER\\Software\\Brevanta\\K71q Pelm Terminal\\Pelm Application\\Options]\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\"Timeout\"=dword:00000004\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\"RetryCount\"=dword:ffffffff\n"), std::string::npos) << text;

    // A null value removes the entry, a null entry the whole section.
    EXPECT_TRUE(WriteProfileString("Options", "IP3", nullptr));
    EXPECT_EQ(GetProfileString("Options", "IP3", "gone"), "gone");
    EXPECT_EQ(GetProfileString("Options", "IP2", "gone"), "10.0.0.2");
    EXPECT_TRUE(WriteProfileString("Options", nullptr, nullptr));
    EXPECT_EQ(GetProfileInt("Options", "Timeout", 11), 11);
    // The key itself must be gone, not just emptied, while the section next to it stays.
    EXPECT_FALSE(KeyExists(Hive::CurrentUser, ProfileKey() + "\\Options"));
    EXPECT_TRUE(KeyExists(Hive::CurrentUser, ProfileKey() + "\\General-Summary"));
}

TEST_F(RegistryTest, KeysAreEnumeratedAndDeletedWithEverythingBelow)
{
    RegistryKey a, c, d;
    ASSERT_EQ(a.Create(Hive::CurrentUser, "Software\\A"), kSuccess);
    // The path has two levels, so B is created on the way and c refers to C below it.
    ASSERT_EQ(a.CreateSubKey("B\\C", c), kSuccess);
    ASSERT_EQ(a.CreateSubKey("D", d), kSuccess);
    ASSERT_EQ(c.SetString("deep", "x"), kSuccess);
    ASSERT_EQ(a.SetDword("one", 1), kSuccess);
    ASSERT_EQ(a.SetDword("two", 2), kSuccess);

    std::string name;
    uint32_t type = 0;
    // Indexes start at 0 and count direct children only: B is 0, D is 1, C is not listed, and
    // index 2 is past the end.
    EXPECT_EQ(a.EnumSubKey(0, name), kSuccess);
    EXPECT_EQ(name, "B");
    EXPECT_EQ(a.EnumSubKey(1, name), kSuccess);
    EXPECT_EQ(name, "D");
    EXPECT_EQ(a.EnumSubKey(2, name), kNoMoreItems);
    EXPECT_EQ(a.EnumValue(1, name, &type), kSuccess);
    EXPECT_EQ(name, "two");
    // Type 4 is the number kind that SetDword stores.
    EXPECT_EQ(type, 4u);
    EXPECT_EQ(a.EnumValue(2, name), kNoMoreItems);

    ASSERT_EQ(a.DeleteSubKey("b"), kSuccess);
    EXPECT_FALSE(KeyExists(Hive::CurrentUser, "Software\\A\\B\\C"));
    std::string s;
    // c is still open although its key went away with the parent. kKeyDeleted tells the caller
    // that the key is gone, where kFileNotFound would mean only the value.
    EXPECT_EQ(c.QueryString("deep", s), kKeyDeleted);
    EXPECT_EQ(c.SetString("deep", "y"), kKeyDeleted);
    EXPECT_FALSE(KeyExists(Hive::CurrentUser, "Software\\A\\B"));  // the failed set made nothing
    EXPECT_EQ(a.DeleteSubKey("B"), kFileNotFound);
    EXPECT_EQ(a.DeleteValue("one"), kSuccess);
    EXPECT_EQ(a.DeleteValue("one"), kFileNotFound);

    EXPECT_EQ(DeleteKey(Hive::CurrentUser, "software\\a"), kSuccess);
    EXPECT_FALSE(KeyExists(Hive::CurrentUser, "Software\\A\\D"));
    // Only the named key and what lies below it go; the parent stays even when this leaves it
    // without subkeys.
    EXPECT_TRUE(KeyExists(Hive::CurrentUser, "Software"));
    EXPECT_EQ(DeleteKey(Hive::CurrentUser, "Software\\A"), kFileNotFound);
    // An empty path means the root of the hive, which can be opened but not deleted.
    EXPECT_EQ(DeleteKey(Hive::CurrentUser, ""), kInvalidParameter);

    // Names the file format could not hold are refused.
    RegistryKey bad;
    EXPECT_EQ(bad.Create(Hive::CurrentUser, "Software\\line\nbreak"), kInvalidParameter);
    RegistryKey sw;
    ASSERT_EQ(sw.Open(Hive::CurrentUser, "Software", Access::ReadWrite), kSuccess);
    // The line break is refused in a name only; in the text of a value it is allowed and survives
    // a reload, as the first test shows.
    EXPECT_EQ(sw.SetString("a\nb", "x"), kInvalidParameter);
    RegistryKey closed;
    // A key that was never opened gives kInvalidHandle for reads and writes alike, unlike an open
    // one whose key was deleted.
    EXPECT_EQ(closed.QueryString("x", s), kInvalidHandle);
    EXPECT_EQ(closed.SetString("x", "y"), kInvalidHandle);
}

TEST_F(RegistryTest, ChangesMadeByOthersAreSeenAndKept)
{
    RegistryKey key;
    ASSERT_EQ(key.Create(Hive::CurrentUser, "Software\\Shared"), kSuccess);
    ASSERT_EQ(key.SetString("Mine", "1"), kSuccess);
    // Another program rewrites the file in place.
    WriteFile(m_user, "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Shared]\n\"Mine\"=\"1\"\n\"Theirs\"=\"2\"\n");
    std::string s;
    // The key was opened before the file changed, so the query has to pick up the new content
    // instead of answering from what was loaded earlier.
    EXPECT_EQ(key.QueryString("Theirs", s), kSuccess);
    EXPECT_EQ(s, "2");
    // The write must start from the file as it is now. Starting from the older tree would save
    // "Mine" and silently drop "Theirs".
    ASSERT_EQ(key.SetString("Mine", "3"), kSuccess);
    UseCopyOfUserHive();
    RegistryKey fresh;
    ASSERT_EQ(fresh.Open(Hive::CurrentUser, "Software\\Shared"), kSuccess);
    EXPECT_EQ(fresh.QueryString("Theirs", s), kSuccess);
    EXPECT_EQ(fresh.QueryString("Mine", s), kSuccess);
    EXPECT_EQ(s, "3");
}

// Writes count values named <prefix><i> into Software\Shared, checking each one.
bool WriteMany(const std::string& prefix, int count)
{
    // Each writer calls Create, since any of them may come first; for the others the key already
    // exists. Failure is returned as a plain bool because this also runs in forked children, whose
    // test results the parent would not see.
    RegistryKey key;
    if (key.Create(Hive::CurrentUser, "Software\\Shared") != kSuccess)
        return false;
    for (int i = 0; i < count; ++i) {
        std::string name = prefix + std::to_string(i);
        uint32_t back = 0;
        // The value is read back at once, while other writers are busy, so a change lost right
        // after its own write is caught here and not only in the final count.
        if (key.SetDword(name, static_cast<uint32_t>(i)) != kSuccess || key.QueryDword(name, back) != kSuccess ||
            back != static_cast<uint32_t>(i))
            return false;
    }
    return true;
}

TEST_F(RegistryTest, ConcurrentWritersLoseNoChange)
{
    constexpr int kProcesses = 2;
    constexpr int kThreads = 2;
    constexpr int kWrites = 120;
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        // The children are forked before any writer thread starts. A fork copies only the calling
        // thread, so a lock held by another thread at that moment would stay held in the child for
        // good.
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        // _exit ends the child without running the rest of the tests or the parent's exit
        // handlers; the exit status carries the result back.
        if (pid == 0)
            ::_exit(WriteMany("process" + std::to_string(p) + "_", kWrites) ? 0 : 1);
        children.push_back(pid);
    }
    std::vector<std::thread> threads;
    // A vector of char gives each thread a byte of its own, where vector<bool> packs flags into
    // shared words and would make these writes a data race. It has its full size from the start,
    // so nothing moves while threads write.
    std::vector<char> ok(kThreads, 0);
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t, &ok] { ok[t] = WriteMany("thread" + std::to_string(t) + "_", kWrites); });
    for (auto& th : threads)
        th.join();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_TRUE(ok[t]) << "thread " << t;

    // One limit of 60 seconds covers all the children together, so writers that lock each other
    // out fail the test instead of hanging it.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (pid_t pid : children) {
        int status = 0;
        pid_t done = 0;
        // With WNOHANG, waitpid returns 0 while the child runs, its pid once it has ended and -1
        // on an error. The last two both end the loop.
        while ((done = ::waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // Still 0 means that the time ran out. The child is killed and then waited for, so that it
        // neither goes on writing nor stays as a zombie.
        if (done == 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            ADD_FAILURE() << "writer process " << pid << " did not finish";
            continue;
        }
        // The exit code means something only after a normal exit, so that is tested first; a child
        // ended by a signal fails here.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "writer process " << pid;
    }

    UseCopyOfUserHive();
    RegistryKey key;
    ASSERT_EQ(key.Open(Hive::CurrentUser, "Software\\Shared"), kSuccess);
    std::vector<std::string> names;
    ASSERT_EQ(key.EnumValues(names), kSuccess);
    // Every writer uses names of its own, so nothing may overlap: (2 + 2) * 120 = 480 values. A
    // smaller number means that one writer saved over another's change.
    EXPECT_EQ(names.size(), static_cast<std::size_t>((kProcesses + kThreads) * kWrites));
    // These prefixes have to match kProcesses and kThreads. If those constants grow, the new
    // writers' values are covered by the count only until this list grows too.
    for (const char* prefix : {"process0_", "process1_", "thread0_", "thread1_"}) {
        for (int i = 0; i < kWrites; ++i) {
            uint32_t v = 0;
            ASSERT_EQ(key.QueryDword(prefix + std::to_string(i), v), kSuccess) << prefix << i;
            EXPECT_EQ(v, static_cast<uint32_t>(i));
        }
    }
}

// Something other than a regular file in the hive's place: the hive is refused
// at once with a reason, its defaults are used, and the thing is left alone.
TEST_F(RegistryTest, HiveThatIsNotARegularFileIsRefusedWithoutBlocking)
{
    // Opening a FIFO for reading normally waits until something opens it for writing, and nothing
    // does here, so a plain open of the hive would hang.
    ASSERT_EQ(::mkfifo(m_user.c_str(), 0600), 0);
    SetProfileKey("Brevanta", "Pelm");
    std::atomic<bool> done{false};
    std::atomic<bool> released{false};
    // A reader stuck on the FIFO is released by opening its other end, so a
    // regression fails here instead of hanging the suite.
    std::thread watchdog([&] {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (!done) {
            released = true;
            // Without O_NONBLOCK this open would itself wait for a reader. With it, the call fails
            // at once if no reader is there, so the watchdog can always finish.
            int fd = ::open(m_user.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                ::close(fd);
        }
    });
    // The results are only stored here and checked after the join. An ASSERT that returned early
    // would destroy a thread still running, which ends the whole process.
    std::string ip = GetProfileString("Options", "IP", "none");
    bool wrote = WriteProfileString("Options", "IP", "10.0.0.1");
    // Set before the join, as the watchdog would otherwise sleep through its full 20 seconds and
    // report a block that never happened.
    done = true;
    watchdog.join();
    EXPECT_FALSE(released) << "reading the hive blocked on the FIFO";
    EXPECT_EQ(ip, "none");
    EXPECT_FALSE(wrote);
    EXPECT_NE(HiveError(Hive::CurrentUser).find("not a regular file"), std::string::npos) << HiveError(Hive::CurrentUser);
    struct stat sb{};
    // lstat looks at the entry itself without following links, to show that the FIFO was not
    // replaced by a file.
    ASSERT_EQ(::lstat(m_user.c_str(), &sb), 0);
    EXPECT_TRUE(S_ISFIFO(sb.st_mode));
}

// A file linked at the old fixed temporary name must be neither overwritten nor
// have its mode changed by a write of the hive.
TEST_F(RegistryTest, WriteNeverTouchesAFileLinkedBesideTheHive)
{
    const std::string victim = m_dir + "/victim.txt";
    const std::string content = "keep me\n";
    WriteFile(victim, content);
    ASSERT_EQ(::chmod(victim.c_str(), 0644), 0);
    // A hard link shares the file's content and mode, so truncating or changing the mode of
    // user.reg.tmp would show in victim.txt.
    ASSERT_EQ(::link(victim.c_str(), (m_user + ".tmp").c_str()), 0);
    SetProfileKey("Brevanta", "Pelm");
    // The first write creates the hive and the second one replaces an existing hive; both must
    // leave the linked file alone.
    ASSERT_TRUE(WriteProfileString("Options", "IP", "10.0.0.2"));
    ASSERT_TRUE(WriteProfileInt("Options", "Timeout", 4));
    EXPECT_EQ(ReadFile(victim), content);
    EXPECT_EQ(ModeOf(victim), 0644u);
    EXPECT_EQ(ModeOf(m_user), 0600u);
    UseCopyOfUserHive();
    EXPECT_EQ(GetProfileString("Options", "IP", ""), "10.0.0.2");
    // No temporary file is left behind.
    std::size_t entries = 0;
    // Counts names with something after ".reg.", leaving out the lock file and the link planted
    // above. A leftover such as user.reg.x1 would count, while copy1.reg does not because nothing
    // follows its ending.
    for (const auto& e : fs::directory_iterator(m_dir))
        entries += e.path().filename().string().find(".reg.") != std::string::npos &&
                   e.path().extension() != ".lock" && e.path().extension() != ".tmp";
    EXPECT_EQ(entries, 0u);
}

// A hive kept elsewhere behind links (a chain of an absolute and a relative
// one) is saved into the file the links end at; the links stay.
TEST_F(RegistryTest, LinkedHiveKeepsItsLinks)
{
    const std::string folder = m_dir + "/dotfiles";
    ASSERT_TRUE(fs::create_directory(folder));
    const std::string target = folder + "/user.reg";
    WriteFile(target, "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Brevanta\\Pelm\\Options]\r\n\"Kept\"=\"yes\"\r\n");
    const std::string alias = m_dir + "/alias.reg";
    // A relative link target is resolved from the folder of the link, not from the working
    // directory, so this one leads to dotfiles below m_dir.
    ASSERT_EQ(::symlink("dotfiles/user.reg", alias.c_str()), 0);
    ASSERT_EQ(::symlink(alias.c_str(), m_user.c_str()), 0);
    SetProfileKey("Brevanta", "Pelm");
    ASSERT_TRUE(WriteProfileString("Options", "IP", "10.0.0.3"));
    // A save that renamed a new file over m_user would leave a regular file here and the target
    // unchanged.
    EXPECT_TRUE(fs::is_symlink(m_user));
    EXPECT_TRUE(fs::is_symlink(alias));
    // Reads the target by its own path, so the check does not depend on the links. The old value
    // must be there beside the new one.
    const std::string saved = ReadFile(target);
    EXPECT_NE(saved.find("\"IP\"=\"10.0.0.3\""), std::string::npos) << saved;
    EXPECT_NE(saved.find("\"Kept\"=\"yes\""), std::string::npos) << saved;
    // A temporary file could be left beside the link or beside the target, so both folders are
    // searched. Here a .tmp name counts as well, since this test plants none.
    for (const std::string& place : {m_dir, folder}) {
        for (const auto& e : fs::directory_iterator(place)) {
            if (e.path().extension() != ".lock") {
                EXPECT_EQ(e.path().filename().string().find(".reg."), std::string::npos) << e.path();
            }
        }
    }
}

}  // namespace
}  // namespace k71q::registry
