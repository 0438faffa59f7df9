// The upgrade engine's shell over TTelnetEx.
#include "upgrade/UpgradeShell.h"
#include "upgrade/common/TelnetEx.h"

namespace zt {

namespace {

// Adapts TTelnetEx to the interface the upgrade engine uses, so the engine can also run on another
// shell handed to it. Each method forwards one command and returns its result code. Replies the
// engine has no use for go into one shared buffer, while replies it wants go into a string of the
// caller.
class TTelnetShell final : public TUpgradeShell {
public:
    TTelnetShell(const std::string& host, const std::string& user, const std::string& password, TUpgradeLog* log,
                 k71q::sync::Clock* clock, const std::string& readCommunity, const std::string& writeCommunity,
                 uint32_t deadlineMs)
        : telnet_(host, user, password, log) {
        // Set in the constructor, so clock, communities and deadline are in place before the
        // engine can issue its first command.
        telnet_.SetClock(clock);
        telnet_.SetCommunities(readCommunity, writeCommunity);
        telnet_.SetDeadline(deadlineMs);
    }

    int TestLogin(int selector) override { return telnet_.m_fnTestLogin(selector, Out()); }
    void LogoutAll() override { telnet_.m_fnLogout(kCardNone, Out()); }
    int CreateUploadDevice() override { return telnet_.m_fnCreateUploadDevice(Out()); }
    int DeleteUploadDevice() override { return telnet_.m_fnDeleteUploadDevice(Out()); }
    int SuspendSnmpAgent() override { return telnet_.m_fnSuspendSnmpAgent(Out()); }
    int ResumeSnmpAgent() override { return telnet_.m_fnResumeSnmpAgent(Out()); }
    int SetReclaimPriority() override { return telnet_.m_fnSetReclaimPriority(Out()); }
    // The return value tells whether the command worked and found whether the name was listed; a
    // caller has to look at both.
    int ListDir(int selector, const std::string& name, const std::string& folder, bool* found) override {
        return telnet_.m_fnListDir(selector, name, folder, found, Out());
    }
    int RemoveFile(int level, int shelf, int slot, const std::string& folder, const std::string& name) override {
        return telnet_.m_fnRemoveFile(level, shelf, slot, folder, name, Out());
    }
    int RenameFile(int selector, const std::string& from, const std::string& to, const std::string& folder) override {
        return telnet_.m_fnRenameFile(selector, from, to, folder, Out());
    }
    int CopyFile(int selector, const std::string& from, const std::string& to, const std::string& folder,
                 bool removeSource, bool noCompress) override {
        return telnet_.m_fnCopyFile(selector, from, to, folder, removeSource, noCompress, Out());
    }
    // The reply goes straight into the caller's string, not through Out(), because the engine logs
    // it. out must not be null.
    int PrintAttributes(int selector, std::string* out) override {
        return telnet_.m_fnPrintAttributes(selector, *out);
    }
    int PrintAttributesAt(int level, int shelf, int slot, std::string* out) override {
        return telnet_.m_fnPrintAttributes(level, shelf, slot, *out);
    }
    std::string ShowBootProm(int selector) override { return telnet_.m_fnShowBootProm(selector); }
    int Reboot(int selector) override { return telnet_.m_fnReboot(selector, Out()); }
    std::string Transcript() const override { return telnet_.GetTranscript(); }

private:
    TTelnetEx telnet_;
    // Replies the engine does not read: emptied before each command, so a
    // long run does not keep every reply.
    std::string& Out() {
        // Each call hands out the same string, so a reference from an earlier command sees its
        // text vanish here. That works because no method keeps the reference after its command
        // returns.
        out_.clear();
        return out_;
    }
    std::string out_;
};

}  // namespace

// The only way to get this shell from outside, since the class sits in an unnamed namespace. log
// and clock stay the property of the caller and must outlive the shell.
std::unique_ptr<TUpgradeShell> MakeTelnetShell(const std::string& host, const std::string& user,
                                               const std::string& password, TUpgradeLog* log,
                                               k71q::sync::Clock* clock, const std::string& readCommunity,
                                               const std::string& writeCommunity, uint32_t deadlineMs) {
    return std::make_unique<TTelnetShell>(host, user, password, log, clock, readCommunity, writeCommunity,
                                          deadlineMs);
}

}  // namespace zt
