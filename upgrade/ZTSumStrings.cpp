/*
 * Puts the upgrade library's own texts in front of the engine's: other ids fall through to
 * EngineString, and once installed the table is reached through LoadLibString.
 */
#include "upgrade/ZTSumStrings.h"

#include "upgrade/UpgradeStrings.h"
#include "upgrade/common/LogFile.h"

namespace zt {

std::string ZTSumString(unsigned id) {
    switch (id) {
    case kStrUpgradeComplete: return "Zentrel Upgrade Complete";
    case kStrUpgradeTitle: return "Upgrading Zentrel: %s";
    default: return EngineString(id);
    }
}

void InstallZTSumStrings() { SetStringLoader(&ZTSumString); }

std::string FormatS(const std::string& format, const std::string& arg) {
    std::string out = format;
    // Searched once, so a "%s" inside arg stays as it is.
    const size_t pos = out.find("%s");
    if (pos != std::string::npos) out.replace(pos, 2, arg);
    return out;
}

}  // namespace zt
