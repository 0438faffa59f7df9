// The backup and restore jobs against the simulated node.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <utility>

#include "JobRecorder.h"
#include "SimHost.h"
#include "backup/BackupFile.h"
#include "backup/Exports.h"
#include "platform/dialup/FakeDialUpProvider.h"
#include "platform/sync/Sync.h"
#include "testsupport/Process.h"
#include "testsupport/SimControl.h"

namespace {

using namespace zt::bck;
using zt::bck::test::JobRecorder;
using zt::bck::test::Report;
using zt::bck::test::SimHost;

const std::vector<std::string> kRackA {"backup-rack"};
const std::vector<std::string> kRackB {"backup-rack", "backup-rack-b"};
const std::vector<std::string> kInbandOnly {"backup-rack", "backup-rack-b", "backup-inband-only"};
const std::string kConnPrefix = ".1.3.6.1.4.1.1713.1.1.1.6.2.2.1.";
const char* kPlaceholderLine = "$$$$$$$$$$$$$$$$ number of entries in file";

struct CopyOverCase;
struct CopyOverSetUp;

std::string TempPath(const std::string& name) {
    const char* tmp = std::getenv("TMPDIR");
    return std::string(tmp ? tmp : "/tmp") + "/" + name;
}

// Lets other users pass (o+x) through the root-owned folders from `folder`
// up to the root while it lives, and gives each its mode back after.
class OthersMayPass {
public:
    explicit OthersMayPass(const std::filesystem::path& folder) {
        for (std::filesystem::path p = folder; !p.empty() && p != p.root_path(); p = p.parent_path()) {
            struct stat st {};
            if (::stat(p.c_str(), &st) != 0 || st.st_uid != 0 || (st.st_mode & S_IXOTH) != 0) continue;
            if (::chmod(p.c_str(), (st.st_mode & 07777) | S_IXOTH) == 0) m_changed.emplace_back(p, st.st_mode & 07777);
        }
    }
    ~OthersMayPass() {
        for (const auto& [path, mode] : m_changed) ::chmod(path.c_str(), mode);
    }
    OthersMayPass(const OthersMayPass&) = delete;
    OthersMayPass& operator=(const OthersMayPass&) = delete;

private:
    std::vector<std::pair<std::filesystem::path, mode_t>> m_changed;
};

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteAll(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

std::vector<std::string> LogicalLines(const std::string& disk) {
    std::vector<std::string> lines;
    ParsedFile parsed;
    size_t errorLine = 0;
    const std::string logical = FromWindowsText(disk);
    if (ParseBackupText(logical, parsed, errorLine) != ParseError::kNone) return lines;
    for (const ParsedLine& l : parsed.lines) lines.push_back(FormatObjectLine(l.arcs, l.value));
    return lines;
}

BackupJob MakeJob(JobRecorder& recorder, const std::string& file, bool connections = true, bool onlyConnections = false) {
    BackupJob job {};
    job.size = sizeof job;
    std::snprintf(job.nodeAddress, sizeof job.nodeAddress, "127.0.0.1");
    std::snprintf(job.backupFile, sizeof job.backupFile, "%s", file.c_str());
    std::snprintf(job.logFile, sizeof job.logFile, "%s", (file + ".log").c_str());
    job.includeConnections = connections;
    job.connectionsOnly = onlyConnections;
    recorder.Fill(job);
    return job;
}

// OIDs of the SETs in the node's request log, each SET once.
std::vector<std::string> SetOids(const SimHost& sim) {
    std::vector<std::string> oids;
    for (const std::string& line : k71q::testsupport::WithoutResends(sim.Requests("set"))) {
        std::istringstream words(line);
        std::string w[6];
        for (auto& x : w) words >> x;
        oids.push_back(w[5]);
    }
    return oids;
}

bool Starts(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

class JobSimTest : public ::testing::Test {
protected:
    void StartSim(const std::vector<std::string>& overlays) {
        std::string error;
        ASSERT_TRUE(sim.Start(overlays, error)) << error;
    }

    // Backup of rack A, made once per process.
    const std::string& RackABackup() {
        static std::string path;
        if (path.empty()) {
            StartSim(kRackA);
            JobRecorder recorder;
            BackupJob job = MakeJob(recorder, TempPath("rack-a.ztb"));
            RunBackupJob(&job, env);
            const auto reports = recorder.Reports();
            EXPECT_FALSE(reports.empty());
            if (!reports.empty() && reports.back().parameter == ZTBCKRST_RESULT_SUCCESS) path = TempPath("rack-a.ztb");
        }
        return path;
    }

    // Restores a file onto a freshly started node.
    std::vector<Report> Restore(const std::vector<std::string>& overlays, const std::string& file, bool connections,
                                bool onlyConnections, std::function<int(const Report&)> answer = {}) {
        StartSim(overlays);
        sim.Control("clear-log");
        JobRecorder recorder;
        recorder.answer = std::move(answer);
        BackupJob job = MakeJob(recorder, file, connections, onlyConnections);
        RunRestoreJob(&job, env);
        return recorder.Reports();
    }

    // Runs copy-over cases (below) in a fresh folder, each a new backup of
    // rack A (`expected`) over its earlier file.
    void RunCopyOverCases(const std::vector<CopyOverCase>& cases, const std::string& expected);
    // What the cases of one earlier backup (`earlierOf` the new one) share.
    CopyOverSetUp SetUpCopyOver(const std::string& prefix, std::string (*earlierOf)(const std::string&));

    void SetUp() override {
        env.clock = &clock;
        env.snmpTimeoutMs = 1000;
        env.snmpRetries = 1;
    }

    static SimHost sim;
    k71q::sync::ManualClock clock;
    JobEnvironment env;
};

SimHost JobSimTest::sim;

void ExpectFinished(const std::vector<Report>& reports, const std::string& text, int32_t result) {
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back().code, 0x3002u);
    EXPECT_EQ(reports.back().text, text);
    EXPECT_EQ(reports.back().parameter, result);
}

TEST_F(JobSimTest, FullRackBackupHasHeaderAndObjectLines) {
    const std::string& path = RackABackup();
    ASSERT_FALSE(path.empty());
    const std::string disk = ReadAll(path);
    const std::string first = disk.substr(0, disk.find("\r\n"));
    // count, MIB version 600, 30 cards; the rest of the placeholder stays
    ASSERT_EQ(first.size(), 42u) << first;
    std::istringstream header(first);
    int entries = 0, version = 0, cards = 0;
    header >> entries >> version >> cards;
    EXPECT_EQ(version, 600);
    EXPECT_EQ(cards, 30);
    EXPECT_EQ(first.substr(first.size() - 26), " number of entries in file");
    const auto lines = LogicalLines(disk);
    EXPECT_EQ(static_cast<int>(lines.size()), entries);
    // Every line ends with CR LF; the file holds the header and exactly `entries` lines after it.
    for (size_t i = 0; i < disk.size(); ++i) {
        if (disk[i] == '\n') {
            ASSERT_EQ(disk[i - 1], '\r') << i;
        }
    }

    const std::string expected[] = {
        ".1.3.6.1.4.1.1713.1.1.1.1.12.0 str 31 FLASH_FS:config.dat\nsecond line",
        ".1.3.6.1.4.1.1713.1.1.1.6.2.2.1.2.5 int 1011",
        ".1.3.6.1.4.1.1713.1.1.1.6.2.2.1.14.9 int 1",
        ".1.3.6.1.4.1.1713.1.1.1.5.2.1.1.13.211.1.100 int 1",
        ".1.3.6.1.4.1.1713.1.1.1.7.1.1.1.12.211 int 300",
        ".1.3.6.1.4.1.1713.1.1.1.7.1.1.1.15.211 gauge 3000000000",
        ".1.3.6.1.4.1.1713.1.1.1.10.1.1.2.1 int 1",
        ".1.3.6.1.4.1.1713.1.1.1.11.1.1.2.1 address 10.20.0.1",
        ".1.3.6.1.4.1.1713.1.1.2.1.2.3.1.3.3 address 192.0.2.30",
        ".1.3.6.1.4.1.1713.1.1.2.1.2.3.1.4.1 str 8 pub\r\nlic",
        ".1.3.6.1.4.1.1713.1.1.2.1.2.3.1.4.2 str 7 lone\rcr",
    };
    for (const std::string& e : expected)
        EXPECT_NE(std::find(lines.begin(), lines.end(), e), lines.end()) << e;
    // The filter keeps out ids, indices and read-only columns.
    for (const std::string& l : lines) {
        EXPECT_FALSE(Starts(l, ".1.3.6.1.4.1.1713.1.1.1.6.2.1.0 ")) << l;
        EXPECT_FALSE(Starts(l, kConnPrefix + "1.")) << l;
        EXPECT_FALSE(Starts(l, ".1.3.6.1.4.1.1713.1.1.1.1.16.0 ")) << l;
        EXPECT_FALSE(Starts(l, ".1.3.6.1.4.1.1713.1.1.1.11.1.1.4.")) << l;
    }
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat((path + ".log").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(JobSimTest, RestoreOntoOtherNodeGivesTheSameBackupButConnectionIds) {
    const std::string& fileA = RackABackup();
    ASSERT_FALSE(fileA.empty());
    const auto reports = Restore(kRackB, fileA, true, false);
    for (const Report& r : reports) EXPECT_FALSE(r.code & ZT_SR_MESSAGE) << r.message;
    ExpectFinished(reports, "Restore Complete", ZTBCKRST_RESULT_SUCCESS);
    // The commit was sent.
    const auto sets = SetOids(sim);
    EXPECT_EQ(std::count(sets.begin(), sets.end(), "1.3.6.1.4.1.1713.1.1.1.1.9.0"), 1);

    JobRecorder recorder;
    BackupJob job = MakeJob(recorder, TempPath("rack-b-after.ztb"));
    RunBackupJob(&job, env);
    ExpectFinished(recorder.Reports(), "Backup Complete", ZTBCKRST_RESULT_SUCCESS);

    const std::string diskA = ReadAll(fileA), diskB = ReadAll(TempPath("rack-b-after.ztb"));
    EXPECT_EQ(diskA.substr(0, diskA.find("\r\n")), diskB.substr(0, diskB.find("\r\n")));
    const auto a = LogicalLines(diskA), b = LogicalLines(diskB);
    ASSERT_EQ(a.size(), b.size());
    std::map<std::string, std::string> forward, backward;
    for (size_t i = 0; i < a.size(); ++i) {
        if (!Starts(a[i], kConnPrefix)) {
            EXPECT_EQ(a[i], b[i]);
            continue;
        }
        ASSERT_TRUE(Starts(b[i], kConnPrefix)) << b[i];
        // column.id value: compare with the ids taken out
        auto split = [](const std::string& line, std::string& id) {
            const std::string rest = line.substr(kConnPrefix.size());
            const size_t dot = rest.find('.'), blank = rest.find(' ');
            id = rest.substr(dot + 1, blank - dot - 1);
            return rest.substr(0, dot) + rest.substr(blank);
        };
        std::string idA, idB;
        EXPECT_EQ(split(a[i], idA), split(b[i], idB));
        auto [f, newF] = forward.emplace(idA, idB);
        auto [r, newR] = backward.emplace(idB, idA);
        EXPECT_EQ(f->second, idB);
        EXPECT_EQ(r->second, idA);
    }
    EXPECT_EQ(forward.size(), 3u);
    EXPECT_EQ(forward["5"], "100");
    EXPECT_EQ(forward["9"], "102");
    EXPECT_NE(sim.Get("E1.6.2.1.0").find("INTEGER 103"), std::string::npos);
}

TEST_F(JobSimTest, ClearingKeepsTheInbandConnectionAndItsLinks) {
    const std::string& fileA = RackABackup();
    ASSERT_FALSE(fileA.empty());
    const auto reports = Restore(kInbandOnly, fileA, true, false);
    ExpectFinished(reports, "Restore Complete", ZTBCKRST_RESULT_SUCCESS);
    for (const std::string& oid : SetOids(sim)) {
        EXPECT_NE(oid, "1.3.6.1.4.1.1713.1.1.1.6.2.2.1.12.7");
        EXPECT_NE(oid, "1.3.6.1.4.1.1713.1.1.1.6.2.2.1.14.7");
        EXPECT_FALSE(Starts(oid, "1.3.6.1.4.1.1713.1.1.1.5.2.1.1.13.211.0.1")) << oid;
    }
    EXPECT_NE(sim.Get("E1.6.2.2.1.14.7"), "");
    EXPECT_NE(sim.Get("E1.6.2.2.1.4.7").find("65535"), std::string::npos);
    EXPECT_NE(sim.Get("E1.5.2.1.1.11.211.0.16"), "");
    EXPECT_NE(sim.Get("E1.5.2.1.1.11.211.0.17"), "");
    // The file's connections arrived beside it under new ids.
    EXPECT_NE(sim.Get("E1.6.2.2.1.2.100").find("1011"), std::string::npos);
    EXPECT_NE(sim.Get("E1.5.2.1.1.13.1011.0.35"), "");
    // The clearing paused on the test clock: 5 s, plus nothing for the kept rows.
    EXPECT_GE(clock.TotalSleptMs(), 5000u);
}

TEST_F(JobSimTest, ClearingDeletesOtherConnectionsAndStopsWithoutTheInbandId) {
    const std::string& fileA = RackABackup();
    ASSERT_FALSE(fileA.empty());
    // Rack A itself: connections 5, 6, 9 and six links go, then come back under new ids.
    auto reports = Restore(kRackA, fileA, true, false);
    ExpectFinished(reports, "Restore Complete", ZTBCKRST_RESULT_SUCCESS);
    auto sets = SetOids(sim);
    EXPECT_NE(std::find(sets.begin(), sets.end(), "1.3.6.1.4.1.1713.1.1.1.6.2.2.1.14.9"), sets.end());
    EXPECT_NE(std::find(sets.begin(), sets.end(), "1.3.6.1.4.1.1713.1.1.1.5.2.1.1.13.211.1.100"), sets.end());
    EXPECT_EQ(sim.Get("E1.6.2.2.1.14.5"), "");
    EXPECT_NE(sim.Get("E1.6.2.2.1.14.10"), "");
    EXPECT_EQ(clock.TotalSleptMs(), 3u * 1000 + 5000 + 6u * 2000);

    // Without a readable in-band id nothing is cleared.
    StartSim(kRackA);
    sim.Control("remove E1.11.1.1.4.0");
    sim.Control("clear-log");
    JobRecorder recorder;
    BackupJob job = MakeJob(recorder, fileA, true, false);
    RunRestoreJob(&job, env);
    sets = SetOids(sim);
    for (const std::string& oid : sets) {
        for (const char* id : {"5", "6", "9"}) {
            EXPECT_NE(oid, std::string("1.3.6.1.4.1.1713.1.1.1.6.2.2.1.14.") + id);
            EXPECT_NE(oid, std::string("1.3.6.1.4.1.1713.1.1.1.6.2.2.1.12.") + id);
        }
    }
    EXPECT_NE(sim.Get("E1.6.2.2.1.14.5"), "");
    ExpectFinished(recorder.Reports(), "Restore Complete", ZTBCKRST_RESULT_FAILED);
}

TEST_F(JobSimTest, PartialRestoresSendOnlyTheirLines) {
    const std::string& fileA = RackABackup();
    ASSERT_FALSE(fileA.empty());
    const std::string connections = "1.3.6.1.4.1.1713.1.1.1.6.2.2.1.";
    const std::string channels = "1.3.6.1.4.1.1713.1.1.1.5.2.1.1.";
    const std::string commit = "1.3.6.1.4.1.1713.1.1.1.1.9.0";

    ExpectFinished(Restore(kRackB, fileA, true, true), "Restore Complete", ZTBCKRST_RESULT_SUCCESS);
    auto sets = SetOids(sim);
    EXPECT_GT(sets.size(), 20u);
    for (const std::string& oid : sets)
        EXPECT_TRUE(Starts(oid, connections) || Starts(oid, channels) || oid == commit) << oid;

    ExpectFinished(Restore(kRackB, fileA, false, false), "Restore Complete", ZTBCKRST_RESULT_SUCCESS);
    sets = SetOids(sim);
    EXPECT_GT(sets.size(), 100u);
    for (const std::string& oid : sets) {
        EXPECT_FALSE(Starts(oid, "1.3.6.1.4.1.1713.1.1.1.6.")) << oid;
        EXPECT_FALSE(Starts(oid, "1.3.6.1.4.1.1713.1.1.1.5.")) << oid;
    }
    for (const std::string& line : sim.Requests("getnext")) EXPECT_EQ(line.find("1.3.6.1.4.1.1713.1.1.1.6.2.2"), std::string::npos) << line;
    EXPECT_NE(sim.Get("E1.1.12.0").find("FLASH_FS:config.dat\\x0asecond line"), std::string::npos);
    EXPECT_NE(sim.Get("E2.1.2.3.1.4.1").find("pub\\x0d\\x0alic"), std::string::npos);
    EXPECT_NE(sim.Get("E2.1.2.3.1.4.2").find("lone\\x0dcr"), std::string::npos);
    EXPECT_NE(sim.Get("E2.1.2.3.1.4.3").find("third"), std::string::npos);
}

// A file with another header, the object lines of rack A.
std::string WithHeader(const std::string& disk, const std::string& header) {
    return header + "\r\n" + disk.substr(disk.find("\r\n") + 2);
}

TEST_F(JobSimTest, CompatibilityQuestionsAndRefusals) {
    const std::string& fileA = RackABackup();
    ASSERT_FALSE(fileA.empty());
    const std::string disk = ReadAll(fileA);
    const int entries = std::atoi(disk.c_str());
    const std::string older = TempPath("older.ztb"), newer = TempPath("newer.ztb"), cards = TempPath("cards.ztb");
    WriteAll(older, WithHeader(disk, std::to_string(entries) + " 500 30"));
    WriteAll(newer, WithHeader(disk, std::to_string(entries) + " 700 30"));
    WriteAll(cards, WithHeader(disk, std::to_string(entries) + " 600 31"));

    const std::string versionQuestion =
        "The specified backup file is from a version 5.00 Zentrel system.  The information in this file may be "
        "incompatible with the selected version 6.00 Zentrel system.  Would you like to continue with the restore?";
    const std::string cardQuestion =
        "The specified backup file is from a Zentrel system with 31 cards installed.  The information in this file "
        "may be incompatible with the selected Zentrel system with 30 cards.  Would you like to continue with the "
        "restore?";
    struct Case {
        std::string file, question;
    } questions[] = {{older, versionQuestion}, {cards, cardQuestion}};
    for (const Case& c : questions) {
        for (int answer : {ZT_IDNO, ZT_IDCANCEL, ZT_IDYES}) {
            std::vector<std::string> asked;
            const auto reports = Restore(kRackB, c.file, false, false, [&](const Report& r) {
                if (r.code & ZT_SR_YESNO) asked.push_back(r.message);
                return (r.code & ZT_SR_YESNO) ? answer : ZT_IDOK;
            });
            ASSERT_EQ(asked.size(), 1u) << c.file;
            EXPECT_EQ(asked[0], c.question);
            EXPECT_EQ(reports.back().code, 0x3002u);
            if (answer == ZT_IDYES) {
                EXPECT_GT(SetOids(sim).size(), 100u);
                EXPECT_EQ(reports.back().parameter, ZTBCKRST_RESULT_SUCCESS);
            } else {
                EXPECT_TRUE(SetOids(sim).empty());
                EXPECT_EQ(reports.back().parameter, ZTBCKRST_RESULT_CANCELLED);
            }
        }
    }

    const auto reports = Restore(kRackB, newer, true, false);
    std::vector<std::string> messages;
    for (const Report& r : reports)
        if (r.code & ZT_SR_MESSAGE) messages.push_back(r.message);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0],
              "The specified backup file is from a version 7.00 Zentrel system, which is incompatible with the "
              "selected version 6.00 Zentrel system.");
    EXPECT_EQ(reports[reports.size() - 2].code & ZT_SR_OK, ZT_SR_OK);
    EXPECT_TRUE(SetOids(sim).empty());
    ExpectFinished(reports, "Restore Complete", ZTBCKRST_RESULT_FAILED);
}

TEST_F(JobSimTest, BrokenFilesAreRefusedBeforeAnySet) {
    const std::string good = ".1.3.6.1.4.1.1713.1.1.1.1.12.0 str 3 abc\r\n";
    const std::string& fileA = RackABackup();
    ASSERT_FALSE(fileA.empty());
    const std::string disk = ReadAll(fileA);
    struct Case {
        std::string name, text, message;
    } cases[] = {
        {"placeholder", WithHeader(disk, kPlaceholderLine), "Invalid header found in backup file"},
        {"truncated", disk.substr(0, disk.size() * 3 / 4), "Invalid object data found in backup file"},
        {"unknown-type", "3 600 30\r\n" + good + ".1.3.6.1.4.1.1713.1.1.1.1.12.0 counter 5\r\n" + good,
         "Invalid object data found in backup file"},
        {"negative-length", "3 600 30\r\n" + good + good + ".1.3.6.1.4.1.1713.1.1.1.1.12.0 str -2 ab\r\n",
         "Invalid object data found in backup file"},
        {"missing", "", "Unable to open backup file"},
        {"junk", "3 600 30\r\njunk\r\nmore junk\r\n\r\n", "Invalid object data found in backup file"},
        {"huge-string",
         "2 600 30\r\n" + good + ".1.3.6.1.4.1.1713.1.1.1.1.12.0 str 70000 " + std::string(70000, 'x') + "\r\n",
         "Invalid object data found in backup file"},
    };
    for (const Case& c : cases) {
        const std::string path = TempPath(c.name + ".ztb");
        if (!c.text.empty()) WriteAll(path, c.text);
        const auto reports = Restore(kRackB, path, true, false);
        std::vector<std::string> messages;
        for (const Report& r : reports)
            if (r.code & ZT_SR_MESSAGE) messages.push_back(r.message);
        EXPECT_EQ(messages, std::vector<std::string> {c.message}) << c.name;
        EXPECT_TRUE(SetOids(sim).empty()) << c.name;
        ExpectFinished(reports, "Restore Complete", ZTBCKRST_RESULT_FAILED);
    }
    EXPECT_NE(ReadAll(TempPath("unknown-type.ztb.log")).find("Line 2"), std::string::npos);
}

TEST_F(JobSimTest, HandWrittenWindowsFileRestores) {
    const std::string path = TempPath("hand.ztb");
    std::string arcs170;
    for (int i = 0; i < 170; ++i) arcs170 += ".1";
    WriteAll(path,
             "9 600 30$$$$$$$$ number of entries in file\r\n"
             ".1.3.6.1.2.1.1.5.0 str 5 other\r\n" +  // outside the backup's roots
             arcs170 + " int 1\r\n" +
             ".1.3.6.1.4.1.1713.1.1.1.1.9.0 int 1\r\n"  // the commit itself: dropped by the filter
             ".1.3.6.1.4.1.1713.1.1.1.1.12.0 str 7 a\r\nb\r\nc.d\r\n"
             ".1.3.6.1.4.1.1713.1.1.2.1.2.3.1.4.2 str 3 x\ry\r\n"
             ".1.3.6.1.4.1.1713.1.1.1.11.1.1.2.1 address 10.1.1.9\r\n"
             ".1.3.6.1.4.1.1713.1.1.1.11.1.1.4.1 int 55\r\n"
             ".1.3.6.1.4.1.1713.1.1.1.10.1.1.2.4\r\n"  // a value the backup did not save
             ".1.3.6.1.4.1.1713.1.1.1.10.1.1.2.3 int 2\r\n");
    const auto reports = Restore(kRackB, path, false, false);
    ExpectFinished(reports, "Restore Complete", ZTBCKRST_RESULT_SUCCESS);
    EXPECT_NE(sim.Get("E1.1.12.0").find("\"a\\x0ab\\x0ac.d\""), std::string::npos);
    EXPECT_NE(sim.Get("E2.1.2.3.1.4.2").find("\"x\\x0dy\""), std::string::npos);
    EXPECT_NE(sim.Get("E1.11.1.1.2.1").find("10.1.1.9"), std::string::npos);
    EXPECT_NE(sim.Get("E1.10.1.1.2.3").find("INTEGER 2"), std::string::npos);
    // The in-band connection id is not a backup column: skipped, not sent.
    const auto sets = SetOids(sim);
    EXPECT_EQ(std::find(sets.begin(), sets.end(), "1.3.6.1.4.1.1713.1.1.1.11.1.1.4.1"), sets.end());
    EXPECT_EQ(sets.size(), 5u);  // four lines and the commit
    EXPECT_NE(sim.Get("1.3.6.1.2.1.1.5.0").find("k71q-sim"), std::string::npos);
    EXPECT_NE(ReadAll(path + ".log").find("Invalid object identifier found in backup file"), std::string::npos);
}

// Without the filter the backup holds what net-snmp's snmpwalk finds under the same roots.
TEST_F(JobSimTest, WriteAllMatchesSnmpwalk) {
    StartSim(kRackA);
    JobRecorder recorder;
    const std::string path = TempPath("all.ztb");
    BackupJob job = MakeJob(recorder, path);
    job.writeAll = 1;
    RunBackupJob(&job, env);
    ExpectFinished(recorder.Reports(), "Backup Complete", ZTBCKRST_RESULT_SUCCESS);
    std::vector<std::string> ours;
    for (const std::string& line : LogicalLines(ReadAll(path))) ours.push_back(line.substr(0, line.find(' ')));

    const char* ports = std::getenv("K71Q_PORTS");
    ASSERT_NE(ports, nullptr);
    const std::string port = std::string(ports).substr(5, std::string(ports).find(',') - 5);
    std::vector<std::string> theirs;
    const std::string e1 = "1.3.6.1.4.1.1713.1.1.1.";
    const std::vector<std::string> roots {e1 + "1", e1 + "2",  e1 + "3",  e1 + "4", e1 + "5",
                                          e1 + "6", e1 + "7", e1 + "10", e1 + "11", "1.3.6.1.4.1.1713.1.1.2"};
    for (const std::string& root : roots) {
        const std::string command = "MIBS= timeout 30 snmpwalk -v1 -c kestra -M /dev/null -On -Oq -t 2 -r 1 127.0.0.1:" +
                                    port + " " + root + " 2>/dev/null";
        FILE* pipe = ::popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        char buffer[4096];
        while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
            const std::string line = buffer;
            if (line.rfind(".1.3.6.1.4.1.1713.", 0) == 0) theirs.push_back(line.substr(0, line.find(' ')));
        }
        ASSERT_EQ(::pclose(pipe), 0) << command;
    }
    EXPECT_GT(theirs.size(), 1500u);
    EXPECT_EQ(ours, theirs);
}

TEST_F(JobSimTest, OldNodesAndReadErrors) {
    // Below MIB version 2.0 the alarm and trap tables are not walked, but still announced.
    StartSim(kRackA);
    ASSERT_NE(sim.Control("set E1.1.16.0 STRING \"1.5\" read-only").find("ok"), std::string::npos);
    JobRecorder recorder;
    const std::string path = TempPath("old.ztb");
    BackupJob job = MakeJob(recorder, path);
    RunBackupJob(&job, env);
    ExpectFinished(recorder.Reports(), "Backup Complete", ZTBCKRST_RESULT_SUCCESS);
    std::vector<std::string> statuses;
    for (const Report& r : recorder.Reports())
        if (r.code == 0x2002u) statuses.push_back(r.text);
    EXPECT_NE(std::find(statuses.begin(), statuses.end(), "Backing up Environmental Alarm Table"), statuses.end());
    EXPECT_NE(std::find(statuses.begin(), statuses.end(), "Backing up Trap Table"), statuses.end());
    EXPECT_NE(std::find(statuses.begin(), statuses.end(), "Backing up Collection Table"), statuses.end());
    const std::string disk = ReadAll(path);
    EXPECT_EQ(std::atoi(disk.substr(disk.find(' ') + 1).c_str()), 150);
    EXPECT_EQ(disk.find(".1.3.6.1.4.1.1713.1.1.1.10."), std::string::npos);
    EXPECT_EQ(disk.find(".1.3.6.1.4.1.1713.1.1.1.11."), std::string::npos);
    EXPECT_NE(disk.find(".1.3.6.1.4.1.1713.1.1.2."), std::string::npos);

    // A read error ends its table only and the backup fails: nothing replaces an earlier file.
    StartSim(kRackA);
    ASSERT_NE(sim.Control("fault generr 1 prefix=E1.3").find("ok"), std::string::npos);
    JobRecorder failing;
    const std::string broken = TempPath("generr.ztb");
    BackupJob job2 = MakeJob(failing, broken);
    RunBackupJob(&job2, env);
    ExpectFinished(failing.Reports(), "Backup Complete", ZTBCKRST_RESULT_FAILED);
    const std::string log = ReadAll(broken + ".log");
    EXPECT_NE(log.find("Error 5 in reading from MIB"), std::string::npos);
    EXPECT_NE(log.find("1.3.6.1.4.1.1713.1.1.1.4.1."), std::string::npos) << "the walk went on";
    struct stat st {};
    EXPECT_NE(::stat(broken.c_str(), &st), 0);
}

// Names in a folder, hidden ones included, sorted.
std::vector<std::string> FolderEntries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(JobSimTest, FailedOrCancelledBackupLeavesTheEarlierOne) {
    const std::string folder = TempPath("earlier");
    ASSERT_EQ(::system(("rm -rf '" + folder + "' && mkdir '" + folder + "'").c_str()), 0);
    const std::string path = folder + "/node.ztb";
    const std::string earlier = "12 600 30$$$$$$$$ number of entries in file\r\nthe earlier backup\r\n";
    struct Case {
        std::string name, fault;
        std::function<int(const Report&)> answer;
        int32_t result;
    } cases[] = {
        {"cancel at a progress record", "",
         [](const Report& r) {
             return (r.code & ZT_SR_PROGRESS) && r.text == "Backing up Card Table" ? ZT_IDCANCEL : ZT_IDOK;
         },
         ZTBCKRST_RESULT_CANCELLED},
        {"cancel at a status record", "",
         [](const Report& r) { return r.code == 0x2002u && r.text == "Backing up Port Table" ? ZT_IDCANCEL : ZT_IDOK; },
         ZTBCKRST_RESULT_CANCELLED},
        {"read error", "fault generr 1 prefix=E1.3", {}, ZTBCKRST_RESULT_FAILED},
    };
    for (const Case& c : cases) {
        StartSim(kRackA);
        if (!c.fault.empty()) {
            ASSERT_NE(sim.Control(c.fault).find("ok"), std::string::npos);
        }
        WriteAll(path, earlier);
        JobRecorder recorder;
        recorder.answer = c.answer;
        BackupJob job = MakeJob(recorder, path);
        RunBackupJob(&job, env);
        ExpectFinished(recorder.Reports(), "Backup Complete", c.result);
        EXPECT_EQ(ReadAll(path), earlier) << c.name;
        EXPECT_EQ(FolderEntries(folder), (std::vector<std::string> {"node.ztb", "node.ztb.log"})) << c.name;
    }
    // A whole backup replaces it, still 0600.
    StartSim(kRackA);
    JobRecorder recorder;
    BackupJob job = MakeJob(recorder, path);
    RunBackupJob(&job, env);
    ExpectFinished(recorder.Reports(), "Backup Complete", ZTBCKRST_RESULT_SUCCESS);
    EXPECT_EQ(ReadAll(path), ReadAll(RackABackup()));
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(FolderEntries(folder), (std::vector<std::string> {"node.ztb", "node.ztb.log"}));
}

TEST_F(JobSimTest, CommitOutcomeReachesTheCaller) {
    const std::string path = TempPath("one-line.ztb");
    WriteAll(path, "1 600 30\r\n.1.3.6.1.4.1.1713.1.1.1.10.1.1.2.3 int 2\r\n");
    struct Case {
        int outcome;
        int32_t result;
    } cases[] = {{3, ZTBCKRST_RESULT_SUCCESS}, {4, ZTBCKRST_RESULT_FAILED}, {1, ZTBCKRST_RESULT_FAILED}};
    for (const Case& c : cases) {
        StartSim(kRackB);
        sim.Control("set 1.3.6.1.4.1.99999.1.1.0 INTEGER " + std::to_string(c.outcome));
        JobRecorder recorder;
        BackupJob job = MakeJob(recorder, path, false, false);
        env.commitDeadlineMs = 4000;
        env.commitPollMs = 500;
        const uint64_t sleptBefore = clock.TotalSleptMs();
        RunRestoreJob(&job, env);
        const auto reports = recorder.Reports();
        ExpectFinished(reports, "Restore Complete", c.result);
        const bool failed = c.result == ZTBCKRST_RESULT_FAILED;
        EXPECT_EQ(reports[reports.size() - 2].message == "Unable to commit the MIB on the Zentrel system", failed);
        if (c.outcome == 1) {
            // polled with pauses until the deadline, never forever
            EXPECT_EQ(clock.TotalSleptMs() - sleptBefore, 4000u);
            int polls = 0;
            for (const std::string& line : k71q::testsupport::WithoutResends(sim.Requests("get")))
                if (line.find("1.3.6.1.4.1.1713.1.1.1.1.10.0") != std::string::npos) ++polls;
            EXPECT_EQ(polls, 9);
        }
    }
}

// Cancel during the SETs: nothing more is sent and nothing is committed.
// While a SET waits for its answer the job sends progress records of its own
// (so that Cancel works on a slow node), so the Cancel goes on the first
// progress record after the node has taken ten SETs, never on a count of
// records. In the second row the node holds its answer to the tenth SET until
// the job has ended, and no time-out of the session ends the job meanwhile:
// only a Cancel acted on while the SET waits lets it end. In the third the
// ninth SET is answered past the session's time-out, which brings a second
// send of it.
TEST_F(JobSimTest, CancelDuringSetsStopsWithoutCommit) {
    const std::string& fileA = RackABackup();
    ASSERT_FALSE(fileA.empty());
    constexpr int kHeld = -1;
    struct Case {
        const char* name;
        size_t slowSet;  // 1-based; 0: none
        int delayMs;     // kHeld: answered once the job has ended
    } cases[] = {
        {"prompt answers", 0, 0},
        {"the tenth SET answered once the job has ended", 10, kHeld},
        // Mibwire's first attempt waits twice the session's time-out.
        {"the ninth SET answered after the time-out", 9, 2 * env.snmpTimeoutMs + 500},
    };
    const int timeoutMs = env.snmpTimeoutMs;
    std::vector<std::string> firstSets;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartSim(kRackB);
        sim.Control("clear-log");
        const bool held = c.delayMs == kHeld;
        // Far past the wait for the job's end below.
        env.snmpTimeoutMs = held ? 600000 : timeoutMs;
        if (c.slowSet != 0) {
            ASSERT_GE(firstSets.size(), c.slowSet);
            const std::string fault = held ? "fault hold" : "fault delay " + std::to_string(c.delayMs);
            ASSERT_EQ(sim.Command(fault + " prefix=" + firstSets[c.slowSet - 1] + " count=1"), "");
        }
        size_t setsAtCancel = 0;
        JobRecorder recorder;
        recorder.answer = [&](const Report& r) {
            if ((r.code & ZT_SR_PROGRESS) && setsAtCancel == 0) {
                const size_t sets = SetOids(sim).size();
                if (sets >= 10) setsAtCancel = sets;
            }
            // A cancelled caller answers Cancel to everything after.
            return setsAtCancel != 0 ? ZT_IDCANCEL : ZT_IDOK;
        };
        BackupJob job = MakeJob(recorder, fileA, false, false);
        ASSERT_EQ(StartJobThread(&job, true, env), 1);
        const bool ended = recorder.WaitFinished(120);
        if (held) {
            EXPECT_TRUE(ended) << "the job waited for the held answer before it acted on the Cancel";
            // A job still waiting ends with it.
            EXPECT_EQ(sim.Command("release"), "1\n") << "the node held no answer";
        }
        ASSERT_TRUE(ended || recorder.WaitFinished(120));
        ExpectFinished(recorder.Reports(), "Restore Complete", ZTBCKRST_RESULT_CANCELLED);
        const auto sets = SetOids(sim);
        EXPECT_EQ(setsAtCancel, 10u) << "a progress record after every SET";
        EXPECT_EQ(sets.size(), 10u) << "SETs after the Cancel";
        EXPECT_EQ(std::count(sets.begin(), sets.end(), "1.3.6.1.4.1.1713.1.1.1.1.9.0"), 0) << "committed";
        if (firstSets.empty()) firstSets = sets;
        EXPECT_EQ(sets, firstSets) << "the same lines, however slow the node";
        if (c.delayMs > 2 * env.snmpTimeoutMs) {
            EXPECT_GT(sim.Requests("set").size(), sets.size()) << "the slow SET was not sent again";
        }
    }
}

