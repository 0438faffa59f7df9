/*
 * Checks the FTP client at three levels: the reply parser and line-end converters on plain
 * strings, whole sessions against a simulated node server, and sessions against small scripts that
 * misbehave on purpose. The server tests open a Connection, transfer files between TMPDIR and the
 * server's flash folder, and compare the bytes on both sides. Faults are switched on and off
 * between calls on one connection, so the order of the steps within a test matters. The scripted
 * tests play the server's half of the dialogue on a second thread and must answer commands in the
 * order the client sends them.
 */
#include "platform/ftp/FtpClient.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <filesystem>
#include <thread>

#include "platform/ftp/tests/FtpdProcess.h"
#include "platform/ftp/tests/ScriptedServer.h"

using namespace k71q;
using namespace k71q::ftp;
using namespace std::chrono_literals;
using testsupport::AwkwardBinary;
using testsupport::FtpdProcess;
using testsupport::ReadExactly;
using testsupport::ReadFile;
using testsupport::ScriptedServer;
using testsupport::SendText;
using testsupport::WriteFile;

namespace {

// An empty name gives the TMPDIR folder itself, which the tests below list when they look for
// leftover files.
std::filesystem::path Temp(const std::string& name)
{
    return std::filesystem::path(std::getenv("TMPDIR")) / name;
}

// The default password is the one the simulated server accepts; a test passes another to have its
// login refused.
ConnectOptions Options(std::uint16_t port, const std::string& password = "quillbarrow")
{
    ConnectOptions o;
    o.host = "127.0.0.1";
    o.port = port;
    o.user = "qkuser";
    o.password = password;
    o.timeout = 10s;
    return o;
}

// Reads one command line (without CR LF) from the client.
std::string ReadCommand(net::TcpStream& s)
{
    // Reading one byte at a time keeps whatever follows the CR LF in the stream for the next call,
    // since there is no way to put bytes back.
    std::string line;
    while (line.size() < 2 || line.compare(line.size() - 2, 2, "\r\n") != 0) {
        const std::string c = ReadExactly(s, 1);
        // The peer closed or the read timed out, so the caller gets the unfinished line as it
        // stands.
        if (c.empty())
            return line;
        line += c;
    }
    return line.substr(0, line.size() - 2);
}

// Turns the client's PORT command into the address it listens on. "PORT 127,0,0,1,200,10" gives
// address 0x7F000001 and port 200 * 256 + 10 = 51210, both in host byte order.
net::Endpoint ParsePort(const std::string& command)
{
    unsigned v[6] = {};
    // Skips the five characters of "PORT ".
    const char* p = command.c_str() + 5;
    const char* end = command.c_str() + command.size();
    for (int i = 0; i < 6; ++i) {
        // from_chars stops at the comma after a number, and the + 1 steps over it to the next.
        p = std::from_chars(p, end, v[i]).ptr + 1;
    }
    return {(v[0] << 24) | (v[1] << 16) | (v[2] << 8) | v[3], static_cast<std::uint16_t>(v[4] * 256 + v[5])};
}

// A TCP connection from a chosen local address.
int ConnectFrom(const char* localAddress, const net::Endpoint& to)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // The zeroed port lets the system pick a free local one; only the source address matters here.
    sockaddr_in local{};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, localAddress, &local.sin_addr);
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    // Endpoint holds host byte order, while the socket structure needs network order.
    remote.sin_addr.s_addr = htonl(to.address);
    remote.sin_port = htons(to.port);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        ::connect(fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote) != 0) {
        ::close(fd);
        // The descriptor is already closed on failure; on success the caller has to close it.
        return -1;
    }
    return fd;
}

// Plays the server side of a login that succeeds, whatever name and password arrive. Afterwards
// the stream stands at the client's first command after the login, where the calling script goes
// on.
void LoginScript(net::TcpStream& s)
{
    SendText(s, "220 ready\r\n");
    ReadCommand(s); // USER
    SendText(s, "331 password\r\n");
    ReadCommand(s); // PASS
    SendText(s, "230 in\r\n");
}

} // namespace

// --- replies ----------------------------------------------------------------------

