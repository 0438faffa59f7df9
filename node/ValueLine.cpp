/*
 * Builds the text of one saved variable: the dotted OID first, then a type word and a value picked
 * by the ASN.1 tag.
 */
#include "node/ValueLine.h"

#include <charconv>

namespace k71q::node {
namespace {

void AppendNumber(std::string& out, std::int64_t value) {
    // The longest value, -9223372036854775808, takes 20 characters, so to_chars always has room.
    // It writes no terminator, hence the append up to r.ptr.
    char buffer[24];
    auto r = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, r.ptr);
}

}  // namespace

std::string DottedOidText(const std::uint32_t* arcs, std::size_t length) {
    std::string out;
    out.reserve(length * 4);
    for (std::size_t i = 0; i < length; ++i) {
        out.push_back('.');
        AppendNumber(out, arcs[i]);
    }
    return out;
}

std::string FormatValueLine(const std::uint32_t* arcs, std::size_t length, std::uint8_t type, std::int64_t number,
                            std::string_view bytes, bool unknownWord) {
    std::string line = DottedOidText(arcs, length);
    switch (type) {
        case kLineInteger:
            line += " int ";
            // The cast keeps the low 32 bits as a signed number: 4294967295 is written as -1.
            AppendNumber(line, static_cast<std::int32_t>(number));
            break;
        case kLineOctets:
            line += " str ";
            // The length comes first because the bytes go out unescaped and may hold spaces or
            // line breaks.
            AppendNumber(line, static_cast<std::int64_t>(bytes.size()));
            line += ' ';
            line += bytes;
            break;
        case kLineIpAddress:
            line += " address ";
            for (std::size_t i = 0; i < 4; ++i) {
                if (i > 0) line += '.';
                // Missing octets become 0. The cast keeps octet 200 from turning negative where
                // char is signed.
                AppendNumber(line, i < bytes.size() ? static_cast<std::uint8_t>(bytes[i]) : 0);
            }
            break;
        case kLineGauge:
            line += " gauge ";
            AppendNumber(line, static_cast<std::uint32_t>(number));
            break;
        default:
            if (unknownWord) line += " unknown ";
            break;
    }
    return line;
}

}  // namespace k71q::node
