/* StatusRecord: the report that the maintenance libraries (ZTSum, ZTBckRst)
 * pass to their caller's callback. Its layout is fixed: 1036 bytes. */
#ifndef ZT_STATUS_RECORD_H
#define ZT_STATUS_RECORD_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define ZT_STATUS_TEXT_LEN 256

typedef struct StatusRecord {
    uint32_t code;      /* bit set, ZT_SR_* below */
    int32_t parameter;  /* meaning depends on the code */
    char message[ZT_STATUS_TEXT_LEN]; /* question or warning (ZT_SR_MESSAGE) */
    char title[ZT_STATUS_TEXT_LEN];   /* the job's title line */
    char text[ZT_STATUS_TEXT_LEN];    /* upper status line */
    char detail[ZT_STATUS_TEXT_LEN];  /* lower status line */
    int32_t value;      /* progress 0..100 when ZT_SR_PROGRESS is set */
} StatusRecord;

/* Code bits. */
#define ZT_SR_TEXTS        0x2u
#define ZT_SR_PROGRESS     0x4u
#define ZT_SR_MARK         0x8u
#define ZT_SR_MESSAGE      0x10u
#define ZT_SR_YESNO        0x20u
#define ZT_SR_YESNOCANCEL  0x40u
#define ZT_SR_OK           0x80u
#define ZT_SR_OKCANCEL     0x100u
#define ZT_SR_RETRYCANCEL  0x200u
#define ZT_SR_FINISHED     0x1000u
#define ZT_SR_STEP         0x2000u
#define ZT_SR_PROGRESS_EX  0x4000u
#define ZT_SR_TIMEOUT      0x8000u
#define ZT_SR_CLEANUP      0x10000u
#define ZT_SR_SUCCEEDED    0x100000u
#define ZT_SR_FAILED       0x200000u

/* Answers (button codes). */
#define ZT_IDOK     1
#define ZT_IDCANCEL 2
#define ZT_IDABORT  3
#define ZT_IDRETRY  4
#define ZT_IDIGNORE 5
#define ZT_IDYES    6
#define ZT_IDNO     7

/* Called synchronously on the library's worker thread; returns the pressed
 * button. 2 on a progress or step record asks the job to stop. */
typedef int (*ZTStatusCallback)(const StatusRecord* record, intptr_t userData);

#ifdef __cplusplus
}
static_assert(sizeof(StatusRecord) == 1036, "StatusRecord layout");
static_assert(offsetof(StatusRecord, message) == 8, "StatusRecord layout");
static_assert(offsetof(StatusRecord, title) == 264, "StatusRecord layout");
static_assert(offsetof(StatusRecord, text) == 520, "StatusRecord layout");
static_assert(offsetof(StatusRecord, detail) == 776, "StatusRecord layout");
static_assert(offsetof(StatusRecord, value) == 1032, "StatusRecord layout");
#endif

#endif
