// The hive reader on arbitrary bytes: it must never crash, and whatever it
// accepts must be written back as text that reads to the same hive.
#include "platform/registry/HiveFormat.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace k71q::registry;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    HiveNode root;
    std::string error;
    if (!ParseHive(text, "HKEY_CURRENT_USER", root, error))
        return 0;
    std::string written = FormatHive(root, "HKEY_CURRENT_USER");
    HiveNode again;
    if (!ParseHive(written, "HKEY_CURRENT_USER", again, error)) {
        std::fprintf(stderr, "written hive does not read back: %s\n", error.c_str());
        std::abort();
    }
    if (FormatHive(again, "HKEY_CURRENT_USER") != written) {
        std::fprintf(stderr, "hive changed on a second round\n");
        std::abort();
    }
    return 0;
}
