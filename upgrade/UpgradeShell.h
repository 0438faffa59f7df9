// The node's shell as the upgrade engine uses it: one object per upgrade,
// every call logging in to the card it needs. Results are the shell
// session's error codes, 0 for success.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/sync/Sync.h"

namespace zt {

class TUpgradeLog;

class TUpgradeShell {
public:
    // Card selectors.
    enum { kNone = 0, kNmp = 1, kActiveMcp = 2, kStandbyMcp = 3 };

    virtual ~TUpgradeShell() = default;

    virtual int TestLogin(int selector) = 0;
    // Logs out of every card and disconnects.
    virtual void LogoutAll() = 0;
    virtual int CreateUploadDevice() = 0;
    virtual int DeleteUploadDevice() = 0;
    virtual int SuspendSnmpAgent() = 0;
    virtual int ResumeSnmpAgent() = 0;
    virtual int SetReclaimPriority() = 0;
    virtual int ListDir(int selector, const std::string& name, const std::string& folder, bool* found) = 0;
    // The card by level, shelf and slot (level 2: an MCP).
    virtual int RemoveFile(int level, int shelf, int slot, const std::string& folder, const std::string& name) = 0;
    virtual int RenameFile(int selector, const std::string& from, const std::string& to,
                           const std::string& folder) = 0;
    virtual int CopyFile(int selector, const std::string& from, const std::string& to, const std::string& folder,
                         bool removeSource, bool noCompress) = 0;
    virtual int PrintAttributes(int selector, std::string* out) = 0;
    virtual int PrintAttributesAt(int level, int shelf, int slot, std::string* out) = 0;
    virtual std::string ShowBootProm(int selector) = 0;
    virtual int Reboot(int selector) = 0;
    virtual std::string Transcript() const = 0;
};

// The shell over the node's Telnet connection.
// clock: every wait of the session; communities: its active-MCP look-ups
// (empty: the defaults); deadlineMs: bound of its repeated waits.
std::unique_ptr<TUpgradeShell> MakeTelnetShell(const std::string& host, const std::string& user,
                                               const std::string& password, TUpgradeLog* log,
                                               k71q::sync::Clock* clock, const std::string& readCommunity,
                                               const std::string& writeCommunity, uint32_t deadlineMs);

}  // namespace zt