TEST(FtpReplyParser, ReadsSingleAndMultiLineRepliesAndRejectsGarbage)
{
    // "last" is the status after the final line only, since the results of earlier lines are
    // overwritten. The code of a malformed case isn't compared, so its 0 is just a filler.
    struct {
        const char* name;
        std::vector<std::string> lines;
        ReplyParser::Status last;
        int code;
    } cases[] = {
        {"single", {"220 ready"}, ReplyParser::Status::Done, 220},
        {"code only", {"200"}, ReplyParser::Status::Done, 200},
        {"multi", {"230-Welcome", "  230 is not the end", "230-still not", "230 done"}, ReplyParser::Status::Done,
         230},
        {"other code does not end", {"211-a", "212 b"}, ReplyParser::Status::NeedMore, 211},
        {"not a code", {"hello"}, ReplyParser::Status::Malformed, 0},
        {"bad separator", {"220x"}, ReplyParser::Status::Malformed, 0},
        {"code out of range", {"620 odd"}, ReplyParser::Status::Malformed, 0},
        {"short", {"22"}, ReplyParser::Status::Malformed, 0},
        {"overlong line", {std::string(5000, '2')}, ReplyParser::Status::Malformed, 0},
    };
    for (const auto& c : cases) {
        ReplyParser parser;
        ReplyParser::Status status = ReplyParser::Status::NeedMore;
        for (const auto& line : c.lines)
            status = parser.FeedLine(line);
        EXPECT_EQ(status, c.last) << c.name;
        // An unfinished reply is checked too: after "211-a" and "212 b" the code is still 211,
        // taken from the first line.
        if (status != ReplyParser::Status::Malformed) {
            EXPECT_EQ(parser.Result().code, c.code) << c.name;
        }
    }
}

TEST(FtpReplyParser, EndlessMultiLineReplyIsBounded)
{
    ReplyParser parser;
    EXPECT_EQ(parser.FeedLine("211-start"), ReplyParser::Status::NeedMore);
    ReplyParser::Status status = ReplyParser::Status::NeedMore;
    // The opening line counts as well, so kMaxLines further lines are certain to pass the bound.
    // The loop stops at the first status other than NeedMore, and that must be Malformed.
    for (std::size_t i = 0; i < ReplyParser::kMaxLines && status == ReplyParser::Status::NeedMore; ++i)
        status = parser.FeedLine("more");
    EXPECT_EQ(status, ReplyParser::Status::Malformed);
}

TEST(FtpReplyParser, DirectoryReplyUnquotesDoubledQuotes)
{
    EXPECT_EQ(ParseDirectoryReply("257 \"FLASH_FS:/os\" is the current directory."), "FLASH_FS:/os");
    EXPECT_EQ(ParseDirectoryReply("257 \"/a\"\"b\" ok"), "/a\"b");
    // An empty quoted name is a result holding an empty string, unlike the two failures below,
    // which give no result at all.
    EXPECT_EQ(ParseDirectoryReply("257 \"\""), "");
    EXPECT_FALSE(ParseDirectoryReply("257 no quotes"));
    EXPECT_FALSE(ParseDirectoryReply("257 \"unterminated"));
}

TEST(FtpAscii, ConvertsLineEndsAcrossBlockBoundaries)
{
    AsciiEncoder encoder;
    std::vector<std::uint8_t> out;
    // The CR LF pair is split between two blocks. The encoder has to remember the CR, or it would
    // put a second one before the LF; the bare LF after "y" does get a CR.
    const std::string a = "x\r", b = "\ny\n";
    encoder.Encode(reinterpret_cast<const std::uint8_t*>(a.data()), a.size(), out);
    encoder.Encode(reinterpret_cast<const std::uint8_t*>(b.data()), b.size(), out);
    EXPECT_EQ(std::string(out.begin(), out.end()), "x\r\ny\r\n");

    AsciiDecoder decoder;
    out.clear();
    // The decoder can't judge the CR that ends the first block until it sees the LF in the next
    // one. The CR before "r" stands alone and is kept.
    const std::string c = "p\r", d = "\nq\rr\r";
    decoder.Decode(reinterpret_cast<const std::uint8_t*>(c.data()), c.size(), out);
    decoder.Decode(reinterpret_cast<const std::uint8_t*>(d.data()), d.size(), out);
    // The last CR is still held back, waiting for a possible LF, and comes out only here.
    decoder.Finish(out);
    EXPECT_EQ(std::string(out.begin(), out.end()), "p\nq\rr\r");
}

// --- against the node's FTP server --------------------------------------------------

