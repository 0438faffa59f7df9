// The hive text format on its own: hand-written files, damaged files, and the
// writer's output read back.
#include "platform/registry/HiveFormat.h"

#include <gtest/gtest.h>

namespace k71q::registry {
namespace {

// Parses hive text with ParseHive and inspects the resulting HiveNode tree, and in one test sends
// that tree through FormatHive and parses it again. Find looks a key up without creating it and
// folds the value name first, because the values map is keyed by folded name and keeps the written
// spelling beside the value. Good text must parse before its tree is examined, while damaged text
// is judged by its error message and by the tree staying empty. The pointer from Find leads into
// the tree, so it lasts only as long as that value does.
const RegistryValue* Find(HiveNode& root, const std::vector<std::string>& path, const std::string& name)
{
    HiveNode* node = FindKey(root, path, false);
    if (!node)
        return nullptr;
    auto it = node->values.find(FoldName(name));
    return it == node->values.end() ? nullptr : &it->second.second;
}

TEST(HiveFormat, ReadsAHandWrittenExport)
{
    // As regedit writes it: CRLF, comments, hex data over continuation lines,
    // escapes, the default value, other hex kinds, a deleted key and value.
    const std::string text =
        "REGEDIT4\r\n"
        "\r\n"
        "; installed by hand\r\n"
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\QKSLOT.QKSlotCtrl.1\\CLSID]\r\n"
        "@=\"{DB41A9CC-7A02-11D0-B8E8-00A024BF5583}\"\r\n"
        "\r\n"
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Ferrowind\\Upgrade]\r\n"
        "\"LogPath\"=\"C:\\\\Logs\\\\\\\"new\\\"\"\r\n"
        "\"Count\"=dword:0000000a\r\n"
        "\"Layout\"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,\\\r\n"
        "  15,16,17,18,19,1a,\\\r\n"
        "  ff\r\n"
        "\"Paths\"=hex(7):61,00,62,00,00\r\n"
        "\"Expand\"=hex(2):25,00\r\n"
        "\"Empty\"=hex:\r\n"
        "\"Gone\"=\"x\"\r\n"
        "\"Gone\"=-\r\n"
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Old]\r\n"
        "[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Old]\r\n";
    HiveNode root;
    std::string error;
    ASSERT_TRUE(ParseHive(text, "HKEY_LOCAL_MACHINE", root, error)) << error;

    const RegistryValue* clsid = Find(root, {"SOFTWARE", "Classes", "QKSLOT.QKSlotCtrl.1", "CLSID"}, "");
    ASSERT_NE(clsid, nullptr);
    EXPECT_EQ(clsid->text, "{DB41A9CC-7A02-11D0-B8E8-00A024BF5583}");

    // The path is lower case although the text spells these keys with capitals, and Find folds
    // only the value name, so FindKey has to match key names without case itself.
    std::vector<std::string> upgrade{"software", "ferrowind", "upgrade"};
    const RegistryValue* logPath = Find(root, upgrade, "logpath");
    ASSERT_NE(logPath, nullptr);
    EXPECT_EQ(logPath->type, 1u);
    // In the file the middle part is three backslashes and a quote: the first two give one
    // backslash, the third escapes the quote. The result is C:\Logs\"new".
    EXPECT_EQ(logPath->text, "C:\\Logs\\\"new\"");
    ASSERT_NE(Find(root, upgrade, "Count"), nullptr);
    EXPECT_EQ(Find(root, upgrade, "Count")->dword, 10u);

    const RegistryValue* layout = Find(root, upgrade, "Layout");
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(layout->type, 3u);
    // The expected data is 0x00 to 0x1a and then 0xff, 28 bytes over three physical lines, so a
    // byte lost or doubled where lines join shows up.
    std::vector<uint8_t> expected;
    for (int i = 0; i <= 0x1a; ++i)
        expected.push_back(static_cast<uint8_t>(i));
    expected.push_back(0xff);
    EXPECT_EQ(layout->bytes, expected);

    // The number in the parentheses becomes the type and the data stays raw bytes; nothing is
    // decoded into text.
    ASSERT_NE(Find(root, upgrade, "Paths"), nullptr);
    EXPECT_EQ(Find(root, upgrade, "Paths")->type, 7u);
    EXPECT_EQ(Find(root, upgrade, "Paths")->bytes, (std::vector<uint8_t>{0x61, 0, 0x62, 0, 0}));
    EXPECT_EQ(Find(root, upgrade, "Expand")->type, 2u);
    EXPECT_TRUE(Find(root, upgrade, "Empty")->bytes.empty());
    // Lines apply in order: the value is set first and the later "=-" line takes it out again.
    EXPECT_EQ(Find(root, upgrade, "Gone"), nullptr);
    EXPECT_EQ(FindKey(root, {"SOFTWARE", "Old"}, false), nullptr);
    // Parents named only in a key line exist as keys.
    EXPECT_NE(FindKey(root, {"SOFTWARE", "Classes"}, false), nullptr);
}

