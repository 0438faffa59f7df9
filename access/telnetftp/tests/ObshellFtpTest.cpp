/*
 * Drives the exported FTP functions against a real server process that the whole suite shares.
 * SetUpTestSuite starts the server and publishes its port through the environment before the first
 * connect. The tests then check return values, the bytes that land on either side and the reaction
 * to faults switched on in the server. TearDown clears the faults and closes the sessions, so the
 * next test starts with an empty session table.
 */
#include <Obshell.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "access/telnetftp/ObshellInternal.h"
#include "platform/ftp/FtpClient.h"
#include "platform/ftp/tests/FtpdProcess.h"

using namespace k71q::testsupport;

namespace {

// TMPDIR must be set, since its value goes straight into the path.
std::string Temp(const std::string& name)
{
    return (std::filesystem::path(std::getenv("TMPDIR")) / name).string();
}

// One server for the whole program: the node's FTP port is read from
// K71Q_PORTS once per process.
class ObshellFtp : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_server = std::make_unique<FtpdProcess>();
        // The server picks its own port, so the mapping can only be written once it runs, and it
        // must be in place before the first FTPConnect.
        const std::string ports = "ftp=" + std::to_string(s_server->Port());
        ::setenv("K71Q_PORTS", ports.c_str(), 1);
    }
    static void TearDownTestSuite() { s_server.reset(); }
    void TearDown() override
    {
        s_server->SetFaults("");
        // Numbers without a session just return 0, so a test may leave connections open or close
        // them itself. The sweep lets the next test count on getting number 0 first.
        for (int i = 0; i < 8; ++i)
            FTPDisconnect(i);
    }
    static int Connect() { return FTPConnect("127.0.0.1", "qkuser", "quillbarrow", 10000); }

    static std::unique_ptr<FtpdProcess> s_server;
};
std::unique_ptr<FtpdProcess> ObshellFtp::s_server;

} // namespace

// The three failed connects must not use up a number, or the first good one would not be 0. After
// 0 is closed the next connect gets 0 again, although 1 is still open.
TEST_F(ObshellFtp, ConnectRefusesAndNumbersReuseTheLowestSlot)
{
    EXPECT_EQ(FTPConnect(nullptr, "qkuser", "quillbarrow", 5000), -1);
    EXPECT_EQ(FTPConnect("127.0.0.1", "qkuser", "wrong", 5000), -1);
    EXPECT_EQ(FTPConnect("no.such.host.invalid", "qkuser", "quillbarrow", 5000), -1);
    EXPECT_EQ(Connect(), 0);
    EXPECT_EQ(Connect(), 1);
    EXPECT_EQ(FTPDisconnect(0), 1);
    EXPECT_EQ(FTPDisconnect(0), 0);
    EXPECT_EQ(Connect(), 0);
    EXPECT_EQ(GetSessionParm(), 0);
    EXPECT_EQ(SetSessionParm(), 0);
}

