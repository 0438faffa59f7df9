// Backup files as the restore reads them: never a crash, and every object
// line that parses writes back to the same line.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "backup/BackupFile.h"
#include "backup/WalkFilter.h"

// Text that does not parse ends the run with 0; a failed round trip aborts, which the fuzzer
// reports as a crash.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace zt::bck;
    const std::string text = FromWindowsText(std::string_view(reinterpret_cast<const char*>(data), size));
    ParsedFile file;
    size_t errorLine = 0;
    if (ParseBackupText(text, file, errorLine) != ParseError::kNone) return 0;
    for (const ParsedLine& line : file.lines) {
        if (line.kind != ParsedLine::kObject) continue;
        std::vector<uint32_t> skip;
        // The result is dropped: the call runs the filter on whatever arcs the input held.
        BackupWalkFilter(line.arcs.data(), line.arcs.size(), &skip);
        // The object line needs a header in front to be parsed as a file; the header adds no
        // entry, so the object is found at index 0.
        const std::string again = "1 600 1\n" + FormatObjectLine(line.arcs, line.value) + "\n";
        ParsedFile reread;
        if (ParseBackupText(again, reread, errorLine) != ParseError::kNone) std::abort();
        const ParsedLine& r = reread.lines.at(0);
        if (r.arcs != line.arcs || r.value.type != line.value.type || r.value.number != line.value.number ||
            r.value.bytes != line.value.bytes)
            std::abort();
    }
    return 0;
}
