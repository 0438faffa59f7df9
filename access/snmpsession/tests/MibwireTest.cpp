/*
 * Runs the exported SNMP session functions against a simulator process that is started once for
 * the whole program and reached through a port given in the environment. A recording clock takes
 * the place of the sleeper, so pauses of several seconds cost no time and can be counted. Tests
 * with an agent start a session, build a one-binding list, send it and then check the list, the
 * thread's last error and the recorded pauses. The community chosen decides whether the simulator
 * answers or stays silent. Utility tests at the end need no agent traffic.
 */
#include <Mibwire.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <atomic>
#include <thread>
#include <vector>

#include "MibwireInternal.h"
#include "platform/sync/Sync.h"
#include "testsupport/SimProcess.h"

using namespace std::chrono_literals;

namespace {

const std::vector<uint32_t> kMibVersionText = {1, 3, 6, 1, 4, 1, 1713, 1, 1, 1, 1, 16, 0};
// Sorts after the whole tree the simulator serves, so a get-next from here finds no successor.
const std::vector<uint32_t> kBeyondEverything = {2, 999};

// Records every pause instead of sleeping.
class RecordingSleeper final : public k71q::sync::Clock {
public:
    uint64_t NowMs() override { return 0; }
    void SleepMs(uint32_t ms) override
    {
        // Requests on a second thread pause through the same object, so recording and reading both
        // take the lock.
        std::lock_guard lock(m_lock);
        m_pauses.push_back(ms);
    }
    std::vector<uint32_t> Pauses()
    {
        std::lock_guard lock(m_lock);
        // Returns a copy made under the lock, so the caller can walk it while other threads go on
        // recording.
        return m_pauses;
    }

private:
    std::mutex m_lock;
    std::vector<uint32_t> m_pauses;
};

// k71q-sim on ephemeral ports for the whole program; the agent port reaches
// the library through K71Q_PORTS, which a process reads once.
k71q::testsupport::SimProcess* g_sim = nullptr;

class SimEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        // Allocated here and deleted in TearDown, so the simulator's lifetime is tied to the test
        // run and not to static destruction.
        g_sim = new k71q::testsupport::SimProcess();
        std::string error;
        ASSERT_TRUE(g_sim->Start({}, error)) << "k71q-sim did not start: " << error;
        // Has to be set before the library first looks up a port, which is why it is done in the
        // environment and not in a test.
        const std::string ports = "snmp=" + std::to_string(g_sim->SnmpPort());
        ::setenv("K71Q_PORTS", ports.c_str(), 1);
    }
    void TearDown() override
    {
        delete g_sim;
        g_sim = nullptr;
    }
};
// Registered during static initialisation, before the tests run. GoogleTest takes ownership of the
// object, so it is not deleted here.
const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new SimEnvironment);

// A one-binding list as the callers build it: SNMPAlloc, SNMPCopyOid, NULL value.
MibwireVarBindList OneBinding(const std::vector<uint32_t>& arcs)
{
    // The array comes from SNMPAlloc because a successful request, like SNMPFreeVarBindList, hands
    // it to std::free.
    MibwireVarBindList list{};
    list.list = static_cast<MibwireVarBind*>(SNMPAlloc(sizeof(MibwireVarBind)));
    list.len = 1;
    // The cast is acceptable because SNMPCopyOid only reads its source. EXPECT is used for the
    // check, as ASSERT cannot appear in a function that returns a value.
    MibwireOid oid{static_cast<uint32_t>(arcs.size()), const_cast<uint32_t*>(arcs.data())};
    EXPECT_EQ(SNMPCopyOid(&list.list[0].name, &oid), 1);
    list.list[0].value.asnType = MIBWIRE_ASN_NULL;
    return list;
}

std::vector<uint32_t> Arcs(const MibwireOid& oid)
{
    return std::vector<uint32_t>(oid.ids, oid.ids + oid.idLength);
}

class Mibwire : public ::testing::Test {
protected:
    void SetUp() override { k71q::mibwire::SetSleeper(&m_sleeper); }
    // The library keeps a bare pointer to m_sleeper, so it must be reset before the fixture is
    // destroyed.
    void TearDown() override { k71q::mibwire::SetSleeper(nullptr); }
    RecordingSleeper m_sleeper;
};

} // namespace

