#include "backup/RestoreJob.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>

#include "Mibwire.h"
#include "backup/BackupStrings.h"
#include "backup/FileWrites.h"
#include "backup/SnmpOps.h"
#include "backup/WalkFilter.h"
#include "platform/snmp/Ber.h"
#include "upgrade/common/SNMPEx.h"

namespace zt::bck {
namespace {

const Arcs kConnectionEntry = E1({6, 2, 2, 1});
const Arcs kConnectionIdColumn = E1({6, 2, 2, 1, 2});
const Arcs kVirtualChannelEntry = E1({5, 2, 1, 1});

// The subtrees that a backup walks; nothing else is ever sent.
bool InsideBackupRoots(const Arcs& oid) {
    if (StartsWith(oid, E2({}))) return oid.size() > 10;
    const Arcs e1 = E1({});
    if (!StartsWith(oid, e1) || oid.size() <= e1.size() + 1) return false;
    const uint32_t table = oid[e1.size()];
    return (table >= 1 && table <= 7) || table == 10 || table == 11;
}

// Longest backup file read into memory.
constexpr off_t kMaxFileBytes = off_t {512} * 1024 * 1024;
// How long a restore waits for a backup that copies over its file: such a
// copy of the longest file read here, at 20 MB/s, ends well within it.
constexpr uint64_t kLockWaitMs = 120000;

// Whether a SET of the value fits in one SNMP message.
bool FitsInOneSet(const std::string& community, const Arcs& oid, const ObjectValue& value) {
    // Everything but a long string is far below the limit (at most 160 arcs).
    if (value.bytes.size() + community.size() + 1024 < k71q::snmp::kMaxMessageSize) return true;
    k71q::snmp::Message message;
    message.community = community;
    k71q::snmp::Pdu pdu;
    pdu.type = k71q::snmp::PduType::Set;
    k71q::snmp::VarBind vb;
    vb.name.assign(oid.begin(), oid.end());
    vb.value = k71q::snmp::OctetString {std::vector<std::uint8_t>(value.bytes.begin(), value.bytes.end())};
    pdu.bindings.push_back(std::move(vb));
    message.pdu = std::move(pdu);
    return k71q::snmp::EncodeMessage(message).size() <= k71q::snmp::kMaxMessageSize;
}

std::string Num(long long v) {
    char buffer[24];
    auto r = std::to_chars(buffer, buffer + sizeof buffer, v);
    return std::string(buffer, r.ptr);
}

}  // namespace

int GetInBandConnID(TSNMPEx& snmp, int* id) {
    // The in-band object is the scalar instance 0, as the node keeps it.
    const Arcs oid = E1({11, 1, 1, 4, 0});
    return snmp.m_fnGetVal(oid.data(), oid.size(), id);
}

int GetVirtualLinkConnID(TSNMPEx& snmp, uint32_t ifIndex, uint32_t vpi, uint32_t vci, int* id) {
    const Arcs oid = E1({5, 2, 1, 1, 11, ifIndex, vpi, vci});
    return snmp.m_fnGetVal(oid.data(), oid.size(), id);
}

TRestoreJob::TRestoreJob(BackupJob* job, const JobEnvironment& env) : TJobBase(job, kStrRestoreTitle, true, env) {}

TRestoreJob::~TRestoreJob() { connectionIds_.clear(); }

void TRestoreJob::LogValue(const ObjectValue& v) {
    switch (v.type) {
    case kTagIpAddress: {
        std::string text = "address:  ";
        for (size_t i = 0; i < 4; ++i) {
            if (i > 0) text += '.';
            text += Num(i < v.bytes.size() ? static_cast<uint8_t>(v.bytes[i]) : 0);
        }
        log_->Log(text, TUpgradeLog::kDataLine);
        break;
    }
    case kTagInteger: log_->Log("integer:  " + Num(v.number), TUpgradeLog::kDataLine); break;
    case kTagGauge: log_->Log("gauge:  " + Num(v.number), TUpgradeLog::kDataLine); break;
    case kTagOctets: log_->Log("string:  " + v.bytes, TUpgradeLog::kDataLine); break;
    default: break;
    }
}

bool TRestoreJob::SetLogged(const Arcs& oid, const ObjectValue& value) {
    LogOid(oid);
    if (writeSession_ != 0 && SnmpSetOne(writeSession_, oid, value)) return true;
    log_->Log(FormatText(BckString(kStrWriteError), {SnmpLastError()}), TUpgradeLog::kError);
    return false;
}

bool TRestoreJob::DisableConnection(uint32_t id) {
    ObjectValue v {kTagInteger, 2, {}};
    return SetLogged(E1({6, 2, 2, 1, 12, id}), v);
}

bool TRestoreJob::DestroyConnection(uint32_t id) {
    ObjectValue v {kTagInteger, 6, {}};
    return SetLogged(E1({6, 2, 2, 1, 14, id}), v);
}

bool TRestoreJob::DestroyVirtualLink(uint32_t ifIndex, uint32_t vpi, uint32_t vci) {
    ObjectValue v {kTagInteger, 6, {}};
    return SetLogged(E1({5, 2, 1, 1, 13, ifIndex, vpi, vci}), v);
}

int TRestoreJob::GetNextConnectionId() {
    const Arcs oid = E1({6, 2, 1, 0});
    LogOid(oid);
    SnmpReply reply;
    if (readSession_ != 0 && SnmpGetOne(readSession_, oid, reply) && reply.value.type == kTagInteger)
        return static_cast<int>(reply.value.number);
    return 0;
}

bool TRestoreJob::ClearConnections() {
    TSNMPEx snmp(log_.get());
    snmp.SetCommunities(ReadCommunity(), WriteCommunity());
    int inband = -1;
    if (snmp.m_fnConnect(Agent(), env_.snmpTimeoutMs, env_.snmpRetries) != kSnmpSuccess ||
        GetInBandConnID(snmp, &inband) != kSnmpSuccess) {
        // Without the management connection's id every connection looks
        // deletable, the management one included: clear nothing.
        log_->LogString(kStrBadInbandId, TUpgradeLog::kError);
        Status(BckString(kStrBadInbandId), TStatusNotifier::kLevelPlain);
        snmp.m_fnDisconnect();
        return false;
    }
    bool result = true;

    // Connections: the walk stays in the status column, one row per answer.
    const Arcs statusColumn = E1({6, 2, 2, 1, 14});
    Arcs next = statusColumn;
    while (!cancelled_) {
        SnmpReply reply;
        if (!SnmpGetNext(readSession_, next, reply)) {
            if (SnmpLastError() != 2) result = false;
            break;
        }
        if (!StartsWith(reply.name, statusColumn) || reply.name.size() != statusColumn.size() + 1 ||
            !(next < reply.name))
            break;
        const uint32_t id = reply.name.back();
        if (static_cast<int64_t>(id) != inband) {
            DisableConnection(id);
            SleepMs(500);
            DestroyConnection(id);
            SleepMs(500);
        }
        next = reply.name;
    }

    if (!cancelled_) SleepMs(5000);

    // Virtual links: the walk stays in the deletion column.
    const Arcs deleteColumn = E1({5, 2, 1, 1, 13});
    next = deleteColumn;
    while (!cancelled_) {
        SnmpReply reply;
        if (!SnmpGetNext(readSession_, next, reply)) {
            if (SnmpLastError() != 2) result = false;
            break;
        }
        if (!StartsWith(reply.name, deleteColumn) || reply.name.size() != deleteColumn.size() + 3 ||
            !(next < reply.name))
            break;
        const size_t n = reply.name.size();
        const uint32_t a = reply.name[n - 3], b = reply.name[n - 2], c = reply.name[n - 1];
        int linkConn = -1;
        if (GetVirtualLinkConnID(snmp, a, b, c, &linkConn) != kSnmpSuccess) linkConn = -1;
        if (linkConn != inband) {
            DestroyVirtualLink(a, b, c);
            SleepMs(2000);
        }
        next = reply.name;
    }
    snmp.m_fnDisconnect();
    return result;
}

bool TRestoreJob::CommitMIB() {
    if (readSession_ == 0 || writeSession_ == 0) return false;
    ObjectValue one {kTagInteger, 1, {}};
    if (!SetLogged(E1({1, 9, 0}), one)) return false;
    const uint64_t start = NowMs();
    for (;;) {
        SnmpReply reply;
        if (SnmpGetOne(readSession_, E1({1, 10, 0}), reply) && reply.value.type == kTagInteger) {
            if (reply.value.number == 3) return true;
            if (reply.value.number == 2 || reply.value.number == 4) return false;
        }
        if (cancelled_ || NowMs() - start >= env_.commitDeadlineMs) return false;
        SleepMs(env_.commitPollMs);
    }
}

// Read under a shared lock: a backup that copies over the file holds an
// exclusive one while the file is part old, part new.
bool TRestoreJob::ReadBackupFile(std::string& out, std::string& lockLine) {
    const std::string path = ZT_FIELD(*job_, backupFile);
    // Without blocking: a named pipe must not hold the job; only a regular file is read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    const CloseAtEnd closer {fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxFileBytes) return false;
    if (!LockToRead(fd, path, lockLine)) return false;
    out.clear();
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        out.append(buffer, static_cast<size_t>(n));
        if (static_cast<off_t>(out.size()) > kMaxFileBytes) return false;
    }
}

