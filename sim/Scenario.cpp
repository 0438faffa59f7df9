/*
 * Loads scenario text into a Scenario. A plain line stores one variable, and a line starting with
 * a percent sign runs a directive, which may write or remove whole groups of rows. Run cuts the
 * text into lines, Tokenize cuts a line into words, and Line passes them to Variable or Directive.
 * An %include starts another Parser on the same Scenario, so lines take effect strictly in reading
 * order. Errors leave as ScenarioError with name and line number, and rows written before the
 * error stay in the Scenario.
 */
#include "sim/Scenario.h"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "node/NodeTypes.h"
#include "sim/PortRows.h"

namespace k71q::sim {

namespace {

// The top file has depth 0 and an %include at depth 8 is refused, so a file that includes itself
// ends in an error instead of endless recursion.
constexpr int kMaxIncludeDepth = 8;
// The message in Run spells this limit out as 65536, so change both together.
constexpr std::size_t kMaxLineLength = 64 * 1024;
// 64 MiB for one file; an included file is measured on its own.
constexpr std::uintmax_t kMaxFileSize = 64 * 1024 * 1024;

// ports is the number of ports %card writes rows for, unless the slot's category allows none.
struct CardTypeInfo {
    int code;
    const char* name;
    int ports;
};

// Names and port counts of the card types the node knows.
constexpr CardTypeInfo kCardTypes[] = {
    {1, "unknown", 0}, {3, "MCP", 0},    {4, "NMP", 0},    {5, "DS3T", 1},   {6, "OC3T", 1},   {7, "OC12", 0},
    {8, "MLA", 1},     {9, "RMLA", 0},   {13, "LSM", 1},   {14, "RLSM", 0},  {15, "CAP2", 2},  {16, "CAP4", 4},
    {17, "DMT2", 2},   {18, "DMT4", 4},  {19, "SDSL", 8},  {20, "LSM2", 1},  {21, "MLA2", 1},  {22, "eMCS", 0},
    {23, "eLCS", 0},   {24, "LSMT3", 1}, {25, "MLAT3", 1}, {26, "IDSL", 8},  {27, "OC3L", 1},  {28, "DS3L", 1},
    {29, "E3L", 1},    {30, "DS3T2", 1}, {31, "OC3T2", 1}, {32, "DMT4F", 4}, {36, "MLAE3", 1}, {37, "LSME3", 1},
    {38, "MLAT1", 5},  {39, "LSMT1", 5}, {40, "MLAE1", 5}, {41, "LSME1", 5},
};

// Must equal the constant of the same name in sim/PortRows.cpp, or card rows and port rows would
// land in different branches.
const Oid kE1 = {1, 3, 6, 1, 4, 1, 1713, 1, 1, 1};

Oid Under(std::initializer_list<std::uint32_t> arcs)
{
    Oid oid = kE1;
    oid.insert(oid.end(), arcs);
    return oid;
}

// Stricter than the number reader in sim/MibStore.cpp, as a leading plus sign is refused too.
// Empty text, trailing characters and numbers too large for T give false.
template <typename T>
bool ParseNumber(std::string_view text, T& out)
{
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return !text.empty() && ec == std::errc() && end == text.data() + text.size();
}

// Card categories by position, as the node lays out its shelves.
enum class Category { Line, Lsm, Nmp, Mcp, Mla, Trunk };

// One Parser reads one text. The Scenario is shared with the parsers of included files, while
// name, directory, depth and line count belong to each parser. Only a reference is kept, so the
// Scenario must outlive the Parser.
class Parser {
public:
    Parser(Scenario& scenario, std::string name, std::string baseDir, int depth)
        : m_scenario(scenario), m_name(std::move(name)), m_baseDir(std::move(baseDir)), m_depth(depth)
    {
    }

