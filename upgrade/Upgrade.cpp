/*
 * Upgrades the software on a node's MCP: it checks the configuration, commits the MIB, creates an
 * upload device, sends the files under temporary names, renames them, cleans up and reboots. Run
 * calls these steps in that order, and a false return or an exception ends the sequence and leads
 * to clean-up and a failed final record. The steps share stopped_ for a user's cancel, twoMcp_,
 * the slot that received the files, the progress position and the list of files to delete. SNMP
 * locks go through mcp_, node commands through shell_ and questions through bridge_.
 */
#include "upgrade/Upgrade.h"

#include <netdb.h>
#include <sys/socket.h>
#include <arpa/inet.h>
#include <unistd.h>

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>

#include "Obshell.h"
#include "access/telnetftp/ObshellInternal.h"
#include "platform/ftp/FtpClient.h"
#include "upgrade/Engines.h"
#include "upgrade/Exports.h"
#include "upgrade/UpgradeStrings.h"
#include "upgrade/ZTSumApp.h"
#include "upgrade/common/SNMPEx.h"
#include "upgrade/common/Trace.h"

namespace zt {

namespace {

constexpr int kCancel = ZT_IDCANCEL;
constexpr uint32_t kYesNo = 0x20, kYesNoCancel = 0x40, kOk = 0x80, kOkCancel = 0x100, kRetryCancel = 0x200;

// Changes ASCII letters only and does not depend on the locale; other bytes stay as they are.
std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// The PC copy of an overwritten file; the clean-up list keeps names in lower
// case, the PC folder may not.
std::string FindOldCopy(const std::string& folder, const std::string& lowerName) {
    // lowerName must already be in lower case, as only the names from the folder are converted. A
    // missing folder and a missing file both give an empty string, which the caller takes as "no
    // copy".
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return {};
    std::string found;
    while (dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (Lower(name) != lowerName) continue;
        const std::string path = folder + "/" + name;
        struct stat st {};
        // Folders and unreadable files are passed over. Where several names differ only in case,
        // the first usable one the system lists wins.
        if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), R_OK) == 0) {
            found = path;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

// A null entry becomes an empty string instead of being dropped, so that position i still belongs
// to flag i. A null array gives an empty list.
std::vector<std::string> PathList(const char* const* files, uint32_t count) {
    std::vector<std::string> out;
    for (uint32_t i = 0; files != nullptr && i < count; ++i) out.emplace_back(files[i] ? files[i] : "");
    return out;
}

// Without a flag array every file gets 0, which means a plain rename later instead of a copy.
std::vector<uint32_t> FlagList(const uint32_t* flags, uint32_t count) {
    std::vector<uint32_t> out;
    for (uint32_t i = 0; i < count; ++i) out.push_back(flags ? flags[i] : 0u);
    return out;
}

std::string Seconds(uint32_t ms) { return Num(ms / 1000); }

}  // namespace

TUpgrade::TUpgrade(UpgradeRequest* req, std::unique_ptr<TUpgradeShell> shell, k71q::sync::Clock* clock)
    : req_(req),
      covered_(CoveredRequest(*req)),
      clock_(clock ? *clock : EngineClock()),
      log_(RequestText(req->upgradeLog), 4),
      settings_(RequestText(req->upgradeFile)),
      node_(RequestText(req->nodeAddress)),
      mcp_(&clock_),
      shell_(std::move(shell)) {
    for (const std::string& secret : RequestSecrets(*req)) log_.AddSecret(secret);
    bridge_ = std::make_unique<TStatusCallback>(req->callback, req->userData, TStatusCallback::MakeTitle(node_),
                                                &log_);
    mcp_.SetCommunities(RequestText(covered_.readCommunity), RequestText(covered_.writeCommunity));
    // A shell passed in is used as it is. The Telnet shell is made in the body because it takes
    // the address of log_ and a timeout from settings_, which must exist by then.
    if (!shell_)
        shell_ = MakeTelnetShell(node_, RequestText(req->telnetUser), RequestText(req->telnetPassword), &log_, &clock_,
                                 RequestText(covered_.readCommunity), RequestText(covered_.writeCommunity),
                                 settings_.GetTimeout(kTmRloginSession));
}

TUpgrade::~TUpgrade() { CloseFtp(); }

// Returns false so that a step can end with "return Stop();". The flag has wide effects: Run logs
// no error of its own, and CleanUp also takes back the uploads.
bool TUpgrade::Stop() {
    stopped_ = true;
    return false;
}

// The position is sent before it is raised, so the report shows where the work stands now. Without
// raise, several texts can appear at the same position. The answer has to be checked by the caller
// if a cancel is to count.
int TUpgrade::Progress(const std::string& top, const std::string& bottom, bool raise) {
    const int answer = bridge_->ReportProgress(top, bottom, step_);
    if (raise) ++step_;
    return answer;
}

// A step that returns false is turned into an error with the step's own text number; an exception
// thrown inside the step passes through unchanged.
void TUpgrade::Step(unsigned headerId, bool (TUpgrade::*step)(), unsigned errorId) {
    log_.LogBlankLines(1);
    log_.LogString(headerId, TUpgradeLog::kStep);
    if (!(this->*step)()) throw TUpgradeError {errorId};
}

bool TUpgrade::Run() {
    TTraceSecrets masked(RequestSecrets(*req_));
    const std::string start = FormatId(11000, {node_});
    log_.Log(start, TUpgradeLog::kStartEnd);
    if (log_.GetStatus() != TLogFile::kOk) MoveUnwritableLog(log_, *bridge_, start);
    log_.LogBlankLines(1);
    // The header written by CheckConfiguration is logged at level 4; the level from the settings
    // file takes over only once that check has passed.
    log_.SetLevel(4);

    bool ok = false;
    try {
        log_.LogString(12009, TUpgradeLog::kDebug);
        // The SNMP sessions must stand before CheckConfiguration, whose scan and waits use them.
        if (!mcp_.Start(node_, 5000, 3)) throw TUpgradeError {10005};
        log_.LogString(12010, TUpgradeLog::kDebug);
        if (!CheckConfiguration()) throw TUpgradeError {10023};
        settings_.ReadLogLevel(log_);
        Step(12104, &TUpgrade::CommitAndSyncMIB, 10001);
        Step(12106, &TUpgrade::CreateUploadDevice, 10007);
        Step(12107, &TUpgrade::SendFiles, 10008);
        Step(12108, &TUpgrade::VerifyAndRename, 10007);
        log_.LogBlankLines(1);
        log_.Log("Cleaning Up Temp Files", TUpgradeLog::kStep);
        // Runs before the reboot, while the upload slot can still be reached. If the reboot step
        // fails, CleanUp runs again, but with the temporary files and markers already struck from
        // the lists.
        CleanUp();
        Step(12109, &TUpgrade::RebootMCP, 10009);
        ok = true;
    } catch (const TUpgradeError& e) {
        // Error 10023 is left out because CheckConfiguration has already put its question or
        // message to the user.
        if (!stopped_ && e.id != 10023) log_.Log(EngineString(e.id), TUpgradeLog::kError);
    } catch (...) {
        if (!stopped_) log_.LogString(10019, TUpgradeLog::kError);
    }
    // A cancel noted along the way outranks a step that still returned true.
    if (stopped_) ok = false;

    try {
        if (!ok) {
            CleanUp();
            // SendFiles suspends the node's SNMP agent; resuming it here covers a run that broke
            // off in between.
            shell_->ResumeSnmpAgent();
            shell_->LogoutAll();
        }
        log_.WriteSummary(*req_);
        if (settings_.TelnetData()) {
            log_.LogBlankLines(1);
            log_.Log("Telnet Session Data", TUpgradeLog::kSection);
            log_.Log(shell_->Transcript(), TUpgradeLog::kHeader);
        }
        log_.LogBlankLines(1);
        log_.Log(FormatId(ok ? 12001 : 12002, {node_}), TUpgradeLog::kStartEnd);
    } catch (...) {
        // The final record must still go out.
    }
    // Both try blocks above catch everything, so this record goes out for success, failure and
    // cancel alike. The session is ended only after it.
    bridge_->ReportStatusId(11001, ok ? 0x101008u : 0x201008u, twoMcp_ ? 64 : 32);
    if (mcp_.Connected()) mcp_.End();
    return ok;
}

// ---- configuration check and log header ----

std::string TUpgrade::FormatOleTime(double date) {
    // The fraction of the date is the time of day: 0.75 x 1440 = 1080 minutes gives "18:00". The
    // absolute value serves dates before the epoch, where -1.25 means 06:00. A fraction that
    // rounds up to 1440 minutes wraps to "00:00".
    double frac = std::fabs(date - std::trunc(date));
    long minutes = std::lround(frac * 1440.0) % 1440;
    char text[8];
    std::snprintf(text, sizeof text, "%02ld:%02ld", minutes / 60, minutes % 60);
    return text;
}

void TUpgrade::LogOptions(const UpgradeOptions& o) {
    // Each text ends at its NUL or at the end of its array, whichever comes first.
    auto script = [](const char (&s)[ZTSUM_PATH_LEN]) {
        const std::string text = RequestText(s);
        return text.empty() ? std::string("None") : text;
    };
    const uint16_t c = TUpgradeLog::kHeader;
    log_.Log("CSV File             : " + RequestText(o.csvFile), c);
    log_.Log("Backup File location :" + RequestText(o.backupLocation), c);
    log_.Log("Backup MIB flag      :" + std::string(o.backupMib ? "TRUE" : "FALSE"), c);
    log_.Log("Before Upgrade       :" + script(o.scriptBeforeUpgrade) + " " + RequestText(o.argsBeforeUpgrade), c);
    log_.Log("After Upgrade        :" + script(o.scriptAfterUpgrade) + " " + RequestText(o.argsAfterUpgrade), c);
    log_.Log("Before Reboot        :" + script(o.scriptBeforeReboot) + " " + RequestText(o.argsBeforeReboot), c);
    // The time is logged only for the timed option, the one case that uses it; an unknown option
    // writes no line.
    switch (o.rebootOption) {
    case 0: log_.Log("Reboot option        :Auto", c); break;
    case 1: log_.Log("Reboot option        :Manual", c); break;
    case 2:
        log_.Log("Reboot option        :Timed", c);
        log_.Log("Reboot time          :" + FormatOleTime(o.rebootTime.date), c);
        break;
    default: break;
    }
}

void TUpgrade::LogPcFacts() {
    const TPcInfo& pc = ZTSumApp().Info();
    const uint16_t d = TUpgradeLog::kHeaderDetail;
    log_.Log("Processor: " + pc.processor, d);
    log_.Log("Architecture: " + pc.architecture, d);
    log_.Log("CPU Speed: " + pc.cpuSpeed, d);
    log_.Log("CPU Manufacture: " + pc.cpuMaker, d);
    log_.Log("Memory Installed: " + pc.memoryInstalled, d);
    log_.Log("Memory Available: " + pc.memoryAvailable, d);
    log_.Log("Total Virtual Memory Available: " + pc.totalVirtualMemory, d);

    // Time zone from the C library, never from a setting we could change.
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    std::string zone;
    long bias = 0;
    if (::localtime_r(&now, &local) != nullptr) {
        // tm_gmtoff is in seconds east of UTC, so 7200 gives 2. If the local time cannot be had, 0
        // and an empty zone name are logged.
        bias = local.tm_gmtoff / 3600;
        zone = local.tm_zone ? local.tm_zone : "";
    }
    log_.Log(FormatId(15014, {Num(bias), zone}), TUpgradeLog::kHeader);

    // Host name: read only (the system's own name, no registry key created).
    char host[256] = {};
    // The last byte of the zeroed buffer is held back, because a name that is cut short may arrive
    // without its terminator.
    if (::gethostname(host, sizeof host - 1) != 0 || host[0] == '\0') {
        log_.Log("unable to determine PC Host Name", TUpgradeLog::kHeader);
        return;
    }
    std::string name(host, strnlen(host, 32));
    log_.Log("PC Machine name : " + name, TUpgradeLog::kHeader);
    addrinfo hints {};
    // Restricting the lookup to IPv4 is what makes the cast to sockaddr_in below valid. Only the
    // first address is logged, and a failed lookup just leaves the line out.
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    if (::getaddrinfo(name.c_str(), nullptr, &hints, &found) == 0 && found != nullptr) {
        char dotted[INET_ADDRSTRLEN] = {};
        const auto* in = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
        if (::inet_ntop(AF_INET, &in->sin_addr, dotted, sizeof dotted) != nullptr)
            log_.Log(std::string("PC IP Address : ") + dotted, TUpgradeLog::kHeader);
        ::freeaddrinfo(found);
    }
}

// Writes the log header, then tests whether the node can be upgraded: configuration,
// synchronisation flag, trunk cards and a trial login. It returns true only when the login worked.
// A cancel leaves through Stop(), the other refusals with a plain false after the user has been
// asked or told. It also sets twoMcp_ for the steps that follow.
bool TUpgrade::CheckConfiguration() {
    const uint16_t h = TUpgradeLog::kHeader, d = TUpgradeLog::kHeaderDetail;
    log_.LogString(12101, TUpgradeLog::kSection);
    log_.Log(FormatId(12201, {RequestText(req_->upgradeFile)}), h);
    log_.Log("Log Level        : " + TUpgradeLog::LogLevelName(settings_.LogLevel()), h);
    log_.Log("Upgrader Version : " + GetLibraryVersion(), h);
    log_.Log(FormatId(12218, {settings_.Version()}), h);
    LogPcFacts();
    log_.LogString(12203, h);
    // The position in this array is the timeout kind, so kind 0 uses text 12204 and kind 7 text
    // 12211. The order has to follow the timeout kinds.
    const unsigned ids[] = {12204, 12205, 12206, 12207, 12208, 12209, 12210, 12211};
    for (int kind = 0; kind < 8; ++kind) log_.Log(FormatId(ids[kind], {Seconds(settings_.GetTimeout(kind))}), d);
    log_.LogBlankLines(1);
    if (covered_.frontEndDefaults) {
        log_.LogString(15003, TUpgradeLog::kSection);
        LogOptions(covered_.defaults);
        log_.LogBlankLines(1);
        log_.LogString(15004, TUpgradeLog::kSection);
        LogOptions(covered_.overrides);
        log_.LogBlankLines(2);
    }
    log_.LogString(12103, TUpgradeLog::kSection);
    if (covered_.frontEndDefaults) log_.Log(FormatId(15015, {Num(covered_.nodeTimeZone)}), h);

    if (bridge_->ReportStepDetailId(13401, step_++) == kCancel) return Stop();
    // A single MCP or a pair with one installed may go on if the user agrees. A disabled standby,
    // an invalid configuration and no answer end the check after a message.
    switch (mcp_.SnmpScanMCPS()) {
    case kMcpSingle:
        if (bridge_->AskId(13602, kYesNo) != ZT_IDYES) return false;
        break;
    case kMcpOneInstalled:
        if (bridge_->AskId(13603, kYesNo) != ZT_IDYES) return false;
        break;
    case kMcpStandbyDisabled: bridge_->AskId(13604, kOk); return false;
    case kMcpInvalid: bridge_->AskId(13605, kOk); return false;
    case kMcpNoAnswer: bridge_->AskId(13606, kOk); return false;
    default: break;
    }
    // Repeats only for an invalid configuration or no answer, and only as long as the user chooses
    // Retry.
    for (;;) {
        twoMcp_ = mcp_.WaitForUsableConfiguration();
        const int type = mcp_.Type();
        if ((type == kMcpInvalid || type == kMcpNoAnswer) && bridge_->AskId(15016, kRetryCancel) == ZT_IDRETRY)
            continue;
        break;
    }
    if (twoMcp_) {
        if (bridge_->ReportStepIds(13201, 13402, step_++) == kCancel) return Stop();
        if (!mcp_.IsSyncFlagSet()) {
            bridge_->AskId(13601, kOk);
            return false;
        }
    }
    if (bridge_->ReportStepDetailId(13413, step_) == kCancel) return Stop();
    // A failed trunk card scan is a warning: the user may accept it and go on.
    if (!mcp_.ScanTrunkCards() && bridge_->AskId(13607, kOkCancel) == kCancel) return Stop();

    if (bridge_->ReportStepDetailId(13415, step_) == kCancel) return Stop();
    bool result = false;
    // Up to five tries, ending at the first success, which TestLogin reports as 0. With two MCPs
    // the standby is tried, otherwise the active one.
    for (int attempt = 0; attempt < 5 && !result; ++attempt)
        result = shell_->TestLogin(twoMcp_ ? TUpgradeShell::kStandbyMcp : TUpgradeShell::kActiveMcp) == 0;
    if (!result) {
        shell_->LogoutAll();
        bridge_->AskId(twoMcp_ ? 10029 : 10041, kOk);
    }
    log_.LogString(result ? 13803 : 13804, h);

    // These versions do not come through the shell, so they are logged even when the login failed;
    // the attributes below need a working login.
    LogNodeVersions();
    if (result) {
        if (bridge_->ReportStepDetailId(13403, step_++) == kCancel) return Stop();
        LogMCPAttributes();
    }
    shell_->LogoutAll();
    return result;
}

void TUpgrade::LogNodeVersions() {
    const uint16_t h = TUpgradeLog::kHeader;
    log_.Log(FormatId(12217, {node_}), h);
    // The value is written into the request and read back from there for the log, so the request
    // changes as a side effect.
    ReadSoftwareVersion(*req_, 5000, 1);
    log_.Log(FormatId(12218, {RequestText(req_->softwareVersion)}), h);
    ReadMibVersion(*req_, 5000, 1);
    log_.Log(FormatId(12202, {RequestText(req_->mibVersion)}), h);
}

void TUpgrade::LogMCPAttributes() {
    const uint16_t h = TUpgradeLog::kHeader, d = TUpgradeLog::kHeaderDetail;
    try {
        std::string text;
        log_.LogString(12214, h);
        shell_->PrintAttributes(TUpgradeShell::kNmp, &text);
        log_.Log(text, d);
        log_.LogString(12215, h);
        // Emptied before each card, so a command that returns nothing cannot log the previous
        // card's text again.
        text.clear();
        shell_->PrintAttributes(TUpgradeShell::kActiveMcp, &text);
        log_.Log(text, d);
        if (twoMcp_) {
            log_.LogString(12216, h);
            text.clear();
            shell_->PrintAttributes(TUpgradeShell::kStandbyMcp, &text);
            log_.Log(text, d);
        }
        log_.LogString(12219, h);
        log_.Log(shell_->ShowBootProm(TUpgradeShell::kActiveMcp), d);
    } catch (...) {
        // The attributes are for the log only; a failure here does not stop the upgrade.
        log_.Log("failed to retrieve attributes of the standby and active MCPs", TUpgradeLog::kError);
    }
}

// ---- MIB commit and standby synchronisation ----

bool TUpgrade::CommitAndSyncMIB() {
    // Two loops are nested here. The outer one starts again from the MIB commit when the user
    // chooses Retry after error 10001, 10002 or 10003. The inner one repeats just the lock and
    // unlock of the standby when the user asks for the cycle again. Other errors leave both loops
    // and are logged as unexpected.
    try {
        mcp_.SnmpScanMCPS();
        for (;;) {
            try {
                // Sets the flag before the error is thrown, because the handler below looks at
                // stopped_ first and then asks no further question.
                auto stop = [this] {
                    stopped_ = true;
                    return TUpgradeError {10028};
                };
                if (bridge_->ReportStepIds(13202, 13404, step_++) == kCancel) throw stop();
                uint64_t t0 = clock_.NowMs();
                if (!mcp_.CommitMIB(settings_.GetTimeout(kTmCommitMIB))) throw TUpgradeError {10001};
                int seconds = static_cast<int>((clock_.NowMs() - t0) / 1000);
                log_.Log(FormatId(12212, {Num(seconds)}), TUpgradeLog::kSnmp);
                log_.SetCommitTime(seconds);
                Wait(settings_.GetWait(kWtAfterCommitMIB));
                // Skipped with one MCP or when the settings switch synchronisation off; the commit
                // alone is then enough.
                while (settings_.MCPSync() && twoMcp_) {
                    if (bridge_->ReportStepDetailId(13405, step_++) == kCancel) throw stop();
                    log_.LogString(12004, TUpgradeLog::kDebug);
                    if (!mcp_.LockMCP(0, true)) throw TUpgradeError {10002};
                    Wait(settings_.GetWait(kWtAfterStandbyLock));
                    // If the user gives up at a time-out, WaitForMCP has already set stopped_, so
                    // error 10002 ends the step without a second question. Without a read session
                    // it returns false unasked, and the handler below asks.
                    if (!WaitForMCP(0, false, settings_.GetTimeout(kTmLockMCP), true)) throw TUpgradeError {10002};
                    Wait(settings_.GetWait(kWtBeforeMCPSyncUnlock));
                    if (bridge_->ReportStepDetailId(13406, step_++) == kCancel) throw stop();
                    log_.LogString(12005, TUpgradeLog::kDebug);
                    // The time from the unlock until the standby is enabled is recorded as the
                    // synchronisation time; 12900 ms is logged as 12 seconds.
                    t0 = clock_.NowMs();
                    if (!mcp_.LockMCP(0, false)) throw TUpgradeError {10003};
                    if (bridge_->ReportStepDetailId(13407, step_++) == kCancel) throw stop();
                    log_.LogString(12006, TUpgradeLog::kDebug);
                    const UnlockWait unlocked = WaitForStandbyUnlock();
                    if (unlocked == UnlockWait::Cancel) throw stop();
                    const bool redo = unlocked == UnlockWait::Redo;
                    seconds = static_cast<int>((clock_.NowMs() - t0) / 1000);
                    log_.Log(FormatId(12213, {Num(seconds)}), TUpgradeLog::kSnmp);
                    log_.SetMibSyncTime(seconds);
                    if (!redo) break;
                }
                return true;
            } catch (const TUpgradeError& e) {
                if (stopped_) {
                    log_.Log("User canceled during MIB Commit", TUpgradeLog::kError);
                    return false;
                }
                // The rethrow reaches the outer handler, which ends the step; the sibling handlers
                // of this inner try do not see it.
                if (e.id != 10001 && e.id != 10002 && e.id != 10003) throw;
                if (bridge_->AskId(e.id, kRetryCancel) != ZT_IDRETRY) {
                    log_.LogString(e.id, TUpgradeLog::kError);
                    return false;
                }
                log_.LogString(12008, TUpgradeLog::kStep);
                log_.LogString(e.id, TUpgradeLog::kStatusLine);
            }
        }
    } catch (...) {
        log_.LogString(10019, TUpgradeLog::kError);
        return false;
    }
}

// Waits for the standby MCP to come back unlocked; on each time-out the user
// chooses to wait again (Yes), to redo the cycle (No) or to stop (Cancel).
TUpgrade::UnlockWait TUpgrade::WaitForStandbyUnlock() {
    // WaitForMCP is told not to ask, because this question has three answers. stopped_ is not set
    // for Cancel; the callers do that when they throw.
    while (!WaitForMCP(0, true, settings_.GetTimeout(kTmUnlockMCP), false)) {
        const int answer = bridge_->AskId(10027, kYesNoCancel);
        if (answer == ZT_IDYES) continue;
        return answer == ZT_IDNO ? UnlockWait::Redo : UnlockWait::Cancel;
    }
    return UnlockWait::Done;
}

// Without a read session, result 0, it fails at once and asks nothing. After a time-out, Retry
// waits the full time again, and declining cancels the whole run.
bool TUpgrade::WaitForMCP(int which, bool enabled, uint32_t timeoutMs, bool askOnTimeout) {
    for (;;) {
        const int result = mcp_.SnmpWait(which, enabled, timeoutMs);
        if (result == 1) return true;
        if (result != 2 || !askOnTimeout) return false;
        if (bridge_->AskId(10017, kRetryCancel) != ZT_IDRETRY) return Stop();
    }
}

bool TUpgrade::LockMCPWithRetry(int which, bool lock, bool checkSwitch) {
    // Taken before the lock, because the switch changes the roles: with 5 active and 6 standby,
    // locking 5 must be followed by slot 6 becoming active.
    const int standby = mcp_.StandbySlot();
    const uint32_t switchMs = settings_.GetTimeout(kTmMCPSwitch);
    for (;;) {
        try {
            if (!mcp_.LockMCP(which, lock)) {
                // A failed lock of the active MCP is not yet a failure, as the switch may have
                // taken place all the same. With checkSwitch the slots decide, without it the call
                // counts as done. For the other requests a failed call is final.
                if (which != 1 || !lock) return false;
                if (!checkSwitch) return true;
                if (WaitForConfiguration(standby, switchMs)) return true;
                if (bridge_->AskId(10006, kRetryCancel) != ZT_IDRETRY) return Stop();
                log_.LogString(12005, TUpgradeLog::kStepLine);
                // Before the active MCP is locked again the standby is unlocked and waited for, so
                // that there is an MCP able to take over.
                if (!mcp_.LockMCP(0, false)) throw TUpgradeError {10003};
                log_.LogString(12006, TUpgradeLog::kStepLine);
                if (!WaitForMCP(0, true, settings_.GetTimeout(kTmUnlockMCP), true)) throw TUpgradeError {10004};
                continue;
            }
            // An accepted lock is not enough either: the former standby has to show up as active
            // before true is returned.
            if (which == 1 && lock && checkSwitch && !WaitForConfiguration(standby, switchMs))
                throw TUpgradeError {10020};
            return true;
        } catch (const TUpgradeError& e) {
            // The user has already declined inside one of the waits, so no second question
            // follows.
            if (stopped_) return false;
            if (bridge_->AskId(e.id, kRetryCancel) != ZT_IDRETRY) {
                log_.LogString(e.id, TUpgradeLog::kError);
                return false;
            }
            log_.LogString(e.id, TUpgradeLog::kStatusLine);
        } catch (...) {
            log_.LogString(10019, TUpgradeLog::kError);
            return false;
        }
    }
}

bool TUpgrade::WaitForConfiguration(int expectedActiveSlot, uint32_t timeoutMs) {
    // The first round lasts twice the timeout, a later one only once: 120000 ms gives 240 seconds,
    // then 120. The ull factor makes the product 64 bits wide, so a large timeout cannot wrap.
    uint64_t deadline = clock_.NowMs() + 2ull * timeoutMs;
    for (;;) {
        log_.LogString(13817, TUpgradeLog::kStatusLine);
        Wait(settings_.GetWait(kWtBetweenSwitchPolls));
        const int type = mcp_.SnmpScanMCPS();
        const bool usable = type != kMcpInvalid && type != kMcpNoAnswer;
        if (usable && mcp_.ActiveSlot() == expectedActiveSlot) return true;
        // Checked after the scan, so at least one poll takes place even with a timeout of 0.
        if (clock_.NowMs() <= deadline) continue;
        if (bridge_->AskId(10021, kYesNo) != ZT_IDYES) return false;
        deadline = clock_.NowMs() + timeoutMs;
        // The expected slot is still not active, so the lock is sent to the active MCP once more.
        // It is sent only when the last scan gave a usable configuration, and the next poll shows
        // whether it helped.
        if (usable) mcp_.LockMCP(1, true);
    }
}

// ---- upload device, transfer and clean-up ----

bool TUpgrade::CreateUploadDevice() {
    // Used both as a step of Run and by ReconnectFTP in the middle of a transfer, so it has to
    // work when a device from an earlier try is still there.
    for (;;) {
        try {
            // The chain stops at the first cancel, so step_ is raised only for the reports that
            // were really sent.
            if (bridge_->ReportStepIds(13203, 13408, step_++) == kCancel ||
                bridge_->ReportStepDetailId(13411, step_) == kCancel ||
                bridge_->ReportStepDetailId(13414, step_++) == kCancel)
                throw TUpgradeError {10028};
            log_.LogString(13801, TUpgradeLog::kComment);
            // A leftover device is removed first. The result is not checked, since there may be
            // none to remove.
            shell_->DeleteUploadDevice();
            mcp_.SnmpScanMCPS();
            if (mcp_.ActiveSlot() < 0) throw TUpgradeError {10039};
            // Remembered for the rest of the run: file removals address this slot, and RebootMCP
            // compares it with the active slot to find the MCP that holds the new files.
            uploadSlot_ = mcp_.ActiveSlot();
            log_.Log(FormatId(12012, {Num(uploadSlot_)}), TUpgradeLog::kStatusLine);
            log_.LogString(13802, TUpgradeLog::kComment);
            if (shell_->CreateUploadDevice() != 0) throw TUpgradeError {10014};
            if (shell_->SetReclaimPriority() != 0) throw StopRequest {};  // unexpected: no question for it
            return true;
        } catch (const TUpgradeError& e) {
            // The sessions are closed before the user is asked, so none stays open while the
            // question waits.
            shell_->LogoutAll();
            if (e.id == 10028) {
                stopped_ = true;
                log_.LogString(10028, TUpgradeLog::kError);
            }
            if (stopped_) return false;
            if (bridge_->AskId(e.id, kRetryCancel) != ZT_IDRETRY) {
                log_.LogString(e.id, TUpgradeLog::kError);
                return false;
            }
            log_.LogString(e.id, TUpgradeLog::kStatusLine);
        } catch (...) {
            shell_->LogoutAll();
            log_.LogString(10019, TUpgradeLog::kError);
            return false;
        }
    }
}

// An earlier connection is closed first, so the handle is not lost when SendFiles tries again. A
// negative handle means no connection, and CloseFtp can be called in that state.
void TUpgrade::ConnectFtp() {
    CloseFtp();
    ftp_ = FTPConnect(node_.c_str(), RequestText(req_->ftpUser).c_str(), RequestText(req_->ftpPassword).c_str(),
                      static_cast<int>(settings_.GetTimeout(kTmFTPFile)));
    if (ftp_ < 0) throw FtpError {10, node_};
}

void TUpgrade::CloseFtp() {
    if (ftp_ >= 0) FTPDisconnect(ftp_);
    ftp_ = -1;
}

void TUpgrade::SetFtpFolder(const std::string& folder) {
    // The folder travels with the error, because SendFiles puts it into the message for code 14.
    if (FTPSetWorkingDir(ftp_, folder.c_str()) != 1) throw FtpError {14, folder};
}

std::string TUpgrade::MakeTempFile(const std::string& prefix) {
    const char* dir = std::getenv("TMPDIR");
    std::string folder = dir && *dir ? dir : "/tmp";
    ::mkdir(folder.c_str(), 0700);
    std::string pattern = folder + "/" + prefix + "XXXXXX";
    // mkstemp writes the final name into its argument, so it needs a writable buffer with a
    // terminator.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    // The file is created, not just named, which reserves the name until the caller fills it. An
    // empty string means failure. Deleting the file is left to the caller, which enters it in
    // files_.
    const int fd = ::mkstemp(name.data());
    if (fd < 0) return {};
    ::close(fd);
    return name.data();
}

void TUpgrade::SendSet(const std::string& remoteDir, const char* const* files, const uint32_t* flags,
                       uint32_t count, TPreparedFileSet& set, const std::string& folder, bool waitAfterRoot) {
    // Going to the root first keeps a relative remoteDir from depending on the folder the previous
    // set was sent to.
    if (FTPSetWorkingDir(ftp_, "/") != 1) throw FtpError {14, remoteDir};
    if (waitAfterRoot) Wait(settings_.GetWait(kWtBetweenFtpSteps));
    SetFtpFolder(remoteDir);
    // ReconnectFTP returns to this folder after a broken connection, so it has to be set before
    // the first file is sent.
    ftpFolder_ = remoteDir;
    log_.Log(FormatId(13820, {remoteDir}), TUpgradeLog::kComment);
    Wait(settings_.GetWait(kWtBetweenFtpSteps));
    // The set is filled here and read again later: SendFileList uses its local and remote names,
    // RenameTempFiles its temporary and final names with their flags.
    if (!PrepareFileList(PathList(files, count), FlagList(flags, count), set, &log_)) throw FtpError {11, {}};
    log_.LogString(13805, TUpgradeLog::kComment);
    int lastError = 0;
    // Code 18 stands for a cancel and is kept, so that SendFiles does not ask about it. Other
    // failures become 13, for which SendFiles offers only OK, as the retries per file are already
    // used up.
    if (!SendFileList(folder, set.local, set.remote, &lastError)) throw FtpError {lastError == 18 ? 18 : 13, {}};
    log_.LogString(13809, TUpgradeLog::kComment);
}

bool TUpgrade::SendFiles() {
    const std::string top = EngineString(13204);
    Progress(top, EngineString(13416), true);
    log_.LogString(13812, TUpgradeLog::kComment);
    // The agent stays suspended during the transfer and is resumed below on success and failure
    // alike.
    shell_->SuspendSnmpAgent();
    shell_->LogoutAll();
    bool sent = false;
    for (bool again = true; again;) {
        again = false;
        try {
            if (Progress(top, EngineString(13417), false) == kCancel) {
                stopped_ = true;
                throw StopRequest {};
            }
            ConnectFtp();
            log_.LogString(13806, TUpgradeLog::kComment);
            Wait(settings_.GetWait(kWtBetweenFtpSteps));
            // A retry starts both sets from their first file, so the count starts again as well.
            filesDone_ = 0;
            // The extra 2 keeps the divisor above zero when there are no files. With step_ at 20
            // and 10 files there are 12 steps of (90 - 20) / 12 = 5, which leaves step_ at 80
            // after both sets.
            transferSteps_ = static_cast<int>(req_->osFileCount + req_->binFileCount) + 2;
            increment_ = (90 - step_) / transferSteps_;
            if (increment_ < 0) increment_ = 1;
            SendSet(RequestText(req_->osRemoteDir), req_->osFiles, req_->osFlags, req_->osFileCount, os_, "os", false);
            SendSet(RequestText(req_->binRemoteDir), req_->binFiles, req_->binFlags, req_->binFileCount, bin_, "bin",
                    true);
            step_ += increment_ * transferSteps_;
            sent = true;
        } catch (const StopRequest&) {
            shell_->LogoutAll();
            log_.LogString(10028, TUpgradeLog::kComment);
        } catch (const FtpError& e) {
            shell_->LogoutAll();
            if (stopped_) {
                log_.LogString(10028, TUpgradeLog::kComment);
            } else if (e.code == 18) {
                log_.LogString(12007, TUpgradeLog::kComment);
            } else {
                std::string message;
                switch (e.code) {
                case 10: message = FormatId(10030, {node_}); break;
                case 11: message = EngineString(10033); break;
                case 14: message = FormatId(10031, {e.argument}); break;
                default: message = EngineString(10032); break;
                }
                const int answer = bridge_->Ask(message, e.code == 13 ? kOk : kRetryCancel);
                log_.Log(message, TUpgradeLog::kComment);
                // Only a Retry answer repeats the loop. Each round ends with the connection
                // closed, so a new round connects afresh.
                again = answer == ZT_IDRETRY;
            }
        } catch (...) {
            shell_->LogoutAll();
            log_.LogString(10019, TUpgradeLog::kError);
        }
        CloseFtp();
    }
    Progress(top, EngineString(13811), true);
    log_.LogString(13811, TUpgradeLog::kComment);
    shell_->ResumeSnmpAgent();
    if (!sent) shell_->LogoutAll();
    return sent;
}

namespace {

bool CopyLocalFile(const std::string& from, const std::string& to) {
    std::ifstream in(from, std::ios::binary);
    if (!in) return false;
    std::ofstream out(to, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out << in.rdbuf();
    // Flushing before the stream state is read lets a write error, such as a full disk, show in
    // the result.
    return static_cast<bool>(out.flush());
}

}  // namespace

// Sends the files one by one, reads each back and compares it with what was sent. A file that
// fails goes through ReconnectFTP, which steps the index back so that the same file comes again.
// The return is true only if every file compared equal; otherwise lastError tells the caller why.
// The transfer time of the verified files is added to the log either way.
bool TUpgrade::SendFileList(const std::string& folder, const std::vector<std::string>& local,
                            const std::vector<std::string>& remote, int* lastError) {
    const int retries = settings_.FTPPutRetries();
    *lastError = 0;
    // Counts failures in a row: a verified file sets it back to 0. With 3 retries, the third
    // failure in succession ends the list.
    int failures = 0;
    int32_t transferMs = 0, verified = 0;
    std::string src, back;
    std::string name;  // the file in hand: a reconnect steps the index back before an error names it
    size_t i = 0;
    try {
        // One small local file serves as the marker for the whole list. If it cannot be made, the
        // uploads go on without it.
        const std::string marker = MakeTempFile("tag");
        if (!marker.empty()) {
            files_.AddTempFile(marker);
            std::ofstream(marker, std::ios::binary | std::ios::trunc) << "FTP Inprogress";
        } else {
            log_.Log(FormatText("FTP failed to open file %s", {"tag"}), TUpgradeLog::kError);
        }
        for (i = 0; i < local.size(); ++i) {
            name = remote[i];
            // The copy is both what is sent and what the read-back is compared with, so a change
            // to the original during the transfer cannot upset the comparison.
            src = MakeTempFile("src");
            if (src.empty() || !CopyLocalFile(local[i], src)) {
                log_.Log(FormatText("Failed to create temp copy of source file %d", {Num(errno)}), TUpgradeLog::kError);
                // The copy failed but the file exists, so it is entered for CleanUp to delete.
                if (!src.empty()) files_.AddTempFile(src);
                throw FtpError {12, {}};
            }
            files_.AddTempFile(src);
            // With step_ 20, increment 5 and 3 files done, the position shown is 35.
            const int32_t value = step_ + increment_ * filesDone_;
            if (bridge_->ReportProgress(local[i], remote[i], value) == kCancel) {
                stopped_ = true;
                *lastError = 18;
                throw StopRequest {};
            }
            if (failures >= retries) throw FtpError {12, {}};
            log_.Log(EngineString(13821) + remote[i], TUpgradeLog::kFtp);
            const uint64_t t0 = clock_.NowMs();
            if (settings_.PauseBeforeFTP()) bridge_->Ask("About to Send File", kOk);
            const int sendError = FTPSendFile(ftp_, src.c_str(), remote[i].c_str());
            back.clear();
            if (sendError != 0) {
                lastFtpError_ = sendError;
                log_.Log(FormatText("FTP Retry FTP Error code %d", {Num(sendError)}), TUpgradeLog::kStatusLine);
                ReconnectFTP(lastError, &failures, &i, folder, remote);
            } else {
                if (settings_.PauseAfterFTP()) bridge_->Ask("File Send Complete", kOk);
                // Entered before the file is verified, because it is on the node from here on and
                // a cancel must be able to remove it.
                files_.AddUpload(folder, remote[i]);
                log_.Log("Verifying: " + remote[i], TUpgradeLog::kFtp);
                if (bridge_->ReportProgress("Verifying File...", remote[i], value) == kCancel) {
                    stopped_ = true;
                    *lastError = 18;
                    throw StopRequest {};
                }
                if (!marker.empty()) {
                    const int markerError = FTPSendFile(ftp_, marker.c_str(), "tag.tmp");
                    if (markerError != 0)
                        log_.Log(FormatText(" FTP send file Error code %d", {Num(markerError)}),
                                 TUpgradeLog::kStatusLine);
                }
                // Listed even if sending the marker failed, as part of it may have reached the
                // node.
                files_.AddMarker(folder, "tag.tmp");
                back = MakeTempFile("ftp");
                if (!back.empty()) files_.AddTempFile(back);
                if (settings_.PauseBeforeGet()) bridge_->Ask("About to get file", kOk);
                log_.Log("Getting File.", TUpgradeLog::kFtp);
                const uint64_t firstTry = clock_.NowMs();
                bool got = false;
                // The read-back may bring at most what was sent: more proves
                // the file on the node differs (no retry can mend that), and a
                // transfer without end must not fill the disk.
                bool longer = false;
                struct stat sent {};
                const uint64_t sentSize = ::stat(src.c_str(), &sent) == 0 ? static_cast<uint64_t>(sent.st_size) : 0;
                for (int attempt = 1;; ++attempt) {
                    {
                        // Lives for one attempt only, so the limit no longer applies during the
                        // wait below.
                        const k71q::ftp::ScopedReceiveLimit limit(sentSize);
                        got = !back.empty() && FTPRecvFile(ftp_, remote[i].c_str(), back.c_str()) == 1;
                        longer = !got && ObshellThreadLastRecvError() == k71q::ftp::kErrFileTooLarge;
                    }
                    // Retries stop once thirty minutes have passed since the first attempt; an
                    // attempt begun before that may still finish.
                    if (got || longer || clock_.NowMs() - firstTry >= 1800u * 1000u) break;
                    log_.Log(FormatText("Get attempt %d failed on file.  Get will be tried again in %d seconds.",
                                        {Num(attempt), "60"}),
                             TUpgradeLog::kFtp);
                    Wait(60 * 1000);
                }
                if (!got && !longer) {
                    lastFtpError_ = 1;
                    log_.Log("Get Failed on File", TUpgradeLog::kError);
                    ReconnectFTP(lastError, &failures, &i, folder, remote);
                } else {
                    if (settings_.PauseAfterGet()) bridge_->Ask("About to compare files", kOk);
                    // A file that came back too long skips the comparison and counts as different,
                    // just like one whose bytes do not match.
                    if (got && CompareFiles(src, back, &log_)) {
                        log_.Log("File Successfully Uploaded.", TUpgradeLog::kFtp);
                        failures = 0;
                        ++filesDone_;
                        ++verified;
                        transferMs += static_cast<int32_t>(clock_.NowMs() - t0);
                    } else {
                        // The transfer itself reported no error, so the error line shows 0 and not
                        // a code left from an earlier file.
                        lastFtpError_ = 0;
                        log_.Log("File compare failed.", TUpgradeLog::kError);
                        ReconnectFTP(lastError, &failures, &i, folder, remote);
                    }
                }
            }
            if (failures >= retries) throw FtpError {12, {}};
            // Deleted at once, so a long list does not fill the disk with copies. The names stay
            // in files_, where a second removal does no harm.
            std::remove(src.c_str());
            if (!back.empty()) std::remove(back.c_str());
        }
        log_.AddTransferTime(transferMs, verified);
        return true;
    } catch (const FtpError& e) {
        log_.Log(FormatId(10035, {Num(lastFtpError_), src, name}), TUpgradeLog::kError);
        // A cancel keeps its code 18; other failures pass on the code of the exception.
        if (*lastError != 18) *lastError = e.code;
    } catch (const StopRequest&) {
        log_.LogString(10028, TUpgradeLog::kError);
    } catch (...) {
        log_.LogString(10019, TUpgradeLog::kError);
    }
    log_.AddTransferTime(transferMs, verified);
    return false;
}

void TUpgrade::ReconnectFTP(int* lastError, int* failures, size_t* index, const std::string& folder,
                            const std::vector<std::string>& remote) {
    *lastError = lastFtpError_;
    ++*failures;
    log_.Log(EngineString(10034) + remote[*index], TUpgradeLog::kError);
    // The agent has to answer again because CreateUploadDevice below scans the MCPs through SNMP.
    // One more try follows after five seconds.
    if (shell_->ResumeSnmpAgent() != 0) {
        Wait(5000);
        shell_->ResumeSnmpAgent();
    }
    bool found = false;
    // What the broken transfer left behind is removed, so that the file is sent to a clear place.
    // It is looked up first, and nothing is removed if the listing fails.
    if (shell_->ListDir(TUpgradeShell::kActiveMcp, remote[*index], folder, &found) == 0 && found)
        shell_->RemoveFile(2, 0, uploadSlot_, folder, remote[*index]);
    shell_->LogoutAll();
    // After this line *index must not be used to address remote: for the first file it holds the
    // largest size_t value until the loop adds 1 and makes it 0.
    --*index;  // the same file comes again (unsigned wrap before the loop's ++ is intended)
    CloseFtp();
    if (!CreateUploadDevice()) {
        // A cancel is told apart from a failure here, so that the user is not asked about an error
        // he caused by stopping.
        if (stopped_) throw StopRequest {};
        throw FtpError {12, {}};
    }
    log_.LogString(13807, TUpgradeLog::kFtp);
    ftp_ = FTPConnect(node_.c_str(), RequestText(req_->ftpUser).c_str(), RequestText(req_->ftpPassword).c_str(),
                      static_cast<int>(settings_.GetTimeout(kTmFTPFile)));
    if (ftp_ < 0) {
        log_.Log("error re-connecting FTP", TUpgradeLog::kStatusLine);
        throw FtpError {12, {}};
    }
    if (FTPSetWorkingDir(ftp_, "/") != 1) {
        log_.Log("FTP failed to change to root dir", TUpgradeLog::kStatusLine);
        throw FtpError {12, {}};
    }
    if (FTPSetWorkingDir(ftp_, ftpFolder_.c_str()) != 1) {
        log_.Log(FormatText("FTP failed to change to %s", {ftpFolder_}), TUpgradeLog::kStatusLine);
        throw FtpError {12, {}};
    }
    log_.LogString(13808, TUpgradeLog::kFtp);
    // Puts the agent back into the state SendFiles had set for the transfer before the loop goes
    // on.
    if (shell_->SuspendSnmpAgent() != 0) throw FtpError {2, {}};
    shell_->LogoutAll();
}

bool TUpgrade::CompareFiles(const std::string& a, const std::string& b, TUpgradeLog* log) {
    // Opened at the end, so tellg gives the length and files of different size are told apart
    // without reading them.
    std::ifstream fa(a, std::ios::binary | std::ios::ate), fb(b, std::ios::binary | std::ios::ate);
    if (!fa || !fb) {
        if (log) log->Log(FormatText("FTP failed to compare files %s and %s", {a, b}), TUpgradeLog::kError);
        return false;
    }
    if (fa.tellg() != fb.tellg()) return false;
    fa.seekg(0);
    fb.seekg(0);
    std::vector<char> ba(50000), bb(50000);
    // Reads blocks of 50000 bytes: 120000 bytes come as 50000, 50000 and 20000, then a read of 0
    // ends with true. Two empty files are equal on the first pass.
    for (;;) {
        fa.read(ba.data(), static_cast<std::streamsize>(ba.size()));
        fb.read(bb.data(), static_cast<std::streamsize>(bb.size()));
        const std::streamsize na = fa.gcount(), nb = fb.gcount();
        if (na != nb) return false;
        if (na == 0) return true;
        if (!std::equal(ba.begin(), ba.begin() + na, bb.begin())) return false;
    }
}

bool TUpgrade::VerifyAndRename() {
    const std::string top = EngineString(13207);
    // The two flags separate three bad ends: a rename that failed and an unexpected exception each
    // get their own message, and a cancel gets none here.
    bool ok = false, unexpected = false;
    try {
        log_.LogString(13425, TUpgradeLog::kComment);
        if (Progress(top, EngineString(13425), false) == kCancel)
            stopped_ = true;
        else
            ok = RenameTempFiles();
    } catch (...) {
        unexpected = true;
    }
    Progress(top, EngineString(13426), false);
    if (ok) return true;
    shell_->LogoutAll();
    if (!stopped_ && !unexpected) {
        bridge_->AskId(10037, kOk);
        log_.LogString(10037, TUpgradeLog::kError);
    } else if (!stopped_) {
        log_.LogString(13609, TUpgradeLog::kError);
        bridge_->AskId(13609, kOk);
    }
    return false;
}

bool TUpgrade::RenameTempFiles() {
    const std::string top = EngineString(13208);
    const struct {
        unsigned header;
        const char* folder;
        const TPreparedFileSet* set;
    } sets[] = {{13427, "os", &os_}, {13428, "bin", &bin_}};
    // The os files come before the bin files, and the first error ends the work; files renamed
    // before it keep their final names.
    for (const auto& s : sets) {
        log_.LogString(s.header, TUpgradeLog::kStepDetail);
        if (Progress(top, EngineString(s.header), false) == kCancel) {
            stopped_ = true;
            log_.LogString(10028, TUpgradeLog::kError);
            return false;
        }
        for (size_t i = 0; i < s.set->tempNames.size(); ++i) {
            const std::string& temp = s.set->tempNames[i];
            const std::string& final = s.set->finalNames[i];
            // The final name is entered before the command runs, so CleanUp knows that an older
            // file of this name may have been replaced even if the command fails.
            files_.AddUpload(s.folder, final);
            const std::string line = FormatId(13819, {temp, final});
            // The flag selects a copy that removes its source in place of a rename; either way
            // only the final name should remain.
            const int error = (s.set->tempFlags[i] & ZTSUM_FILE_COPY) != 0
                                  ? shell_->CopyFile(TUpgradeShell::kActiveMcp, temp, final, s.folder, true, true)
                                  : shell_->RenameFile(TUpgradeShell::kActiveMcp, temp, final, s.folder);
            if (error != 0) {
                log_.Log(FormatText("Failed to %s", {line}), TUpgradeLog::kError);
                return false;
            }
            log_.Log(line, TUpgradeLog::kStepDetail);
        }
    }
    return true;
}

bool TUpgrade::IsTemporaryUpload(const std::string& folder, const std::string& name) const {
    // name has to be in lower case, as the upload list keeps it. Any name containing .tmp counts
    // as temporary, as does one that matches a prepared temporary name of its folder.
    if (name.find(".tmp") != std::string::npos) return true;
    const TPreparedFileSet& set = folder == "os" ? os_ : bin_;
    for (const std::string& temp : set.tempNames)
        if (Lower(temp) == name) return true;
    return false;
}

void TUpgrade::CleanUp() {
    const std::string top = "Cleaning Up";
    const std::string pcText = "Deleting PC temp files", mcpText = "Deleting MCP temp files";
    Progress(top, pcText, true);
    log_.Log(pcText, TUpgradeLog::kStatusLine);
    // The result is ignored, because SendFileList has usually deleted these files already.
    for (size_t i = 0; i < files_.TempFileCount(); ++i) std::remove(files_.TempFile(i).c_str());
    files_.ClearTempFiles();

    Progress(top, mcpText, true);
    log_.Log(mcpText, TUpgradeLog::kStatusLine);
    for (size_t i = 0; i < files_.MarkerCount(); ++i)
        shell_->RemoveFile(2, 0, uploadSlot_, files_.Marker(i).first, files_.Marker(i).second);
    files_.ClearMarkers();

    // Only a cancel by the user takes the uploads back; after another failure they stay on the
    // node.
    if (stopped_) {
        try {
            Progress(top, mcpText, true);
            log_.Log(mcpText, TUpgradeLog::kStatusLine);
            // Our temporary uploads go, whatever name they were given.
            std::vector<TUpgradeFileList::Remote> kept;
            for (size_t i = 0; i < files_.UploadCount(); ++i) {
                const auto& up = files_.Upload(i);
                if (IsTemporaryUpload(up.first, up.second))
                    shell_->RemoveFile(2, 0, uploadSlot_, up.first, up.second);
                else
                    kept.push_back(up);
            }
            const std::string oldDir = RequestText(req_->oldFilesDir);
            if (!kept.empty() && !oldDir.empty()) {
                if (bridge_->Ask("Files have been overwitten on the MCP.  Would you like to try to put the old files "
                                 "back?",
                                 0x10020) == ZT_IDYES) {
                    const std::string restoring = "Restoring overwritten files";
                    Progress(top, restoring, true);
                    log_.Log(restoring, TUpgradeLog::kStatusLine);
                    std::vector<std::string> osLocal, osNames, binLocal, binNames;
                    // kept is a list of its own, so the uploads that the put-back adds to files_
                    // do not disturb this loop. A file without an old copy on the PC is passed
                    // over.
                    for (const auto& up : kept) {
                        const std::string copy = FindOldCopy(oldDir + "/" + up.first, up.second);
                        if (copy.empty()) continue;
                        (up.first == "os" ? osLocal : binLocal).push_back(copy);
                        (up.first == "os" ? osNames : binNames).push_back(PathFileName(copy));
                    }
                    ConnectFtp();
                    log_.LogString(13806, TUpgradeLog::kComment);
                    Wait(settings_.GetWait(kWtBetweenFtpSteps));
                    increment_ = 98 - static_cast<int>(osLocal.size() + binLocal.size());
                    int lastError = 0;
                    // Back through the upload device into the folders the
                    // upload overwrote (the FTP root is the NMP's own flash).
                    const std::string osDir = RequestText(req_->osRemoteDir), binDir = RequestText(req_->binRemoteDir);
                    SetFtpFolder("/");
                    SetFtpFolder(osDir);
                    ftpFolder_ = osDir;
                    Wait(settings_.GetWait(kWtBetweenFtpSteps));
                    // A failure is only reported, and the bin files are still tried. As stopped_
                    // is set all this time, a failing CreateUploadDevice during a reconnect gives
                    // up without asking.
                    if (!osLocal.empty() && !SendFileList("os", osLocal, osNames, &lastError))
                        bridge_->Ask("Unable to copy old files back.", 0x10080);
                    SetFtpFolder("/");
                    Wait(settings_.GetWait(kWtBetweenFtpSteps));
                    SetFtpFolder(binDir);
                    ftpFolder_ = binDir;
                    if (!binLocal.empty() && !SendFileList("bin", binLocal, binNames, &lastError))
                        bridge_->Ask("Unable to copy old files back.", 0x10080);
                }
            } else if (!kept.empty()) {
                bridge_->Ask("Files have been overwitten on the MCP.", 0x10080);
            }
            // The put-back leaves markers of its own.
            for (size_t i = 0; i < files_.MarkerCount(); ++i)
                shell_->RemoveFile(2, 0, uploadSlot_, files_.Marker(i).first, files_.Marker(i).second);
            files_.ClearMarkers();
        } catch (const FtpError& e) {
            log_.Log(e.code == 14   ? "failed to set the working directory on the MCP"
                     : e.code == 10 ? "FTP failed to connect to the MCP"
                                    : "failed to remove file from the MCP",
                     TUpgradeLog::kError);
        } catch (...) {
            log_.Log("failed to remove file from the MCP", TUpgradeLog::kError);
        }
    }
    CloseFtp();
}

// ---- reboot and switch-over ----

bool TUpgrade::CheckMCPHealth(bool activeSide) {
    try {
        // The active slot is read anew with its own connection, so the result does not depend on
        // the last scan held in mcp_.
        const int active = TSNMPEx::sm_fnGetActiveMCPSlot(node_, &clock_, RequestText(covered_.readCommunity),
                                                          RequestText(covered_.writeCommunity));
        if (active < 0) throw StopRequest {};
        // The pair occupies slots 5 and 6, so the other side of 5 is 6 and the other side of 6 is
        // 5.
        const int slot = activeSide ? active : (active == 5 ? 6 : 5);
        TSNMPEx snmp(&log_);
        snmp.SetCommunities(RequestText(covered_.readCommunity), RequestText(covered_.writeCommunity));
        if (snmp.m_fnConnect(node_, 5000, 3) != kSnmpSuccess) throw StopRequest {};
        int conditions = 0;
        std::string os;
        if (snmp.m_fnGetCardStandardConditions(0, slot, &conditions) != kSnmpSuccess ||
            snmp.m_fnGetCardOSVersion(0, slot, &os) != kSnmpSuccess)
            throw StopRequest {};
        snmp.m_fnDisconnect();
        std::string attributes;
        // Reading the attributes shows that the card also answers shell commands; their text is
        // not used.
        if (shell_->PrintAttributesAt(2, 0, slot, &attributes) != 0) throw StopRequest {};
        shell_->LogoutAll();
        // Healthy means that bits 0x1 and 0x1000 are both clear and an OS version was given:
        // conditions 0x1000 fails, 0x2 passes. A value that could not be read counts as unhealthy.
        return (conditions & 0x1) == 0 && (conditions & 0x1000) == 0 && !os.empty();
    } catch (...) {
        log_.Log("Failed to retrieve health of MCP.", TUpgradeLog::kError);
        return false;
    }
}

// With one MCP this returns true once the reboot command is accepted. With two, the MCP holding
// the new files is made standby, rebooted, unlocked and made active again, so the other one
// carries the node meanwhile. Success then requires that the upload slot is active at the end.
bool TUpgrade::RebootMCP() {
    const std::string top = EngineString(13205);
    auto cancelled = [this] {
        stopped_ = true;
        return TUpgradeError {10028};
    };
    const uint16_t status = TUpgradeLog::kStatusLine;
    bool ok = false;
    try {
        log_.LogString(13813, TUpgradeLog::kComment);
        if (Progress(top, "", true) == kCancel) throw cancelled();
        shell_->LogoutAll();
        const int answer = bridge_->ReportMessage("Rebooting MCP", twoMcp_ ? 68 : 36);
        if (answer == kCancel) throw cancelled();
        // An abort of the timed reboot does not stop the step; it is logged and the reboot goes
        // ahead at once.
        if (answer == ZT_IDABORT) {
            log_.LogBlankLines(1);
            log_.Log("Timed reboot aborted", TUpgradeLog::kStep);
            log_.Log("Active MCP has been updated", status);
            log_.Log("auto reboot started", status);
            log_.LogBlankLines(1);
        }
        // Taken after the caller has answered, so time spent waiting for that answer is not
        // counted as reboot time.
        const uint64_t rebootStart = clock_.NowMs();

        log_.Log("Checking for Standby MCP", status);
        for (;;) {
            twoMcp_ = mcp_.WaitForUsableConfiguration();
            // Types up to kMcpStandbyDisabled can be worked with. For an invalid configuration or
            // no answer the wait repeats until the user cancels.
            if (mcp_.Type() <= kMcpStandbyDisabled || bridge_->AskId(15016, kRetryCancel) == kCancel) break;
        }
        log_.Log("Checking MCP Slots", status);
        // If the roles changed since the upload, the new files sit on the standby. With files in
        // slot 5 and slot 6 active, locking 6 brings 5 back before the normal sequence starts.
        if (uploadSlot_ != mcp_.ActiveSlot()) {
            if (bridge_->AskId(13608, kYesNo) == ZT_IDNO) throw StopRequest {};
            if (!twoMcp_) throw StopRequest {};
            const uint32_t unlockMs = settings_.GetTimeout(kTmUnlockMCP);
            log_.Log("Unlock Standby MCP", status);
            LockMCPWithRetry(0, false, true);
            log_.Log("Wait for sync to complete", status);
            WaitForMCP(0, true, unlockMs, true);
            log_.Log("Lock Active MCP", status);
            LockMCPWithRetry(1, true, true);
            // The switch has swapped the roles, so the slots are read again; the next unlock then
            // reaches the MCP that was just locked.
            mcp_.SnmpScanMCPS();
            log_.Log("Unlock Standby MCP", status);
            LockMCPWithRetry(0, false, true);
            log_.Log("Wait for sync to complete", status);
            WaitForMCP(0, true, unlockMs, true);
            log_.Log("Checking MCP Slots", status);
            mcp_.SnmpScanMCPS();
            // The results of the steps above are not checked one by one; this comparison decides
            // whether the switch worked.
            if (uploadSlot_ != mcp_.ActiveSlot()) throw StopRequest {};
        }
        log_.Log(FormatId(12013, {Num(mcp_.ActiveSlot())}), status);

        if (twoMcp_) {
            for (bool again = true; again;) {
                again = false;
                try {
                    if (Progress(top, EngineString(13418), true) == kCancel) throw cancelled();
                    shell_->LogoutAll();
                    log_.Log(FormatText("Locking Active MCP located in slot %d", {Num(mcp_.ActiveSlot())}), status);
                    // Locking the active MCP makes the other one take over, which turns the
                    // upgraded MCP into the standby that can be rebooted.
                    if (!LockMCPWithRetry(1, true, true)) throw TUpgradeError {10006};
                } catch (const TUpgradeError& e) {
                    if (e.id == 10006 && !stopped_) {
                        if (bridge_->AskId(10006, kRetryCancel) == ZT_IDRETRY) {
                            log_.LogString(10006, status);
                            again = true;
                            continue;
                        }
                        log_.LogString(10006, TUpgradeLog::kError);
                    } else {
                        stopped_ = true;
                        log_.LogString(10028, TUpgradeLog::kError);
                    }
                    throw StopRequest {};
                }
            }
        }

        // Needed after the switch, so that the standby slot logged below is the upgraded MCP.
        // twoMcp_ is renewed too, as it selects which MCP is rebooted.
        twoMcp_ = mcp_.WaitForUsableConfiguration();
        if (Progress(top, EngineString(13419), true) == kCancel) throw cancelled();
        if (twoMcp_) {
            log_.Log(FormatText("Rebooting Standby MCP located in slot %d", {Num(mcp_.StandbySlot())}),
                     TUpgradeLog::kStep);
            if (shell_->Reboot(TUpgradeShell::kStandbyMcp) != 0) throw StopRequest {};
        } else {
            log_.Log("Rebooting Single MCP System", TUpgradeLog::kStep);
            log_.Log(FormatText("Rebooting Active MCP located in slot %d", {Num(mcp_.ActiveSlot())}), status);
            if (shell_->Reboot(TUpgradeShell::kActiveMcp) != 0) throw StopRequest {};
        }
        shell_->LogoutAll();

        if (!twoMcp_) {
            ok = true;
        } else {
            for (bool again = true; again;) {
                again = false;
                try {
                    if (Progress(top, FormatId(13420, {"180"}), true) == kCancel) {
                        stopped_ = true;
                        return false;
                    }
                    // Gives the card time to start before it is checked. A retry after error 10003
                    // comes through here and waits again.
                    Wait(settings_.GetWait(kWtMcpReboot));
                    if (Progress(top, EngineString(13429), true) == kCancel) throw cancelled();
                    log_.LogString(13823, TUpgradeLog::kSnmp);
                    mcp_.SnmpScanMCPS();
                    // An unhealthy report is not final: the user may go on, and only No ends the
                    // step.
                    if (!CheckMCPHealth(false) && bridge_->AskId(10042, kYesNo) == ZT_IDNO) throw TUpgradeError {10042};
                    if (Progress(top, EngineString(13421), true) == kCancel) throw cancelled();
                    log_.LogString(13815, TUpgradeLog::kSnmp);
                    for (;;) {
                        const uint64_t t0 = clock_.NowMs();
                        if (!mcp_.LockMCP(0, false)) throw TUpgradeError {10003};
                        log_.LogString(13816, TUpgradeLog::kSnmp);
                        if (Progress(top, EngineString(13816), true) == kCancel) throw cancelled();
                        const UnlockWait unlocked = WaitForStandbyUnlock();
                        if (unlocked == UnlockWait::Cancel) throw cancelled();
                        const bool redo = unlocked == UnlockWait::Redo;
                        const int seconds = static_cast<int>((clock_.NowMs() - t0) / 1000);
                        log_.Log(FormatId(12213, {Num(seconds)}), TUpgradeLog::kSnmp);
                        log_.SetMibSyncTime(seconds);
                        if (!redo) break;
                        // The repeated cycle begins with an unlock, so the standby is locked again
                        // first.
                        if (!mcp_.LockMCP(0, true)) throw TUpgradeError {10003};
                    }
                    mcp_.SnmpScanMCPS();
                    log_.Log("Locking Active MCP to force switch", status);
                    shell_->LogoutAll();
                    if (Progress(top, "Locking Active MCP", true) == kCancel) throw cancelled();
                    // The upgraded MCP must really be back in service.
                    const bool locked = LockMCPWithRetry(1, true, true);
                    mcp_.SnmpScanMCPS();
                    // Both are needed: the lock call must have worked and the slot with the new
                    // files must be active. A mismatch leaves ok false and is not tried again.
                    if (!locked || mcp_.ActiveSlot() != uploadSlot_) {
                        log_.Log(FormatText("The MCP in slot %d did not become active again", {Num(uploadSlot_)}),
                                 TUpgradeLog::kError);
                        shell_->LogoutAll();
                    } else {
                        ok = true;
                    }
                } catch (const TUpgradeError& e) {
                    shell_->LogoutAll();
                    // Only error 10003, a failed lock or unlock of the standby, can be retried.
                    // The others count as a cancel, and stopped_ makes Run take the uploads back.
                    if (e.id == 10003 && !stopped_) {
                        if (bridge_->AskId(10003, kRetryCancel) == ZT_IDRETRY) {
                            log_.LogString(12008, TUpgradeLog::kStep);
                            again = true;
                            continue;
                        }
                        log_.LogString(10003, status);
                    } else {
                        stopped_ = true;
                        log_.LogString(e.id, TUpgradeLog::kError);
                    }
                }
            }
            // Recorded only for a completed switch, so a broken-off reboot adds no time to the
            // summary.
            if (ok) log_.SetRebootTime(static_cast<int>((clock_.NowMs() - rebootStart) / 1000));
        }
    } catch (...) {
        shell_->LogoutAll();
        log_.LogString(10019, TUpgradeLog::kError);
        ok = false;
    }
    shell_->LogoutAll();
    log_.LogString(13814, TUpgradeLog::kComment);
    return ok;
}

void RunUpgradeEngine(UpgradeRequest* req) {
    if (!RequestUsable(req)) return;
    try {
        TUpgrade upgrade(req);
        upgrade.Run();
    } catch (...) {
        // The engine's own log and bridge are gone at this point. The same failure code as in Run
        // is sent, so the caller still gets its final record.
        TStatusCallback bridge(req->callback, req->userData, TStatusCallback::MakeTitle(RequestText(req->nodeAddress)),
                               nullptr);
        bridge.ReportStatusId(11001, 0x201008, 32);
    }
}

}  // namespace zt
