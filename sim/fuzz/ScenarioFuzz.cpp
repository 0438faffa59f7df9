// Scenario text and control lines: refused cleanly or applied, never a crash.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "sim/Agent.h"
#include "sim/Control.h"
#include "sim/Scenario.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace k71q::sim;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    // %include would read files of the machine
    if (text.find("%include") != std::string_view::npos)
        return 0;
    Scenario scenario;
    // A ScenarioError is the expected refusal, and the run goes on with the scenario object as it
    // stands. Another exception type escapes and counts as a crash.
    try {
        LoadScenarioText(text, "fuzz", "/nonexistent", scenario);
    } catch (const ScenarioError&) {
    }
    Agent agent(scenario, {});
    FaultTable faults;
    RequestLog log;
    ControlContext ctx{agent, faults, log, {}, "c"};
    Controller controller(ctx);
    std::size_t pos = 0;
    // The same text is now run line by line as control commands. The quit flag is ignored, so
    // lines after a quitting command run too.
    while (pos < text.size()) {
        std::size_t nl = text.find('\n', pos);
        std::string_view line = text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
        bool quit = false;
        std::string out = controller.Execute(line, quit);
        // Each reply must be non-empty and end in a newline; the trap turns a breach into a crash
        // the fuzzer reports.
        if (out.empty() || out.back() != '\n')
            __builtin_trap();
        if (nl == std::string_view::npos)
            break;
        pos = nl + 1;
    }
    return 0;
}
