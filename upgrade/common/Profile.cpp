/*
 * Reads single settings from INI files with a default and a length limit, and works out this
 * user's settings folder from the environment.
 */
#include "upgrade/common/Profile.h"

#include <cstdlib>

#include "platform/ini/IniFile.h"

namespace zt {

std::string ProfileString(const std::string& file, const std::string& section, const std::string& key,
                          const std::string& def, size_t maxLen) {
    std::string value = k71q::ini::GetPrivateProfileString(section, key, def, file);
    // The limit also cuts a default longer than maxLen.
    if (value.size() > maxLen) value.resize(maxLen);
    return value;
}

int ProfileInt(const std::string& file, const std::string& section, const std::string& key, int def) {
    return k71q::ini::GetPrivateProfileInt(section, key, def, file);
}

std::string K71qConfigFolder() {
    // Relative values are skipped, so the result is an absolute path or empty.
    if (const char* x = std::getenv("XDG_CONFIG_HOME"); x != nullptr && x[0] == '/') return std::string(x) + "/k71q";
    if (const char* h = std::getenv("HOME"); h != nullptr && h[0] == '/') return std::string(h) + "/.config/k71q";
    return {};
}

}  // namespace zt
