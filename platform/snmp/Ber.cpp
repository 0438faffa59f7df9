/*
 * Converts SNMPv1 datagrams to Message objects and back. Decoding runs top down: DecodeMessage
 * checks the size, ParseMessage walks the outer sequence, and each nested TLV is read through a
 * new Reader bounded by that TLV. A failure travels up as a false return, with the error code and
 * absolute offset left in one Failure object. Encoding runs bottom up: contents are appended to a
 * single growing vector, and WrapFrom then inserts the tag and length in front of them, inner
 * levels before outer ones.
 */
#include "platform/snmp/Ber.h"

#include <limits>

namespace k71q::snmp {

namespace {

// Filled through Reader::Fail by whichever helper detects the error; callers that get false pass
// it up unchanged, so the innermost offset is the one reported.
struct Failure {
    DecodeError error;
    std::size_t offset;
};

// A view of the bytes [pos, end) of the whole input; offsets stay absolute
// so that errors point into the datagram.
class Reader {
public:
    Reader(std::span<const std::uint8_t> input, std::size_t pos, std::size_t end)
        : m_input(input), m_pos(pos), m_end(end)
    {
    }

    // Equality is enough because m_pos never moves beyond m_end: Next checks the remaining room
    // before each advance.
    bool AtEnd() const noexcept { return m_pos == m_end; }
    std::size_t Pos() const noexcept { return m_pos; }

    // Holds offsets rather than bytes, so the same input span must be handed to Content to get at
    // the data.
    struct Tlv {
        std::uint8_t tag;
        std::size_t start; // offset of the tag
        std::size_t pos;   // offset of the content
        std::size_t end;   // offset after the content
        std::span<const std::uint8_t> Content(std::span<const std::uint8_t> input) const
        {
            return input.subspan(pos, end - pos);
        }
    };

    // Reads one TLV; never goes past m_end.
    bool Next(Tlv& tlv, Failure& failure)
    {
        // Kept so that errors can point at the tag. A failed call may already have moved m_pos and
        // leaves tlv unset, so a reader is not used again after a failure.
        const std::size_t start = m_pos;
        if (m_pos >= m_end)
            return Fail(failure, DecodeError::Truncated, start);
        const std::uint8_t tag = m_input[m_pos++];
        // Low five bits all set announce that the tag number continues in further bytes, which the
        // one-byte tag field could not hold.
        if ((tag & 0x1F) == 0x1F) // multi-byte tags are not SNMP
            return Fail(failure, DecodeError::UnexpectedTag, start);
        if (m_pos >= m_end)
            return Fail(failure, DecodeError::Truncated, m_pos);
        // Below 0x80 this byte is the length itself; above 0x80 its low seven bits count the
        // length bytes that follow.
        const std::uint8_t first = m_input[m_pos++];
        std::size_t length = 0;
        if (first < 0x80) {
            length = first;
        } else if (first == 0x80) {
            return Fail(failure, DecodeError::IndefiniteLength, m_pos - 1);
        } else {
            // The count is checked against the remaining room first, because the loop below
            // indexes m_input without a check of its own. For 82 01 2C the count is 2.
            const std::size_t count = first & 0x7F;
            if (count > m_end - m_pos)
                return Fail(failure, DecodeError::Truncated, m_pos - 1);
            // The test before each shift caps length at 255, so the result stays at or below 65535
            // and cannot overflow. 82 01 2C goes from 1 to 1 * 256 + 44 = 300.
            for (std::size_t i = 0; i < count; ++i) {
                // Leading zero bytes are tolerated; the value must stay small.
                if (length > (kMaxMessageSize >> 8))
                    return Fail(failure, DecodeError::BadLength, m_pos - 1);
                length = (length << 8) | m_input[m_pos + i];
            }
            // BER reserves 0xFF as a first length byte, so it is refused even when its 127 length
            // bytes are all zero.
            if (first == 0xFF)
                return Fail(failure, DecodeError::BadLength, m_pos - 1);
            m_pos += count;
        }
        // Comparing with the room left keeps a child inside its parent: a length that fits the
        // datagram but not the enclosing TLV still fails.
        if (length > m_end - m_pos)
            return Fail(failure, DecodeError::Truncated, start);
        tlv = Tlv{tag, start, m_pos, m_pos + length};
        // Skips the whole content, so the following call reads the next sibling. Children are
        // reached through Inside.
        m_pos += length;
        return true;
    }

