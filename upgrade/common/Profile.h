// Key-by-key reads of a Windows profile (INI) file, as the engines do them.
#pragma once

#include <string>

namespace zt {

// The value, or def when the file, section or key is missing; at most maxLen characters.
std::string ProfileString(const std::string& file, const std::string& section, const std::string& key,
                          const std::string& def, size_t maxLen = 255);
// The value's leading decimal number; def when missing or without digits.
int ProfileInt(const std::string& file, const std::string& section, const std::string& key, int def);

// Where this user's settings files live in place of the Windows folder:
// ${XDG_CONFIG_HOME:-$HOME/.config}/k71q (not created here).
std::string K71qConfigFolder();

}  // namespace zt
