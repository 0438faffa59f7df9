/*
 * Runs a backup by walking a fixed list of SNMP tables with GetNext requests and writing the
 * objects that pass the filter to a file. Run optionally downloads the flash first, then opens the
 * writer, puts a placeholder line at the top, walks the tables, counts the cards and only then
 * writes the real header. The file is committed or abandoned at the end. cancelled_ and
 * readErrors_ collect what went wrong on the way, and Outcome turns them into the job's result.
 */
#include "backup/BackupJob.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "Mibwire.h"
#include "backup/BackupStrings.h"
#include "backup/BackupWriter.h"
#include "backup/FileWrites.h"
#include "backup/SnmpOps.h"
#include "backup/WalkFilter.h"

namespace zt::bck {

// Derives a folder beside the backup file: "bak/unit.txt" gives "bak/unit/", and "bak/unit" gives
// "bak/unit_flash/", since the folder cannot share the file's own name.
std::string FlashBaseFolder(const std::string& backupFile) {
    const size_t slash = backupFile.find_last_of("/\\");
    const std::string folder = slash == std::string::npos ? std::string() : backupFile.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? backupFile : backupFile.substr(slash + 1);
    const size_t dot = name.rfind('.');
    // A dot in first place does not start an extension, so ".cfg" becomes ".cfg_flash/". Dots in
    // the folder part were cut off before the search.
    if (dot != std::string::npos && dot > 0) {
        name.erase(dot);
    } else {
        name += "_flash";
    }
    return folder + name + "/";
}

TBackupJob::TBackupJob(BackupJob* job, const JobEnvironment& env) : TJobBase(job, kStrBackupTitle, false, env) {}

TBackupJob::~TBackupJob() = default;

// Cancelling outranks everything else, and a read error means failure even when the header was
// written.
int32_t TBackupJob::Outcome(bool headerWritten) const {
    if (cancelled_) return ZTBCKRST_RESULT_CANCELLED;
    return headerWritten && !readErrors_ ? ZTBCKRST_RESULT_SUCCESS : ZTBCKRST_RESULT_FAILED;
}

// The log opens its file for every line: a sync after the line, and of its
// folder (the log may be new), puts it on disk. Where that fails the
// line is told on standard error, since the log cannot hold it.
bool TBackupJob::LogToDisk(const std::string& line, uint16_t category) {
    // Cleared so that an old error is not reported for this line; EIO stands in when the failed
    // write left no code.
    errno = 0;
    log_->Log(line, category);
    int error = log_->GetStatus() == TLogFile::kWriteFailed ? (errno != 0 ? errno : EIO) : 0;
    const std::string path = log_->GetPath();
    if (error == 0) {
        // O_NONBLOCK keeps the open from hanging should the path be a FIFO.
        const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        // The code is saved before close, which may change errno.
        if (fd < 0 || !Sync(fd)) error = errno;
        if (fd >= 0) ::close(fd);
    }
    if (error == 0) {
        const size_t slash = path.rfind('/');
        // "a.log" syncs ".", and "/a.log" syncs "/".
        if (!SyncFolder(slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash))) error = errno;
    }
    if (error == 0) return true;
    std::fprintf(stderr, "%s: this line could not be put on disk (%s): %s\n", path.c_str(), ErrorText(error).c_str(),
                 line.c_str());
    return false;
}

bool TBackupJob::Run() {
    bool written = false;
    LogStart(kStrBackupStart);
    Status(title_, TStatusNotifier::kLevelOpening);

    // Captures written by reference, so each return reports its value at that moment.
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

    BackupWriter file(ZT_FIELD(*job_, backupFile), env_.freeSpace,
                      [this](const std::string& line) { return LogToDisk(line, TUpgradeLog::kStepLine); });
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
    // The number of entries is known only after the walk, so this line holds the place for
    // WriteHeader.
    file.WriteLine(std::string(kPlaceholder));
    for (uint32_t t = 1; t <= 12 && !stopped && !cancelled_; ++t) {
        const std::string tableText = BckString(kStrTableFirst + t - 1);
        Status(tableText, TStatusNotifier::kLevelPlain);
        SetActivity(tableText, 0);
        // These two tables show their status text but are not walked.
        if (t == 8 || t == 9) continue;
        if ((t == 10 || t == 11) && mibVersion_ < 200) continue;
        const Arcs root = t <= 11 ? E1({t}) : Arcs {1, 3, 6, 1, 4, 1, 1713, 1, 1, 2};
        const int step = (t == 1 || t == 2 || t == 10 || t == 11) ? 2 : 20;
        LogOid(root);
        Arcs next = root;
        int requests = 0;
        for (;;) {
            // Checked before each request, so a failed write ends the walk without asking the
            // agent again; stopped also ends the outer loop.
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
                // A request that failed because of cancelling must not count as a read error.
                if (cancelled_) break;
                // Error 2 just ends this table. Other errors are logged and remembered, but the
                // remaining tables are still walked.
                if (error != 2) {
                    flushWalked();
                    log_->Log(FormatText(BckString(kStrReadError), {error}), TUpgradeLog::kError);
                    readErrors_ = true;
                }
                break;
            }
            // GetNext runs on past the end of a table, so the first name outside root means the
            // table is finished.
            if (!StartsWith(reply.name, root)) break;
            // An agent that does not move forward would keep the walk here forever.
            if (!(next < reply.name)) {
                // Flushed first so that the log shows the OIDs before the error they led to.
                flushWalked();
                log_->Log(FormatText(BckString(kStrReadError), {5}), TUpgradeLog::kError);
                readErrors_ = true;
                break;
            }
            if (!walked.empty()) walked += "\r\n";
            walked += DottedOid(reply.name, false);
            if (++walkedLines == 256) flushWalked();
            Arcs skipTo;
            // With writeAll the filter is not called and skipTo stays empty.
            const bool keep = job_->writeAll != 0 || BackupWalkFilter(reply.name.data(), reply.name.size(), &skipTo);
            if (keep) {
                file.WriteLine(FormatObjectLine(reply.name, reply.value));
                // Must match the object lines written, because ParseBackupText reads exactly as
                // many as the header states.
                ++entries;
            }
            // A skip target is used only if it lies ahead of the current name; otherwise the walk
            // could go backwards and repeat itself.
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
        // CountCards may take time, so cancelling is checked once more before the header is
        // written.
        if (!cancelled_) written = file.WriteHeader(FormatHeader(entries, mibVersion_, cards));
    }
    // Only a whole backup replaces the earlier one.
    if (written && !readErrors_ && !cancelled_) {
        if (!file.Commit()) {
            // Outcome must report a failure although the header itself was written.
            written = false;
            log_->LogString(kStrFileWriteError, TUpgradeLog::kError);
            for (const std::string& line : file.Report()) log_->Log(line, TUpgradeLog::kError);
            Message(BckString(kStrFileWriteError), TStatusNotifier::kStyleWarning);
        }
    } else {
        // Also reached with a complete header if any table had a read error.
        file.Abandon();
    }
    return finish();
}

}  // namespace zt::bck
