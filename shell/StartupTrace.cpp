#include "shell/StartupTrace.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace k71q::shell {

void StartupStamp(const char* step) {
    static const bool enabled = std::getenv("K71Q_STARTUP_TRACE") != nullptr;
    if (!enabled) return;
    // The wall clock: the bench sets it beside its own and the node's request log.
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(now).count();
    std::fprintf(stderr, "startup %s %lld.%03lld\n", step, static_cast<long long>(us / 1000),
                 static_cast<long long>(us % 1000));
    std::fflush(stderr);  // the bench may stop the terminal right after the last step
}

}  // namespace k71q::shell
