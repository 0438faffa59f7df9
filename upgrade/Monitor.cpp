/*
 * Watches an upgrade the node carries out on its own by polling two SNMP counters, cards remaining
 * and cards upgraded, through one session that Run opens and ends. State turns each pair of
 * readings, together with whether progress was ever seen, into one of six states, and Run reports,
 * sleeps, asks the user or finishes accordingly. The time of the last good data, renewed when the
 * user chooses to go on, drives the time limits. RunMonitorEngine is the entry point and turns an
 * escaping exception into a final record.
 */
#include "upgrade/Monitor.h"

#include "Mibwire.h"
#include "upgrade/Engines.h"
#include "upgrade/Exports.h"
#include "upgrade/MCPControl.h"
#include "upgrade/UpgradeStrings.h"
#include "upgrade/ZTSumApp.h"
#include "upgrade/ZTSumStrings.h"
#include "upgrade/common/Profile.h"
#include "upgrade/common/SNMPEx.h"
#include "upgrade/common/SnmpCall.h"
#include "upgrade/common/Trace.h"

namespace zt {

namespace {

constexpr uint32_t kPollMs = 5000;
// Ten minutes without progress before the user is asked whether to go on; used while no upgrade
// shows and after a lost connection.
constexpr uint64_t kAskAfterMs = 600 * 1000;
// Thirty minutes without usable data before the monitor gives up by itself, with no question
// first.
constexpr uint64_t kGiveUpMs = 1800 * 1000;

const char* const kUnableToRead = "Unable to read from Zentrel MIB";

}  // namespace

// The bridge keeps the address of log_, so log_ must stay declared before bridge_ in the class: it
// is then built first and destroyed last. A null clock selects EngineClock().
TUpgradeMonitor::TUpgradeMonitor(UpgradeRequest* req, k71q::sync::Clock* clock)
    : req_(req),
      clock_(clock ? *clock : EngineClock()),
      log_(RequestText(req->monitorLog), 5),
      bridge_(std::make_unique<TStatusCallback>(req->callback, req->userData,
                                                TStatusCallback::MakeTitle(RequestText(req->nodeAddress)), &log_)),
      settings_(SettingsFile()) {
    for (const std::string& secret : RequestSecrets(*req)) log_.AddSecret(secret);
}

// Run sets session_ back to 0 when it ends the session, so this call is for a Run that was left by
// an exception.
TUpgradeMonitor::~TUpgradeMonitor() {
    if (session_ != 0) SNMPEndSession(session_);
}

std::string TUpgradeMonitor::SettingsFile() { return K71qConfigFolder() + "/ZTMonitor.ini"; }

// The order of the tests decides the result. Remaining 0 with upgraded 1 is kNoUpgrade before any
// progress but kComplete after it. An unread remaining counter after progress is a lost
// connection, whatever the other counter says.
int TUpgradeMonitor::State(int remaining, int upgraded, bool progressSeen) {
    if (remaining == 0 && !progressSeen) return kNoUpgrade;
    if (remaining == kNotRead && progressSeen) return kConnectionLost;
    if (remaining == kNotRead && upgraded == kNotRead) return kNoData;
    if (remaining == kWrongType || upgraded == kWrongType) return kWrongAnswer;
    if (remaining == 0) return kComplete;
    // Catches the mixed cases, such as remaining 5 with upgraded -1, so kInProgress is returned
    // only when both counters hold real counts.
    if (remaining < 0 || upgraded < 0) return kNoData;
    return kInProgress;
}

// With 3 upgraded and 9 remaining the result is 300 / 12 = 25. The product is formed in 64 bits so
// that a large count cannot overflow it, and the sum is tested first to keep a zero divisor out.
int32_t TUpgradeMonitor::Percent(int upgraded, int remaining) {
    if (upgraded <= 0 || upgraded + remaining <= 0) return 0;
    return static_cast<int32_t>(static_cast<int64_t>(upgraded) * 100 / (upgraded + remaining));
}

// Gives a count, kNotRead or kWrongType. Since a readable upgraded counter is raised by one, that
// side returns at least 1 or a negative mark; a raw 4 comes back as 5.
int TUpgradeMonitor::ReadCounter(bool upgraded) {
    int value;
    if (testMode_) {
        // A key missing from the settings file gives -1, which equals kNotRead, so test mode can
        // play an unread counter too.
        value = ProfileInt(settings_, "OPTIONS", upgraded ? "Complete" : "Pending", -1);
    } else {
        SnmpAnswer answer;
        if (!SnmpGet(session_, NodeOid({1, 1, 1, 1, upgraded ? 18u : 17u, 0}), answer))
            value = kNotRead;
        else if (answer.type != MIBWIRE_ASN_INTEGER)
            value = kWrongType;
        else
            value = static_cast<int>(answer.number);
    }
    // The card being upgraded counts as upgraded.
    if (upgraded && value >= 0) ++value;
    return value;
}

void TUpgradeMonitor::ReportCounts(int upgraded, int remaining) {
    bridge_->ReportProgressEx(Num(upgraded), Num(remaining), Percent(upgraded, remaining));
}

// Works through a control with sessions of its own, apart from the polling session. Failures are
// only logged, so Run still reaches its final record.
void TUpgradeMonitor::UnlockStandby() {
    TMCPControl control(&clock_);
    const UpgradeRequest covered = CoveredRequest(*req_);
    control.SetCommunities(RequestText(covered.readCommunity), RequestText(covered.writeCommunity));
    if (!control.Start(RequestText(req_->nodeAddress), 5000, 3)) {
        log_.Log("Unable to unlock Standby MCP", TUpgradeLog::kError);
        return;
    }
    // A fresh control has -1 as its standby slot; the scan must come before the lock call, which
    // addresses the standby by role.
    control.SnmpScanMCPS();
    if (!control.LockMCP(0, false)) log_.Log("Unable to unlock Standby MCP", TUpgradeLog::kError);
    control.End();
}

void TUpgradeMonitor::Run() {
    const std::string node = RequestText(req_->nodeAddress);
    TTraceSecrets masked(RequestSecrets(*req_));
    const std::string start = "Start Upgrade Monitoring Zentrel " + node;
    log_.Log(start, TUpgradeLog::kStartEnd);
    if (log_.GetStatus() != TLogFile::kOk) MoveUnwritableLog(log_, *bridge_, start);
    log_.Log("Upgrade Monitor Version: " + GetLibraryVersion(), TUpgradeLog::kHeader);

    int remaining = kNotRead, upgraded = kNotRead;
    int lastRemaining = kNotRead, lastUpgraded = kNotRead;
    bool progressSeen = false, timedOut = false, lost = false;
    // Starting the time base here lets the limits run from the start of monitoring when no data
    // arrives at all.
    uint64_t lastData = clock_.NowMs();

    // Mode 0 reads the node and unlocks at the end, 1 takes the counters from the settings file,
    // and another value reads the node but skips the unlock.
    const int mode = ProfileInt(settings_, "OPTIONS", "Mode", 0);
    testMode_ = mode == 1;
    if (testMode_)
        bridge_->Ask("Monitor is running in Test mode.\r\n\r\nTo run in real mode, remove the ZTMonitor.ini file in "
                     "your Windows directory.",
                     ZT_SR_OK);

    std::string community = RequestText(CoveredRequest(*req_).readCommunity);
    if (community.empty()) community = kDefaultReadCommunity;
    // Opened in test mode as well, so a test run also ends early when no session can be had.
    session_ = SNMPStartSession(node.c_str(), community.c_str(), 5000, 3);
    if (session_ == 0) {
        // Nothing was watched: a failure, not a count of upgraded cards.
        log_.Log("Unable to establish SNMP session with Zentrel", TUpgradeLog::kError);
        log_.Log("Upgrade Monitoring Failed", TUpgradeLog::kStep);
        bridge_->ReportStatus("Unable to establish SNMP session with Zentrel", ZT_SR_FINISHED | ZT_SR_TIMEOUT, 0);
        return;
    }

    for (bool done = false; !done;) {
        remaining = ReadCounter(false);
        upgraded = ReadCounter(true);
        const int state = State(remaining, upgraded, progressSeen);
        // A node that counts back has started over; an unread counter is no
        // count at all and is left to the lost-connection rules.
        if (upgraded >= 0 && upgraded < lastUpgraded) {
            // The last good counts go into the final sum: after 11 upgraded and 1 remaining, a
            // fresh reading of 1 upgraded still ends with 12. The break leaves the polling loop
            // with timedOut false, so the standby is unlocked.
            remaining = lastRemaining;
            upgraded = lastUpgraded;
            break;
        }
        log_.Log("Checking Counts", TUpgradeLog::kStep);
        log_.Log("Cards Remaining: " + Num(remaining), TUpgradeLog::kStatusLine);
        log_.Log("Cards Upgraded: " + Num(upgraded), TUpgradeLog::kStatusLine);
        const uint64_t sinceData = clock_.NowMs() - lastData;
        switch (state) {
        case kInProgress:
            // From here on State reads 0 remaining as complete and an unread counter as a lost
            // connection.
            progressSeen = true;
            lastData = clock_.NowMs();
            lastRemaining = remaining;
            lastUpgraded = upgraded;
            ReportCounts(upgraded, remaining);
            clock_.SleepMs(kPollMs);
            break;
        // lastData is left alone while waiting, so the ten minutes add up over the polls; a Yes
        // below starts them anew.
        case kNoUpgrade:
            bridge_->ReportProgressEx("0", "0", 100);
            if (sinceData < kAskAfterMs) {
                clock_.SleepMs(kPollMs);
                break;
            }
            log_.Log(kUnableToRead, TUpgradeLog::kError);
            if (bridge_->Ask("It appears that an upgrade is not in progress.\r\nWould you like to continue "
                             "monitoring?",
                             ZT_SR_YESNO) == ZT_IDYES) {
                lastData = clock_.NowMs();
            } else {
                log_.Log("No upgrade detected.", TUpgradeLog::kError);
                done = true;
            }
            break;
        case kConnectionLost:
            if (sinceData < kAskAfterMs) {
                ReportCounts(lastUpgraded, lastRemaining);
                clock_.SleepMs(kPollMs);
                break;
            }
            if (bridge_->Ask("Connection to Zentrel was lost and has not returned.\r\nDo you want to continue "
                             "waiting for the connection?",
                             ZT_SR_OKCANCEL) == ZT_IDOK) {
                lastData = clock_.NowMs();
            } else {
                log_.Log(kUnableToRead, TUpgradeLog::kError);
                // timedOut keeps the standby locked, and lost selects the final text. The last
                // good counts replace the unread marks for the sum.
                done = timedOut = lost = true;
                remaining = lastRemaining;
                upgraded = lastUpgraded;
            }
            break;
        case kWrongAnswer:
            bridge_->ReportProgressEx("N/A", "N/A", 100);
            done = true;
            break;
        // Reached before the first progress, and also later when only the upgraded counter fails.
        case kNoData:
            bridge_->ReportProgressEx("1", "All", 0);
            if (sinceData < kGiveUpMs) {
                clock_.SleepMs(kPollMs);
            } else {
                log_.Log(kUnableToRead, TUpgradeLog::kError);
                done = timedOut = true;
            }
            break;
        default:  // complete
            done = true;
            break;
        }
    }

    if (timedOut) {
        bridge_->Ask("The Monitor timed-out waiting for data from the Zentrel.  Due to the timeout, the Standby MCP "
                     "will remain locked.\r\n\r\nCAUTION:  The Standby MCP should be unlocked only after the upgrade "
                     "is complete.",
                     ZT_SR_OK);
        log_.Log("Monitor Timedout", TUpgradeLog::kError);
    } else {
        // Every end but a time-out unlocks: a standby left locked never
        // takes over again. Any mode other than 0 leaves the node alone.
        log_.Log("Unlocking Standby MCP", TUpgradeLog::kStatusLine);
        if (mode == 0) UnlockStandby();
    }

    SNMPEndSession(session_);
    session_ = 0;

    // kNotRead and kWrongType are negative and count as 0 here, so they cannot lower the sum.
    const int sum = (upgraded > 0 ? upgraded : 0) + (remaining > 0 ? remaining : 0);
    bridge_->ReportProgressEx(Num(sum), "0", 100);
    // Tested before timedOut because a lost connection sets both flags.
    if (lost) {
        log_.Log("Upgrade Monitoring Connection Lost", TUpgradeLog::kStep);
        bridge_->ReportStatus("Connection lost", ZT_SR_FINISHED | ZT_SR_TIMEOUT, 0);
    } else if (timedOut) {
        log_.Log("Upgrade Monitoring Timedout", TUpgradeLog::kStep);
        bridge_->ReportStatus("Complete", ZT_SR_FINISHED | ZT_SR_TIMEOUT, 0);
    } else {
        log_.Log("Upgrade Monitoring Complete", TUpgradeLog::kStep);
        bridge_->ReportStatus(Num(sum) + (sum == 1 ? " card upgraded" : " cards upgraded"), ZT_SR_FINISHED, 0);
    }
}

void RunMonitorEngine(UpgradeRequest* req) {
    if (!RequestUsable(req)) return;
    try {
        TUpgradeMonitor monitor(req);
        monitor.Run();
    } catch (...) {
        // The monitor and its log are already destroyed here, so the final record goes through a
        // new bridge without a log.
        TStatusCallback bridge(req->callback, req->userData, TStatusCallback::MakeTitle(RequestText(req->nodeAddress)),
                               nullptr);
        bridge.ReportStatus(ZTSumString(10019), ZT_SR_FINISHED | ZT_SR_TIMEOUT, 0);
    }
}

}  // namespace zt
