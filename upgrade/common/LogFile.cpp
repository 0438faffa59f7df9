/*
 * Writes log lines to a file that is opened, appended to and closed for each write, so no
 * descriptor is held between calls. A text goes through the category filter, then secret masking,
 * then the category's Format, and last Append, which writes the bytes. Binary data is masked and
 * dumped as hexadecimal before it takes that path. AddSecret must come before the logging it is
 * meant to cover. status_ holds the outcome of the latest category check or write.
 */
#include "upgrade/common/LogFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <ctime>

namespace zt {

namespace {

// Atomic so one thread can install a table while another looks up a text.
std::atomic<StringLoader> g_loader {nullptr};

void AppendTwoDigits(std::string& out, int v) {
    out += static_cast<char>('0' + (v / 10) % 10);
    out += static_cast<char>('0' + v % 10);
}

// An existing folder is taken as it is; followLink also takes a link to one.
bool MakeFolder(const std::string& path, mode_t mode, bool followLink) {
    if (::mkdir(path.c_str(), mode) == 0) return true;
    if (errno != EEXIST) return false;
    struct stat st {};
    // lstat reports a link itself, not its target, so S_ISDIR fails for a link when followLink is
    // false.
    const int got = followLink ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
    return got == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

void SetStringLoader(StringLoader loader) { g_loader = loader; }

std::string LoadLibString(unsigned id) {
    const StringLoader loader = g_loader.load();
    return loader ? loader(id) : std::string();
}

std::string LogTimeStamp() {
    const std::time_t now = std::time(nullptr);
    std::tm tm {};
    localtime_r(&now, &tm);
    // Built by hand: the process locale belongs to the caller.
    std::string out;
    AppendTwoDigits(out, tm.tm_mon + 1);
    out += '/';
    AppendTwoDigits(out, tm.tm_mday);
    out += '/';
    out += std::to_string(tm.tm_year + 1900);
    out += ' ';
    AppendTwoDigits(out, tm.tm_hour);
    out += ':';
    AppendTwoDigits(out, tm.tm_min);
    out += ':';
    AppendTwoDigits(out, tm.tm_sec);
    return out;
}

std::string HexDump(const void* bytes, size_t length) {
    static const char kHex[] = "0123456789abcdef";
    const auto* p = static_cast<const unsigned char*>(bytes);
    std::string out;
    for (size_t base = 0; base < length; base += 16) {
        std::string line(74, ' ');
        // The offset column has five hex digits and starts again at 00000 after 1048576 bytes.
        const size_t off = base & 0xFFFFF;
        for (int d = 0; d < 5; ++d) line[1 + d] = kHex[(off >> (4 * (4 - d))) & 0xF];
        for (size_t i = 0; i < 16 && base + i < length; ++i) {
            // The byte at index 17, if 0x41, lands on the line with offset 00010 at i = 1: "41" in
            // columns 10 and 11, "A" in column 59, counted from 0. A short last line keeps its
            // spaces, so the text column stays aligned.
            const unsigned char c = p[base + i];
            line[7 + 3 * i] = kHex[c >> 4];
            line[8 + 3 * i] = kHex[c & 0xF];
            line[58 + i] = (c >= 0x20 && c < 0x7F) ? static_cast<char>(c) : '.';
        }
        out += '\t';
        out += line;
        out += "\r\n";
    }
    return out;
}

std::string PathFileName(const std::string& path) {
    const size_t pos = path.find_last_of("/\\");
    return pos == std::string::npos ? path : path.substr(pos + 1);
}

std::string MaskSecrets(std::string text, const std::vector<std::string>& secrets) {
    for (const std::string& s : secrets) {
        if (s.empty()) continue;
        size_t pos = 0;
        while ((pos = text.find(s, pos)) != std::string::npos) {
            text.replace(pos, s.size(), "****");
            // Steps over the inserted mask, so a secret made of asterisks is not found in it again
            // and the loop ends.
            pos += 4;
        }
    }
    return text;
}

std::string PrivateLogFolder() {
    std::string base;
    if (const char* x = std::getenv("XDG_CONFIG_HOME"); x != nullptr && x[0] == '/') {
        base = x;
    } else if (const char* h = std::getenv("HOME"); h != nullptr && h[0] == '/') {
        base = std::string(h) + "/.config";
    } else {
        return {};
    }
    // The user's config folder may well be a link (dotfile setups); the two
    // folders below it are ours, and a link there is someone else's doing.
    const std::string k71q = base + "/k71q";
    const std::string logs = k71q + "/logs";
    // mkdir makes one level at a time, so the parent must come first; the first failure stops the
    // rest.
    if (!MakeFolder(base, 0700, true) || !MakeFolder(k71q, 0700, false) || !MakeFolder(logs, 0700, false)) return {};
    return logs;
}

std::string RelocatedLogPath(const std::string& oldPath) {
    const std::string folder = PrivateLogFolder();
    std::string name = PathFileName(oldPath);
    // A path ending in a separator has no file name, and "." or ".." would name a folder.
    if (name.empty() || name == "." || name == "..") name = "ztsum.log";
    return folder.empty() ? std::string() : folder + "/" + name;
}

TLogCategory::TLogCategory(uint16_t id_, int32_t level_, int indent_, bool timeStamp_, std::string prefix_,
                           std::string decoration_)
    : id(id_), level(level_), indent(indent_), timeStamp(timeStamp_), prefix(std::move(prefix_)),
      decoration(std::move(decoration_)) {}

std::string TLogCategory::Format(const std::string& text) const {
    // Category 5 with the text "abc" gives a tab, "*** DATA  :abc ***" and CR LF. A negative
    // indent counts as 0.
    const std::string tabs(indent > 0 ? static_cast<size_t>(indent) : 0, '\t');
    std::string out = tabs;
    if (!decoration.empty()) {
        out += decoration;
        out += ' ';
    }
    out += prefix;
    if (timeStamp) {
        out += '(';
        out += LogTimeStamp();
        out += ") ";
    }
    for (char c : text) {
        out += c;
        if (c == '\n') out += tabs;  // continuation lines keep the indentation
    }
    if (!decoration.empty()) {
        out += ' ';
        out += decoration;
    }
    out += "\r\n";
    return out;
}

TLogFile::TLogFile(const std::string& path, int32_t level) { TLogFile::SetFile(path, level); }

TLogFile::~TLogFile() = default;

int32_t TLogFile::SetFile(const std::string& path, int32_t level) {
    const int32_t previous = level_;
    path_ = path;
    level_ = level;
    // Called from the constructor, this runs TLogFile's own version, even for a derived class; an
    // override takes effect on a later SetFile. Categories with the same id are replaced.
    RegisterCategories();
    status_ = path_.empty() ? kNoPath : kOk;
    return previous;
}

int32_t TLogFile::SetLevel(int32_t level) {
    const int32_t previous = level_;
    level_ = level;
    return previous;
}

void TLogFile::RegisterCategories() {
    AddCategory(std::make_unique<TLogCategory>(1, 1, 0, true, "ERROR :", "***"));
    AddCategory(std::make_unique<TLogCategory>(2, 2, 0, true, "EVENT1:", ""));
    AddCategory(std::make_unique<TLogCategory>(3, 3, 1, true, "EVENT2:", ""));
    AddCategory(std::make_unique<TLogCategory>(4, 4, 1, false, "STATUS:", ""));
    AddCategory(std::make_unique<TLogCategory>(5, 5, 1, false, "DATA  :", "***"));
}

void TLogFile::AddCategory(std::unique_ptr<TLogCategory> category) {
    const uint16_t id = category->id;
    categories_[id] = std::move(category);
}

// Level 3 passes ids 1 to 3 of the standard set, and level 0 passes none of them; an unregistered
// id is off.
bool TLogFile::IsCategoryOn(uint16_t category) {
    status_ = kOk;
    const auto it = categories_.find(category);
    if (it == categories_.end()) return false;
    // Unsigned on purpose: level -1 passes every category.
    return static_cast<uint32_t>(level_) >= static_cast<uint32_t>(it->second->level);
}

void TLogFile::AddSecret(const std::string& secret) {
    if (!secret.empty()) secrets_.push_back(secret);
}

void TLogFile::Log(const std::string& text, uint16_t category) {
    if (!IsCategoryOn(category)) return;
    // Masked before Format, whose tabs after a newline could split a secret that spans lines.
    Append(categories_.at(category)->Format(Mask(text)));
}

void TLogFile::LogString(unsigned id, uint16_t category) { Log(LoadLibString(id), category); }

void TLogFile::LogData(const std::string& prefix, const void* bytes, size_t length, uint16_t category) {
    if (length == 0 || bytes == nullptr || !IsCategoryOn(category)) return;
    // A secret inside the data is masked before it is dumped.
    const std::string data = Mask(std::string(static_cast<const char*>(bytes), length));
    // Masking can change the data's length, so the dump's offsets count the masked bytes.
    Log(prefix + HexDump(data.data(), data.size()), category);
}

void TLogFile::LogBlankLines(int count) {
    if (count <= 0) return;
    std::string lines;
    for (int i = 0; i < count; ++i) lines += "\r\n";
    Append(lines);
}

void TLogFile::Append(const std::string& bytes) {
    status_ = kOk;
    // Blank lines have no category, so level 0 must be stopped here as well.
    if (level_ == 0) return;
    // Opened per line so that others can read it meanwhile; never through a link.
    const int fd =
        ::open(path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
    if (fd < 0) {
        status_ = kWriteFailed;
        return;
    }
    struct stat st {};
    // O_NONBLOCK keeps open from waiting on a pipe without a reader; this check then turns away
    // everything but a regular file.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        status_ = kWriteFailed;
        return;
    }
    size_t done = 0;
    while (done < bytes.size()) {
        // write may take fewer bytes than asked, so the rest is sent from done onwards.
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            status_ = kWriteFailed;
            break;
        }
        done += static_cast<size_t>(n);
    }
    if (::close(fd) != 0) status_ = kWriteFailed;
}

}  // namespace zt