TEST(FtpConnection, LoginFolderAndBinaryRoundTrip)
{
    FtpdProcess server;
    int error = 0;
    // The server's refusal of the password arrives as kErrExtended, the same code as for other
    // commands it rejects.
    EXPECT_FALSE(Connection::Open(Options(server.Port(), "wrong"), error));
    EXPECT_EQ(error, kErrExtended);

    auto c = Connection::Open(Options(server.Port()), error);
    ASSERT_TRUE(c) << error;
    std::filesystem::create_directory(server.Flash() / "OS");
    EXPECT_EQ(c->ChangeDir("FLASH_FS:"), kOk);
    EXPECT_EQ(c->ChangeDir("os"), kOk) << "names match without case";
    std::string folder;
    EXPECT_EQ(c->CurrentDir(folder), kOk);
    // The reply shows the folder's name as it is on disk, not as the client typed it.
    EXPECT_EQ(folder, "FLASH_FS:/OS");
    EXPECT_EQ(c->ChangeDir("missing"), kErrExtended);
    EXPECT_EQ(c->ChangeDir("upgrade:"), kErrExtended) << "no upload device yet";
    // A CR LF inside a name would end the command and begin a second one, so the client reports a
    // bad parameter instead of a server error.
    EXPECT_EQ(c->ChangeDir("bad\r\nDELE x"), kErrInvalidParameter);

    // The payload is full of CR, LF and NUL bytes, so a line-end conversion or a string cut at NUL
    // would show in the comparison.
    const std::string payload = AwkwardBinary(300000);
    WriteFile(Temp("up.bin"), payload);
    EXPECT_EQ(c->PutFile(Temp("up.bin"), "image.bin"), kOk);
    EXPECT_EQ(ReadFile(server.Flash() / "OS" / "image.bin"), payload);
    EXPECT_EQ(c->GetFile("IMAGE.BIN", Temp("down.bin")), kOk);
    EXPECT_EQ(ReadFile(Temp("down.bin")), payload);

    // While the shell's upload device exists, "upgrade:" reaches the same flash.
    std::filesystem::create_directory_symlink("FLASH_FS", server.Root() / "upgrade");
    EXPECT_EQ(c->ChangeDir("upgrade:"), kOk);
    // "/" means the top of the current device, as the path upgrade:/OS shows two steps later.
    EXPECT_EQ(c->ChangeDir("/"), kOk);
    EXPECT_EQ(c->ChangeDir("os"), kOk);
    EXPECT_EQ(c->CurrentDir(folder), kOk);
    EXPECT_EQ(folder, "upgrade:/OS");
    EXPECT_EQ(c->PutFile(Temp("up.bin"), "via-device.bin"), kOk);
    EXPECT_EQ(ReadFile(server.Flash() / "OS" / "via-device.bin"), payload);

    // A missing local file has its own error, while a file missing on the server comes back as the
    // server's refusal.
    EXPECT_EQ(c->PutFile(Temp("no-such-file"), "x.bin"), kErrFileNotFound);
    EXPECT_EQ(c->GetFile("no-such-file", Temp("down.bin")), kErrExtended);
    EXPECT_EQ(ReadFile(Temp("down.bin")), payload) << "a failed get keeps the old local file";
}

TEST(FtpConnection, AsciiModeConvertsLineEndsAndBelongsToTheConnection)
{
    FtpdProcess server;
    int error = 0;
    auto ascii = Connection::Open(Options(server.Port()), error);
    auto binary = Connection::Open(Options(server.Port()), error);
    ASSERT_TRUE(ascii && binary);
    // Both connections are open before the mode changes, so a mode shared between them would show
    // in the next check.
    ascii->SetMode(TransferMode::Ascii);
    EXPECT_EQ(binary->Mode(), TransferMode::Binary);

    // The first line ends in CR LF and the second in a bare LF. In ASCII mode both travel as CR LF
    // and are stored as LF; in binary mode the difference survives.
    WriteFile(Temp("text.txt"), "l1\r\nl2\n");
    ASSERT_EQ(ascii->PutFile(Temp("text.txt"), "a.txt"), kOk);
    ASSERT_EQ(binary->PutFile(Temp("text.txt"), "b.txt"), kOk);
    EXPECT_EQ(ReadFile(server.Flash() / "a.txt"), "l1\nl2\n");
    EXPECT_EQ(ReadFile(server.Flash() / "b.txt"), "l1\r\nl2\n");

    WriteFile(server.Flash() / "crlf.txt", "x\r\ny");
    ASSERT_EQ(ascii->GetFile("crlf.txt", Temp("a.out")), kOk);
    ASSERT_EQ(binary->GetFile("crlf.txt", Temp("b.out")), kOk);
    EXPECT_EQ(ReadFile(Temp("a.out")), "x\ny");
    EXPECT_EQ(ReadFile(Temp("b.out")), "x\r\ny");
}

