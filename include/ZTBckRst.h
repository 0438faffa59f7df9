/* ZTBckRst: backup and restore of a K71q node's configuration.
 *
 * BackupZentrel and RestoreZentrel start a worker thread on the caller's
 * BackupJob and return at once. The caller owns the record; it must stay
 * valid and unchanged until the finished record (code bit 0x1000, code
 * 0x3002) has arrived. The library writes only nodeAddress (the dial-up
 * server's address when nodeAddress was empty) and frees nothing in it.
 * Every report arrives through callback on the worker thread; an answer of
 * Cancel (2) to any report cancels the job, and while the node does not
 * answer the job sends progress reports between its request's attempts so
 * that a Cancel is seen. No export throws.
 *
 * size: the library reads only the fields that size covers and takes the
 * defaults for the rest; a record smaller than the fields up to and including
 * userData is not read further and gets no callback. */
#ifndef ZTBCKRST_H
#define ZTBCKRST_H

#include <stdint.h>

#include "ZTStatusRecord.h"

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define ZTBCKRST_API __attribute__((visibility("default")))
#else
#define ZTBCKRST_API
#endif

#define ZTBCKRST_TEXT_LEN 256
#define ZTBCKRST_PATH_LEN 1024
#define ZTBCKRST_LOGIN_LEN 64

/* Parameter of the finished record (0x3002): how the job ended. */
#define ZTBCKRST_RESULT_SUCCESS   0
#define ZTBCKRST_RESULT_FAILED    1
#define ZTBCKRST_RESULT_CANCELLED 2

typedef struct BackupJob {
    uint32_t size;                            /* sizeof(BackupJob), or less for an older caller */
    char nodeAddress[ZTBCKRST_TEXT_LEN];      /* dotted IPv4 or host; empty: dial "Korvane" */
    uint8_t includeConnections;               /* restore: clear and restore connections */
    uint8_t connectionsOnly;                  /* restore: only connection and channel lines */
    uint8_t writeAll;                         /* backup: no walk filter */
    uint8_t downloadFlash;                    /* backup: copy the active MCP's flash folders first */
    char backupFile[ZTBCKRST_PATH_LEN];       /* the ".ztb" file */
    char logFile[ZTBCKRST_PATH_LEN];          /* the job's log */
    ZTStatusCallback callback;                /* may be null */
    intptr_t userData;                        /* passed back to the callback */
    char readCommunity[ZTBCKRST_LOGIN_LEN];   /* empty: "kestra" */
    char writeCommunity[ZTBCKRST_LOGIN_LEN];  /* empty: "harlowe" */
    char nodeUser[ZTBCKRST_LOGIN_LEN];        /* empty: "qkuser" */
    char nodePassword[ZTBCKRST_LOGIN_LEN];    /* empty: the node's default; never logged */
} BackupJob;

/* 1 when the worker thread was started, 0 otherwise (no callback follows).
 * A null record, or one whose size is below the fields up to and including
 * userData, starts a thread that ends at once without any record, not even
 * the finished one: a caller that waits for it must not pass such a record. */
ZTBCKRST_API int BackupZentrel(BackupJob* job);
ZTBCKRST_API int RestoreZentrel(BackupJob* job);

#ifdef __cplusplus
}
#endif

#endif