// Runs first: numbers are counted per process.
TEST_F(Mibwire, SessionNumbersStartAtOneAndAreNeverReused)
{
    const uint32_t first = SNMPStartSession("127.0.0.1", "kestra", 1000, 1);
    const uint32_t second = SNMPStartSession("127.0.0.1", "kestra", 1000, 1);
    // Holds as long as no other test has started a session before this one, so the test has to
    // stay first and the order must not be shuffled.
    EXPECT_EQ(first, 1u);
    EXPECT_EQ(second, 2u);
    // Numbers 1 and 2 are taken, so the next one is 3. Ending a session does not move the counter,
    // whether the number is live, already ended or unknown.
    EXPECT_EQ(SNMPEndSession(first), 3u);
    EXPECT_EQ(SNMPEndSession(first), 3u) << "ending twice changes nothing";
    EXPECT_EQ(SNMPEndSession(77), 3u);
    EXPECT_EQ(SNMPStartSession("127.0.0.1", "kestra", 1000, 1), 3u);
}

TEST_F(Mibwire, GetReadsTheMibVersionTextInPlace)
{
    const uint32_t session = SNMPStartSession("127.0.0.1", "kestra", 2000, 1);
    MibwireVarBindList list = OneBinding(kMibVersionText);
    ASSERT_EQ(SNMPGetObject(session, &list), 1);
    EXPECT_EQ(SNMPGetLastError(), 0);
    ASSERT_EQ(list.len, 1u);
    EXPECT_EQ(Arcs(list.list[0].name), kMibVersionText);
    ASSERT_EQ(list.list[0].value.asnType, MIBWIRE_ASN_OCTETSTRING);
    const MibwireOctets& text = list.list[0].value.asnValue.string;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(text.stream), text.length), "6.0");

    // A walk step copies the returned name into the next request.
    ASSERT_EQ(SNMPGetNextObject(session, &list), 1);
    MibwireOid previous{static_cast<uint32_t>(kMibVersionText.size()), const_cast<uint32_t*>(kMibVersionText.data())};
    // The step must move forward, or a walk would loop. A limit of 64 exceeds the 13 arcs of the
    // starting name, so that name is compared in full.
    EXPECT_GT(SNMPCompareOid(&list.list[0].name, &previous, 64), 0);
    EXPECT_EQ(SNMPFreeVarBindList(&list), 1);
    EXPECT_EQ(list.list, nullptr);
    // No recorded pause means that both requests were answered at the first attempt.
    EXPECT_TRUE(m_sleeper.Pauses().empty());
    SNMPEndSession(session);
}

TEST_F(Mibwire, ErrorAnswersEndAfterOneAttempt)
{
    const uint32_t reader = SNMPStartSession("127.0.0.1", "kestra", 2000, 1);
    MibwireVarBindList list = OneBinding(kBeyondEverything);
    EXPECT_EQ(SNMPGetNextObject(reader, &list), 0);
    EXPECT_EQ(SNMPGetLastError(), 2) << "noSuchName ends a walk";
    SNMPFreeVarBindList(&list);

    // A SET with the read community is answered noSuchName as well.
    list = OneBinding(kMibVersionText);
    // Changing the tag by hand is fine here because the NULL value built by OneBinding owns no
    // memory.
    list.list[0].value.asnType = MIBWIRE_ASN_INTEGER;
    list.list[0].value.asnValue.number = 5;
    EXPECT_EQ(SNMPSetObject(reader, &list), 0);
    EXPECT_EQ(SNMPGetLastError(), 2);
    SNMPFreeVarBindList(&list);
    EXPECT_TRUE(m_sleeper.Pauses().empty()) << "an answer is never retried";
    SNMPEndSession(reader);
}

TEST_F(Mibwire, SilentAgentCostsEightAttemptsAndEightPauses)
{
    // The node never answers an unknown community.
    const uint32_t session = SNMPStartSession("127.0.0.1", "nobody", 20, 0);
    MibwireVarBindList list = OneBinding(kMibVersionText);
    EXPECT_EQ(SNMPGetObject(session, &list), 0);
    EXPECT_EQ(SNMPGetLastError(), 40);
    const auto pauses = m_sleeper.Pauses();
    ASSERT_EQ(pauses.size(), 8u);
    for (uint32_t pause : pauses) {
        EXPECT_GE(pause, 1000u);
        EXPECT_LE(pause, 9999u);
    }
    // The list is replaced when an answer arrives, and none did, so the request's own name is
    // still there.
    EXPECT_EQ(Arcs(list.list[0].name), kMibVersionText) << "the list is untouched";
    SNMPFreeVarBindList(&list);
    SNMPEndSession(session);
}

