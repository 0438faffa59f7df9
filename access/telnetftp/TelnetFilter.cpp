#include "TelnetFilter.h"

namespace k71q::obshell {

std::size_t TelnetFilter::Filter(std::uint8_t* buf, std::size_t n, std::string& replies)
{
    std::size_t out = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t b = buf[i];
        if ((m_state == State::Sub || m_state == State::SubIac) && m_subLength >= kMaxSubNegotiation)
            m_state = State::Data; // too long for a real one: what follows is data
        switch (m_state) {
        case State::Data:
            if (b == IAC)
                m_state = State::Iac;
            else
                buf[out++] = b;
            break;
        case State::Iac:
            if (b == IAC) {
                buf[out++] = IAC; // escaped data byte
                m_state = State::Data;
            } else if (b == SB) {
                m_state = State::Sub;
                m_subLength = 0;
            } else if (b >= WILL) {
                m_command = b;
                m_state = State::Option;
            } else {
                m_state = State::Data; // two-byte command (NOP, GA, stray SE, ...)
            }
            break;
        case State::Option:
            // We refuse everything; only a DO needs an answer, a WILL is
            // left unanswered as the node expects.
            if (m_command == DO) {
                replies.push_back(static_cast<char>(IAC));
                replies.push_back(static_cast<char>(WONT));
                replies.push_back(static_cast<char>(b));
            }
            m_state = State::Data;
            break;
        case State::Sub:
            ++m_subLength;
            if (b == IAC)
                m_state = State::SubIac;
            break;
        case State::SubIac:
            ++m_subLength;
            if (b == SE || b == IAC) {
                m_state = b == SE ? State::Data : State::Sub;
            } else if (b == SB) {
                m_state = State::Sub; // a new one without SE: keep dropping, within the same bound
            } else if (b >= WILL) {
                // A command inside a sub-negotiation ends it, so a server that
                // forgets SE cannot swallow the rest of the stream.
                m_command = b;
                m_state = State::Option;
            } else {
                m_state = State::Data;
            }
            break;
        }
    }
    return out;
}

} // namespace k71q::obshell
