/*
 * Collects the backup's lines in a working file and touches the named file only in Commit. The
 * constructor picks the route: a temporary file beside the target, later renamed over it, or one
 * in the private folder, which CopyOver copies over it. A non-empty keepFolder_ marks the second
 * route. Lines come first, then the header, then Commit; a failed write sets failed_ for good,
 * after which nothing more is written and Commit discards the file.
 */
#include "backup/BackupWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "backup/BackupFile.h"
#include "backup/FileWrites.h"
#include "upgrade/common/LogFile.h"

namespace zt::bck {

// Failure shows only as fd_ staying negative. The early returns leave unwritableFolder_ empty, so
// it is set just when no working file could be made.
BackupWriter::BackupWriter(const std::string& path, CopyOver::FreeSpace freeSpace, CopyOver::Note note)
    : path_(path), freeSpace_(std::move(freeSpace)), note_(std::move(note)) {
    // Only a regular file is replaced; opened without blocking, so that a
    // named pipe cannot hold the job, and never through a link.
    struct stat st {};
    bool exists = false;
    if (::lstat(path.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) return;
        // A rename needs rights on the folder alone, so this open also keeps a file the user may
        // not write from being replaced.
        const int probe = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
        if (probe < 0) return;
        // The path may have changed since lstat, so the opened file itself is checked.
        const bool regular = ::fstat(probe, &st) == 0 && S_ISREG(st.st_mode);
        ::close(probe);
        if (!regular) return;
        exists = true;
    } else if (errno != ENOENT) {
        return;
    }
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // The same folder means the same file system, which rename requires: "/a/b.x" gives "/a/.b.x."
    // plus six random characters.
    if (MakeTemp(folder + "." + name + ".XXXXXX")) return;
    if (exists) {
        // Unnamed where it can be: a kill leaves nothing in the private folder.
        const std::string own = PrivateLogFolder();
        if (!own.empty() && (fd_ = NewFileIn(own, name + ".", temp_)) >= 0) {
            keepFolder_ = own;
            return;
        }
    }
    // "/a/b.x" gives "/a", "/b.x" gives "/", and a bare name gives ".".
    unwritableFolder_ = slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
}

void BackupWriter::WriteLine(const std::string& logical) {
    if (!Good()) return;
    buffer_ += ToWindowsText(logical);
    buffer_ += "\r\n";
    if (buffer_.size() >= 64 * 1024) Flush();
}

// Short writes continue where they stopped. The buffer is emptied even after a failure.
void BackupWriter::Flush() {
    size_t done = 0;
    while (Good() && done < buffer_.size()) {
        ssize_t n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) failed_ = true;
        else done += static_cast<size_t>(n);
    }
    buffer_.clear();
}

bool BackupWriter::WriteHeader(const std::string& text) {
    // The placeholder must be in the file first; still buffered, it would later land on top of the
    // header.
    Flush();
    if (!Good()) return false;
    // The copy over the named file keeps its placeholder until the rest is there.
    if (!keepFolder_.empty()) {
        header_ = text;
        return true;
    }
    if (!WriteAt(fd_, text.data(), text.size(), 0)) failed_ = true;
    return !failed_;
}

bool BackupWriter::Commit() {
    if (fd_ < 0) return false;
    Flush();
    if (!keepFolder_.empty()) {
        if (!failed_) {
            CopyOver copy(path_, keepFolder_, freeSpace_, note_);
            if (!copy.Run(fd_, header_)) {
                failed_ = true;
                report_ = copy.Report();
            }
        }
        // Removes the private working file after success and failure alike.
        Abandon();
        return !failed_;
    }
    // Data is synced before the rename, so that a crash cannot leave the name on unwritten
    // contents.
    if (!Sync(fd_)) failed_ = true;
    if (::close(fd_) != 0) failed_ = true;
    fd_ = -1;
    if (!failed_ && ::rename(temp_.c_str(), path_.c_str()) != 0) failed_ = true;
    if (failed_) ::unlink(temp_.c_str());
    temp_.clear();
    return !failed_;
}

// Can be called repeatedly, as the destructor does after Commit.
void BackupWriter::Abandon() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temp_.empty()) ::unlink(temp_.c_str());
    temp_.clear();
}

bool BackupWriter::MakeTemp(std::string pattern) {
    // mkostemp fills in the pattern in place, so it then holds the real name.
    fd_ = ::mkostemp(pattern.data(), O_CLOEXEC);  // 0600, created exclusively
    if (fd_ >= 0) temp_ = std::move(pattern);
    return fd_ >= 0;
}

}  // namespace zt::bck