// A thread's attempt hook takes the pauses and may give a request up.
TEST_F(Mibwire, AttemptHookReplacesThePauseAndCanGiveUp)
{
    struct Hook {
        std::vector<uint32_t> pauses;
        // Compared with the count after the push: 1 gives up at the first pause, 3 at the third.
        // The count is at least 1 by then, so 0 cannot match.
        size_t giveUpAt = 0; // 0: never
        static int Call(void* context, uint32_t pauseMs)
        {
            auto* self = static_cast<Hook*>(context);
            // Polls during the wait are left out of the count; otherwise the sizes checked below
            // would depend on timing.
            if (pauseMs == 0)
                return 1; // asked while an attempt waits: go on
            self->pauses.push_back(pauseMs);
            return self->pauses.size() == self->giveUpAt ? 0 : 1;
        }
    };
    const uint32_t session = SNMPStartSession("127.0.0.1", "nobody", 20, 0);
    for (size_t giveUpAt : {size_t{0}, size_t{1}, size_t{3}}) {
        Hook hook;
        hook.giveUpAt = giveUpAt;
        // The hook object lives for one round of the loop. The next round installs its own before
        // it sends anything, so the old address is not used again.
        MibwireSetThreadAttemptHook(&Hook::Call, &hook);
        MibwireVarBindList list = OneBinding(kMibVersionText);
        EXPECT_EQ(SNMPGetObject(session, &list), 0);
        EXPECT_EQ(SNMPGetLastError(), 40);
        // Without giving up the hook sees all eight pauses; otherwise the request ends at the
        // chosen one, with the attempt's error still reported.
        EXPECT_EQ(hook.pauses.size(), giveUpAt == 0 ? 8u : giveUpAt);
        for (uint32_t pause : hook.pauses) {
            EXPECT_GE(pause, 1000u);
            EXPECT_LE(pause, 9999u);
        }
        // Another thread keeps the plain pause.
        std::thread other([session] {
            MibwireVarBindList mine = OneBinding(kMibVersionText);
            EXPECT_EQ(SNMPGetObject(session, &mine), 0);
            SNMPFreeVarBindList(&mine);
        });
        // Joined in each round, so the three plain requests are complete before the pauses are
        // counted.
        other.join();
        SNMPFreeVarBindList(&list);
    }
    MibwireSetThreadAttemptHook(nullptr, nullptr);
    // Three rounds of eight pauses, all from the second thread; this thread's pauses went to the
    // hook.
    EXPECT_EQ(m_sleeper.Pauses().size(), 3u * 8u);
    SNMPEndSession(session);
}

// While an attempt waits, the hook is asked about every half second and may
// give the request up there: a caller's Cancel need not sit out the time-outs.
TEST_F(Mibwire, AttemptHookCanGiveUpWhileAnAttemptWaits)
{
    struct Hook {
        std::atomic<int> polls{0};
        std::atomic<int> pauses{0};
        static int Call(void* context, uint32_t pauseMs)
        {
            auto* self = static_cast<Hook*>(context);
            if (pauseMs != 0) {
                ++self->pauses;
                return 1;
            }
            // The first poll makes the count 1 and continues, the second makes it 2 and gives up.
            return ++self->polls < 2 ? 1 : 0;
        }
    };
    // One attempt of this session waits 2 x 60 s, then 2 x 120 s.
    const uint32_t session = SNMPStartSession("127.0.0.1", "nobody", 60000, 1);
    Hook hook;
    MibwireSetThreadAttemptHook(&Hook::Call, &hook);
    MibwireVarBindList list = OneBinding(kMibVersionText);
    // Returning quickly is part of what is tested: if the hook were ignored, this call would sit
    // out minutes of time-outs.
    EXPECT_EQ(SNMPGetObject(session, &list), 0);
    EXPECT_EQ(SNMPGetLastError(), 40);
    EXPECT_EQ(hook.polls.load(), 2);
    EXPECT_EQ(hook.pauses.load(), 0) << "given up inside the first attempt";
    MibwireSetThreadAttemptHook(nullptr, nullptr);
    SNMPFreeVarBindList(&list);
    SNMPEndSession(session);
}

TEST_F(Mibwire, UnknownSessionFailsAtOnceAndErrorsArePerThread)
{
    const uint32_t session = SNMPStartSession("127.0.0.1", "kestra", 2000, 1);
    MibwireVarBindList list = OneBinding(kMibVersionText);
    // Leaves 0 as this thread's last error, the value that the other thread's failure must not
    // change.
    ASSERT_EQ(SNMPGetObject(session, &list), 1);

    std::thread other([] {
        MibwireVarBindList mine = OneBinding(kMibVersionText);
        // No test starts a session with this number, so the request fails at the lookup without an
        // attempt or a pause.
        EXPECT_EQ(SNMPGetObject(9999, &mine), 0);
        EXPECT_EQ(SNMPGetLastError(), 47);
        SNMPFreeVarBindList(&mine);
    });
    other.join();
    EXPECT_EQ(SNMPGetLastError(), 0) << "another thread's failure is not ours";
    EXPECT_TRUE(m_sleeper.Pauses().empty());
    // A null list on a valid session is refused before anything is sent.
    EXPECT_EQ(SNMPGetObject(session, nullptr), 0);
    SNMPFreeVarBindList(&list);
    SNMPEndSession(session);
}