    // Counts lines from 1 for the messages of Fail. m_line is not set back, so a Parser is good
    // for one Run. Text ending in a newline yields one more, empty line, which Line ignores.
    void Run(std::string_view text)
    {
        std::size_t pos = 0;
        while (pos <= text.size()) {
            ++m_line;
            std::size_t end = text.find('\n', pos);
            std::string_view line = text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
            // Accepts Windows line ends; LoadFile reads in binary mode, so the carriage return is
            // still there.
            if (!line.empty() && line.back() == '\r')
                line.remove_suffix(1);
            if (line.size() > kMaxLineLength)
                Fail("line longer than 65536 characters");
            Line(line);
            if (end == std::string_view::npos)
                break;
            pos = end + 1;
        }
    }

private:
    // Because it never returns, callers can use a parsed result right after the check, and
    // ParseAccess and ShelfNumber can end on it without a return value.
    [[noreturn]] void Fail(const std::string& why) const
    {
        throw ScenarioError(m_name + ":" + std::to_string(m_line) + ": " + why);
    }

    void Line(std::string_view line)
    {
        std::vector<Token> t;
        std::string error;
        if (!Tokenize(line, t, error))
            Fail(error);
        if (t.empty())
            return;
        // A quoted first word is not taken as a directive, even if it begins with a percent sign.
        if (!t[0].quoted && !t[0].text.empty() && t[0].text[0] == '%')
            Directive(t);
        else
            Variable(t);
    }

    // A value with spaces has to be quoted, or it splits into extra words and fails the count.
    // Without a fourth word the variable is read-write. An OID stored earlier is replaced, access
    // included.
    void Variable(const std::vector<Token>& t)
    {
        if (t.size() < 3 || t.size() > 4)
            Fail("expected: OID type value [read-only|read-write]");
        std::string error;
        auto oid = ParseOid(t[0].text, &error);
        if (!oid)
            Fail(error);
        auto value = ParseTypedValue(t[1].text, t[2].text, error);
        if (!value)
            Fail(error);
        Access access = Access::ReadWrite;
        if (t.size() == 4)
            access = ParseAccess(t[3].text);
        m_scenario.mib.Put(*oid, Entry{std::move(*value), access});
    }

    Access ParseAccess(const std::string& word) const
    {
        if (word == "read-only" || word == "ro")
            return Access::ReadOnly;
        if (word == "read-write" || word == "rw")
            return Access::ReadWrite;
        Fail("unknown access \"" + word + "\" (read-only or read-write)");
    }

    void Directive(const std::vector<Token>& t)
    {
        const std::string& d = t[0].text;
        if (d == "%silent" || d == "%silent-read-community-set") {
            if (t.size() != 1)
                Fail(d + " takes no arguments");
            (d == "%silent" ? m_scenario.switches.silent : m_scenario.switches.silentReadCommunitySet) = true;
        } else if (d == "%include") {
            if (t.size() != 2)
                Fail("%include takes one file name");
            if (m_depth >= kMaxIncludeDepth)
                Fail("%include nested too deeply");
            // Relative names start from m_baseDir, which for a file is the directory it lies in,
            // so a set of files that include each other can be moved together.
            std::filesystem::path p(t[1].text);
            if (p.is_relative())
                p = std::filesystem::path(m_baseDir) / p;
            try {
                LoadFile(p.string(), m_scenario, m_depth + 1);
            } catch (const ScenarioError& e) {
                // Each level puts its own position in front, as in: a.txt:3: in included file:
                // b.txt:7: bad slot "x".
                Fail(std::string("in included file: ") + e.what());
            }
        } else if (d == "%remove") {
            if (t.size() != 2)
                Fail("%remove takes one OID");
            std::string error;
            auto oid = ParseOid(t[1].text, &error);
            if (!oid)
                Fail(error);
            // Finding nothing to remove is an error here, which brings a mistyped OID to light.
            // %nocard, in contrast, accepts a position that holds no card.
            if (m_scenario.mib.RemoveSubtree(*oid) == 0)
                Fail("%remove: nothing at or below " + FormatOid(*oid));
        } else if (d == "%shelf") {
            Shelf(t);
        } else if (d == "%card") {
            Card(t);
        } else if (d == "%nocard") {
            NoCard(t);
        } else if (d == "%envalarm") {
            EnvAlarm(t);
        } else if (d == "%queues") {
            Queues(t);
        } else {
            Fail("unknown directive \"" + d + "\"");
        }
    }

