/*
 * Keeps registry keys and values in hive text files and serves them from a per-path cache of
 * parsed trees. Reads go through WithKey, which reloads a hive when its file has changed; changes
 * go through Mutate, which locks, reloads, edits the tree and replaces the file. A RegistryKey
 * holds just a hive, an access mode and a path, so its queries and changes look the key up again
 * in the current content. The profile functions build a path from the stored profile key and then
 * use a short-lived RegistryKey on the user hive. One non-recursive mutex guards the cache and the
 * profile key, so code running under it, callbacks included, must not call a function that takes
 * it again.
 */
#include "platform/registry/Registry.h"

#include "platform/registry/HiveFormat.h"
#include "platform/registry/HiveLocation.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

namespace k71q::registry {

namespace {

// How long a writer waits for another process's write before giving up.
constexpr auto kLockWait = std::chrono::seconds(10);

// Fingerprint of a file, used to tell whether a cached tree still matches the disk. A save by
// rename brings a new inode, and an edit in place normally shows in the size or the times.
struct FileIdentity {
    bool exists = false;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    timespec mtime{};
    timespec ctime{};

    static FileIdentity From(const struct stat& st)
    {
        FileIdentity id;
        id.exists = true;
        id.dev = st.st_dev;
        id.ino = st.st_ino;
        id.size = st.st_size;
        id.mtime = st.st_mtim;
        id.ctime = st.st_ctim;
        return id;
    }
    bool operator==(const FileIdentity& o) const
    {
        if (exists != o.exists)
            return false;
        // Two absent files count as equal, so a missing hive is cached as an empty one until a
        // file appears.
        if (!exists)
            return true;
        return dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
               mtime.tv_nsec == o.mtime.tv_nsec && ctime.tv_sec == o.ctime.tv_sec && ctime.tv_nsec == o.ctime.tv_nsec;
    }
};

// Cached state of one hive file. The flag loaded means that a load was attempted, not that it
// succeeded: a failed load is cached too, with its status and an empty root.
struct HiveState {
    bool loaded = false;
    FileIdentity identity;
    HiveNode root;
    long status = kSuccess;  // of the last load
    std::string error;       // of the last load or write
    std::string reported;    // the last error already written to stderr
};

// A function-local static is built on first use, so calls made from other static initialisers also
// find a constructed mutex.
std::mutex& CacheMutex()
{
    static std::mutex m;
    return m;
}

// Keyed by file path rather than by Hive, so a changed environment variable leads to a separate
// entry. References to entries stay valid when others are added, because std::map does not move
// its nodes.
std::map<std::string, HiveState>& Cache()
{
    static std::map<std::string, HiveState> hives;
    return hives;
}

std::string& ProfileKeyStore()
{
    static std::string key;
    return key;
}

// An unset variable and one set to nothing both give an empty string, so callers treat them alike.
std::string Env(const char* name)
{
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

// Takes HOME first and the password database second; an empty result means neither gave a folder.
std::string HomeFolder()
{
    std::string home = Env("HOME");
    if (!home.empty())
        return home;
    struct passwd pw;
    struct passwd* found = nullptr;
    char buf[4096];
    // pw_dir points into buf, so it has to be copied into the returned string before this function
    // ends.
    if (getpwuid_r(getuid(), &pw, buf, sizeof buf, &found) == 0 && found && found->pw_dir)
        return found->pw_dir;
    return {};
}

// Prints an error once while it repeats, so polling a broken hive does not flood stderr. A
// successful load clears error but not reported, so the same text coming back later is not printed
// again.
void Report(HiveState& st)
{
    if (!st.error.empty() && st.error != st.reported) {
        std::fprintf(stderr, "k71q registry: %s\n", st.error.c_str());
        st.reported = st.error;
    }
}

// Turns permission errors and a read-only file system into kAccessDenied. EACCES gives 5, for
// example, while ENOSPC gives whatever code the caller passed as otherwise.
long ErrnoResult(int err, long otherwise)
{
    return (err == EACCES || err == EPERM || err == EROFS) ? kAccessDenied : otherwise;
}

// Loads the hive into st unless the cached tree is still the file's content.
long Load(const std::string& path, Hive hive, HiveState& st, bool force)
{
    struct stat sb;
    FileIdentity now;
    // When stat fails, now stays at exists = false, which matches the identity stored for a
    // missing hive.
    if (::stat(path.c_str(), &sb) == 0)
        now = FileIdentity::From(sb);
    // An unchanged file returns the remembered status, failures included, so a malformed hive is
    // not parsed again on each read. Mutate passes force because its change must start from what
    // is on disk while it holds the lock.
    if (!force && st.loaded && now == st.identity)
        return st.status;

    st.loaded = true;
    // Old content is dropped before the file is opened, so no failure below can leave stale keys
    // readable.
    st.root = HiveNode{};
    // Non-blocking, so a FIFO or device put in the hive's place cannot hang the
    // caller; anything but a regular file is refused after the fstat below.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        int err = errno;
        // A hive that does not exist yet is an empty hive, not an error. Lookups in it then end in
        // kFileNotFound, which is what lets Create go on to make the file.
        if (err == ENOENT) {
            st.identity = FileIdentity{};
            st.status = kSuccess;
            st.error.clear();
            return st.status;
        }
        st.identity = now;
        st.status = kCannotRead;
        st.error = path + ": " + std::strerror(err);
        Report(st);
        return st.status;
    }
    std::string text;
    std::string why;
    if (::fstat(fd, &sb) != 0) {
        why = std::strerror(errno);
    } else if (!S_ISREG(sb.st_mode)) {
        why = "not a regular file";
    } else if (static_cast<std::size_t>(sb.st_size) > kMaxHiveBytes) {
        why = "file too large";
    } else {
        // Taken from the open descriptor, so it describes the file whose bytes are read even if
        // the path was replaced after the stat above.
        st.identity = FileIdentity::From(sb);
        text.resize(static_cast<std::size_t>(sb.st_size));
        std::size_t got = 0;
        // A read may return fewer bytes than asked, so the loop goes on until the size is reached.
        // If the file ends sooner, the resize below cuts text to the bytes received.
        while (got < text.size()) {
            ssize_t n = ::read(fd, text.data() + got, text.size() - got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += static_cast<std::size_t>(n);
        }
        text.resize(got);
    }
    ::close(fd);
    if (why.empty() && !ParseHive(text, RootName(hive), st.root, why))
        why = "malformed hive, " + why + " (the file is left as it is)";
    if (!why.empty()) {
        // Remembering the identity of the rejected file keeps the failure cached until the file
        // changes; the root is emptied because the parser may have filled part of it.
        st.identity = now;
        st.root = HiveNode{};
        st.status = kBadDatabase;
        st.error = path + ": " + why;
        Report(st);
        return st.status;
    }
    st.status = kSuccess;
    st.error.clear();
    return st.status;
}

// Creates the hive's parent folders where needed. The error_code overloads keep file system errors
// from being thrown; a failing mkdir sets why and returns false.
bool EnsureFolder(const std::string& path, Hive hive, std::string& why)
{
    std::filesystem::path folder = std::filesystem::path(path).parent_path();
    // A bare file name has no parent part and lies in the current folder, so there is nothing to
    // make.
    if (folder.empty())
        return true;
    std::error_code ec;
    if (std::filesystem::is_directory(folder, ec))
        return true;
    // Make the missing folders from the top down, private for the user's hive.
    mode_t mode = hive == Hive::CurrentUser ? 0700 : 0755;
    std::filesystem::path built;
    // For /home/u/.config/k71q the loop tests /, /home, /home/u and so on, and makes just the
    // levels that are missing. The mode applies to new folders; existing ones keep theirs.
    for (const auto& part : folder) {
        built /= part;
        if (std::filesystem::is_directory(built, ec))
            continue;
        // EEXIST is accepted because another process may create the same folder between the test
        // and the mkdir.
        if (::mkdir(built.c_str(), mode) != 0 && errno != EEXIST) {
            why = built.string() + ": " + std::strerror(errno);
            return false;
        }
    }
    return true;
}

// The file that a save replaces: links are followed to the file they end at,
// so that a hive kept elsewhere behind a link stays linked, as editors do.
std::string LinkTarget(const std::string& path)
{
    std::filesystem::path p = path;
    // The hop limit ends the walk when links form a cycle.
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code ec;
        if (!std::filesystem::is_symlink(p, ec))
            break;
        const std::filesystem::path next = std::filesystem::read_symlink(p, ec);
        if (ec)
            break;
        // A relative link counts from the folder of the link itself: /a/user.reg pointing to
        // ../b/u.reg becomes /a/../b/u.reg.
        p = next.is_absolute() ? next : p.parent_path() / next;
    }
    return p.string();
}

// Writes text to a temporary file and renames it over path, so a reader sees the whole old hive or
// the whole new one. The caller must resolve links first, because rename would replace the link
// itself. On failure the old hive stays and the temporary file is unlinked.
long WriteAtomically(const std::string& path, const std::string& text, mode_t mode, std::string& why)
{
    // A fresh, unique name created exclusively: whatever already lies beside
    // the hive (a link, a stale temp file) is never opened, truncated or chmod-ed.
    std::string temp = path + ".XXXXXX";
    // The temporary file lies in the hive's own folder because rename cannot cross file systems.
    int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        int err = errno;
        why = path + ": " + std::strerror(err);
        return ErrnoResult(err, kCannotWrite);
    }
    // mkostemp creates the file with mode 0600, so the wanted mode is set explicitly, and the
    // process umask has no part in it.
    bool ok = ::fchmod(fd, mode) == 0;
    std::size_t done = 0;
    while (ok && done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    // The data must reach the disk before the rename; otherwise a crash could leave the hive's
    // name on a file with missing content.
    ok = ok && ::fsync(fd) == 0;
    // Saved here because close and unlink below may overwrite errno.
    int err = errno;
    // close stands first in the expression so that it runs even when an earlier step has failed;
    // otherwise the descriptor would leak.
    ok = (::close(fd) == 0) && ok;
    if (ok && ::rename(temp.c_str(), path.c_str()) != 0) {
        err = errno;
        ok = false;
    }
    if (!ok) {
        why = path + ": " + std::strerror(err);
        ::unlink(temp.c_str());
        return kCannotWrite;
    }
    std::string folder = std::filesystem::path(path).parent_path().string();
    // Syncing the folder makes the rename itself durable. Its result is ignored because the new
    // hive is already in place by then.
    int dfd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return kSuccess;
}

// An exclusive lock on the hive's lock file, released on destruction.
class HiveLock {
public:
    // Locks a separate .lock file, since each save gives the hive a new inode and a lock on the
    // hive would stay with the replaced one. On failure the destructor still closes whatever was
    // opened.
    long Acquire(const std::string& path, std::string& why)
    {
        std::string lockPath = path + ".lock";
        m_fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (m_fd < 0) {
            int err = errno;
            why = lockPath + ": " + std::strerror(err);
            return ErrnoResult(err, kCannotWrite);
        }
        // The steady clock keeps the time limit unaffected by changes to the system time.
        auto deadline = std::chrono::steady_clock::now() + kLockWait;
        // Polls without blocking, since a blocking flock has no time limit. Tries are at least 2
        // ms apart, so a wait of 10 s makes about 5000 at most. Threads of this process that need
        // the cache wait as well, because Mutate holds the mutex meanwhile.
        while (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
            if (errno != EWOULDBLOCK && errno != EINTR) {
                why = lockPath + ": " + std::strerror(errno);
                return kCannotWrite;
            }
            if (std::chrono::steady_clock::now() >= deadline) {
                why = lockPath + ": another process holds the hive locked";
                return kCannotWrite;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return kSuccess;
    }
    ~HiveLock()
    {
        if (m_fd >= 0) {
            ::flock(m_fd, LOCK_UN);
            ::close(m_fd);
        }
    }

private:
    int m_fd = -1;
};

// Read-modify-write of one hive: under the lock the file is read again, the
// change applied to what it holds now, and the result written back whole.
// change(root, changed) returns a result code and sets changed when it altered the tree.
template <class Change>
long Mutate(Hive hive, Change&& change)
{
    // The mutex is taken before the file lock and, being declared first, released after it.
    // Threads of one process therefore queue here and not on the lock file.
    std::lock_guard<std::mutex> guard(CacheMutex());
    std::string path = HivePath(hive);
    if (path.empty())
        return kCannotWrite;
    HiveState& st = Cache()[path];
    std::string why;
    // The folder has to exist before Acquire, which creates the lock file inside it.
    if (!EnsureFolder(path, hive, why)) {
        st.error = why;
        Report(st);
        return kCannotWrite;
    }
    HiveLock lock;
    long result = lock.Acquire(path, why);
    if (result != kSuccess) {
        st.error = why;
        Report(st);
        return result;
    }
    // A hive that cannot be read or parsed ends the change here, so it is not overwritten with an
    // almost empty tree.
    result = Load(path, hive, st, true);
    if (result != kSuccess)
        return result;
    bool changed = false;
    result = change(st.root, changed);
    // Nothing is saved on an error or when changed is false, yet the tree stays cached. A callback
    // must therefore leave the tree untouched in both cases.
    if (result != kSuccess || !changed)
        return result;
    mode_t mode = hive == Hive::CurrentUser ? 0600 : 0644;
    std::string text = FormatHive(st.root, RootName(hive));
    if (text.size() > kMaxHiveBytes) {
        // Never write a hive that could not be read back.
        st.loaded = false;
        st.error = path + ": the change would make the hive larger than its limit";
        Report(st);
        return kCannotWrite;
    }
    result = WriteAtomically(LinkTarget(path), text, mode, why);
    if (result != kSuccess) {
        st.loaded = false;  // the tree is ahead of the file
        st.error = why;
        Report(st);
        return result;
    }
    // The tree now equals the file just written, so storing the new identity spares the next read
    // a parse. If stat fails, the cache is marked unloaded and the next read loads the file.
    struct stat sb;
    if (::stat(path.c_str(), &sb) == 0)
        st.identity = FileIdentity::From(sb);
    else
        st.loaded = false;
    return kSuccess;
}

// Runs read(node) on a key of the current hive content.
template <class Read>
long WithKey(Hive hive, const std::vector<std::string>& parts, Read&& read)
{
    std::lock_guard<std::mutex> guard(CacheMutex());
    std::string path = HivePath(hive);
    if (path.empty())
        return kCannotRead;
    HiveState& st = Cache()[path];
    long result = Load(path, hive, st, false);
    if (result != kSuccess)
        return result;
    HiveNode* node = FindKey(st.root, parts, false);
    if (!node)
        return kFileNotFound;
    return read(*node);
}

// Builds the stored form of a key path: the parts Software and A give Software\A, and no parts
// give an empty string, which stands for the root.
std::string JoinPath(const std::vector<std::string>& parts)
{
    std::string path;
    for (const auto& part : parts) {
        if (!path.empty())
            path += '\\';
        path += part;
    }
    return path;
}

// Compares all the fields, which is meaningful only when unused ones are empty; SetValue passes
// its input through Normalised for that reason.
bool SameValue(const RegistryValue& a, const RegistryValue& b)
{
    return a.type == b.type && a.text == b.text && a.dword == b.dword && a.bytes == b.bytes;
}

// Keeps only the field that the value's kind uses.
RegistryValue Normalised(const RegistryValue& v)
{
    RegistryValue out;
    out.type = v.type;
    if (v.type == static_cast<uint32_t>(ValueType::String))
        out.text = v.text;
    else if (v.type == static_cast<uint32_t>(ValueType::Dword))
        out.dword = v.dword;
    else
        out.bytes = v.bytes;
    return out;
}

// Gives the raw form for the buffer query. The text ab becomes three bytes with its NUL, and the
// dword 0x12345678 becomes 78 56 34 12, lowest byte first on any host.
std::vector<uint8_t> ValueBytes(const RegistryValue& v)
{
    if (v.type == static_cast<uint32_t>(ValueType::String)) {
        std::vector<uint8_t> out(v.text.begin(), v.text.end());
        out.push_back(0);
        return out;
    }
    if (v.type == static_cast<uint32_t>(ValueType::Dword)) {
        return {static_cast<uint8_t>(v.dword), static_cast<uint8_t>(v.dword >> 8), static_cast<uint8_t>(v.dword >> 16),
                static_cast<uint8_t>(v.dword >> 24)};
    }
    return v.bytes;
}

}  // namespace

// ---- Hive locations ----

std::string HivePath(Hive hive)
{
    if (hive == Hive::CurrentUser) {
        std::string path = Env("K71Q_USER_REGISTRY");
        if (!path.empty())
            return path;
        std::string config = Env("XDG_CONFIG_HOME");
        // A relative XDG_CONFIG_HOME is ignored as if unset, since it would make the hive depend
        // on the current folder.
        if (config.empty() || config.front() != '/') {
            std::string home = HomeFolder();
            if (home.empty())
                return {};
            config = home + "/.config";
        }
        return config + "/k71q/user.reg";
    }
    std::string path = Env("K71Q_MACHINE_REGISTRY");
    if (!path.empty())
        return path;
    // Found from where this library was loaded: installed or in a build tree.
    Dl_info info{};
    // The address of this very function tells dladdr which loaded module to name, and dladdr
    // returns 0 on failure.
    if (::dladdr(reinterpret_cast<void*>(&HivePath), &info) == 0 || !info.dli_fname)
        return {};
    std::error_code ec;
    // The loader may report a relative name, so it is made absolute before its parent folder is
    // taken.
    std::filesystem::path lib = std::filesystem::absolute(info.dli_fname, ec);
    if (ec)
        return {};
    return MachineHiveBeside(lib.parent_path().string());
}

std::string HiveError(Hive hive)
{
    std::lock_guard<std::mutex> guard(CacheMutex());
    std::string path = HivePath(hive);
    // Uses find rather than operator[], so that asking for an error does not add an empty cache
    // entry.
    auto it = Cache().find(path);
    return it == Cache().end() ? std::string() : it->second.error;
}

std::string ErrorText(long code)
{
    switch (code) {
    case kSuccess: return "The operation completed successfully.";
    case kFileNotFound: return "The key or value does not exist.";
    case kAccessDenied: return "Access is denied.";
    case kInvalidHandle: return "The key is not open.";
    case kInvalidParameter: return "The key or value name is not valid.";
    case kMoreData: return "The buffer is too small for the value.";
    case kNoMoreItems: return "No more items.";
    case kBadDatabase: return "The registry hive file is malformed.";
    case kCannotRead: return "The registry hive file could not be read.";
    case kCannotWrite: return "The registry hive file could not be written.";
    case kKeyDeleted: return "The key has been deleted.";
    case kUnsupportedType: return "The value is of another type.";
    default: return "Registry error " + std::to_string(code) + ".";
    }
}

bool KeyExists(Hive hive, std::string_view subKey)
{
    std::vector<std::string> parts;
    if (!SplitKeyPath(subKey, parts))
        return false;
    // False covers read failures as well as absence; a caller that must tell them apart needs the
    // result code of RegistryKey::Open.
    return WithKey(hive, parts, [](HiveNode&) { return kSuccess; }) == kSuccess;
}

long DeleteKey(Hive hive, std::string_view subKey)
{
    std::vector<std::string> parts;
    // An empty path is refused because the root has no parent to be erased from.
    if (!SplitKeyPath(subKey, parts) || parts.empty())
        return kInvalidParameter;
    // Checking first avoids making folders and a lock file just to learn that the key is absent.
    // The answer may be out of date by the time the lock is held, so the callback looks again.
    long exists = WithKey(hive, parts, [](HiveNode&) { return kSuccess; });
    if (exists != kSuccess)
        return exists;
    // Child keys are indexed by folded name, so the last part is folded to match whatever its
    // spelling. The remaining parts lead to the parent, and erasing the one entry there removes
    // the subtree.
    std::string last = FoldName(parts.back());
    parts.pop_back();
    return Mutate(hive, [&](HiveNode& root, bool& changed) {
        HiveNode* parent = FindKey(root, parts, false);
        if (!parent || parent->keys.erase(last) == 0)
            return kFileNotFound;
        changed = true;
        return kSuccess;
    });
}

// ---- RegistryKey ----

long RegistryKey::Open(Hive hive, std::string_view subKey, Access access)
{
    std::vector<std::string> parts;
    if (!SplitKeyPath(subKey, parts))
        return kInvalidParameter;
    long result = WithKey(hive, parts, [](HiveNode&) { return kSuccess; });
    if (result != kSuccess)
        return result;
    // The members change only after success, which is how a failed call leaves the held key as it
    // was. Nothing pins the key in the hive; a later deletion is noticed when the key is next
    // used.
    m_open = true;
    m_hive = hive;
    m_access = access;
    m_path = JoinPath(parts);
    return kSuccess;
}

long RegistryKey::Create(Hive hive, std::string_view subKey)
{
    std::vector<std::string> parts;
    if (!SplitKeyPath(subKey, parts))
        return kInvalidParameter;
    // An existing key needs no write.
    long result = WithKey(hive, parts, [](HiveNode&) { return kSuccess; });
    // Only absence leads to a write; a malformed or unreadable hive returns its own code.
    if (result == kFileNotFound) {
        result = Mutate(hive, [&](HiveNode& root, bool& changed) {
            // Another process may have made the key since the first look; changed then stays false
            // and nothing is saved.
            if (!FindKey(root, parts, false)) {
                FindKey(root, parts, true);
                changed = true;
            }
            return kSuccess;
        });
    }
    if (result != kSuccess)
        return result;
    m_open = true;
    m_hive = hive;
    m_access = Access::ReadWrite;
    m_path = JoinPath(parts);
    return kSuccess;
}

// The new key gets the access asked for, not that of this key. Passing this key as out works,
// because the joined path is a separate string. Below the root m_path is empty, so the joined path
// starts with a backslash.
long RegistryKey::OpenSubKey(std::string_view subKey, Access access, RegistryKey& out) const
{
    if (!m_open)
        return kInvalidHandle;
    return out.Open(m_hive, m_path + '\\' + std::string(subKey), access);
}

long RegistryKey::CreateSubKey(std::string_view subKey, RegistryKey& out) const
{
    if (!m_open)
        return kInvalidHandle;
    if (m_access != Access::ReadWrite)
        return kAccessDenied;
    return out.Create(m_hive, m_path + '\\' + std::string(subKey));
}

// The hive member keeps its last value; the queries and changes check m_open before they use it.
void RegistryKey::Close()
{
    m_open = false;
    m_access = Access::Read;
    m_path.clear();
}

namespace {

// Runs a read on the held path. A failed lookup of the key and a missing value both arrive as
// kFileNotFound, so a second look decides: if the key itself is gone, the result becomes
// kKeyDeleted.
template <class Read>
long ReadOpenKey(bool open, Hive hive, const std::string& path, Read&& read)
{
    if (!open)
        return kInvalidHandle;
    std::vector<std::string> parts;
    if (!SplitKeyPath(path, parts))
        return kInvalidParameter;
    long result = WithKey(hive, parts, read);
    // KeyExists takes the mutex itself, so it can run only after WithKey has returned and released
    // it.
    return result == kFileNotFound && !KeyExists(hive, path) ? kKeyDeleted : result;
}

// Checks in the order open, writable, path, and then changes the key under the hive lock. A key
// deleted meanwhile is reported and not created again. The callback must return long, because the
// lambda's deduced return type has to agree with kKeyDeleted.
template <class Change>
long ChangeOpenKey(bool open, bool writable, Hive hive, const std::string& path, Change&& change)
{
    if (!open)
        return kInvalidHandle;
    if (!writable)
        return kAccessDenied;
    std::vector<std::string> parts;
    if (!SplitKeyPath(path, parts))
        return kInvalidParameter;
    return Mutate(hive, [&](HiveNode& root, bool& changed) {
        HiveNode* node = FindKey(root, parts, false);
        if (!node)
            return kKeyDeleted;
        return change(*node, changed);
    });
}

}  // namespace

long RegistryKey::QueryValue(std::string_view name, RegistryValue& out) const
{
    return ReadOpenKey(m_open, m_hive, m_path, [&](HiveNode& node) {
        auto it = node.values.find(FoldName(name));
        if (it == node.values.end())
            return kFileNotFound;
        // The map entry pairs the spelling of the name with the value. out is assigned only on
        // success, so a failed query leaves it alone.
        out = it->second.second;
        return kSuccess;
    });
}

long RegistryKey::QueryString(std::string_view name, std::string& out) const
{
    RegistryValue v;
    long result = QueryValue(name, v);
    if (result != kSuccess)
        return result;
    // The match is exact: an ExpandString value is refused here although it holds text, and has to
    // be read through QueryValue.
    if (v.type != static_cast<uint32_t>(ValueType::String))
        return kUnsupportedType;
    out = std::move(v.text);
    return kSuccess;
}

long RegistryKey::QueryDword(std::string_view name, uint32_t& out) const
{
    RegistryValue v;
    long result = QueryValue(name, v);
    if (result != kSuccess)
        return result;
    if (v.type != static_cast<uint32_t>(ValueType::Dword))
        return kUnsupportedType;
    out = v.dword;
    return kSuccess;
}

long RegistryKey::QueryBinary(std::string_view name, std::vector<uint8_t>& out) const
{
    RegistryValue v;
    long result = QueryValue(name, v);
    if (result != kSuccess)
        return result;
    // Other kinds kept as bytes, such as MultiString or Qword, are refused as well.
    if (v.type != static_cast<uint32_t>(ValueType::Binary))
        return kUnsupportedType;
    out = std::move(v.bytes);
    return kSuccess;
}

long RegistryKey::QueryValue(void* buffer, std::string_view name, uint32_t& size, uint32_t* type) const
{
    RegistryValue v;
    long result = QueryValue(name, v);
    if (result != kSuccess)
        return result;
    std::vector<uint8_t> data = ValueBytes(v);
    // The type is delivered before the size check, so a caller with too small a buffer still
    // learns the kind. A failed lookup leaves both size and type as they were.
    if (type)
        *type = v.type;
    // The incoming size is saved before it is overwritten. For the text abc and a buffer of 3,
    // size becomes 4 and the result is kMoreData with nothing copied.
    uint32_t capacity = size;
    size = static_cast<uint32_t>(data.size());
    if (!buffer)
        return kSuccess;
    if (capacity < data.size())
        return kMoreData;
    if (!data.empty())
        std::memcpy(buffer, data.data(), data.size());
    return kSuccess;
}

long RegistryKey::SetValue(std::string_view name, const RegistryValue& value) const
{
    // The name is checked before the key, so a bad name on a closed key gives kInvalidParameter
    // and not kInvalidHandle.
    if (!IsValidValueName(name))
        return kInvalidParameter;
    RegistryValue stored = Normalised(value);
    return ChangeOpenKey(m_open, m_access == Access::ReadWrite, m_hive, m_path, [&](HiveNode& node, bool& changed) {
        std::string folded = FoldName(name);
        auto it = node.values.find(folded);
        if (it == node.values.end()) {
            node.values.emplace(folded, std::make_pair(std::string(name), stored));
            changed = true;
        } else if (!SameValue(it->second.second, stored)) {
            it->second.second = stored;  // the first spelling of the name stays
            changed = true;
        }
        return kSuccess;
    });
}

long RegistryKey::SetString(std::string_view name, std::string_view text) const
{
    RegistryValue v;
    v.type = static_cast<uint32_t>(ValueType::String);
    v.text = std::string(text);
    return SetValue(name, v);
}

long RegistryKey::SetDword(std::string_view name, uint32_t value) const
{
    RegistryValue v;
    v.type = static_cast<uint32_t>(ValueType::Dword);
    v.dword = value;
    return SetValue(name, v);
}

long RegistryKey::SetBinary(std::string_view name, std::span<const uint8_t> bytes) const
{
    RegistryValue v;
    v.type = static_cast<uint32_t>(ValueType::Binary);
    v.bytes.assign(bytes.begin(), bytes.end());
    return SetValue(name, v);
}

long RegistryKey::DeleteValue(std::string_view name) const
{
    return ChangeOpenKey(m_open, m_access == Access::ReadWrite, m_hive, m_path, [&](HiveNode& node, bool& changed) {
        if (node.values.erase(FoldName(name)) == 0)
            return kFileNotFound;
        changed = true;
        return kSuccess;
    });
}

// The path is relative to this key: A\B looks up A below it and erases B there. An absent sub-key
// gives kFileNotFound, while kKeyDeleted means this key itself has gone.
long RegistryKey::DeleteSubKey(std::string_view subKey) const
{
    std::vector<std::string> parts;
    if (!SplitKeyPath(subKey, parts) || parts.empty())
        return kInvalidParameter;
    std::string last = FoldName(parts.back());
    parts.pop_back();
    return ChangeOpenKey(m_open, m_access == Access::ReadWrite, m_hive, m_path, [&](HiveNode& node, bool& changed) {
        HiveNode* parent = FindKey(node, parts, false);
        if (!parent || parent->keys.erase(last) == 0)
            return kFileNotFound;
        changed = true;
        return kSuccess;
    });
}

long RegistryKey::EnumSubKeys(std::vector<std::string>& names) const
{
    return ReadOpenKey(m_open, m_hive, m_path, [&](HiveNode& node) {
        // Cleared inside the callback, so the caller's list survives when the key cannot be read.
        names.clear();
        for (const auto& [folded, child] : node.keys)
            names.push_back(child->name);
        return kSuccess;
    });
}

long RegistryKey::EnumValues(std::vector<std::string>& names) const
{
    return ReadOpenKey(m_open, m_hive, m_path, [&](HiveNode& node) {
        names.clear();
        for (const auto& [folded, entry] : node.values)
            names.push_back(entry.first);
        return kSuccess;
    });
}

// Each call counts through the current content, so indexes shift when keys are added or deleted
// between calls. After deleting the key at 0, the former 1 is at 0; EnumSubKeys gives a single
// consistent list instead.
long RegistryKey::EnumSubKey(uint32_t index, std::string& name) const
{
    return ReadOpenKey(m_open, m_hive, m_path, [&](HiveNode& node) {
        // This test must come before std::next, which may not step past the end. With two
        // sub-keys, 0 and 1 are valid and 2 ends the enumeration.
        if (index >= node.keys.size())
            return kNoMoreItems;
        name = std::next(node.keys.begin(), index)->second->name;
        return kSuccess;
    });
}

long RegistryKey::EnumValue(uint32_t index, std::string& name, uint32_t* type) const
{
    return ReadOpenKey(m_open, m_hive, m_path, [&](HiveNode& node) {
        if (index >= node.values.size())
            return kNoMoreItems;
        const auto& entry = std::next(node.values.begin(), index)->second;
        name = entry.first;
        // type may be null when the caller wants only the name.
        if (type)
            *type = entry.second.type;
        return kSuccess;
    });
}

// ---- The application profile ----

void SetProfileKey(std::string_view company, std::string_view application)
{
    std::lock_guard<std::mutex> guard(CacheMutex());
    ProfileKeyStore() = "Software\\" + std::string(company) + "\\" + std::string(application);
}

std::string ProfileKey()
{
    std::lock_guard<std::mutex> guard(CacheMutex());
    return ProfileKeyStore();
}

namespace {

// Joins the profile key and a section, and fails while no profile key is set. It takes the mutex
// through ProfileKey, so it must run before the hive calls and not inside their callbacks.
bool SectionPath(std::string_view section, std::string& path)
{
    path = ProfileKey();
    if (path.empty())
        return false;
    path += '\\';
    path += section;
    return true;
}

}  // namespace

// Any failure gives the default, be it a missing entry, another kind or a malformed hive;
// HiveError can tell a file problem from plain absence.
std::string GetProfileString(std::string_view section, std::string_view entry, std::string_view defaultValue)
{
    std::string path;
    RegistryKey key;
    std::string text;
    if (!SectionPath(section, path) || key.Open(Hive::CurrentUser, path) != kSuccess ||
        key.QueryString(entry, text) != kSuccess)
        return std::string(defaultValue);
    return text;
}

int GetProfileInt(std::string_view section, std::string_view entry, int defaultValue)
{
    std::string path;
    RegistryKey key;
    uint32_t value = 0;
    if (!SectionPath(section, path) || key.Open(Hive::CurrentUser, path) != kSuccess ||
        key.QueryDword(entry, value) != kSuccess)
        return defaultValue;
    // Undoes the cast in WriteProfileInt: -1 is stored as 4294967295 and comes back as -1.
    return static_cast<int>(value);
}

bool GetProfileBinary(std::string_view section, std::string_view entry, std::vector<uint8_t>& out)
{
    std::string path;
    RegistryKey key;
    // The chain stops at the first failure, and out is written only when the last step succeeds.
    return SectionPath(section, path) && key.Open(Hive::CurrentUser, path) == kSuccess &&
           key.QueryBinary(entry, out) == kSuccess;
}

bool WriteProfileString(std::string_view section, const char* entry, const char* value)
{
    std::string path;
    if (!SectionPath(section, path))
        return false;
    // Tested before value, so a null entry deletes the section whatever value holds. A section
    // that does not exist gives false.
    if (!entry)
        return DeleteKey(Hive::CurrentUser, path) == kSuccess;
    if (!value) {
        // Deleting an entry never creates its section.
        RegistryKey key;
        return key.Open(Hive::CurrentUser, path, Access::ReadWrite) == kSuccess && key.DeleteValue(entry) == kSuccess;
    }
    // The explicit string_view arguments select the other overload; passing the pointers on would
    // call this function again without end.
    return WriteProfileString(section, std::string_view(entry), std::string_view(value));
}

bool WriteProfileString(std::string_view section, std::string_view entry, std::string_view value)
{
    std::string path;
    RegistryKey key;
    // Create and SetString are two separate locked updates, so a new section is saved once empty
    // and once with its entry. If another process deletes the section in between, the second step
    // fails and the result is false.
    return SectionPath(section, path) && key.Create(Hive::CurrentUser, path) == kSuccess &&
           key.SetString(entry, value) == kSuccess;
}

bool WriteProfileInt(std::string_view section, std::string_view entry, int value)
{
    std::string path;
    RegistryKey key;
    return SectionPath(section, path) && key.Create(Hive::CurrentUser, path) == kSuccess &&
           key.SetDword(entry, static_cast<uint32_t>(value)) == kSuccess;
}

bool WriteProfileBinary(std::string_view section, std::string_view entry, std::span<const uint8_t> bytes)
{
    std::string path;
    RegistryKey key;
    return SectionPath(section, path) && key.Create(Hive::CurrentUser, path) == kSuccess &&
           key.SetBinary(entry, bytes) == kSuccess;
}

}  // namespace k71q::registry
