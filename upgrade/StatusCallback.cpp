/*
 * Packs each report into one StatusRecord and passes it to the caller's callback, whose answer is
 * returned. The public methods differ in the code bits and in which text fields they fill, and
 * they all end in Send. ReportStep remembers its step text so that a later detail can be sent
 * under the same heading. Ask also writes the question and its answer to the log.
 */
#include "upgrade/StatusCallback.h"

#include "upgrade/ZTSumStrings.h"
#include "upgrade/common/LogFile.h"
#include "upgrade/common/StatusRecordFill.h"
#include "upgrade/common/UpgradeLog.h"

namespace zt {

TStatusCallback::TStatusCallback(ZTStatusCallback callback, intptr_t userData, std::string title, TUpgradeLog* log)
    : callback_(callback), userData_(userData), title_(std::move(title)), log_(log) {}

int TStatusCallback::Send(uint32_t code, int32_t parameter, const std::string& message, const std::string& text,
                          const std::string& detail, int32_t value) {
    // The record lives on the stack, so its address is good only until the callback returns.
    StatusRecord record {};
    FillStatusRecord(record, code, parameter, message, title_, text, detail, value);
    return CallStatusCallback(callback_, userData_, &record);
}

std::string TStatusCallback::ShortenProgressText(const std::string& text) {
    // 40 characters pass unchanged; 41 become 15 + 3 + 15 = 33.
    if (text.size() <= 40) return text;
    return text.substr(0, 15) + "..." + text.substr(text.size() - 15);
}

std::string TStatusCallback::AnswerName(int answer) {
    switch (answer) {
    case 1: return "IDOK";
    case 2: return "IDCANCEL";
    case 4: return "IDRETRY";
    case 5: return "IDIGNORE";
    case 6: return "IDYES";
    case 7: return "IDNO";
    // An answer without a name here, such as 3, is logged as "3".
    default: return std::to_string(answer);
    }
}

std::string TStatusCallback::MakeTitle(const std::string& nodeAddress) {
    return FormatS(ZTSumString(kStrUpgradeTitle), nodeAddress);
}

int TStatusCallback::ReportProgress(const std::string& text, const std::string& detail, int32_t percent) {
    return Send(0x200E, 2, "", ShortenProgressText(text), detail, percent);
}

int TStatusCallback::ReportProgressEx(const std::string& text, const std::string& detail, int32_t percent) {
    return Send(0x400E, 0, "", text, detail, percent);
}

int TStatusCallback::ReportStep(const std::string& step, const std::string& detail, int32_t value) {
    step_ = step;
    detail_ = detail;
    return Send(0x2006, 0, "", step, detail, value);
}

int TStatusCallback::ReportStepDetail(const std::string& detail, int32_t value) {
    // The copy keeps the argument apart from step_, which ReportStep assigns to.
    return ReportStep(std::string(step_), detail, value);
}

int TStatusCallback::ReportStepIds(unsigned stepId, unsigned detailId, int32_t value) {
    return ReportStep(LoadLibString(stepId), LoadLibString(detailId), value);
}

int TStatusCallback::ReportStepDetailId(unsigned detailId, int32_t value) {
    return ReportStepDetail(LoadLibString(detailId), value);
}

int TStatusCallback::ReportStatus(const std::string& text, uint32_t code, int32_t parameter) {
    // Callers pass only their own bits: 0x101008 goes out as 0x10300A.
    return Send(code | 0x2002, parameter, "", text, "", 0);
}

int TStatusCallback::ReportStatusId(unsigned id, uint32_t code, int32_t parameter) {
    return ReportStatus(LoadLibString(id), code, parameter);
}

int TStatusCallback::ReportMessage(const std::string& text, int32_t parameter) {
    return Send(0x200A, parameter, "", text, "", 0);
}

int TStatusCallback::Ask(const std::string& question, uint32_t style) {
    // The style bits are merged into the code, so 0x20 is sent as 0x2030. The question travels in
    // the message field, and the log is written only once the answer is known.
    const int answer = Send(0x2010 | style, 0, question, "", "", 0);
    if (log_ != nullptr) {
        const std::string name = AnswerName(answer);
        log_->LogBlankLines(1);
        log_->Log(question, TUpgradeLog::kMessage);
        log_->Log(name, TUpgradeLog::kResponse);
        log_->LogBlankLines(1);
        log_->AddUserMessage(question, name);
    }
    return answer;
}

int TStatusCallback::AskId(unsigned id, uint32_t style) { return Ask(LoadLibString(id), style); }

}  // namespace zt
