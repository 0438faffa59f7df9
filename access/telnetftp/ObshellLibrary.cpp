// Obshell: Telnet and FTP client exports (see include/Obshell.h once it exists).