    // Reads the next TLV whatever its tag and then compares, so a mismatch has already consumed it
    // and there is no trying another tag.
    bool Expect(std::uint8_t tag, Tlv& tlv, Failure& failure)
    {
        const std::size_t start = m_pos;
        if (!Next(tlv, failure))
            return false;
        if (tlv.tag != tag)
            return Fail(failure, DecodeError::UnexpectedTag, start);
        return true;
    }

    // The child has its own position; reading from it does not move this reader, which already
    // stands after the TLV.
    Reader Inside(const Tlv& tlv) const { return Reader(m_input, tlv.pos, tlv.end); }

    static bool Fail(Failure& failure, DecodeError error, std::size_t offset)
    {
        failure = Failure{error, offset};
        return false;
    }

private:
    // Not owned: the caller's bytes must outlive the reader and any span taken through Content.
    std::span<const std::uint8_t> m_input;
    std::size_t m_pos;
    std::size_t m_end;
};

// Two's complement content, redundant leading 0x00/0xFF allowed; at most
// five significant bytes so that every 32-bit signed or unsigned value fits.
bool ParseSigned(std::span<const std::uint8_t> content, std::int64_t& value)
{
    if (content.empty())
        return false;
    // A leading byte goes only while the next one carries the same sign: 00 00 05 shrinks to 05,
    // but 00 80 keeps its 00, since 80 alone would read as -128. One byte is always left.
    std::size_t i = 0;
    while (content.size() - i > 1 &&
           ((content[i] == 0x00 && !(content[i + 1] & 0x80)) || (content[i] == 0xFF && (content[i + 1] & 0x80))))
        ++i;
    // Counted after the trimming, so long padding is accepted. Five bytes are needed for 00 FF FF
    // FF FF, which is 4294967295.
    if (content.size() - i > 5)
        return false;
    // Starting from all ones or all zeros extends the sign. FF 7F starts at -1, stays -1 after FF
    // and becomes -256 + 127 = -129 after 7F.
    std::int64_t v = (content[i] & 0x80) ? -1 : 0;
    for (; i < content.size(); ++i)
        v = static_cast<std::int64_t>(static_cast<std::uint64_t>(v) << 8 | content[i]);
    value = v;
    return true;
}

bool ParseInt32(std::span<const std::uint8_t> content, std::int32_t& out)
{
    std::int64_t v = 0;
    if (!ParseSigned(content, v) || v < std::numeric_limits<std::int32_t>::min() ||
        v > std::numeric_limits<std::int32_t>::max())
        return false;
    out = static_cast<std::int32_t>(v);
    return true;
}

// Counter32, Gauge32, TimeTicks. Some agents write large values in four bytes
// without the leading 0x00 (so they read as negative); those keep their bit pattern.
bool ParseUint32(std::span<const std::uint8_t> content, std::uint32_t& out)
{
    std::int64_t v = 0;
    if (!ParseSigned(content, v) || v < std::numeric_limits<std::int32_t>::min() ||
        v > static_cast<std::int64_t>(std::numeric_limits<std::uint32_t>::max()))
        return false;
    // The cast wraps negatives modulo 2^32: FF FF FF FF reads as -1 and becomes 4294967295, the
    // same result as 00 FF FF FF FF.
    out = static_cast<std::uint32_t>(v);
    return true;
}

bool ParseOidContent(std::span<const std::uint8_t> content, Oid& oid)
{
    oid.clear();
    if (content.empty())
        return false;
    // Collects seven bits per byte until one has its high bit clear. It is 64 bits wide so that
    // the limit below can be tested after the shift without overflow.
    std::uint64_t sub = 0;
    bool first = true;
    for (std::size_t i = 0; i < content.size(); ++i) {
        sub = (sub << 7) | (content[i] & 0x7F);
        // 2.Y allows a first subidentifier up to 80 + 2^32 - 1.
        if (sub > 0xFFFFFFFFull + 80)
            return false;
        if (content[i] & 0x80)
            continue;
        // The first subidentifier packs two arcs as 40 * x + y. 2B is 43, giving 1.3; 88 37 is 8 *
        // 128 + 55 = 1079, giving 2.999. Only x = 2 may have y above 39, hence the open-ended last
        // case.
        if (first) {
            const std::uint64_t x = sub < 40 ? 0 : (sub < 80 ? 1 : 2);
            const std::uint64_t y = sub - 40 * x;
            if (y > 0xFFFFFFFFull)
                return false;
            oid.push_back(static_cast<std::uint32_t>(x));
            oid.push_back(static_cast<std::uint32_t>(y));
            first = false;
        } else {
            // Later arcs get the plain 32-bit limit; the extra 80 allowed above is only for the
            // packed first pair.
            if (sub > 0xFFFFFFFFull || oid.size() >= kMaxOidArcs)
                return false;
            oid.push_back(static_cast<std::uint32_t>(sub));
        }
        sub = 0;
    }
    // The last byte must end a subidentifier.
    return !(content.back() & 0x80);
}

// Picks the Value alternative from the tag and copies the content, so the result does not depend
// on the input buffer. Content errors are reported at the TLV's tag.
bool ParseValue(std::span<const std::uint8_t> input, const Reader::Tlv& tlv, Value& value, Failure& failure)
{
    const auto content = tlv.Content(input);
    switch (tlv.tag) {
    case kTagInteger: {
        Integer v;
        if (!ParseInt32(content, v.value))
            return Reader::Fail(failure, DecodeError::BadInteger, tlv.start);
        value = v;
        return true;
    }
    case kTagOctetString:
        value = OctetString{{content.begin(), content.end()}};
        return true;
    case kTagNull:
        if (!content.empty())
            return Reader::Fail(failure, DecodeError::BadNull, tlv.start);
        value = Null{};
        return true;
    case kTagObjectId: {
        ObjectId v;
        if (!ParseOidContent(content, v.arcs))
            return Reader::Fail(failure, DecodeError::BadOid, tlv.start);
        value = std::move(v);
        return true;
    }
    case kTagIpAddress: {
        // Checked before the copy, which reads exactly four bytes.
        if (content.size() != 4)
            return Reader::Fail(failure, DecodeError::BadIpAddress, tlv.start);
        IpAddress v;
        for (int i = 0; i < 4; ++i)
            v.octets[i] = content[i];
        value = v;
        return true;
    }
    // The three types share one wire format and differ only in tag, so they are parsed together
    // and told apart afterwards.
    case kTagCounter32:
    case kTagGauge32:
    case kTagTimeTicks: {
        std::uint32_t n = 0;
        if (!ParseUint32(content, n))
            return Reader::Fail(failure, DecodeError::BadInteger, tlv.start);
        if (tlv.tag == kTagCounter32)
            value = Counter32{n};
        else if (tlv.tag == kTagGauge32)
            value = Gauge32{n};
        else
            value = TimeTicks{n};
        return true;
    }
    case kTagOpaque:
        value = Opaque{{content.begin(), content.end()}};
        return true;
    default:
        // Constructed universal types have no place in a binding.
        if (tlv.tag == kTagSequence || (tlv.tag & 0xC0) == 0x80)
            return Reader::Fail(failure, DecodeError::UnexpectedTag, tlv.start);
        // The tag is kept with the bytes so that AppendValue can write the value back under the
        // same tag.
        value = RawValue{tlv.tag, {content.begin(), content.end()}};
        return true;
    }
}

// Takes the list from parent, which ends up just after it, and appends to bindings. An empty list
// (30 00) is valid and adds nothing.
bool ParseBindings(std::span<const std::uint8_t> input, Reader& parent, VarBindList& bindings, Failure& failure)
{
    Reader::Tlv list;
    if (!parent.Expect(kTagSequence, list, failure))
        return false;
    Reader items = parent.Inside(list);
    while (!items.AtEnd()) {
        Reader::Tlv seq;
        if (!items.Expect(kTagSequence, seq, failure))
            return false;
        // Bounded by this one binding, so a missing value is reported as Truncated instead of
        // being taken from the next binding.
        Reader fields = items.Inside(seq);
        Reader::Tlv name, val;
        if (!fields.Expect(kTagObjectId, name, failure))
            return false;
        VarBind vb;
        if (!ParseOidContent(name.Content(input), vb.name))
            return Reader::Fail(failure, DecodeError::BadOid, name.start);
        if (!fields.Next(val, failure))
            return false;
        // val was read with Next and not Expect because the tag of a value is open; ParseValue
        // decides which ones are acceptable.
        if (!ParseValue(input, val, vb.value, failure))
            return false;
        // A binding is exactly a name and a value; a third field is an error at its own offset.
        if (!fields.AtEnd())
            return Reader::Fail(failure, DecodeError::TrailingBytes, fields.Pos());
        bindings.push_back(std::move(vb));
    }
    return true;
}

// Advances reader past one INTEGER field. A wrong tag and a bad content give different errors,
// both located at the field's tag.
bool ExpectInt32(std::span<const std::uint8_t> input, Reader& reader, std::int32_t& out, Failure& failure)
{
    Reader::Tlv tlv;
    if (!reader.Expect(kTagInteger, tlv, failure))
        return false;
    if (!ParseInt32(tlv.Content(input), out))
        return Reader::Fail(failure, DecodeError::BadInteger, tlv.start);
    return true;
}

// Fills message in place as it goes, so after a failure it may be half written; DecodeMessage
// discards it in that case.
bool ParseMessage(std::span<const std::uint8_t> input, Message& message, Failure& failure)
{
    Reader top(input, 0, input.size());
    Reader::Tlv outer;
    if (!top.Expect(kTagSequence, outer, failure))
        return false;
    // The outer sequence must span the whole datagram, and this is settled before anything inside
    // it is read.
    if (!top.AtEnd())
        return Reader::Fail(failure, DecodeError::TrailingBytes, top.Pos());
    Reader body = top.Inside(outer);

    if (!ExpectInt32(input, body, message.version, failure))
        return false;
    // Tested before the other fields, so another SNMP version is reported as such and not as an
    // unknown PDU. The offset is that of the version's tag, the first byte inside the sequence.
    if (message.version != kVersion1)
        return Reader::Fail(failure, DecodeError::UnsupportedVersion, outer.pos);
    Reader::Tlv community;
    if (!body.Expect(kTagOctetString, community, failure))
        return false;
    const auto cbytes = community.Content(input);
    message.community.assign(cbytes.begin(), cbytes.end());

    Reader::Tlv pduTlv;
    if (!body.Next(pduTlv, failure))
        return false;
    // body already stands after the PDU, so anything left here follows the last field of the
    // message.
    if (!body.AtEnd())
        return Reader::Fail(failure, DecodeError::TrailingBytes, body.Pos());
    Reader fields = body.Inside(pduTlv);

    switch (pduTlv.tag) {
    case 0xA0:
    case 0xA1:
    case 0xA2:
    case 0xA3: {
        Pdu pdu;
        // The case labels admit only the four tags that PduType gives to this layout, so the cast
        // yields a named enumerator.
        pdu.type = static_cast<PduType>(pduTlv.tag);
        // The fields have no names on the wire, so the order of these calls is the format; the
        // short circuit stops at the first bad one.
        if (!ExpectInt32(input, fields, pdu.requestId, failure) ||
            !ExpectInt32(input, fields, pdu.errorStatus, failure) ||
            !ExpectInt32(input, fields, pdu.errorIndex, failure) ||
            !ParseBindings(input, fields, pdu.bindings, failure))
            return false;
        message.pdu = std::move(pdu);
        break;
    }
    case 0xA4: {
        TrapPdu trap;
        Reader::Tlv tlv;
        if (!fields.Expect(kTagObjectId, tlv, failure))
            return false;
        if (!ParseOidContent(tlv.Content(input), trap.enterprise))
            return Reader::Fail(failure, DecodeError::BadOid, tlv.start);
        if (!fields.Expect(kTagIpAddress, tlv, failure))
            return false;
        Value addr;
        if (!ParseValue(input, tlv, addr, failure))
            return false;
        // Cannot throw: Expect has fixed the tag, and for that tag ParseValue either stores an
        // IpAddress or fails.
        trap.agentAddress = std::get<IpAddress>(addr);
        if (!ExpectInt32(input, fields, trap.genericTrap, failure) ||
            !ExpectInt32(input, fields, trap.specificTrap, failure))
            return false;
        if (!fields.Expect(kTagTimeTicks, tlv, failure))
            return false;
        if (!ParseUint32(tlv.Content(input), trap.timeStamp))
            return Reader::Fail(failure, DecodeError::BadInteger, tlv.start);
        if (!ParseBindings(input, fields, trap.bindings, failure))
            return false;
        message.pdu = std::move(trap);
        break;
    }
    default:
        return Reader::Fail(failure, DecodeError::UnknownPdu, pduTlv.start);
    }
    // Covers both layouts: the binding list must be the last thing in the PDU.
    if (!fields.AtEnd())
        return Reader::Fail(failure, DecodeError::TrailingBytes, fields.Pos());
    return true;
}

// ---- encoder ----

void AppendTlv(std::vector<std::uint8_t>& out, std::uint8_t tag, std::span<const std::uint8_t> content)
{
    // The content must not point into out, since the first push_back may reallocate the vector.
    out.push_back(tag);
    AppendLength(out, content.size());
    out.insert(out.end(), content.begin(), content.end());
}

// Also writes the unsigned 32-bit types: widened to 64 bits they stay positive, so 4294967295 goes
// out as 00 FF FF FF FF with the leading 00 that marks it as such.
void AppendSigned(std::vector<std::uint8_t>& out, std::uint8_t tag, std::int64_t value)
{
    std::uint8_t bytes[9];
    int n = 0;
    // Minimal two's complement: drop leading bytes while the next keeps the sign.
    for (int shift = 64 - 8; shift >= 0; shift -= 8)
        bytes[n++] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(value) >> shift);
    // Stops before the last byte, so 0 is written as a single 00. 128 keeps two bytes, 00 80,
    // because 80 alone would mean -128.
    int start = 0;
    while (start < n - 1 && ((bytes[start] == 0x00 && !(bytes[start + 1] & 0x80)) ||
                             (bytes[start] == 0xFF && (bytes[start + 1] & 0x80))))
        ++start;
    AppendTlv(out, tag, std::span<const std::uint8_t>(bytes + start, bytes + n));
}

// Declared early because AppendBindings calls it before its definition.
void AppendValue(std::vector<std::uint8_t>& out, const Value& value);

void AppendOid(std::vector<std::uint8_t>& out, const Oid& oid)
{
    const auto content = EncodeOidContent(oid);
    AppendTlv(out, kTagObjectId, content);
}

// Wraps what was appended after `mark` into a TLV of the given tag.
void WrapFrom(std::vector<std::uint8_t>& out, std::size_t mark, std::uint8_t tag)
{
    // Built separately because the size of the length field is known only once the content is
    // complete; 300 content bytes need the header 30 82 01 2C.
    std::vector<std::uint8_t> header;
    header.push_back(tag);
    AppendLength(header, out.size() - mark);
    // Shifts everything from mark onwards, so marks at or before it stay valid while later ones do
    // not. Inner levels must therefore be wrapped first.
    out.insert(out.begin() + static_cast<std::ptrdiff_t>(mark), header.begin(), header.end());
}

void AppendBindings(std::vector<std::uint8_t>& out, const VarBindList& bindings)
{
    const std::size_t listMark = out.size();
    for (const auto& vb : bindings) {
        const std::size_t mark = out.size();
        AppendOid(out, vb.name);
        AppendValue(out, vb.value);
        WrapFrom(out, mark, kTagSequence);
    }
    // Runs for an empty list too and then writes 30 00, which ParseBindings expects to find.
    WrapFrom(out, listMark, kTagSequence);
}

// A Value alternative without a branch here would append nothing and leave a binding with a name
// but no value, so a new type needs its own branch.
void AppendValue(std::vector<std::uint8_t>& out, const Value& value)
{
    if (auto* v = std::get_if<Integer>(&value))
        AppendSigned(out, kTagInteger, v->value);
    else if (auto* v = std::get_if<OctetString>(&value))
        AppendTlv(out, kTagOctetString, v->bytes);
    else if (std::holds_alternative<Null>(value))
        AppendTlv(out, kTagNull, {});
    else if (auto* v = std::get_if<ObjectId>(&value))
        AppendOid(out, v->arcs);
    else if (auto* v = std::get_if<IpAddress>(&value))
        AppendTlv(out, kTagIpAddress, v->octets);
    else if (auto* v = std::get_if<Counter32>(&value))
        AppendSigned(out, kTagCounter32, v->value);
    else if (auto* v = std::get_if<Gauge32>(&value))
        AppendSigned(out, kTagGauge32, v->value);
    else if (auto* v = std::get_if<TimeTicks>(&value))
        AppendSigned(out, kTagTimeTicks, v->value);
    else if (auto* v = std::get_if<Opaque>(&value))
        AppendTlv(out, kTagOpaque, v->bytes);
    else if (auto* v = std::get_if<RawValue>(&value))
        AppendTlv(out, v->tag, v->bytes);
}

} // namespace

