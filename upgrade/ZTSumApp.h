// TZTSumApp: facts about the PC, collected once when the library loads, for
// the upgrade log's header; and the library's version text.
#pragma once

#include <cstdint>
#include <string>

namespace zt {

struct TPcInfo {
    std::string processor;
    std::string architecture;
    std::string cpuSpeed;
    std::string cpuMaker;
    std::string memoryInstalled;
    std::string memoryAvailable;
    std::string totalVirtualMemory;
};

class TZTSumApp {
public:
    // Collects the processor facts, then the memory facts.
    bool InitInstance();
    const TPcInfo& Info() const { return info_; }

private:
    TPcInfo info_;
};

// The application object of this library (initialised on first use).
TZTSumApp& ZTSumApp();

// Names by the processor type and architecture numbers of the system.
std::string ProcessorName(uint32_t processorType);
std::string ArchitectureName(uint32_t architecture);
// uname's machine text -> those numbers.
uint32_t ProcessorTypeFromMachine(const std::string& machine);
uint32_t ArchitectureFromMachine(const std::string& machine);

// Kilobytes of a byte count: "65536 KB".
std::string FormatKilobytes(uint64_t bytes);

// From the text of /proc/cpuinfo: the speed as "%d MHz" and the vendor text
// (at most 64 characters); empty when the file has no such lines.
void ParseCpuInfo(const std::string& cpuinfo, std::string& speed, std::string& maker);

// "%u.%02u.%02u.%02u" of a file version.
std::string FormatFileVersion(unsigned a, unsigned b, unsigned c, unsigned d);
// The library's version: its file version, or "3.x" without one.
std::string GetLibraryVersion();

}  // namespace zt
