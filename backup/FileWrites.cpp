#include "backup/FileWrites.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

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

}  // namespace zt::bck
