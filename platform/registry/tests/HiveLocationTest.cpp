// Where the machine hive is looked for, from the platform library's folder.
#include <gtest/gtest.h>

#include <string>

#include "platform/registry/HiveLocation.h"

namespace k71q::registry {
namespace {

const std::string kLibdir = K71Q_INSTALL_PRIVATE_LIBDIR;

TEST(HiveLocation, FollowsTheFolderTheLibraryWasLoadedFrom) {
    struct Case {
        std::string folder;
        std::string hive;
    };
    const Case cases[] = {
        // A build tree keeps everything in one folder.
        {"/work/build/bin", "/work/build/etc/k71q/machine.reg"},
        {"/work/build/bin/", "/work/build/etc/k71q/machine.reg"},
        // Installed under /usr: the system's configuration folder.
        {"/usr/" + kLibdir, "/etc/k71q/machine.reg"},
        // Installed under another prefix than the configured one (a DESTDIR):
        // that prefix's own etc.
        {"/tmp/dest/opt/k71q-test/" + kLibdir, "/tmp/dest/opt/k71q-test/etc/k71q/machine.reg"},
        // A folder that only ends in "k71q" is not an install.
        {"/home/tech/k71q", "/home/tech/etc/k71q/machine.reg"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MachineHiveBeside(c.folder), c.hive) << c.folder;
}

TEST(HiveLocation, TheConfiguredPrefixUsesTheConfiguredFolder) {
    EXPECT_EQ(MachineHiveBeside(std::string(K71Q_INSTALL_PREFIX) + "/" + kLibdir),
              std::string(std::string(K71Q_INSTALL_PREFIX) == "/usr" ? "/etc" : K71Q_INSTALL_FULL_SYSCONFDIR) +
                  "/k71q/machine.reg");
}

}  // namespace
}  // namespace k71q::registry
