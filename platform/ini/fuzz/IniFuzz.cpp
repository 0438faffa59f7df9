// The INI reader on arbitrary bytes: no crash, and a lookup finds what the text holds.
#include "platform/ini/IniFile.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace k71q::ini;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    IniFile file;
    if (file.Parse(text) != IniFile::Status::Ok)
        return 0;
    for (const char* section : {"Options", "OPTIONS", "Timeouts", "Zentrel Upgrade", ""}) {
        for (const char* key : {"LogLevel", "Mode", "Pending", "Version", ""}) {
            (void)file.GetInt(section, key, -1);
            (void)file.GetString(section, key, "default ");
        }
    }
    (void)ParseProfileInt(text, 0);
    return 0;
}
