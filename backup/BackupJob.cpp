#include "backup/BackupJob.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>
#include <utility>

#include "Mibwire.h"
#include "backup/BackupStrings.h"
#include "backup/SnmpOps.h"
#include "backup/WalkFilter.h"
#include "upgrade/common/LogFile.h"

namespace zt::bck {
namespace {

// The backup file: written in Windows text form, 0600, header last. It is
// written to a new file in the same folder that replaces the named one only
// when the backup succeeded, so a failed or cancelled backup leaves an
// earlier backup as it was. Over a file that the user may write in a folder
// that the user may not, the new file goes to the private folder instead
// and is copied over the named one at the end, but only once the room for
// it is reserved on that file: free space that a quota hides, that another
// writer takes or that the file system misreports would otherwise run out
// midway and leave the earlier file cut.
class BackupWriter {
public:
    BackupWriter(const std::string& path, std::function<std::optional<uint64_t>(int)> freeSpace)
        : path_(path), freeSpace_(std::move(freeSpace)) {
        // Only a regular file is replaced; opened without blocking, so that a
        // named pipe cannot hold the job, and never through a link.
        struct stat st {};
        bool exists = false;
        if (::lstat(path.c_str(), &st) == 0) {
            if (!S_ISREG(st.st_mode)) return;
            const int probe = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
            if (probe < 0) return;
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
        if (MakeTemp(folder + "." + name + ".XXXXXX")) return;
        if (exists) {
            const std::string own = PrivateLogFolder();
            copyOver_ = !own.empty() && MakeTemp(own + "/." + name + ".XXXXXX");
            if (copyOver_) return;
        }
        unwritableFolder_ = slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
    }
    ~BackupWriter() { Abandon(); }
    BackupWriter(const BackupWriter&) = delete;
    BackupWriter& operator=(const BackupWriter&) = delete;

    bool IsOpen() const { return fd_ >= 0; }
    bool Good() const { return fd_ >= 0 && !failed_; }

    void WriteLine(const std::string& logical) {
        if (!Good()) return;
        buffer_ += ToWindowsText(logical);
        buffer_ += "\r\n";
        if (buffer_.size() >= 64 * 1024) Flush();
    }

    void Flush() {
        size_t done = 0;
        while (Good() && done < buffer_.size()) {
            ssize_t n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) failed_ = true;
            else done += static_cast<size_t>(n);
        }
        buffer_.clear();
    }

    bool WriteHeader(const std::string& text) {
        Flush();
        if (!Good()) return false;
        size_t done = 0;
        while (done < text.size()) {
            ssize_t n = ::pwrite(fd_, text.data() + done, text.size() - done, static_cast<off_t>(done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return failed_ = true, false;
            done += static_cast<size_t>(n);
        }
        return true;
    }

    // Puts the finished file in place of the named one.
    bool Commit() {
        if (fd_ < 0) return false;
        Flush();
        if (copyOver_) {
            if (!failed_ && !CopyOver()) failed_ = true;
            Abandon();
            return !failed_;
        }
        if (::fsync(fd_) != 0 && errno != EINVAL) failed_ = true;
        if (::close(fd_) != 0) failed_ = true;
        fd_ = -1;
        if (!failed_ && ::rename(temp_.c_str(), path_.c_str()) != 0) failed_ = true;
        if (failed_) ::unlink(temp_.c_str());
        temp_.clear();
        return !failed_;
    }

    // Drops what was written; the named file stays as it was.
    void Abandon() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        if (!temp_.empty()) ::unlink(temp_.c_str());
        temp_.clear();
    }

    // The folder in which no new file could be made (empty when one was).
    const std::string& UnwritableFolder() const { return unwritableFolder_; }
    // A copy over the named file that failed midway: that file is cut.
    bool TargetCut() const { return targetCut_; }
    // The copy was not tried: the named file's file system lacked room.
    // {bytes more than the earlier file, bytes free}
    const std::optional<std::pair<uint64_t, uint64_t>>& NoRoom() const { return noRoom_; }
    // The copy was not tried: the room could not be reserved. {bytes, errno}
    const std::optional<std::pair<uint64_t, int>>& NotReserved() const { return notReserved_; }

private:
    bool MakeTemp(std::string pattern) {
        fd_ = ::mkostemp(pattern.data(), O_CLOEXEC);  // 0600, created exclusively
        if (fd_ >= 0) temp_ = std::move(pattern);
        return fd_ >= 0;
    }

    bool CopyOver() {
        const int out = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
        if (out < 0) return false;
        struct stat st {};
        bool good = ::fstat(out, &st) == 0 && S_ISREG(st.st_mode);
        struct stat mine {};
        good = good && ::fstat(fd_, &mine) == 0;
        good = good && Reserve(out, st.st_size, mine.st_size);
        if (good) targetCut_ = true;  // from here on the earlier file changes
        // Written over from the start and cut to length only at the end: a
        // truncation first would give back the room just reserved.
        std::string block(64 * 1024, '\0');
        for (off_t at = 0; good;) {
            const ssize_t n = ::pread(fd_, block.data(), block.size(), at);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                good = n == 0;
                break;
            }
            for (ssize_t done = 0; good && done < n;) {
                const ssize_t w = ::pwrite(out, block.data() + done, static_cast<size_t>(n - done), at + done);
                if (w < 0 && errno == EINTR) continue;
                if (w <= 0) good = false;
                else done += w;
            }
            at += n;
        }
        if (good && ::ftruncate(out, mine.st_size) != 0) good = false;
        if (good && ::fsync(out) != 0 && errno != EINVAL) good = false;
        if (::close(out) != 0) good = false;
        if (good) targetCut_ = false;
        return good;
    }