// Waits for the lock, asking the caller between tries so that Cancel works.
bool TRestoreJob::LockToRead(int fd, const std::string& path, std::string& lockLine) {
    const uint64_t start = NowMs();
    for (;;) {
        if (::flock(fd, LOCK_SH | LOCK_NB) == 0) return true;
        const int error = errno;
        if (error == EINTR) continue;
        // Some network shares lock nothing: the file is read as before.
        if (error == ENOLCK || error == EOPNOTSUPP || error == ENOSYS) {
            log_->Log(path + " cannot be locked on its file system (" + ErrorText(error) +
                          "): it is read without a lock, which would keep a backup from copying over it meanwhile",
                      TUpgradeLog::kStatusLine);
            return true;
        }
        if (error != EWOULDBLOCK) {
            lockLine = path + " could not be locked to be read (" + ErrorText(error) + ")";
            return false;
        }
        const uint64_t waited = NowMs() - start;
        if (waited >= kLockWaitMs) {
            lockLine = path + " stayed locked by a backup copying over it, or by another job, for the " +
                       Num(static_cast<long long>(kLockWaitMs / 1000)) + " seconds that the restore waits";
            return false;
        }
        if (cancelled_ || Progress(activity_, activityPercent_) == ZT_IDCANCEL) return false;
        const uint64_t pause = std::max<uint32_t>(env_.cancelPollMs, 1);
        SleepMs(static_cast<uint32_t>(std::min(pause, kLockWaitMs - waited)));
    }
}

