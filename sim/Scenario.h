#pragma once
// Scenario files: the simulated node's MIB as text, with shorthands for the
// rows of a rack (see sim/README.md for the format).

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "sim/MibStore.h"

namespace k71q::sim {

struct Switches {
    bool silent = false;                  // drop every request
    bool silentReadCommunitySet = false;  // a SET with the read community gets no answer
};

struct Scenario {
    MibStore mib;
    Switches switches;
};

// "file:line: reason"
class ScenarioError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One token of a line; quotes group blanks and escapes (\" \\ \n \t \xHH)
// are resolved; `quoted` tells a "..." token from a bare word.
struct Token {
    std::string text;
    bool quoted = false;
};
// Splits a line into tokens; an unquoted '#' starts a comment.
// Returns false with a reason on an unterminated quote or a bad escape.
bool Tokenize(std::string_view line, std::vector<Token>& tokens, std::string& error);

// Applies a scenario file on top of what `into` holds (later lines replace
// earlier values). Throws ScenarioError naming the file and line.
void LoadScenarioFile(const std::string& path, Scenario& into);
// The same for text already in memory; `name` is used in error messages and
// `baseDir` resolves %include.
void LoadScenarioText(std::string_view text, const std::string& name, const std::string& baseDir, Scenario& into);

// Card type code -> name ("CAP2"), and back (name or decimal code); 0 when unknown.
const char* CardTypeName(int type);
int CardTypeFromWord(std::string_view word);
// How many ports a card of this type carries.
int CardTypePortCount(int type);

} // namespace k71q::sim
