// The ZTSum exports as a front-end calls them, against the k71q-sim program.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "ZTSum.h"
#include "testsupport/SimProcess.h"

namespace {

UpgradeRequest Request() {
    UpgradeRequest req {};
    req.size = sizeof req;
    std::strcpy(req.nodeAddress, "127.0.0.1");
    std::strcpy(req.softwareVersion, "previous");
    std::strcpy(req.mibVersion, "previous");
    return req;
}

TEST(ZTSumExports, VersionsFromTheSimulatedNode) {
    k71q::testsupport::SimProcess sim;
    std::string error;
    ASSERT_TRUE(sim.Start({}, error)) << error;
    // Read once by the SNMP layer, before the first request of this process.
    ::setenv("K71Q_PORTS", ("snmp=" + std::to_string(sim.SnmpPort())).c_str(), 1);

    UpgradeRequest req = Request();
    EXPECT_EQ(GetZentrelVersion(&req), 0);
    EXPECT_EQ(GetZentrelMIBVersion(&req), 0);
    EXPECT_STREQ(req.softwareVersion, "6.0.3");
    EXPECT_STREQ(req.mibVersion, "6.0");

    const struct {
        const char* line;
        const char* software;
        const char* mib;
    } cases[] = {
        {"set E1.1.11.0 STRING \"\"", "1.01", "6.0"},  // empty text
        {"set E1.1.11.0 INTEGER 7", "N/A", "6.0"},     // not a text: no version
        {"set E1.1.16.0 INTEGER 5", "6.0.3", "1.01"},  // not a text: the oldest MIB
        {"remove E1.1.16.0", "6.0.3", "N/A"},          // no such object
    };
    for (const auto& c : cases) {
        ASSERT_EQ(sim.Control("set E1.1.11.0 STRING \"6.0.3\" read-only"), "ok\n");
        ASSERT_EQ(sim.Control("set E1.1.16.0 STRING \"6.0\" read-only"), "ok\n");
        const std::string reply = sim.Control(c.line);
        ASSERT_TRUE(reply.size() >= 3 && reply.compare(reply.size() - 3, 3, "ok\n") == 0) << c.line << reply;
        req = Request();
        GetZentrelVersion(&req);
        GetZentrelMIBVersion(&req);
        EXPECT_STREQ(req.softwareVersion, c.software) << c.line;
        EXPECT_STREQ(req.mibVersion, c.mib) << c.line;
    }
    EXPECT_EQ(GetZentrelVersion(nullptr), 0);

    // An older front-end's record ends after userData: the rest (the
    // communities) is not there to read, and the defaults stand in.
    ASSERT_EQ(sim.Control("set E1.1.11.0 STRING \"6.0.3\" read-only"), "ok\n");
    const size_t smallest = offsetof(UpgradeRequest, userData) + sizeof(intptr_t);
    const UpgradeRequest full = Request();
    for (const size_t size : {smallest, smallest - 1, sizeof(uint32_t)}) {
        auto* shortRecord = static_cast<UpgradeRequest*>(std::malloc(size));
        ASSERT_NE(shortRecord, nullptr);
        std::memcpy(shortRecord, &full, size);
        shortRecord->size = static_cast<uint32_t>(size);
        const std::string before(reinterpret_cast<const char*>(shortRecord), size);
        EXPECT_EQ(GetZentrelVersion(shortRecord), 0);
        if (size == smallest) {
            EXPECT_STREQ(shortRecord->softwareVersion, "6.0.3");
        } else {
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(shortRecord), size), before)
                << size << ": below the smallest layout the record is not touched";
            EXPECT_EQ(UpgradeZentrel(shortRecord), 155) << size;
            EXPECT_EQ(MonitorZentrel(shortRecord), 155) << size;
        }
        std::free(shortRecord);
    }
}

std::atomic<int> g_records {0};
std::atomic<uint32_t> g_firstCode {0};
int Count(const StatusRecord* r, intptr_t) {
    g_firstCode = r->code;
    ++g_records;
    // Park the worker before it reaches the network: nothing answers at that
    // address and its run would go on for minutes; the process ends with the
    // worker asleep here, holding nothing that exit tears down.
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

TEST(ZTSumExports, WorkersReturnAtOnceAndReport) {
    UpgradeRequest req = Request();
    std::strcpy(req.nodeAddress, "192.0.2.1");  // nothing answers there
    req.callback = &Count;
    EXPECT_EQ(UpgradeZentrel(nullptr), 155);
    EXPECT_EQ(MonitorZentrel(nullptr), 155);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(UpgradeZentrel(&req), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    // The engine runs on the worker: its first report is the question about
    // the log that cannot be written (the request names none).
    ASSERT_TRUE(k71q::testsupport::WaitUntil([] { return g_records.load() >= 1; }, 30000));
    EXPECT_EQ(g_firstCode.load(), 0x2090u);
}

}  // namespace
