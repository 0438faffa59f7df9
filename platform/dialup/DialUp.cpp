/*
 * Brings PPP links up and down by running pppd, and learns their state from the ppp-<entry>.pid
 * files in the run folder. Dial runs the program, reads the pid file and remembers the daemon's
 * pid under a handle; EnumerateLinks scans the same files, and GetServerAddress goes from handle
 * to entry to interface to peer address. Handles, entry names and dialled pids are shared under
 * one mutex, which is not held while processes run or files are read. HangUp signals only a daemon
 * that an earlier Dial recorded.
 */
#include "platform/dialup/DialUp.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <algorithm>
#include <map>
#include <mutex>
#include <thread>

extern char** environ;

namespace k71q::dialup {

namespace {

constexpr std::string_view kPidPrefix = "ppp-";
constexpr std::string_view kPidSuffix = ".pid";
constexpr size_t kMaxPidFile = 256;

// The name comes from a file's text and is matched against system interfaces. It must fit IFNAMSIZ
// with its closing null, so with the usual 16 it has at most 15 characters.
bool IsInterfaceName(const std::string& name)
{
    if (name.empty() || name.size() >= IFNAMSIZ)
        return false;
    for (char c : name) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                  c == '-' || c == '.';
        if (!ok)
            return false;
    }
    return true;
}

struct PidFile {
    pid_t pid = 0;
    std::string interfaceName;
};

// "<pid>\n<interface>\n" as pppd writes it; the interface line may be absent
// while the link is still coming up.
std::optional<PidFile> ReadPidFile(const std::string& path)
{
    // O_NOFOLLOW refuses a symbolic link in place of the file, and O_CLOEXEC keeps the descriptor
    // out of spawned programs.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return std::nullopt;
    char buffer[kMaxPidFile + 1];
    // Asks for one byte beyond the limit so that an oversized file is noticed: 256 bytes pass, 257
    // are rejected and not cut short.
    ssize_t got = ::read(fd, buffer, kMaxPidFile + 1);
    ::close(fd);
    if (got <= 0 || static_cast<size_t>(got) > kMaxPidFile)
        return std::nullopt;
    std::string_view text(buffer, static_cast<size_t>(got));
    size_t eol = text.find('\n');
    std::string_view first = text.substr(0, eol);
    while (!first.empty() && (first.back() == '\r' || first.back() == ' '))
        first.remove_suffix(1);
    while (!first.empty() && first.front() == ' ')
        first.remove_prefix(1);
    long pid = 0;
    // from_chars skips no blanks, hence the trimming above, and it must consume the whole line, so
    // "123x" fails. Pids of 1 and below are refused because kill() takes 0 and negative values as
    // process groups, and 1 is the init process.
    auto [end, ec] = std::from_chars(first.data(), first.data() + first.size(), pid);
    if (ec != std::errc() || end != first.data() + first.size() || pid <= 1 || pid > 0x3FFFFFFF)
        return std::nullopt;
    PidFile result;
    result.pid = static_cast<pid_t>(pid);
    // For "1234\nppp0\n" the second line is "ppp0". An absent or empty line leaves the name empty
    // and still succeeds, while a malformed name rejects the whole file.
    if (eol != std::string_view::npos) {
        std::string_view second = text.substr(eol + 1);
        second = second.substr(0, second.find('\n'));
        while (!second.empty() && (second.back() == '\r' || second.back() == ' '))
            second.remove_suffix(1);
        std::string name(second);
        if (!name.empty() && !IsInterfaceName(name))
            return std::nullopt;
        result.interfaceName = std::move(name);
    }
    return result;
}

// Signal 0 only checks and delivers nothing. EPERM means that the process exists but belongs to
// another user, as a root pppd does for an ordinary caller.
bool ProcessExists(pid_t pid)
{
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

class UnavailableProvider final : public DialUpProvider {
public:
    bool IsAvailable() const override { return false; }
    std::optional<std::vector<LinkInfo>> EnumerateLinks() override { return std::nullopt; }
    LinkHandle Dial(const std::string&) override { return kNoLink; }
    std::string GetServerAddress(LinkHandle) override { return {}; }
    bool HangUp(LinkHandle) override { return false; }
};

class PppdProvider final : public DialUpProvider {
public:
    // Fills the empty options once, so later methods can rely on them. An explicit program path
    // wins over K71Q_PPPD, which wins over the fixed default.
    explicit PppdProvider(PppdOptions options) : m_options(std::move(options))
    {
        if (m_options.pppdPath.empty()) {
            const char* env = std::getenv("K71Q_PPPD");
            m_options.pppdPath = (env && env[0] != '\0') ? env : "/usr/sbin/pppd";
        }
        if (m_options.runDir.empty())
            m_options.runDir = "/run";
        if (!m_options.peerAddressOf)
            m_options.peerAddressOf = SystemPeerAddress;
    }

    bool IsAvailable() const override { return ::access(m_options.pppdPath.c_str(), X_OK) == 0; }

    // A folder that cannot be opened gives nullopt, while a folder without live links gives an
    // empty list.
    std::optional<std::vector<LinkInfo>> EnumerateLinks() override
    {
        DIR* dir = ::opendir(m_options.runDir.c_str());
        if (dir == nullptr)
            return std::nullopt;
        std::vector<LinkInfo> links;
        while (dirent* item = ::readdir(dir)) {
            std::string_view name(item->d_name);
            // Requires at least one character between prefix and suffix: "ppp-.pid" has 8
            // characters and is skipped, "ppp-isp.pid" yields "isp". This also keeps the length
            // subtraction below from wrapping.
            if (name.size() <= kPidPrefix.size() + kPidSuffix.size() || !name.starts_with(kPidPrefix) ||
                !name.ends_with(kPidSuffix))
                continue;
            std::string entry(name.substr(kPidPrefix.size(), name.size() - kPidPrefix.size() - kPidSuffix.size()));
            if (!IsValidEntryName(entry))
                continue;
            auto file = ReadPidFile(PidPath(entry));
            if (!file || !ProcessExists(file->pid))
                continue; // stale file of a pppd that is gone
            links.push_back(LinkInfo{HandleFor(entry), entry, file->interfaceName, file->pid});
        }
        ::closedir(dir);
        // readdir promises no order, so sorting by entry makes the result repeatable.
        std::sort(links.begin(), links.end(), [](const LinkInfo& a, const LinkInfo& b) { return a.entry < b.entry; });
        return links;
    }

    LinkHandle Dial(const std::string& entry) override
    {
        if (!IsValidEntryName(entry) || !IsAvailable())
            return kNoLink;
        if (!RunPppd(entry))
            return kNoLink;
        // Exit code 0 is not enough: the file must name a live process, since HangUp later
        // compares and signals that pid. The spawned child's pid would not do, because with
        // updetach the daemon goes on as another process.
        auto file = ReadPidFile(PidPath(entry));
        if (!file || !ProcessExists(file->pid))
            return kNoLink;
        std::lock_guard lock(m_mutex);
        LinkHandle handle = HandleForLocked(entry);
        // A redialled entry keeps its handle, so the new pid replaces the old one.
        m_dialled[handle] = file->pid;
        return handle;
    }

    std::string GetServerAddress(LinkHandle link) override
    {
        std::string entry = EntryOf(link);
        if (entry.empty())
            return {};
        // Read afresh at each call, because the interface line may appear only after the link was
        // first seen. Enumerated links work here as well as dialled ones.
        auto file = ReadPidFile(PidPath(entry));
        if (!file || file->interfaceName.empty())
            return {};
        std::string address = m_options.peerAddressOf(file->interfaceName);
        return IsUsablePeerAddress(address) ? address : std::string();
    }

    bool HangUp(LinkHandle link) override
    {
        pid_t dialledPid = 0;
        std::string entry;
        {
            std::lock_guard lock(m_mutex);
            auto it = m_dialled.find(link);
            if (it == m_dialled.end())
                return false;
            dialledPid = it->second;
            // Erased before the outcome is known, so each dial allows one attempt and a second
            // HangUp returns false. The entry keeps its handle in m_entries.
            m_dialled.erase(it);
            entry = m_entries[link];
        }
        // Only the pppd that we started: the file must still name it.
        auto file = ReadPidFile(PidPath(entry));
        if (!file || file->pid != dialledPid)
            return false;
        // True means that SIGTERM was sent; the daemon may still be closing the link.
        return ::kill(dialledPid, SIGTERM) == 0;
    }

private:
    // For "/run" and "isp" this is "/run/ppp-isp.pid". The entry must have passed
    // IsValidEntryName, which keeps slashes out of the file name.
    std::string PidPath(const std::string& entry) const
    {
        return m_options.runDir + "/" + std::string(kPidPrefix) + entry + std::string(kPidSuffix);
    }

    LinkHandle HandleFor(const std::string& entry)
    {
        std::lock_guard lock(m_mutex);
        return HandleForLocked(entry);
    }

    // The caller must hold m_mutex, which cannot be locked twice by one thread. A known entry gets
    // its old handle back, so handles stay stable across enumerations and dials; counting from 1
    // keeps 0 free for kNoLink.
    LinkHandle HandleForLocked(const std::string& entry)
    {
        for (const auto& [handle, name] : m_entries) {
            if (name == entry)
                return handle;
        }
        LinkHandle handle = m_next++;
        m_entries.emplace(handle, entry);
        return handle;
    }

    std::string EntryOf(LinkHandle link)
    {
        std::lock_guard lock(m_mutex);
        auto it = m_entries.find(link);
        return it == m_entries.end() ? std::string() : it->second;
    }

    // pppd call <entry> linkname <entry> updetach: returns once the link is up
    // (exit 0) or has failed.
    bool RunPppd(const std::string& entry)
    {
        // The argument array takes non-const char pointers, so each argument gets writable storage
        // that lives until the spawn.
        std::string program = m_options.pppdPath;
        std::string call = "call", linkname = "linkname", updetach = "updetach";
        std::string entryArg = entry, entryArg2 = entry;
        char* argv[] = {program.data(), call.data(), entryArg.data(), linkname.data(), entryArg2.data(),
                        updetach.data(), nullptr};

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        // The daemon outlives the dial: it must not keep our sockets and files.
        posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t none;
        // The child would inherit the calling thread's blocked signals. An empty mask lets the
        // SIGTERM sent on a timeout or by HangUp get through.
        sigemptyset(&none);
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
        pid_t child = 0;
        int rc = ::posix_spawn(&child, program.c_str(), &actions, &attributes, argv, environ);
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0)
            return false;

        // A steady clock, so that a change of the system time neither shortens nor extends the
        // wait.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_options.dialTimeoutMs);
        int status = 0;
        for (;;) {
            pid_t done = ::waitpid(child, &status, WNOHANG);
            if (done == child)
                break;
            // An interrupted wait is tried again. Other errors, such as ECHILD when the child was
            // already reaped elsewhere, leave the exit status unknown and count as failure.
            if (done < 0 && errno != EINTR)
                return false;
            if (std::chrono::steady_clock::now() >= deadline) {
                ::kill(child, SIGTERM);
                // Gives pppd 200 ms to end by itself after SIGTERM before it is killed. Either way
                // the child is reaped before returning.
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                if (::waitpid(child, &status, WNOHANG) != child) {
                    ::kill(child, SIGKILL);
                    ::waitpid(child, &status, 0);
                }
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    PppdOptions m_options;
    std::mutex m_mutex;
    LinkHandle m_next = 1;
    std::map<LinkHandle, std::string> m_entries;
    // Holds only links made by Dial. An enumerated link has a record in m_entries but none here,
    // which is why HangUp refuses it.
    std::map<LinkHandle, pid_t> m_dialled;
};

} // namespace

// Barring a leading dash also keeps pppd from reading the entry as an option.
bool IsValidEntryName(const std::string& entry)
{
    if (entry.empty() || entry.size() > 64 || entry.front() == '.' || entry.front() == '-')
        return false;
    for (char c : entry) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                  c == '-' || c == '.';
        if (!ok)
            return false;
    }
    return true;
}

bool IsUsablePeerAddress(const std::string& dotted)
{
    in_addr address{};
    if (dotted.empty() || dotted.size() > 15 || ::inet_pton(AF_INET, dotted.c_str(), &address) != 1)
        return false;
    uint32_t host = ntohl(address.s_addr);
    uint32_t first = host >> 24;
    return first != 0 && first != 127 && first < 224;
}

std::string SystemPeerAddress(const std::string& interfaceName)
{
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return {};
    std::string result;
    for (ifaddrs* it = list; it != nullptr; it = it->ifa_next) {
        // On Linux the peer address shares its storage with the broadcast address, so
        // IFF_POINTOPOINT must be checked before it is read as a peer.
        if (it->ifa_name == nullptr || interfaceName != it->ifa_name || it->ifa_addr == nullptr ||
            it->ifa_addr->sa_family != AF_INET || !(it->ifa_flags & IFF_POINTOPOINT) || it->ifa_dstaddr == nullptr ||
            it->ifa_dstaddr->sa_family != AF_INET)
            continue;
        char text[INET_ADDRSTRLEN] = {};
        const auto* peer = reinterpret_cast<const sockaddr_in*>(it->ifa_dstaddr);
        if (::inet_ntop(AF_INET, &peer->sin_addr, text, sizeof text) != nullptr)
            result = text;
        // The first matching address decides. Leaving by break still reaches freeifaddrs.
        break;
    }
    ::freeifaddrs(list);
    return result;
}

std::unique_ptr<DialUpProvider> MakePppdProvider(PppdOptions options)
{
    return std::make_unique<PppdProvider>(std::move(options));
}

std::unique_ptr<DialUpProvider> MakeUnavailableProvider()
{
    return std::make_unique<UnavailableProvider>();
}

std::unique_ptr<DialUpProvider> MakeDefaultProvider()
{
    // Availability is tested once here, so a pppd installed later is not picked up by an
    // unavailable provider already handed out.
    auto pppd = MakePppdProvider();
    if (pppd->IsAvailable())
        return pppd;
    return MakeUnavailableProvider();
}

} // namespace k71q::dialup
