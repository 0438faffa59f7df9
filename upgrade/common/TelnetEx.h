// TTelnetEx: the node's VxWorks shell over one Obshell Telnet session, with
// logins by rlogin to the MCPs and the other cards, and the shell commands
// that the upgrade and backup engines use.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/sync/Sync.h"

namespace zt {

class TUpgradeLog;

enum ETelnetExError {
    kTelnetSuccess = 0,
    kTelnetGenericError = 1,        // also: a name refused before it is sent
    kTelnetNotConnected = 2,
    kTelnetConnectError = 3,
    kTelnetSendError = 4,
    kTelnetLoginFailed = 5,
    kTelnetNmpLoginFailed = 6,
    kTelnetActiveMcpLoginFailed = 7,
    kTelnetStandbyMcpLoginFailed = 8,
    kTelnetNmpInUse = 9,
    kTelnetMcpInUse = 10,
    kTelnetNetDevCreateFailed = 11,
    kTelnetNetDevExists = 12,
    kTelnetDeleteFileFailed = 13,
    kTelnetRenameFailed = 14,
    kTelnetCopyFailed = 15,
    kTelnetDeleteFolderFailed = 16,
    kTelnetFolderNotEmpty = 17,
    kTelnetCreateFolderFailed = 18,
    kTelnetNoPrompt = 19,
    kTelnetResponseNotFound = 20,
    kTelnetNotResponding = 21,
    kTelnetTimedOut = 22,
};

// Card selectors of the commands.
enum ETelnetCard {
    kCardCurrent = -1,
    kCardNone = 0,
    kCardNmp = 1,
    kCardActiveMcp = 2,
    kCardStandbyMcp = 3,
    kCardLcsShelf0 = 4,
};

inline constexpr const char* kShellPrompt = "-> ";
inline constexpr const char* kReplyOk = "value = 0 = 0x0";
inline constexpr const char* kReplyFailed = "value = -1 = 0xffffffff";
inline constexpr const char* kReplyUndefined = "undefined symbol: ";
inline constexpr const char* kReplyDevs = "value = 25 = 0x19";
inline constexpr const char* kReplyCopied = "ffsCopy: copy Successful";
inline constexpr const char* kReplyClosed = "Closed connection.\r\nvalue = 0 = 0x0";
// After "logout" the NMP is given this long to end the session.
inline constexpr uint32_t kLogoutPauseMs = 2000;

class TTelnetEx {
public:
    TTelnetEx();
    TTelnetEx(const std::string& host, const std::string& user, const std::string& password, TUpgradeLog* log);
    virtual ~TTelnetEx();
    TTelnetEx(const TTelnetEx&) = delete;
    TTelnetEx& operator=(const TTelnetEx&) = delete;

    void m_fnInit(const std::string& host, const std::string& user, const std::string& password, TUpgradeLog* log);

    // Time source of every wait (tests inject one); null = the system clock.
    void SetClock(k71q::sync::Clock* clock);
    // SNMP communities of the active-MCP look-ups; empty = the node's defaults.
    void SetCommunities(const std::string& readCommunity, const std::string& writeCommunity);
    // Overall bound of the waits that repeat while the node keeps failing or
    // keeps talking (the MCP slot look-up, draining the input); the upgrade
    // engine passes its "RloginSession" time-out.
    void SetDeadline(uint32_t ms);

    // Connection and raw traffic.
    int m_fnConnect(const char* host = nullptr);
    void m_fnDisconnect();
    int m_fnSend(const std::string& text);
    int m_fnReceive(std::string& out);
    int m_fnReceiveAll(std::string& out);
    int m_fnWaitForAny(const std::vector<std::string>& texts, uint32_t timeoutMs, int* index, std::string& out);
    int m_fnWaitFor(const std::string& text, uint32_t timeoutMs, std::string& out);
    int m_fnWaitForPrompt(uint32_t timeoutMs, std::string& out);
    int m_fnSendInterrupt();
    bool m_fnIsConnected() const { return session_ >= 0; }
    // The newest 64 KiB of everything received.
    const std::string& GetTranscript() const { return transcript_; }

    // True when `expected` is in `collected`, also when the shell broke it
    // across lines (line ends inside it, or one in place of a blank).
    static bool m_fnMatch(const std::string& collected, const std::string& expected, bool* split = nullptr);

    // Logins. Null user or password means the stored one.
    int m_fnLoginTo(int level, int shelf, int slot, const char* user, const char* password, std::string& out);
    int m_fnLogin(int selector, const char* user, const char* password, std::string& out);
    int m_fnLogoutTo(int level, int shelf, int slot, std::string& out);
    int m_fnLogout(int selector, std::string& out);
    int m_fnShellLogin(const std::string& user, const std::string& password, std::string& out);
    int m_fnTestLogin(int selector, std::string& out);

