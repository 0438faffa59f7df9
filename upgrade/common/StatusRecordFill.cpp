/*
 * Packs a status report into a fixed-size record and gets an answer to it, either from the
 * caller's callback or, without one, from the flags in the record's code.
 */
#include "upgrade/common/StatusRecordFill.h"

#include <cstring>

namespace zt {

namespace {
void CopyText(char (&dest)[ZT_STATUS_TEXT_LEN], std::string_view text) {
    // One byte stays free for the NUL that the memset leaves behind: 300 characters are cut to
    // 255, 10 are kept whole.
    const size_t n = text.size() < ZT_STATUS_TEXT_LEN - 1 ? text.size() : ZT_STATUS_TEXT_LEN - 1;
    std::memset(dest, 0, sizeof dest);
    if (n != 0) std::memcpy(dest, text.data(), n);
}
}  // namespace

void FillStatusRecord(StatusRecord& record, uint32_t code, int32_t parameter, std::string_view message,
                      std::string_view title, std::string_view text, std::string_view detail, int32_t value) {
    record.code = code;
    record.parameter = parameter;
    CopyText(record.message, message);
    CopyText(record.title, title);
    CopyText(record.text, text);
    CopyText(record.detail, detail);
    record.value = value;
}

int SafeAnswer(uint32_t code) {
    // The choice flags count only together with ZT_SR_MESSAGE; otherwise they are not looked at.
    if ((code & ZT_SR_MESSAGE) == 0) return ZT_IDOK;
    if (code & ZT_SR_YESNO) return ZT_IDNO;
    if (code & (ZT_SR_YESNOCANCEL | ZT_SR_OKCANCEL | ZT_SR_RETRYCANCEL)) return ZT_IDCANCEL;
    return ZT_IDOK;  // a warning without choice
}

int CallStatusCallback(ZTStatusCallback callback, intptr_t userData, const StatusRecord* record) {
    if (record == nullptr) return ZT_IDOK;
    if (callback == nullptr) return SafeAnswer(record->code);
    return callback(record, userData);
}

}  // namespace zt