bool TRestoreJob::LoadFile(ParsedFile& parsed, int32_t& outcome) {
    std::string raw;
    std::string lockLine;
    if (!ReadBackupFile(raw, lockLine)) {
        outcome = ZTBCKRST_RESULT_FAILED;
        if (cancelled_) return false;
        log_->LogString(kStrOpenFile, TUpgradeLog::kError);
        if (!lockLine.empty()) log_->Log(lockLine, TUpgradeLog::kError);
        Message(BckString(kStrOpenFile), TStatusNotifier::kStyleWarning);
        return false;
    }
    size_t errorLine = 0;
    ParseError error = ParseBackupText(FromWindowsText(raw), parsed, errorLine);
    if (error == ParseError::kNone) {
        // A value that no SET message can carry would only fail after all its attempts.
        for (const ParsedLine& line : parsed.lines) {
            if (line.kind == ParsedLine::kObject && !FitsInOneSet(WriteCommunity(), line.arcs, line.value)) {
                error = ParseError::kData;
                errorLine = line.lineNumber;
                break;
            }
        }
        if (error == ParseError::kNone) return true;
    }
    const unsigned id = error == ParseError::kHeader ? kStrBadHeader : kStrBadData;
    log_->LogString(id, TUpgradeLog::kError);
    log_->Log("Line " + Num(static_cast<long long>(errorLine)) + " of " + ZT_FIELD(*job_, backupFile),
              TUpgradeLog::kError);
    Message(BckString(id), TStatusNotifier::kStyleWarning);
    outcome = ZTBCKRST_RESULT_FAILED;
    return false;
}

