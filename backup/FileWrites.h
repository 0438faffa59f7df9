// Whole reads and writes at an offset, and syncs, for the backup file and
// the copy over an earlier one.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

namespace zt::bck {

// All of `length` bytes at `at`; false with errno set when they could not be written.
bool WriteAt(int fd, const char* data, size_t length, off_t at);
// pread, asked again when a signal interrupts it.
ssize_t ReadAt(int fd, char* data, size_t length, off_t at);
// A file system without fsync (EINVAL) has nothing to flush.
bool Sync(int fd);
// The folder's entries on disk; false with errno set.
bool SyncFolder(const std::string& folder);

// Closes a file at the end of its scope (a lock on it goes with it).
struct CloseAtEnd {
    int fd;
    ~CloseAtEnd();
};

// The system's English text for an error number, whatever the process locale.
std::string ErrorText(int error);

// A new file of ours (0600) in `folder`, read-write. Unnamed where the file
// system has such files, so that a kill leaves nothing behind; else created
// under a hidden name, `folder` + "/." + `name` + "XXXXXX", which `hidden`
// then holds (empty for an unnamed one). -1 with errno set.
int NewFileIn(const std::string& folder, const std::string& name, std::string& hidden);
// Gives a file from NewFileIn the first free name `folder` + "/" + `name` +
// six random characters, into `visible`; it never replaces a file. The
// hidden name stays for the caller to remove. False with errno set.
bool NameFile(int fd, const std::string& hidden, const std::string& folder, const std::string& name,
              std::string& visible);

}  // namespace zt::bck
