#include "backup/CopyOver.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "backup/BackupFile.h"
#include "backup/FileWrites.h"

namespace zt::bck {
namespace {

constexpr size_t kBlock = 64 * 1024;

std::string FileName(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Whether the file's first line is a header that the restore takes: a copy
// over it that failed leaves the placeholder there.
bool HoldsWholeBackup(int fd) {
    char first[256];
    const ssize_t n = ReadAt(fd, first, sizeof first, 0);
    if (n <= 0) return false;
    const std::string_view text(first, static_cast<size_t>(n));
    return ParseHeader(text.substr(0, text.find('\n'))).has_value();
}

}  // namespace

CopyOver::CopyOver(std::string target, std::string keepFolder, FreeSpace freeSpace, Note note)
    : target_(std::move(target)), keepFolder_(std::move(keepFolder)), freeSpace_(std::move(freeSpace)),
      note_(std::move(note)) {}

bool CopyOver::Run(int from, const std::string& header) {
    report_.clear();
    copy_.clear();
    reserved_ = false;
    // Opened to be read too: the copy comes from the very file that is then written over.
    const int out = ::open(target_.c_str(), O_RDWR | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (out < 0) {
        Kept("it could not be opened to be read and written (" + ErrorText(errno) + ")");
        return false;
    }
    const CloseAtEnd closer {out};  // and lets the lock go, after the copy is removed
    if (!Lock(out)) return false;
    struct stat st {};
    struct stat mine {};
    if (::fstat(out, &st) != 0 || !S_ISREG(st.st_mode) || ::fstat(from, &mine) != 0) {
        Kept("it is no longer a regular file that can be read");
        return false;
    }
    const bool whole = HoldsWholeBackup(out);
    if (!Reserve(out, st.st_size, mine.st_size)) return false;
    if (whole) {
        if (!KeepCopy(out, st.st_size)) {
            Unreserve(out, st.st_size, mine.st_size);
            return false;
        }
        if (!note_ || !note_(target_ + ": its earlier backup is kept as " + copy_ +
                             " while the new one is copied over it")) {
            ::unlink(copy_.c_str());
            copy_.clear();
            Unreserve(out, st.st_size, mine.st_size);
            Kept("the log line that names its copy could not be put on disk, and without that line it is not written "
                 "over");
            return false;
        }
    } else if (note_) {
        // Nothing to lose: what names the earlier backup is the lines of that failure.
        note_(target_ + " holds no whole backup (a copy over it had failed, or it is no backup file): no copy of "
                        "it is kept, and it is written over");
    }
    if (!WriteOver(out, from, header)) {
        const std::string why = target_ + " must not be restored: the copy of the new backup over it failed (" +
                                ErrorText(errno) + "), so it may hold part of the new backup";
        report_.push_back(whole ? why + ", possibly followed by the rest of the earlier one. The earlier backup is "
                                        "kept as " + copy_
                                : why + ". It held no whole backup before this copy either.");
        return false;
    }
    if (!copy_.empty()) ::unlink(copy_.c_str());
    copy_.clear();
    return true;
}

// One writer and no reader: a second copy over the file, or a restore
// reading it, holds it. Between two jobs of one process too, which flock on
// an open file tells apart and record locks would not.
bool CopyOver::Lock(int out) {
    int rc;
    while ((rc = ::flock(out, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (rc == 0) return true;
    const int error = errno;
    if (error == EWOULDBLOCK) {
        Kept("another backup or a restore was using it");
        return false;
    }
    // Some network shares lock nothing: the file is written as before.
    if (error == ENOLCK || error == EOPNOTSUPP || error == ENOSYS) {
        if (note_)
            note_(target_ + " cannot be locked on its file system (" + ErrorText(error) +
                  "): it is written over without a lock, which would keep another backup or a restore of it out");
        return true;
    }
    Kept("it could not be locked (" + ErrorText(error) + ")");
    return false;
}

// Reserves the new backup's bytes on the open earlier file before any byte
// of it changes, its length included. fallocate itself, not
// posix_fallocate, which imitates it by writing where the file system lacks it.
bool CopyOver::Reserve(int out, int64_t earlier, int64_t size) {
    if (size <= 0) return true;
    int rc;
    do rc = ::fallocate(out, FALLOC_FL_KEEP_SIZE, 0, size);
    while (rc != 0 && errno == EINTR);
    const int error = errno;
    reserved_ = rc == 0 || (error != EOPNOTSUPP && error != ENOSYS);
    if (rc == 0) return true;
    // Nothing to reserve with (a seccomp filter may answer ENOSYS): the file
    // system's word on its free space.
    if (error == EOPNOTSUPP || error == ENOSYS) {
        if (size <= earlier) return true;
        const uint64_t more = static_cast<uint64_t>(size - earlier);
        const std::optional<uint64_t> avail = Free(out);
        // Not known: the copy is tried, and a failure midway is reported.
        if (!avail || *avail >= more) return true;
        Kept("the new backup needs " + std::to_string(more) + " bytes more on its file system, which has " +
             std::to_string(*avail) + " free");
        return false;
    }
    Unreserve(out, earlier, size);
    Kept("the new backup's " + std::to_string(size) + " bytes could not be reserved on its file system (" +
         ErrorText(error) + ")");
    return false;
}

// A whole copy of the earlier backup, synced with its folder entry, under a
// name of its own: a later run never writes a mixed file over the only whole
// one. It gets its name only when whole, so that a kill meanwhile leaves no
// copy that is not; an unnamed file leaves nothing at all.
bool CopyOver::KeepCopy(int out, int64_t earlier) {
    const std::string name = FileName(target_) + ".earlier-";
    std::string hidden;
    const int fd = NewFileIn(keepFolder_, name, hidden);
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
    std::string visible;
    if (good && !NameFile(fd, hidden, keepFolder_, name, visible)) good = false, error = errno;
    if (!hidden.empty()) ::unlink(hidden.c_str());  // named or not
    if (fd >= 0 && ::close(fd) != 0 && good) good = false, error = errno;
    if (good && !SyncFolder(keepFolder_)) good = false, error = errno;
    if (good) {
        copy_ = visible;
        return true;
    }
    if (!visible.empty()) ::unlink(visible.c_str());
    Kept("no copy of it could be kept in " + keepFolder_ + " (" + ErrorText(error) +
         "), and without one it is not written over");
    return false;
}

// The placeholder line first, on the disk before any other byte changes:
// whatever a crash keeps of the rest, the restore refuses the file. Then the
// rest, written over from the start and cut to length only at the end (a
// truncation first would give back the room just reserved), and the header
// last, after the rest is synced.
bool CopyOver::WriteOver(int out, int from, const std::string& header) {
    std::string block(kBlock, '\0');
    ssize_t n = ReadAt(from, block.data(), block.size(), 0);
    if (n < 0) return false;
    const size_t lineEnd = std::string_view(block.data(), static_cast<size_t>(n)).find('\n');
    const size_t first = lineEnd == std::string_view::npos ? static_cast<size_t>(n) : lineEnd + 1;
    if (!WriteAt(out, block.data(), first, 0) || !Sync(out)) return false;
    off_t at = 0;
    size_t skip = first;  // of the block in hand, already written
    while (n > 0) {
        if (!WriteAt(out, block.data() + skip, static_cast<size_t>(n) - skip, at + static_cast<off_t>(skip)))
            return false;
        at += n;
        skip = 0;
        n = ReadAt(from, block.data(), block.size(), at);
        if (n < 0) return false;
    }
    int rc;
    while ((rc = ::ftruncate(out, at)) != 0 && errno == EINTR) {
    }
    return rc == 0 && Sync(out) && WriteAt(out, header.data(), header.size(), 0) && Sync(out);
}

// A reservation past the end holds room (ext4 keeps it until a truncation,
// to the same length here); the file's bytes and length stay as they are.
void CopyOver::Unreserve(int out, int64_t earlier, int64_t size) {
    if (!reserved_ || size <= earlier) return;
    while (::ftruncate(out, earlier) != 0 && errno == EINTR) {
    }
}

std::optional<uint64_t> CopyOver::Free(int fd) const {
    if (freeSpace_) return freeSpace_(fd);
    struct statvfs fs {};
    if (::fstatvfs(fd, &fs) != 0) return std::nullopt;
    return static_cast<uint64_t>(fs.f_bavail) * fs.f_frsize;
}

void CopyOver::Kept(const std::string& why) { report_.push_back(target_ + " is kept as it was: " + why); }

}  // namespace zt::bck
