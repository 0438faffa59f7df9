/*
 * Turns progress, status and message calls into one StatusRecord each and hands it to the caller's
 * callback, whose answer comes back as the return value.
 */
#include "backup/StatusNotifier.h"

#include "upgrade/common/StatusRecordFill.h"

namespace zt::bck {

int TStatusNotifier::Send(uint32_t code, int32_t parameter, const std::string& message, const std::string& text,
                          int32_t value) {
    StatusRecord record {};
    FillStatusRecord(record, code, parameter, message, title_ != nullptr ? *title_ : std::string(), text, {},
                     value);
    // Without a callback the answer is 1.
    if (callback_ == nullptr) return 1;
    return CallStatusCallback(callback_, userData_, &record);
}

int TStatusNotifier::Progress(const std::string& text, int percent) { return Send(0x400E, 0, {}, text, percent); }

int TStatusNotifier::Status(const std::string& text, uint32_t level, int32_t parameter) {
    // With the opening level, 0x2002 | 128 is sent as 0x2082.
    return Send(0x2002u | level, parameter, {}, text, 0);
}

int TStatusNotifier::Message(const std::string& text, uint32_t style) {
    return Send(0x2010u | style, 0, text, {}, 0);
}

}  // namespace zt::bck
