// regsvr [-u] <library path>: calls the library's register (or, with -u,
// unregister) function. Exit code 0 on success.
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/com/Com.h"

// Exit code 2 means bad arguments, 1 a failed call whose HRESULT goes to stderr in hex, and 0
// success.
int main(int argc, char** argv)
{
    bool unregister = false;
    const char* path = nullptr;
    // The switch may stand before or after the path. A second path or an empty argument clears
    // path and ends the loop, so `regsvr a.so b.so` prints the usage text instead of acting on
    // a.so alone.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-u") == 0 || std::strcmp(argv[i], "/u") == 0) {
            unregister = true;
        } else if (path == nullptr && argv[i][0] != '\0') {
            path = argv[i];
        } else {
            path = nullptr;
            break;
        }
    }
    if (path == nullptr) {
        std::fprintf(stderr, "usage: regsvr [-u] <library path>\n");
        return 2;
    }
    std::string error;
    k71q::com::HRESULT hr = k71q::com::CallServerRegistration(path, unregister, &error);
    if (hr != k71q::com::S_OK) {
        std::fprintf(stderr, "regsvr: %s: %s (0x%08X)\n", path, error.c_str(), static_cast<unsigned>(hr));
        return 1;
    }
    std::printf("%s: %s succeeded\n", path, unregister ? "DllUnregisterServer" : "DllRegisterServer");
    return 0;
}