TEST_F(JobSimTest, ExportsRunOnTheirOwnThread) {
    StartSim(kRackA);
    EXPECT_EQ(BackupZentrel(nullptr), 1);
    EXPECT_EQ(RestoreZentrel(nullptr), 1);
    JobRecorder recorder;
    BackupJob job = MakeJob(recorder, TempPath("export.ztb"));
    std::snprintf(job.nodePassword, sizeof job.nodePassword, "Pw-never-logged");
    ASSERT_EQ(BackupZentrel(&job), 1);
    ASSERT_TRUE(recorder.WaitFinished(120));
    const auto reports = recorder.Reports();
    // A probe that waits for its answer adds progress records between these two.
    std::vector<Report> statuses;
    std::copy_if(reports.begin(), reports.end(), std::back_inserter(statuses),
                 [](const Report& r) { return !(r.code & ZT_SR_PROGRESS); });
    ASSERT_GE(statuses.size(), 2u);
    EXPECT_EQ(statuses[0].text, "Getting Zentrel MIB version");
    EXPECT_EQ(statuses[1].code, 0x2082u);
    EXPECT_EQ(statuses[1].text, "Performing Backup for Zentrel: 127.0.0.1");
    ExpectFinished(reports, "Backup Complete", ZTBCKRST_RESULT_SUCCESS);
    EXPECT_EQ(ReadAll(TempPath("export.ztb")), ReadAll(RackABackup()));
    EXPECT_EQ(ReadAll(TempPath("export.ztb.log")).find("Pw-never-logged"), std::string::npos);
}

