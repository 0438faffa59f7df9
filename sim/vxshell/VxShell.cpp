/*
 * Plays the command shell of a node with several cards, using ordinary folders as their flash.
 * Each input line arrives at Handle, which takes the lock, loads the current faults and passes the
 * line to the login dialogue or to the command interpreter. An rlogin asks for user and password
 * over the next lines and then pushes a level onto a stack; logout and reboot pop it, which brings
 * back the previous card with its device and folder. The upgrade device is a symbolic link on disk
 * to another card's flash, so it outlives a session. A false result hands the line back to the
 * Telnet server.
 */
#include "sim/vxshell/VxShell.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <system_error>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace k71q::sim::vx {

namespace {

constexpr const char* kPrompt = "-> ";
constexpr const char* kOk = "value = 0 = 0x0\n";
// The same value twice, in decimal and hexadecimal: -1 as a 32-bit number is 0xffffffff.
constexpr const char* kFail = "value = -1 = 0xffffffff\n";
constexpr std::size_t kMaxName = 64;

std::string Lower(std::string text)
{
    // tolower is undefined for negative values, so each char passes through unsigned char first.
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool SameText(const std::string& a, const std::string& b)
{
    return Lower(a) == Lower(b);
}

// Takes two names because a fault may give a card by the address typed or by the card's own name.
// Callers checking a command pass the verb twice.
bool Listed(const std::vector<std::string>& list, const std::string& a, const std::string& b)
{
    return std::any_of(list.begin(), list.end(),
                       [&](const std::string& e) { return SameText(e, a) || SameText(e, b); });
}

// A name inside one flash folder: no separators, no "." or "..".
bool SafeName(const std::string& name)
{
    if (name.empty() || name.size() > kMaxName || name == "." || name == "..")
        return false;
    // Leaving out '/' is what keeps a joined path inside its folder.
    return std::all_of(name.begin(), name.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-';
    });
}

// The texts between double quotes, in order.
std::vector<std::string> Quoted(const std::string& line)
{
    std::vector<std::string> out;
    std::size_t pos = 0;
    for (;;) {
        // A quote that is never closed adds nothing, so callers can rely on the number of texts:
        // rename "a","b" gives two, and rename "a","b gives one.
        const auto open = line.find('"', pos);
        if (open == std::string::npos)
            return out;
        const auto close = line.find('"', open + 1);
        if (close == std::string::npos)
            return out;
        out.push_back(line.substr(open + 1, close - open - 1));
        pos = close + 1;
    }
}

// The command's name: up to a blank or "(".
std::string Verb(const std::string& line)
{
    return line.substr(0, line.find_first_of(" \t("));
}

// The entry of `folder` whose name equals `name` without regard to case.
std::optional<fs::path> Find(const fs::path& folder, const std::string& name)
{
    // An unsafe name is refused before the disk is touched. A folder that cannot be read gives an
    // empty iteration through ec and so the same "not found". If two entries differ only in case,
    // the first in directory order is taken.
    if (!SafeName(name))
        return std::nullopt;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        if (SameText(entry.path().filename().string(), name))
            return entry.path();
    }
    return std::nullopt;
}

std::vector<fs::directory_entry> Entries(const fs::path& folder)
{
    std::vector<fs::directory_entry> out;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        out.push_back(entry);
    // Directory order is unspecified, so the entries are sorted, without regard to case, to keep
    // listings stable.
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
        return Lower(a.path().filename().string()) < Lower(b.path().filename().string());
    });
    return out;
}

bool CopyFile(const fs::path& from, const fs::path& to)
{
    std::error_code ec;
    if (!fs::is_regular_file(from, ec))
        return false;
    return fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec) && !ec;
}