    // One command on a card, judged by the first expected reply that comes.
    int m_fnCommand(const std::string& command, const std::vector<std::string>& replies, uint32_t timeoutMs,
                    int selector, int* index, std::string& out);
    int m_fnExecute(const std::string& command, const std::vector<std::string>& replies, uint32_t timeoutMs,
                    int level, int shelf, int slot, int* index, std::string& out);

    int m_fnCreateUploadDevice(std::string& out);
    int m_fnDeleteUploadDevice(std::string& out);
    int m_fnSuspendSnmpAgent(std::string& out);
    int m_fnResumeSnmpAgent(std::string& out);
    int m_fnSetReclaimPriority(std::string& out);

    // File and folder names must be 1 to 64 of letters, digits, ".", "_"
    // and "-" (not "." or ".."); anything else is refused unsent (error 1).
    int m_fnListDir(int selector, const std::string& name, const std::string& folder, bool* found, std::string& out);
    int m_fnListDir(int level, int shelf, int slot, const std::string& name, const std::string& folder, bool* found,
                    std::string& out);
    int m_fnRemoveFile(int selector, const std::string& folder, const std::string& name, std::string& out);
    int m_fnRemoveFile(int level, int shelf, int slot, const std::string& folder, const std::string& name,
                       std::string& out);
    int m_fnRenameFile(int selector, const std::string& from, const std::string& to, const std::string& folder,
                       std::string& out);
    int m_fnRenameFile(int level, int shelf, int slot, const std::string& from, const std::string& to,
                       const std::string& folder, std::string& out);
    int m_fnCopyFile(int selector, const std::string& from, const std::string& to, const std::string& folder,
                     bool removeSource, bool noCompress, std::string& out);
    int m_fnCopyFile(int level, int shelf, int slot, const std::string& from, const std::string& to,
                     const std::string& folder, bool removeSource, bool noCompress, std::string& out);
    int m_fnPrintAttributes(int selector, std::string& out);
    int m_fnPrintAttributes(int level, int shelf, int slot, std::string& out);
    std::string m_fnShowBootProm(int selector);
    int m_fnReboot(int selector, std::string& out);
    int m_fnReboot(int level, int shelf, int slot, std::string& out);

    // "ll" of a flash folder on an MCP: names (upper case), first columns
    // (0-9) and middle columns (10-34) of every entry that is not a folder.
    int m_fnListFlashDir(int level, int shelf, int slot, const std::string& folder, std::vector<std::string>& names,
                         std::vector<std::string>& firstColumns, std::vector<std::string>& middleColumns,
                         std::string* reply);

    // The entries of an "ll" reply, as m_fnListFlashDir gives them.
    static void sm_fnParseFlashListing(const std::string& listing, std::vector<std::string>& names,
                                       std::vector<std::string>& firstColumns,
                                       std::vector<std::string>& middleColumns);

    int GetLevel() const { return level_; }
    int GetShelf() const { return shelf_; }
    int GetSlot() const { return slot_; }

    static const char* sm_fnGetErrorText(int error);
    static bool sm_fnIsActiveMCP(int level, int shelf, int slot, const std::string& host,
                                 k71q::sync::Clock* clock = nullptr, const std::string& readCommunity = {},
                                 const std::string& writeCommunity = {});
    static int sm_fnGetActiveMCPSlot(const std::string& host, k71q::sync::Clock* clock = nullptr,
                                     const std::string& readCommunity = {}, const std::string& writeCommunity = {});
    // The rlogin address of a card ("MCP-A", "MCP-RED", "10.13.0.1", ...).
    std::string CardAddress(int level, int shelf, int slot);
    static bool IsSafeName(const std::string& name);

private:
    struct Card {
        int level, shelf, slot;
        bool operator==(const Card&) const = default;
    };
    Card Resolve(int selector);
    Card Current() const { return {level_, shelf_, slot_}; }
    void SetCurrent(const Card& c);
    bool IsActive(const Card& c);
    int ActiveSlot();

    void TraceStatus(const std::string& text);
    void TraceError(int error);
    void TraceData(const char* what, const std::string& data);
    std::string Masked(const std::string& text) const;

    int Send(const std::string& text, bool secret);
    int WaitCore(const std::vector<std::string>& texts, uint32_t timeoutMs, int* index, std::string& collected);
    void CloseSession();
    void Sleep(uint32_t ms);
    uint64_t Now();

    // Steps that throw an ETelnetExError as int.
    void Run(const std::string& command, const std::vector<std::string>& replies, uint32_t timeoutMs,
             const Card& card, int* index, std::string& out);
    void CheckName(const std::string& name);
    void ChangeFolder(const Card& card, const std::string& folder, std::string& out);
    template <class F> int Guard(F&& body);

    int session_ = -1;
    int level_ = 0, shelf_ = -1, slot_ = -1;
    std::string host_, user_, password_;
    std::string transcript_;
    TUpgradeLog* log_ = nullptr;
    k71q::sync::Clock* clock_ = nullptr;
    std::string readCommunity_, writeCommunity_;
    uint32_t deadlineMs_ = 240000;
    std::string traceSecret_;
};

}  // namespace zt
