/*
 * Checks port-map parsing, IPv4 address handling and the UDP and TCP socket wrappers against real
 * loopback sockets. The socket tests bind to port 0, so that the system picks a free port, and
 * then read it from LocalEndpoint to tell the other side where to send or connect. Outcomes come
 * back as optionals, status values and a std::error_code. Time-outs are short where a wait is
 * expected to run out and long where data is expected, so a slow machine does not cause false
 * failures.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "platform/net/PortMap.h"
#include "platform/net/Socket.h"

using namespace k71q::net;
using namespace std::chrono_literals;

namespace {

// The span borrows the text's storage, so it must not outlive it; the callers here pass string
// literals, which last for the whole run.
std::span<const std::uint8_t> Bytes(std::string_view text)
{
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

} // namespace

TEST(PortMapTest, ParsesOverridesOntoDefaults)
{
    struct Case {
        const char* text;
        PortMap expected;
    };
    // The expected fields run snmp, trap, telnet, ftp, as the second case shows. Names left out
    // keep their defaults, 0 and 65535 are both accepted, and blanks around names, numbers and
    // commas are ignored.
    const Case cases[] = {
        {"", PortMap{161, 162, 23, 21}},
        {"snmp=16161,trap=0,telnet=2323,ftp=2121", PortMap{16161, 0, 2323, 2121}},
        {"trap=1162", PortMap{161, 1162, 23, 21}},
        {" ftp = 65535 , snmp=0 ", PortMap{0, 162, 23, 65535}},
    };
    for (const auto& c : cases) {
        std::string error;
        const auto map = ParsePortMap(c.text, error);
        // This must be an ASSERT, because the next line dereferences the optional.
        ASSERT_TRUE(map.has_value()) << c.text << ": " << error;
        EXPECT_EQ(*map, c.expected) << c.text;
    }
}

TEST(PortMapTest, RejectsMalformedTextWithAReason)
{
    const char* cases[] = {
        "snmp",             // no '='
        "snmp=",            // no number
        "snmp=65536",       // out of range
        "snmp=-1",          // sign
        "snmp=16x",         // junk after digits
        "snmp=0x10",        // not decimal
        "smtp=25",          // unknown name
        "SNMP=161",         // names are exact
        "snmp=1,snmp=2",    // repeated
        "snmp=161,",        // empty trailing entry
        "snmp=161,,trap=1", // empty entry
    };
    for (const char* text : cases) {
        std::string error;
        EXPECT_FALSE(ParsePortMap(text, error).has_value()) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
}

// The process map is read once, so each case runs in a child process.
TEST(PortMapDeathTest, ProcessMapComesFromTheEnvironment)
{
    // In this style the child runs the test program afresh instead of continuing from a fork, so
    // it cannot inherit a map that the parent has already read.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The variable is set before the first PortFor call, which is when the map is read. Exit code
    // 3 means all four ports matched: two overrides, including the zero, and two defaults.
    EXPECT_EXIT(
        {
            ::setenv("K71Q_PORTS", "snmp=16161,trap=0", 1);
            const bool ok = PortFor(Service::Snmp) == 16161 && PortFor(Service::Trap) == 0 &&
                            PortFor(Service::Telnet) == 23 && PortFor(Service::Ftp) == 21;
            std::exit(ok ? 3 : 4);
        },
        ::testing::ExitedWithCode(3), "");
    // The bad entry is for snmp but the first lookup is for telnet, so this also shows that one
    // bad entry fails the whole map. Code 5 is reached only if both calls throw; otherwise the
    // child exits with 6. The message goes to stderr because the death test matches its pattern
    // there.
    EXPECT_EXIT(
        {
            ::setenv("K71Q_PORTS", "snmp=99999", 1);
            try {
                PortFor(Service::Telnet);
            } catch (const PortMapError& e) {
                std::fprintf(stderr, "%s\n", e.what());
                // A second call fails the same way: no silent fallback to a default.
                try {
                    PortFor(Service::Snmp);
                } catch (const PortMapError&) {
                    std::exit(5);
                }
            }
            std::exit(6);
        },
        ::testing::ExitedWithCode(5), "K71Q_PORTS: .*99999");
}

TEST(AddressTest, ParsesOnlyStrictDottedQuads)
{
    EXPECT_EQ(ParseIpv4("127.0.0.1"), std::optional<std::uint32_t>(0x7F000001));
    EXPECT_EQ(ParseIpv4("255.255.255.255"), std::optional<std::uint32_t>(0xFFFFFFFF));
    EXPECT_EQ(ParseIpv4("10.20.30.40"), std::optional<std::uint32_t>(0x0A141E28));
    for (const char* bad : {"", "1.2.3", "1.2.3.4.5", "256.1.1.1", "1.2.3.4 ", "1..2.3", "a.b.c.d", "1.2.3.0004"})
        EXPECT_FALSE(ParseIpv4(bad).has_value()) << bad;
    EXPECT_EQ(FormatIpv4(0xC0A80001), "192.168.0.1");
    EXPECT_EQ(FormatEndpoint(Endpoint{0x7F000001, 161}), "127.0.0.1:161");
}

TEST(AddressTest, ResolvesNamesToIpv4)
{
    EXPECT_EQ(ResolveIpv4("localhost"), std::optional<std::uint32_t>(kLoopbackAddress));
    EXPECT_EQ(ResolveIpv4("127.0.0.9"), std::optional<std::uint32_t>(0x7F000009));
    std::string error;
    // The .invalid top-level domain is reserved and never resolves.
    EXPECT_FALSE(ResolveIpv4("no-such-host.invalid", &error).has_value());
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(ResolveIpv4("", &error).has_value());
}

TEST(UdpTest, EphemeralPortsSendReceiveTimeOutAndTruncate)
{
    std::error_code ec;
    auto a = UdpSocket::Bind(Endpoint{kLoopbackAddress, 0}, ec);
    auto b = UdpSocket::Bind(Endpoint{kLoopbackAddress, 0}, ec);
    ASSERT_TRUE(a && b) << ec.message();
    ASSERT_NE(a->LocalEndpoint().port, 0);
    ASSERT_NE(a->LocalEndpoint().port, b->LocalEndpoint().port);

    // Eight bytes hold "hello" whole but only half of the 16-byte datagram sent later.
    std::uint8_t buffer[8];
    Datagram dg = b->ReceiveFrom(buffer, 20ms, ec);
    EXPECT_EQ(dg.status, IoStatus::TimedOut);

    ASSERT_TRUE(a->SendTo(Bytes("hello"), b->LocalEndpoint(), ec)) << ec.message();
    dg = b->ReceiveFrom(buffer, 2000ms, ec);
    ASSERT_EQ(dg.status, IoStatus::Ok);
    EXPECT_EQ(dg.size, 5u);
    EXPECT_FALSE(dg.truncated);
    EXPECT_EQ(dg.from, a->LocalEndpoint());
    EXPECT_EQ(std::string(buffer, buffer + 5), "hello");

    ASSERT_TRUE(a->SendTo(Bytes("0123456789ABCDEF"), b->LocalEndpoint(), ec));
    dg = b->ReceiveFrom(buffer, 2000ms, ec);
    ASSERT_EQ(dg.status, IoStatus::Ok);
    EXPECT_TRUE(dg.truncated);
    // The size is what was stored in the buffer, 8, and not the 16 bytes that were sent.
    EXPECT_EQ(dg.size, sizeof buffer);

    // A port that is taken cannot be bound twice.
    EXPECT_FALSE(UdpSocket::Bind(b->LocalEndpoint(), ec).has_value());
    EXPECT_TRUE(ec);
}

TEST(UdpTest, WakeupEndsAWaitFromAnotherThread)
{
    std::error_code ec;
    auto s = UdpSocket::Bind(Endpoint{kLoopbackAddress, 0}, ec);
    ASSERT_TRUE(s);
    Wakeup wake;
    ASSERT_TRUE(wake.IsValid());
    std::thread t([&] {
        std::this_thread::sleep_for(20ms);
        wake.Signal();
    });
    std::uint8_t buffer[4];
    // Far longer than the test's time-out: only the wake-up can end it.
    const Datagram dg = s->ReceiveFrom(buffer, 600s, ec, wake.Fd());
    t.join();
    EXPECT_EQ(dg.status, IoStatus::Interrupted);
    // The signal has to be consumed here, or the next wait would end as Interrupted instead of
    // running into its time-out.
    wake.Clear();
    EXPECT_EQ(s->ReceiveFrom(buffer, 10ms, ec, wake.Fd()).status, IoStatus::TimedOut);
}

TEST(TcpTest, ConnectAcceptExchangeAndClose)
{
    std::error_code ec;
    auto listener = TcpListener::Listen(Endpoint{kLoopbackAddress, 0}, 4, ec);
    ASSERT_TRUE(listener) << ec.message();
    const Endpoint where = listener->LocalEndpoint();
    ASSERT_NE(where.port, 0);

    IoStatus status;
    EXPECT_FALSE(listener->Accept(10ms, status, ec).has_value());
    EXPECT_EQ(status, IoStatus::TimedOut);

    // Connect can finish before Accept is called, because the system completes the handshake for a
    // listening socket and queues the connection. That lets one thread play both sides.
    auto client = TcpStream::Connect(where, 2000ms, ec);
    ASSERT_TRUE(client) << ec.message();
    auto server = listener->Accept(2000ms, status, ec);
    ASSERT_TRUE(server);
    EXPECT_EQ(server->PeerEndpoint(), client->LocalEndpoint());

    // Larger than a socket buffer, so SendAll has to wait for the reader.
    std::string big(4 * 1024 * 1024, 'x');
    // A different last byte makes a lost or misplaced tail show up in the comparison.
    big.back() = 'y';
    std::string got;
    std::thread reader([&] {
        std::uint8_t buf[65536];
        for (;;) {
            std::size_t n = 0;
            std::error_code rec;
            const IoStatus st = server->Receive(buf, n, 5000ms, rec);
            if (st != IoStatus::Ok)
                break;
            got.append(buf, buf + n);
        }
    });
    EXPECT_TRUE(client->SendAll(big, 5000ms, ec)) << ec.message();
    // Ending the client's sending side lets the reader see the end of the stream and leave its
    // loop at once, rather than after its 5-second time-out. The client can still receive, which
    // the checks below rely on.
    client->ShutdownWrite();
    // The thread appends to got, so it must have finished before got is read here.
    reader.join();
    EXPECT_EQ(got.size(), big.size());
    EXPECT_EQ(got, big);

    std::uint8_t buf[16];
    std::size_t n = 0;
    EXPECT_EQ(client->Receive(buf, n, 20ms, ec), IoStatus::TimedOut);
    server->Close();
    EXPECT_EQ(client->Receive(buf, n, 2000ms, ec), IoStatus::Closed);
}

TEST(TcpTest, ConnectToAClosedPortFails)
{
    std::error_code ec;
    Endpoint where;
    {
        // The listener lives only in this block: it yields a port number that was just free, and
        // leaving the block closes it so that nothing listens there.
        auto listener = TcpListener::Listen(Endpoint{kLoopbackAddress, 0}, 1, ec);
        ASSERT_TRUE(listener);
        where = listener->LocalEndpoint();
    }
    EXPECT_FALSE(TcpStream::Connect(where, 2000ms, ec).has_value());
    EXPECT_EQ(ec, std::errc::connection_refused);
}
