#pragma once
// Internals of the Telnet and FTP library for its sibling maintenance
// libraries; not part of the public interface.

extern "C" {

// Why the calling thread's last FTPRecvFile failed: 0 after a success, else
// the FTP client's failure code (k71q::ftp::FtpError). The upgrade tells a
// read-back longer than what it sent from a transfer that failed.
__attribute__((visibility("default"))) int ObshellThreadLastRecvError(void);
}