TEST(FtpConnection, TransferCutMidwayOrRefusedIsAFailure)
{
    FtpdProcess server;
    const std::string payload = AwkwardBinary(200000);
    WriteFile(server.Flash() / "big.bin", payload);
    WriteFile(Temp("big.bin"), payload);
    // Old content in the target makes it visible if a failed download touches the file.
    WriteFile(Temp("local.bin"), "previous");
    int error = 0;
    auto c = Connection::Open(Options(server.Port()), error);
    ASSERT_TRUE(c);

    // The fault stays in force until the next SetFaults, so it hits the download and the upload
    // alike.
    server.SetFaults("cut 5000\n");
    EXPECT_NE(c->GetFile("big.bin", Temp("local.bin")), kOk);
    EXPECT_EQ(ReadFile(Temp("local.bin")), "previous");
    EXPECT_NE(c->PutFile(Temp("big.bin"), "copy.bin"), kOk);

    server.SetFaults("fail STOR\n");
    EXPECT_EQ(c->PutFile(Temp("big.bin"), "copy.bin"), kErrExtended);
    server.SetFaults("");
    EXPECT_EQ(c->GetFile("big.bin", Temp("local.bin")), kOk) << "the connection stays usable";
    EXPECT_EQ(ReadFile(Temp("local.bin")), payload);

    server.SetFaults("hangup RETR\n");
    EXPECT_EQ(c->GetFile("big.bin", Temp("local.bin")), kErrConnectionAborted);
    // The fault names RETR only, so this failure comes from the connection that the last transfer
    // lost.
    EXPECT_EQ(c->ChangeDir("/"), kErrConnectionAborted) << "a lost connection stays lost";

    // No temporary file is left beside the target.
    int entries = 0;
    // Counts names that begin with "local.bin." including the final dot; the target "local.bin"
    // itself doesn't match.
    for (const auto& e : std::filesystem::directory_iterator(Temp("")))
        entries += e.path().filename().string().rfind("local.bin.", 0) == 0 ? 1 : 0;
    EXPECT_EQ(entries, 0);
}

TEST(FtpConnection, DownloadThatNeverEndsStopsAtTheCallersLimit)
{
    FtpdProcess server;
    const std::string payload = AwkwardBinary(100000);
    WriteFile(server.Flash() / "image.bin", payload);
    WriteFile(Temp("limited.bin"), "previous");
    int error = 0;
    auto c = Connection::Open(Options(server.Port()), error);
    ASSERT_TRUE(c);

    server.SetFaults("endless RETR\n");
    // The limit is 4194304 bytes, far above the 100000 of the real file, so only the endless
    // stream can reach it.
    constexpr std::uint64_t kLimit = 4u << 20;
    // Both modes are tried because ASCII data passes through the decoder before it is written.
    for (const TransferMode mode : {TransferMode::Binary, TransferMode::Ascii}) {
        c->SetMode(mode);
        EXPECT_EQ(c->GetFile("image.bin", Temp("limited.bin"), kLimit), kErrFileTooLarge);
        EXPECT_EQ(ReadFile(Temp("limited.bin")), "previous");
    }
    c->SetMode(TransferMode::Binary);
    int entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(Temp("")))
        entries += e.path().filename().string().rfind("limited.bin.", 0) == 0 ? 1 : 0;
    EXPECT_EQ(entries, 0) << "the partial file is removed";

    // A file of exactly the limit is whole; one byte less is too little room.
    server.SetFaults("");
    // The file has 100000 bytes: a limit of 100000 lets it through and 99999 does not.
    EXPECT_EQ(c->GetFile("image.bin", Temp("limited.bin"), payload.size()), kOk) << "the connection stays usable";
    EXPECT_EQ(ReadFile(Temp("limited.bin")), payload);
    EXPECT_EQ(c->GetFile("image.bin", Temp("limited.bin"), payload.size() - 1), kErrFileTooLarge);
    EXPECT_EQ(ReadFile(Temp("limited.bin")), payload);

    // The thread's limit, as Obshell's export passes it on.
    EXPECT_EQ(ThreadReceiveLimit(), kNoReceiveLimit);
    {
        // The scopes nest: the inner one puts back 10 when it ends, and the outer one puts back no
        // limit.
        ScopedReceiveLimit outer(10);
        {
            ScopedReceiveLimit inner(20);
            EXPECT_EQ(ThreadReceiveLimit(), 20u);
        }
        EXPECT_EQ(ThreadReceiveLimit(), 10u);
        std::uint64_t other = 0;
        // The thread is joined within the same statement, so "other" is written before it is read
        // below.
        std::thread([&] { other = ThreadReceiveLimit(); }).join();
        EXPECT_EQ(other, kNoReceiveLimit) << "one thread's limit is its own";
    }
    EXPECT_EQ(ThreadReceiveLimit(), kNoReceiveLimit);
}

