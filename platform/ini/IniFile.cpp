/*
 * Reads INI text and answers lookups in the manner of the Windows profile functions. Load reads a
 * file up to a size bound and passes it to Parse, which fills the list of sections in file order.
 * Get does the searching, and GetString and GetInt add defaults on top of it. Both Load and Parse
 * clear the old sections first, so lookups after a failure find nothing and give the defaults. The
 * free functions at the end read the file anew on each call.
 */
#include "platform/ini/IniFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <limits>

namespace k71q::ini {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

std::string_view Trim(std::string_view s)
{
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// Folds ASCII letters only; other bytes, such as those of UTF-8 characters, must match exactly.
bool EqualNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

}  // namespace

IniFile::Status IniFile::Parse(std::string_view text)
{
    m_sections.clear();
    if (text.size() > kMaxIniBytes)
        return Status::TooLarge;
    // Ordinary text has no NUL bytes, but UTF-16 text with ASCII characters does and is turned
    // away here.
    if (text.find('\0') != std::string_view::npos)
        return Status::Binary;
    // Left in place, the UTF-8 mark would hide the "[" of a header on the first line, and that
    // section would be lost.
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);

    // Points into m_sections, so it is set again after each new section, when the vector may have
    // moved its elements.
    Section* current = nullptr;
    std::size_t pos = 0;
    while (pos < text.size()) {
        // CR and LF each end a line. CR LF thus yields an extra empty line, which is skipped
        // below.
        std::size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = Trim(text.substr(pos, end - pos));
        pos = end + 1;
        // A semicolon starts a comment only at the front of a line; later on it is part of the
        // value.
        if (line.empty() || line.front() == ';')
            continue;
        if (line.front() == '[') {
            std::size_t close = line.find(']');
            if (close == std::string_view::npos)
                continue;  // not a section header; Windows skips it too
            // Text after the bracket is ignored: "[ Main ] x" opens the section "Main".
            m_sections.push_back(Section{std::string(Trim(line.substr(1, close - 1))), {}});
            current = &m_sections.back();
            continue;
        }
        if (!current)
            continue;  // lines before the first section belong to none
        // The first "=" divides the line, so "a=b=c" gives key "a" and value "b=c". A line without
        // one becomes a key with an empty value.
        std::size_t eq = line.find('=');
        Entry entry;
        if (eq == std::string_view::npos) {
            entry.key = std::string(line);
        } else {
            entry.key = std::string(Trim(line.substr(0, eq)));
            entry.value = std::string(Trim(line.substr(eq + 1)));
        }
        // Repeated keys are all kept, and Get returns the first.
        current->entries.push_back(std::move(entry));
    }
    return Status::Ok;
}

IniFile::Status IniFile::Load(const std::string& path, std::string* error)
{
    m_sections.clear();
    auto failed = [&](Status status, const std::string& why) {
        if (error)
            *error = why.empty() ? std::string() : path + ": " + why;
        return status;
    };
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        int err = errno;
        // A missing file has its own status and leaves the error text empty, so callers can tell
        // it from a real failure.
        if (err == ENOENT || err == ENOTDIR)
            return failed(Status::Missing, "");
        return failed(Status::Unreadable, std::strerror(err));
    }
    struct stat sb;
    if (::fstat(fd, &sb) != 0 || !S_ISREG(sb.st_mode)) {
        ::close(fd);
        return failed(Status::Unreadable, "not a regular file");
    }
    // Read one byte past the bound so that a growing file is caught too.
    std::string text;
    text.resize(kMaxIniBytes + 1);
    std::size_t got = 0;
    while (got < text.size()) {
        ssize_t n = ::read(fd, text.data() + got, text.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            // Saved at once, because close may change errno.
            int err = errno;
            ::close(fd);
            return failed(Status::Unreadable, std::strerror(err));
        }
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    // Cuts off the unread zero bytes, which Parse would otherwise take for binary content.
    text.resize(got);
    Status status = Parse(text);
    if (status == Status::TooLarge)
        return failed(status, "file too large");
    if (status == Status::Binary)
        return failed(status, "not a text file");
    if (error)
        error->clear();
    return status;
}

std::optional<std::string> IniFile::Get(std::string_view section, std::string_view key) const
{
    section = Trim(section);
    key = Trim(key);
    for (const auto& s : m_sections) {
        if (!EqualNoCase(s.name, section))
            continue;
        // Only the first section of a name is searched, as Windows does.
        for (const auto& e : s.entries) {
            if (EqualNoCase(e.key, key)) {
                std::string_view v = e.value;
                // One matching pair of quotes is removed after trimming, so quotes protect outer
                // blanks. A lone quote or a mixed pair stays.
                if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
                    v = v.substr(1, v.size() - 2);
                return std::string(v);
            }
        }
        return std::nullopt;
    }
    return std::nullopt;
}

std::string IniFile::GetString(std::string_view section, std::string_view key, std::string_view defaultValue) const
{
    if (auto v = Get(section, key))
        return *v;
    // Only the default loses its trailing spaces here; a stored value is returned as Get gives it.
    while (!defaultValue.empty() && defaultValue.back() == ' ')
        defaultValue.remove_suffix(1);
    return std::string(defaultValue);
}

int IniFile::GetInt(std::string_view section, std::string_view key, int defaultValue) const
{
    auto v = Get(section, key);
    return v ? ParseProfileInt(*v, defaultValue) : defaultValue;
}

bool IniFile::HasSection(std::string_view section) const
{
    section = Trim(section);
    for (const auto& s : m_sections) {
        if (EqualNoCase(s.name, section))
            return true;
    }
    return false;
}

// Reads an optional sign and the digits after it, and ignores the rest: "12abc" gives 12 and
// "0x10" gives 0. Without a leading digit, or outside the range of int, the default is returned.
int ParseProfileInt(std::string_view value, int defaultValue)
{
    value = Trim(value);
    bool negative = false;
    if (!value.empty() && (value.front() == '-' || value.front() == '+')) {
        negative = value.front() == '-';
        value.remove_prefix(1);
    }
    std::size_t digits = 0;
    while (digits < value.size() && value[digits] >= '0' && value[digits] <= '9')
        ++digits;
    if (digits == 0)
        return defaultValue;
    // The wider type holds 2147483648, so the smallest int can be read as a magnitude and then
    // negated.
    long long magnitude = 0;
    auto [ptr, ec] = std::from_chars(value.data(), value.data() + digits, magnitude);
    (void)ptr;
    if (ec != std::errc())
        return defaultValue;
    long long result = negative ? -magnitude : magnitude;
    if (result < std::numeric_limits<int>::min() || result > std::numeric_limits<int>::max())
        return defaultValue;
    return static_cast<int>(result);
}

std::string GetPrivateProfileString(std::string_view section, std::string_view key, std::string_view defaultValue,
                                    const std::string& fileName)
{
    IniFile file;
    // The status is ignored: a file that can't be loaded leaves no sections, and the default is
    // returned.
    file.Load(fileName);
    return file.GetString(section, key, defaultValue);
}

int GetPrivateProfileInt(std::string_view section, std::string_view key, int defaultValue, const std::string& fileName)
{
    IniFile file;
    file.Load(fileName);
    return file.GetInt(section, key, defaultValue);
}

}  // namespace k71q::ini
