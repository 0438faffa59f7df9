#pragma once
// A desktop test's screenshot: the whole screen as the widgets hold it now,
// saved as <build folder>/screenshots/<name>-<font DPI>.png.
#include <string>

namespace k71q::testsupport {

// A file that could not be written is a failure of the running test.
void ShootScreen(const std::string& name);

}  // namespace k71q::testsupport
