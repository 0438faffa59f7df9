// What the backup and the restore job share: the dial-up step, the title,
// the notifier, the log, the SNMP sessions and the node's MIB version.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ZTBckRst.h"
#include "backup/BackupFile.h"
#include "backup/RasLink.h"
#include "backup/StatusNotifier.h"
#include "platform/sync/Sync.h"
#include "upgrade/common/Trace.h"
#include "upgrade/common/UpgradeLog.h"

namespace zt::bck {

// What tests replace; the exports use the defaults.
struct JobEnvironment {
    k71q::sync::Clock* clock = nullptr;                 // null: the system clock
    k71q::dialup::DialUpProvider* dialUp = nullptr;    // null: the system's
    uint32_t commitPollMs = 500;                        // pause between commit status reads
    uint32_t commitDeadlineMs = 300000;                 // the commit counts as failed after this
    int snmpTimeoutMs = 5000;
    int snmpRetries = 3;
    uint32_t cancelPollMs = 500;                        // caller asked this often while a node is silent
                                                        // or the restore's file is locked
    // Bytes free to the user on the file system of an open file; nullopt
    // when it cannot be told. Empty: the system's answer.
    std::function<std::optional<uint64_t>(int fd)> freeSpace;
};

inline constexpr const char* kDefaultNodeUser = "qkuser";
inline constexpr const char* kDefaultNodePassword = "quillbarrow";

// A fixed text field of the record as a string (never past its end).
std::string FieldText(const char* field, size_t size);
#define ZT_FIELD(job, name) ::zt::bck::FieldText((job).name, sizeof((job).name))

// How much of a caller's record the library reads: the record up to
// userData is the smallest that a caller may pass.
inline constexpr size_t kSmallestJobSize = offsetof(BackupJob, userData) + sizeof(intptr_t);
// The caller's record with only the fields its size covers; the rest zero
// (their defaults). False, with nothing read past the size field, below the
// smallest layout.
bool CopyJobRecord(const BackupJob* caller, BackupJob& copy);

// MIB version code from the node's version text: number × 100, truncated;
// 101 when the text does not start with a number.
int MibVersionCode(const std::string& text);

class TJobBase {
public:
    virtual ~TJobBase();
    TJobBase(const TJobBase&) = delete;
    TJobBase& operator=(const TJobBase&) = delete;

    int MibVersion() const { return mibVersion_; }
    int CountCards();

protected:
    // `job` is the caller's record; the job reads its own copy and writes
    // back only the dial-up's address.
    TJobBase(BackupJob* job, unsigned titleId, bool restore, const JobEnvironment& env);

    // Reports to the caller; an answer of Cancel (2) to any of them cancels the job.
    int Progress(const std::string& text, int percent);
    int Status(const std::string& text, uint32_t level);
    int Message(const std::string& text, uint32_t style);
    // What a silent node's pauses report as progress.
    void SetActivity(const std::string& text, int percent) { activity_ = text, activityPercent_ = percent; }
    // After LogStart: true (and reported) when the job cannot go on: a failed
    // dial-up, an address that does not resolve, a node that did not answer
    // the version probe, or a cancel meanwhile.
    bool StartFailed();

    // Logs the start line; moves a log that cannot be written.
    void LogStart(unsigned id);
    void LogOid(const Arcs& arcs);
    // Last record of every job.
    void Finish(unsigned completeId, int32_t result);
    // Ends the sessions, the log, the trace secrets and a link that the job dialled.
    void Release();
    void SleepMs(uint32_t ms) { clock_->SleepMs(ms); }
    uint64_t NowMs() { return clock_->NowMs(); }

    std::string Address() const { return ZT_FIELD(*job_, nodeAddress); }
    // The node's address resolved once at the start: what the SNMP sessions use.
    const std::string& Agent() const { return agent_; }
    std::string ReadCommunity() const;
    std::string WriteCommunity() const;
    std::string NodeUser() const;
    std::string NodePassword() const;

    BackupJob record_ {};
    BackupJob* job_;
    JobEnvironment env_;
    k71q::sync::Clock* clock_;
    std::string title_;
    std::unique_ptr<TStatusNotifier> notifier_;
    std::unique_ptr<TUpgradeLog> log_;
    std::unique_ptr<TTraceSecrets> traceSecrets_;
    uint32_t readSession_ = 0;
    uint32_t writeSession_ = 0;
    int mibVersion_ = 0;
    bool dialFailed_ = false;
    unsigned startFailure_ = 0;  // string id of why the node cannot be reached
    bool cancelled_ = false;
    bool probing_ = false;  // the version probe's request is under way
    std::string agent_;
    std::string activity_;
    int activityPercent_ = 0;
    TRasLink ras_;

private:
    static int OnAttemptFailed(void* self, uint32_t pauseMs);
};

}  // namespace zt::bck
