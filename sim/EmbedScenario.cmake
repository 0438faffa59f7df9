# Writes the default scenario file into a C++ source, so that k71q-sim started
# without arguments needs no file beside it.
file(READ "${INPUT}" hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE "${OUTPUT}.tmp"
"// Generated from sim/scenarios/default.scn; edit that file instead.
#include \"sim/DefaultScenario.h\"

namespace k71q::sim {
namespace {
const unsigned char kText[] = {${bytes} 0};
}
std::string_view DefaultScenarioText()
{
    return {reinterpret_cast<const char*>(kText), sizeof kText - 1};
}
} // namespace k71q::sim
")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