TEST_F(JobSimTest, FailedDialIsReportedBeforeTheEnd) {
    k71q::dialup::FakeDialUpProvider dialUp;
    dialUp.SetDialResult("Korvane", false);
    env.dialUp = &dialUp;
    for (bool restore : {false, true}) {
        JobRecorder recorder;
        BackupJob job = MakeJob(recorder, TempPath("dial.ztb"));
        job.nodeAddress[0] = '\0';
        if (restore) RunRestoreJob(&job, env);
        else RunBackupJob(&job, env);
        EXPECT_STREQ(job.nodeAddress, "");
        EXPECT_EQ(recorder.Messages(),
                  std::vector<std::string> {"Unable to connect to the Zentrel system over the dial-up link"});
        ExpectFinished(recorder.Reports(), restore ? "Restore Complete" : "Backup Complete", ZTBCKRST_RESULT_FAILED);
    }
    EXPECT_EQ(dialUp.DialedEntries(), (std::vector<std::string> {"Korvane", "Korvane"}));
}

// The node object keeps the in-band connection at instance 0: a full restore
// onto the default rack keeps that connection and its links, and succeeds.
TEST_F(JobSimTest, FullRestoreOntoTheDefaultRackKeepsTheInbandConnection) {
    for (const auto& overlays : {std::vector<std::string> {}, std::vector<std::string> {"backup-inband-only"}}) {
        StartSim(overlays);
        const std::string path = TempPath("default-rack.ztb");
        JobRecorder backup;
        BackupJob job = MakeJob(backup, path);
        RunBackupJob(&job, env);
        ExpectFinished(backup.Reports(), "Backup Complete", ZTBCKRST_RESULT_SUCCESS);

        const auto reports = Restore(overlays, path, true, false);
        for (const Report& r : reports) EXPECT_FALSE(r.code & ZT_SR_MESSAGE) << r.message;
        ExpectFinished(reports, "Restore Complete", ZTBCKRST_RESULT_SUCCESS);
        if (overlays.empty()) continue;
        for (const std::string& oid : SetOids(sim)) {
            EXPECT_NE(oid, "1.3.6.1.4.1.1713.1.1.1.6.2.2.1.12.7");
            EXPECT_NE(oid, "1.3.6.1.4.1.1713.1.1.1.6.2.2.1.14.7");
        }
        EXPECT_NE(sim.Get("E1.6.2.2.1.14.7"), "");
        EXPECT_NE(sim.Get("E1.5.2.1.1.11.211.0.16"), "");
        EXPECT_NE(sim.Get("E1.5.2.1.1.11.211.0.17"), "");
        EXPECT_NE(sim.Get("E1.11.1.1.4.0").find("INTEGER 7"), std::string::npos);
    }
}

