/* Obshell: Telnet and FTP client sessions for the maintenance libraries.
 *
 * Telnet and FTP session numbers are indices from 0 into two separate tables
 * (the lowest free number is reused); -1 means failure. Every buffer belongs
 * to the caller; nothing returned here needs freeing.
 */
#ifndef OBSHELL_H
#define OBSHELL_H

#include <stdint.h>

#if defined(__GNUC__)
#define OBSHELL_API __attribute__((visibility("default")))
#else
#define OBSHELL_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* host: "name" or "a.b.c.d", optionally ":port" (1 to 65535); without a port
 * the node's Telnet port. Returns the session number or -1. */
OBSHELL_API int TelnetConnect(const char* host);
/* Sends all bytes: length on success, -1 when not connected or the send
 * failed (the peer took nothing for 60 s), 0 for an unknown session. */
OBSHELL_API int TelnetSend(int session, const char* data, int length);
/* Copies buffered data (Telnet commands removed) up to length bytes, ending
 * after a CR LF; 0 when nothing is buffered or the session is unknown. The
 * buffer is not NUL-terminated. */
OBSHELL_API int TelnetRecv(int session, char* buffer, int length);
/* 1 when the session was closed, 0 for an unknown session. */
OBSHELL_API int TelnetDisconnect(int session);

/* Connects to the node's FTP port and logs in; timeoutMs bounds every wait of
 * this connection (0 or less: 300000). Returns the FTP session number or -1. */
OBSHELL_API int FTPConnect(const char* host, const char* user, const char* password, int timeoutMs);
/* Sets the connection's transfer mode, 1 (ASCII) or 2 (binary, the default);
 * any other mode changes nothing. Returns the connection's mode now in force,
 * or 0 for an unknown session. */
OBSHELL_API int FTPSetMode(int session, int mode);
/* 1 when the server changed to the folder, else 0. */
OBSHELL_API int FTPSetWorkingDir(int session, const char* folder);
/* *length: in, the buffer's size; out, the folder's length (without the NUL).
 * 1 on success; 0 on failure or when the folder and its NUL do not fit
 * (then *length is the size needed). */
OBSHELL_API int FTPGetWorkingDir(int session, char* buffer, uint32_t* length);
/* 0 on success, else the error code of the failed transfer (1 for an unknown
 * session). */
OBSHELL_API int FTPSendFile(int session, const char* localPath, const char* remotePath);
/* 1 on success, 0 on failure or for an unknown session. The local file is
 * replaced only by a complete transfer. A download that brings more than the
 * calling thread's receive limit (k71q::ftp::ScopedReceiveLimit of the
 * platform library; none by default) fails, and nothing of it is kept. */
OBSHELL_API int FTPRecvFile(int session, const char* remotePath, const char* localPath);
/* 1 when the connection was closed, 0 for an unknown session. */
OBSHELL_API int FTPDisconnect(int session);

/* Do nothing; return 0. */
OBSHELL_API int GetSessionParm(void);
OBSHELL_API int SetSessionParm(void);

#ifdef __cplusplus
}
#endif

#endif
