// Append-only log files with numbered categories, shared by both maintenance libraries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace zt {

class TLogCategory {
public:
    TLogCategory(uint16_t id, int32_t level, int indent, bool timeStamp, std::string prefix, std::string decoration);
    virtual ~TLogCategory() = default;
    // One finished line (or block of lines), ending in CR LF.
    virtual std::string Format(const std::string& text) const;

    uint16_t id;
    int32_t level;
    int indent;
    bool timeStamp;
    std::string prefix;
    std::string decoration;
};

// Texts of the library's string table; each library installs its own.
using StringLoader = std::string (*)(unsigned id);
void SetStringLoader(StringLoader loader);
std::string LoadLibString(unsigned id);

// The local date and time as the log lines show it.
std::string LogTimeStamp();

// Bytes as the log's hexadecimal dump: lines of 16, TAB + 74 columns + CR LF.
std::string HexDump(const void* bytes, size_t length);

// The last component of a path; "/" and "\" both separate.
std::string PathFileName(const std::string& path);

// Replaces every occurrence of each non-empty secret with "****".
std::string MaskSecrets(std::string text, const std::vector<std::string>& secrets);

// Private per-user folder for logs that cannot be written where asked
// (${XDG_CONFIG_HOME:-$HOME/.config}/k71q/logs, created 0700). The config
// folder may be a link to a folder; k71q and logs may not. Empty when it
// cannot be made.
std::string PrivateLogFolder();
// Where a log that cannot be written moves to: the private folder + its name.
std::string RelocatedLogPath(const std::string& oldPath);

class TLogFile {
public:
    enum Status { kOk = 0, kNoPath = 1, kWriteFailed = 2 };

    TLogFile(const std::string& path, int32_t level);
    virtual ~TLogFile();
    TLogFile(const TLogFile&) = delete;
    TLogFile& operator=(const TLogFile&) = delete;

    virtual void LogString(unsigned id, uint16_t category);
    virtual void Log(const std::string& text, uint16_t category);
    virtual void LogData(const std::string& prefix, const void* bytes, size_t length, uint16_t category);
    virtual void LogBlankLines(int count);
    virtual void RegisterCategories();

    int32_t SetFile(const std::string& path, int32_t level);
    int32_t SetLevel(int32_t level);
    int32_t GetLevel() const { return level_; }
    std::string GetPath() const { return path_; }
    int GetStatus() const { return status_; }
    bool IsCategoryOn(uint16_t category);

    // Text that must never reach the file (a password): written as "****".
    void AddSecret(const std::string& secret);

protected:
    void AddCategory(std::unique_ptr<TLogCategory> category);
    void Append(const std::string& bytes);
    std::string Mask(const std::string& text) const { return MaskSecrets(text, secrets_); }

    std::string path_;
    int32_t level_ = 0;
    int status_ = kNoPath;

private:
    std::map<uint16_t, std::unique_ptr<TLogCategory>> categories_;
    std::vector<std::string> secrets_;
};

}  // namespace zt