    // Reserves `size` bytes on the open earlier file before any byte of it
    // changes. fallocate itself, not posix_fallocate, which imitates it by
    // writing where the file system lacks it and would lengthen the file.
    bool Reserve(int out, off_t earlier, off_t size) {
        if (size <= 0) return true;
        int rc;
        do rc = ::fallocate(out, 0, 0, size);
        while (rc != 0 && errno == EINTR);
        if (rc == 0) return true;
        const int error = errno;
        if (error == EOPNOTSUPP) {
            // Nothing to reserve with: the file system's word on its free space.
            if (size <= earlier) return true;
            const uint64_t more = static_cast<uint64_t>(size - earlier);
            const std::optional<uint64_t> avail = FreeSpace(out);
            // Not known: the copy is tried, and a failure midway is reported.
            if (avail && *avail < more) {
                noRoom_.emplace(more, *avail);
                return false;
            }
            return true;
        }
        // A reservation that ran out part way may have lengthened the file
        // with zeros: it gets its own length back.
        struct stat now {};
        if (::fstat(out, &now) == 0 && now.st_size > earlier) {
            while (::ftruncate(out, earlier) != 0 && errno == EINTR) {
            }
        }
        notReserved_.emplace(static_cast<uint64_t>(size), error);
        return false;
    }

    std::optional<uint64_t> FreeSpace(int fd) const {
        if (freeSpace_) return freeSpace_(fd);
        struct statvfs fs {};
        if (::fstatvfs(fd, &fs) != 0) return std::nullopt;
        return static_cast<uint64_t>(fs.f_bavail) * fs.f_frsize;
    }

    std::string path_;
    std::function<std::optional<uint64_t>(int)> freeSpace_;
    std::optional<std::pair<uint64_t, uint64_t>> noRoom_;
    std::optional<std::pair<uint64_t, int>> notReserved_;
    std::string temp_;
    std::string unwritableFolder_;
    int fd_ = -1;
    bool failed_ = false;
    bool copyOver_ = false;
    bool targetCut_ = false;
    std::string buffer_;
};

// The system's English text for an error number, whatever the process locale.
std::string ErrorText(int error) {
    if (const char* text = ::strerrordesc_np(error)) return text;
    return "error " + std::to_string(error);
}

}  // namespace

std::string FlashBaseFolder(const std::string& backupFile) {
    const size_t slash = backupFile.find_last_of("/\\");
    const std::string folder = slash == std::string::npos ? std::string() : backupFile.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? backupFile : backupFile.substr(slash + 1);
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) {
        name.erase(dot);
    } else {
        name += "_flash";
    }
    return folder + name + "/";
}

TBackupJob::TBackupJob(BackupJob* job, const JobEnvironment& env) : TJobBase(job, kStrBackupTitle, false, env) {}

TBackupJob::~TBackupJob() = default;

int32_t TBackupJob::Outcome(bool headerWritten) const {
    if (cancelled_) return ZTBCKRST_RESULT_CANCELLED;
    return headerWritten && !readErrors_ ? ZTBCKRST_RESULT_SUCCESS : ZTBCKRST_RESULT_FAILED;
}