// Requests hand one socket from session to session: a thread holds at most
// one between requests, none after a request that got no answer, and none
// once it has ended.
TEST_F(Mibwire, AThreadHoldsAtMostOneSocketAndNoneAfterItEnds)
{
    // Listing the directory opens a descriptor that is counted too. It is there in each call, so
    // it cancels out when two counts are compared.
    auto openFds = [] {
        int count = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
            ++count;
        return count;
    };
    const int before = openFds();
    std::thread worker([&] {
        const uint32_t session = SNMPStartSession("127.0.0.1", "kestra", 2000, 1);
        MibwireVarBindList list = OneBinding(kMibVersionText);
        for (int i = 0; i < 20; ++i)
            ASSERT_EQ(SNMPGetObject(session, &list), 1);
        // Twenty requests leave one extra descriptor, the spare socket, which shows that it is
        // passed on and not opened anew and kept.
        EXPECT_EQ(openFds(), before + 1);
        const uint32_t silent = SNMPStartSession("127.0.0.1", "nobody", 20, 0);
        EXPECT_EQ(SNMPGetObject(silent, &list), 0);
        // The silent request took the spare socket for its attempt and closed it with the session,
        // so the count is back at the start.
        EXPECT_EQ(openFds(), before);
        ASSERT_EQ(SNMPGetObject(session, &list), 1);
        EXPECT_EQ(openFds(), before + 1);
        SNMPFreeVarBindList(&list);
        SNMPEndSession(silent);
        SNMPEndSession(session);
    });
    worker.join();
    // The spare socket is thread-local and is destroyed when the worker ends; join waits for that.
    EXPECT_EQ(openFds(), before);
}

TEST(MibwireUtilities, CopiesAreDeepAndComparesFollowTheArcCount)
{
    uint32_t a1[] = {1, 3, 6, 1};
    uint32_t a2[] = {1, 3, 7};
    MibwireOid a{4, a1};
    MibwireOid b{3, a2};
    struct {
        uint32_t n;
        int sign;
    } cases[] = {{0, 0}, {2, 0}, {3, -1}, {10, -1}};
    for (const auto& c : cases) {
        const int r = SNMPCompareOid(&a, &b, c.n);
        // Reduces the result to its sign, so the test does not depend on the size of the number
        // returned.
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.n;
    }
    MibwireOid prefix{2, a1};
    EXPECT_GT(SNMPCompareOid(&a, &prefix, 10), 0) << "longer sorts after its prefix";
    EXPECT_EQ(SNMPCompareOid(&a, &prefix, 2), 0);

    MibwireVarBind original{};
    ASSERT_EQ(SNMPCopyOid(&original.name, &a), 1);
    original.value.asnType = MIBWIRE_ASN_OCTETSTRING;
    original.value.asnValue.string.stream = static_cast<uint8_t*>(SNMPAlloc(3));
    std::memcpy(original.value.asnValue.string.stream, "abc", 3);
    original.value.asnValue.string.length = 3;
    // Without this flag SNMPFreeVarBind would leave the stream allocated.
    original.value.asnValue.string.dynamic = 1;

    MibwireVarBind copy{};
    ASSERT_EQ(SNMPCopyVarBind(&copy, &original), 1);
    // Both the octets and the arcs of the original are changed, so a copy sharing either buffer
    // would be caught.
    original.value.asnValue.string.stream[0] = 'X';
    original.name.ids[0] = 9;
    EXPECT_EQ(std::string(reinterpret_cast<char*>(copy.value.asnValue.string.stream), 3), "abc");
    EXPECT_EQ(copy.name.ids[0], 1u);
    EXPECT_EQ(SNMPFreeVarBind(&original), 1);
    EXPECT_EQ(SNMPFreeVarBind(&copy), 1);
    EXPECT_EQ(copy.name.ids, nullptr);

    // Claims three arcs but has no pointer. The copy must fail and leave out empty, which the
    // SNMPFreeOid call then accepts.
    MibwireOid broken{3, nullptr};
    MibwireOid out{};
    EXPECT_EQ(SNMPCopyOid(&out, &broken), 0);
    EXPECT_EQ(SNMPFreeOid(&out), 1);
    EXPECT_EQ(SNMPAlloc(0), nullptr);
}

TEST(MibwireUtilities, RandomPauseStaysInRange)
{
    for (int i = 0; i < 2000; ++i) {
        const uint32_t pause = k71q::mibwire::GetRandomPause(1000, 10000);
        ASSERT_GE(pause, 1000u);
        // The upper bound of the pause is exclusive, so 10000 itself must not occur.
        ASSERT_LE(pause, 9999u);
    }
}