// With "write all" the backup also holds the line counters (Counter32), each
// as its OID alone; the file reads back and restores with success, and no
// SET names a counter.
TEST_F(JobSimTest, WriteAllBackupOfTheDefaultRackRestores) {
    StartSim({});
    const std::string path = TempPath("default-all.ztb");
    JobRecorder backup;
    BackupJob job = MakeJob(backup, path);
    job.writeAll = 1;
    RunBackupJob(&job, env);
    ExpectFinished(backup.Reports(), "Backup Complete", ZTBCKRST_RESULT_SUCCESS);

    ParsedFile parsed;
    size_t errorLine = 0;
    ASSERT_EQ(ParseBackupText(FromWindowsText(ReadAll(path)), parsed, errorLine), ParseError::kNone)
        << "line " << errorLine;
    std::vector<std::string> counters;
    for (const ParsedLine& l : parsed.lines)
        if (l.kind == ParsedLine::kNoValue) counters.push_back(DottedOid(l.arcs, false));
    ASSERT_FALSE(counters.empty());
    EXPECT_NE(sim.Get(counters.front()).find("COUNTER32"), std::string::npos) << sim.Get(counters.front());

    const auto reports = Restore({}, path, true, false);
    for (const Report& r : reports) EXPECT_FALSE(r.code & ZT_SR_MESSAGE) << r.message;
    ExpectFinished(reports, "Restore Complete", ZTBCKRST_RESULT_SUCCESS);
    const auto sets = SetOids(sim);
    EXPECT_GT(sets.size(), 100u);
    for (const std::string& counter : counters)
        ASSERT_EQ(std::find(sets.begin(), sets.end(), counter), sets.end()) << counter;
}

// A node that never answers: the job ends after the version probe with its
// message, and a Cancel ends it between the probe's attempts.
TEST_F(JobSimTest, SilentNodeEndsTheJobAndCancelIsHonoured) {
    StartSim({"silent"});
    const std::string path = TempPath("silent.ztb");
    WriteAll(path, "earlier");
    env.snmpTimeoutMs = 50;
    env.snmpRetries = 0;
    for (bool restore : {false, true}) {
        JobRecorder recorder;
        BackupJob job = MakeJob(recorder, path);
        if (restore) RunRestoreJob(&job, env);
        else RunBackupJob(&job, env);
        EXPECT_EQ(recorder.Messages(), std::vector<std::string> {"The Zentrel system does not answer: 127.0.0.1"});
        ExpectFinished(recorder.Reports(), restore ? "Restore Complete" : "Backup Complete", ZTBCKRST_RESULT_FAILED);
        EXPECT_EQ(ReadAll(path), "earlier");
        EXPECT_TRUE(sim.Requests("set").empty());
    }

    // Cancel pressed while the probe waits: on the real clock, with the job's
    // own settings, where one unanswered attempt lasts minutes.
    env.clock = nullptr;
    env.snmpTimeoutMs = 5000;
    env.snmpRetries = 3;
    for (bool restore : {false, true}) {
        std::atomic<bool> cancel {false};
        JobRecorder recorder;
        recorder.answer = [&](const Report& r) {
            if (r.text == "Getting Zentrel MIB version" && !(r.code & ZT_SR_PROGRESS)) cancel = true;
            return cancel ? ZT_IDCANCEL : ZT_IDOK;
        };
        BackupJob job = MakeJob(recorder, path);
        ASSERT_EQ(StartJobThread(&job, restore, env), 1);
        // Unheeded, the Cancel would wait for the attempt's 150 s of time-outs.
        ASSERT_TRUE(recorder.WaitFinished(60));
        EXPECT_TRUE(recorder.Messages().empty());
        ExpectFinished(recorder.Reports(), restore ? "Restore Complete" : "Backup Complete", ZTBCKRST_RESULT_CANCELLED);
        EXPECT_EQ(ReadAll(path), "earlier");
    }
}

// Without a Cancel, the probe's first unanswered attempt ends the job, with
// no pause after it: the further attempts and their pauses would hold the
// caller for minutes. The pauses go to the test clock, which tells them
// whatever the machine's speed. The attempt's own waits run on the real
// clock, but while one waits the job asks its caller about every half second
// whether to go on: the number of those asks bounds how long it waited, on a
// slow machine as on a fast one (a thread kept from running asks less).
TEST_F(JobSimTest, SilentNodeEndsAfterOneProbeAttempt) {
    StartSim({"silent"});
    env.snmpTimeoutMs = 200;
    env.snmpRetries = 1;
    // Each send waits twice the time-out, doubled for each retry; a wait of
    // w ms holds at most ceil(w / 500) asks.
    constexpr int kAskEveryMs = 500;
    long mostAsks = 0;
    for (int send = 0, waitMs = 2 * env.snmpTimeoutMs; send <= env.snmpRetries; ++send, waitMs *= 2)
        mostAsks += (waitMs + kAskEveryMs - 1) / kAskEveryMs;
    const std::string path = TempPath("silent-once.ztb");
    WriteAll(path, "earlier");
    for (bool restore : {false, true}) {
        sim.Control("clear-log");
        const uint64_t sleptBefore = clock.TotalSleptMs();
        JobRecorder recorder;
        BackupJob job = MakeJob(recorder, path);
        ASSERT_EQ(StartJobThread(&job, restore, env), 1);
        ASSERT_TRUE(recorder.WaitFinished(120));
        EXPECT_EQ(clock.TotalSleptMs() - sleptBefore, 0u) << "paused after the attempt";
        EXPECT_EQ(recorder.Messages(), std::vector<std::string> {"The Zentrel system does not answer: 127.0.0.1"});
        const auto reports = recorder.Reports();
        ExpectFinished(reports, restore ? "Restore Complete" : "Backup Complete", ZTBCKRST_RESULT_FAILED);
        const auto asks = std::count_if(reports.begin(), reports.end(),
                                        [](const Report& r) { return (r.code & ZT_SR_PROGRESS) != 0; });
        EXPECT_LE(asks, mostAsks) << "asks while the probe waited: it waited longer than its "
                                  << env.snmpTimeoutMs << " ms time-out allows";
        EXPECT_EQ(sim.Requests("get").size(), static_cast<size_t>(env.snmpRetries + 1)) << "one attempt only";
    }
}

