// Filling and passing the StatusRecord that both maintenance libraries send.
#pragma once

#include <cstdint>
#include <string_view>

#include "ZTStatusRecord.h"

namespace zt {

// Copies the texts (each cut to 255 characters, NUL-terminated) and the numbers.
void FillStatusRecord(StatusRecord& record, uint32_t code, int32_t parameter, std::string_view message,
                      std::string_view title, std::string_view text, std::string_view detail, int32_t value);

// The answer a caller without a callback gives: the choice that stops nothing
// dangerous (No, or Cancel where there is one); OK for plain reports.
int SafeAnswer(uint32_t code);

// callback(record, userData); without a callback or record the safe answer.
// Exceptions never leave through the caller's callback boundary.
int CallStatusCallback(ZTStatusCallback callback, intptr_t userData, const StatusRecord* record);

}  // namespace zt
