/*
 * Pins the text form of a backup: a header line with entry count, MIB version and cards, then one
 * line per object with its OID and, for saved types, a type word and value. Formatting produces
 * logical text with LF line ends; ToWindowsText and FromWindowsText convert to and from the CR LF
 * disk form, which has to be undone before ParseBackupText runs. The parser fills a ParsedFile and
 * reports an error kind with the number of the entry at fault.
 */
#include <gtest/gtest.h>

#include "backup/BackupFile.h"

namespace {

using namespace zt::bck;

const Arcs kOid {1, 3, 6, 1, 4, 1, 1713, 1, 1, 1, 2, 1, 1, 3, 0};

TEST(BackupFileFormat, ObjectLinesByType) {
    struct Case {
        // The tag decides which member is used: an integer's -42 sits in the number, while address
        // bytes 7f 00 00 fe print as unsigned octets, 127.0.0.254.
        ObjectValue value;
        std::string_view expected;
    } cases[] = {
        {{kTagInteger, -42, {}}, ".1.3.6.1.4.1.1713.1.1.1.2.1.1.3.0 int -42"},
        {{kTagOctets, 0, "ab c"}, ".1.3.6.1.4.1.1713.1.1.1.2.1.1.3.0 str 4 ab c"},
        {{kTagOctets, 0, ""}, ".1.3.6.1.4.1.1713.1.1.1.2.1.1.3.0 str 0 "},
        {{kTagIpAddress, 0, std::string("\x7f\x00\x00\xfe", 4)}, ".1.3.6.1.4.1.1713.1.1.1.2.1.1.3.0 address 127.0.0.254"},
        {{kTagGauge, 4294967295LL, {}}, ".1.3.6.1.4.1.1713.1.1.1.2.1.1.3.0 gauge 4294967295"},
        {{0x41, 7, {}}, ".1.3.6.1.4.1.1713.1.1.1.2.1.1.3.0"},  // Counter: the OID alone
    };
    for (const Case& c : cases) EXPECT_EQ(FormatObjectLine(kOid, c.value), c.expected);
}

// Whatever the writer writes reads back, the OID alone of an unsaved type
// included (counted like any other line).
TEST(BackupFileFormat, EveryWrittenLineReadsBack) {
    const ObjectValue values[] = {
        {kTagInteger, -7, {}}, {0x41, 12, {}}, {kTagGauge, 9, {}}, {0x43, 100, {}}, {kTagOctets, 0, "x y"}, {0x41, 0, {}},
    };
    // The count must match the lines appended below: six, the three value-less ones included.
    std::string logical = FormatHeader(6, 600, 2) + "\n";
    for (const ObjectValue& v : values) logical += FormatObjectLine(kOid, v) + "\n";
    ParsedFile file;
    size_t errorLine = 0;
    ASSERT_EQ(ParseBackupText(FromWindowsText(ToWindowsText(logical)), file, errorLine), ParseError::kNone)
        << "line " << errorLine;
    ASSERT_EQ(file.lines.size(), 6u);
    const ParsedLine::Kind kinds[] = {ParsedLine::kObject,  ParsedLine::kNoValue, ParsedLine::kObject,
                                      ParsedLine::kNoValue, ParsedLine::kObject,  ParsedLine::kNoValue};
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(file.lines[i].kind, kinds[i]) << i;
        EXPECT_EQ(file.lines[i].arcs, kOid) << i;
    }
    EXPECT_EQ(file.lines[2].value.number, 9);
    EXPECT_EQ(file.lines[4].value.bytes, "x y");
    // An over-long OID alone stays a bad OID, not a value-less object.
    std::string arcs170;
    for (int i = 0; i < 170; ++i) arcs170 += ".1";
    // The same ParsedFile is filled again, so the parse has to drop the six earlier lines:
    // lines[0] was an object and must now be the bad OID.
    ASSERT_EQ(ParseBackupText("1 600 1\n" + arcs170 + "\n", file, errorLine), ParseError::kNone);
    EXPECT_EQ(file.lines[0].kind, ParsedLine::kBadOid);
}