bool TBackupJob::Run() {
    bool written = false;
    LogStart(kStrBackupStart);
    Status(title_, TStatusNotifier::kLevelOpening);

    auto finish = [&] {
        Finish(kStrBackupComplete, Outcome(written));
        return written;
    };
    if (StartFailed()) return finish();

    if (job_->downloadFlash) {
        std::string error;
        if (!DownloadFlash(error)) {
            Message(error, TStatusNotifier::kStyleWarning);
            log_->Log(error, TUpgradeLog::kError);
            return finish();
        }
    }

    BackupWriter file(ZT_FIELD(*job_, backupFile), env_.freeSpace);
    if (!file.IsOpen()) {
        std::string text = BckString(kStrOpenFile);
        if (!file.UnwritableFolder().empty()) text += "\r\n" + file.UnwritableFolder();
        log_->Log(text, TUpgradeLog::kError);
        Message(text, TStatusNotifier::kStyleWarning);
        return finish();
    }

    int32_t entries = 0;
    bool stopped = false;  // no header: cancelled or the file failed
    // The walk's OID lines go to the log in blocks: the log opens its file per call.
    std::string walked;
    int walkedLines = 0;
    auto flushWalked = [&] {
        if (walked.empty()) return;
        log_->Log(walked, TUpgradeLog::kDataLine);
        walked.clear();
        walkedLines = 0;
    };
    file.WriteLine(std::string(kPlaceholder));
    for (uint32_t t = 1; t <= 12 && !stopped && !cancelled_; ++t) {
        const std::string tableText = BckString(kStrTableFirst + t - 1);
        Status(tableText, TStatusNotifier::kLevelPlain);
        SetActivity(tableText, 0);
        if (t == 8 || t == 9) continue;
        if ((t == 10 || t == 11) && mibVersion_ < 200) continue;
        const Arcs root = t <= 11 ? E1({t}) : Arcs {1, 3, 6, 1, 4, 1, 1713, 1, 1, 2};
        const int step = (t == 1 || t == 2 || t == 10 || t == 11) ? 2 : 20;
        LogOid(root);
        Arcs next = root;
        int requests = 0;
        for (;;) {
            if (!file.Good()) {
                flushWalked();
                log_->LogString(kStrFileWriteError, TUpgradeLog::kError);
                Message(BckString(kStrFileWriteError), TStatusNotifier::kStyleWarning);
                stopped = true;
                break;
            }
            if (cancelled_) break;
            ++requests;
            SnmpReply reply;
            if (!SnmpGetNext(readSession_, next, reply)) {
                const int error = SnmpLastError();
                if (cancelled_) break;
                if (error != 2) {
                    flushWalked();
                    log_->Log(FormatText(BckString(kStrReadError), {error}), TUpgradeLog::kError);
                    readErrors_ = true;
                }
                break;
            }
            if (!StartsWith(reply.name, root)) break;
            // An agent that does not move forward would keep the walk here forever.
            if (!(next < reply.name)) {
                flushWalked();
                log_->Log(FormatText(BckString(kStrReadError), {5}), TUpgradeLog::kError);
                readErrors_ = true;
                break;
            }
            if (!walked.empty()) walked += "\r\n";
            walked += DottedOid(reply.name, false);
            if (++walkedLines == 256) flushWalked();
            Arcs skipTo;
            const bool keep = job_->writeAll != 0 || BackupWalkFilter(reply.name.data(), reply.name.size(), &skipTo);
            if (keep) {
                file.WriteLine(FormatObjectLine(reply.name, reply.value));
                ++entries;
            }
            next = (!keep && !skipTo.empty() && reply.name < skipTo) ? skipTo : reply.name;
            if (requests % step == 0) {
                SetActivity(tableText, requests % 100);
                if (Progress(tableText, requests % 100) == ZT_IDCANCEL) break;
            }
        }
        flushWalked();
    }

    if (!stopped && !cancelled_) {
        const int cards = CountCards();
        if (!cancelled_) written = file.WriteHeader(FormatHeader(entries, mibVersion_, cards));
    }
    // Only a whole backup replaces the earlier one.
    if (written && !readErrors_ && !cancelled_) {
        if (!file.Commit()) {
            written = false;
            log_->LogString(kStrFileWriteError, TUpgradeLog::kError);
            if (file.TargetCut())
                log_->Log(ZT_FIELD(*job_, backupFile) + " may be cut short: the copy of the new backup over it failed",
                          TUpgradeLog::kError);
            if (const auto& room = file.NoRoom())
                log_->Log(FormatText("%s is kept as it was: the new backup needs %d bytes more on its file system, "
                                     "which has %d free",
                                     {static_cast<long long>(room->first), static_cast<long long>(room->second)},
                                     ZT_FIELD(*job_, backupFile)),
                          TUpgradeLog::kError);
            if (const auto& reserve = file.NotReserved())
                log_->Log(FormatText("%s is kept as it was: the new backup's %d bytes could not be reserved on its file system (",
                                     {static_cast<long long>(reserve->first)}, ZT_FIELD(*job_, backupFile)) +
                              ErrorText(reserve->second) + ")",
                          TUpgradeLog::kError);
            Message(BckString(kStrFileWriteError), TStatusNotifier::kStyleWarning);
        }
    } else {
        file.Abandon();
    }
    return finish();
}

}  // namespace zt::bck
