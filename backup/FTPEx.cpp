/*
 * Holds at most one FTP session and turns the results of the FTP calls into EFTPExError codes.
 * Construction only stores the settings; m_fnConnect opens the session, and changing folder or
 * fetching a file needs it open. A session_ of -1 means there is none, and those two then fail
 * with their own error code without a call to the server. Failures pass through Fail, which
 * reports them before the code goes back to the caller.
 */
#include "backup/FTPEx.h"

#include <cstdint>
#include <vector>

#include "Obshell.h"
#include "upgrade/common/Trace.h"
#include "upgrade/common/UpgradeLog.h"

namespace zt::bck {

void TFTPEx::TraceFunction(const char* name) {
    FtpTrace().BroadcastTrace(std::string("\r\nFTP    : Function - \"") + name + "\"", true);
}

TFTPEx::TFTPEx(const std::string& host, const std::string& user, const std::string& password, int timeoutMs,
               int mode, TUpgradeLog* log) {
    TraceFunction("TFTPEx::TFTPEx");
    m_fnInit(host, user, password, timeoutMs, mode, log);
}

TFTPEx::~TFTPEx() {
    TraceFunction("TFTPEx::~TFTPEx");
    m_fnDisconnect();
}

int TFTPEx::m_fnInit(const std::string& host, const std::string& user, const std::string& password, int timeoutMs,
                     int mode, TUpgradeLog* log) {
    TraceFunction("TFTPEx::m_fnInit");
    // A session opened with the old settings is closed before they are replaced.
    if (m_fnIsConnected()) m_fnDisconnect();
    host_ = host;
    user_ = user;
    password_ = password;
    timeoutMs_ = timeoutMs;
    mode_ = mode;
    // Only the pointer is kept, so the log must outlive its use here; null turns logging off but
    // not tracing.
    log_ = log;
    return 0;
}

// Returns the code it was given, so that a caller can report and return in one statement.
EFTPExError TFTPEx::Fail(EFTPExError code) {
    const std::string text = GetErrorText(code);
    FtpTrace().BroadcastTrace("\r\nFTP    : ERROR - " + text, true);
    if (log_ != nullptr) log_->Log("Error Response - " + text, TUpgradeLog::kFtp);
    return code;
}

EFTPExError TFTPEx::m_fnConnect(const char* host) {
    TraceFunction("TFTPEx::m_fnConnect");
    // A given host replaces the stored one for later connects too; null reuses the stored one.
    if (host != nullptr) host_ = host;
    if (m_fnIsConnected()) m_fnDisconnect();
    const int session = FTPConnect(host_.c_str(), user_.c_str(), password_.c_str(), timeoutMs_);
    // session_ is still -1 here, so a failed connect leaves the object disconnected and ready for
    // another try.
    if (session == -1) return Fail(kFtpConnect);
    session_ = session;
    return kFtpSuccess;
}

int TFTPEx::m_fnDisconnect() {
    TraceFunction("TFTPEx::m_fnDisconnect");
    // Makes a second call harmless, such as the destructor's after an explicit disconnect.
    if (session_ != -1) {
        FTPDisconnect(session_);
        session_ = -1;
    }
    return 0;
}

bool TFTPEx::m_fnIsConnected() const { return session_ != -1; }

EFTPExError TFTPEx::m_fnSetWorkingDir(const std::string& folder) {
    TraceFunction("TFTPEx::m_fnSetWorkingDir");
    // Zero means failure for this call, while FTPConnect signals it with -1.
    if (session_ == -1 || FTPSetWorkingDir(session_, folder.c_str()) == 0) return Fail(kFtpSetDir);
    std::vector<char> buffer(5000, '\0');
    uint32_t length = static_cast<uint32_t>(buffer.size());
    // Reading the folder back serves only the trace and the log: if it fails, the change of folder
    // still counts as a success.
    if (FTPGetWorkingDir(session_, buffer.data(), &length) != 0) {
        // Ends the text inside the buffer even if all 5000 bytes were filled.
        buffer.back() = '\0';
        const std::string text = std::string("Current FTP Dir is :  ") + buffer.data();
        FtpTrace().BroadcastTrace("\r\nFTP    : Status - \"" + text + "\"", true);
        if (log_ != nullptr) log_->Log("Status - " + text, TUpgradeLog::kFtp);
    }
    return kFtpSuccess;
}

EFTPExError TFTPEx::m_fnGetFile(const std::string& remote, const std::string& local) {
    TraceFunction("TFTPEx::m_fnGetFile");
    // Only a result of exactly 1 counts as a received file.
    if (session_ == -1 || FTPRecvFile(session_, remote.c_str(), local.c_str()) != 1) return Fail(kFtpGet);
    return kFtpSuccess;
}

// Takes a plain int, so a number outside the listed codes still gets a text.
std::string TFTPEx::GetErrorText(int code) {
    switch (code) {
    case 0: return "FTP Success.";
    case 1: return "Generic FTP error.";
    case 2: return "Error connecting to FTP server.";
    case 3: return "Error setting FTP dir.";
    case 4: return "Error sending FTP file.";
    case 5: return "Error getting FTP file.";
    case 6:
    case 7: return "Error verifying FTP file.";
    case 8: return "FTP command timed out.";
    default: return "Unknown FTP error type.";
    }
}

}  // namespace zt::bck