// Formats the time in UTC, so the output does not depend on the machine's time zone. If the time
// cannot be read, t stays 0 and the text is JAN-01-1970 00:00:00.
std::string Stamp(const fs::path& path)
{
    std::error_code ec;
    const auto when = fs::last_write_time(path, ec);
    std::time_t t = 0;
    if (!ec)
        t = std::chrono::system_clock::to_time_t(std::chrono::file_clock::to_sys(when));
    std::tm tm{};
    gmtime_r(&t, &tm);
    static const char* months[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                   "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
    char text[32];
    std::snprintf(text, sizeof text, "%s-%02d-%04d %02d:%02d:%02d", months[tm.tm_mon % 12], tm.tm_mday,
                  tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return text;
}

bool IsIpv4(const std::string& text)
{
    int parts = 0;
    std::size_t pos = 0;
    // The <= lets an empty last part be seen: in "10.0.0." pos reaches 7, the length, and the
    // empty part is refused. After a proper last part pos is one past the length and the loop
    // ends.
    while (pos <= text.size()) {
        const auto dot = std::min(text.find('.', pos), text.size());
        unsigned value = 0;
        const auto* first = text.data() + pos;
        const auto* last = text.data() + dot;
        const auto r = std::from_chars(first, last, value);
        // from_chars stops at the first character that is not a digit, so r.ptr must have reached
        // the dot; "1x" fails there.
        if (first == last || r.ec != std::errc() || r.ptr != last || value > 255)
            return false;
        ++parts;
        pos = dot + 1;
    }
    return parts == 4;
}

} // namespace

bool ParseFaults(const std::string& text, VxFaults& out, std::string& error)
{
    VxFaults faults;
    std::istringstream in(text);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        std::istringstream words(line);
        std::string kind, what, extra;
        // Blank lines are skipped but still counted, so the number in a message matches the file.
        if (!(words >> kind))
            continue;
        // Exactly two words are accepted; a third one is an error too.
        if (!(words >> what) || (words >> extra)) {
            error = "line " + std::to_string(number) + ": expected KIND NAME";
            return false;
        }
        if (kind == "silent")
            faults.silent.push_back(what);
        else if (kind == "engaged")
            faults.engaged.push_back(what);
        else if (kind == "deny")
            faults.deny.push_back(what);
        else if (kind == "fail")
            faults.fail.push_back(what);
        else if (kind == "mute")
            faults.mute.push_back(what);
        else if (kind == "missing")
            faults.missing.push_back(what);
        else {
            error = "line " + std::to_string(number) + ": unknown fault " + kind;
            return false;
        }
    }
    // Assigned only after every line has passed, so a failed parse leaves the caller's faults as
    // they were.
    out = std::move(faults);
    return true;
}

std::string ControlRequest(const std::string& controlPath, const std::string& line)
{
    sockaddr_un address{};
    // The path must leave room for the closing zero byte in sun_path; a longer one gives an empty
    // answer rather than a cut-off address.
    if (controlPath.size() >= sizeof address.sun_path)
        return {};
    address.sun_family = AF_UNIX;
    std::copy(controlPath.begin(), controlPath.end(), address.sun_path);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return {};
    std::string answer;
    const std::string request = line + "\n";
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        for (;;) {
            const auto last = answer.rfind('\n', answer.empty() ? 0 : answer.size() - 2);
            const std::string tail = answer.substr(last == std::string::npos ? 0 : last + 1);
            // The answer is complete once its last line, newline included, is "ok" or starts with
            // "error". The newline test matters because a read may end in the middle of a line.
            if (!answer.empty() && answer.back() == '\n' && (tail == "ok\n" || tail.rfind("error", 0) == 0))
                break;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now()).count();
            pollfd p{fd, POLLIN, 0};
            if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0) {
                answer.clear();
                break;
            }
            char buffer[512];
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            // Bounds the memory a talkative peer can use: past 65536 bytes the answer is
            // discarded, just as on a time-out or an early close.
            if (n <= 0 || answer.size() > 65536) {
                answer.clear();
                break;
            }
            answer.append(buffer, static_cast<std::size_t>(n));
        }
    }
    ::close(fd);
    return answer;
}

int ActiveMcpSlotFromControl(const std::string& controlPath)
{
    // "OID INTEGER VALUE ACCESS"
    std::istringstream in(ControlRequest(controlPath, "get 1.3.6.1.4.1.1713.1.1.1.3.1.1.10.0.5"));
    std::string oid, type;
    long value = 0;
    // Only bit 0x8000 counts: 32768 gives slot 5 and 32767 gives slot 6. An empty or error answer
    // does not parse and also ends in 6.
    if (in >> oid >> type >> value && (value & 0x8000) != 0)
        return 5;
    return 6;
}

