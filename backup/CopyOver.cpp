#include "backup/CopyOver.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "backup/FileWrites.h"

namespace zt::bck {
namespace {

constexpr size_t kBlock = 64 * 1024;

// The system's English text for an error number, whatever the process locale.
std::string ErrorText(int error) {
    if (const char* text = ::strerrordesc_np(error)) return text;
    return "error " + std::to_string(error);
}

std::string FileName(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

CopyOver::CopyOver(std::string target, std::string keepFolder, FreeSpace freeSpace, Note note)
    : target_(std::move(target)), keepFolder_(std::move(keepFolder)), freeSpace_(std::move(freeSpace)),
      note_(std::move(note)) {}

bool CopyOver::Run(int from, const std::string& header) {
    report_.clear();
    copy_.clear();
    // Opened to be read too: the copy comes from the very file that is then written over.
    const int out = ::open(target_.c_str(), O_RDWR | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (out < 0) {
        Kept("it could not be opened to be read and written (" + ErrorText(errno) + ")", 0, 0);
        return false;
    }
    struct stat st {};
    struct stat mine {};
    if (::fstat(out, &st) != 0 || !S_ISREG(st.st_mode) || ::fstat(from, &mine) != 0) {
        Kept("it is no longer a regular file that can be read", 0, 0);
        ::close(out);
        return false;
    }
    if (!Reserve(out, st.st_size, mine.st_size) || !KeepCopy(out, st.st_size)) {
        ::close(out);
        return false;
    }
    if (note_) note_(target_ + ": its earlier backup is kept as " + copy_ + " while the new one is copied over it");
    bool good = WriteOver(out, from, header);
    int error = errno;
    if (::close(out) != 0 && good) good = false, error = errno;
    if (!good) {
        report_.push_back(target_ + " must not be restored: the copy of the new backup over it failed (" +
                          ErrorText(error) +
                          "), so it may hold part of the new backup, possibly followed by the rest of the earlier "
                          "one. The earlier backup is kept as " + copy_);
        return false;
    }
    ::unlink(copy_.c_str());
    copy_.clear();
    return true;
}

// Reserves the new backup's bytes on the open earlier file before any byte
// of it changes. fallocate itself, not posix_fallocate, which imitates it by
// writing where the file system lacks it and would lengthen the file.
bool CopyOver::Reserve(int out, int64_t earlier, int64_t size) {
    if (size <= 0) return true;
    int rc;
    do rc = ::fallocate(out, 0, 0, size);
    while (rc != 0 && errno == EINTR);
    if (rc == 0) return true;
    const int error = errno;
    // Nothing to reserve with (a seccomp filter may answer ENOSYS): the file
    // system's word on its free space.
    if (error == EOPNOTSUPP || error == ENOSYS) {
        if (size <= earlier) return true;
        const uint64_t more = static_cast<uint64_t>(size - earlier);
        const std::optional<uint64_t> avail = Free(out);
        // Not known: the copy is tried, and a failure midway is reported.
        if (!avail || *avail >= more) return true;
        Kept("the new backup needs " + std::to_string(more) + " bytes more on its file system, which has " +
                 std::to_string(*avail) + " free",
             0, earlier);
        return false;
    }
    // A reservation that ran out part way may have lengthened the file.
    Kept("the new backup's " + std::to_string(size) + " bytes could not be reserved on its file system (" +
             ErrorText(error) + ")",
         CutBack(out, earlier), earlier);
    return false;
}

// A whole copy of the earlier backup, synced with its folder entry, under a
// name of its own: a later run never writes a mixed file over the only whole
// one. It is written under a hidden name and gets its visible one only when
// whole, so that a kill meanwhile leaves no visible copy that is not.
bool CopyOver::KeepCopy(int out, int64_t earlier) {
    std::string hidden = keepFolder_ + "/." + FileName(target_) + ".earlier-XXXXXX";
    const int fd = ::mkostemp(hidden.data(), O_CLOEXEC);  // 0600, created exclusively
    bool good = fd >= 0;
    int error = errno;
    std::string block(kBlock, '\0');
    for (off_t at = 0; good && at < earlier;) {
        const size_t want = static_cast<size_t>(std::min<int64_t>(kBlock, earlier - at));
        const ssize_t n = ReadAt(out, block.data(), want, at);
        if (n <= 0) {
            error = n == 0 ? EIO : errno;  // shorter than it was a moment ago
            good = false;
        } else if (!WriteAt(fd, block.data(), static_cast<size_t>(n), at)) {
            error = errno;
            good = false;
        } else {
            at += n;
        }
    }
    if (good && !Sync(fd)) good = false, error = errno;
    if (fd >= 0 && ::close(fd) != 0 && good) good = false, error = errno;
    // link, not rename: it never replaces a file of that name.
    const std::string visible = keepFolder_ + "/" + hidden.substr(keepFolder_.size() + 2);
    if (good && ::link(hidden.c_str(), visible.c_str()) != 0) good = false, error = errno;
    if (fd >= 0) ::unlink(hidden.c_str());
    if (good && !SyncFolder(keepFolder_)) {
        error = errno;
        good = false;
        ::unlink(visible.c_str());
    }
    if (good) {
        copy_ = visible;
        return true;
    }
    // A reservation may have lengthened the file.
    const int cutBack = CutBack(out, earlier);
    Kept("no copy of it could be kept in " + keepFolder_ + " (" + ErrorText(error) +
             "), and without one it is not written over",
         cutBack, earlier);
    return false;
}

// Written over from the start and cut to length only at the end: a
// truncation first would give back the room just reserved. The placeholder
// line stays until the rest is synced; the header goes last.
bool CopyOver::WriteOver(int out, int from, const std::string& header) {
    std::string block(kBlock, '\0');
    off_t at = 0;
    for (;;) {
        const ssize_t n = ReadAt(from, block.data(), block.size(), at);
        if (n < 0) return false;
        if (n == 0) break;
        if (!WriteAt(out, block.data(), static_cast<size_t>(n), at)) return false;
        at += n;
    }
    int rc;
    while ((rc = ::ftruncate(out, at)) != 0 && errno == EINTR) {
    }
    return rc == 0 && Sync(out) && WriteAt(out, header.data(), header.size(), 0) && Sync(out);
}

int CopyOver::CutBack(int out, int64_t earlier) {
    struct stat now {};
    if (::fstat(out, &now) != 0) return errno;
    if (now.st_size <= earlier) return 0;
    while (::ftruncate(out, earlier) != 0) {
        if (errno != EINTR) return errno;
    }
    return 0;
}

std::optional<uint64_t> CopyOver::Free(int fd) const {
    if (freeSpace_) return freeSpace_(fd);
    struct statvfs fs {};
    if (::fstatvfs(fd, &fs) != 0) return std::nullopt;
    return static_cast<uint64_t>(fs.f_bavail) * fs.f_frsize;
}

void CopyOver::Kept(const std::string& why, int cutBackError, int64_t earlier) {
    if (cutBackError == 0) {
        report_.push_back(target_ + " is kept as it was: " + why);
        return;
    }
    report_.push_back(target_ + " holds the earlier backup but may now be longer, with zeros after its " +
                      std::to_string(earlier) + " bytes: " + why + ", and it could not be cut back to them (" +
                      ErrorText(cutBackError) + ")");
}

}  // namespace zt::bck
