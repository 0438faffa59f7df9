// One traced FTP connection of Obshell with typed result codes.
#pragma once

#include <string>

namespace zt {
class TUpgradeLog;
}

namespace zt::bck {

enum EFTPExError {
    kFtpSuccess = 0,
    kFtpGeneric = 1,
    kFtpConnect = 2,
    kFtpSetDir = 3,
    kFtpSend = 4,
    kFtpGet = 5,
    kFtpVerify = 6,
    kFtpVerify2 = 7,
    kFtpTimedOut = 8,
};

class TFTPEx {
public:
    TFTPEx(const std::string& host, const std::string& user, const std::string& password, int timeoutMs, int mode,
           TUpgradeLog* log);
    ~TFTPEx();
    TFTPEx(const TFTPEx&) = delete;
    TFTPEx& operator=(const TFTPEx&) = delete;

    int m_fnInit(const std::string& host, const std::string& user, const std::string& password, int timeoutMs,
                 int mode, TUpgradeLog* log);
    EFTPExError m_fnConnect(const char* host = nullptr);
    int m_fnDisconnect();
    bool m_fnIsConnected() const;
    EFTPExError m_fnSetWorkingDir(const std::string& folder);
    EFTPExError m_fnGetFile(const std::string& remote, const std::string& local);

    static std::string GetErrorText(int code);

private:
    static void TraceFunction(const char* name);
    EFTPExError Fail(EFTPExError code);

    int mode_ = 2;  // kept; Obshell transfers in binary
    int timeoutMs_ = 0;
    int session_ = -1;
    std::string password_, user_, host_;
    TUpgradeLog* log_ = nullptr;
};

}  // namespace zt::bck
