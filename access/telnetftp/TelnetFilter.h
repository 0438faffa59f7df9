#pragma once
// Strips Telnet commands from a received stream and collects the answers to
// the server's option requests. Its state survives between blocks, so a
// command split across two receives is still recognised.
#include <cstddef>
#include <cstdint>
#include <string>

namespace k71q::obshell {

class TelnetFilter {
public:
    enum : std::uint8_t { SE = 240, SB = 250, WILL = 251, WONT = 252, DO = 253, DONT = 254, IAC = 255 };

    // A sub-negotiation ends after this many bytes even without IAC SE, so a
    // stray IAC SB cannot swallow the rest of the stream.
    static constexpr std::size_t kMaxSubNegotiation = 1024;

    // Filters n bytes in place; returns how many data bytes are left at the
    // start of buf. Answers (IAC WONT option for every DO) are appended to replies.
    std::size_t Filter(std::uint8_t* buf, std::size_t n, std::string& replies);

private:
    enum class State { Data, Iac, Option, Sub, SubIac };
    State m_state = State::Data;
    std::uint8_t m_command = 0;
    std::size_t m_subLength = 0; // bytes dropped in the current sub-negotiation
};

} // namespace k71q::obshell
