// The backup file: a Windows text file (CR LF line ends) of one header line
// and one line per object.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zt::bck {

using Arcs = std::vector<uint32_t>;

// ASN.1 tags that a backup line names.
enum : uint8_t { kTagInteger = 0x02, kTagOctets = 0x04, kTagIpAddress = 0x40, kTagGauge = 0x42 };

struct ObjectValue {
    uint8_t type = 0;     // ASN.1 tag; anything else than the four above writes the OID alone
    int64_t number = 0;   // INTEGER (signed) or Gauge (unsigned 32-bit)
    std::string bytes;    // OCTET STRING bytes or the four IpAddress bytes
};

inline constexpr std::string_view kPlaceholder = "$$$$$$$$$$$$$$$$ number of entries in file";

// ".1.3.6..." as the file writes an OID.
std::string DottedOid(const Arcs& arcs, bool leadingDot = true);

// One object line in logical form (no line end; a line feed inside a
// string value stays a single byte).
std::string FormatObjectLine(const Arcs& arcs, const ObjectValue& value);
// Logical text -> disk text: every LF becomes CR LF.
std::string ToWindowsText(std::string_view text);
// Disk text -> logical text: every CR LF becomes LF; other CRs stay.
std::string FromWindowsText(std::string_view text);

// "count version cards", written over the start of the placeholder.
std::string FormatHeader(int32_t entries, int32_t mibVersion, int32_t cards);

struct Header {
    int32_t entries = 0;
    int32_t mibVersion = 0;
    int32_t cards = 0;
};
// The three numbers of line 1; nullopt when the entry count or the MIB
// version is missing or 0.
std::optional<Header> ParseHeader(std::string_view line);

// One object line of a file being read.
struct ParsedLine {
    size_t lineNumber = 0;   // counted from 1 after the header
    // kNoValue: the OID alone, as the backup writes a value of a type it
    // does not save (a counter, say); there is nothing to write back.
    enum Kind { kObject, kBadOid, kNoValue } kind = kObject;
    Arcs arcs;
    ObjectValue value;
};

inline constexpr size_t kMaxArcs = 160;

struct ParsedFile {
    Header header;
    std::vector<ParsedLine> lines;  // exactly header.entries lines
};

enum class ParseError { kNone, kHeader, kData };

// Reads a whole file (logical text, CR LF already turned into LF). Every
// object line must have an OID and then either nothing (kNoValue) or a known
// type word and a complete value; a line with more than kMaxArcs arcs is
// kept as kBadOid. On
// failure errorLine gives the line number (0 for the header).
ParseError ParseBackupText(std::string_view text, ParsedFile& out, size_t& errorLine);

}  // namespace zt::bck
