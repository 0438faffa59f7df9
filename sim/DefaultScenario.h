#pragma once
// The built-in full rack (sim/scenarios/default.scn), served when no scenario is given.
#include <string_view>

namespace k71q::sim {
std::string_view DefaultScenarioText();
}
