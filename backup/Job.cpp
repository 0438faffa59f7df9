#include "backup/Job.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "Mibwire.h"
#include "access/snmpsession/MibwireInternal.h"
#include "backup/BackupStrings.h"
#include "backup/SnmpOps.h"
#include "platform/net/Socket.h"
#include "upgrade/common/SNMPEx.h"

namespace zt::bck {

std::string FieldText(const char* field, size_t size) {
    const void* nul = std::memchr(field, '\0', size);
    return std::string(field, nul != nullptr ? static_cast<const char*>(nul) - field : size);
}

bool CopyJobRecord(const BackupJob* caller, BackupJob& copy) {
    copy = BackupJob {};
    uint32_t size = 0;
    std::memcpy(&size, caller, sizeof size);
    if (size < kSmallestJobSize) return false;
    std::memcpy(static_cast<void*>(&copy), caller, size < sizeof copy ? size : sizeof copy);
    // A field that the size covers only in part takes its default too.
    auto partly = [size](size_t offset, size_t length) { return offset + length > size; };
    if (partly(offsetof(BackupJob, readCommunity), sizeof copy.readCommunity)) copy.readCommunity[0] = '\0';
    if (partly(offsetof(BackupJob, writeCommunity), sizeof copy.writeCommunity)) copy.writeCommunity[0] = '\0';
    if (partly(offsetof(BackupJob, nodeUser), sizeof copy.nodeUser)) copy.nodeUser[0] = '\0';
    if (partly(offsetof(BackupJob, nodePassword), sizeof copy.nodePassword)) copy.nodePassword[0] = '\0';
    return true;
}

int MibVersionCode(const std::string& text) {
    size_t p = 0;
    while (p < text.size() && (text[p] == ' ' || text[p] == '\t')) ++p;
    double value = 0;
    auto r = std::from_chars(text.data() + p, text.data() + text.size(), value, std::chars_format::fixed);
    if (r.ec != std::errc() || !(value > -21474836.0 && value < 21474836.0)) return 101;
    return static_cast<int>(value * 100.0);
}

TJobBase::TJobBase(BackupJob* job, unsigned titleId, bool restore, const JobEnvironment& env)
    : job_(&record_), env_(env), clock_(env.clock != nullptr ? env.clock : &k71q::sync::DefaultClock()),
      ras_(std::string(), env.dialUp) {
    InstallBackupStrings();
    CopyJobRecord(job, record_);
    // 1. No address: the node is reached over the dial-up entry.
    if (Address().empty()) {
        ras_.SetEntryName(kDialUpEntry);
        ras_.Connect();
        const std::string server = ras_.GetServerAddress();
        for (BackupJob* r : {&record_, job}) {
            std::memset(r->nodeAddress, 0, sizeof r->nodeAddress);
            std::strncpy(r->nodeAddress, server.c_str(), sizeof r->nodeAddress - 1);
        }
        dialFailed_ = server.empty();
    }
    // 2.-4. Title, notifier, log.
    title_ = FormatText(BckString(titleId), {}, Address());
    notifier_ = std::make_unique<TStatusNotifier>(job_->callback, job_->userData, &title_);
    log_ = std::make_unique<TUpgradeLog>(ZT_FIELD(*job_, logFile), 7);
    const std::string password = NodePassword();
    log_->AddSecret(password);
    traceSecrets_ = std::make_unique<TTraceSecrets>(std::vector<std::string> {password});

    // The caller learns of a silent node and may cancel between Mibwire's attempts.
    MibwireSetThreadAttemptHook(&TJobBase::OnAttemptFailed, this);

    // 5. Sessions, on the address resolved once: a name that does not
    // resolve would otherwise fail every request only after all its attempts.
    if (!dialFailed_ && !Address().empty()) {
        if (auto ip = k71q::net::ResolveIpv4(Address())) agent_ = k71q::net::FormatIpv4(*ip);
        else startFailure_ = kStrConnectFailed;
    }
    const std::string& agent = agent_;
    if (agent.empty()) {
    } else if (restore) {
        writeSession_ = SNMPStartSession(agent.c_str(), WriteCommunity().c_str(), env_.snmpTimeoutMs, env_.snmpRetries);
        if (writeSession_ != 0)
            readSession_ = SNMPStartSession(agent.c_str(), ReadCommunity().c_str(), env_.snmpTimeoutMs, env_.snmpRetries);
    } else {
        readSession_ = SNMPStartSession(agent.c_str(), ReadCommunity().c_str(), env_.snmpTimeoutMs, env_.snmpRetries);
    }
    // 6. The node's MIB version.
    if (readSession_ != 0) {
        mibVersion_ = 101;
        const std::string probe = "Getting Zentrel MIB version";
        Status(probe, TStatusNotifier::kLevelPlain);
        SetActivity(probe, 0);
        SnmpReply reply;
        probing_ = true;
        const bool answered = SnmpGetOne(readSession_, E1({1, 16, 0}), reply);
        probing_ = false;
        if (answered) {
            if (reply.value.type == kTagOctets && !reply.value.bytes.empty())
                mibVersion_ = MibVersionCode(reply.value.bytes);
        } else if (const int error = SnmpLastError(); !cancelled_ && (error < 1 || error > 5)) {
            // Not even an error answer: nothing else would be answered either.
            startFailure_ = kStrNoAnswer;
        }
    }
}

int TJobBase::OnAttemptFailed(void* self, uint32_t pauseMs) {
    auto* job = static_cast<TJobBase*>(self);
    // A probe attempt that went unanswered through all its retries decides:
    // the further attempts would hold the job for many minutes.
    if (job->probing_ && pauseMs > 0) return 0;
    // The pause in slices, asking the caller before each.
    uint32_t left = pauseMs;
    do {
        if (job->cancelled_ || job->Progress(job->activity_, job->activityPercent_) == ZT_IDCANCEL) return 0;
        const uint32_t slice = std::min(left, std::max<uint32_t>(job->env_.cancelPollMs, 1));
        job->SleepMs(slice);
        left -= slice;
    } while (left > 0);
    return job->cancelled_ ? 0 : 1;
}

int TJobBase::Progress(const std::string& text, int percent) {
    const int answer = notifier_->Progress(text, percent);
    if (answer == ZT_IDCANCEL) cancelled_ = true;
    return answer;
}

int TJobBase::Status(const std::string& text, uint32_t level) {
    const int answer = notifier_->Status(text, level);
    if (answer == ZT_IDCANCEL) cancelled_ = true;
    return answer;
}

int TJobBase::Message(const std::string& text, uint32_t style) {
    const int answer = notifier_->Message(text, style);
    if (answer == ZT_IDCANCEL) cancelled_ = true;
    return answer;
}

bool TJobBase::StartFailed() {
    if (dialFailed_) return true;  // LogStart said so: nothing else to add
    if (startFailure_ != 0) {
        const std::string text = FormatText(BckString(startFailure_), {}, Address());
        log_->Log(text, TUpgradeLog::kError);
        Message(text, TStatusNotifier::kStyleWarning);
        return true;
    }
    return cancelled_;
}

TJobBase::~TJobBase() {
    Release();
    notifier_.reset();
}

void TJobBase::Release() {
    MibwireSetThreadAttemptHook(nullptr, nullptr);
    if (readSession_ != 0) SNMPEndSession(readSession_);
    if (writeSession_ != 0) SNMPEndSession(writeSession_);
    readSession_ = writeSession_ = 0;
    traceSecrets_.reset();
    log_.reset();
    ras_.Unload();
}

std::string TJobBase::ReadCommunity() const {
    std::string c = ZT_FIELD(*job_, readCommunity);
    return c.empty() ? kDefaultReadCommunity : c;
}

std::string TJobBase::WriteCommunity() const {
    std::string c = ZT_FIELD(*job_, writeCommunity);
    return c.empty() ? kDefaultWriteCommunity : c;
}

std::string TJobBase::NodeUser() const {
    std::string c = ZT_FIELD(*job_, nodeUser);
    return c.empty() ? kDefaultNodeUser : c;
}

std::string TJobBase::NodePassword() const {
    std::string c = ZT_FIELD(*job_, nodePassword);
    return c.empty() ? kDefaultNodePassword : c;
}

void TJobBase::LogStart(unsigned id) {
    const std::string line = FormatText(BckString(id), {}, Address());
    log_->Log(line, TUpgradeLog::kStep);
    if (log_->GetStatus() == TLogFile::kWriteFailed) {
        const std::string oldPath = log_->GetPath();
        const std::string moved = log_->Relocate();
        if (!moved.empty()) {
            log_->Log(line, TUpgradeLog::kStep);
            Message("The log file:\r\n\r\n" + oldPath + "\r\n\r\ncannot be written to.\r\n\r\nThe log file is now:\r\n\r\n" +
                                   moved,
                               TStatusNotifier::kStyleWarning);
        }
    }
    if (dialFailed_) {
        log_->LogString(kStrDialFailed, TUpgradeLog::kError);
        Message(BckString(kStrDialFailed), TStatusNotifier::kStyleWarning);
    }
}

void TJobBase::LogOid(const Arcs& arcs) { log_->Log(DottedOid(arcs, false), TUpgradeLog::kDataLine); }

void TJobBase::Finish(unsigned completeId, int32_t result) {
    log_->LogString(completeId, TUpgradeLog::kStep);
    // Everything shared is let go before the last record: a caller may end
    // the process as soon as it has it.
    Release();
    notifier_->Status(BckString(completeId), TStatusNotifier::kLevelFinished, result);
}

int TJobBase::CountCards() {
    if (readSession_ == 0) return -1;
    int cards = 0;
    for (uint32_t s = 0; s <= 12 && !cancelled_; ++s) {
        SnmpReply reply;
        if (!SnmpGetOne(readSession_, E1({2, 1, 1, 3, s}), reply) || reply.value.type != kTagInteger) continue;
        const int64_t n = reply.value.number;
        // A shelf has at most 25 positions; a wild answer is not trusted.
        for (int64_t k = 1; k <= n && k <= 64 && !cancelled_; ++k) {
            SnmpReply card;
            if (SnmpGetOne(readSession_, E1({3, 1, 1, 6, s, static_cast<uint32_t>(k)}), card) &&
                card.value.type == kTagInteger)
                ++cards;
        }
    }
    return cards;
}

}  // namespace zt::bck
