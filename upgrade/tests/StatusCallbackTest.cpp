/*
 * Drives the status bridge with a recording callback and checks what each kind of report puts into
 * its record, how questions are answered and logged, and that passwords are masked. The Recorder's
 * address travels through the bridge as the integer user argument, and its preset answer is what
 * Ask returns. Without a callback the bridge picks the answer itself from the question's flags.
 * The last test puts the same two passwords through the traces and the log, which learn of them
 * separately.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <vector>

#include <cstring>

#include "upgrade/Exports.h"
#include "upgrade/StatusCallback.h"
#include "upgrade/ZTSumStrings.h"
#include "upgrade/common/Trace.h"
#include "upgrade/common/UpgradeLog.h"

namespace zt {
namespace {

struct Recorder {
    std::vector<StatusRecord> records;
    int answer = 1;
    // The record is copied because the tests look at it after the call has returned. The recorder
    // must outlive the bridge, which holds only its address as a number.
    static int Callback(const StatusRecord* r, intptr_t user) {
        auto* self = reinterpret_cast<Recorder*>(user);
        self->records.push_back(*r);
        return self->answer;
    }
};

// Opened in binary so that the \r\n pairs the tests look for arrive unchanged. A file that cannot
// be opened reads as an empty string.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(StatusCallback, RecordsOfEachOperation) {
    // ReportStatusId below is given an id instead of a text, yet its record must show the words.
    InstallZTSumStrings();
    Recorder rec;
    TStatusCallback bridge(&Recorder::Callback, reinterpret_cast<intptr_t>(&rec),
                           TStatusCallback::MakeTitle("10.1.2.3"), nullptr);
    bridge.ReportProgress("top", "bottom", 40);
    bridge.ReportProgressEx("mon", "det", 62);
    bridge.ReportStep("step", "d1", 5);
    // Passes a detail alone; the record still carries "step", so the bridge remembers the text of
    // the last ReportStep.
    bridge.ReportStepDetail("d2", 6);
    // The recorded code is the given one with 0x2002 added: 0x101008 becomes 0x10300A, and
    // 0x201008 below becomes 0x20300A. The last argument lands in parameter, while value stays 0.
    bridge.ReportStatus("end", 0x101008, 64);
    bridge.ReportMessage("Rebooting MCP", 68);
    bridge.ReportStatusId(kStrUpgradeComplete, 0x201008, 32);
    const struct {
        uint32_t code;
        int32_t parameter;
        const char* text;
        const char* detail;
        int32_t value;
    } expected[] = {
        {0x200E, 2, "top", "bottom", 40}, {0x400E, 0, "mon", "det", 62},    {0x2006, 0, "step", "d1", 5},
        {0x2006, 0, "step", "d2", 6},     {0x10300A, 64, "end", "", 0},     {0x200A, 68, "Rebooting MCP", "", 0},
        {0x20300A, 32, "Zentrel Upgrade Complete", "", 0},
    };
    // Fatal on a wrong count, because the loop indexes the records by the length of the expected
    // table.
    ASSERT_EQ(rec.records.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        const StatusRecord& r = rec.records[i];
        EXPECT_EQ(r.code, expected[i].code) << i;
        EXPECT_EQ(r.parameter, expected[i].parameter) << i;
        EXPECT_STREQ(r.text, expected[i].text) << i;
        EXPECT_STREQ(r.detail, expected[i].detail) << i;
        EXPECT_EQ(r.value, expected[i].value) << i;
        EXPECT_STREQ(r.title, "Upgrading Zentrel: 10.1.2.3") << i;
        EXPECT_STREQ(r.message, "") << i;
    }
}

TEST(StatusCallback, ProgressTextIsShortenedPast40) {
    const std::string forty(40, 'x');
    EXPECT_EQ(TStatusCallback::ShortenProgressText(forty), forty);
    // 15 + 11 + 15 = 41 characters, one past the limit. The first and last 15 are kept around
    // three dots, which gives 33.
    const std::string text41 = "ABCDEFGHIJKLMNO" + std::string(11, '-') + "abcdefghijklmno";
    ASSERT_EQ(text41.size(), 41u);
    const std::string shortened = TStatusCallback::ShortenProgressText(text41);
    EXPECT_EQ(shortened, "ABCDEFGHIJKLMNO...abcdefghijklmno");
    EXPECT_EQ(shortened.size(), 33u);

    Recorder rec;
    TStatusCallback bridge(&Recorder::Callback, reinterpret_cast<intptr_t>(&rec), "t", nullptr);
    bridge.ReportProgress(text41, text41, 1);
    bridge.ReportProgressEx(text41, "", 1);
    EXPECT_STREQ(rec.records[0].text, "ABCDEFGHIJKLMNO...abcdefghijklmno");
    EXPECT_EQ(rec.records[0].detail, text41);  // only the upper text is shortened
    EXPECT_EQ(rec.records[1].text, text41);
}

TEST(StatusCallback, AskRecordsQuestionAndAnswer) {
    TUpgradeLog log("ask.log", 2);
    Recorder rec;
    TStatusCallback bridge(&Recorder::Callback, reinterpret_cast<intptr_t>(&rec), "t", &log);
    // Answer 3 is logged as a bare number, the others by name; Ask returns the number unchanged
    // either way.
    const struct {
        int answer;
        const char* name;
    } answers[] = {{1, "IDOK"}, {2, "IDCANCEL"}, {3, "3"}, {4, "IDRETRY"}, {5, "IDIGNORE"}, {6, "IDYES"}, {7, "IDNO"}};
    for (const auto& a : answers) {
        rec.answer = a.answer;
        EXPECT_EQ(bridge.Ask("Go on?", 32), a.answer);
    }
    ASSERT_EQ(rec.records.size(), std::size(answers));
    // The flags 32 (0x20) come out as 0x2030, so Ask adds 0x2010 to them.
    EXPECT_EQ(rec.records[0].code, 0x2030u);
    EXPECT_STREQ(rec.records[0].message, "Go on?");
    // Each question leaves two entries, its text at 2 * i and the answer at 2 * i + 1.
    ASSERT_EQ(log.UserMessages().size(), 2 * std::size(answers));
    for (size_t i = 0; i < std::size(answers); ++i) {
        EXPECT_EQ(log.UserMessages()[2 * i], "Go on?");
        EXPECT_EQ(log.UserMessages()[2 * i + 1], answers[i].name);
    }
    const std::string text = ReadAll("ask.log");
    // blank line, question (50), answer (51), blank line
    EXPECT_EQ(text.rfind("\r\n\tMessage : (", 0), 0u) << text;
    EXPECT_NE(text.find(") Go on?\r\n\tResponse: ("), std::string::npos);
    EXPECT_NE(text.find(") IDOK\r\n\r\n\r\n\tMessage : ("), std::string::npos);
}

TEST(StatusCallback, WithoutCallbackQuestionsGetTheSafeAnswer) {
    TUpgradeLog log("", 0);
    TStatusCallback bridge(nullptr, 0, "t", &log);
    EXPECT_EQ(bridge.Ask("Delete?", 32), 7);
    // The extra 0x10000 has no say in the choice; the 0x20 below it still gives 7.
    EXPECT_EQ(bridge.Ask("Continue?", 0x10020), 7);
    EXPECT_EQ(bridge.Ask("Retry?", 512), 2);
    EXPECT_EQ(bridge.Ask("Proceed?", 256), 2);
    EXPECT_EQ(bridge.Ask("Note", 128), 1);
    EXPECT_EQ(bridge.ReportProgress("p", "", 1), 1);
    EXPECT_EQ(log.UserMessages()[1], "IDNO");
}

}  // namespace
}  // namespace zt

namespace zt {
namespace {

TEST(Secrets, RequestPasswordsStayOutOfLogsAndTraces) {
    UpgradeRequest req {};
    std::strcpy(req.telnetPassword, "quillbarrow");
    std::strcpy(req.ftpPassword, "ftp-secret");
    const std::vector<std::string> secrets = RequestSecrets(req);
    ASSERT_EQ(secrets, (std::vector<std::string> {"quillbarrow", "ftp-secret"}));

    TUpgradeLog log("secrets.log", -1);
    for (const std::string& s : secrets) log.AddSecret(s);
    std::string text;
    uint32_t tick = 0;
    {
        // Masks both traces while it lives, hence the inner block around it.
        TTraceSecrets guard(secrets);
        TelnetTrace().BroadcastTrace("\r\nTelnet : Sent - \"quillbarrow\"", true);
        TelnetTrace().Mailbox().Read(text, tick);
        EXPECT_EQ(text, "\r\nTelnet : Sent - \"****\"");
        FtpTrace().BroadcastTrace("PASS ftp-secret", true);
        FtpTrace().Mailbox().Read(text, tick);
        EXPECT_EQ(text, "PASS ****");
    }
    TelnetTrace().BroadcastTrace("after", true);
    TelnetTrace().Mailbox().Read(text, tick);
    EXPECT_EQ(text, "after");
    // The guard is gone here; the log masks by the secrets it was given through AddSecret.
    log.Log("Telnet : Sent - quillbarrow / ftp-secret", TUpgradeLog::kTelnet);
    EXPECT_EQ(ReadAll("secrets.log"), "\tTelnet  : Telnet : Sent - **** / ****\r\n");
}

}  // namespace
}  // namespace zt