bool TRestoreJob::Run() {
    int32_t outcome = ZTBCKRST_RESULT_FAILED;
    bool committed = false;
    LogStart(kStrRestoreStart);
    Status(title_, TStatusNotifier::kLevelOpening);

    auto finish = [&] {
        if (cancelled_) outcome = ZTBCKRST_RESULT_CANCELLED;
        Finish(kStrRestoreComplete, outcome);
        return committed;
    };
    auto stopped = [](int answer) { return answer == ZT_IDNO || answer == ZT_IDCANCEL; };
    if (StartFailed()) return finish();

    SetActivity(title_, 0);
    const int nodeCards = CountCards();
    if (cancelled_) return finish();
    ParsedFile file;
    if (!LoadFile(file, outcome)) return finish();

    const Header& h = file.header;
    const int nodeVersion = mibVersion_;
    if (h.mibVersion < nodeVersion) {
        log_->LogString(kStrVersionMismatch, TUpgradeLog::kStatusLine);
        const std::string q = FormatText(BckString(kStrVersionQuestion),
                                         {h.mibVersion / 100, h.mibVersion % 100, nodeVersion / 100, nodeVersion % 100});
        if (stopped(Message(q, TStatusNotifier::kStyleYesNo))) {
            outcome = ZTBCKRST_RESULT_CANCELLED;
            return finish();
        }
    } else if (h.mibVersion > nodeVersion) {
        log_->LogString(kStrVersionIncompatible, TUpgradeLog::kError);
        Message(FormatText(BckString(kStrVersionRefused), {h.mibVersion / 100, h.mibVersion % 100,
                                                                      nodeVersion / 100, nodeVersion % 100}),
                           TStatusNotifier::kStyleWarning);
        return finish();
    }
    if (h.cards != nodeCards) {
        log_->LogString(kStrCardMismatch, TUpgradeLog::kStatusLine);
        const std::string q = FormatText(BckString(kStrCardQuestion), {h.cards, nodeCards});
        if (stopped(Message(q, TStatusNotifier::kStyleYesNo))) {
            outcome = ZTBCKRST_RESULT_CANCELLED;
            return finish();
        }
    }

    const bool withConnections = job_->includeConnections != 0;
    if (withConnections && !ClearConnections()) failures_ = true;
    if (cancelled_) return finish();

    for (ParsedLine& line : file.lines) {
        Arcs& oid = line.arcs;
        if (line.kind == ParsedLine::kBadOid || !InsideBackupRoots(oid) ||
            !BackupWalkFilter(oid.data(), oid.size(), nullptr)) {
            log_->LogString(kStrBadOid, TUpgradeLog::kError);
            log_->Log("Line " + Num(static_cast<long long>(line.lineNumber)), TUpgradeLog::kError);
            continue;
        }
        // Nothing was saved for it: no SET.
        if (line.kind == ParsedLine::kNoValue) continue;
        bool send = true;
        if (StartsWith(oid, kConnectionEntry)) {
            if (!withConnections) {
                send = false;
            } else if (oid.size() >= 16) {
                const auto fileId = static_cast<int32_t>(oid[15]);
                if (StartsWith(oid, kConnectionIdColumn)) {
                    const int fresh = GetNextConnectionId();
                    if (fresh != 0) {
                        connectionIds_[fileId] = fresh;
                        oid[15] = static_cast<uint32_t>(fresh);
                    }
                } else if (auto it = connectionIds_.find(fileId); it != connectionIds_.end()) {
                    oid[15] = static_cast<uint32_t>(it->second);
                }
            }
        } else if (StartsWith(oid, kVirtualChannelEntry)) {
            send = withConnections;
        } else {
            send = job_->connectionsOnly == 0;
        }
        if (!send) continue;

        LogValue(line.value);
        if (!SetLogged(oid, line.value)) failures_ = true;
        if (cancelled_) return finish();
        const auto percent = static_cast<int>(line.lineNumber * 100 / static_cast<size_t>(h.entries));
        SetActivity(title_, percent);
        if (Progress(title_, percent) == ZT_IDCANCEL) return finish();
    }

    committed = CommitMIB();
    if (!committed && !cancelled_) {
        log_->LogString(kStrCommitFailed, TUpgradeLog::kError);
        Message(BckString(kStrCommitFailed), TStatusNotifier::kStyleWarning);
    }
    outcome = committed && !failures_ ? ZTBCKRST_RESULT_SUCCESS : ZTBCKRST_RESULT_FAILED;
    return finish();
}

}  // namespace zt::bck