// Whether an id has a mapping in this process's user namespace (a uid_map
// or gid_map file of /proc: "inside outside count" lines).
bool IdMapped(const std::string& map, unsigned long id) {
    std::istringstream lines(ReadAll(map));
    unsigned long inside = 0, outside = 0, count = 0;
    while (lines >> inside >> outside >> count)
        if (id >= inside && id - inside < count) return true;
    return false;
}

// A backup over a file that the user may write, in a folder that the user
// may not: the walk goes to the user's private folder and is copied over the
// file; a failed walk keeps the earlier file; with no private folder either,
// the message names the folder. Run as another user when the tests run as
// root, whom permissions do not stop.
TEST_F(JobSimTest, BackupOverAWritableFileInAFolderThatIsNot) {
    const bool root = ::geteuid() == 0;
    if (root && (!IdMapped("/proc/self/uid_map", 65534) || !IdMapped("/proc/self/gid_map", 65534)))
        GTEST_SKIP() << "uid or gid 65534 is not mapped in this user namespace: no other user to run the backup as";
    const std::string expected = ReadAll(RackABackup());
    ASSERT_FALSE(expected.empty());
    StartSim(kRackA);
    const uid_t user = root ? 65534 : ::geteuid();
    const gid_t group = root ? 65534 : ::getegid();
    const std::string base = k71q::testsupport::MakeTempDir("folders");
    ASSERT_FALSE(base.empty());
    // The other user must reach the folders: root's folders above them let
    // others pass for the test only.
    const OthersMayPass passage(root ? base : std::string());
    const std::string locked = base + "/locked", own = base + "/own", bare = base + "/bare";
    for (const std::string& folder : {locked, own, bare}) ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0) << folder;
    ASSERT_EQ(::chown(own.c_str(), user, group), 0);
    ASSERT_EQ(::chmod(own.c_str(), 0700), 0);
    const std::string target = locked + "/node.ztb";
    auto leftovers = [&] {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(own + "/k71q/logs", ec))
            if (e.path().filename().string().find("node.ztb") != std::string::npos) names.push_back(e.path());
        return names;
    };

    struct Case {
        std::string config, mode, output;
        bool replaced;
    };
    const Case cases[] = {
        {own, "", "result:0\n", true},
        {own, "cancel", "result:2\n", false},
        {bare, "", "message:Unable to open backup file\r\n" + locked + "\nresult:1\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.config + " " + c.mode);
        ::chmod(locked.c_str(), 0755);
        WriteAll(target, "earlier");
        ASSERT_EQ(::chown(target.c_str(), user, group), 0);
        ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
        for (const std::string& folder : {locked, bare}) ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
        std::vector<std::string> argv {BACKUP_AS_USER, target, own + "/job.log", c.mode};
        if (root) argv.insert(argv.begin(), {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
        const auto run = k71q::testsupport::RunTool(argv, std::chrono::minutes(3),
                                                    {"XDG_CONFIG_HOME=" + c.config, "HOME=" + c.config});
        EXPECT_EQ(run.out, c.output) << run.err;
        const std::string now = ReadAll(target);
        EXPECT_TRUE(now == (c.replaced ? expected : "earlier")) << now.substr(0, 60);
        EXPECT_EQ(leftovers(), std::vector<std::string> {});
    }
    ::chmod(locked.c_str(), 0755);
    ::chmod(bare.c_str(), 0755);
}

TEST_F(JobSimTest, UnresolvableNameEndsAtOnce) {
    for (bool restore : {false, true}) {
        JobRecorder recorder;
        BackupJob job = MakeJob(recorder, TempPath("unresolvable.ztb"));
        std::snprintf(job.nodeAddress, sizeof job.nodeAddress, "no-such-node.invalid");
        if (restore) RunRestoreJob(&job, env);
        else RunBackupJob(&job, env);
        EXPECT_EQ(recorder.Messages(),
                  std::vector<std::string> {"Unable to connect to the Zentrel system: no-such-node.invalid"});
        ExpectFinished(recorder.Reports(), restore ? "Restore Complete" : "Backup Complete", ZTBCKRST_RESULT_FAILED);
        EXPECT_EQ(clock.SleepCount(), 0u) << "no request was tried";
    }
}

// A caller's record is read only as far as its size says.
TEST_F(JobSimTest, ShortRecordsAreReadOnlyAsFarAsTheirSize) {
    StartSim(kRackA);
    JobRecorder recorder;
    BackupJob full = MakeJob(recorder, TempPath("short.ztb"));
    // Up to userData: the communities and the login take their defaults.
    const size_t smallest = offsetof(BackupJob, userData) + sizeof(intptr_t);
    auto* bytes = static_cast<unsigned char*>(std::malloc(smallest));
    std::memcpy(bytes, &full, smallest);
    const uint32_t size = smallest;
    std::memcpy(bytes, &size, sizeof size);
    RunBackupJob(reinterpret_cast<BackupJob*>(bytes), env);
    ExpectFinished(recorder.Reports(), "Backup Complete", ZTBCKRST_RESULT_SUCCESS);
    EXPECT_EQ(ReadAll(TempPath("short.ztb")), ReadAll(RackABackup()));
    std::free(bytes);

    // A community cut by the size takes its default: "kes" would go unanswered.
    JobRecorder cut;
    BackupJob partial = MakeJob(cut, TempPath("cut.ztb"));
    std::snprintf(partial.readCommunity, sizeof partial.readCommunity, "kestra-but-longer");
    partial.size = offsetof(BackupJob, readCommunity) + 3;
    RunBackupJob(&partial, env);
    ExpectFinished(cut.Reports(), "Backup Complete", ZTBCKRST_RESULT_SUCCESS);

    // Below that nothing is read past the size and no callback is made.
    for (uint32_t tiny : {0u, 4u, static_cast<uint32_t>(offsetof(BackupJob, callback))}) {
        const size_t allocated = std::max<size_t>(tiny, sizeof tiny);
        auto* record = static_cast<unsigned char*>(std::malloc(allocated));
        std::memset(record, 0x5a, allocated);
        std::memcpy(record, &tiny, sizeof tiny);
        const std::vector<unsigned char> before(record, record + allocated);
        JobRecorder silent;
        RunBackupJob(reinterpret_cast<BackupJob*>(record), env);
        RunRestoreJob(reinterpret_cast<BackupJob*>(record), env);
        EXPECT_EQ(std::vector<unsigned char>(record, record + allocated), before);
        std::free(record);
    }
}

// A mount namespace of the test's own for a small file system: as root a
// plain one (root may mount, and the earlier file may then belong to another
// user), else one inside a user namespace. Empty where neither is allowed.
const std::vector<std::string>& MountNamespace() {
    static const std::vector<std::string> chosen = [] {
        std::vector<std::vector<std::string>> ways;
        if (::geteuid() == 0) ways.push_back({"unshare", "-m"});
        ways.push_back({"unshare", "-Urm"});
        for (const auto& way : ways) {
            std::vector<std::string> probe = way;
            probe.insert(probe.end(), {"sh", "-c", "mount -t tmpfs k71q /mnt || mount -t tmpfs k71q /tmp"});
            if (k71q::testsupport::RunTool(probe, std::chrono::seconds(30)).exitCode == 0) return way;
        }
        return std::vector<std::string> {};
    }();
    return chosen;
}

// How the earlier backup is laid down for a run: its file system ("tmpfs:SIZE",
// "ramfs", which has no fallocate, "ext4:SIZE", a loop image, or "btrfs:ROOM",
// a loop image whose folder is a subvolume that a quota group leaves ROOM
// bytes over the earlier file), its text, and its owner ("" keeps the
// test's) and mode; and the size of a tmpfs on the private folder (none: "").
struct EarlierFile {
    std::string fs, text, owner;
    std::string mode = "0600";
    std::string privateRoom = "";
};

// The earlier file as a run left it: its bytes, "uid:gid mode inode" before
// and after the run, and the helper's exit status.
struct AfterRun {
    k71q::testsupport::ToolResult run;
    std::string text, statBefore, statAfter;
    int helperStatus = -1;
};

// Runs the backup helper (`runs` times in a row) over an earlier backup
// that may be written, in a folder that may not (a read-only mount), on a
// small file system of its own, all in a mount namespace (MountNamespace)
// so that nothing outlives the run. The helper's status is its last run's.
AfterRun BackupInReadOnlyFolder(const std::string& base, const EarlierFile& earlier, const std::string& config,
                                std::vector<std::string> helperArgs, int runs = 1) {
    static const char* kScript = R"(set -e
PATH=$PATH:/usr/sbin:/sbin
d=$1 fs=$2 earlier=$3 owner=$4 mode=$5 after=$6 keep=$7 room=$8 runs=$9
shift 9
case $fs in
  tmpfs:*) mount -t tmpfs -o size="${fs#tmpfs:}",mode=0755 k71q "$d" ;;
  ext4:*)
    rm -f "$d.img" && truncate -s "${fs#ext4:}" "$d.img" && mkfs.ext4 -q -F "$d.img" 2>/dev/null
    mount -o loop "$d.img" "$d" ;;
  btrfs:*)
    rm -f "$d.img" && truncate -s 128m "$d.img" && mkfs.btrfs -q -f "$d.img" >/dev/null 2>&1
    mount -o loop "$d.img" "$d"
    btrfs quota enable "$d" ;;
  *) mount -t "$fs" -o mode=0755 k71q "$d" ;;
esac
case $fs in
  btrfs:*) btrfs subvolume create "$d/data" >/dev/null ;;
  *) mkdir "$d/data" ;;
esac
mkdir "$d/locked"
cp "$earlier" "$d/data/node.ztb"
[ -z "$owner" ] || chown "$owner" "$d/data/node.ztb"
chmod "$mode" "$d/data/node.ztb"
case $fs in
  btrfs:*)
    sync
    used=$(btrfs qgroup show --raw -r "$d" | awk '$1 == "0/256" { print $2 }')
    btrfs qgroup limit $((used + ${fs#btrfs:})) "$d/data" ;;
esac
mount --bind "$d/data" "$d/locked"
mount -o remount,bind,ro "$d/locked"
mount --bind "$d/data/node.ztb" "$d/locked/node.ztb"
if [ -n "$room" ]; then
  mkdir -p "$keep"
  mount -t tmpfs -o size="$room",mode=0700 k71q "$keep"
fi
stat -c '%u:%g %a %i' "$d/data/node.ztb" >"$after.stat"
status=0
while [ "$runs" -gt 0 ]; do
  runs=$((runs - 1))
  status=0
  "$@" || status=$?
done
stat -c '%u:%g %a %i' "$d/data/node.ztb" >>"$after.stat"
cp "$d/data/node.ztb" "$after"
echo "$status" >"$after.status"
)";
    const std::string mountPoint = base + "/fs", source = base + "/earlier", after = base + "/after";
    ::mkdir(mountPoint.c_str(), 0755);
    for (const char* suffix : {"", ".stat", ".status"}) ::unlink((after + suffix).c_str());
    WriteAll(source, earlier.text);
    std::vector<std::string> argv = MountNamespace();
    argv.insert(argv.end(), {"sh", "-c", kScript, "sh", mountPoint, earlier.fs, source, earlier.owner, earlier.mode,
                             after, config + "/k71q/logs", earlier.privateRoom, std::to_string(runs), BACKUP_AS_USER,
                             mountPoint + "/locked/node.ztb"});
    argv.insert(argv.end(), helperArgs.begin(), helperArgs.end());
    AfterRun result;
    result.run = k71q::testsupport::RunTool(argv, std::chrono::minutes(3), {"XDG_CONFIG_HOME=" + config, "HOME=" + config});
    result.text = ReadAll(after);
    std::istringstream stats(ReadAll(after + ".stat"));
    std::getline(stats, result.statBefore);
    std::getline(stats, result.statAfter);
    const std::string status = ReadAll(after + ".status");
    if (!status.empty()) result.helperStatus = std::atoi(status.c_str());
    return result;
}

// A copy of an earlier backup that an earlier run left: no run may touch it.
const char* kOthersCopy = "node.ztb.earlier-0thers";

// Names in the private folder left from a backup's copy: its new file, or
// a copy of the earlier one (kOthersCopy aside).
std::vector<std::string> CopyLeftovers(const std::string& config) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(config + "/k71q/logs", ec)) {
        const std::string name = e.path().filename();
        if (name.rfind(".node.ztb.", 0) == 0 || (name.rfind("node.ztb.earlier-", 0) == 0 && name != kOthersCopy))
            names.push_back(e.path());
    }
    return names;
}

