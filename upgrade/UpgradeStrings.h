// The texts of the upgrade engine and the monitor, by string-table id, and a
// small formatter for their "%s", "%i" and "%d" places.
#pragma once

#include <initializer_list>
#include <string>

namespace zt {

// Text of an engine id; empty for an unknown one.
std::string EngineString(unsigned id);

// Replaces the "%s", "%i" and "%d" places of format in order by args; places
// without an argument stay as they are. No locale is involved.
std::string FormatText(const std::string& format, std::initializer_list<std::string> args);
// FormatText of the engine string id.
std::string FormatId(unsigned id, std::initializer_list<std::string> args);

inline std::string Num(long long value) { return std::to_string(value); }

}  // namespace zt
