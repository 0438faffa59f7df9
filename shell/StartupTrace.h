#pragma once
// Time-stamped start-up steps for the start-up benchmark: with
// K71Q_STARTUP_TRACE set, each step writes "startup <step> <ms since 1970>"
// to stderr, so the bench can split the path to the main window.

namespace k71q::shell {

// Safe from any thread; nothing happens without the switch.
void StartupStamp(const char* step);

}  // namespace k71q::shell
