/*
 * Turns a slot's properties into bytes and back. Writer appends fields to a growing buffer; Reader
 * walks a span with a position and refuses a read that would pass its end. WriteSlotProperties and
 * ReadSlotProperties go through the same fields in the same order, and nothing in the stream names
 * a field, so a change to one function needs the same change in the other. The reader fills a
 * local copy and hands it over only after the last check.
 */
#include "slotctl/PropertyStream.h"

namespace k71q::slotctl {
namespace {

class Writer {
public:
    void U32(uint32_t v)
    {
        // Low byte first, whatever the machine's byte order: 0x10000 goes out as 00 00 01 00.
        for (int i = 0; i < 4; ++i)
            m_out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    void U16(uint16_t v)
    {
        m_out.push_back(static_cast<uint8_t>(v));
        m_out.push_back(static_cast<uint8_t>(v >> 8));
    }
    void U8(uint8_t v) { m_out.push_back(v); }
    void Text(const std::string& s)
    {
        // Longer texts are cut so that what we write can always be read back.
        const size_t n = s.size() > kMaxStreamText ? kMaxStreamText : s.size();
        U32(static_cast<uint32_t>(n));
        m_out.insert(m_out.end(), s.begin(), s.begin() + static_cast<std::ptrdiff_t>(n));
    }
    std::vector<uint8_t> Take() { return std::move(m_out); }

private:
    std::vector<uint8_t> m_out;
};

class Reader {
public:
    explicit Reader(std::span<const uint8_t> in) : m_in(in) {}

    bool U32(uint32_t& v)
    {
        // The position never exceeds the size, so this unsigned subtraction cannot wrap round.
        if (m_in.size() - m_pos < 4)
            return false;
        v = 0;
        for (int i = 0; i < 4; ++i)
            v |= static_cast<uint32_t>(m_in[m_pos + i]) << (8 * i);
        m_pos += 4;
        return true;
    }
    bool U16(uint16_t& v)
    {
        if (m_in.size() - m_pos < 2)
            return false;
        v = static_cast<uint16_t>(m_in[m_pos] | (m_in[m_pos + 1] << 8));
        m_pos += 2;
        return true;
    }
    bool U8(uint8_t& v)
    {
        if (m_pos >= m_in.size())
            return false;
        v = m_in[m_pos++];
        return true;
    }
    bool Text(std::string& s)
    {
        uint32_t n = 0;
        // The count is checked against the limit and the bytes left before anything is copied, so
        // a huge count costs no memory. When it is refused its four bytes are already consumed;
        // the caller gives up the whole stream.
        if (!U32(n) || n > kMaxStreamText || m_in.size() - m_pos < n)
            return false;
        s.assign(reinterpret_cast<const char*>(m_in.data() + m_pos), n);
        m_pos += n;
        return true;
    }
    bool AtEnd() const { return m_pos == m_in.size(); }

private:
    std::span<const uint8_t> m_in;
    size_t m_pos = 0;
};

// Accepts just 0 and 1, so a stream that is out of step can fail here instead of passing as a true
// flag.
bool Flag(Reader& r, bool& out)
{
    uint8_t v = 0;
    if (!r.U8(v) || v > 1)
        return false;
    out = v != 0;
    return true;
}

}  // namespace

std::vector<uint8_t> WriteSlotProperties(const SlotProperties& props)
{
    Writer w;
    w.U32(props.version);
    w.Text(props.caption);
    w.U32(props.backColor);
    w.U32(props.foreColor);
    w.Text(props.font.family);
    w.U32(static_cast<uint32_t>(props.font.pointSizeTenths));
    w.U32(static_cast<uint32_t>(props.font.weight));
    w.U8(props.font.italic ? 1 : 0);
    w.U8(props.font.underline ? 1 : 0);
    w.U8(props.font.strikeOut ? 1 : 0);
    // A negative count survives the trip: -1 is written as 0xFFFF and cast back to -1 on reading.
    w.U16(static_cast<uint16_t>(props.numPorts));
    w.U32(props.vertical ? 1 : 0);
    return w.Take();
}

bool ReadSlotProperties(std::span<const uint8_t> stream, SlotProperties& out, std::string& error)
{
    Reader r(stream);
    SlotProperties p;
    uint32_t size = 0;
    uint32_t weight = 0;
    if (!r.U32(p.version)) {
        error = "property stream too short for its version";
        return false;
    }
    if (!r.Text(p.caption) || !r.U32(p.backColor) || !r.U32(p.foreColor)) {
        error = "property stream: bad caption or colours";
        return false;
    }
    if (!r.Text(p.font.family) || !r.U32(size) || !r.U32(weight) || !Flag(r, p.font.italic) ||
        !Flag(r, p.font.underline) || !Flag(r, p.font.strikeOut)) {
        error = "property stream: bad font";
        return false;
    }
    p.font.pointSizeTenths = static_cast<int32_t>(size);
    p.font.weight = static_cast<int32_t>(weight);
    // Both were read as unsigned, so a value from 0x80000000 up turns negative in the cast and
    // fails here.
    if (p.font.pointSizeTenths < 0 || p.font.pointSizeTenths > 10000 || p.font.weight < 0 || p.font.weight > 1000) {
        error = "property stream: font size or weight out of range";
        return false;
    }
    uint16_t numPorts = 0;
    uint32_t vertical = 0;
    if (!r.U16(numPorts) || !r.U32(vertical)) {
        error = "property stream: \"NumPorts\" or \"Vertical\" missing";
        return false;
    }
    if (!r.AtEnd()) {
        error = "property stream: trailing bytes";
        return false;
    }
    if (p.version == kPropExchangeVersion) {
        p.numPorts = static_cast<int16_t>(numPorts);
        p.vertical = vertical != 0;
    } else {
        p.numPorts = 0;
        p.vertical = true;
    }
    out = std::move(p);
    return true;
}

}  // namespace k71q::slotctl
