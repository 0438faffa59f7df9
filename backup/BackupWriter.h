// The backup file: written in Windows text form, 0600, header last. It is
// written to a new file in the same folder that replaces the named one only
// when the backup succeeded, so a failed or cancelled backup leaves an
// earlier backup as it was. Over a file that the user may write in a folder
// that the user may not, the new file goes to the private folder instead
// and is copied over the named one at the end (CopyOver).
#pragma once

#include <string>
#include <vector>

#include "backup/CopyOver.h"

namespace zt::bck {

class BackupWriter {
public:
    BackupWriter(const std::string& path, CopyOver::FreeSpace freeSpace, CopyOver::Note note);
    ~BackupWriter() { Abandon(); }
    BackupWriter(const BackupWriter&) = delete;
    BackupWriter& operator=(const BackupWriter&) = delete;

    bool IsOpen() const { return fd_ >= 0; }
    bool Good() const { return fd_ >= 0 && !failed_; }

    void WriteLine(const std::string& logical);
    void Flush();
    // Over the start of the placeholder line; false when the file has failed.
    bool WriteHeader(const std::string& text);

    // Puts the finished file in place of the named one.
    bool Commit();
    // Drops what was written; the named file stays as it was.
    void Abandon();

    // The folder in which no new file could be made (empty when one was).
    const std::string& UnwritableFolder() const { return unwritableFolder_; }
    // After a failed Commit: log lines that tell what became of the named file.
    const std::vector<std::string>& Report() const { return report_; }

private:
    bool MakeTemp(std::string pattern);

    std::string path_;
    CopyOver::FreeSpace freeSpace_;
    CopyOver::Note note_;
    std::string temp_;
    std::string keepFolder_;  // the private folder of a copy over the named file
    std::string header_;      // a copy over the named file writes it last
    std::string unwritableFolder_;
    std::vector<std::string> report_;
    int fd_ = -1;
    bool failed_ = false;
    std::string buffer_;
};

}  // namespace zt::bck