// --- against scripted servers --------------------------------------------------------

TEST(FtpConnection, DataConnectionFromAnotherAddressIsRefused)
{
    // Declared before the server so that it outlives the script's thread, which writes to it.
    std::string intruderSaw = "not run";
    ScriptedServer server([&](net::TcpStream& s) {
        LoginScript(s);
        ReadCommand(s); // TYPE I
        SendText(s, "200 type\r\n");
        const std::string port = ReadCommand(s);
        const net::Endpoint target = ParsePort(port);
        SendText(s, "200 port\r\n");
        ReadCommand(s); // RETR
        // The intruder connects before the rightful peer does, so it is first in line at the
        // client's data port.
        const int intruder = ConnectFrom("127.0.0.2", target);
        if (intruder >= 0) {
            ::send(intruder, "EVIL", 4, MSG_NOSIGNAL);
            // The client is told that the transfer begins only once the intruder is waiting.
            SendText(s, "150 opening\r\n");
            // The client hangs up on it: a read sees the end.
            char c;
            // Five seconds bound the wait, so a client that keeps the intruder's connection open
            // yields "open" instead of a hang.
            timeval tv{5, 0};
            ::setsockopt(intruder, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
            const ssize_t n = ::recv(intruder, &c, 1, 0);
            // A close shows as 0 bytes, or as a reset if the client closed with the four bytes
            // still unread.
            intruderSaw = n == 0 || (n < 0 && errno == ECONNRESET) ? "closed" : "open";
            ::close(intruder);
        } else {
            SendText(s, "150 opening\r\n");
            intruderSaw = "cannot bind 127.0.0.2";
        }
        // Closing this connection marks the end of the file, so the client receives just these
        // four bytes.
        const int good = ConnectFrom("127.0.0.1", target);
        ::send(good, "GOOD", 4, MSG_NOSIGNAL);
        ::close(good);
        SendText(s, "226 done\r\n");
        // Holds the control connection open until the client sends something or leaves.
        ReadCommand(s);
    });
    int error = 0;
    auto c = Connection::Open(Options(server.Port()), error);
    ASSERT_TRUE(c) << error;
    EXPECT_EQ(c->GetFile("f", Temp("scripted.bin")), kOk);
    EXPECT_EQ(ReadFile(Temp("scripted.bin")), "GOOD");
    // The client has to go first, or Join would wait for the script's last read to time out. Only
    // after Join may this thread read intruderSaw.
    c.reset();
    server.Join();
    EXPECT_EQ(intruderSaw, "closed");
}

TEST(FtpConnection, BrokenOrSilentServersFailWithinTheTimeout)
{
    struct {
        const char* name;
        std::function<void(net::TcpStream&)> script;
        int error;
    } cases[] = {
        {"garbage greeting", [](net::TcpStream& s) { SendText(s, "hello there\r\n"); ReadExactly(s, 1, 2s); },
         kErrBadReply},
        {"closed inside a reply", [](net::TcpStream& s) { SendText(s, "220-first\r\n220-second\r\n"); },
         kErrConnectionAborted},
        {"silent", [](net::TcpStream& s) { ReadExactly(s, 100, 3s); }, kErrTimeout},
        {"refused login", [](net::TcpStream& s) {
             SendText(s, "220 ready\r\n");
             ReadCommand(s);
             SendText(s, "530 no\r\n");
             ReadExactly(s, 1, 2s);
         },
         kErrExtended},
    };
    for (auto& c : cases) {
        // The server is destroyed at the end of each round, which waits for its script before the
        // next case starts.
        ScriptedServer server(c.script);
        ConnectOptions options = Options(server.Port());
        options.timeout = 500ms;
        int error = 0;
        EXPECT_FALSE(Connection::Open(options, error)) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
    }
}