const char* DecodeErrorText(DecodeError error) noexcept
{
    switch (error) {
    case DecodeError::None: return "no error";
    case DecodeError::Truncated: return "truncated or overlong field";
    case DecodeError::IndefiniteLength: return "indefinite length";
    case DecodeError::BadLength: return "malformed length";
    case DecodeError::UnexpectedTag: return "unexpected tag";
    case DecodeError::BadInteger: return "integer empty or out of range";
    case DecodeError::BadOid: return "malformed object identifier";
    case DecodeError::BadIpAddress: return "IP address not four octets";
    case DecodeError::BadNull: return "NULL with content";
    case DecodeError::UnsupportedVersion: return "not an SNMPv1 message";
    case DecodeError::UnknownPdu: return "unknown PDU type";
    case DecodeError::TrailingBytes: return "unexpected bytes after a field";
    case DecodeError::TooLarge: return "message too large";
    }
    // Reached only for a number outside the enumerators, such as one cast from an int.
    return "unknown decode error";
}

// A Pdu carries its own type because four kinds share that struct; a trap has a single kind and
// stores none.
PduType Message::Type() const noexcept
{
    if (auto* p = std::get_if<Pdu>(&pdu))
        return p->type;
    return PduType::TrapV1;
}

// Reports errors in the result instead of throwing them. For an oversized input the offset stays
// 0, since nothing was parsed.
DecodeResult DecodeMessage(std::span<const std::uint8_t> input)
{
    DecodeResult result;
    if (input.size() > kMaxMessageSize) {
        result.error = DecodeError::TooLarge;
        return result;
    }
    Failure failure{DecodeError::None, 0};
    if (!ParseMessage(input, result.message, failure)) {
        result.error = failure.error;
        result.offset = failure.offset;
        // Drops the fields read before the error, so a failed result never exposes a partly
        // decoded message.
        result.message = Message{};
    }
    return result;
}

