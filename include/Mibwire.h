/* Mibwire: SNMPv1 sessions for the maintenance libraries.
 *
 * A session only records agent, community, time-out and retry count under a
 * number (from 1, never reused; 0 means no session). Every request opens a
 * fresh manager session, retries up to eight times and closes it again.
 *
 * Memory: every OID arc array, octet-string buffer and binding array handed to
 * or returned by these functions is allocated with SNMPAlloc (or by the library
 * itself in the same way) and freed by the caller with SNMPFreeOid,
 * SNMPFreeVarBind or SNMPFreeVarBindList. A request replaces the bindings of
 * the caller's list in place with the agent's answer; the old bindings are
 * freed by the library.
 */
#ifndef MIBWIRE_H
#define MIBWIRE_H

#include <stdint.h>

#if defined(__GNUC__)
#define MIBWIRE_API __attribute__((visibility("default")))
#else
#define MIBWIRE_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ASN.1 tags of the values (asnType). */
enum {
    MIBWIRE_ASN_INTEGER = 0x02,
    MIBWIRE_ASN_OCTETSTRING = 0x04,
    MIBWIRE_ASN_NULL = 0x05,
    MIBWIRE_ASN_OBJECTIDENTIFIER = 0x06,
    MIBWIRE_ASN_IPADDRESS = 0x40,
    MIBWIRE_ASN_COUNTER32 = 0x41,
    MIBWIRE_ASN_GAUGE32 = 0x42,
    MIBWIRE_ASN_TIMETICKS = 0x43,
    MIBWIRE_ASN_OPAQUE = 0x44
};

typedef struct MibwireOid {
    uint32_t idLength; /* number of arcs */
    uint32_t* ids;     /* SNMPAlloc'd arcs, or NULL */
} MibwireOid;

typedef struct MibwireOctets {
    uint8_t* stream; /* SNMPAlloc'd bytes, or NULL */
    uint32_t length;
    int32_t dynamic; /* nonzero: stream is owned and freed with the binding */
} MibwireOctets;

typedef struct MibwireValue {
    uint8_t asnType; /* MIBWIRE_ASN_* or any other tag kept as raw bytes */
    union {
        int32_t number;      /* INTEGER */
        uint32_t unsigned32; /* Counter32, Gauge32, TimeTicks */
        MibwireOctets string; /* OCTET STRING, IpAddress (4 bytes), Opaque, other tags */
        MibwireOid object;   /* OBJECT IDENTIFIER */
    } asnValue;
} MibwireValue;

typedef struct MibwireVarBind {
    MibwireOid name;
    MibwireValue value;
} MibwireVarBind;

typedef struct MibwireVarBindList {
    MibwireVarBind* list; /* SNMPAlloc'd array of len bindings, or NULL */
    uint32_t len;
} MibwireVarBindList;

/* Records the settings; never 0. */
MIBWIRE_API uint32_t SNMPStartSession(const char* agent, const char* community, int timeoutMs, int retries);
/* Removes the session; returns the number the next start will give. */
MIBWIRE_API uint32_t SNMPEndSession(uint32_t session);

/* 1 when the agent answered with error status 0, else 0. An unknown session
 * fails at once (last error 47). */
MIBWIRE_API int SNMPGetObject(uint32_t session, MibwireVarBindList* list);
MIBWIRE_API int SNMPGetNextObject(uint32_t session, MibwireVarBindList* list);
MIBWIRE_API int SNMPSetObject(uint32_t session, MibwireVarBindList* list);

/* The last error of this thread's latest request: the agent's error status
 * (0 to 5) when it answered, else the management error code (40 = time-out). */
MIBWIRE_API int SNMPGetLastError(void);

/* Zero-filled memory, or NULL. */
MIBWIRE_API void* SNMPAlloc(uint32_t bytes);
/* 1 on success, else 0 (dst is left empty). */
MIBWIRE_API int SNMPCopyOid(MibwireOid* dst, const MibwireOid* src);
/* <0, 0, >0 comparing the first n arcs. */
MIBWIRE_API int SNMPCompareOid(const MibwireOid* a, const MibwireOid* b, uint32_t n);
/* Frees the arcs; always 1. */
MIBWIRE_API int SNMPFreeOid(MibwireOid* oid);
MIBWIRE_API int SNMPCopyVarBind(MibwireVarBind* dst, const MibwireVarBind* src);
/* Frees the name and an owned value; always 1. */
MIBWIRE_API int SNMPFreeVarBind(MibwireVarBind* vb);
/* Frees every binding and the array; always 1. */
MIBWIRE_API int SNMPFreeVarBindList(MibwireVarBindList* list);

#ifdef __cplusplus
}
#endif

#endif