// FTPSendFile gives 0 for success while FTPRecvFile gives 1, so the two results must not be
// checked alike.
TEST_F(ObshellFtp, TransfersReportInOppositeSensesAndKeepBytes)
{
    const int s = Connect();
    ASSERT_GE(s, 0);
    ASSERT_EQ(FTPSetWorkingDir(s, "FLASH_FS:"), 1);
    char folder[64];
    // length goes in as the buffer size and comes back changed. Five is too small, and the needed
    // size of 11 is reported with the terminating null; after a success it is 10, the text alone.
    uint32_t length = 5;
    EXPECT_EQ(FTPGetWorkingDir(s, folder, &length), 0) << "too small";
    EXPECT_EQ(length, sizeof("FLASH_FS:/"));
    length = sizeof folder;
    ASSERT_EQ(FTPGetWorkingDir(s, folder, &length), 1);
    EXPECT_STREQ(folder, "FLASH_FS:/");
    EXPECT_EQ(length, 10u);
    EXPECT_EQ(FTPSetWorkingDir(s, "no-such-folder"), 0);

    const std::string payload = AwkwardBinary(70000);
    WriteFile(Temp("send.bin"), payload);
    EXPECT_EQ(FTPSendFile(s, Temp("send.bin").c_str(), "sent.bin"), 0);
    EXPECT_EQ(ReadFile(s_server->Flash() / "sent.bin"), payload);
    // Asks in upper case for the file stored as "sent.bin", so the case of the name must not
    // matter.
    EXPECT_EQ(FTPRecvFile(s, "SENT.BIN", Temp("back.bin").c_str()), 1);
    EXPECT_EQ(ReadFile(Temp("back.bin")), payload);

    EXPECT_EQ(FTPRecvFile(s, "absent.bin", Temp("x.bin").c_str()), 0);
    EXPECT_NE(FTPSendFile(s, Temp("absent.bin").c_str(), "x.bin"), 0);

    s_server->SetFaults("cut 1000\n");
    EXPECT_NE(FTPSendFile(s, Temp("send.bin").c_str(), "cut.bin"), 0);
    EXPECT_EQ(FTPRecvFile(s, "sent.bin", Temp("cut.bin").c_str()), 0);
    // A failed download must leave no partial file behind.
    EXPECT_FALSE(std::filesystem::exists(Temp("cut.bin")));
    // The error is kept per thread, so it has to be read on the thread that called FTPRecvFile.
    EXPECT_NE(ObshellThreadLastRecvError(), 0);
    EXPECT_NE(ObshellThreadLastRecvError(), k71q::ftp::kErrFileTooLarge) << "a cut transfer is not a longer one";

    // A download that never ends stops at the limit its caller set.
    s_server->SetFaults("endless RETR\n");
    {
        k71q::ftp::ScopedReceiveLimit limit(payload.size());
        EXPECT_EQ(FTPRecvFile(s, "sent.bin", Temp("endless.bin").c_str()), 0);
        EXPECT_EQ(ObshellThreadLastRecvError(), k71q::ftp::kErrFileTooLarge) << "told from a cut transfer";
    }
    EXPECT_FALSE(std::filesystem::exists(Temp("endless.bin")));
    s_server->SetFaults("");
    {
        // The limit equals the file's own length, which shows that the bound is inclusive: only a
        // longer transfer fails.
        k71q::ftp::ScopedReceiveLimit limit(payload.size());
        EXPECT_EQ(FTPRecvFile(s, "sent.bin", Temp("endless.bin").c_str()), 1) << "a file within the limit";
        EXPECT_EQ(ObshellThreadLastRecvError(), 0);
    }
    EXPECT_EQ(ReadFile(Temp("endless.bin")), payload);
}

TEST_F(ObshellFtp, UnknownSessionsGiveEachExportsFailureValue)
{
    char buffer[16];
    uint32_t length = sizeof buffer;
    // The failure value here is 1, because 0 would mean that the file was sent.
    EXPECT_EQ(FTPSendFile(9, "a", "b"), 1);
    EXPECT_EQ(FTPRecvFile(9, "a", "b"), 0);
    EXPECT_EQ(FTPSetWorkingDir(9, "/"), 0);
    EXPECT_EQ(FTPGetWorkingDir(9, buffer, &length), 0);
    EXPECT_EQ(FTPSetMode(9, 1), 0);
    EXPECT_EQ(FTPDisconnect(9), 0);
    EXPECT_EQ(FTPDisconnect(-1), 0);
}

TEST_F(ObshellFtp, ModeIsPerConnection)
{
    const int a = Connect();
    const int b = Connect();
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    EXPECT_EQ(FTPSetMode(a, 3), 2) << "binary by default; 3 changes nothing";
    EXPECT_EQ(FTPSetMode(a, 1), 1);
    EXPECT_EQ(FTPSetMode(a, 0), 1);
    EXPECT_EQ(FTPSetMode(b, 3), 2) << "the other connection stays binary";

    WriteFile(Temp("text.txt"), "l1\r\nl2\r\n");
    ASSERT_EQ(FTPSendFile(a, Temp("text.txt").c_str(), "/a.txt"), 0);
    ASSERT_EQ(FTPSendFile(b, Temp("text.txt").c_str(), "/b.txt"), 0);
    // Connection a has left binary mode, so each CR LF is stored as a bare LF, 6 bytes instead of
    // 8; b keeps all 8.
    EXPECT_EQ(ReadFile(s_server->Flash() / "a.txt"), "l1\nl2\n");
    EXPECT_EQ(ReadFile(s_server->Flash() / "b.txt"), "l1\r\nl2\r\n");
}
