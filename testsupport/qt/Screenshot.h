#pragma once
// A desktop test's screenshot: the whole screen as the widgets hold it now,
// saved as <build folder>/screenshots/<name>-<font DPI>.png.
#include <string>

namespace k71q::testsupport {

// False when the file could not be written (`path` names it either way).
bool ShootScreen(const std::string& name, std::string* path = nullptr);

}  // namespace k71q::testsupport
