// Decodes arbitrary bytes; whatever decodes must re-encode to something that
// decodes to the same message (the encoder is canonical, so a second round
// trip is byte-exact).
#include <cstdint>
#include <cstdlib>
#include <span>

#include "platform/snmp/Ber.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace k71q::snmp;
    const DecodeResult first = DecodeMessage(std::span<const std::uint8_t>(data, size));
    if (!first.ok())
        return 0;
    const auto encoded = EncodeMessage(first.message);
    const DecodeResult second = DecodeMessage(encoded);
    if (!second.ok() || !(second.message == first.message))
        std::abort();
    if (EncodeMessage(second.message) != encoded)
        std::abort();
    return 0;
}