// The copy of the earlier backup that a log names; empty when it names none.
std::string NamedCopy(const std::string& log, const std::string& config) {
    const std::string prefix = config + "/k71q/logs/node.ztb.earlier-";
    const size_t at = log.find(prefix);
    return at == std::string::npos ? std::string() : log.substr(at, prefix.size() + 6);
}

// A config folder that is a link to the user's folder (dotfile setups) takes
// both the backup on its way into a read-only folder and the log that cannot
// stay there.
TEST_F(JobSimTest, ReadOnlyFolderBackupThroughALinkedConfigFolder) {
    if (MountNamespace().empty()) GTEST_SKIP() << "no mount namespace here, neither as root nor in a user namespace";
    const std::string expected = ReadAll(RackABackup());
    ASSERT_FALSE(expected.empty());
    StartSim(kRackA);
    const std::string base = k71q::testsupport::MakeTempDir("linked");
    ASSERT_FALSE(base.empty());
    const std::string own = base + "/own", link = base + "/config";
    ASSERT_EQ(::mkdir(own.c_str(), 0700), 0);
    ASSERT_EQ(::symlink("own", link.c_str()), 0);
    const std::string locked = base + "/fs/locked";
    const auto after = BackupInReadOnlyFolder(base, {"tmpfs:1m", "earlier", ""}, link, {locked + "/node.ztb.log"});
    EXPECT_EQ(after.run.out, "message:The log file:\r\n\r\n" + locked +
                                 "/node.ztb.log\r\n\r\ncannot be written to.\r\n\r\nThe log file is now:\r\n\r\n" +
                                 link + "/k71q/logs/node.ztb.log\nresult:0\n")
        << after.run.err;
    EXPECT_TRUE(after.text == expected) << after.text.substr(0, 60);
    const std::string log = ReadAll(own + "/k71q/logs/node.ztb.log");
    EXPECT_NE(log.find("Starting System Backup on: 127.0.0.1"), std::string::npos) << "the log is kept";
    EXPECT_EQ(CopyLeftovers(own), std::vector<std::string> {});
}

// What a copy over the earlier backup must leave.
enum class CopyOutcome {
    kReplaced,     // the new backup, whole; no copy of the earlier one left
    kKept,         // the earlier file byte for byte, and why in the log
    kWrittenOver,  // the log: the file must not be restored, the earlier one is the named copy
    kKilled,       // a line written before the copy began names the earlier one's copy
    kKilledEarly,  // killed before the earlier file changed: it is as it was, the private folder as before
};

struct CopyOverCase {
    EarlierFile earlier;
    std::vector<std::string> options;  // of the backup helper
    CopyOutcome outcome;
    std::string why;    // a line the log holds
    std::string told = "";  // a line on standard error
};

// Every copy that a log names as where the earlier backup is kept.
std::vector<std::string> CopiesNamed(const std::string& log) {
    std::vector<std::string> named;
    const std::string words = "kept as /";
    for (size_t at = log.find(words); at != std::string::npos; at = log.find(words, at + 1)) {
        const size_t start = at + words.size() - 1;
        named.push_back(log.substr(start, log.find_first_of(" \r\n", start) - start));
    }
    return named;
}

