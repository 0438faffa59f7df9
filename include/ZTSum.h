/* ZTSum: the upgrade and monitoring library.
 *
 * The caller owns the UpgradeRequest and everything it points to; it must stay
 * valid and unchanged until the worker's final StatusRecord has arrived
 * (bit 0x1000 for the monitor; 0x100000 or 0x200000 for the upgrade). The
 * library frees nothing in it and writes only softwareVersion and mibVersion.
 * No export throws. */
#ifndef ZTSUM_H
#define ZTSUM_H

#include <stdint.h>

#include "ZTStatusRecord.h"

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define ZTSUM_API __attribute__((visibility("default")))
#else
#define ZTSUM_API
#endif

#define ZTSUM_TEXT_LEN 256
#define ZTSUM_PATH_LEN 1024
#define ZTSUM_LOGIN_LEN 64

/* A date-time as the front-end keeps it: an OLE date and its status. */
typedef struct ZTDateTime {
    double date;
    int32_t status;
} ZTDateTime;

/* The front-end's options; the library only writes them into the log header.
 * Each text ends at its NUL or at the end of its array. Inside a request, an
 * option block follows the request's size field: fields past it are empty. */
typedef struct UpgradeOptions {
    char csvFile[ZTSUM_PATH_LEN];
    char backupLocation[ZTSUM_PATH_LEN];
    int32_t backupMib;
    char scriptBeforeUpgrade[ZTSUM_PATH_LEN];
    char scriptBeforeReboot[ZTSUM_PATH_LEN];
    char scriptAfterUpgrade[ZTSUM_PATH_LEN];
    char argsBeforeUpgrade[ZTSUM_PATH_LEN];
    char argsBeforeReboot[ZTSUM_PATH_LEN];
    char argsAfterUpgrade[ZTSUM_PATH_LEN];
    int32_t rebootOption; /* 0 "Auto", 1 "Manual", 2 "Timed" */
    ZTDateTime rebootTime;
} UpgradeOptions;

/* File flag words (osFlags, binFlags). */
#define ZTSUM_FILE_TEMPNAME 0x1u /* sent under a temporary name, renamed after */
#define ZTSUM_FILE_COPY     0x2u /* temporary name, installed by copying */

/* size: sizeof(UpgradeRequest), or the size of an older, shorter record.
 * The library reads only the fields that size covers whole; those past it
 * (or cut by it) count as 0 or empty, so an older record gets the default
 * communities and no option blocks. A size that ends before userData is
 * refused: the version reads leave the record as it is, UpgradeZentrel and
 * MonitorZentrel return 155 and no callback follows. */
typedef struct UpgradeRequest {
    uint32_t size; /* sizeof(UpgradeRequest) */
    char softwareVersion[ZTSUM_TEXT_LEN]; /* out: GetZentrelVersion */
    char mibVersion[ZTSUM_TEXT_LEN];      /* out: GetZentrelMIBVersion */
    char nodeAddress[ZTSUM_TEXT_LEN];     /* SNMP agent, Telnet and FTP host */
    char upgradeFile[ZTSUM_PATH_LEN];     /* upgrade settings file */
    char telnetUser[ZTSUM_LOGIN_LEN];
    char telnetPassword[ZTSUM_LOGIN_LEN];
    char ftpUser[ZTSUM_LOGIN_LEN];
    char ftpPassword[ZTSUM_LOGIN_LEN];
    char upgradeLog[ZTSUM_PATH_LEN];
    char monitorLog[ZTSUM_PATH_LEN];
    char oldFilesDir[ZTSUM_PATH_LEN];     /* empty: no put-back */
    char osRemoteDir[ZTSUM_PATH_LEN];
    char binRemoteDir[ZTSUM_PATH_LEN];
    const char* const* osFiles;           /* osFileCount local paths */
    const uint32_t* osFlags;              /* osFileCount flag words */
    uint32_t osFileCount;
    const char* const* binFiles;
    const uint32_t* binFlags;
    uint32_t binFileCount;
    ZTStatusCallback callback;            /* may be null */
    intptr_t userData;                    /* passed back to the callback */
    int32_t frontEndDefaults;             /* nonzero: the option blocks are filled */
    UpgradeOptions overrides;             /* "Zentrel Overide options" */
    int32_t nodeTimeZone;
    UpgradeOptions defaults;              /* "Zarnow Defaults" */
    char readCommunity[ZTSUM_LOGIN_LEN];  /* empty: "kestra" */
    char writeCommunity[ZTSUM_LOGIN_LEN]; /* empty: "harlowe" */
} UpgradeRequest;

/* Synchronous version reads; always 0. Without a session the record is not
 * touched; without an answer the text is "N/A". */
ZTSUM_API int GetZentrelVersion(UpgradeRequest* req);
ZTSUM_API int GetZentrelMIBVersion(UpgradeRequest* req);

/* Start a worker thread and return at once: 0 started, 155 no thread (and no
 * callback follows). Everything else arrives through req->callback. */
ZTSUM_API int UpgradeZentrel(UpgradeRequest* req);
ZTSUM_API int MonitorZentrel(UpgradeRequest* req);

#ifdef __cplusplus
}
#endif

#endif
