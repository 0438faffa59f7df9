// Windows profile (INI) files, read with the semantics of
// GetPrivateProfileString and GetPrivateProfileInt.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace k71q::ini {

// Larger files are refused (their lookups give the defaults).
constexpr std::size_t kMaxIniBytes = 1024u * 1024u;

// The parsed content of one INI file. Sections and keys compare
// case-insensitively; the first matching section and, in it, the first matching
// key win; lines starting with ';' are comments; names and values are trimmed and
// a value in matching quotes loses them.
class IniFile {
public:
    enum class Status { Ok, Missing, Unreadable, TooLarge, Binary };

    // Reads a file. Anything but Ok leaves the object empty; error then says why
    // (empty for Missing, which is not an error: every lookup gives its default).
    Status Load(const std::string& path, std::string* error = nullptr);
    // Parses text already in memory (Binary when it holds NUL bytes, TooLarge past the bound).
    Status Parse(std::string_view text);

    std::optional<std::string> Get(std::string_view section, std::string_view key) const;
    std::string GetString(std::string_view section, std::string_view key, std::string_view defaultValue) const;
    int GetInt(std::string_view section, std::string_view key, int defaultValue) const;
    bool HasSection(std::string_view section) const;

private:
    struct Entry {
        std::string key;
        std::string value;
    };
    struct Section {
        std::string name;
        std::vector<Entry> entries;
    };
    std::vector<Section> m_sections;
};

// GetPrivateProfileInt's reading of a value: optional sign, then the leading
// decimal digits ("12abc" -> 12); no digits or a value out of range -> the default.
int ParseProfileInt(std::string_view value, int defaultValue);

// GetPrivateProfileString: the value, or the default (trailing blanks removed) when
// the file, section or key is missing or the file cannot be read.
std::string GetPrivateProfileString(std::string_view section, std::string_view key, std::string_view defaultValue,
                                    const std::string& fileName);
// GetPrivateProfileInt: the value's leading number, or the default.
int GetPrivateProfileInt(std::string_view section, std::string_view key, int defaultValue,
                         const std::string& fileName);

}  // namespace k71q::ini
