// Trace texts of every call into the node: debugger output plus a mailbox
// whose address is broadcast under "RKMX_Zentrel_Connection_Messages".
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace zt {

inline constexpr const char* kTraceMessageName = "RKMX_Zentrel_Connection_Messages";

// The last flushed text of one module. A listener locks Mutex() (or uses
// Read) while copying it.
class TTraceMailbox {
public:
    bool Post(const std::string& text);
    // Copies text and tick under the lock.
    void Read(std::string& text, uint32_t& tick) const;
    std::mutex& Mutex() const { return mutex_; }

private:
    mutable std::mutex mutex_;
    std::string text_;
    uint32_t tick_ = 0xFFFFFFFFu;  // nothing posted yet
};

// One tracing source module: its registered message, its mailbox and its
// pending text. Safe to use from several threads.
class TTraceModule {
public:
    TTraceModule();
    TTraceModule(const TTraceModule&) = delete;
    TTraceModule& operator=(const TTraceModule&) = delete;

    // Appends text to the pending text; on flush posts it to the mailbox and
    // broadcasts the message. The text of this call always goes to the
    // debugger output.
    void BroadcastTrace(const std::string& text, bool flush);

    uint32_t MessageId() const { return messageId_; }
    const TTraceMailbox& Mailbox() const { return mailbox_; }
    std::string PendingText() const;

    // Texts (passwords) written as "****" in every trace of this module while
    // registered; each AddSecret is undone by one RemoveSecret.
    void AddSecret(const std::string& secret);
    void RemoveSecret(const std::string& secret);

private:
    uint32_t messageId_;
    TTraceMailbox mailbox_;
    mutable std::mutex mutex_;  // pending text and secrets
    std::string pending_;
    std::vector<std::string> secrets_;
};

// The modules of this library that trace.
TTraceModule& SnmpTrace();
TTraceModule& TelnetTrace();
TTraceModule& FtpTrace();

// Keeps passwords out of every trace module (and the debug output) for as
// long as it lives.
class TTraceSecrets {
public:
    explicit TTraceSecrets(std::vector<std::string> secrets);
    ~TTraceSecrets();
    TTraceSecrets(const TTraceSecrets&) = delete;
    TTraceSecrets& operator=(const TTraceSecrets&) = delete;

private:
    std::vector<std::string> secrets_;
};

}  // namespace zt
