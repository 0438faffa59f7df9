// The bridge from a job to its caller's callback.
#pragma once

#include <cstdint>
#include <string>

#include "ZTStatusRecord.h"

namespace zt::bck {

// Reads the title through title_ at each send, so a later change of the job's title shows in the
// next record; a null title_ is sent as empty text.
class TStatusNotifier {
public:
    // Bits that Status ORs into its record code; plain adds none.
    enum : uint32_t { kLevelPlain = 0, kLevelOpening = 128, kLevelFinished = 4096 };
    // Bits for Message, which can be combined.
    enum : uint32_t { kStyleYesNo = 32, kStyleWarning = 128 };

    TStatusNotifier(ZTStatusCallback callback, intptr_t userData, const std::string* title)
        : callback_(callback), userData_(userData), title_(title) {}
    virtual ~TStatusNotifier() = default;

    int Progress(const std::string& text, int percent);
    int Status(const std::string& text, uint32_t level, int32_t parameter = 0);
    int Message(const std::string& text, uint32_t style);

private:
    int Send(uint32_t code, int32_t parameter, const std::string& message, const std::string& text, int32_t value);

    ZTStatusCallback callback_;
    intptr_t userData_;
    const std::string* title_;  // the job's, which outlives this
};

}  // namespace zt::bck
