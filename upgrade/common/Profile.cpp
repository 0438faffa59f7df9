#include "upgrade/common/Profile.h"

#include <strings.h>

#include <charconv>
#include <cstdlib>
#include <fstream>
#include <optional>

namespace zt {

namespace {

constexpr std::streamsize kMaxProfileBytes = 1 << 20;

std::string Trim(const std::string& s) {
    const size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    const size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

// Windows profile semantics: sections and keys without regard to case, the
// first match wins, ';' starts a comment line, quotes around a value go.
std::optional<std::string> Lookup(const std::string& file, const std::string& section, const std::string& key) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::string line;
    bool inSection = false;
    std::streamsize seen = 0;
    while (std::getline(in, line)) {
        seen += static_cast<std::streamsize>(line.size()) + 1;
        if (seen > kMaxProfileBytes) return std::nullopt;
        const std::string t = Trim(line);
        if (t.empty() || t[0] == ';') continue;
        if (t[0] == '[') {
            const size_t close = t.find(']');
            if (close == std::string::npos) continue;
            const std::string name = Trim(t.substr(1, close - 1));
            inSection = strcasecmp(name.c_str(), section.c_str()) == 0;
            continue;
        }
        if (!inSection) continue;
        const size_t eq = t.find('=');
        if (eq == std::string::npos) continue;
        if (strcasecmp(Trim(t.substr(0, eq)).c_str(), key.c_str()) != 0) continue;
        std::string value = Trim(t.substr(eq + 1));
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        return value;
    }
    return std::nullopt;
}

}  // namespace

std::string ProfileString(const std::string& file, const std::string& section, const std::string& key,
                          const std::string& def, size_t maxLen) {
    std::string value = Lookup(file, section, key).value_or(def);
    if (value.size() > maxLen) value.resize(maxLen);
    return value;
}

int ProfileInt(const std::string& file, const std::string& section, const std::string& key, int def) {
    const std::optional<std::string> text = Lookup(file, section, key);
    if (!text || text->empty()) return def;
    int value = 0;
    const char* begin = text->data();
    const char* end = begin + text->size();
    const auto [ptr, ec] = std::from_chars(begin, end, value);
    if (ec != std::errc() || ptr != end) return def;
    return value;
}

std::string K71qConfigFolder() {
    if (const char* x = std::getenv("XDG_CONFIG_HOME"); x != nullptr && x[0] == '/') return std::string(x) + "/k71q";
    if (const char* h = std::getenv("HOME"); h != nullptr && h[0] == '/') return std::string(h) + "/.config/k71q";
    return {};
}

}  // namespace zt
