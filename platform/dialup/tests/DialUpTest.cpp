/*
 * Exercises the pppd-backed dial-up provider against a shell script that plays pppd, and then the
 * entry-name rules, the scripted fake provider and the system peer lookup. The fixture gives each
 * test its own directory holding the script, its argument log and a run directory of pid files,
 * and steers the script through environment variables. Control passes from Dial to the script,
 * which logs its arguments and may leave a sleeping daemon with a pid file; the tests then read
 * both back. Peer addresses come from a fixture field, so no real PPP link is needed. Teardown
 * kills whatever processes remain before it deletes the directory that names them.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/dialup/DialUp.h"
#include "platform/dialup/FakeDialUpProvider.h"

using namespace k71q::dialup;
namespace fs = std::filesystem;

extern char** environ;

namespace {

// Stands in for pppd: writes its arguments to $FAKE_PPPD_LOG and, per
// $FAKE_PPPD_MODE, leaves a daemon with a pid file (up), fails (fail) or
// never returns (hang).
constexpr const char* kFakePppd = R"(#!/bin/sh
for a in "$@"; do printf '%s\n' "$a"; done > "$FAKE_PPPD_LOG"
if [ -n "$FAKE_CHECK_FD" ] && [ -e "/proc/$$/fd/$FAKE_CHECK_FD" ]; then echo leaked > "$FAKE_PPPD_LOG.fd"; fi
case "$FAKE_PPPD_MODE" in
up)
  sleep 60 </dev/null >/dev/null 2>&1 &
  printf '%s\nppp7\n' "$!" > "$FAKE_RUN/ppp-$2.pid"
  exit 0 ;;
hang)
  exec sleep 30 ;;
*)
  exit 1 ;;
esac
)";

bool ProcessGone(pid_t pid)
{
    // Gone, or a zombie waiting for a parent that does not reap it.
    if (::kill(pid, 0) != 0)
        return true;
    // The state letter follows the command name, as in "4000 (sleep) Z 1", where the last ')' is
    // at index 11 and the state at 13. Searching from the end matters because a command name may
    // itself contain ')'. If the process vanished before the read, the text is empty and the
    // answer is false; the next poll's kill then settles it.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    auto close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'Z';
}

// Polls every 10 ms, so 5000 gives 500 checks, plus a last one after the final sleep. Below 10 ms
// the loop is skipped and only that last check runs.
bool WaitGone(pid_t pid, int ms)
{
    for (int i = 0; i < ms / 10; ++i) {
        if (ProcessGone(pid))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return ProcessGone(pid);
}

// Starts a real process whose pid can stand in a pid file as a live link. It is a child of the
// test, so someone must kill and reap it: tests do so themselves or add the pid to m_toStop.
pid_t SpawnSleeper()
{
    pid_t pid = 0;
    char sleepPath[] = "/bin/sleep", seconds[] = "60";
    char* argv[] = {sleepPath, seconds, nullptr};
    EXPECT_EQ(::posix_spawn(&pid, sleepPath, nullptr, nullptr, argv, environ), 0);
    return pid;
}

class PppdProviderTest : public testing::Test {
protected:
    void SetUp() override
    {
        const char* tmp = std::getenv("TMPDIR");
        m_dir = fs::path(tmp ? tmp : "/tmp") / ("dialup-" + std::to_string(::getpid()) + "-" +
                                                 testing::UnitTest::GetInstance()->current_test_info()->name());
        // A directory left by an earlier process with the same pid would bring old logs and pid
        // files into tests that check for their absence.
        fs::remove_all(m_dir);
        fs::create_directories(m_dir / "run");
        m_pppd = (m_dir / "pppd").string();
        // The temporary stream closes at the end of this statement, so the script is completely
        // written before anything runs it.
        std::ofstream(m_pppd) << kFakePppd;
        fs::permissions(m_pppd, fs::perms::owner_all);
        m_log = (m_dir / "argv.log").string();
        setenv("FAKE_PPPD_LOG", m_log.c_str(), 1);
        setenv("FAKE_RUN", RunDir().c_str(), 1);
        // The environment outlives a test, so the mode is put back to "up" here; otherwise a
        // "hang" set by one test would carry over into the next.
        setenv("FAKE_PPPD_MODE", "up", 1);
    }

    void TearDown() override
    {
        for (pid_t pid : m_toStop) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        // Daemons left by the fake pppd.
        for (const auto& item : fs::directory_iterator(RunDir())) {
            // Only a readable number above 1 is signalled. kill treats 0 and negative values as
            // process groups, and 1 is init; text such as "hello" or a number too large for long
            // fails the extraction and is skipped.
            std::ifstream in(item.path());
            long pid = 0;
            if (in >> pid && pid > 1 && pid != ::getpid())
                ::kill(static_cast<pid_t>(pid), SIGKILL);
        }
        fs::remove_all(m_dir);
    }

    std::string RunDir() const { return (m_dir / "run").string(); }

    std::unique_ptr<DialUpProvider> Provider(uint32_t dialTimeoutMs = 20000)
    {
        PppdOptions options;
        options.pppdPath = m_pppd;
        options.runDir = RunDir();
        options.dialTimeoutMs = dialTimeoutMs;
        // The callback reads m_peer at the time of the call, so a test can change the address
        // under a live provider. It captures the fixture, which must therefore outlive the
        // provider.
        options.peerAddressOf = [this](const std::string& interfaceName) {
            m_askedInterface = interfaceName;
            return m_peer;
        };
        return MakePppdProvider(options);
    }

    std::vector<std::string> LoggedArgs() const
    {
        std::ifstream in(m_log);
        std::vector<std::string> args;
        for (std::string line; std::getline(in, line);)
            args.push_back(line);
        return args;
    }

    // Writes the same file name the script uses, ppp-<entry>.pid, with the pid on the first line
    // and the interface on the second, so a test can plant links that no Dial created.
    void WritePidFile(const std::string& entry, const std::string& text)
    {
        std::ofstream(RunDir() + "/ppp-" + entry + ".pid") << text;
    }

    pid_t PidInFile(const std::string& entry)
    {
        std::ifstream in(RunDir() + "/ppp-" + entry + ".pid");
        long pid = 0;
        in >> pid;
        return static_cast<pid_t>(pid);
    }

    fs::path m_dir;
    std::string m_pppd;
    std::string m_log;
    std::string m_peer = "10.20.30.1";
    std::string m_askedInterface;
    std::vector<pid_t> m_toStop;
};

} // namespace

TEST_F(PppdProviderTest, DialRunsPppdWithTheFixedArgumentsAndHangsUpOnlyItsOwnLink)
{
    auto provider = Provider();
    ASSERT_TRUE(provider->IsAvailable());
    // A descriptor of ours without close-on-exec must not reach the daemon.
    int ours = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(ours, 0);
    // The script looks for this descriptor number in its own /proc fd directory and writes a ".fd"
    // file if it is open there, which is what the check after Dial looks for.
    setenv("FAKE_CHECK_FD", std::to_string(ours).c_str(), 1);

    LinkHandle link = provider->Dial("Korvane");
    ::close(ours);
    unsetenv("FAKE_CHECK_FD");
    EXPECT_FALSE(fs::exists(m_log + ".fd"));
    ASSERT_NE(link, kNoLink);
    // The order counts as well as the content: the script takes its second argument as the entry
    // name when it names the pid file.
    EXPECT_EQ(LoggedArgs(), (std::vector<std::string>{"call", "Korvane", "linkname", "Korvane", "updetach"}));
    pid_t daemon = PidInFile("Korvane");
    ASSERT_GT(daemon, 1);

    EXPECT_EQ(provider->GetServerAddress(link), "10.20.30.1");
    EXPECT_EQ(m_askedInterface, "ppp7");

    // A link that was up before: listed, but never hung up by us.
    pid_t foreign = SpawnSleeper();
    m_toStop.push_back(foreign);
    WritePidFile("PelmTerminal", std::to_string(foreign) + "\nppp3\n");

    auto links = provider->EnumerateLinks();
    ASSERT_TRUE(links);
    ASSERT_EQ(links->size(), 2u);
    EXPECT_EQ((*links)[0].entry, "Korvane");
    EXPECT_EQ((*links)[0].handle, link);
    EXPECT_EQ((*links)[0].pid, daemon);
    EXPECT_EQ((*links)[0].interfaceName, "ppp7");
    EXPECT_EQ((*links)[1].entry, "PelmTerminal");
    EXPECT_EQ((*links)[1].interfaceName, "ppp3");
    EXPECT_NE((*links)[1].handle, link);

    // The handle is valid and the process alive, so the refusal can only come from who dialled it.
    // Checking the process afterwards shows that no signal was sent in spite of the false result.
    EXPECT_FALSE(provider->HangUp((*links)[1].handle));
    EXPECT_FALSE(ProcessGone(foreign));

    EXPECT_TRUE(provider->HangUp(link));
    // Polled because the daemon may end a moment after HangUp returns.
    EXPECT_TRUE(WaitGone(daemon, 5000));
    EXPECT_FALSE(provider->HangUp(link)); // only once

    // Another provider (e.g. the backup library's) did not dial the link.
    auto other = Provider();
    // The foreign pid file is still in the shared run directory, so a fresh provider lists it and
    // must refuse it too.
    auto otherLinks = other->EnumerateLinks();
    ASSERT_TRUE(otherLinks);
    ASSERT_FALSE(otherLinks->empty());
    EXPECT_FALSE(other->HangUp(otherLinks->front().handle));
    EXPECT_FALSE(ProcessGone(foreign));
}

TEST_F(PppdProviderTest, FailedOrHangingDialGivesNoLink)
{
    setenv("FAKE_PPPD_MODE", "fail", 1);
    auto provider = Provider(500);
    EXPECT_EQ(provider->Dial("Korvane"), kNoLink);
    // In fail mode the script logs its arguments before it exits with 1, so five logged lines
    // prove that pppd was started and failed, not that the entry name was turned down.
    EXPECT_EQ(LoggedArgs().size(), 5u);

    setenv("FAKE_PPPD_MODE", "hang", 1);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(provider->Dial("PelmTerminal"), kNoLink);
    auto elapsed = std::chrono::steady_clock::now() - start;
    // The dial limit is 500 ms and the hanging script sleeps for 30 s, so finishing within 10 s
    // shows the limit was applied, with room for a slow machine.
    EXPECT_LT(elapsed, std::chrono::seconds(10));
    auto links = provider->EnumerateLinks();
    ASSERT_TRUE(links);
    EXPECT_TRUE(links->empty());
}

TEST_F(PppdProviderTest, UnsafeEntryNamesNeverReachPppd)
{
    auto provider = Provider();
    for (const char* entry : {"", "../../etc/passwd", "a/b", "-opt", ".hidden", "name with space", "x;rm"}) {
        EXPECT_EQ(provider->Dial(entry), kNoLink) << entry;
    }
    // Logging is the first thing the script does, so a missing log means it was never started for
    // any of these names.
    EXPECT_FALSE(fs::exists(m_log));
}

TEST_F(PppdProviderTest, BadOrStalePidFilesAreNotLinks)
{
    pid_t alive = SpawnSleeper();
    m_toStop.push_back(alive);
    // Killed and reaped at once, so the pid belongs to no process, not even a zombie, when the
    // provider checks it.
    pid_t dead = SpawnSleeper();
    ::kill(dead, SIGKILL);
    ::waitpid(dead, nullptr, 0);

    // Each file after the good one breaks one rule. BadIf holds a live pid so that only its
    // interface name can disqualify it, Huge exceeds 64 bits, and unrelated.pid holds a live pid
    // but lacks the "ppp-" prefix.
    WritePidFile("Good", std::to_string(alive) + "\nppp1\n");
    WritePidFile("Stale", std::to_string(dead) + "\nppp2\n");
    WritePidFile("Garbage", "hello\nppp2\n");
    WritePidFile("Zero", "0\n");
    WritePidFile("Huge", "99999999999999999999\nppp0\n");
    WritePidFile("BadIf", std::to_string(alive) + "\n../ppp0\n");
    WritePidFile("Long", std::string(4096, '1'));
    std::ofstream(RunDir() + "/unrelated.pid") << alive;

    auto provider = Provider();
    auto links = provider->EnumerateLinks();
    ASSERT_TRUE(links);
    ASSERT_EQ(links->size(), 1u);
    EXPECT_EQ(links->front().entry, "Good");
    EXPECT_EQ(links->front().pid, alive);
}

TEST_F(PppdProviderTest, OnlyAUnicastPeerAddressIsGiven)
{
    auto provider = Provider();
    LinkHandle link = provider->Dial("Korvane");
    ASSERT_NE(link, kNoLink);
    // Besides the one good address, the table covers the unspecified, broadcast, multicast and
    // loopback addresses, trailing text, no answer, and IPv6.
    const struct {
        const char* peer;
        const char* expected;
    } cases[] = {
        {"192.168.7.2", "192.168.7.2"}, {"0.0.0.0", ""},   {"255.255.255.255", ""}, {"224.0.0.1", ""},
        {"127.0.0.1", ""},              {"10.0.0.1x", ""}, {"", ""},                {"::1", ""},
    };
    for (const auto& c : cases) {
        m_peer = c.peer;
        EXPECT_EQ(provider->GetServerAddress(link), c.expected) << c.peer;
    }
    EXPECT_EQ(provider->GetServerAddress(kNoLink), "");
    EXPECT_EQ(provider->GetServerAddress(link + 100), "");
    EXPECT_TRUE(provider->HangUp(link));
}

TEST(DialUpProviders, MissingPppdMeansNotAvailable)
{
    auto missing = MakeUnavailableProvider();
    EXPECT_FALSE(missing->IsAvailable());
    // The result is no list at all, which differs from the empty list a working provider gives
    // when nothing is up.
    EXPECT_FALSE(missing->EnumerateLinks());
    EXPECT_EQ(missing->Dial("Korvane"), kNoLink);

    PppdOptions options;
    options.pppdPath = "/nonexistent/pppd";
    auto pppd = MakePppdProvider(options);
    EXPECT_FALSE(pppd->IsAvailable());
    EXPECT_EQ(pppd->Dial("Korvane"), kNoLink);

    // The variable must be set while MakeDefaultProvider runs, and is removed afterwards so later
    // tests do not inherit it.
    setenv("K71Q_PPPD", "/nonexistent/pppd", 1);
    EXPECT_FALSE(MakeDefaultProvider()->IsAvailable());
    unsetenv("K71Q_PPPD");
}

TEST(DialUpProviders, EntryNameRules)
{
    for (const char* good : {"Korvane", "PelmTerminal", "link_1.a-b"})
        EXPECT_TRUE(IsValidEntryName(good)) << good;
    for (const char* bad : {"", ".", "..", "-x", "a/b", "a b", "a\nb", "a$b"})
        EXPECT_FALSE(IsValidEntryName(bad)) << bad;
    EXPECT_FALSE(IsValidEntryName(std::string(65, 'a')));
}

TEST(DialUpProviders, FakeProviderFollowsItsScript)
{
    FakeDialUpProvider fake;
    LinkHandle existing = fake.AddExistingLink("PelmTerminal", "10.0.0.9");
    fake.SetDialResult("Korvane", false);
    fake.SetDialResult("PelmTerminal2", true, "10.0.0.5");

    EXPECT_EQ(fake.Dial("Korvane"), kNoLink);
    LinkHandle dialled = fake.Dial("PelmTerminal2");
    ASSERT_NE(dialled, kNoLink);
    EXPECT_EQ(fake.GetServerAddress(dialled), "10.0.0.5");
    EXPECT_EQ(fake.GetServerAddress(existing), "10.0.0.9");
    // The failed dial to Korvane is recorded as well, while HungUpEntries below leaves out the
    // refused hang-up of the existing link.
    EXPECT_EQ(fake.DialedEntries(), (std::vector<std::string>{"Korvane", "PelmTerminal2"}));
    ASSERT_TRUE(fake.EnumerateLinks());
    EXPECT_EQ(fake.EnumerateLinks()->size(), 2u);

    EXPECT_FALSE(fake.HangUp(existing));
    EXPECT_TRUE(fake.HangUp(dialled));
    EXPECT_EQ(fake.HungUpEntries(), (std::vector<std::string>{"PelmTerminal2"}));
    EXPECT_TRUE(fake.IsUp("PelmTerminal"));
    EXPECT_FALSE(fake.IsUp("PelmTerminal2"));

    fake.SetEnumerateFails(true);
    EXPECT_FALSE(fake.EnumerateLinks());
    fake.SetAddressFails(existing, true);
    EXPECT_EQ(fake.GetServerAddress(existing), "");

    FakeDialUpProvider missing(false);
    EXPECT_FALSE(missing.IsAvailable());
    EXPECT_EQ(missing.Dial("Korvane"), kNoLink);
}

TEST(DialUpProviders, SystemLookupGivesOnlyPointToPointPeers)
{
    // Loopback has an address but no point-to-point peer.
    EXPECT_EQ(SystemPeerAddress("lo"), "");
    EXPECT_EQ(SystemPeerAddress("no-such-if0"), "");
}
