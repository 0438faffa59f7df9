/*
 * Gives the maintenance engines a log with fixed categories, and gathers errors, user questions
 * with answers, and command times while they run. Text logged as an error is also kept in a list,
 * whatever the log level. WriteSummary prints what was gathered, so it belongs after the steps it
 * reports on. Choosing another file resets the times and transfer totals but keeps the lists, so a
 * summary covers times set since the last file change.
 */
#include "upgrade/common/UpgradeLog.h"

#include <strings.h>

#include <cstring>

#include "upgrade/common/Profile.h"

namespace zt {

// The base starts with an empty path and level -1; SetFile then sets the real values. It must run
// in this body, since a virtual call made during the base constructor would not reach this class's
// RegisterCategories.
TUpgradeLog::TUpgradeLog(const std::string& path, int32_t level) : TLogFile(std::string(), -1) {
    errors_.clear();
    userMessages_.clear();
    ResetTimes();
    SetFile(path, level);
}

TUpgradeLog::~TUpgradeLog() {
    errors_.clear();
    userMessages_.clear();
}

// The text "n/a" is also the marker by which SetMibSyncTime recognises that no sync has been
// recorded yet.
void TUpgradeLog::ResetTimes() {
    commitTime_ = syncBeforeTime_ = syncAfterTime_ = rebootTime_ = "n/a";
    transferMs_ = 0;
    transferFiles_ = 0;
}

// Returns the level that was in force before, so a caller can restore it later.
int32_t TUpgradeLog::SetFile(const std::string& path, int32_t level) {
    const int32_t previous = level_;
    path_ = path;
    level_ = level;
    ResetTimes();
    RegisterCategories();
    return previous;
}

std::string TUpgradeLog::Relocate() {
    const std::string moved = RelocatedLogPath(path_);
    // An unchanged path counts as failure too, so a caller does not retry the file that could not
    // be written. On success SetFile also clears the times gathered so far.
    if (moved.empty() || moved == path_) return {};
    SetFile(moved, level_);
    return moved;
}

void TUpgradeLog::RegisterCategories() {
    TLogFile::RegisterCategories();
    struct Row {
        uint16_t id;
        int32_t level;
        int indent;
        bool time;
        const char* prefix;
        const char* decoration;
    };
    // The ids are the enum constants passed to Log. Levels run from 1 for kStartEnd and kError to
    // 7 for kDebug.
    static const Row kRows[] = {
        {kStartEnd, 1, 0, true, "", ""},
        {kSection, 2, 0, false, "", "****"},
        {kHeader, 2, 1, false, "", ""},
        {kHeaderDetail, 2, 2, false, "", ""},
        {kStep, 2, 0, true, "", "****"},
        {kStepLine, 3, 1, false, "", ""},
        {kStepDetail, 3, 2, false, "", ""},
        {kSnmp, 4, 1, false, "SNMP    : ", ""},
        {kFtp, 4, 1, true, "FTP     : ", ""},
        {kTelnet, 5, 1, false, "Telnet  : ", ""},
        {kError, 1, 1, true, "Error   : ", ""},
        {kMessage, 2, 1, true, "Message : ", ""},
        {kResponse, 2, 1, true, "Response: ", ""},
        {kComment, 4, 1, false, "Comment : ", ""},
        {kStatusLine, 4, 1, false, "Status  : ", ""},
        {kData, 6, 1, false, "Data    :\r\n", ""},
        {kDataLine, 6, 1, false, "", ""},
        {kDebug, 7, 1, false, "Debug   : ", ""},
    };
    for (const Row& r : kRows)
        AddCategory(std::make_unique<TLogCategory>(r.id, r.level, r.indent, r.time, r.prefix, r.decoration));
}

void TUpgradeLog::Log(const std::string& text, uint16_t category) {
    // Errors are listed for the summary even when the level hides them.
    if (category == kError) AddError(text);
    TLogFile::Log(text, category);
}

// Goes through the virtual Log, so a string resource logged as kError joins the error list as
// well.
void TUpgradeLog::LogString(unsigned id, uint16_t category) { Log(LoadLibString(id), category); }

// Masked on entry, so callers of Errors() get masked text too.
void TUpgradeLog::AddError(const std::string& text) { errors_.push_back(Mask(text)); }

// Pushes two entries per call, keeping questions at even and answers at odd indexes; WriteSummary
// relies on this pairing.
void TUpgradeLog::AddUserMessage(const std::string& question, const std::string& answer) {
    userMessages_.push_back(Mask(question));
    userMessages_.push_back(Mask(answer));
}

void TUpgradeLog::ClearList(int which) {
    if (which == kUserMessages) userMessages_.clear();
    if (which == kErrors) errors_.clear();
}

void TUpgradeLog::SetCommitTime(int seconds) { commitTime_ = std::to_string(seconds); }

void TUpgradeLog::SetRebootTime(int seconds) { rebootTime_ = std::to_string(seconds); }

// With calls of 40, 55 and 60 seconds, "before" stays 40 and "after" ends as 60, since each later
// call overwrites it.
void TUpgradeLog::SetMibSyncTime(int seconds) {
    if (strcasecmp(syncBeforeTime_.c_str(), "n/a") == 0)
        syncBeforeTime_ = std::to_string(seconds);
    else
        syncAfterTime_ = std::to_string(seconds);
}

void TUpgradeLog::AddTransferTime(int32_t milliseconds, int32_t files) {
    // Wrapping like the 32-bit totals they stand for, without signed overflow.
    transferMs_ = static_cast<int32_t>(static_cast<uint32_t>(transferMs_) + static_cast<uint32_t>(milliseconds));
    transferFiles_ = static_cast<int32_t>(static_cast<uint32_t>(transferFiles_) + static_cast<uint32_t>(files));
}

std::string TUpgradeLog::LogLevelName(int32_t level) {
    switch (level) {
    case 0: return "0 - Logging off";
    case 1: return "1 - One";
    case 2: return "2 - Two";
    case 3: return "3 - Three";
    case 4: return "4 - Four";
    case 5: return "5 - Five";
    case 6: return "6 - Six";
    case 7: return "7 - Seven";
    case -1: return "Full - Log everything";
    default: return "Unknown -  Logging Level not set";
    }
}

void TUpgradeLog::WriteLogLevel(uint16_t category) { Log("Log Level        : " + LogLevelName(level_), category); }

void TUpgradeLog::WriteSummary(const UpgradeRequest& request) {
    // The request fields are fixed-size arrays; strnlen stops at their end if no terminator is
    // present.
    const std::string upgradeFile(request.upgradeFile, strnlen(request.upgradeFile, sizeof request.upgradeFile));
    const std::string from(request.softwareVersion, strnlen(request.softwareVersion, sizeof request.softwareVersion));
    LogBlankLines(1);
    Log("Upgrade Summary", kSection);
    Log("Upgrade File     : " + upgradeFile, kHeader);
    Log("From Version     : " + from, kHeader);
    Log("To Version       : " + ProfileString(upgradeFile, "Zentrel Upgrade", "Version", "", 255), kHeader);
    Log("Command Times:", kHeader);
    Log("Commit MIB             : " + commitTime_ + " seconds", kHeaderDetail);
    Log("MIB Sync Before Upgrade: " + syncBeforeTime_ + " seconds", kHeaderDetail);
    Log("MIB Sync After Upgrade : " + syncAfterTime_ + " seconds", kHeaderDetail);
    Log("MCP Reboot             : " + rebootTime_ + " seconds", kHeaderDetail);
    // Without files the division is skipped. Otherwise both divisions drop fractions: 12500 ms
    // over 5 files gives 12 / 5 = 2 seconds.
    if (transferFiles_ <= 0)
        Log("Average File Transfer  : n/a seconds", kHeaderDetail);
    else
        Log("Average File Transfer  : " + std::to_string((transferMs_ / 1000) / transferFiles_) + " seconds",
            kHeaderDetail);
    Log("Errors:", kHeader);
    if (errors_.empty()) Log("None", kHeaderDetail);
    // Logged as kHeaderDetail, not kError: Log would otherwise append to errors_ while this loop
    // iterates over it.
    for (const std::string& e : errors_) Log(e, kHeaderDetail);
    LogBlankLines(1);
    Log("User Messages:", kHeader);
    if (userMessages_.empty()) Log("None", kHeaderDetail);
    for (size_t i = 0; i < userMessages_.size(); ++i) {
        Log(userMessages_[i], kHeaderDetail);
        // An odd index is an answer, so the blank line separates one question and answer pair from
        // the next.
        if (i % 2 == 1) LogBlankLines(1);
    }
}

}  // namespace zt