VxShell::VxShell(VxShellOptions options) : m_options(std::move(options)) {}

// The server keeps a handler that holds this object's address, so the server must be stopped
// before the VxShell is destroyed.
void VxShell::Install(TelnetServer& server)
{
    server.AddCommand([this](ShellSession& s, const std::string& line) { return Handle(s, line); });
}

void VxShell::SetFaults(const VxFaults& faults)
{
    std::lock_guard lock(m_lock);
    m_faults = faults;
}

void VxShell::SetFaultFile(const std::string& path)
{
    std::lock_guard lock(m_lock);
    m_faultFile = path;
}

// Reads m_faults and m_faultFile without locking; Handle calls it with the lock held. A fault
// file, once set, replaces the faults from SetFaults and is read again for each line, so an edit
// takes effect at the next command. A missing or malformed file means no faults.
VxFaults VxShell::CurrentFaults()
{
    if (m_faultFile.empty())
        return m_faults;
    std::ifstream in(m_faultFile);
    std::stringstream text;
    text << in.rdbuf();
    VxFaults faults;
    std::string error;
    if (!ParseFaults(text.str(), faults, error))
        return {};
    return faults;
}

// The NMP card has FLASH_FS directly under the root; others get a folder by name, such as
// cards/MCP5 or cards/10.16.64.0.
std::string VxShell::CardFlash(const std::string& card) const
{
    const fs::path root(m_options.root);
    return (card == "NMP" ? root / "FLASH_FS" : root / "cards" / card).string();
}

std::vector<std::string> VxShell::History() const
{
    std::lock_guard lock(m_lock);
    return m_history;
}

std::vector<std::string> VxShell::CardStack() const
{
    std::lock_guard lock(m_lock);
    std::vector<std::string> out;
    for (const auto& level : m_session.stack)
        out.push_back(level.card);
    return out;
}

bool VxShell::SnmpAgentSuspended() const
{
    std::lock_guard lock(m_lock);
    return m_snmpSuspended;
}

std::string VxShell::McpCard(bool active) const
{
    // Anything but 6 is treated as 5, so the result is one of two cards. With active slot 6,
    // asking for the standby gives MCP5.
    int slot = m_options.activeMcpSlot ? m_options.activeMcpSlot() : 5;
    if (slot != 6)
        slot = 5;
    if (!active)
        slot = slot == 5 ? 6 : 5;
    return "MCP" + std::to_string(slot);
}

// Turns an rlogin or device address into a card name; an empty result means an unknown host. Other
// 10.x addresses become their own card name, and since that name is also used as a folder, the
// IPv4 check keeps separators out of it.
std::string VxShell::CardForAddress(const std::string& address) const
{
    if (address == "MCP-A")
        return McpCard(true);
    if (address == "MCP-RED")
        return McpCard(false);
    if (address == "10.16.0.1")
        return "NMP";
    if (IsIpv4(address) && address.rfind("10.", 0) == 0)
        return address;
    return {};
}

std::string VxShell::DeviceFolder(const Level& level, const std::string& device) const
{
    if (device == "upgrade:")
        return (fs::path(m_options.root) / "upgrade").string();
    return CardFlash(level.card);
}

// Worked out anew from device and folder for each command, so no absolute path is stored that
// could go stale.
std::string VxShell::Cwd(const Level& level) const
{
    fs::path path(DeviceFolder(level, level.device));
    if (!level.folder.empty())
        path /= level.folder;
    return path.string();
}

bool VxShell::Handle(ShellSession& s, const std::string& line)
{
    // Held for the whole line, including a control request made while looking up the active MCP.
    // Login, Rlogin and Shell change the session without locking and depend on this.
    std::lock_guard lock(m_lock);
    // There is one session state, not one per connection. A line from another session id discards
    // it, half-finished logins included, and starts again on the NMP. The history and the
    // suspended flag carry over.
    if (m_session.id != s.Id()) {
        m_session = Session{};
        m_session.id = s.Id();
        m_session.stack.push_back({"NMP", "FLASH_FS:", ""});
    }
    const VxFaults faults = CurrentFaults();
    if (m_session.phase != Phase::Shell) {
        Login(s, m_session, line, faults);
        return true;
    }
    return Shell(s, m_session, line, faults);
}

