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

}  // namespace zt::bck
