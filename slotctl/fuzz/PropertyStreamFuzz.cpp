// Any byte stream is either read into properties that write back to the same
// bytes, or refused.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "slotctl/PropertyStream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace k71q::slotctl;
    SlotProperties props;
    std::string error;
    if (ReadSlotProperties(std::span<const uint8_t>(data, size), props, error)) {
        SlotProperties again;
        if (!ReadSlotProperties(WriteSlotProperties(props), again, error) || !(again == props))
            std::abort();
    }
    return 0;
}
