#pragma once
// A client of the simulated node's control socket.
#include <string>

namespace zt::test {

// Sends one line; returns the response up to its "ok"/"error" line, empty
// after 5 s without one.
std::string ControlLine(const std::string& socketPath, const std::string& line);

}  // namespace zt::test
