/*
 * Checks the BER codec and its OID helpers, first against hand-written hex and then against
 * net-snmp's command-line tools. Hex turns text into bytes, ResponseWithValue wraps one encoded
 * value in a full Response, and DecodeSingleValue passes that to DecodeMessage, so a value case
 * spells out only its own bytes. In the peer tests a tool run as a child process sends a datagram
 * to a loopback socket; it is decoded, compared field by field and encoded again to the same
 * bytes. The socket must be bound before the tool starts, and a reply must go to the address the
 * datagram came from.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/net/Socket.h"
#include "platform/snmp/Ber.h"
#include "platform/snmp/tests/ChildProcess.h"

using namespace k71q::snmp;
using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Skips each character that is not a hex digit, so literals may have spaces or none. Digits pair
// up across whatever is skipped, and an odd digit at the end is dropped: "0a 1" gives the single
// byte 0x0a.
Bytes Hex(std::string_view hex)
{
    Bytes out;
    int nibble = -1;
    for (char c : hex) {
        int v;
        if (c >= '0' && c <= '9')
            v = c - '0';
        else if (c >= 'a' && c <= 'f')
            v = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            v = c - 'A' + 10;
        else
            continue;
        // A negative nibble means that no high digit is waiting. For "3a", 3 is held first, then 3
        // << 4 | 10 gives 0x3a.
        if (nibble < 0) {
            nibble = v;
        } else {
            out.push_back(static_cast<std::uint8_t>(nibble << 4 | v));
            nibble = -1;
        }
    }
    return out;
}

// A bad literal is reported with its text but does not stop the test, which goes on with an empty
// OID.
Oid O(std::string_view text)
{
    auto oid = ParseOid(text);
    EXPECT_TRUE(oid.has_value()) << text;
    return oid.value_or(Oid{});
}

// "public" GET, request id 1, of sysDescr.0 (checked by hand against X.690).
const char* const kGetSysDescr =
    "30 26 02 01 00 04 06 70 75 62 6c 69 63 a0 19 02 01 01 02 01 00 02 01 00"
    " 30 0e 30 0c 06 08 2b 06 01 02 01 01 01 00 05 00";

// Wraps one binding's value bytes into a Response, so value cases stay short.
Bytes ResponseWithValue(const Bytes& valueTlv)
{
    // Built from the inside out, because each header holds the length of what follows it. With the
    // value 05 00 the binding holds 5 + 2 = 7 bytes, its sequence takes 9, the list 11, the PDU's
    // content 9 + 11 = 20 and the message's content 28, so 30 bytes result.
    Bytes vb = Hex("06 03 2b 06 01");
    vb.insert(vb.end(), valueTlv.begin(), valueTlv.end());
    Bytes seq{0x30};
    AppendLength(seq, vb.size());
    seq.insert(seq.end(), vb.begin(), vb.end());
    Bytes list{0x30};
    AppendLength(list, seq.size());
    list.insert(list.end(), seq.begin(), seq.end());
    // Request id 7, then error status and error index, both 0.
    Bytes pdu = Hex("02 01 07 02 01 00 02 01 00");
    pdu.insert(pdu.end(), list.begin(), list.end());
    // Version 0 (SNMPv1), community "c" and the Response tag a2, whose length comes next.
    Bytes body = Hex("02 01 00 04 01 63 a2");
    AppendLength(body, pdu.size());
    body.insert(body.end(), pdu.begin(), pdu.end());
    Bytes msg{0x30};
    AppendLength(msg, body.size());
    msg.insert(msg.end(), body.begin(), body.end());
    return msg;
}

// Gives back the first binding's value, or RawValue{0xFF, {}} when decoding fails. No case expects
// that value, so a rejected input shows up as a mismatch. If the caller passes a pointer, the
// error is written on success too.
Value DecodeSingleValue(const Bytes& valueTlv, DecodeError* error = nullptr)
{
    const DecodeResult r = DecodeMessage(ResponseWithValue(valueTlv));
    if (error)
        *error = r.error;
    if (!r.ok())
        return RawValue{0xFF, {}};
    return std::get<Pdu>(r.message.pdu).bindings.at(0).value;
}

} // namespace

TEST(OidTest, TextRoundTripAndErrors)
{
    EXPECT_EQ(ParseOid("1.3.6.1.4.1"), std::optional<Oid>(Oid{1, 3, 6, 1, 4, 1}));
    // One leading dot is accepted and leaves no empty arc.
    EXPECT_EQ(ParseOid(".1.3.6"), std::optional<Oid>(Oid{1, 3, 6}));
    // The largest arc that fits 32 bits; the number after it is among the rejected texts below.
    EXPECT_EQ(ParseOid("1.4294967295"), std::optional<Oid>(Oid{1, 4294967295u}));
    EXPECT_EQ(FormatOid(Oid{1, 3, 6, 1, 4294967295u}), "1.3.6.1.4294967295");

    std::string longest = "1";
    // Starts from one arc and adds kMaxOidArcs - 1, so the text has exactly the permitted number.
    // The last bad text has one more.
    for (std::size_t i = 1; i < kMaxOidArcs; ++i)
        longest += ".1";
    EXPECT_TRUE(ParseOid(longest).has_value());
    for (const std::string& bad : {std::string(""), std::string("."), std::string("1..3"), std::string("1.3."),
                                  std::string("1.4294967296"), std::string("1.-3"), std::string("1.3a"),
                                  std::string("1. 3"), longest + ".1"})
        EXPECT_FALSE(ParseOid(bad).has_value()) << bad;
}

TEST(OidTest, LexicographicOrder)
{
    // Each sorts strictly before the next, as a GETNEXT walk visits them.
    const Oid ordered[] = {{1, 3}, {1, 3, 6}, {1, 3, 6, 0}, {1, 3, 6, 1, 2}, {1, 3, 6, 2}, {1, 3, 7}, {1, 4}, {2}};
    // Neighbours are compared both ways, so a comparison that is right in one direction only
    // fails.
    for (std::size_t i = 0; i + 1 < std::size(ordered); ++i) {
        EXPECT_LT(CompareOid(ordered[i], ordered[i + 1]), 0) << FormatOid(ordered[i]);
        EXPECT_GT(CompareOid(ordered[i + 1], ordered[i]), 0) << FormatOid(ordered[i]);
    }
    EXPECT_EQ(CompareOid({1, 3, 6}, {1, 3, 6}), 0);
    // The second arc decides, 3 before 4, however large a later arc is.
    EXPECT_LT(CompareOid({1, 3, 4294967295u}, {1, 4}), 0);
    EXPECT_TRUE(IsPrefixOf({1, 3}, {1, 3, 6}));
    // An OID counts as a prefix of itself, but a longer one is no prefix of a shorter one.
    EXPECT_TRUE(IsPrefixOf({1, 3}, {1, 3}));
    EXPECT_FALSE(IsPrefixOf({1, 3, 6}, {1, 3}));
    EXPECT_FALSE(IsPrefixOf({1, 4}, {1, 3, 6}));
}

TEST(BerTest, EncodesCanonicalForms)
{
    Message get;
    get.community = "public";
    get.pdu = Pdu{PduType::Get, 1, 0, 0, {{O("1.3.6.1.2.1.1.1.0"), Null{}}}};
    EXPECT_EQ(EncodeMessage(get), Hex(kGetSysDescr));

    struct Case {
        Value value;
        const char* hex;
    };
    // Integers take the fewest bytes that keep the sign: 128 needs a leading 00 because 80 alone
    // means -128, and -129 becomes ff 7f. The unsigned types follow the same rule, so 0xFFFFFFFF
    // takes five bytes. An OID's first two arcs share one number: 2 * 40 + 999 = 1079 = 8 * 128 +
    // 55, written 88 37.
    const Case cases[] = {
        {Integer{0}, "02 01 00"},
        {Integer{127}, "02 01 7f"},
        {Integer{128}, "02 02 00 80"},
        {Integer{-1}, "02 01 ff"},
        {Integer{-128}, "02 01 80"},
        {Integer{-129}, "02 02 ff 7f"},
        {Integer{INT32_MIN}, "02 04 80 00 00 00"},
        {Integer{INT32_MAX}, "02 04 7f ff ff ff"},
        {Counter32{0xFFFFFFFFu}, "41 05 00 ff ff ff ff"},
        {Gauge32{128}, "42 02 00 80"},
        {TimeTicks{12345}, "43 02 30 39"},
        {IpAddress{{10, 1, 2, 3}}, "40 04 0a 01 02 03"},
        {Null{}, "05 00"},
        {OctetString::FromText("ab"), "04 02 61 62"},
        {ObjectId{{2, 999, 3}}, "06 03 88 37 03"},
        {ObjectId{{1, 3, 6, 1, 4, 1, 128}}, "06 07 2b 06 01 04 01 81 00"},
        {Opaque{{0x9f, 0x78}}, "44 02 9f 78"},
        {RawValue{0x46, {1, 2}}, "46 02 01 02"},
    };
    // Both directions are held against fixed bytes, so a mistake shared by encoder and decoder
    // cannot cancel out.
    for (const auto& c : cases) {
        EXPECT_EQ(EncodeValue(c.value), Hex(c.hex)) << c.hex;
        EXPECT_EQ(DecodeSingleValue(Hex(c.hex)), c.value) << c.hex;
    }

    Bytes len;
    // Up to 127 the length is one byte. Above that, 0x80 plus the count of length bytes comes
    // first: 200 gives 81 c8, 300 = 0x012c gives 82 01 2c, and 70000 = 0x011170 gives 83 01 11 70.
    AppendLength(len, 127);
    AppendLength(len, 200);
    AppendLength(len, 300);
    AppendLength(len, 70000);
    EXPECT_EQ(len, Hex("7f 81 c8 82 01 2c 83 01 11 70"));
}

TEST(BerTest, AcceptsLiberalForms)
{
    struct Case {
        const char* hex;
        Value expected;
    };
    // Padding that leaves the number unchanged is accepted. An unsigned value without its leading
    // 00 is sign-extended and kept as 32 bits, so 43 01 ff reads as 0xFFFFFFFF. In the long arc,
    // 8f ff ff ff 7f is 4294967295, and taking off 2 * 40 leaves 4294967215.
    const Case cases[] = {
        {"02 03 00 00 05", Integer{5}},                  // padded positive
        {"02 03 ff ff ff", Integer{-1}},                 // padded negative
        {"02 05 ff 80 00 00 00", Integer{INT32_MIN}},    // padded to five bytes
        {"42 05 00 ff ff ff ff", Gauge32{0xFFFFFFFFu}},  // 5-byte Gauge
        {"41 06 00 00 80 00 00 00", Counter32{0x80000000u}},
        {"41 04 80 00 00 00", Counter32{0x80000000u}},   // missing leading 0x00
        {"43 01 ff", TimeTicks{0xFFFFFFFFu}},
        {"04 81 02 61 62", OctetString::FromText("ab")}, // long-form length
        {"04 82 00 01 61", OctetString::FromText("a")},
        {"04 00", OctetString{}},
        {"06 03 2b 80 06", ObjectId{{1, 3, 6}}},         // redundant 0x80 in an arc
        {"06 05 8f ff ff ff 7f", ObjectId{{2, 4294967215u}}},
        {"47 00", RawValue{0x47, {}}},
    };
    for (const auto& c : cases) {
        // Needs no initial value: DecodeSingleValue writes it before the failure text is put
        // together.
        DecodeError error;
        EXPECT_EQ(DecodeSingleValue(Hex(c.hex), &error), c.expected) << c.hex << ": " << DecodeErrorText(error);
    }

    // Long-form lengths on the message and the PDU; re-encoding makes them canonical.
    const Bytes longForm = Hex("30 81 28 02 01 00 04 06 70 75 62 6c 69 63 a0 82 00 19 02 01 01 02 01 00 02 01 00"
                               " 30 0e 30 0c 06 08 2b 06 01 02 01 01 01 00 05 00");
    // The PDU's length takes two bytes more than in kGetSysDescr, which raises the message's
    // content from 0x26 to 0x28.
    const DecodeResult r = DecodeMessage(longForm);
    ASSERT_TRUE(r.ok()) << DecodeErrorText(r.error);
    EXPECT_EQ(EncodeMessage(r.message), Hex(kGetSysDescr));

    // An empty binding list.
    const DecodeResult empty =
        DecodeMessage(Hex("30 18 02 01 00 04 06 70 75 62 6c 69 63 a2 0b 02 01 09 02 01 00 02 01 00 30 00"));
    ASSERT_TRUE(empty.ok()) << DecodeErrorText(empty.error);
    const Pdu& pdu = std::get<Pdu>(empty.message.pdu);
    EXPECT_EQ(pdu.type, PduType::Response);
    EXPECT_EQ(pdu.requestId, 9);
    EXPECT_TRUE(pdu.bindings.empty());
}

TEST(BerTest, RejectsMalformedInputCleanly)
{
    struct Case {
        const char* hex;
        DecodeError error;
    };
    // Where several errors could apply, the earlier check wins: the message with version 1 also
    // has a broken PDU but reports UnsupportedVersion. The tag a5 stands where a PDU belongs but
    // is none of the SNMPv1 types, while bf 20, a tag of two bytes, counts as UnexpectedTag.
    const Case cases[] = {
        {"", DecodeError::Truncated},
        {"30", DecodeError::Truncated},
        {"30 80 02 01 00 00 00", DecodeError::IndefiniteLength},
        {"30 84 ff ff ff ff 02 01 00", DecodeError::BadLength},
        {"30 05 02 01 00", DecodeError::Truncated}, // declared past the input
        {"30 26 02 01 00 04 06 70 75 62 6c 69 63 a0 19 02 01 01 02 01 00 02 01 00"
         " 30 0e 30 0c 06 08 2b 06 01 02 01 01 01 00 05 00 00",
         DecodeError::TrailingBytes},
        // The binding's sequence claims more than its list holds (but not more than the input).
        {"30 1e 02 01 00 04 01 63 a2 16 02 01 01 02 01 00 02 01 00 30 05 30 0a 06 01 2b 05 00 05 00 05 00",
         DecodeError::Truncated},
        {"30 0c 02 01 01 04 01 63 a0 04 02 01 01 00", DecodeError::UnsupportedVersion},
        {"30 11 02 01 00 04 01 63 a5 09 02 01 01 02 01 00 02 01 00", DecodeError::UnknownPdu},
        {"30 0b 02 01 00 04 01 63 bf 20 02 01 01", DecodeError::UnexpectedTag},
        {"30 0d 02 01 00 02 01 63 a0 05 02 01 01 02 01", DecodeError::UnexpectedTag},
        {"30 12 02 01 00 04 01 63 a0 0a 02 00 02 01 00 02 01 00 30 00", DecodeError::BadInteger},
    };
    for (const auto& c : cases) {
        const DecodeResult r = DecodeMessage(Hex(c.hex));
        EXPECT_EQ(r.error, c.error) << c.hex << " gave " << DecodeErrorText(r.error);
    }

    // Here the hex is one value only, wrapped by DecodeSingleValue. 2^31 is refused as an INTEGER
    // although Counter32 takes the same bits, and the arc 90 80 80 80 00 is 16 * 2^28 = 2^32, one
    // past the largest.
    const Case values[] = {
        {"02 05 01 00 00 00 00", DecodeError::BadInteger},       // over 32 bits
        {"02 05 00 80 00 00 00", DecodeError::BadInteger},       // 2^31 as INTEGER
        {"42 06 01 00 00 00 00 00", DecodeError::BadInteger},    // Gauge over 32 bits
        {"41 05 01 00 00 00 00", DecodeError::BadInteger},
        {"43 00", DecodeError::BadInteger},
        {"06 00", DecodeError::BadOid},
        {"06 02 2b 86", DecodeError::BadOid},                     // arc left open
        {"06 06 2b 90 80 80 80 00", DecodeError::BadOid},         // arc of 2^32
        {"05 01 00", DecodeError::BadNull},
        {"40 05 01 02 03 04 05", DecodeError::BadIpAddress},
        {"40 03 01 02 03", DecodeError::BadIpAddress},
        {"30 00", DecodeError::UnexpectedTag},                    // a sequence as a value
        {"a2 00", DecodeError::UnexpectedTag},
    };
    for (const auto& c : values) {
        // An accepted value leaves None here, which no case expects.
        DecodeError error = DecodeError::None;
        DecodeSingleValue(Hex(c.hex), &error);
        EXPECT_EQ(error, c.error) << c.hex << " gave " << DecodeErrorText(error);
    }

    // More than kMaxOidArcs arcs in a binding's name.
    Bytes arcs(kMaxOidArcs, 0x01); // first byte 0x01 stands for two arcs
    Bytes tooLong{0x06};
    AppendLength(tooLong, arcs.size());
    tooLong.insert(tooLong.end(), arcs.begin(), arcs.end());
    DecodeError error = DecodeError::None;
    DecodeSingleValue(tooLong, &error);
    EXPECT_EQ(error, DecodeError::BadOid);
    // kMaxOidArcs bytes made one arc too many, so one byte fewer is exactly the limit and must be
    // accepted.
    arcs.pop_back();
    Bytes longest{0x06};
    AppendLength(longest, arcs.size());
    longest.insert(longest.end(), arcs.begin(), arcs.end());
    // The type is checked first, because std::get would throw on the RawValue that stands for a
    // failed decode.
    ASSERT_TRUE(std::holds_alternative<ObjectId>(DecodeSingleValue(longest, &error))) << DecodeErrorText(error);
    EXPECT_EQ(std::get<ObjectId>(DecodeSingleValue(longest, &error)).arcs.size(), kMaxOidArcs);

    // Every strict prefix of a valid trap is rejected, never read past.
    const Bytes trap = Hex("303a02010004067075626c6963a42d06092b06010401bf08020340040a010203020106020111430230393010"
                           "300e06092b06010401bf08090102012a");
    // The whole packet must decode, or the prefixes might be refused for a reason other than the
    // cut.
    ASSERT_TRUE(DecodeMessage(trap).ok());
    for (std::size_t n = 0; n < trap.size(); ++n) {
        // A separate copy for each length, so the data ends at the cut. The outer length is 0x3a =
        // 58, so the packet has 60 bytes and cuts from 0 to 59 are tried.
        const Bytes prefix(trap.begin(), trap.begin() + static_cast<std::ptrdiff_t>(n));
        EXPECT_FALSE(DecodeMessage(prefix).ok()) << n;
    }

    // Read as BER, this would be a header of 30 30 with bytes left over. TooLarge therefore shows
    // that the size is checked before the content.
    EXPECT_EQ(DecodeMessage(Bytes(kMaxMessageSize + 1, 0x30)).error, DecodeError::TooLarge);
}

namespace {

// One datagram sent by a tool, and the address to answer.
struct Capture {
    Bytes packet;
    k71q::net::Endpoint from;
};

// Runs a net-snmp tool against a UDP socket of this test and captures its first datagram.
bool CaptureFromTool(k71q::net::UdpSocket& socket, k71q::testing::ChildProcess& tool, Capture& out)
{
    if (!tool.Started())
        return false;
    // One byte above the codec's limit, so a datagram just over it still fits and is left for
    // DecodeMessage to refuse.
    std::vector<std::uint8_t> buffer(kMaxMessageSize + 1);
    std::error_code ec;
    // Ten seconds cover the tool's start as well as its send. On failure the caller's Capture
    // stays as it was.
    const auto dg = socket.ReceiveFrom(buffer, 10s, ec);
    if (dg.status != k71q::net::IoStatus::Ok || dg.truncated)
        return false;
    out.packet.assign(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(dg.size));
    out.from = dg.from;
    return true;
}

// The host:port form that net-snmp's tools take as their peer, with the port the system chose at
// Bind.
std::string PortText(const k71q::net::UdpSocket& socket)
{
    return "127.0.0.1:" + std::to_string(socket.LocalEndpoint().port);
}

} // namespace

// Packets are captured live from net-snmp's tools in each run (no recorded files).
TEST(BerPeerTest, SnmpgetRequestRoundTripsAndItReadsOurResponse)
{
    std::error_code ec;
    // Port 0 lets the system pick a free port, so runs side by side do not collide.
    auto socket = k71q::net::UdpSocket::Bind({k71q::net::kLoopbackAddress, 0}, ec);
    ASSERT_TRUE(socket);
    // -r 0 turns off resending, so there is one request to answer; -t 10 leaves ten seconds for
    // the answer; -On prints OIDs as numbers, which the output lines below depend on.
    k71q::testing::ChildProcess tool({"snmpget", "-v1", "-c", "kestra", "-r", "0", "-t", "10", "-On",
                                      PortText(*socket), "1.3.6.1.2.1.1.1.0", "1.3.6.1.4.1.9999.1.2.3.4294967295",
                                      "1.3.6.1.2.1.1.3.0", "1.3.6.1.2.1.2.2.1.10.1", "1.3.6.1.2.1.2.2.1.5.1",
                                      "1.3.6.1.2.1.4.20.1.1.10.0.0.1", "1.3.6.1.2.1.1.2.0", "1.3.6.1.2.1.1.7.0"});
    Capture cap;
    ASSERT_TRUE(CaptureFromTool(*socket, tool, cap));

    const DecodeResult r = DecodeMessage(cap.packet);
    ASSERT_TRUE(r.ok()) << DecodeErrorText(r.error) << " at " << r.offset;
    EXPECT_EQ(r.message.community, "kestra");
    const Pdu& req = std::get<Pdu>(r.message.pdu);
    EXPECT_EQ(req.type, PduType::Get);
    // Stops the test on a wrong count, since the bindings are indexed below.
    ASSERT_EQ(req.bindings.size(), 8u);
    EXPECT_EQ(req.bindings[1].name, O("1.3.6.1.4.1.9999.1.2.3.4294967295"));
    for (const auto& vb : req.bindings)
        EXPECT_EQ(vb.value, Value(Null{}));
    // Equal bytes show that decoding lost nothing and that the encoder's form agrees with
    // net-snmp's.
    EXPECT_EQ(EncodeMessage(r.message), cap.packet);

    // Copying the request keeps its version, community, request id and binding names, by which
    // snmpget knows the reply as its own.
    Message reply = r.message;
    Pdu& resp = std::get<Pdu>(reply.pdu);
    resp.type = PduType::Response;
    // Values follow the order of the OIDs on the command line. 12345 ticks of 1/100 s are 123.45
    // s, which the tool prints as 0:02:03.45.
    resp.bindings[0].value = OctetString::FromText("K71q node");
    resp.bindings[1].value = Integer{-42};
    resp.bindings[2].value = TimeTicks{12345};
    resp.bindings[3].value = Counter32{4000000000u};
    resp.bindings[4].value = Gauge32{100000000};
    resp.bindings[5].value = IpAddress{{10, 0, 0, 1}};
    resp.bindings[6].value = ObjectId{O("1.3.6.1.4.1.9999.7")};
    resp.bindings[7].value = Integer{72};
    ASSERT_TRUE(socket->SendTo(EncodeMessage(reply), cap.from, ec));
    // The output is searched only after the tool has ended; exit code 0 shows that it accepted the
    // reply.
    ASSERT_EQ(tool.Finish(10s), 0) << tool.output;
    for (const char* line : {".1.3.6.1.2.1.1.1.0 = STRING: \"K71q node\"",
                             ".1.3.6.1.4.1.9999.1.2.3.4294967295 = INTEGER: -42",
                             ".1.3.6.1.2.1.1.3.0 = Timeticks: (12345) 0:02:03.45",
                             ".1.3.6.1.2.1.2.2.1.10.1 = Counter32: 4000000000",
                             ".1.3.6.1.2.1.2.2.1.5.1 = Gauge32: 100000000",
                             ".1.3.6.1.2.1.4.20.1.1.10.0.0.1 = IpAddress: 10.0.0.1",
                             ".1.3.6.1.2.1.1.2.0 = OID: .1.3.6.1.4.1.9999.7", ".1.3.6.1.2.1.1.7.0 = INTEGER: 72"})
        EXPECT_NE(tool.output.find(line), std::string::npos) << line << "\n" << tool.output;
}

TEST(BerPeerTest, SnmpsetRequestCarriesTypedValues)
{
    std::error_code ec;
    auto socket = k71q::net::UdpSocket::Bind({k71q::net::kLoopbackAddress, 0}, ec);
    ASSERT_TRUE(socket);
    // Each binding is an OID, a type letter and a value: i integer, s string, a IP address, u
    // unsigned, x hex bytes.
    k71q::testing::ChildProcess tool({"snmpset", "-v1", "-c", "harlowe", "-r", "0", "-t", "10", "-On",
                                      PortText(*socket), "1.3.6.1.4.1.9999.1.0", "i", "-2147483648",
                                      "1.3.6.1.4.1.9999.2.0", "s", "line 1", "1.3.6.1.4.1.9999.3.0", "a",
                                      "192.168.1.200", "1.3.6.1.4.1.9999.4.0", "u", "4294967295",
                                      "1.3.6.1.4.1.9999.5.0", "x", "00FF10"});
    Capture cap;
    ASSERT_TRUE(CaptureFromTool(*socket, tool, cap));
    const DecodeResult r = DecodeMessage(cap.packet);
    ASSERT_TRUE(r.ok()) << DecodeErrorText(r.error);
    EXPECT_EQ(r.message.community, "harlowe");
    const Pdu& req = std::get<Pdu>(r.message.pdu);
    EXPECT_EQ(req.type, PduType::Set);
    // The letter u arrives as Gauge32. The hex string begins with 00, so an OctetString must keep
    // zero bytes rather than end at one.
    const VarBindList expected = {
        {O("1.3.6.1.4.1.9999.1.0"), Integer{INT32_MIN}},
        {O("1.3.6.1.4.1.9999.2.0"), OctetString::FromText("line 1")},
        {O("1.3.6.1.4.1.9999.3.0"), IpAddress{{192, 168, 1, 200}}},
        {O("1.3.6.1.4.1.9999.4.0"), Gauge32{0xFFFFFFFFu}},
        {O("1.3.6.1.4.1.9999.5.0"), OctetString{{0x00, 0xFF, 0x10}}},
    };
    EXPECT_EQ(req.bindings, expected);
    EXPECT_EQ(EncodeMessage(r.message), cap.packet);

    // A badValue answer naming the third binding.
    Message reply = r.message;
    Pdu& resp = std::get<Pdu>(reply.pdu);
    resp.type = PduType::Response;
    resp.errorStatus = kBadValue;
    // Error indexes count from 1, so 3 means expected[2], the OID ending in 9999.3.0 that the tool
    // must name in its output.
    resp.errorIndex = 3;
    ASSERT_TRUE(socket->SendTo(EncodeMessage(reply), cap.from, ec));
    EXPECT_NE(tool.Finish(10s), 0);
    EXPECT_NE(tool.output.find("badValue"), std::string::npos) << tool.output;
    EXPECT_NE(tool.output.find("1.3.6.1.4.1.9999.3.0"), std::string::npos) << tool.output;
}

TEST(BerPeerTest, SnmptrapV1RoundTrips)
{
    std::error_code ec;
    auto socket = k71q::net::UdpSocket::Bind({k71q::net::kLoopbackAddress, 0}, ec);
    ASSERT_TRUE(socket);
    // After the peer come the enterprise, agent address, generic trap, specific trap and uptime,
    // then the bindings. Generic trap 6 says that the specific number tells what happened.
    k71q::testing::ChildProcess tool({"snmptrap", "-v1", "-c", "public", PortText(*socket),
                                      "1.3.6.1.4.1.9999.2", "10.1.2.3", "6", "1017", "4294967295",
                                      "1.3.6.1.4.1.9999.9.1", "i", "7", "1.3.6.1.4.1.9999.9.2", "s", "",
                                      "1.3.6.1.4.1.9999.9.3", "t", "100", "1.3.6.1.4.1.9999.9.4", "c", "5",
                                      "1.3.6.1.4.1.9999.9.5", "o", "1.3.6.1.6.3.1.1.5.3"});
    Capture cap;
    ASSERT_TRUE(CaptureFromTool(*socket, tool, cap));
    // A v1 trap gets no answer, so the tool ends by itself and nothing is sent back.
    EXPECT_EQ(tool.Finish(10s), 0) << tool.output;
    const DecodeResult r = DecodeMessage(cap.packet);
    ASSERT_TRUE(r.ok()) << DecodeErrorText(r.error);
    const TrapPdu& trap = std::get<TrapPdu>(r.message.pdu);
    EXPECT_EQ(trap.enterprise, O("1.3.6.1.4.1.9999.2"));
    EXPECT_EQ(trap.agentAddress, (IpAddress{{10, 1, 2, 3}}));
    EXPECT_EQ(trap.genericTrap, 6);
    EXPECT_EQ(trap.specificTrap, 1017);
    EXPECT_EQ(trap.timeStamp, 0xFFFFFFFFu);
    // The empty string must come through as an OctetString of length zero, not as Null.
    const VarBindList expected = {
        {O("1.3.6.1.4.1.9999.9.1"), Integer{7}},
        {O("1.3.6.1.4.1.9999.9.2"), OctetString{}},
        {O("1.3.6.1.4.1.9999.9.3"), TimeTicks{100}},
        {O("1.3.6.1.4.1.9999.9.4"), Counter32{5}},
        {O("1.3.6.1.4.1.9999.9.5"), ObjectId{O("1.3.6.1.6.3.1.1.5.3")}},
    };
    EXPECT_EQ(trap.bindings, expected);
    EXPECT_EQ(EncodeMessage(r.message), cap.packet);
}