    // key=value options after the fixed arguments
    std::map<std::string, std::string> Options(const std::vector<Token>& t, std::size_t first,
                                               std::initializer_list<const char*> allowed) const
    {
        // Splits at the first equals sign, so "serial=A=B" has the value "A=B". A value with
        // spaces is written serial="A B", which Tokenize joins into one word.
        std::map<std::string, std::string> out;
        for (std::size_t i = first; i < t.size(); ++i) {
            auto eq = t[i].text.find('=');
            if (eq == std::string::npos || eq == 0)
                Fail("expected key=value, got \"" + t[i].text + "\"");
            std::string key = t[i].text.substr(0, eq);
            bool known = false;
            for (const char* a : allowed)
                known = known || key == a;
            if (!known)
                Fail("unknown option \"" + key + "\" for " + t[0].text);
            // emplace leaves an existing key alone and reports it, which exposes a repeated
            // option.
            if (!out.emplace(key, t[i].text.substr(eq + 1)).second)
                Fail("option \"" + key + "\" given twice");
        }
        return out;
    }

    // A missing key gives def, but a key with empty text, as in "oper=", is an error.
    std::int32_t IntOption(const std::map<std::string, std::string>& o, const char* key, std::int32_t def) const
    {
        auto it = o.find(key);
        if (it == o.end())
            return def;
        std::int32_t v = 0;
        if (!ParseNumber(it->second, v))
            Fail(std::string("option ") + key + " needs an integer, got \"" + it->second + "\"");
        return v;
    }

    static std::string TextOption(const std::map<std::string, std::string>& o, const char* key, std::string def)
    {
        auto it = o.find(key);
        return it == o.end() ? def : it->second;
    }

    // "MCS" -> 1, "LCS1".."LCS12" -> 2..13
    int ShelfNumber(const std::string& word) const
    {
        if (word == "MCS")
            return 1;
        int n = 0;
        // LCS3 gives 4. LCS0 and LCS13 are out of range, and a bare LCS fails because the empty
        // rest is not a number.
        if (word.rfind("LCS", 0) == 0 && ParseNumber(std::string_view(word).substr(3), n) && n >= 1 && n <= 12)
            return n + 1;
        Fail("unknown shelf \"" + word + "\" (MCS or LCS1 to LCS12)");
    }

    void PutInt(const Oid& oid, std::int32_t v, Access a) { m_scenario.mib.Put(oid, Entry{Value::Int(v), a}); }
    void PutText(const Oid& oid, const std::string& v, Access a) { m_scenario.mib.Put(oid, Entry{Value::Text(v), a}); }

    // The instance is the shelf number less one, so MCS is 0 and LCS1 is 1. Rows of an earlier
    // %shelf for the same shelf are overwritten in place.
    void Shelf(const std::vector<Token>& t)
    {
        if (t.size() < 2)
            Fail("expected: %shelf MCS|LCSn [type=N] [state=N] [clock=N] [serial=TEXT]");
        int shelf = ShelfNumber(t[1].text);
        auto o = Options(t, 2, {"type", "state", "clock", "serial"});
        auto i = static_cast<std::uint32_t>(shelf - 1);
        const std::string name = shelf == 1 ? "MCS" : "LCS" + std::to_string(shelf - 1);
        PutInt(Under({2, 1, 1, 2, i}), IntOption(o, "type", 1), Access::ReadOnly);         // type
        PutText(Under({2, 1, 1, 4, i}), "CLEI-" + name, Access::ReadOnly);                 // CLEI
        PutText(Under({2, 1, 1, 5, i}), TextOption(o, "serial", "SN-" + name), Access::ReadOnly);
        PutText(Under({2, 1, 1, 6, i}), "HW 1.0", Access::ReadOnly);                        // hardware version
        PutInt(Under({2, 1, 1, 7, i}), IntOption(o, "state", 0), Access::ReadOnly);        // condition bits
        PutInt(Under({2, 1, 1, 8, i}), 1, Access::ReadWrite);                              // deletion/creation
        // The control shelf has no clock row; only line shelves get one.
        if (shelf > 1)
            PutInt(Under({2, 1, 1, 9, i}), IntOption(o, "clock", 1), Access::ReadWrite);   // clock provisioning
    }

