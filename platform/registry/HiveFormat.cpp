/*
 * Turns registry-export text into a tree of keys and values, and such a tree back into text.
 * ParseHive takes lines from LineReader and remembers the key opened by the latest bracketed line,
 * to which the value lines after it belong; any error leaves an empty tree and a message.
 * FormatHive walks the tree recursively and writes keys with their full paths, in forms that the
 * parser accepts. Both directions rely on maps indexed by FoldName, while the first spelling of a
 * name is kept beside the folded one for output.
 */
#include "platform/registry/HiveFormat.h"

#include <charconv>
#include <cstdio>

namespace k71q::registry {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimLeft(std::string_view s)
{
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    return s;
}

std::string_view TrimRight(std::string_view s)
{
    while (!s.empty() && (IsBlank(s.back()) || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

std::string_view Trim(std::string_view s) { return TrimRight(TrimLeft(s)); }

// The parameter is unsigned so that bytes from 0x80 up, such as those of UTF-8 text, do not turn
// negative and count as control characters.
bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Folding both sides makes "DWORD:1" match the prefix "dword:". The size test comes first, so a
// shorter text never matches.
bool StartsWithNoCase(std::string_view s, std::string_view prefix)
{
    return s.size() >= prefix.size() && FoldName(s.substr(0, prefix.size())) == FoldName(prefix);
}

// The file's lines, '\r' stripped, numbered from 1.
class LineReader {
public:
    // Only a view is kept, so the text must outlive the reader and the lines it hands out.
    explicit LineReader(std::string_view text) : m_text(text) {}
    // A final newline does not produce an extra empty line: "a\n\nb\n" gives "a", "" and "b".
    bool Next(std::string_view& line)
    {
        if (m_pos >= m_text.size())
            return false;
        std::size_t end = m_text.find('\n', m_pos);
        if (end == std::string_view::npos)
            end = m_text.size();
        line = m_text.substr(m_pos, end - m_pos);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // Without a last newline this lands one past the size, which the test at the top also
        // takes as the end.
        m_pos = end + 1;
        ++m_number;
        return true;
    }
    std::size_t Number() const { return m_number; }

private:
    std::string_view m_text;
    std::size_t m_pos = 0;
    // Counts lines as they are handed out, hex continuation lines included, so it is the number of
    // the line read last.
    std::size_t m_number = 0;
};

// A quoted name or string with the export format's two escapes, \\ and \".
bool ParseQuoted(std::string_view s, std::size_t& i, std::string& out, std::string& why)
{
    // The caller has already seen the quote at s[i]. On success i stops just past the closing
    // quote, so the caller can go on with the rest of the line.
    ++i;  // opening quote
    while (i < s.size()) {
        char c = s[i];
        if (c == '"') {
            ++i;
            return true;
        }
        if (c == '\\') {
            // A backslash at the end of the text, or before any other character, is refused rather
            // than taken literally, so "C:\temp" with a single backslash is an error.
            if (i + 1 >= s.size() || (s[i + 1] != '\\' && s[i + 1] != '"')) {
                why = "unknown escape in a quoted text";
                return false;
            }
            out += s[i + 1];
            i += 2;
            continue;
        }
        out += c;
        ++i;
    }
    why = "missing closing quote";
    return false;
}

// Reads bytes of one or two hex digits separated by commas: "1,ff," gives 0x01 and 0xFF. An empty
// list is valid and gives no bytes. On failure, bytes may already hold the items before the bad
// one.
bool ParseHexList(std::string_view list, std::vector<uint8_t>& bytes, std::string& why)
{
    list = Trim(list);
    if (list.empty())
        return true;
    std::size_t pos = 0;
    while (true) {
        std::size_t comma = list.find(',', pos);
        bool last = comma == std::string_view::npos;
        std::string_view item = Trim(list.substr(pos, last ? std::string_view::npos : comma - pos));
        // Only the piece after the last comma may be empty, so "1,,2" and a lone "," both fail.
        if (item.empty()) {
            if (last && pos > 0)
                return true;  // a trailing comma
            why = "empty byte in hex data";
            return false;
        }
        if (item.size() > 2 || HexDigit(item[0]) < 0 || (item.size() == 2 && HexDigit(item[1]) < 0)) {
            why = "bad byte in hex data";
            return false;
        }
        int v = HexDigit(item[0]);
        if (item.size() == 2)
            v = v * 16 + HexDigit(item[1]);
        bytes.push_back(static_cast<uint8_t>(v));
        if (last)
            return true;
        pos = comma + 1;
    }
}

// The limit of eight digits keeps the result within 32 bits, so the shifting below cannot
// overflow. The output is untouched on failure.
bool ParseHexNumber(std::string_view digits, uint32_t& out)
{
    if (digits.empty() || digits.size() > 8)
        return false;
    uint32_t v = 0;
    for (char c : digits) {
        int d = HexDigit(c);
        if (d < 0)
            return false;
        v = v * 16 + static_cast<uint32_t>(d);
    }
    out = v;
    return true;
}

// What a key's line adds to its path when written: brackets, root name, blank line.
constexpr std::size_t kKeyLineOverhead = 24;

// created, when given, grows by the written size of each key made on the way.
HiveNode* DescendKeys(HiveNode& root, const std::vector<std::string>& parts, bool create,
                      std::size_t* created = nullptr)
{
    HiveNode* node = &root;
    std::size_t pathLength = 0;
    for (const auto& part : parts) {
        // The extra one is for the separator. Creating both keys of a\bb counts 2 + 24 for the
        // first and 5 + 24 for the second, 55 in all, since a child's line repeats its parent's
        // path.
        pathLength += part.size() + 1;
        auto folded = FoldName(part);
        auto it = node->keys.find(folded);
        if (it == node->keys.end()) {
            if (!create)
                return nullptr;
            // Nodes are held by pointer, so a HiveNode* stays valid while other keys are added to
            // the same map.
            auto child = std::make_unique<HiveNode>();
            // Set only on creation, so a later path that differs in case finds this node and
            // leaves its spelling alone.
            child->name = part;
            it = node->keys.emplace(folded, std::move(child)).first;
            if (created)
                *created += pathLength + kKeyLineOverhead;
        }
        node = it->second.get();
    }
    return node;
}

std::string_view ShortRootName(std::string_view root)
{
    if (root == "HKEY_CURRENT_USER")
        return "HKCU";
    if (root == "HKEY_LOCAL_MACHINE")
        return "HKLM";
    return root;
}

// The key path of a section header below the hive's root.
bool ParseSectionPath(std::string_view inner, std::string_view rootName, std::vector<std::string>& parts,
                      std::string& why)
{
    // A header may start with the hive's full root name, its short form, or neither; without one,
    // the path is taken as lying below the root. In the current-user hive,
    // [HKEY_CURRENT_USER\Soft\App] and [hkcu\Soft\App] both give the parts Soft and App.
    parts.clear();
    std::size_t pos = 0;
    bool first = true;
    while (true) {
        std::size_t sep = inner.find('\\', pos);
        std::string_view part = inner.substr(pos, sep == std::string_view::npos ? std::string_view::npos : sep - pos);
        if (part.empty()) {
            why = "empty key name in a key path";
            return false;
        }
        if (first) {
            first = false;
            std::string folded = FoldName(part);
            if (folded == FoldName(rootName) || folded == FoldName(ShortRootName(rootName))) {
                // The header names the root itself: parts stays empty, which DescendKeys resolves
                // to the root node.
                if (sep == std::string_view::npos)
                    return true;
                pos = sep + 1;
                continue;
            }
            // This applies to the first component alone, so a key deeper down may have a name that
            // begins this way.
            if (StartsWithNoCase(part, "HKEY_")) {
                why = "key belongs to another hive";
                return false;
            }
        }
        if (!IsValidKeyName(part)) {
            why = "invalid key name";
            return false;
        }
        parts.emplace_back(part);
        if (parts.size() > kMaxKeyDepth) {
            why = "key path too deep";
            return false;
        }
        if (sep == std::string_view::npos)
            return true;
        pos = sep + 1;
    }
}

// The inverse of ParseQuoted: only the backslash and the quote are escaped, the two characters
// that function accepts after a backslash.
void AppendQuoted(std::string& out, std::string_view s)
{
    out += '"';
    for (char c : s) {
        if (c == '\\' || c == '"')
            out += '\\';
        out += c;
    }
    out += '"';
}

void AppendHex(std::string& out, std::string_view prefix, const uint8_t* data, std::size_t size)
{
    static const char digits[] = "0123456789abcdef";
    out += prefix;
    for (std::size_t i = 0; i < size; ++i) {
        out += digits[data[i] >> 4];
        out += digits[data[i] & 15];
        // No comma follows the last byte, and a break comes after every 25th byte only if more
        // follow: 25 bytes stay on one line and 26 take two. The backslash at the line's end is
        // what makes ParseHive join the next line on.
        if (i + 1 < size) {
            out += ',';
            if ((i + 1) % 25 == 0)
                out += "\\\n  ";
        }
    }
}

// The value's type decides which field holds its data: text for strings, dword for numbers, and
// bytes for binary and all remaining types. An empty name is the key's default value, written as
// @.
void AppendValue(std::string& out, const std::string& name, const RegistryValue& value)
{
    if (name.empty())
        out += '@';
    else
        AppendQuoted(out, name);
    out += '=';
    if (value.type == static_cast<uint32_t>(ValueType::String)) {
        bool plain = true;
        for (unsigned char c : value.text)
            plain = plain && !IsControl(c);
        if (plain) {
            AppendQuoted(out, value.text);
        } else {
            // Line breaks and other control characters cannot stand in a quoted text.
            std::string bytes = value.text;
            // ParseHive drops one trailing null from a string given as hex, so one is added here
            // to keep the text unchanged. "a" followed by a line feed is written as
            // hex(1):61,0a,00.
            bytes += '\0';
            AppendHex(out, "hex(1):", reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        }
    } else if (value.type == static_cast<uint32_t>(ValueType::Dword)) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "dword:%08x", static_cast<unsigned>(value.dword));
        out += buf;
    } else if (value.type == static_cast<uint32_t>(ValueType::Binary)) {
        AppendHex(out, "hex:", value.bytes.data(), value.bytes.size());
    } else {
        char prefix[24];
        // The type is written in hex, as ParseHexNumber reads it back: type 11 becomes hex(b):.
        // The longest prefix, with eight digits, takes 15 bytes including the terminator.
        std::snprintf(prefix, sizeof prefix, "hex(%x):", static_cast<unsigned>(value.type));
        AppendHex(out, prefix, value.bytes.data(), value.bytes.size());
    }
    out += '\n';
}

void AppendKey(std::string& out, const HiveNode& node, const std::string& path, bool isRoot)
{
    // The root's line is left out when it has no values, but any other key is written even if
    // empty, since otherwise it would be lost on reading back.
    if (!isRoot || !node.values.empty()) {
        out += '[';
        out += path;
        out += "]\n";
        for (const auto& [folded, entry] : node.values)
            AppendValue(out, entry.first, entry.second);
        out += '\n';
    }
    // The path is built from the stored spelling, while the order follows the folded names, so
    // equal trees come out in the same order whatever the order of insertion. The recursion goes
    // as deep as the tree.
    for (const auto& [folded, child] : node.keys)
        AppendKey(out, *child, path + '\\' + child->name, false);
}

}  // namespace

// Returns null if a key is missing and create is false; empty parts give the root itself. Names
// are not checked here, so parts used for creating should come from SplitKeyPath or have passed
// IsValidKeyName.
HiveNode* FindKey(HiveNode& root, const std::vector<std::string>& parts, bool create)
{
    return DescendKeys(root, parts, create);
}

// Only the ASCII letters A to Z are folded, independent of the locale. Other bytes stay as they
// are, so accented letters that differ in case make different names.
std::string FoldName(std::string_view name)
{
    std::string folded(name);
    for (char& c : folded) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return folded;
}

std::string_view RootName(Hive hive)
{
    return hive == Hive::CurrentUser ? "HKEY_CURRENT_USER" : "HKEY_LOCAL_MACHINE";
}

// The backslash is refused because it separates path components, and control characters because a
// line break would split the key's line. A ']' is allowed, since ParseHive strips only the one
// that ends the line.
bool IsValidKeyName(std::string_view name)
{
    if (name.empty() || name.size() > kMaxKeyNameLength)
        return false;
    for (unsigned char c : name) {
        if (IsControl(c) || c == '\\')
            return false;
    }
    return true;
}

// Unlike a key name, this may be empty, which means the default value, and may hold backslashes,
// which are escaped on output.
bool IsValidValueName(std::string_view name)
{
    if (name.size() > kMaxValueNameLength)
        return false;
    for (unsigned char c : name) {
        if (IsControl(c))
            return false;
    }
    return true;
}

bool SplitKeyPath(std::string_view path, std::vector<std::string>& parts)
{
    parts.clear();
    std::size_t pos = 0;
    while (pos <= path.size()) {
        std::size_t sep = path.find('\\', pos);
        std::string_view part = path.substr(pos, sep == std::string_view::npos ? std::string_view::npos : sep - pos);
        if (!part.empty()) {
            if (!IsValidKeyName(part) || parts.size() >= kMaxKeyDepth)
                return false;
            parts.emplace_back(part);
        }
        if (sep == std::string_view::npos)
            break;
        pos = sep + 1;
    }
    return true;
}

bool ParseHive(std::string_view text, std::string_view rootName, HiveNode& root, std::string& error)
{
    root = HiveNode{};
    // Clears the tree as well as setting the message, so a caller never sees a half-read hive. The
    // pointer to the current key dangles after this, so the parse must return at once.
    auto fail = [&](std::size_t line, const std::string& why) {
        error = "line " + std::to_string(line) + ": " + why;
        root = HiveNode{};
        return false;
    };
    if (text.size() > kMaxHiveBytes) {
        error = "file too large";
        return false;
    }
    if (text.find('\0') != std::string_view::npos) {
        error = "binary data in a text hive";
        return false;
    }
    // A UTF-8 byte order mark would otherwise stand before the header and make the comparison with
    // it fail.
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);

    LineReader lines(text);
    std::string_view line;
    bool header = false;
    // Points into the tree owned by root. It is null before the first key line and after a
    // deletion, and inDeletedKey tells those two cases apart.
    HiveNode* current = nullptr;
    bool inDeletedKey = false;
    std::vector<std::string> parts;
    // Deleting a key does not lower this sum, so a key that is deleted and created again counts
    // twice.
    std::size_t keyBytes = 0;
    while (lines.Next(line)) {
        std::string_view t = Trim(line);
        if (t.empty())
            continue;
        // The header must be the first line that is not blank; even a comment before it is an
        // error. A text of blank lines alone never gets here and gives an empty hive.
        if (!header) {
            if (t != "REGEDIT4" && t != "Windows Registry Editor Version 5.00")
                return fail(lines.Number(), "missing REGEDIT4 header");
            header = true;
            continue;
        }
        if (t.front() == ';')
            continue;
        if (t.front() == '[') {
            // This also catches a lone "[", so the text has at least two characters when both
            // brackets are cut off below.
            if (t.back() != ']')
                return fail(lines.Number(), "key line without closing bracket");
            std::string_view inner = t.substr(1, t.size() - 2);
            bool remove = !inner.empty() && inner.front() == '-';
            if (remove)
                inner.remove_prefix(1);
            std::string why;
            if (!ParseSectionPath(inner, rootName, parts, why))
                return fail(lines.Number(), why);
            if (remove) {
                if (parts.empty())
                    return fail(lines.Number(), "cannot delete the root key");
                std::string last = FoldName(parts.back());
                parts.pop_back();
                // The parent is looked up without creating it, so deleting a key that does not
                // exist changes nothing.
                if (HiveNode* parent = DescendKeys(root, parts, false))
                    parent->keys.erase(last);
                // The key just erased may be the current one or one above it, so the old pointer
                // must not be used again.
                current = nullptr;
                inDeletedKey = true;
            } else {
                current = DescendKeys(root, parts, true, &keyBytes);
                // Every key is written with its full path, so many deep keys
                // would make a hive that cannot be written back.
                if (keyBytes > kMaxHiveBytes)
                    return fail(lines.Number(), "too many keys");
                inDeletedKey = false;
            }
            continue;
        }
        if (t.front() != '"' && t.front() != '@')
            return fail(lines.Number(), "unrecognised line");
        if (!current) {
            if (inDeletedKey)
                continue;  // values of a deleted key are ignored, as on import
            return fail(lines.Number(), "value outside any key");
        }
        // Kept because continuation lines move the reader on, and errors in a value should name
        // the line it starts on.
        std::size_t startLine = lines.Number();
        std::string name;
        std::size_t i = 0;
        std::string why;
        if (t.front() == '@') {
            // The name stays empty, which marks the default value.
            i = 1;
        } else if (!ParseQuoted(t, i, name, why)) {
            return fail(startLine, why);
        }
        if (!IsValidValueName(name))
            return fail(startLine, "invalid value name");
        while (i < t.size() && IsBlank(t[i]))
            ++i;
        if (i >= t.size() || t[i] != '=')
            return fail(startLine, "missing '=' after the value name");
        ++i;
        std::string_view data = TrimLeft(t.substr(i));
        std::string folded = FoldName(name);
        RegistryValue value;
        if (!data.empty() && data.front() == '"') {
            std::size_t j = 0;
            std::string textValue;
            if (!ParseQuoted(data, j, textValue, why))
                return fail(startLine, why);
            if (!Trim(data.substr(j)).empty())
                return fail(startLine, "text after a quoted value");
            value.type = static_cast<uint32_t>(ValueType::String);
            value.text = std::move(textValue);
        } else if (data == "-") {
            // A lone minus sign removes a value set earlier in the text; if there is none, nothing
            // happens.
            current->values.erase(folded);
            continue;
        } else if (StartsWithNoCase(data, "dword:")) {
            uint32_t v = 0;
            if (!ParseHexNumber(Trim(data.substr(6)), v))
                return fail(startLine, "bad dword value");
            value.type = static_cast<uint32_t>(ValueType::Dword);
            value.dword = v;
        } else if (StartsWithNoCase(data, "hex")) {
            std::string_view rest = data.substr(3);
            // Plain "hex:" means binary; a number in parentheses, itself in hex, replaces this
            // type.
            uint32_t type = static_cast<uint32_t>(ValueType::Binary);
            if (!rest.empty() && rest.front() == '(') {
                std::size_t close = rest.find(')');
                if (close == std::string_view::npos || !ParseHexNumber(rest.substr(1, close - 1), type))
                    return fail(startLine, "bad hex value type");
                rest.remove_prefix(close + 1);
            }
            if (rest.empty() || rest.front() != ':')
                return fail(startLine, "missing ':' after hex");
            rest.remove_prefix(1);
            // Gather continuation lines: a line ending in '\' goes on in the next one.
            std::string list;
            std::string_view chunk = TrimRight(rest);
            // The backslash is removed and the next line is appended without its indentation, so
            // "01,02,\" followed by "  03" becomes "01,02,03".
            while (!chunk.empty() && chunk.back() == '\\') {
                chunk.remove_suffix(1);
                list += chunk;
                std::string_view next;
                if (!lines.Next(next))
                    return fail(lines.Number(), "hex data ends in a continuation");
                chunk = Trim(next);
            }
            list += chunk;
            std::vector<uint8_t> bytes;
            if (!ParseHexList(list, bytes, why))
                return fail(startLine, why);
            value.type = type;
            // Strings and dwords given as hex go into the same fields as their plain forms, so
            // both spellings of a value give the same result. Only one trailing null is removed
            // from a string.
            if (type == static_cast<uint32_t>(ValueType::String)) {
                value.text.assign(bytes.begin(), bytes.end());
                if (!value.text.empty() && value.text.back() == '\0')
                    value.text.pop_back();
            } else if (type == static_cast<uint32_t>(ValueType::Dword)) {
                if (bytes.size() != 4)
                    return fail(startLine, "a dword value needs 4 bytes");
                // The bytes are little-endian: 10,27,00,00 gives 0x00002710, which is 10000.
                value.dword = static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
                              static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
            } else {
                value.bytes = std::move(bytes);
            }
        } else {
            return fail(startLine, "unknown value data");
        }
        // A repeated name replaces the data but keeps the spelling seen first, as with keys.
        auto it = current->values.find(folded);
        if (it == current->values.end())
            current->values.emplace(folded, std::make_pair(std::move(name), std::move(value)));
        else
            it->second.second = std::move(value);
    }
    error.clear();
    return true;
}

// The top-level path is rootName; the name stored in the root node is not used.
std::string FormatHive(const HiveNode& root, std::string_view rootName)
{
    std::string out = "REGEDIT4\n\n";
    AppendKey(out, root, std::string(rootName), true);
    return out;
}

}  // namespace k71q::registry