void VxShell::Rlogin(ShellSession& s, Session& state, const std::string& address, const VxFaults& faults)
{
    const std::string card = CardForAddress(address);
    if (card.empty()) {
        s.Write("rlogin: unknown host " + address + "\n" + kFail);
        return;
    }
    if (Listed(faults.silent, address, card))
        return; // the card never answers; the shell comes back by itself
    if (Listed(faults.engaged, address, card)) {
        s.Write("\nSorry, this system is engaged by user: " + m_options.user + "\n");
        return;
    }
    // Only the pending fields are filled here. The stack stays as it is until the password is
    // accepted, so a failed login leaves the user on the old card.
    state.phase = Phase::User;
    state.pendingCard = card;
    state.pendingAddress = address;
    state.attempts = 0;
    s.Write("\n\n");
    s.SetPrompt("VxWorks login: ");
}

void VxShell::Login(ShellSession& s, Session& state, const std::string& line, const VxFaults& faults)
{
    if (state.phase == Phase::User) {
        state.pendingUser = line;
        state.phase = Phase::Password;
        s.SetEcho(false);
        s.SetPrompt("Password: ");
        return;
    }
    // Echo comes back before the password is judged, so it is on again whether the login succeeds
    // or not.
    s.SetEcho(true);
    // A card under "deny" refuses even the right user and password.
    const bool ok = state.pendingUser == m_options.user && line == m_options.password &&
                    !Listed(faults.deny, state.pendingAddress, state.pendingCard);
    if (ok) {
        std::error_code ec;
        fs::create_directories(CardFlash(state.pendingCard), ec);
        // The level below keeps its device and folder, which is how logout returns to the place
        // where rlogin was typed.
        state.stack.push_back({state.pendingCard, "FLASH_FS:", ""});
        state.phase = Phase::Shell;
        s.Write("\n");
        s.SetPrompt(kPrompt);
        return;
    }
    s.Write("\nLogin incorrect\n");
    // The count starts at 0 with each rlogin, so the third wrong password closes the attempt and
    // gives back the previous card's prompt.
    if (++state.attempts >= 3) {
        state.phase = Phase::Shell;
        s.Write("Closed connection.\n");
        s.SetPrompt(kPrompt);
        return;
    }
    state.phase = Phase::User;
    s.Write("\n");
    s.SetPrompt("VxWorks login: ");
}

