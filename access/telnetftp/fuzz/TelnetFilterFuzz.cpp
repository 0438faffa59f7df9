// Feeds the Telnet receive filter arbitrary streams cut into arbitrary blocks.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "TelnetFilter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    // The first byte picks the block size, as the network would.
    const std::size_t block = 1 + data[0] % 17;
    k71q::obshell::TelnetFilter filter;
    std::string replies;
    for (std::size_t offset = 1; offset < size; offset += block) {
        const std::size_t n = std::min(block, size - offset);
        std::vector<std::uint8_t> bytes(data + offset, data + offset + n);
        const std::size_t before = replies.size();
        if (filter.Filter(bytes.data(), bytes.size(), replies) > n)
            std::abort();
        // Every answer is a whole IAC WONT option.
        if ((replies.size() - before) % 3 != 0)
            std::abort();
    }
    for (std::size_t i = 0; i < replies.size(); i += 3) {
        if (static_cast<std::uint8_t>(replies[i]) != 255 || static_cast<std::uint8_t>(replies[i + 1]) != 252)
            std::abort();
    }
    return 0;
}
