#pragma once
// The lock keys' states as the keyboard's own indicators show them.
#include <optional>

namespace k71q::shell {

struct KeyLocks {
    bool caps = false;
    bool num = false;
    bool scroll = false;
};

// The indicators of the X keyboard extension; nothing where the platform
// does not report them (the status bar's panes then stay empty).
std::optional<KeyLocks> ReadKeyLocks();

}  // namespace k71q::shell
