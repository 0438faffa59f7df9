// TStatusCallback: the upgrade engines' bridge to the caller's callback.
#pragma once

#include <cstdint>
#include <string>

#include "ZTStatusRecord.h"

namespace zt {

class TUpgradeLog;

class TStatusCallback {
public:
    // log may be null; questions and answers are recorded in it.
    TStatusCallback(ZTStatusCallback callback, intptr_t userData, std::string title, TUpgradeLog* log);
    virtual ~TStatusCallback() = default;

    int ReportProgress(const std::string& text, const std::string& detail, int32_t percent);
    int ReportProgressEx(const std::string& text, const std::string& detail, int32_t percent);
    int ReportStep(const std::string& step, const std::string& detail, int32_t value);
    int ReportStepDetail(const std::string& detail, int32_t value);
    int ReportStepIds(unsigned stepId, unsigned detailId, int32_t value);
    int ReportStepDetailId(unsigned detailId, int32_t value);
    int ReportStatus(const std::string& text, uint32_t code, int32_t parameter);
    int ReportStatusId(unsigned id, uint32_t code, int32_t parameter);
    int ReportMessage(const std::string& text, int32_t parameter);
    int Ask(const std::string& question, uint32_t style);
    int AskId(unsigned id, uint32_t style);

    const std::string& Title() const { return title_; }

    // More than 40 characters: the first 15, "..." and the last 15.
    static std::string ShortenProgressText(const std::string& text);
    // "IDOK", "IDCANCEL", ... or the decimal number.
    static std::string AnswerName(int answer);
    // String 11002 with the node address.
    static std::string MakeTitle(const std::string& nodeAddress);

private:
    int Send(uint32_t code, int32_t parameter, const std::string& message, const std::string& text,
             const std::string& detail, int32_t value);

    ZTStatusCallback callback_;
    intptr_t userData_;
    std::string title_;
    std::string step_;
    std::string detail_;
    TUpgradeLog* log_;
};

}  // namespace zt