TEST(HiveFormat, WriterOutputReadsBackUnchanged)
{
    HiveNode root;
    std::string error;
    const std::string text =
        "REGEDIT4\n\n"
        "[HKEY_CURRENT_USER\\Software\\Brevanta\\K71q Pelm Terminal\\Pelm Application\\Options]\n"
        "\"IP\"=\"10.0.0.1\"\n"
        "\"Timeout\"=dword:00000004\n"
        "\"Negative\"=dword:ffffffff\n"
        "\"Quote\"=\"a \\\"b\\\" \\\\c\"\n";
    ASSERT_TRUE(ParseHive(text, "HKEY_CURRENT_USER", root, error)) << error;

    HiveNode* options = FindKey(root, {"Software", "Brevanta", "K71q Pelm Terminal", "Pelm Application", "Options"}, false);
    ASSERT_NE(options, nullptr);
    // Texts that cannot stand between quotes on one line, and long binary data.
    RegistryValue multiLine;
    // The values go straight into the map here, so the map key must already be in folded form
    // ("multi") or Find would miss it later.
    multiLine.type = 1;
    multiLine.text = "line one\r\nline two\ttab";
    options->values.emplace("multi", std::make_pair(std::string("Multi"), multiLine));
    RegistryValue big;
    big.type = 3;
    // The cast keeps the product modulo 256, for example 37 * 7 = 259 gives 3. Since 7 and 256
    // share no factor, the first 256 bytes cover every byte value once.
    for (int i = 0; i < 300; ++i)
        big.bytes.push_back(static_cast<uint8_t>(i * 7));
    options->values.emplace("big", std::make_pair(std::string("Big"), big));
    // Passing true creates the missing key. It has neither values nor subkeys, so it survives only
    // if the writer gives it a key line of its own.
    FindKey(root, {"Software", "Empty Key"}, true);

    std::string written = FormatHive(root, "HKEY_CURRENT_USER");
    HiveNode again;
    ASSERT_TRUE(ParseHive(written, "HKEY_CURRENT_USER", again, error)) << error << "\n" << written;
    // Equal text covers the whole tree at once; the single checks below catch a loss that both
    // writes would share.
    EXPECT_EQ(FormatHive(again, "HKEY_CURRENT_USER"), written);

    std::vector<std::string> path{"Software", "Brevanta", "K71q Pelm Terminal", "Pelm Application", "Options"};
    EXPECT_EQ(Find(again, path, "Multi")->text, multiLine.text);
    EXPECT_EQ(Find(again, path, "Big")->bytes, big.bytes);
    EXPECT_EQ(Find(again, path, "Quote")->text, "a \"b\" \\c");
    EXPECT_EQ(Find(again, path, "Negative")->dword, 0xffffffffu);
    EXPECT_NE(FindKey(again, {"Software", "Empty Key"}, false), nullptr);
    // rfind with position 0 can match only at the start, so this tests a prefix.
    EXPECT_EQ(written.rfind("REGEDIT4\n", 0), 0u);
}

TEST(HiveFormat, EmptyTextIsAnEmptyHive)
{
    HiveNode root;
    std::string error;
    EXPECT_TRUE(ParseHive("", "HKEY_CURRENT_USER", root, error));
    // Blank lines alone need no header, whereas a key line without one is refused in the damaged
    // cases below.
    EXPECT_TRUE(ParseHive("\n\r\n  \n", "HKEY_CURRENT_USER", root, error));
    EXPECT_TRUE(root.keys.empty());
}