    // Every row that %card writes for this position.
    void RemoveCard(int shelf, int slot)
    {
        auto& mib = m_scenario.mib;
        const auto s = static_cast<std::uint32_t>(shelf - 1);
        const auto c = static_cast<std::uint32_t>(slot);
        // Card writes columns up to 31 and PutPortRows adds 32 to 34, so this range covers both.
        for (std::uint32_t column = 1; column <= 35; ++column)
            mib.Remove(Under({3, 1, 1, column, s, c}));
        // The port is the last digit of ifIndex, so 1 to 9 covers whatever card type stood here
        // before.
        for (std::uint32_t p = 1; p <= 9; ++p) {
            auto ifIndex = static_cast<std::uint32_t>(((shelf - 1) * 100 + slot) * 10) + p;
            for (std::uint32_t column = 1; column <= 8; ++column)
                mib.Remove(Under({4, 1, 1, 1, column, ifIndex}));
            for (std::uint32_t column = 1; column <= 41; ++column)
                mib.Remove(Under({4, 2, 2, 1, 1, column, ifIndex}));
            // Ids 14001 to 14089 in sim/PortRows.cpp map to these 89 columns, which RemovePortRows
            // does not delete.
            for (std::uint32_t column = 1; column <= 89; ++column)
                mib.Remove(Under({4, 2, 5, 1, 1, 1, 1, column, ifIndex}));
            // The IDSL channel rows carry a channel arc after ifIndex. Remove matches exact OIDs
            // and would miss them, so the subtree goes instead.
            for (std::uint32_t column = 1; column <= 6; ++column)
                mib.RemoveSubtree(Under({4, 2, 5, 1, 1, 2, 1, column, ifIndex}));
        }
        RemovePortRows(mib, shelf, slot);
    }

    // SHELF SLOT of %card and %nocard, checked against the shelf's layout.
    int Slot(int shelf, const std::string& word) const
    {
        // The limits below keep slots under 100, so (shelf - 1) * 100 + slot is different for each
        // position.
        int slot = 0;
        if (!ParseNumber(std::string_view(word), slot))
            Fail("bad slot \"" + word + "\"");
        if (shelf == 1 && (slot < 3 || slot > 20))
            Fail("control shelf slots are 3 to 20");
        if (shelf > 1 && (slot < 1 || slot > 25))
            Fail("line shelf slots are 1 to 25");
        return slot;
    }

    void NoCard(const std::vector<Token>& t)
    {
        if (t.size() != 3)
            Fail("expected: %nocard SHELF SLOT");
        int shelf = ShelfNumber(t[1].text);
        RemoveCard(shelf, Slot(shelf, t[2].text));
    }

