/*
 * Turns the settings file into typed values for the upgrade engine and builds the name lists for
 * sending a file set. The getters hold no cache: each goes back to the file through Int or
 * ProfileString with a built-in default, and time-outs and waits come out in milliseconds although
 * the file holds seconds. PrepareFileList decides per file whether it travels under a temporary
 * name, and TUpgradeFileList collects what was created, without duplicates.
 */
#include "upgrade/UpgradeSettings.h"

#include <algorithm>
#include <cctype>
#include <exception>

#include "upgrade/common/LogFile.h"
#include "upgrade/common/Profile.h"
#include "upgrade/common/UpgradeLog.h"

namespace zt {

namespace {

std::string Lower(std::string s) {
    // The unsigned char parameter matters: std::tolower is undefined for negative values, which a
    // plain char above 127 may give.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// Multiplies in 64 bits because 3,000,000 seconds times 1000 would overflow an int; the result is
// capped at 0xFFFFFFFE. 240 gives 240000.
uint32_t Seconds(int seconds) {
    // A negative time-out in the file is no time-out at all.
    return seconds <= 0 ? 0u : static_cast<uint32_t>(std::min<int64_t>(int64_t{seconds} * 1000, 0xFFFFFFFEu));
}

}  // namespace

int TUpgradeSettings::Int(const char* section, const char* key, int def) const {
    return ProfileInt(file_, section, key, def);
}

std::string TUpgradeSettings::Version() const { return ProfileString(file_, "Zentrel Upgrade", "Version", "", 255); }

int32_t TUpgradeSettings::LogLevel() const {
    const int level = Int("Options", "LogLevel", 5);
    return level < 0 ? -1 : level;
}

bool TUpgradeSettings::TelnetData() const { return Int("Options", "TelnetData", 0) == 1; }
// On unless the file says 0, so a missing key leaves it on; the switches around it need exactly 1.
bool TUpgradeSettings::MCPSync() const { return Int("Options", "MCPSync", 1) != 0; }
// 0 (or less) fails every file before its first send, as configured.
int TUpgradeSettings::FTPPutRetries() const { return Int("Options", "FTPPutRetries", 3); }
bool TUpgradeSettings::PauseBeforeFTP() const { return Int("Options", "PauseBeforeFTP", 0) == 1; }
bool TUpgradeSettings::PauseAfterFTP() const { return Int("Options", "PauseAfterFTP", 0) == 1; }
bool TUpgradeSettings::PauseBeforeGet() const { return Int("Options", "PauseBeforeGet", 0) == 1; }
bool TUpgradeSettings::PauseAfterGet() const { return Int("Options", "PauseAfterGet", 0) == 1; }

uint32_t TUpgradeSettings::GetTimeout(int kind) const {
    struct Key {
        const char* name;
        int def;
    };
    // Indexed by ETimeoutKind, so the rows must keep that enum's order; the defaults are in
    // seconds.
    static const Key kKeys[] = {{"LockMCP", 240},       {"UnlockMCP", 3600},     {"MCPReboot", 240},
                                {"CommitMIB", 3600},    {"MCPSwitch", 240},      {"RloginSession", 240},
                                {"FTPFile", 600},       {"RenameFile", 300}};
    if (kind < 0 || kind >= static_cast<int>(std::size(kKeys))) return 240000;
    return Seconds(Int("Timeouts", kKeys[kind].name, kKeys[kind].def));
}

uint32_t TUpgradeSettings::GetWait(int kind) const {
    switch (kind) {
    case 0: return 1000;
    case 3: return 180000;
    case 8: return Seconds(Int("Waits", "AfterCommitMIB", 60));
    case 9: return Seconds(Int("Waits", "BeforeMCPSyncUnlock", 30));
    case 2:
    case 4: return 5000;
    default: return 2000;
    }
}

void TUpgradeSettings::ReadLogLevel(TUpgradeLog& log) const { log.SetLevel(LogLevel()); }

std::string TemporaryName(const std::string& name, size_t index) {
    const size_t dot = name.rfind('.');
    // Only the last extension goes: "a.tar.gz" with 2 gives "a.tar.ug2". The index keeps "x.a" and
    // "x.b" of one set apart.
    std::string base = dot == std::string::npos ? name : name.substr(0, dot);
    return base + ".ug" + std::to_string(index);
}

bool PrepareFileList(const std::vector<std::string>& files, const std::vector<uint32_t>& flags,
                     TPreparedFileSet& out, TUpgradeLog* log) {
    out = TPreparedFileSet{};
    try {
        if (flags.size() < files.size()) throw std::invalid_argument("a flag word per file");
        for (size_t i = 0; i < files.size(); ++i) {
            out.local.push_back(files[i]);
            std::string name = PathFileName(files[i]);
            if (name.empty()) throw std::invalid_argument("a file name");
            // Either low bit selects a temporary name. With flags {0, 1} for a.x and b.x, remote
            // becomes {a.x, b.ug1} but tempNames just {b.ug1}: finalNames, tempNames and tempFlags
            // match each other by index, not local.
            if (flags[i] & 0x3u) {
                out.finalNames.push_back(name);
                name = TemporaryName(name, i);
                out.tempNames.push_back(name);
                out.tempFlags.push_back(flags[i]);
            }
            out.remote.push_back(name);
        }
    } catch (const std::exception&) {
        if (log) log->Log("FTP Prep File list failed.", TUpgradeLog::kError);
        // By now out may hold the files before the failing one, so use it only after true.
        return false;
    }
    return true;
}

namespace {
template <typename T>
void AddUnique(std::vector<T>& list, T item) {
    if (std::find(list.begin(), list.end(), item) == list.end()) list.push_back(std::move(item));
}
}  // namespace

// PC paths keep their spelling: Linux names are case-sensitive, and a
// lower-cased path would name a file that the clean-up cannot find.
void TUpgradeFileList::AddTempFile(const std::string& path) { AddUnique(tempFiles_, path); }

void TUpgradeFileList::AddUpload(const std::string& folder, const std::string& name) {
    // Lower-cased before the comparison, so spellings that differ only in case make one entry.
    AddUnique(uploads_, Remote{Lower(folder), Lower(name)});
}

void TUpgradeFileList::AddMarker(const std::string& folder, const std::string& name) {
    AddUnique(markers_, Remote{Lower(folder), Lower(name)});
}

}  // namespace zt
