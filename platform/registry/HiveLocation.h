#pragma once
// Where the machine hive lies, from the folder the platform library was loaded from.
#include <string>

namespace k71q::registry {

// An installed library (<prefix>/<libdir>/k71q) finds the hive in the
// prefix's configuration folder (/etc for /usr); a library in a build tree
// finds it at <folder>/../etc/k71q/machine.reg.
std::string MachineHiveBeside(const std::string& libraryFolder);

}  // namespace k71q::registry