    // Checks the words and option keys, clears the position, then writes the card row, the port
    // tables and the port states. Clearing has to come before writing: if a card with eight ports
    // gave way to one with four, the rows of ports 5 to 8 would otherwise remain.
    void Card(const std::vector<Token>& t)
    {
        if (t.size() < 4)
            Fail("expected: %card SHELF SLOT TYPE [conf=N] [admin=N] [oper=N] [avail=N] [cond=N] [serial=TEXT]");
        int shelf = ShelfNumber(t[1].text);
        int slot = Slot(shelf, t[2].text);
        Category cat;
        // On the control shelf, slots 3-4 are Nmp, 5-6 Mcp, 7-8 Trunk and 9-20 Mla. The category
        // follows from the position alone and is not compared with the card type.
        if (shelf == 1)
            cat = slot <= 4 ? Category::Nmp : slot <= 6 ? Category::Mcp : slot <= 8 ? Category::Trunk : Category::Mla;
        else
            cat = slot == 25 ? Category::Lsm : Category::Line;
        // 0 can stand for failure because accepted codes start at 1.
        int type = CardTypeFromWord(t[3].text);
        if (type == 0)
            Fail("unknown card type \"" + t[3].text + "\"");
        auto o = Options(t, 4, {"conf", "admin", "oper", "avail", "cond", "serial"});
        const auto s = static_cast<std::uint32_t>(shelf - 1);
        const auto c = static_cast<std::uint32_t>(slot);
        // a card laid over another one takes its place, ports included
        RemoveCard(shelf, slot);
        auto col = [&](std::uint32_t column) { return Under({3, 1, 1, column, s, c}); };
        const std::string serial = TextOption(o, "serial", "SN-" + std::to_string(shelf) + "-" + std::to_string(slot));
        PutText(col(3), CardTypeName(type), Access::ReadOnly);          // unit type
        PutText(col(4), serial, Access::ReadOnly);                      // serial number
        PutText(col(5), "HW 2.1", Access::ReadOnly);                    // hardware version
        // Follows the actual type unless conf=N is given, which lets a scenario show a card that
        // differs from its configuration.
        PutInt(col(6), IntOption(o, "conf", type), Access::ReadWrite);  // configured type
        PutInt(col(7), type, Access::ReadOnly);                         // actual type
        PutText(col(9), "CLEI-" + std::string(CardTypeName(type)), Access::ReadOnly);
        PutInt(col(10), IntOption(o, "cond", 0), Access::ReadOnly);     // condition bits
        PutInt(col(11), IntOption(o, "oper", 1), Access::ReadOnly);     // operational state
        PutInt(col(12), IntOption(o, "admin", 1), Access::ReadWrite);   // administrative state
        PutInt(col(13), IntOption(o, "avail", 1), Access::ReadOnly);    // availability
        PutInt(col(14), 1, Access::ReadWrite);                          // deletion/creation
        // software subsystem versions
        for (std::uint32_t column : {15u, 16u, 17u, 18u, 19u, 20u, 21u, 24u, 25u, 26u, 29u, 30u, 31u})
            PutText(col(column), "6.0." + std::to_string(column - 14), Access::ReadOnly);

        // A card in an Nmp or Mcp slot gets no port rows, whatever its type.
        int ports = (cat == Category::Nmp || cat == Category::Mcp) ? 0 : CardTypePortCount(type);
        // provisioning and actual values of the ports, by card type
        PutPortRows(m_scenario.mib, shelf, slot, type, ports);
        for (int p = 1; p <= ports; ++p) {
            // Has to match the formula in PutPortRows, or the state rows of a port and its table
            // rows would carry different indexes.
            auto ifIndex = static_cast<std::uint32_t>(((shelf - 1) * 100 + slot) * 10 + p);
            PutInt(Under({4, 1, 1, 1, 5, ifIndex}), 0, Access::ReadOnly);   // condition bits
            PutInt(Under({4, 1, 1, 1, 6, ifIndex}), 1, Access::ReadOnly);   // operational state
            PutInt(Under({4, 1, 1, 1, 7, ifIndex}), 1, Access::ReadWrite);  // administrative state
            PutInt(Under({4, 1, 1, 1, 8, ifIndex}), 1, Access::ReadOnly);   // availability
            // Cards outside the line slots, such as one in slot 25 of a line shelf, get just the
            // four state rows here besides what PutPortRows wrote.
            if (cat != Category::Line)
                continue;
            // IdsFor in sim/PortRows.cpp has no list for this type, so its whole table is written
            // here.
            if (type == k71q::node::kCardCap2) {
                // CAP line table; column 41 is "Trap Disable", 1 = alarms reported; 23 the test mode
                for (std::uint32_t column = 1; column <= 41; ++column)
                    PutInt(Under({4, 2, 2, 1, 1, column, ifIndex}),
                           column == 41 ? 1 : column == 23 ? kTestModeLine : 0, Access::ReadWrite);
            } else {
                // DSL line table, column 28: the alarm-reporting switch of the port picture
                PutInt(Under({4, 2, 5, 1, 1, 1, 1, 28, ifIndex}), 1, Access::ReadWrite);
                if (type == k71q::node::kCardIdsl)
                    PutIdslChannelRows(m_scenario.mib, ifIndex, p);
            }
        }
    }

