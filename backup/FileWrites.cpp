#include "backup/FileWrites.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace zt::bck {

bool WriteAt(int fd, const char* data, size_t length, off_t at) {
    for (size_t done = 0; done < length;) {
        const ssize_t n = ::pwrite(fd, data + done, length - done, at + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

ssize_t ReadAt(int fd, char* data, size_t length, off_t at) {
    for (;;) {
        const ssize_t n = ::pread(fd, data, length, at);
        if (n >= 0 || errno != EINTR) return n;
    }
}

bool Sync(int fd) { return ::fsync(fd) == 0 || errno == EINVAL; }

bool SyncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool synced = Sync(fd);
    const int error = errno;
    ::close(fd);
    errno = error;
    return synced;
}

CloseAtEnd::~CloseAtEnd() {
    if (fd >= 0) ::close(fd);
}

std::string ErrorText(int error) {
    if (const char* text = ::strerrordesc_np(error)) return text;
    return "error " + std::to_string(error);
}

namespace {

// Six characters as mkstemp picks them.
std::string RandomSuffix() {
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char bytes[6] {};
    if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
        for (unsigned char& b : bytes) b = static_cast<unsigned char>(std::rand());
    }
    std::string out;
    for (unsigned char b : bytes) out += kLetters[b % (sizeof kLetters - 1)];
    return out;
}

// An unnamed file's link: through its descriptor where the process may
// (CAP_DAC_READ_SEARCH), else through /proc as anyone may.
int LinkUnnamed(int fd, const std::string& path) {
    if (::linkat(fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0) return 0;
    if (errno == EEXIST) return EEXIST;
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
}

}  // namespace

int NewFileIn(const std::string& folder, const std::string& name, std::string& hidden) {
    hidden.clear();
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    // A file system without unnamed files answers EOPNOTSUPP; a kernel
    // that does not know them takes the folder for the file (EISDIR).
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return fd;
    std::string pattern = folder + "/." + name + "XXXXXX";
    const int named = ::mkostemp(pattern.data(), O_CLOEXEC);  // 0600, created exclusively
    if (named >= 0) hidden = std::move(pattern);
    return named;
}

bool NameFile(int fd, const std::string& hidden, const std::string& folder, const std::string& name,
              std::string& visible) {
    int error = EEXIST;
    // Another file of the name (a copy that an earlier run kept) is left alone.
    for (int tries = 0; tries < 100 && error == EEXIST; ++tries) {
        visible = folder + "/" + name + RandomSuffix();
        error = hidden.empty() ? LinkUnnamed(fd, visible)
                               : (::link(hidden.c_str(), visible.c_str()) == 0 ? 0 : errno);
    }
    if (error != 0) visible.clear();
    errno = error;
    return error == 0;
}

}  // namespace zt::bck
