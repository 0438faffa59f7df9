/*
 * Gathers processor and memory facts from /proc/cpuinfo, uname and sysinfo and turns them into
 * display text. ZTSumApp() builds the single object on its first call and runs InitInstance, which
 * fills a TPcInfo; later calls return the same object, so the figures are a snapshot. The machine
 * text of uname goes through two steps, first to a number and then to a name. The rest formats
 * version numbers.
 */
#include "upgrade/ZTSumApp.h"

#include <sys/sysinfo.h>
#include <sys/utsname.h>

#include <cctype>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace zt {

namespace {

std::string Trim(const std::string& s) {
    // Blank input must return here: a start of npos would make substr throw.
    const size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

std::string ReadSmallFile(const char* path, size_t limit) {
    std::ifstream in(path, std::ios::binary);
    std::string text;
    char buffer[4096];
    while (in && text.size() < limit) {
        // The last read is usually short and sets the end-of-file state, yet gcount still gives
        // its bytes, so they are appended before the loop ends. A file that can't be opened gives
        // empty text.
        in.read(buffer, sizeof buffer);
        text.append(buffer, static_cast<size_t>(in.gcount()));
    }
    if (text.size() > limit) text.resize(limit);
    return text;
}

}  // namespace

std::string ProcessorName(uint32_t processorType) {
    switch (processorType) {
    case 386: return "Intel 386";
    case 486: return "Intel 486";
    case 586: return "Intel Pentium";
    case 4000: return "MIPS";
    case 21064: return "Alpha";
    default: return "Unknown";
    }
}

std::string ArchitectureName(uint32_t architecture) {
    switch (architecture) {
    case 0: return "Pentium";
    case 1: return "MIPS";
    case 2: return "Alpha";
    case 3: return "PPC";
    case 0xFFFF: return "Unknown";
    default: return {};
    }
}

uint32_t ProcessorTypeFromMachine(const std::string& m) {
    if (m == "i386") return 386;
    if (m == "i486") return 486;
    if (m == "i586" || m == "i686") return 586;
    if (m == "x86_64") return 8664;
    if (m.rfind("mips", 0) == 0) return 4000;
    if (m.rfind("alpha", 0) == 0) return 21064;
    return 0;
}

uint32_t ArchitectureFromMachine(const std::string& m) {
    // Matches i386 to i686 alike: the third and fourth characters must be "86".
    if (m.size() == 4 && m[0] == 'i' && m.compare(2, 2, "86") == 0) return 0;
    if (m.rfind("mips", 0) == 0) return 1;
    if (m.rfind("alpha", 0) == 0) return 2;
    if (m.rfind("ppc", 0) == 0 || m.rfind("powerpc", 0) == 0) return 3;
    if (m == "x86_64") return 9;
    if (m == "aarch64") return 12;
    return 0xFFFF;
}

std::string FormatKilobytes(uint64_t bytes) { return std::to_string(bytes / 1024) + " KB"; }

void ParseCpuInfo(const std::string& cpuinfo, std::string& speed, std::string& maker) {
    speed.clear();
    maker.clear();
    std::istringstream in(cpuinfo);
    std::string line;
    while (std::getline(in, line)) {
        const size_t colon = line.find(':');
        if (colon == std::string::npos) {
            // A blank line before either field is found does not end the search.
            if (Trim(line).empty() && (!speed.empty() || !maker.empty())) break;  // first processor only
            continue;
        }
        const std::string key = Trim(line.substr(0, colon));
        const std::string value = Trim(line.substr(colon + 1));
        if (key == "cpu MHz" && speed.empty()) {
            double mhz = 0;
            const auto [ptr, ec] = std::from_chars(value.data(), value.data() + value.size(), mhz);
            // The range check also turns away nan, which from_chars accepts, and keeps the cast to
            // long in range. The fraction is cut: "2399.998" becomes "2399 MHz".
            if (ec == std::errc() && ptr != value.data() && mhz >= 0 && mhz < 1e9)
                speed = std::to_string(static_cast<long>(mhz)) + " MHz";
        } else if (key == "vendor_id" && maker.empty()) {
            maker = value.substr(0, 64);
        }
    }
}

bool TZTSumApp::InitInstance() {
    TPcInfo info;
    ParseCpuInfo(ReadSmallFile("/proc/cpuinfo", 1 << 20), info.cpuSpeed, info.cpuMaker);
    struct utsname u {};
    // When a system call fails, the fields it would fill stay empty.
    if (::uname(&u) == 0) {
        info.processor = ProcessorName(ProcessorTypeFromMachine(u.machine));
        info.architecture = ArchitectureName(ArchitectureFromMachine(u.machine));
    }
    struct sysinfo si {};
    if (::sysinfo(&si) == 0) {
        const uint64_t unit = si.mem_unit ? si.mem_unit : 1;
        // Widened before multiplying so a 32-bit unsigned long cannot overflow: 262144 units of
        // 4096 bytes give "1048576 KB".
        info.memoryInstalled = FormatKilobytes(uint64_t{si.totalram} * unit);
        info.memoryAvailable = FormatKilobytes((uint64_t{si.freeram} + si.bufferram) * unit);
        info.totalVirtualMemory = FormatKilobytes((uint64_t{si.totalram} + si.totalswap) * unit);
    }
    info_ = std::move(info);
    return true;
}

TZTSumApp& ZTSumApp() {
    static TZTSumApp app = [] {
        TZTSumApp a;
        a.InitInstance();
        return a;
    }();
    return app;
}

std::string FormatFileVersion(unsigned a, unsigned b, unsigned c, unsigned d) {
    char text[64];
    std::snprintf(text, sizeof text, "%u.%02u.%02u.%02u", a & 0xFFFF, b & 0xFFFF, c & 0xFFFF, d & 0xFFFF);
    return text;
}

std::string GetLibraryVersion() {
#if defined(ZTSUM_VERSION_MAJOR) && defined(ZTSUM_VERSION_MINOR) && defined(ZTSUM_VERSION_PATCH) && \
    defined(ZTSUM_VERSION_TWEAK)
    return FormatFileVersion(ZTSUM_VERSION_MAJOR, ZTSUM_VERSION_MINOR, ZTSUM_VERSION_PATCH, ZTSUM_VERSION_TWEAK);
#else
    return "3.x";
#endif
}

}  // namespace zt
