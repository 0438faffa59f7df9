#include "platform/registry/HiveLocation.h"

#include <algorithm>
#include <filesystem>
#include <vector>

namespace k71q::registry {

namespace fs = std::filesystem;

namespace {

// Where the install step puts its hive for a prefix: the same rule as the
// install code in cmake/K71qInstall.cmake.
fs::path ConfigFolder(const fs::path& prefix)
{
    if (prefix == "/usr")
        return "/etc";
    const fs::path configured = K71Q_INSTALL_SYSCONFDIR;
    if (prefix == fs::path(K71Q_INSTALL_PREFIX) || configured.is_absolute())
        return K71Q_INSTALL_FULL_SYSCONFDIR;
    return prefix / configured;
}

}  // namespace

std::string MachineHiveBeside(const std::string& libraryFolder)
{
    fs::path folder = fs::path(libraryFolder).lexically_normal();
    if (!folder.has_filename() && folder.has_parent_path() && folder != folder.root_path())
        folder = folder.parent_path();
    const fs::path installed = fs::path(K71Q_INSTALL_PRIVATE_LIBDIR).lexically_normal();
    // Compare the folder's tail with the installed library folder, part by part.
    std::vector<fs::path> parts(folder.begin(), folder.end());
    std::vector<fs::path> tail(installed.begin(), installed.end());
    while (!parts.empty() && parts.back().empty())
        parts.pop_back();
    while (!tail.empty() && tail.back().empty())
        tail.pop_back();
    if (!tail.empty() && parts.size() > tail.size() &&
        std::equal(tail.begin(), tail.end(), parts.end() - static_cast<std::ptrdiff_t>(tail.size()))) {
        fs::path prefix;
        for (auto it = parts.begin(); it != parts.end() - static_cast<std::ptrdiff_t>(tail.size()); ++it)
            prefix /= *it;
        return (ConfigFolder(prefix) / "k71q" / "machine.reg").lexically_normal().string();
    }
    return (folder.parent_path() / "etc" / "k71q" / "machine.reg").lexically_normal().string();
}

}  // namespace k71q::registry