TEST(BackupFileFormat, HeaderOverwritesPlaceholderStart) {
    EXPECT_EQ(kPlaceholder.size(), 42u);
    std::string line(kPlaceholder);
    const std::string h = FormatHeader(1234, 500, 17);
    // Eleven characters replace eleven, so the line keeps its length of 42 and five of the sixteen
    // $ signs stay behind the 17. The parser must end the number at the first of them.
    line.replace(0, h.size(), h);
    EXPECT_EQ(line, "1234 500 17$$$$$ number of entries in file");
    auto parsed = ParseHeader(line);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->entries, 1234);
    EXPECT_EQ(parsed->mibVersion, 500);
    EXPECT_EQ(parsed->cards, 17);
    // A card count of -1 is accepted, whereas an entry count or MIB version of zero is refused
    // below.
    EXPECT_EQ(ParseHeader("3 600 -1")->cards, -1);
    for (const char* bad : {"$$$$$$$$$$$$$$$$ number of entries in file", "0 500 3", "12 0 3", "12", "", "-4 500 1"})
        EXPECT_FALSE(ParseHeader(bad)) << bad;
}

// Values with LF, CR LF and a lone CR: the length counts the logical bytes,
// the disk form has CR LF for every LF, and reading gives the bytes back.
TEST(BackupFileFormat, LineBreaksInsideStringsRoundTrip) {
    const std::string values[] = {"one\ntwo", "a\r\nb", "lone\rcr", "end\r", "\n", "x\n\n\ny"};
    std::string logical = FormatHeader(6, 600, 2) + "\n";
    for (const std::string& v : values) logical += FormatObjectLine(kOid, {kTagOctets, 0, v}) + "\n";
    const std::string disk = ToWindowsText(logical);
    // The stated 7 counts the LF as one byte, though the value takes 8 bytes on disk.
    EXPECT_NE(disk.find("str 7 one\r\ntwo\r\n"), std::string::npos);
    // The value's own CR stays and its LF gains another, giving CR CR LF. Reading back may remove
    // just one CR per LF, or the stated 4 bytes would not be there.
    EXPECT_NE(disk.find("str 4 a\r\r\nb\r\n"), std::string::npos);
    // Every LF on disk follows a CR.
    for (size_t i = 0; i < disk.size(); ++i) {
        if (disk[i] == '\n') {
            ASSERT_TRUE(i > 0 && disk[i - 1] == '\r');
        }
    }

    ParsedFile file;
    size_t errorLine = 99;
    ASSERT_EQ(ParseBackupText(FromWindowsText(disk), file, errorLine), ParseError::kNone);
    ASSERT_EQ(file.lines.size(), 6u);
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(file.lines[i].value.type, kTagOctets);
        EXPECT_EQ(file.lines[i].value.bytes, values[i]) << i;
        EXPECT_EQ(file.lines[i].arcs, kOid);
        // Numbers count entries from 1, not text lines: the first value spans two text lines, yet
        // the entry after it is number 2.
        EXPECT_EQ(file.lines[i].lineNumber, i + 1);
    }
}

TEST(BackupFileFormat, HandWrittenWindowsFileReads) {
    // Covers what the formatter's own output does not: leftover $ signs in the header and two
    // blanks after the address, which must be ignored.
    const std::string disk =
        "4 500 12$$$$$$$ number of entries in file\r\n"
        ".1.3.6.1.4.1.1713.1.1.1.1.12.0 str 19 FLASH_FS:config.dat\r\n"
        ".1.3.6.1.4.1.1713.1.1.1.1.2.0 address 10.1.2.3  \r\n"
        ".1.3.6.1.4.1.1713.1.1.1.10.1.1.2.1 int 1\r\n"
        ".1.3.6.1.4.1.1713.1.1.1.3.1.1.6.0.9 gauge 3000000000\r\n";
    ParsedFile file;
    size_t errorLine = 0;
    ASSERT_EQ(ParseBackupText(FromWindowsText(disk), file, errorLine), ParseError::kNone);
    EXPECT_EQ(file.header.mibVersion, 500);
    EXPECT_EQ(file.lines[0].value.bytes, "FLASH_FS:config.dat");
    EXPECT_EQ(file.lines[1].value.bytes, std::string("\x0a\x01\x02\x03", 4));
    EXPECT_EQ(file.lines[2].value.number, 1);
    EXPECT_EQ(file.lines[3].value.type, kTagGauge);
    // Above 2147483647, so a gauge must not pass through a signed 32-bit integer.
    EXPECT_EQ(file.lines[3].value.number, 3000000000LL);
}

