// The backup library's string table.
#pragma once

#include <string>

namespace zt::bck {

enum StringId : unsigned {
    kStrBackupTitle = 1,
    kStrBackupStart = 2,
    kStrTableFirst = 4,  // 4..15: "Backing up ... Table" for tables 1..12
    kStrReadError = 16,
    kStrNoMemory = 17,
    kStrOpenFile = 18,
    kStrBackupComplete = 19,
    kStrRestoreTitle = 20,
    kStrRestoreStart = 21,
    kStrBadHeader = 23,
    kStrVersionMismatch = 24,
    kStrVersionQuestion = 25,
    kStrCardMismatch = 26,
    kStrCardQuestion = 27,
    kStrBadOid = 28,
    kStrBadData = 29,
    kStrWriteError = 30,
    kStrRestoreComplete = 31,
    kStrVersionIncompatible = 32,
    kStrVersionRefused = 33,
    kStrFileWriteError = 34,
    kStrCommitFailed = 35,
    kStrDialFailed = 36,
    kStrBadInbandId = 37,
    kStrConnectFailed = 38,
    kStrNoAnswer = 39,
};

std::string BckString(unsigned id);
// printf-style formatting of a table text with int arguments and one %s.
std::string FormatText(const std::string& format, std::initializer_list<long long> numbers, const std::string& text = {});

// The library's texts through the shared log's string loader.
void InstallBackupStrings();

}  // namespace zt::bck
