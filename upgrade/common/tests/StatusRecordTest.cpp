/*
 * Holds the status record to a fixed memory layout, checks how texts are cut to fit it, and checks
 * which answer a caller gets with a callback, without one and without a record.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>

#include "upgrade/common/StatusRecordFill.h"

namespace zt {
namespace {

TEST(StatusRecord, LayoutIsFixed) {
    // Two fields of 4 bytes, four texts of 256 and a last field of 4 give 1036, with no padding.
    EXPECT_EQ(sizeof(StatusRecord), 1036u);
    EXPECT_EQ(offsetof(StatusRecord, code), 0u);
    EXPECT_EQ(offsetof(StatusRecord, parameter), 4u);
    EXPECT_EQ(offsetof(StatusRecord, message), 8u);
    EXPECT_EQ(offsetof(StatusRecord, title), 264u);
    EXPECT_EQ(offsetof(StatusRecord, text), 520u);
    EXPECT_EQ(offsetof(StatusRecord, detail), 776u);
    EXPECT_EQ(offsetof(StatusRecord, value), 1032u);
}

TEST(StatusRecord, FillCutsLongTexts) {
    StatusRecord r;
    // Filled with a letter first, so that a terminator left unwritten shows up as a wrong length.
    std::memset(&r, 'Z', sizeof r);
    const std::string longText(300, 'a');
    FillStatusRecord(r, 0x2002, -3, "", longText, "t", std::string(255, 'b'), 77);
    EXPECT_EQ(r.code, 0x2002u);
    EXPECT_EQ(r.parameter, -3);
    EXPECT_EQ(r.value, 77);
    EXPECT_EQ(std::strlen(r.message), 0u);
    EXPECT_EQ(std::strlen(r.title), 255u);
    EXPECT_EQ(r.title[255], '\0');
    EXPECT_STREQ(r.text, "t");
    EXPECT_EQ(std::strlen(r.detail), 255u);
}

// The callback is a plain function without captures, so it reports through globals.
int g_calls = 0;
intptr_t g_user = 0;
int Answer6(const StatusRecord*, intptr_t user) {
    ++g_calls;
    g_user = user;
    return 6;
}

TEST(StatusRecord, CallbackOrSafeAnswer) {
    StatusRecord r {};
    r.code = 0x2010 | ZT_SR_YESNO;
    EXPECT_EQ(CallStatusCallback(&Answer6, 42, &r), 6);
    EXPECT_EQ(g_calls, 1);
    EXPECT_EQ(g_user, 42);
    // A null record gives 1 and the callback is not run; the count stays at 1.
    EXPECT_EQ(CallStatusCallback(&Answer6, 42, nullptr), 1);
    EXPECT_EQ(g_calls, 1);

    // Without a callback a question never counts as OK.
    const struct {
        uint32_t code;
        int answer;
    } cases[] = {
        {0x2010 | ZT_SR_YESNO, ZT_IDNO},          {0x2010 | ZT_SR_YESNOCANCEL, ZT_IDCANCEL},
        {0x2010 | ZT_SR_OKCANCEL, ZT_IDCANCEL},   {0x2010 | ZT_SR_RETRYCANCEL, ZT_IDCANCEL},
        {0x2010 | ZT_SR_OK, ZT_IDOK},             {0x10 | 0x10000 | ZT_SR_YESNO, ZT_IDNO},
        {0x200E, ZT_IDOK},                        {0x3002, ZT_IDOK},
    };
    // Further bits do not change the answer: 0x10 | 0x10000 with ZT_SR_YESNO still gives ZT_IDNO.
    for (const auto& c : cases) {
        r.code = c.code;
        EXPECT_EQ(CallStatusCallback(nullptr, 0, &r), c.answer) << std::hex << c.code;
    }
}

}  // namespace
}  // namespace zt