void AppendLength(std::vector<std::uint8_t>& out, std::size_t length)
{
    if (length < 0x80) {
        out.push_back(static_cast<std::uint8_t>(length));
        return;
    }
    // One byte per byte of size_t, so the long form fits for every possible length.
    std::uint8_t bytes[sizeof(std::size_t)];
    int n = 0;
    while (length) {
        bytes[n++] = static_cast<std::uint8_t>(length & 0xFF);
        length >>= 8;
    }
    // The bytes were collected lowest first and go out in reverse: 300 gives 2C, 01 and is written
    // as 82 01 2C.
    out.push_back(static_cast<std::uint8_t>(0x80 | n));
    while (n)
        out.push_back(bytes[--n]);
}

// Returns the content only, without tag and length; AppendOid adds those.
std::vector<std::uint8_t> EncodeOidContent(const Oid& oid)
{
    std::vector<std::uint8_t> out;
    auto put = [&out](std::uint64_t sub) {
        // Seven bits at a time, a 64-bit number needs at most ten bytes.
        std::uint8_t tmp[10];
        int n = 0;
        do {
            tmp[n++] = static_cast<std::uint8_t>(sub & 0x7F);
            sub >>= 7;
        } while (sub);
        while (n > 1)
            out.push_back(static_cast<std::uint8_t>(tmp[--n] | 0x80));
        // The lowest group goes last with its high bit clear, which ends the subidentifier: 1079
        // is written as 88 37. The do loop guarantees this byte even for 0.
        out.push_back(tmp[0]);
    };
    // An empty OID goes out as 0.0, the shortest valid form.
    const std::uint64_t a0 = oid.empty() ? 0 : oid[0];
    // A lone first arc is padded with 0, because the first subidentifier always stands for two
    // arcs.
    const std::uint64_t a1 = oid.size() < 2 ? 0 : oid[1];
    put(a0 * 40 + a1);
    for (std::size_t i = 2; i < oid.size(); ++i)
        put(oid[i]);
    return out;
}