    void EnvAlarm(const std::vector<Token>& t)
    {
        if (t.size() < 2)
            Fail("expected: %envalarm ROW[-ROW] [enable=N] [logic=N] [state=N]");
        std::string_view rows = t[1].text;
        // Without a dash, substr(0, npos) is the whole word, so "5" gives first and last 5, while
        // "3-7" gives five rows. "-3" and "1-" fail because one half is empty, and "1-2-3" because
        // "2-3" is not a number.
        auto dash = rows.find('-');
        int first = 0, last = 0;
        if (!ParseNumber(rows.substr(0, dash), first) ||
            !ParseNumber(dash == std::string_view::npos ? rows : rows.substr(dash + 1), last) || first < 1 ||
            last < first || last > 1000)
            Fail("bad alarm row range \"" + t[1].text + "\"");
        auto o = Options(t, 2, {"enable", "logic", "state"});
        for (int r = first; r <= last; ++r) {
            auto row = static_cast<std::uint32_t>(r);
            PutInt(Under({10, 1, 1, 2, row}), IntOption(o, "enable", 1), Access::ReadWrite); // 1 enabled
            PutInt(Under({10, 1, 1, 3, row}), IntOption(o, "logic", 1), Access::ReadWrite);  // 1 active high
            PutInt(Under({10, 1, 1, 4, row}), IntOption(o, "state", 2), Access::ReadOnly);   // 1 active
        }
    }

    // The six queues of one port: E1.12.1.1.{1-11} (42001-42010, 42019) and
    // E1.12.2.1.{1-8} (42011-42018), instance IFINDEX.direction.priority.
    void Queues(const std::vector<Token>& t)
    {
        // The index is checked for its range only, so a port without a card is accepted.
        // RemoveCard does not delete queue rows; %remove does.
        int ifIndex = 0;
        if (t.size() != 2 || !ParseNumber(t[1].text, ifIndex) || ifIndex < 1 || ifIndex > 999999)
            Fail("expected: %queues IFINDEX");
        const auto x = static_cast<std::uint32_t>(ifIndex);
        for (std::uint32_t direction = 1; direction <= 2; ++direction) {
            for (std::uint32_t priority = 1; priority <= 3; ++priority) {
                // Distinct per queue and column: queue q (1-6) and column c give q * 100 + c.
                const auto q = static_cast<std::int32_t>((direction - 1) * 3 + priority);
                // Direction 2 with priority 1 is queue 4, so its column 2 holds 402. The lines
                // below replace the value where the column needs a code or the priority itself.
                for (std::uint32_t c = 1; c <= 11; ++c) {
                    std::int32_t v = q * 100 + static_cast<std::int32_t>(c);
                    if (c == 3) v = static_cast<std::int32_t>(priority);
                    // Both columns are odd, so odd queues get 1 and even queues 2: (1 + 5) % 2 + 1
                    // is 1, and (2 + 5) % 2 + 1 is 2.
                    if (c == 5 || c == 9) v = (q + static_cast<std::int32_t>(c)) % 2 + 1; // 1 enabled, 2 disabled
                    if (c == 11) v = 0;                                                     // condition bits
                    PutInt(Under({12, 1, 1, c, x, direction, priority}), v, Access::ReadWrite);
                }
                for (std::uint32_t c = 1; c <= 8; ++c) {
                    // The extra 20 keeps these values apart from the first table: column 3 of
                    // queue 2 holds 223 here.
                    std::int32_t v = q * 100 + 20 + static_cast<std::int32_t>(c);
                    if (c == 6) v = q * 100 + 50;             // weight in thousandths
                    // Alternates the other way round from the first table, with 2 for odd queues
                    // and 1 for even ones.
                    if (c == 7) v = q % 2 + 1;                // 1 enabled, 2 disabled
                    if (c == 8) v = 1;                        // counts clear: 2 clears
                    PutInt(Under({12, 2, 1, c, x, direction, priority}), v, Access::ReadWrite);
                }
            }
        }
    }

public:
    static void LoadFile(const std::string& path, Scenario& into, int depth)
    {
        std::error_code ec;
        // The error_code form reports a missing file through ec; the other form would throw
        // filesystem_error, which the handler in Directive does not catch.
        auto size = std::filesystem::file_size(path, ec);
        if (ec)
            throw ScenarioError(path + ":0: cannot read: " + ec.message());
        if (size > kMaxFileSize)
            throw ScenarioError(path + ":0: file too large");
        std::ifstream in(path, std::ios::binary);
        if (!in)
            throw ScenarioError(path + ":0: cannot open");
        std::ostringstream text;
        text << in.rdbuf();
        Parser parser(into, path, std::filesystem::path(path).parent_path().string(), depth);
        // The temporary string lives until Run returns, so the line views into it stay valid
        // throughout.
        parser.Run(text.str());
    }

private:
    Scenario& m_scenario;
    std::string m_name;
    std::string m_baseDir;
    int m_depth;
    int m_line = 0;
};

} // namespace

// A word ends at a space or tab outside quotes. Bare and quoted parts that touch form one word, so
// ab"c d"e gives abc de and is marked quoted. On failure error holds the reason, and tokens holds
// only the words completed before it.
bool Tokenize(std::string_view line, std::vector<Token>& tokens, std::string& error)
{
    tokens.clear();
    std::size_t i = 0;
    while (i < line.size()) {
        char ch = line[i];
        if (ch == ' ' || ch == '\t') {
            ++i;
            continue;
        }
        // Starts a comment only where a word could begin; in a#b the sign is part of the word.
        if (ch == '#')
            break;
        Token tok;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') {
            if (line[i] != '"') {
                tok.text += line[i++];
                continue;
            }
            tok.quoted = true;
            ++i;
            bool closed = false;
            // Blanks and # are ordinary text inside quotes. The loop can also end without a
            // closing quote, for instance on a backslash as the last character, and closed then
            // stays false.
            while (i < line.size()) {
                char q = line[i++];
                if (q == '"') {
                    closed = true;
                    break;
                }
                if (q != '\\') {
                    tok.text += q;
                    continue;
                }
                if (i >= line.size())
                    break;
                char e = line[i++];
                switch (e) {
                case '"': tok.text += '"'; break;
                case '\\': tok.text += '\\'; break;
                case 'n': tok.text += '\n'; break;
                case 't': tok.text += '\t'; break;
                case 'r': tok.text += '\r'; break;
                case 'x': {
                    // \x41 gives the letter A. The position is tested before each digit is read,
                    // so a line that breaks off after \x4 gives -1 for the missing digit and is
                    // refused.
                    int h = i < line.size() ? HexDigit(line[i]) : -1;
                    int l = i + 1 < line.size() ? HexDigit(line[i + 1]) : -1;
                    if (h < 0 || l < 0) {
                        error = "bad \\x escape (two hex digits expected)";
                        return false;
                    }
                    tok.text += static_cast<char>(h * 16 + l);
                    i += 2;
                    break;
                }
                default:
                    error = std::string("unknown escape \\") + e;
                    return false;
                }
            }
            if (!closed) {
                error = "unterminated quote";
                return false;
            }
        }
        // A pair of quotes with nothing between them is stored as an empty word, which is how an
        // empty string value is written.
        tokens.push_back(std::move(tok));
    }
    return true;
}