TEST(HiveFormat, DamagedFilesAreRefusedWithTheLine)
{
    struct Case {
        const char* what;
        std::string text;
        const char* line;
    };
    const std::string head = "REGEDIT4\n[HKEY_CURRENT_USER\\Software]\n";
    const Case cases[] = {
        {"no header", "[HKEY_CURRENT_USER\\Software]\n", "line 1"},
        {"unknown line", head + "Timeout=4\n", "line 3"},
        {"unterminated quote", head + "\"Name\"=\"text\n", "line 3"},
        {"unknown escape", head + "\"Name\"=\"C:\\Temp\"\n", "line 3"},
        {"text after value", head + "\"Name\"=\"a\" b\n", "line 3"},
        {"missing equals", head + "\"Name\" \"a\"\n", "line 3"},
        {"dword too long", head + "\"N\"=dword:123456789\n", "line 3"},
        {"dword not hex", head + "\"N\"=dword:12g4\n", "line 3"},
        {"bad hex byte", head + "\"N\"=hex:01,2x\n", "line 3"},
        {"hex byte too wide", head + "\"N\"=hex:012\n", "line 3"},
        {"empty hex byte", head + "\"N\"=hex:01,,02\n", "line 3"},
        {"continuation at the end", head + "\"N\"=hex:01,\\\n", "line 3"},
        {"bad hex kind", head + "\"N\"=hex(z):01\n", "line 3"},
        {"dword of 3 bytes", head + "\"N\"=hex(4):01,02,03\n", "line 3"},
        {"unknown data", head + "\"N\"=qword:1\n", "line 3"},
        {"value before any key", "REGEDIT4\n\"N\"=\"a\"\n", "line 2"},
        {"key of another hive", "REGEDIT4\n[HKEY_LOCAL_MACHINE\\SOFTWARE]\n", "line 2"},
        {"empty key name", "REGEDIT4\n[HKEY_CURRENT_USER\\a\\\\b]\n", "line 2"},
        {"open bracket", "REGEDIT4\n[HKEY_CURRENT_USER\\a\n", "line 2"},
        {"control character in a name", head + "\"a\x01\"=\"x\"\n", "line 3"},
    };
    for (const auto& c : cases) {
        HiveNode root;
        std::string error;
        EXPECT_FALSE(ParseHive(c.text, "HKEY_CURRENT_USER", root, error)) << c.what;
        EXPECT_NE(error.find(c.line), std::string::npos) << c.what << ": " << error;
        // In many cases the Software key was read before the bad line, so an empty root shows that
        // a failed parse hands out no partial tree.
        EXPECT_TRUE(root.keys.empty()) << c.what;
    }

    HiveNode root;
    std::string error;
    // The length is given because a plain C string would end at the NUL: 8 letters, a line feed,
    // the NUL and a line feed make 11.
    EXPECT_FALSE(ParseHive(std::string("REGEDIT4\n\0\n", 11), "HKEY_CURRENT_USER", root, error));
    // Line feeds alone are accepted when short, so only the size can be the reason for refusal.
    EXPECT_FALSE(ParseHive(std::string(kMaxHiveBytes + 1, '\n'), "HKEY_CURRENT_USER", root, error));
    EXPECT_NE(error.find("too large"), std::string::npos);

    std::string deep = "REGEDIT4\n[HKEY_CURRENT_USER";
    // The <= adds kMaxKeyDepth + 1 names, one more than the limit.
    for (std::size_t i = 0; i <= kMaxKeyDepth; ++i)
        deep += "\\k";
    deep += "]\n";
    EXPECT_FALSE(ParseHive(deep, "HKEY_CURRENT_USER", root, error));
    EXPECT_NE(error.find("deep"), std::string::npos) << error;

    // A small file of many deep keys would write back far larger than the reader accepts.
    std::string wide = "REGEDIT4\n";
    // The inner loop starts at 1 because the k name is already the first level, so each key is
    // exactly at the depth limit and not over it. The differing first names keep the lines from
    // sharing parents, which gives 100 * kMaxKeyDepth keys.
    for (int line = 0; line < 100; ++line) {
        wide += "[HKEY_CURRENT_USER\\k" + std::to_string(line);
        for (std::size_t i = 1; i < kMaxKeyDepth; ++i)
            wide += "\\a";
        wide += "]\n";
    }
    // Keeps the premise true: the text is far below the byte limit, so the size check cannot be
    // what refuses it.
    ASSERT_LT(wide.size(), kMaxHiveBytes / 100);
    EXPECT_FALSE(ParseHive(wide, "HKEY_CURRENT_USER", root, error));
    EXPECT_NE(error.find("too many keys"), std::string::npos) << error;
}

}  // namespace
}  // namespace k71q::registry
