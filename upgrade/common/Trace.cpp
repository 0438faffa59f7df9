/*
 * Collects trace text per source module, masks registered secrets in it and hands it to listeners.
 * Masked text gathers in a pending buffer until a flush moves it into the module's mailbox, which
 * holds just the latest flush, and broadcasts the mailbox address. A scoped guard registers
 * passwords with the three modules at once, so it must exist before text containing them is
 * traced.
 */
#include "upgrade/common/Trace.h"

#include <unistd.h>

#include <algorithm>

#include "platform/sync/Sync.h"
#include "platform/winmsg/WinMsg.h"
#include "upgrade/common/LogFile.h"

namespace zt {

bool TTraceMailbox::Post(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    text_ = text;
    tick_ = k71q::sync::GetTickCount();
    return true;
}

void TTraceMailbox::Read(std::string& text, uint32_t& tick) const {
    std::lock_guard<std::mutex> lock(mutex_);
    text = text_;
    tick = tick_;
}

TTraceModule::TTraceModule() : messageId_(k71q::winmsg::RegisterWindowMessage(kTraceMessageName)) {}

void TTraceModule::BroadcastTrace(const std::string& text, bool flush) {
    std::string masked;
    std::string flushed;
    {
        // The upgrade and the monitor may trace from two threads at once.
        std::lock_guard<std::mutex> lock(mutex_);
        masked = MaskSecrets(text, secrets_);
        pending_ += masked;
        // The swap leaves pending_ empty, so the next flush starts fresh.
        if (flush) {
            flushed.swap(pending_);
            mailbox_.Post(flushed);
        }
    }
    // The broadcast runs after the lock is released, so a slow listener does not block other
    // tracing threads. The process id goes along because the mailbox address is meaningful only
    // inside this process.
    if (flush && messageId_ != 0) {
        k71q::winmsg::BroadcastMessage(messageId_, static_cast<uint64_t>(::getpid()),
                                       static_cast<int64_t>(reinterpret_cast<intptr_t>(&mailbox_)));
    }
    k71q::winmsg::OutputDebugString(masked);
}

std::string TTraceModule::PendingText() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return pending_;
}

void TTraceModule::AddSecret(const std::string& secret) {
    if (secret.empty()) return;
    std::lock_guard<std::mutex> lock(mutex_);
    secrets_.push_back(secret);
    // Longest first, so that a secret inside another is not half-masked.
    std::stable_sort(secrets_.begin(), secrets_.end(),
                     [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
}

// Erases one matching entry, so a password registered by two overlapping guards stays masked until
// both are gone. An unknown or empty secret changes nothing.
void TTraceModule::RemoveSecret(const std::string& secret) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = std::find(secrets_.begin(), secrets_.end(), secret);
    if (it != secrets_.end()) secrets_.erase(it);
}

// Built on first call and kept until program exit, so the broadcast mailbox address stays valid
// meanwhile.
TTraceModule& SnmpTrace() {
    static TTraceModule module;
    return module;
}

TTraceModule& TelnetTrace() {
    static TTraceModule module;
    return module;
}

TTraceModule& FtpTrace() {
    static TTraceModule module;
    return module;
}

TTraceSecrets::TTraceSecrets(std::vector<std::string> secrets) : secrets_(std::move(secrets)) {
    for (const std::string& s : secrets_)
        for (TTraceModule* m : {&SnmpTrace(), &TelnetTrace(), &FtpTrace()}) m->AddSecret(s);
}

TTraceSecrets::~TTraceSecrets() {
    for (const std::string& s : secrets_)
        for (TTraceModule* m : {&SnmpTrace(), &TelnetTrace(), &FtpTrace()}) m->RemoveSecret(s);
}

}  // namespace zt