TEST(BackupFileFormat, LongLinesAndOidLimits) {
    const std::string big(5000, 'z');
    std::string arcs170;
    for (int i = 0; i < 170; ++i) arcs170 += ".1";
    const std::string text = "2 600 1\n" + FormatObjectLine(kOid, {kTagOctets, 0, big}) + "\n" + arcs170 +
                             " int 5\n";
    ParsedFile file;
    size_t errorLine = 0;
    // An over-long OID marks its own line as bad, even with a valid value behind it, but the parse
    // as a whole still succeeds.
    ASSERT_EQ(ParseBackupText(text, file, errorLine), ParseError::kNone);
    EXPECT_EQ(file.lines[0].value.bytes, big);
    EXPECT_EQ(file.lines[1].kind, ParsedLine::kBadOid);
}

TEST(BackupFileFormat, BrokenFilesRefusedWithTheirLine) {
    // Two entries are promised and "good" supplies one, so a text that starts with both must fail
    // at entry 2, whether that entry is absent or malformed.
    const std::string header = "2 600 1\n";
    const std::string good = ".1.3.6.1.4.1.1713.1.1.1.1.2.0 int 1\n";
    struct Case {
        std::string text;
        ParseError error;
        // 0 stands for the header. A blank line counts as an entry, so one straight after the
        // header fails as number 1.
        size_t line;
    } cases[] = {
        {"$$$$$$$$$$$$$$$$ number of entries in file\n" + good, ParseError::kHeader, 0},
        {"", ParseError::kHeader, 0},
        {header + good, ParseError::kData, 2},                                       // truncated
        {header + good + ".1.3.6.1 counter 5\n", ParseError::kData, 2},              // unknown type word
        {header + good + ".1.3.6.1 str -1 x\n", ParseError::kData, 2},               // negative length
        {header + good + ".1.3.6.1 str 9 short\n", ParseError::kData, 2},            // value past the end
        {header + good + ".1.3.6.1 str 2 abc\n", ParseError::kData, 2},              // more than stated
        {header + good + "garbage without oid\n", ParseError::kData, 2},             // no OID at all
        {header + good + " int 5\n", ParseError::kData, 2},
        {header + "\n" + good, ParseError::kData, 1},
        {header + good + ".1.3.6.1 int 12x\n", ParseError::kData, 2},
        {header + good + ".1.3.6.1 int 99999999999\n", ParseError::kData, 2},
        {header + good + ".1.3.6.1 gauge -1\n", ParseError::kData, 2},
        {header + good + ".1.3.6.1 address 1.2.3\n", ParseError::kData, 2},
        {header + good + ".1.3.6.1 address 1.2.3.256\n", ParseError::kData, 2},
        {header + good + ".1.3.6.1 integer 5\n", ParseError::kData, 2},
    };
    for (const Case& c : cases) {
        ParsedFile file;
        // 77 is never an expected result, so a parser that leaves the variable untouched is
        // noticed, also where 0 is expected.
        size_t errorLine = 77;
        EXPECT_EQ(ParseBackupText(c.text, file, errorLine), c.error) << c.text;
        EXPECT_EQ(errorLine, c.line) << c.text;
    }
}

}  // namespace
