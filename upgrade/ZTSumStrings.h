// The upgrade library's string table (id -> text).
#pragma once

#include <string>

namespace zt {

enum : unsigned {
    kStrUpgradeComplete = 11001,  // "Zentrel Upgrade Complete"
    kStrUpgradeTitle = 11002,     // "Upgrading Zentrel: %s"
};

std::string ZTSumString(unsigned id);
// Installs the table for the shared log and bridge classes.
void InstallZTSumStrings();

// "%s" of a string-table text replaced by the argument (first occurrence).
std::string FormatS(const std::string& format, const std::string& arg);

}  // namespace zt