// Runs copy-over cases in a fresh folder; each makes the new backup of rack A
// (`expected`) over its earlier file.
void JobSimTest::RunCopyOverCases(const std::vector<CopyOverCase>& cases, const std::string& expected) {
    const std::string base = k71q::testsupport::MakeTempDir("room");
    ASSERT_FALSE(base.empty());
    const std::string own = base + "/own";
    ASSERT_EQ(::mkdir(own.c_str(), 0700), 0);
    for (const CopyOverCase& c : cases) {
        std::string options;
        for (const std::string& o : c.options) options += " " + o;
        SCOPED_TRACE(c.earlier.fs + " " + std::to_string(c.earlier.text.size()) + " bytes" + options);
        StartSim(kRackA);
        for (const std::string& left : CopyLeftovers(own)) std::remove(left.c_str());
        const std::string othersCopy = own + "/k71q/logs/" + kOthersCopy;
        for (const char* folder : {"/k71q", "/k71q/logs"}) ::mkdir((own + folder).c_str(), 0700);
        WriteAll(othersCopy, "a whole earlier backup");
        std::remove((own + "/job.log").c_str());
        std::vector<std::string> args {own + "/job.log"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const AfterRun after = BackupInReadOnlyFolder(base, c.earlier, own, args);
        const std::string log = ReadAll(own + "/job.log");
        const std::string logEnd = log.substr(log.size() > 900 ? log.size() - 900 : 0);
        if (!c.why.empty()) {
            EXPECT_NE(log.find(c.why), std::string::npos) << logEnd;
        }
        if (!c.told.empty()) {
            EXPECT_NE(after.run.err.find(c.told), std::string::npos) << after.run.err;
        }
        const std::string failed = "message:Error in writing to backup file\nresult:1\n";
        const std::string copy = NamedCopy(log, own);
        switch (c.outcome) {
        case CopyOutcome::kReplaced:
            EXPECT_EQ(after.run.out, "result:0\n") << after.run.err;
            EXPECT_TRUE(after.text == expected) << after.text.size() << " bytes: " << after.text.substr(0, 60);
            break;
        case CopyOutcome::kKept:
            EXPECT_EQ(after.run.out, failed) << after.run.err;
            EXPECT_NE(log.find("Error in writing to backup file"), std::string::npos);
            EXPECT_TRUE(after.text == c.earlier.text) << "earlier file now " << after.text.size() << " bytes";
            break;
        case CopyOutcome::kKilledEarly:
            EXPECT_EQ(after.helperStatus, 128 + SIGKILL) << after.run.err;
            EXPECT_TRUE(after.text == c.earlier.text) << "earlier file now " << after.text.size() << " bytes";
            EXPECT_EQ(FolderEntries(own + "/k71q/logs"), std::vector<std::string> {kOthersCopy});
            break;
        case CopyOutcome::kWrittenOver:
        case CopyOutcome::kKilled: {
            if (c.outcome == CopyOutcome::kKilled) {
                EXPECT_EQ(after.helperStatus, 128 + SIGKILL) << after.run.err;
            } else {
                EXPECT_EQ(after.run.out, failed) << after.run.err;
                EXPECT_NE(log.find("node.ztb must not be restored"), std::string::npos) << logEnd;
            }
            // The whole earlier backup, where a line written before the copy
            // began says, whatever the file holds now.
            EXPECT_FALSE(copy.empty()) << logEnd;
            EXPECT_TRUE(!copy.empty() && ReadAll(copy) == c.earlier.text) << copy;
            const size_t named = log.find("its earlier backup is kept as " + copy);
            EXPECT_NE(named, std::string::npos) << logEnd;
            EXPECT_LT(named, log.find("Error in writing")) << logEnd;
            if (after.text != c.earlier.text) {
                const std::string left = base + "/left-over.ztb";
                WriteAll(left, after.text);
                const auto reports = Restore(kRackA, left, true, false);
                std::vector<std::string> messages;
                for (const Report& r : reports)
                    if (r.code & ZT_SR_MESSAGE) messages.push_back(r.message);
                EXPECT_EQ(messages, std::vector<std::string> {"Invalid header found in backup file"});
                EXPECT_TRUE(SetOids(sim).empty());
            }
            break;
        }
        }
        if (c.outcome != CopyOutcome::kWrittenOver && c.outcome != CopyOutcome::kKilled) {
            EXPECT_EQ(log.find("must not be restored"), std::string::npos);
            EXPECT_EQ(CopyLeftovers(own), std::vector<std::string> {});
        }
        EXPECT_EQ(ReadAll(othersCopy), "a whole earlier backup");
        // The same file, its owner and mode as they were.
        EXPECT_FALSE(after.statBefore.empty()) << after.run.err;
        EXPECT_EQ(after.statAfter, after.statBefore);
        if (!c.earlier.owner.empty()) {
            EXPECT_EQ(after.statBefore.rfind(c.earlier.owner + " " + c.earlier.mode.substr(1) + " ", 0), 0u)
                << after.statBefore;
        }
    }
}

// An object line that the backups below add: the node's location.
const std::string kLocationLine = ".1.3.6.1.4.1.1713.1.1.1.1.12.0 str 3 abc\r\n";

// An earlier backup of the same node, larger than the new one and than two
// of the copy's blocks: where the two met at a seam, the mix would restore.
std::string LargerEarlierBackup(const std::string& backup) {
    const std::string& line = kLocationLine;
    const size_t size = std::max<size_t>(backup.size() + backup.size() / 5, 3 * 64 * 1024);
    const size_t lines = (size - backup.size()) / line.size() + 1;
    const int entries = std::atoi(backup.c_str()) + static_cast<int>(lines);
    std::string text = std::to_string(entries) + backup.substr(backup.find(' '));
    for (size_t i = 0; i < lines; ++i) text += line;
    return text;
}

// A whole earlier backup of about 1 KB, with the backup's header numbers.
std::string SmallEarlierBackup(const std::string& backup) {
    const size_t lines = 24;
    const size_t space = backup.find(' ');
    std::string text = std::to_string(lines) + backup.substr(space, backup.find('\n') + 1 - space);
    for (size_t i = 0; i < lines; ++i) text += kLocationLine;
    return text;
}

// A mount namespace as root, whose owner may give the earlier file to
// another user; the copy keeps it his.
std::string OtherOwner(const std::string& base) {
    if (MountNamespace() != std::vector<std::string> {"unshare", "-m"}) return "";
    const std::string probe = base + "/owner-probe";
    WriteAll(probe, "");
    return ::chown(probe.c_str(), 65534, 65534) == 0 ? "65534:65534" : "";
}

// Why a case on a loop image of file system `type` made with `tools` cannot
// run here; empty when it can.
std::string LoopImageMissing(const std::string& type, const std::vector<std::string>& tools) {
    if (MountNamespace() != std::vector<std::string> {"unshare", "-m"})
        return "loop images are mounted by root only, and this is not root";
    if (ReadAll("/proc/self/uid_map").find("4294967295") == std::string::npos)
        return "root of a user namespace only: loop images are mounted by the machine's root";
    if (::access("/dev/loop-control", R_OK | W_OK) != 0) return "no loop devices here (/dev/loop-control)";
    for (const std::string& tool : tools) {
        const auto found = k71q::testsupport::RunTool(
            {"sh", "-c", "PATH=$PATH:/usr/sbin:/sbin; command -v " + tool}, std::chrono::seconds(30));
        if (found.exitCode != 0) return tool + " is not installed (scripts/setup installs it)";
    }
    if (ReadAll("/proc/filesystems").find("\t" + type + "\n") == std::string::npos)
        return "this kernel cannot mount " + type;
    return "";
}

// The log line of a reservation that the file system refused for lack of room.
std::string NotReserved(const std::string& backup) {
    return "node.ztb is kept as it was: the new backup's " + std::to_string(backup.size()) +
           " bytes could not be reserved on its file system (No space left on device)";
}

// The copy over an earlier backup in a read-only folder is made only once
// the room for the new backup is reserved on the earlier file and a whole
// copy of it is kept in the private folder: a file system that has no room
// keeps the earlier file byte for byte, whatever its free space reads, and
// so does a private folder that cannot take the copy. The copy keeps the file
// (owner, mode) and ends it where the new backup ends. A file system without
// the reservation (EOPNOTSUPP, or ENOSYS under a seccomp filter) falls back
// on its free space; a copy that then fails part way, or a kill, leaves a
// file that the restore refuses, and the log names the earlier one's copy.
TEST_F(JobSimTest, CopyOverTheEarlierBackupOnlyWhenItFits) {
    if (MountNamespace().empty()) GTEST_SKIP() << "no mount namespace here, neither as root nor in a user namespace";
    const std::string expected = ReadAll(RackABackup());
    const std::string shortText(1000, 'e');
    const std::string longText(expected.size() + 3000, 'l');
    const std::string larger = LargerEarlierBackup(expected);
    ASSERT_GT(expected.size(), shortText.size() + 64 * 1024) << "the small file system must not hold it";
    ASSERT_GT(larger.size(), 2u * 64 * 1024);
    const uint64_t more = expected.size() - shortText.size();
    const std::string owner = OtherOwner(k71q::testsupport::TempDir());
    const std::string noRoom = NotReserved(expected);
    const std::string lacks = "node.ztb is kept as it was: the new backup needs " + std::to_string(more) +
                              " bytes more on its file system";
    const std::string noCopy = "node.ztb is kept as it was: no copy of it could be kept in ";
    // Room in the private folder for the new backup, not for the earlier one.
    const std::string privateRoom = std::to_string((expected.size() / 4096 + 4) * 4096);
    const std::string misread = "free=1000000000", unsupported = "deny=fallocate:EOPNOTSUPP";
    const std::string missing = "deny=fallocate:ENOSYS";
    const std::vector<CopyOverCase> cases {
        {{"tmpfs:64k", shortText, owner}, {}, CopyOutcome::kKept, noRoom},
        // Free space misread (a quota, another writer, a wrong answer).
        {{"tmpfs:64k", shortText, owner}, {misread}, CopyOutcome::kKept, noRoom},
        // No backup to keep a copy of.
        {{"tmpfs:1m", shortText, owner, "0640"}, {}, CopyOutcome::kReplaced, "node.ztb holds no whole backup"},
        {{"tmpfs:1m", longText, owner}, {}, CopyOutcome::kReplaced, ""},
        {{"tmpfs:1m", larger, owner, "0600", privateRoom}, {}, CopyOutcome::kKept, noCopy},
        {{"ramfs", shortText, owner}, {"free=" + std::to_string(more - 1)}, CopyOutcome::kKept, lacks},
        {{"ramfs", shortText, owner}, {"free=" + std::to_string(more)}, CopyOutcome::kReplaced, ""},
        {{"tmpfs:1m", shortText, owner}, {missing, "free=" + std::to_string(more - 1)}, CopyOutcome::kKept, lacks},
        {{"tmpfs:1m", shortText, owner}, {missing, "free=" + std::to_string(more)}, CopyOutcome::kReplaced, ""},
        {{"tmpfs:64k", SmallEarlierBackup(expected), owner}, {unsupported, misread}, CopyOutcome::kWrittenOver, ""},
        {{"tmpfs:1m", larger, owner}, {"kill-at=pwrite:target:2"}, CopyOutcome::kKilled, ""},
    };
    RunCopyOverCases(cases, expected);
}

// On a copy-on-write file system a reservation covers only what lies past
// the earlier file's end: writing over the file takes new room, which a
// quota group here lacks. The earlier backup survives whole all the same,
// and the file that the copy left part way is one the restore refuses.
TEST_F(JobSimTest, CopyOverOnACopyOnWriteDiskKeepsTheEarlierBackup) {
    if (const std::string missing = LoopImageMissing("btrfs", {"mkfs.btrfs", "btrfs"}); !missing.empty())
        GTEST_SKIP() << missing;
    const std::string expected = ReadAll(RackABackup());
    ASSERT_FALSE(expected.empty());
    const std::string owner = OtherOwner(k71q::testsupport::TempDir());
    RunCopyOverCases({{{"btrfs:81920", LargerEarlierBackup(expected), owner}, {}, CopyOutcome::kWrittenOver, ""}},
                     expected);
}

// ext4 keeps what a reservation that ran out part way took past the end of
// the file, which a truncation to its length gives back; the earlier file
// is as it was, its length included, even where that truncation fails.
TEST_F(JobSimTest, ReservationThatRunsOutPartWayLeavesTheEarlierLength) {
    if (const std::string missing = LoopImageMissing("ext4", {"mkfs.ext4"}); !missing.empty()) GTEST_SKIP() << missing;
    const std::string expected = ReadAll(RackABackup());
    ASSERT_GT(expected.size(), 128u * 1024) << "a 128 KiB image must not hold it";
    const std::string shortText(1000, 'e');
    const std::string owner = OtherOwner(k71q::testsupport::TempDir());
    RunCopyOverCases({{{"ext4:128k", shortText, owner}, {}, CopyOutcome::kKept, NotReserved(expected)},
                      {{"ext4:128k", shortText, owner}, {"deny=ftruncate:EIO"}, CopyOutcome::kKept, NotReserved(expected)}},
                     expected);
}

// Nothing of the earlier file changes, its length included, before its
// copy is whole and named in a log line on the disk: a kill right after the
// reservation of a shorter one, or while the new backup or the copy is
// written in the private folder, leaves the file as it was and nothing in
// that folder. A log that cannot take or sync the line keeps it too, and
// the line goes to standard error. A file system that locks nothing does
// not keep the copy from being made, nor one without unnamed files.
TEST_F(JobSimTest, KillsAndLogFailuresBeforeTheCopyLeaveTheEarlierFile) {
    if (MountNamespace().empty()) GTEST_SKIP() << "no mount namespace here, neither as root nor in a user namespace";
    const std::string expected = ReadAll(RackABackup());
    ASSERT_FALSE(expected.empty());
    const std::string small = SmallEarlierBackup(expected), larger = LargerEarlierBackup(expected);
    ASSERT_LT(small.size(), expected.size());
    const std::string owner = OtherOwner(k71q::testsupport::TempDir());
    const std::string unlogged = "node.ztb is kept as it was: the log line that names its copy could not be put on disk";
    const std::string told = "could not be put on disk (No space left on device): ";
    const std::string naming = "its earlier backup is kept as";
    RunCopyOverCases({{{"tmpfs:1m", small, owner}, {"kill-after=fallocate:target:1"}, CopyOutcome::kKilledEarly, ""},
                      {{"tmpfs:1m", small, owner}, {"kill-at=write:private:1"}, CopyOutcome::kKilledEarly, ""},
                      {{"tmpfs:1m", small, owner}, {"kill-at=pwrite:private:1"}, CopyOutcome::kKilledEarly, ""},
                      {{"tmpfs:1m", small, owner}, {"kill-after=fsync:private:1"}, CopyOutcome::kKilledEarly, ""},
                      {{"tmpfs:1m", larger, owner}, {"fail-line=" + naming + ":ENOSPC"}, CopyOutcome::kKept, unlogged,
                       told},
                      {{"tmpfs:1m", larger, owner}, {"fail-at=fsync:log:1:ENOSPC"}, CopyOutcome::kKept, unlogged, told},
                      // Where there are no unnamed files, named ones as before.
                      {{"tmpfs:1m", larger, owner}, {"deny=tmpfile:EOPNOTSUPP"}, CopyOutcome::kReplaced, ""},
                      {{"tmpfs:1m", larger, owner},
                       {"deny=tmpfile:EOPNOTSUPP", "kill-at=pwrite:target:2"},
                       CopyOutcome::kKilled,
                       ""},
                      {{"tmpfs:1m", larger, owner},
                       {"fail-at=flock:target:1:ENOLCK"},
                       CopyOutcome::kReplaced,
                       "node.ztb cannot be locked on its file system (No locks available): it is written over "
                       "without a lock"}},
                     expected);
}

// Lines of a log that say a file must not be restored.
std::vector<std::string> MustNotBeRestored(const std::string& log) {
    std::vector<std::string> lines;
    for (size_t at = log.find("must not be restored"); at != std::string::npos;
         at = log.find("must not be restored", at + 1))
        lines.push_back(log.substr(at, log.find("\r\n", at) - at));
    return lines;
}

// The new backup (rack A), an earlier one made from it, its owner, and a
// fresh folder for the helper's runs, with the config folder ("own") and
// the log in it; `base` is empty when one is missing.
struct CopyOverSetUp {
    std::string expected, earlier, owner, base, own, log;
};

CopyOverSetUp JobSimTest::SetUpCopyOver(const std::string& prefix, std::string (*earlierOf)(const std::string&)) {
    CopyOverSetUp s;
    s.expected = ReadAll(RackABackup());
    s.earlier = earlierOf(s.expected);
    s.owner = OtherOwner(k71q::testsupport::TempDir());
    const std::string base = k71q::testsupport::MakeTempDir(prefix);
    if (s.expected.empty() || base.empty() || ::mkdir((base + "/own").c_str(), 0700) != 0) return s;
    s.base = base;
    s.own = base + "/own";
    s.log = s.own + "/job.log";
    return s;
}

// Two copies over one file at once (two terminals, or two users who share
// it), as two processes and as two threads of one: the first pauses once
// its first write into the file has returned; the second would copy the
// half-written file as the earlier backup and pause before its own first
// write; the first ends; the second's next write fails. The file stays a
// whole backup, or what the log names is the earlier one: here the first
// holds the file, and the second is refused and leaves it alone.
TEST_F(JobSimTest, TwoCopyOversOfOneFileLeaveAWholeBackup) {
    if (MountNamespace().empty()) GTEST_SKIP() << "no mount namespace here, neither as root nor in a user namespace";
    const CopyOverSetUp set = SetUpCopyOver("two", LargerEarlierBackup);
    ASSERT_FALSE(set.base.empty());
    const std::string &expected = set.expected, &earlier = set.earlier, &own = set.own, &log = set.log;
    for (const std::string way : {"process", "thread"}) {
        SCOPED_TRACE(way);
        StartSim(kRackA);
        for (const std::string& name : {log, log + ".second"}) std::remove(name.c_str());
        const AfterRun after =
            BackupInReadOnlyFolder(set.base, {"tmpfs:1m", earlier, set.owner}, own, {log, "second=" + way});
        const std::string logs = ReadAll(log) + ReadAll(log + ".second");
        const bool whole = after.text == expected || after.text == earlier;
        const std::vector<std::string> warned = MustNotBeRestored(logs);
        EXPECT_TRUE(whole || !warned.empty()) << "not whole, and no line says so: " << after.text.substr(0, 60);
        for (const std::string& line : warned) {
            const std::vector<std::string> copies = CopiesNamed(line);
            EXPECT_TRUE(!whole && copies.size() == 1 && ReadAll(copies[0]) == earlier) << line;
        }
        // The first held the file to its end; the second was refused at once.
        EXPECT_EQ(after.run.out, "second:message:Error in writing to backup file\nsecond:result:1\nresult:0\n")
            << after.run.err;
        EXPECT_TRUE(after.text == expected) << after.text.substr(0, 60);
        EXPECT_NE(ReadAll(log + ".second").find("node.ztb is kept as it was: another backup or a restore was using it"),
                  std::string::npos);
        EXPECT_EQ(CopyLeftovers(own), std::vector<std::string> {});
        EXPECT_EQ(after.statAfter, after.statBefore);
    }
}

// The backup with one object line in the first 64 KiB and one after them
// moved to the next index (its last arc one up, as long as before), none a
// connection or channel line: a restore that read the first 64 KiB of one
// and the rest of the other would send neither's SETs.
std::string MovedTwoObjects(const std::string& backup) {
    std::string text = backup;
    for (size_t from : {size_t {4096}, size_t {70000}}) {
        for (size_t at = text.find("\r\n.", from); at != std::string::npos; at = text.find("\r\n.", at + 1)) {
            const size_t start = at + 2, space = text.find(' ', start);
            const std::string oid = text.substr(start, space - start);
            char& last = text[space - 1];
            if (Starts(oid, kConnPrefix) || Starts(oid, ".1.3.6.1.4.1.1713.1.1.1.5.2.1.1.") || last < '0' || last > '8')
                continue;
            ++last;
            break;
        }
    }
    return text;
}

// A restore that reads the file while a copy over it runs (held after its
// first 64 KiB) sends exactly one whole backup's SETs, or none: here the
// earlier one's, and the copy, which found the file in use, leaves it.
TEST_F(JobSimTest, RestoreDuringACopyOverSendsOneWholeBackup) {
    if (MountNamespace().empty()) GTEST_SKIP() << "no mount namespace here, neither as root nor in a user namespace";
    const CopyOverSetUp set = SetUpCopyOver("held", MovedTwoObjects);
    ASSERT_FALSE(set.base.empty());
    const std::string &expected = set.expected, &earlier = set.earlier, &base = set.base;
    ASSERT_GT(expected.size(), 80000u);
    size_t first = 0, last = expected.size();
    while (first < expected.size() && expected[first] == earlier[first]) ++first;
    while (last > 0 && expected[last - 1] == earlier[last - 1]) --last;
    ASSERT_EQ(earlier.size(), expected.size());
    ASSERT_LT(first, 65536u);
    ASSERT_GT(last, 65536u);
    // What each whole backup sends (equipment only, as the helper restores).
    WriteAll(base + "/earlier.ztb", earlier);
    Restore(kRackA, base + "/earlier.ztb", false, false);
    const std::vector<std::string> earlierSets = SetOids(sim);
    Restore(kRackA, RackABackup(), false, false);
    const std::vector<std::string> newSets = SetOids(sim);
    ASSERT_NE(earlierSets, newSets);

    StartSim(kRackA);
    sim.Control("clear-log");
    const AfterRun after =
        BackupInReadOnlyFolder(base, {"tmpfs:1m", earlier, set.owner}, set.own, {set.log, "restore-held"});
    const std::vector<std::string> sent = SetOids(sim);
    EXPECT_TRUE(sent == earlierSets || sent == newSets || sent.empty())
        << sent.size() << " SETs, of neither backup (" << earlierSets.size() << " and " << newSets.size() << ")";
    EXPECT_EQ(sent, earlierSets);
    EXPECT_EQ(after.run.out, "message:Error in writing to backup file\nresult:1\nrestore:result:0\n") << after.run.err;
    EXPECT_NE(ReadAll(set.log).find("node.ztb is kept as it was: another backup or a restore was using it"),
              std::string::npos);
    EXPECT_TRUE(after.text == earlier) << after.text.substr(0, 60);
}

// Copies over one file that fail again and again: the first keeps a copy
// of the whole earlier backup; the file they leave holds none, so the next
// ones keep no copy of it and name none as the earlier backup.
TEST_F(JobSimTest, FailedCopyOversInARowNameOnlyTheWholeBackup) {
    if (MountNamespace().empty()) GTEST_SKIP() << "no mount namespace here, neither as root nor in a user namespace";
    const CopyOverSetUp set = SetUpCopyOver("again", LargerEarlierBackup);
    ASSERT_FALSE(set.base.empty());
    const std::string& earlier = set.earlier;
    StartSim(kRackA);
    const AfterRun after = BackupInReadOnlyFolder(set.base, {"tmpfs:1m", earlier, set.owner}, set.own,
                                                  {set.log, "fail-at=pwrite:target:2:EIO"}, 3);
    const std::string failed = "message:Error in writing to backup file\nresult:1\n";
    EXPECT_EQ(after.run.out, failed + failed + failed) << after.run.err;
    const std::string text = ReadAll(set.log);
    EXPECT_EQ(MustNotBeRestored(text).size(), 3u);
    const std::vector<std::string> named = CopiesNamed(text);
    ASSERT_FALSE(named.empty());
    for (const std::string& copy : named) EXPECT_TRUE(ReadAll(copy) == earlier) << copy << " is named as the earlier backup";
    EXPECT_EQ(CopyLeftovers(set.own), std::vector<std::string> {named.front()});
    size_t noBackup = 0;
    for (size_t at = text.find("node.ztb holds no whole backup"); at != std::string::npos;
         at = text.find("node.ztb holds no whole backup", at + 1))
        ++noBackup;
    EXPECT_EQ(noBackup, 2u);
    EXPECT_EQ(after.text.rfind(kPlaceholderLine, 0), 0u) << after.text.substr(0, 60);
}

// The order of the copy's writes and syncs on the earlier file, as the
// helper saw the calls: the placeholder line first, synced before any other
// byte changes; the header last, after the rest is synced, and synced.
TEST_F(JobSimTest, CopyOverPutsThePlaceholderOnTheDiskFirst) {
    if (MountNamespace().empty()) GTEST_SKIP() << "no mount namespace here, neither as root nor in a user namespace";
    const CopyOverSetUp set = SetUpCopyOver("order", LargerEarlierBackup);
    ASSERT_FALSE(set.base.empty());
    const std::string &expected = set.expected, &earlier = set.earlier;
    StartSim(kRackA);
    const AfterRun after =
        BackupInReadOnlyFolder(set.base, {"tmpfs:1m", earlier, set.owner}, set.own, {set.log, "trace"});
    EXPECT_TRUE(after.text == expected) << after.run.out;
    struct Step {
        std::string call;
        long long at = 0, length = 0;
        std::string detail;
    };
    // The calls that change the file, each with whether a sync came between it and the one before.
    std::vector<std::pair<Step, bool>> changes;
    bool synced = false;
    std::istringstream lines(after.run.out);
    for (std::string line; std::getline(lines, line);) {
        if (!Starts(line, "trace:")) continue;
        Step step;
        std::istringstream words(line.substr(6));
        words >> step.call >> step.at >> step.length >> step.detail;
        if (step.call == "fsync") {
            synced = true;
        } else if (step.call == "pwrite" || step.call == "ftruncate" ||
                   (step.call == "fallocate" && step.detail == "mode=0" &&
                    step.at + step.length > static_cast<long long>(earlier.size()))) {
            changes.emplace_back(step, synced);
            synced = false;
        }
    }
    ASSERT_GE(changes.size(), 4u) << after.run.out;
    const Step& placeholder = changes.front().first;
    EXPECT_TRUE(placeholder.call == "pwrite" && placeholder.at == 0 && Starts(placeholder.detail, "$$$$$$$$$$$$$$$$"))
        << "first: " << placeholder.call << " " << placeholder.at << " " << placeholder.detail;
    EXPECT_TRUE(changes[1].second) << "a write at " << changes[1].first.at << " (" << changes[1].first.length
                                   << " bytes) before the placeholder's sync";
    const Step& header = changes.back().first;
    std::string shown = expected.substr(0, header.detail.size());  // as the trace shows bytes
    std::replace(shown.begin(), shown.end(), ' ', '.');
    EXPECT_TRUE(header.call == "pwrite" && header.at == 0 && !shown.empty() && header.detail == shown)
        << header.detail;
    EXPECT_TRUE(changes.back().second) << "the header before the rest was synced";
    EXPECT_TRUE(synced) << "the header not synced";
}

// A restore holds a shared lock while it reads its file. One that finds it
// locked (a backup copying over it) waits, asking the caller between tries
// so that Cancel works, up to its bound, and then cannot open the file; a
// file system that locks nothing has it read as before.
TEST_F(JobSimTest, RestoreWaitsForALockedFileUpToItsBound) {
    const std::string backup = ReadAll(RackABackup());
    ASSERT_FALSE(backup.empty());
    const std::string path = TempPath("locked.ztb"), log = path + ".log";
    WriteAll(path, backup);
    Restore(kRackA, path, false, false);
    const std::vector<std::string> sent = SetOids(sim);
    ASSERT_FALSE(sent.empty());
    const std::string stayed = "locked.ztb stayed locked by a backup copying over it, or by another job, for the 120 "
                               "seconds that the restore waits";
    struct Case {
        std::string name;
        int lock;
        int letGoAt;  // the lock, at this progress record (0: never)
        bool cancel;
        int32_t result;
        bool sends;
    } cases[] = {
        {"locked all the time", LOCK_EX, 0, false, ZTBCKRST_RESULT_FAILED, false},
        {"let go at the third try", LOCK_EX, 3, false, ZTBCKRST_RESULT_SUCCESS, true},
        {"cancelled while it waits", LOCK_EX, 0, true, ZTBCKRST_RESULT_CANCELLED, false},
        // Held to the end: a wait would end in the failure above.
        {"read by another job", LOCK_SH, 0, false, ZTBCKRST_RESULT_SUCCESS, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::remove(log.c_str());
        int holder = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(holder, 0);
        ASSERT_EQ(::flock(holder, c.lock | LOCK_NB), 0);
        int waits = 0;
        const uint64_t sleptBefore = clock.TotalSleptMs();
        const auto reports = Restore(kRackA, path, false, false, [&](const Report& r) {
            if (!(r.code & ZT_SR_PROGRESS) || ++waits > 1000) return ZT_IDOK;
            if (c.cancel) return ZT_IDCANCEL;
            if (waits == c.letGoAt) ::close(std::exchange(holder, -1));
            return ZT_IDOK;
        });
        if (holder >= 0) ::close(holder);
        ExpectFinished(reports, "Restore Complete", c.result);
        std::vector<std::string> messages;
        for (const Report& r : reports)
            if (r.code & ZT_SR_MESSAGE) messages.push_back(r.message);
        const bool locked = c.result == ZTBCKRST_RESULT_FAILED;
        EXPECT_EQ(messages, locked ? std::vector<std::string> {"Unable to open backup file"} : std::vector<std::string> {});
        EXPECT_EQ(ReadAll(log).find(stayed) != std::string::npos, locked);
        if (locked) {
            EXPECT_EQ(clock.TotalSleptMs() - sleptBefore, 120000u);
        }
        if (c.letGoAt > 0) {
            EXPECT_GE(waits, c.letGoAt);
        }
        EXPECT_EQ(SetOids(sim), c.sends ? sent : std::vector<std::string> {});
    }

    // A file system that locks nothing (the helper's flock answers ENOLCK).
    StartSim(kRackA);
    sim.Control("clear-log");
    std::remove(log.c_str());
    const auto run = k71q::testsupport::RunTool({BACKUP_AS_USER, path, log, "restore", "fail-at=flock:target:1:ENOLCK"},
                                                std::chrono::minutes(3));
    EXPECT_EQ(run.out, "result:0\n") << run.err;
    EXPECT_EQ(SetOids(sim), sent);
    EXPECT_NE(ReadAll(log).find("locked.ztb cannot be locked on its file system (No locks available): it is read "
                                "without a lock"),
              std::string::npos);
}

// Named pipes as backup, restore or log file never hold the job.
TEST_F(JobSimTest, NamedPipesAreRefusedWithoutBlocking) {
    StartSim(kRackA);
    const std::string pipe = TempPath("pipe.ztb");
    ::unlink(pipe.c_str());
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    for (bool restore : {false, true}) {
        JobRecorder recorder;
        BackupJob job = MakeJob(recorder, pipe);
        ASSERT_EQ(StartJobThread(&job, restore, env), 1);
        ASSERT_TRUE(recorder.WaitFinished(60)) << "blocked on the pipe";
        EXPECT_EQ(recorder.Messages(), std::vector<std::string> {"Unable to open backup file"});
        ExpectFinished(recorder.Reports(), restore ? "Restore Complete" : "Backup Complete", ZTBCKRST_RESULT_FAILED);
    }
    // A pipe as log: the log moves, the backup goes on.
    JobRecorder recorder;
    BackupJob job = MakeJob(recorder, TempPath("piped-log.ztb"));
    std::snprintf(job.logFile, sizeof job.logFile, "%s", pipe.c_str());
    ASSERT_EQ(StartJobThread(&job, false, env), 1);
    ASSERT_TRUE(recorder.WaitFinished(60)) << "blocked on the pipe";
    const auto messages = recorder.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].rfind("The log file:\r\n\r\n" + pipe + "\r\n\r\ncannot be written to.", 0), 0u) << messages[0];
    ExpectFinished(recorder.Reports(), "Backup Complete", ZTBCKRST_RESULT_SUCCESS);
    ::unlink(pipe.c_str());
}

}  // namespace
