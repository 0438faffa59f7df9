// The simulated node's Telnet server driven by our own Telnet client.
#include <Obshell.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "sim/telnet/TelnetServer.h"

using namespace std::chrono_literals;

namespace {

// Searches everything collected so far, because one TelnetRecv stops after a CR LF and the marker
// may be spread over several reads. On a time-out it returns what it has, so callers must look for
// the marker again.
std::string RecvUntil(int session, const std::string& until, std::chrono::milliseconds timeout = 5s)
{
    std::string got;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (got.find(until) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        char buffer[512];
        const int n = TelnetRecv(session, buffer, sizeof buffer);
        if (n > 0)
            got.append(buffer, static_cast<std::size_t>(n));
        else
            std::this_thread::sleep_for(5ms);
    }
    return got;
}

// A failed ASSERT leaves only this helper; the calling test runs on and fails at its next check.
void Send(int session, const std::string& text)
{
    ASSERT_EQ(TelnetSend(session, text.data(), static_cast<int>(text.size())), static_cast<int>(text.size()));
}

} // namespace

TEST(SimTelnetServer, LoginShellCommandsEngagedAndLogout)
{
    k71q::sim::TelnetServer server;
    // Returning false leaves the line to the server, which is how the taskSuspend line further
    // down ends in "undefined symbol".
    server.AddCommand([](k71q::sim::ShellSession& s, const std::string& line) {
        if (line != "version")
            return false;
        s.Write("VxWorks 5.4 K71q\nvalue = 0 = 0x0\n");
        return true;
    });
    std::string error;
    // Port 0 lets the system choose; Port() gives the number afterwards.
    ASSERT_TRUE(server.Start(0, error)) << error;
    const std::string host = "127.0.0.1:" + std::to_string(server.Port());

    const int session = TelnetConnect(host.c_str());
    ASSERT_GE(session, 0);
    std::string text = RecvUntil(session, "VxWorks login: ");
    ASSERT_NE(text.find("VxWorks login: "), std::string::npos) << text;
    EXPECT_EQ(text.find('\xff'), std::string::npos) << "negotiation stays out of the data";

    Send(session, "qkuser\n");
    ASSERT_NE(RecvUntil(session, "Password: ").find("Password: "), std::string::npos);
    Send(session, "wrong\n");
    text = RecvUntil(session, "VxWorks login: ");
    EXPECT_NE(text.find("Login incorrect"), std::string::npos) << text;
    EXPECT_EQ(server.FailedLogins(), 1);

    Send(session, "qkuser\n");
    RecvUntil(session, "Password: ");
    Send(session, "quillbarrow\n");
    text = RecvUntil(session, "-> ");
    ASSERT_NE(text.find("-> "), std::string::npos) << text;
    // text holds what arrived after the password prompt, so an echo of the typed password would
    // show up in it.
    EXPECT_EQ(text.find("quillbarrow"), std::string::npos) << "the password is not echoed";
    EXPECT_EQ(server.Logins(), 1);

    // A second caller finds the shell in use.
    const int second = TelnetConnect(host.c_str());
    // The first session is still logged in, which is what makes the server turn this one away.
    ASSERT_GE(second, 0);
    EXPECT_NE(RecvUntil(second, "engaged.").find("Sorry, this system is engaged."), std::string::npos);
    TelnetDisconnect(second);

    Send(session, "version\n");
    text = RecvUntil(session, "value = 0 = 0x0");
    // The handler wrote a bare LF; the client must see CR LF.
    EXPECT_NE(text.find("VxWorks 5.4 K71q\r\n"), std::string::npos) << text;
    Send(session, "taskSuspend(taskNameToId(\"tSnmpd\"))\n");
    text = RecvUntil(session, "undefined symbol: taskSuspend\r\n");
    EXPECT_NE(text.find("undefined symbol: taskSuspend"), std::string::npos) << text;

    // Byte 3 is Ctrl-C.
    Send(session, "\x03\n");
    EXPECT_NE(RecvUntil(session, "-> ").find("-> "), std::string::npos) << "an interrupt gives a fresh prompt";
    Send(session, "logout\n");
    EXPECT_NE(RecvUntil(session, "Closed connection.").find("Closed connection."), std::string::npos);
    // The server has already closed the connection, but the number stays taken until the client
    // disconnects it, hence 1.
    EXPECT_EQ(TelnetDisconnect(session), 1);
    server.Stop();
}