std::vector<std::uint8_t> EncodeValue(const Value& value)
{
    std::vector<std::uint8_t> out;
    AppendValue(out, value);
    return out;
}

// Writes the fields in the order in which ParseMessage reads them; a change to one side needs the
// same change in the other.
std::vector<std::uint8_t> EncodeMessage(const Message& message)
{
    std::vector<std::uint8_t> out;
    out.reserve(64);
    AppendSigned(out, kTagInteger, message.version);
    AppendTlv(out, kTagOctetString,
              std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(message.community.data()),
                                            message.community.size()));
    // Taken after version and community, so that the PDU header lands behind them.
    const std::size_t pduMark = out.size();
    if (auto* pdu = std::get_if<Pdu>(&message.pdu)) {
        AppendSigned(out, kTagInteger, pdu->requestId);
        AppendSigned(out, kTagInteger, pdu->errorStatus);
        AppendSigned(out, kTagInteger, pdu->errorIndex);
        AppendBindings(out, pdu->bindings);
        WrapFrom(out, pduMark, static_cast<std::uint8_t>(pdu->type));
    } else {
        const auto& trap = std::get<TrapPdu>(message.pdu);
        AppendOid(out, trap.enterprise);
        AppendTlv(out, kTagIpAddress, trap.agentAddress.octets);
        AppendSigned(out, kTagInteger, trap.genericTrap);
        AppendSigned(out, kTagInteger, trap.specificTrap);
        AppendSigned(out, kTagTimeTicks, trap.timeStamp);
        AppendBindings(out, trap.bindings);
        WrapFrom(out, pduMark, static_cast<std::uint8_t>(PduType::TrapV1));
    }
    // Comes last because the length of the outer sequence covers everything written so far.
    WrapFrom(out, 0, kTagSequence);
    return out;
}

} // namespace k71q::snmp
