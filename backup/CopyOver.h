// The copy of a finished backup over an earlier one that its folder keeps
// from being replaced (a file the user may write in a folder the user may
// not). The earlier backup is never lost on the way:
// - the earlier file is locked (flock) from its opening to the end, so that
//   neither a second copy over it nor a restore meets it half written;
// - the new backup's room is reserved on it without changing its size, so
//   a full disk or a quota keeps it whole;
// - a whole copy of it is kept in the user's private folder, synced and
//   named in a synced log line, before any of its bytes changes: for file
//   systems where a reservation does not cover writing over (copy on write)
//   and for a crash or a kill part way. A file that a failed copy left holds
//   no whole backup and gets no copy;
// - the placeholder line goes first, synced, and the header last, after the
//   rest is synced, so that a file left part way is one the restore refuses.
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
    // A log line, put on disk before the earlier file changes; false when
    // it could not be.
    using Note = std::function<bool(const std::string& line)>;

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
    bool Lock(int out);
    bool Reserve(int out, int64_t earlier, int64_t size);
    bool KeepCopy(int out, int64_t earlier);
    bool WriteOver(int out, int from, const std::string& header);
    // Gives back what a reservation took past the file's end, when the
    // file is not written over.
    void Unreserve(int out, int64_t earlier, int64_t size);
    std::optional<uint64_t> Free(int fd) const;
    // A failure before the target changed: it is kept as it was.
    void Kept(const std::string& why);

    std::string target_;
    std::string keepFolder_;
    FreeSpace freeSpace_;
    Note note_;
    std::string copy_;  // the copy of the earlier backup this run made
    bool reserved_ = false;  // fallocate took room, all or part
    std::vector<std::string> report_;
};

}  // namespace zt::bck
