// The copy of a finished backup over an earlier one that its folder keeps
// from being replaced (a file the user may write in a folder the user may
// not). The earlier backup is never lost on the way:
// - the new backup's room is reserved on the earlier file before any byte of
//   it changes, so a full disk or a quota keeps it whole;
// - a whole copy of it is kept in the user's private folder, synced, for
//   file systems where a reservation does not cover writing over (copy on
//   write) and for a crash or a kill part way;
// - the placeholder line goes first and the header last, after the rest is
//   synced, so that a file left part way is one that the restore refuses.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zt::bck {

class CopyOver {
public:
    // Bytes free to the user on the file system of an open file; nullopt
    // when it cannot be told. Empty: the system's answer.
    using FreeSpace = std::function<std::optional<uint64_t>(int fd)>;
    // A log line that must be on disk before the earlier file changes.
    using Note = std::function<void(const std::string& line)>;

    // `target`: the earlier backup; `keepFolder`: where its copy is kept.
    CopyOver(std::string target, std::string keepFolder, FreeSpace freeSpace, Note note);

    // `from`: the new backup, whole, its first line still the placeholder;
    // `header`: what goes over the placeholder's start. True when the target
    // holds the new backup, synced, and the copy of the earlier one is gone.
    bool Run(int from, const std::string& header);

    // After a failed Run: log lines that tell what became of the target and
    // where the earlier backup is.
    const std::vector<std::string>& Report() const { return report_; }

private:
    bool Reserve(int out, int64_t earlier, int64_t size);
    bool KeepCopy(int out, int64_t earlier);
    bool WriteOver(int out, int from, const std::string& header);
    // Gives a file that a reservation lengthened its own length back; 0 or errno.
    static int CutBack(int out, int64_t earlier);
    std::optional<uint64_t> Free(int fd) const;
    // A failure before the target changed: it is kept, unless a cut-back failed.
    void Kept(const std::string& why, int cutBackError, int64_t earlier);

    std::string target_;
    std::string keepFolder_;
    FreeSpace freeSpace_;
    Note note_;
    std::string copy_;  // the copy of the earlier backup this run made
    std::vector<std::string> report_;
};

}  // namespace zt::bck