bool VxShell::Shell(ShellSession& s, Session& state, const std::string& line, const VxFaults& faults)
{
    // Refers into the stack, so it must not be used after the pop in reboot or logout.
    Level& here = state.stack.back();
    const std::string verb = Verb(line);
    const bool onNmp = here.card == "NMP";
    const bool onMcp = here.card == "MCP5" || here.card == "MCP6";
    const bool onLcs = here.card.size() > 5 && here.card.compare(here.card.size() - 5, 5, ".64.0") == 0;
    const fs::path upgradeLink = fs::path(m_options.root) / "upgrade";

    static const std::vector<std::string> known = {
        "cd", "ls", "ll", "devs", "netDevCreate", "iosDevDelete", "taskSuspend", "taskResume",
        "taskPrioritySet", "remove", "rename", "ffsCreateNoCompress", "ffsCopy", "attrLibPrintAll",
        "showBpProm", "sysDispLcsBpRom", "reboot", "rlogin", "logout"};
    if (std::find(known.begin(), known.end(), verb) == known.end())
        return false;
    // Commands that only some cards have.
    if ((verb == "ffsCreateNoCompress" || verb == "showBpProm") && !onMcp)
        return false;
    if (verb == "sysDispLcsBpRom" && !onLcs)
        return false;
    if (verb == "logout" && state.stack.size() == 1)
        return false; // the server ends the connection
    // A command listed as missing behaves like an unknown one and, unlike muted or failing ones,
    // does not enter the history.
    if (Listed(faults.missing, verb, verb))
        return false;

    m_history.push_back(here.card + ": " + line);
    // Tested before "fail", so a command listed under both stays silent. It still counts as
    // handled, but nothing is carried out.
    if (Listed(faults.mute, verb, verb))
        return true;
    if (Listed(faults.fail, verb, verb)) {
        s.Write(kFail);
        return true;
    }

    std::error_code ec;
    // A card's folder may not exist yet; creating it here lets the file commands work on an empty
    // flash.
    fs::create_directories(CardFlash(here.card), ec);
    const auto args = Quoted(line);
    const fs::path cwd(Cwd(here));

    if (verb == "cd") {
        if (args.size() != 1) {
            s.Write(kFail);
        } else if (SameText(args[0], "FLASH_FS:")) {
            here.device = "FLASH_FS:";
            here.folder.clear();
            s.Write(kOk);
        } else if (SameText(args[0], "upgrade:")) {
            if (onNmp && fs::is_symlink(upgradeLink, ec)) {
                here.device = "upgrade:";
                here.folder.clear();
                s.Write(kOk);
            } else {
                s.Write(kFail);
            }
        } else if (const auto found = Find(cwd, args[0]); found && fs::is_directory(*found, ec)) {
            // Steps down one folder per command, using the spelling on disk: in "a", cd "b" gives
            // "a/b". Since Find refuses "..", the way back up is to name the device again.
            here.folder = (fs::path(here.folder) / found->filename()).string();
            s.Write(kOk);
        } else {
            s.Write(kFail);
        }
    } else if (verb == "ls") {
        std::string text;
        for (const auto& e : Entries(cwd))
            text += e.path().filename().string() + "\n";
        s.Write(text + kOk);
    } else if (verb == "ll") {
        std::string text = "  size          date       time       name\n"
                           "--------       ------     ------    --------\n";
        for (const auto& e : Entries(cwd)) {
            char row[256];
            const std::string name = e.path().filename().string();
            if (e.is_directory(ec))
                std::snprintf(row, sizeof row, "%10s %-23s %s\n", "<DIR>", Stamp(e.path()).c_str(), name.c_str());
            else
                std::snprintf(row, sizeof row, "%10ju %-23s %s\n", static_cast<std::uintmax_t>(e.file_size(ec)),
                              Stamp(e.path()).c_str(), name.c_str());
            text += row;
        }
        s.Write(text + kOk);
    } else if (verb == "devs") {
        std::string text = "drv name\n  0 /null\n  1 /tyCo/0\n  1 /tyCo/1\n  4 FLASH_FS:\n";
        if (onNmp && fs::is_symlink(upgradeLink, ec))
            text += "  6 upgrade:\n";
        s.Write(text + "value = 25 = 0x19\n");
    } else if (verb == "netDevCreate") {
        const std::string card = args.size() == 2 && (args[1] == "MCP-A" || args[1] == "MCP-RED")
                                     ? CardForAddress(args[1]) : std::string();
        // A card is set only when there are two arguments, so testing it first makes args[0]
        // valid. An existing link must be deleted with iosDevDelete before a new one can be made.
        if (!onNmp || card.empty() || args[0] != "upgrade:" || fs::is_symlink(upgradeLink, ec)) {
            s.Write(kFail);
        } else {
            fs::create_directories(CardFlash(card), ec);
            // The target is made absolute because a relative one would be resolved from the link's
            // own folder. MCP-A is resolved at this moment, so the link keeps its card even if the
            // active slot changes later.
            fs::create_directory_symlink(fs::absolute(CardFlash(card)), upgradeLink, ec);
            s.Write(ec ? kFail : kOk);
        }
    } else if (verb == "iosDevDelete") {
        if (onNmp && args.size() == 1 && args[0] == "upgrade:" && fs::is_symlink(upgradeLink, ec)) {
            // Removes the link alone; the flash it points to is untouched.
            fs::remove(upgradeLink, ec);
            // Without this step the session would stay in a folder that can no longer be reached.
            if (here.device == "upgrade:") {
                here.device = "FLASH_FS:";
                here.folder.clear();
            }
            s.Write(ec ? kFail : kOk);
        } else {
            s.Write(kFail);
        }
    } else if (verb == "taskSuspend" || verb == "taskResume" || verb == "taskPrioritySet") {
        const std::string task = args.size() == 1 ? args[0] : std::string();
        // Each verb accepts one task: tFfsRecl for the priority, tSnmpd for suspend and resume. A
        // wrong number of arguments leaves the name empty and matches neither.
        if (verb == "taskPrioritySet" ? task == "tFfsRecl" : task == "tSnmpd") {
            if (verb != "taskPrioritySet")
                m_snmpSuspended = verb == "taskSuspend";
            s.Write(kOk);
        } else {
            s.Write(kFail);
        }
    } else if (verb == "remove") {
        const auto found = args.size() == 1 ? Find(cwd, args[0]) : std::nullopt;
        // Only regular files are removed; a folder of that name gives the failure value.
        const bool ok = found && fs::is_regular_file(*found, ec) && fs::remove(*found, ec);
        s.Write(ok ? kOk : kFail);
    } else if (verb == "rename") {
        // rename "from","FLASH_FS://folder/to"
        bool ok = false;
        if (args.size() == 2 && Lower(args[1]).rfind("flash_fs://", 0) == 0) {
            const std::string rest = args[1].substr(11);
            const auto slash = rest.find('/');
            const std::string folder = slash == std::string::npos ? std::string() : rest.substr(0, slash);
            const std::string to = slash == std::string::npos ? rest : rest.substr(slash + 1);
            const auto from = Find(cwd, args[0]);
            // The target starts at this card's own flash, while the source is looked up in the
            // current folder, which may be on the upgrade device.
            fs::path target(CardFlash(here.card));
            bool folderOk = true;
            if (!folder.empty()) {
                const auto sub = Find(target, folder);
                folderOk = sub && fs::is_directory(*sub, ec);
                if (folderOk)
                    target = *sub;
            }
            if (from && folderOk && SafeName(to) && fs::is_regular_file(*from, ec)) {
                // A file whose name differs only in case is replaced under its old spelling, so
                // the folder does not end up with two entries that Find cannot tell apart.
                const auto existing = Find(target, to);
                fs::rename(*from, existing ? *existing : target / to, ec);
                ok = !ec;
            }
        }
        s.Write(ok ? kOk : kFail);
    } else if (verb == "ffsCreateNoCompress" || verb == "ffsCopy") {
        const auto from = args.size() == 2 ? Find(cwd, args[0]) : std::nullopt;
        bool ok = false;
        // A found source implies two arguments, so args[1] may be read here.
        if (from && SafeName(args[1])) {
            const auto existing = Find(cwd, args[1]);
            ok = CopyFile(*from, existing ? *existing : cwd / args[1]);
        }
        s.Write(ok ? std::string("ffsCopy: copy Successful\n") + kOk : std::string(kFail));
    } else if (verb == "attrLibPrintAll") {
        s.Write("Attribute  Value\n"
                "cardName   " + here.card + "\n"
                "swVersion  6.0.2\n"
                "mibVersion 6.0\n" + kOk);
    } else if (verb == "showBpProm") {
        s.Write("Boot PROM: K71q MCP boot 3.1\nBoard: " + here.card + "\n" + kOk);
    } else if (verb == "sysDispLcsBpRom") {
        s.Write("LCS boot ROM 2.4 at " + here.card + "\n" + kOk);
    } else if (verb == "reboot") {
        // On the first level there is no shell to fall back to, so the connection closes; on any
        // other card the reboot only drops back to the one before.
        if (state.stack.size() == 1) {
            s.Write("\nRebooting...\n");
            s.Close();
        } else {
            state.stack.pop_back();
            s.Write("\nRebooting...\nClosed connection.\n");
        }
    } else if (verb == "rlogin") {
        if (args.size() == 1)
            Rlogin(s, state, args[0], faults);
        else
            s.Write(kFail);
    } else if (verb == "logout") {
        // The first level was turned away further up, so this pop cannot empty the stack, which
        // back() relies on at the next command.
        state.stack.pop_back();
        s.Write(std::string("\nClosed connection.\n") + kOk);
    }
    return true;
}

} // namespace k71q::sim::vx