// Adds to what the Scenario already holds, since nothing is cleared first; several files can be
// loaded one after another.
void LoadScenarioFile(const std::string& path, Scenario& into)
{
    Parser::LoadFile(path, into, 0);
}

// name serves error messages only, and baseDir is where relative %include names are looked up.
void LoadScenarioText(std::string_view text, const std::string& name, const std::string& baseDir, Scenario& into)
{
    Parser parser(into, name, baseDir, 0);
    parser.Run(text);
}

// A code without a table entry gives the same text as code 1. The pointer refers to a string
// literal and stays valid.
const char* CardTypeName(int type)
{
    for (const auto& c : kCardTypes)
        if (c.code == type)
            return c.name;
    return "unknown";
}

// Names must match in upper and lower case. The word "unknown" is refused, yet the number 1 is
// accepted. Numbers up to 41 pass even without a table entry: 10 gives a card named "unknown" with
// no ports.
int CardTypeFromWord(std::string_view word)
{
    for (const auto& c : kCardTypes)
        if (c.code != 1 && word == c.name)
            return c.code;
    int code = 0;
    if (ParseNumber(word, code) && code >= 1 && code <= 41)
        return code;
    return 0;
}

// A code without a table entry counts as having no ports, so Card writes no port rows for it.
int CardTypePortCount(int type)
{
    for (const auto& c : kCardTypes)
        if (c.code == type)
            return c.ports;
    return 0;
}

} // namespace k71q::sim
