/*
 * Drives the command shells of a node's cards over one Telnet session: it logs in hop by hop,
 * sends a command and collects text until an expected reply shows up. The current card (level,
 * shelf, slot) is the shared state that logins, logouts and reboots move and that the next login
 * starts from. Run is the common path for commands; it throws int error codes, which Guard turns
 * into a trace and a return value. Incoming text passes through m_fnReceive, which tidies it and
 * feeds the transcript, trace and log. Host, communities and clock belong before the first login,
 * because finding the active MCP asks the node over SNMP.
 */
#include "upgrade/common/TelnetEx.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "Obshell.h"
#include "upgrade/common/SNMPEx.h"
#include "upgrade/common/Trace.h"
#include "upgrade/common/UpgradeLog.h"

namespace zt {

namespace {

constexpr uint16_t kCategory = TUpgradeLog::kTelnet;
// This and the other waits are in milliseconds. kPoll is the pause between two reads and also
// between two SNMP tries in Resolve.
constexpr uint32_t kPoll = 500;
constexpr uint32_t kStep = 60000;
constexpr uint32_t kLoginWait = 20000;
constexpr uint32_t kLogoutPrompt = 61000;
constexpr uint32_t kLongStep = 300000;
constexpr uint32_t kRebootPrompt = 240000;
constexpr size_t kReceivePiece = 2000;
// One m_fnReceive takes at most this much, so a peer that never stops
// talking cannot keep it reading.
constexpr size_t kReceiveLimit = 65536;
// Also limits how much of a refused name CheckName puts into the trace.
constexpr size_t kMaxName = 64;
// The transcript keeps only the newest text: a node that streams for hours
// must not grow it without end (the log has every block anyway).
constexpr size_t kTranscriptLimit = 64 * 1024;

std::string Upper(std::string text) {
    // The detour over unsigned char is needed because toupper is undefined for negative values,
    // which a plain char above 127 can have.
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::string Trim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    // Text of white space only ends here, so the last-character search below surely finds
    // something.
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// Patterns with a single %i leave b unused, which printf permits. Output beyond 63 characters
// would be cut, not overrun.
std::string Format(const char* pattern, int a, int b = 0) {
    char text[64];
    std::snprintf(text, sizeof text, pattern, a, b);
    return text;
}

// Line ends removed.
std::string WithoutLineEnds(const std::string& text) {
    std::string out;
    for (char c : text)
        if (c != '\r' && c != '\n') out.push_back(c);
    return out;
}

// Every run of white space (line ends included) as one blank.
std::string CollapseSpace(const std::string& text) {
    std::string out;
    // Leading white space vanishes, a trailing run stays as one blank: "\r\na \r\n b\n" becomes "a
    // b ". m_fnMatch looks at that last blank when it decides whether this form may be used.
    bool space = false;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            space = true;
            continue;
        }
        if (space && !out.empty()) out.push_back(' ');
        space = false;
        out.push_back(c);
    }
    if (space) out.push_back(' ');
    return out;
}

// The text between the command's echo (plus its line end) and the final
// "value = 0 = 0x0".
std::string TrimReply(const std::string& reply, const std::string& echo) {
    // Without an echo the reply counts from its start. With one, two more characters are skipped
    // for the line end: "attrLibPrintAll" at position 0 has 15 characters, so the text starts at
    // 17. The min keeps substr from throwing when the reply stops right after the echo. If the
    // final line is missing, everything up to the end is returned.
    size_t start = reply.find(echo);
    start = start == std::string::npos ? 0 : std::min(reply.size(), start + echo.size() + 2);
    const size_t end = reply.find(kReplyOk, start);
    return reply.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

}  // namespace

TTelnetEx::TTelnetEx() = default;

TTelnetEx::TTelnetEx(const std::string& host, const std::string& user, const std::string& password,
                     TUpgradeLog* log) {
    m_fnInit(host, user, password, log);
}

TTelnetEx::~TTelnetEx() {
    // The logout still sends and traces text, so the password is taken out of the trace's secrets
    // only afterwards.
    if (m_fnIsConnected()) m_fnDisconnect();
    if (!traceSecret_.empty()) TelnetTrace().RemoveSecret(traceSecret_);
}

void TTelnetEx::m_fnInit(const std::string& host, const std::string& user, const std::string& password,
                         TUpgradeLog* log) {
    host_ = host;
    user_ = user;
    password_ = password;
    log_ = log;
    // traceSecret_ remembers what this object registered, so a second m_fnInit withdraws the old
    // password before adding the new one. An empty password is never registered.
    if (!traceSecret_.empty()) TelnetTrace().RemoveSecret(traceSecret_);
    traceSecret_ = password;
    if (!traceSecret_.empty()) TelnetTrace().AddSecret(traceSecret_);
    if (log_ != nullptr && !password.empty()) log_->AddSecret(password);
}

void TTelnetEx::SetClock(k71q::sync::Clock* clock) { clock_ = clock; }

void TTelnetEx::SetCommunities(const std::string& readCommunity, const std::string& writeCommunity) {
    readCommunity_ = readCommunity;
    writeCommunity_ = writeCommunity;
}

void TTelnetEx::SetDeadline(uint32_t ms) { deadlineMs_ = ms; }

// Sleep and Now use the same clock, so a substitute given to SetClock governs both the pauses and
// the time-outs measured around them. A null clock means the default one.
void TTelnetEx::Sleep(uint32_t ms) { (clock_ ? *clock_ : k71q::sync::DefaultClock()).SleepMs(ms); }

uint64_t TTelnetEx::Now() { return (clock_ ? *clock_ : k71q::sync::DefaultClock()).NowMs(); }

const char* TTelnetEx::sm_fnGetErrorText(int error) {
    switch (error) {
    case 0: return "Successful.";
    case 1: return "Generic Telnet error.";
    case 2: return "Tried to do a Telnet command while not connected.";
    case 3: return "Error connecting to Telnet server.";
    case 4: return "Error sending Telnet command.";
    case 5: return "Telnet login failed.";
    case 6: return "Telnet login to NMP failed.";
    case 7: return "Telnet login to Active MCP failed.";
    case 8: return "Telnet login to Standby MCP failed.";
    case 9: return "Telnet connection to NMP already in use.";
    case 10: return "Telnet connection to MCP already in use.";
    case 11: return "Telnet failed to create the net device.";
    case 12: return "Telnet net device already exists.";
    case 13: return "Telnet failed to delete the file.";
    case 14: return "Telnet failed to rename the file.";
    case 16: return "Telnet failed to delete the folder.";
    case 17: return "Telnet failed to delete the folder because it is not empty.";
    case 18: return "Telnet failed to create the folder.";
    case 19: return "No Telnet prompt found.";
    case 20: return "Requested Telnet response not found.";
    case 21: return "Telnet server not responding.";
    case 22: return "Telnet command timedout.";
    default: return "Unknown Telnet error";
    }
}

// Accepted names are placed between quotes in shell commands, where a quote, slash, blank or line
// end would change the command's meaning. "." and ".." would pass the character test but name
// folders, so they are refused separately. "APP_1.Z" passes; "a/b" and a name of 65 characters do
// not.
bool TTelnetEx::IsSafeName(const std::string& name) {
    if (name.empty() || name.size() > kMaxName || name == "." || name == "..") return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-';
    });
}

// ---- traces -----------------------------------------------------------------

std::string TTelnetEx::Masked(const std::string& text) const {
    if (password_.empty()) return text;
    return MaskSecrets(text, {password_});
}

void TTelnetEx::TraceStatus(const std::string& text) {
    TTraceModule& t = TelnetTrace();
    t.BroadcastTrace("\r\n", false);
    t.BroadcastTrace("Telnet : Status - ", false);
    t.BroadcastTrace("\"", false);
    t.BroadcastTrace(text, false);
    t.BroadcastTrace("\"", true);
    if (log_ != nullptr) log_->Log("Status - " + text, kCategory);
}

void TTelnetEx::TraceError(int error) {
    const std::string text = sm_fnGetErrorText(error);
    TTraceModule& t = TelnetTrace();
    t.BroadcastTrace("\r\n", false);
    t.BroadcastTrace("Telnet : ERROR - ", false);
    t.BroadcastTrace(text, true);
    if (log_ != nullptr) log_->Log("Error Response - " + text, kCategory);
}

// Shows the data as it comes, so callers hand in text that is already masked. Unlike the two
// methods above it does not write to the log; its callers do that themselves.
void TTelnetEx::TraceData(const char* what, const std::string& data) {
    TTraceModule& t = TelnetTrace();
    t.BroadcastTrace("\r\n", false);
    t.BroadcastTrace(what, false);
    t.BroadcastTrace("\"", false);
    t.BroadcastTrace(data, false);
    t.BroadcastTrace("\"", true);
}

// Turns the throwing style inside the methods into return codes. Only int is caught, and a handler
// for int does not take an enumerator, which is why the kTelnet values are cast to int where they
// are thrown. Other exceptions, such as a failed allocation, pass through to the caller.
template <class F> int TTelnetEx::Guard(F&& body) {
    try {
        body();
        return kTelnetSuccess;
    } catch (int error) {
        TraceError(error);
        return error;
    }
}

// ---- connection and raw traffic --------------------------------------------------

int TTelnetEx::m_fnConnect(const char* host) {
    // An open session is kept as it is, even when another host is asked for; disconnect first to
    // change the node.
    if (m_fnIsConnected()) return kTelnetSuccess;
    const std::string target = host != nullptr ? std::string(host) : host_;
    TraceStatus("Connecting");
    const int session = TelnetConnect(target.c_str());
    if (session < 0) {
        TraceError(kTelnetConnectError);
        return kTelnetConnectError;
    }
    session_ = session;
    Sleep(1000);
    // Stored only after success, so a failed attempt leaves the earlier host in place. Reconnects
    // without a host and the SNMP lookups use this value.
    host_ = target;
    return kTelnetSuccess;
}

// Session number and current card are reset together, so the next login starts from level 0 again.
// A call without an open session only repeats the reset.
void TTelnetEx::CloseSession() {
    if (session_ >= 0) {
        TraceStatus("Disconnecting");
        TelnetDisconnect(session_);
    }
    session_ = -1;
    SetCurrent({0, -1, -1});
}

void TTelnetEx::m_fnDisconnect() {
    if (!m_fnIsConnected()) return;
    std::string out;
    // From a logged-in card a complete logout already closes the session, and the call below then
    // finds nothing left to disconnect. When no card is logged in, this returns at once and the
    // session is closed only below.
    m_fnLogoutTo(0, -1, -1, out);
    // The logout may have failed half-way; the session ends either way.
    CloseSession();
}

int TTelnetEx::Send(const std::string& text, bool secret) {
    if (!m_fnIsConnected()) return kTelnetNotConnected;
    // Callers pass commands without a line end; it is added here.
    const std::string data = text + "\n";
    // Masked knows only the stored password, while a login may use another one given by its
    // caller. The secret flag therefore hides the whole text, its length included.
    const std::string shown = secret ? std::string("****\n") : Masked(data);
    TraceData("Telnet : Sent - ", shown);
    if (log_ != nullptr) log_->LogData("Send\r\n", shown.data(), shown.size(), kCategory);
    const int sent = TelnetSend(session_, data.data(), static_cast<int>(data.size()));
    // Only a send of every byte counts.
    return sent == static_cast<int>(data.size()) ? kTelnetSuccess : kTelnetSendError;
}

int TTelnetEx::m_fnSend(const std::string& text) { return Send(text, false); }

// Takes what is ready now and returns its size. 0 means silence as well as no session, so callers
// that must tell these apart test the connection themselves.
int TTelnetEx::m_fnReceive(std::string& out) {
    out.clear();
    if (!m_fnIsConnected()) return 0;
    char buffer[kReceivePiece];
    // Tested before each read, so the last piece may go past the limit: 32 full pieces make 64000
    // bytes, and one more is still read.
    while (out.size() < kReceiveLimit) {
        const int n = TelnetRecv(session_, buffer, static_cast<int>(sizeof buffer));
        if (n <= 0) break;
        out.append(buffer, static_cast<size_t>(n));
    }
    // Zero bytes become blanks, so the rest of the code handles plain text.
    std::replace(out.begin(), out.end(), '\0', ' ');
    // The node's "\n\r" is turned into "\r\n", the order that the line parsing in
    // sm_fnParseFlashListing can strip. Stepping by 2 passes over the pair just written.
    for (size_t pos = 0; (pos = out.find("\n\r", pos)) != std::string::npos; pos += 2) {
        out[pos] = '\r';
        out[pos + 1] = '\n';
    }
    if (!out.empty()) {
        const std::string shown = Masked(out);
        transcript_ += shown;
        // Cuts from the front, so the newest 65536 characters remain.
        if (transcript_.size() > kTranscriptLimit) transcript_.erase(0, transcript_.size() - kTranscriptLimit);
        TraceData("Telnet : Received - ", shown);
        if (log_ != nullptr) log_->LogData("Receive\r\n", shown.data(), shown.size(), kCategory);
    }
    return static_cast<int>(out.size());
}

int TTelnetEx::m_fnReceiveAll(std::string& out) {
    if (!m_fnIsConnected()) return kTelnetNotConnected;
    const uint64_t start = Now();
    std::string piece;
    // The first empty read ends the loop, so silence from the start is a success with nothing
    // added. Reaching the deadline is a success too; the caller gets what has come so far. Text is
    // appended to out, not replaced.
    while (m_fnReceive(piece) > 0) {
        out += piece;
        if (Now() - start >= deadlineMs_) break;  // a peer that never falls silent
        Sleep(kPoll);
    }
    return kTelnetSuccess;
}

bool TTelnetEx::m_fnMatch(const std::string& collected, const std::string& expected, bool* split) {
    if (split != nullptr) *split = false;
    // An empty expectation matches anything. The exact search comes first, so split is set only
    // when one of the looser forms below was needed.
    if (expected.empty() || collected.find(expected) != std::string::npos) return true;
    // A reply that the shell broke across lines: the same text with its
    // line ends taken out, or with a line end standing for a blank. Letters
    // scattered over unrelated lines do not count.
    // A line end stands for a blank only inside the text: a trailing blank
    // (the prompt's, "Password: ") must really come.
    const std::string e1 = WithoutLineEnds(expected);
    const std::string e2 = CollapseSpace(expected);
    const bool inner = !e2.empty() && e2.front() != ' ' && e2.back() != ' ';
    // For "value = 0", the reply "val\r\nue = 0" matches once its line ends are removed. "value
    // =\r\n0" does not, as that leaves "value =0", but it matches in the second form, where the
    // line end became a blank.
    const bool found = (!e1.empty() && WithoutLineEnds(collected).find(e1) != std::string::npos) ||
                       (inner && CollapseSpace(collected).find(e2) != std::string::npos);
    if (found && split != nullptr) *split = true;
    return found;
}

int TTelnetEx::WaitCore(const std::vector<std::string>& texts, uint32_t timeoutMs, int* index,
                        std::string& collected) {
    // Leaves the tracing of errors to the caller, because m_fnWaitForPrompt calls this repeatedly
    // and a round without a prompt is normal there.
    if (!m_fnIsConnected()) return kTelnetNotConnected;
    // An empty list means no reply is awaited, and nothing is read. m_fnReboot relies on this.
    if (texts.empty()) return kTelnetSuccess;
    const uint64_t start = Now();
    std::string piece;
    for (;;) {
        // One read per round (m_fnReceive takes what is buffered, up to its
        // limit), so a peer that never stops talking still meets the time-out.
        if (m_fnReceive(piece) > 0) collected += piece;
        if (!collected.empty()) {
            // The search runs over everything collected in this wait, so a reply that arrives in
            // pieces is still found. The order of the list decides, not the order of arrival: when
            // two texts are present, the one listed first sets the index. Commands therefore list
            // their failure text before the success text.
            for (size_t i = 0; i < texts.size(); ++i) {
                bool split = false;
                if (collected.size() < texts[i].size()) continue;
                if (!m_fnMatch(collected, texts[i], &split)) continue;
                if (split) {
                    TelnetTrace().BroadcastTrace("\r\n*** Split String Found ***", true);
                    if (log_ != nullptr) log_->Log("*** Split String Found ***", kCategory);
                }
                if (index != nullptr) *index = static_cast<int>(i);
                TTraceModule& t = TelnetTrace();
                t.BroadcastTrace("\r\n", false);
                t.BroadcastTrace("Found Response:\r\n", false);
                t.BroadcastTrace("  -  ", false);
                t.BroadcastTrace(texts[i], true);
                if (log_ != nullptr)
                    log_->LogData("Found Response:\r\n", texts[i].data(), texts[i].size(), kCategory);
                return kTelnetSuccess;
            }
        }
        // Checked after the search, so text from the last read still counts and even a time-out of
        // 0 gets one read.
        if (Now() - start > timeoutMs) return kTelnetResponseNotFound;
        Sleep(kPoll);
    }
}

int TTelnetEx::m_fnWaitForAny(const std::vector<std::string>& texts, uint32_t timeoutMs, int* index,
                              std::string& out) {
    std::string collected;
    const int result = WaitCore(texts, timeoutMs, index, collected);
    // Handed over on failure too, so the caller can see what the node said instead of the expected
    // text.
    out += collected;
    if (result != kTelnetSuccess) TraceError(result);
    return result;
}

int TTelnetEx::m_fnWaitFor(const std::string& text, uint32_t timeoutMs, std::string& out) {
    return m_fnWaitForAny({text}, timeoutMs, nullptr, out);
}

int TTelnetEx::m_fnSendInterrupt() {
    // Sends Ctrl-C. Send adds a line end to each text, so the second call delivers two; its result
    // alone is returned.
    m_fnSend(std::string(1, '\x03'));
    return m_fnSend("\n");
}

int TTelnetEx::m_fnWaitForPrompt(uint32_t timeoutMs, std::string& out) {
    std::string collected;
    const int result = Guard([&] {
        // Drains older output first. It is kept for the caller but not searched, so a prompt left
        // over from an earlier command cannot pass for the answer to the line end sent below.
        if (const int e = m_fnReceiveAll(collected)) throw e;
        bool interrupted = false;
        uint64_t start = Now();
        // Each round sends an empty line and waits a tenth of the time: 60000 gives rounds of
        // about 6 seconds. Once the full time is used up, one interrupt goes out to stop a command
        // that may hold the shell, and the time starts afresh. A second expiry is the failure, so
        // a call can last about twice timeoutMs plus the draining.
        for (;;) {
            if (const int e = m_fnSend("\n")) throw e;
            std::string got;
            const int e = WaitCore({kShellPrompt}, timeoutMs / 10, nullptr, got);
            collected += got;
            if (e == kTelnetSuccess) return;
            // A lost session cannot bring a prompt any more, so only a plain time-out is retried.
            if (e == kTelnetNotConnected) throw e;
            if (Now() - start >= timeoutMs) {
                if (interrupted) throw static_cast<int>(kTelnetNoPrompt);
                m_fnSendInterrupt();
                interrupted = true;
                start = Now();
            }
        }
    });
    out += collected;
    return result;
}

// ---- cards ------------------------------------------------------------------

void TTelnetEx::SetCurrent(const Card& c) {
    // Bookkeeping only; nothing is sent. Level 0 with shelf and slot -1 stands for no card, {1, 0,
    // 4} for the NMP, and level 2 for an MCP in slot 5 or 6. A wrong value here would make the
    // next login or logout take the wrong hops.
    level_ = c.level;
    shelf_ = c.shelf;
    slot_ = c.slot;
}

bool TTelnetEx::sm_fnIsActiveMCP(int level, int shelf, int slot, const std::string& host, k71q::sync::Clock* clock,
                                 const std::string& readCommunity, const std::string& writeCommunity) {
    // Other positions are answered without asking the node.
    if (level != 2 || shelf != 0 || (slot != 5 && slot != 6)) return false;
    k71q::sync::Clock& c = clock ? *clock : k71q::sync::DefaultClock();
    TSNMPEx snmp(nullptr);
    snmp.SetCommunities(readCommunity, writeCommunity);
    // False covers both an inactive card and a node that cannot be asked; callers cannot tell the
    // two apart.
    if (snmp.m_fnConnect(host, 5000, 3) != kSnmpSuccess) return false;
    int conditions = 0;
    // Repeats only after a failed read, one second apart. The first value that is read decides,
    // whatever its bit says.
    for (int attempt = 0; attempt < 10; ++attempt) {
        if (attempt > 0) c.SleepMs(1000);
        if (snmp.m_fnGetCardStandardConditions(0, slot, &conditions) == kSnmpSuccess)
            return (conditions & 0x8000) != 0;
    }
    return false;
}

int TTelnetEx::sm_fnGetActiveMCPSlot(const std::string& host, k71q::sync::Clock* clock,
                                     const std::string& readCommunity, const std::string& writeCommunity) {
    // Only slot 5 is asked. Slot 6 is the answer when the bit is clear and also when slot 5 could
    // not be read.
    return sm_fnIsActiveMCP(2, 0, 5, host, clock, readCommunity, writeCommunity) ? 5 : 6;
}

// One rule for "the active MCP" in every decision: the slot that
// rlogin "MCP-A" reaches (slot 5 with the active bit, else 6). Testing each
// slot's own bit instead loses track of the card on a node where neither
// MCP shows the bit, and then sends "logout" to the NMP.
bool TTelnetEx::IsActive(const Card& c) {
    // The cheap tests come first, because ActiveSlot opens an SNMP connection.
    if (c.level != 2 || c.shelf != 0 || (c.slot != 5 && c.slot != 6)) return false;
    return c.slot == ActiveSlot();
}

// Asked anew at each call and not stored, so a change of the active MCP shows up at the next
// decision.
int TTelnetEx::ActiveSlot() { return sm_fnGetActiveMCPSlot(host_, clock_, readCommunity_, writeCommunity_); }

// Turns a selector into a position. It throws when the active slot cannot be read, so it must run
// inside Guard. An unknown selector gives the "no card" position, which m_fnLogout treats as a
// full logout.
TTelnetEx::Card TTelnetEx::Resolve(int selector) {
    switch (selector) {
    case kCardNmp: return {1, 0, 4};
    case kCardActiveMcp:
    case kCardStandbyMcp: {
        TSNMPEx snmp(log_);
        snmp.SetCommunities(readCommunity_, writeCommunity_);
        const uint64_t start = Now();
        int conditions = 0;
        bool read = false;
        if (snmp.m_fnConnect(host_, 5000, 3) == kSnmpSuccess) {
            // Up to 1000 tries 500 ms apart, within the deadline.
            for (int attempt = 0; attempt < 1000 && !read; ++attempt) {
                // The first try is made without a pause and without looking at the deadline.
                if (attempt > 0) {
                    if (Now() - start >= deadlineMs_) break;
                    Sleep(kPoll);
                }
                read = snmp.m_fnGetCardStandardConditions(0, 5, &conditions) == kSnmpSuccess;
            }
        }
        // ActiveSlot would settle for slot 6 here; this lookup reports an error instead, matching
        // the card that was asked for.
        if (!read)
            throw static_cast<int>(selector == kCardActiveMcp ? kTelnetActiveMcpLoginFailed
                                                              : kTelnetStandbyMcpLoginFailed);
        // With the bit set in slot 5 the active MCP is {2, 0, 5} and the standby {2, 0, 6}; with
        // it clear the two are exchanged.
        const int active = (conditions & 0x8000) ? 5 : 6;
        return {2, 0, selector == kCardActiveMcp ? active : (active == 5 ? 6 : 5)};
    }
    case kCardLcsShelf0: return {5, 0, -1};
    case kCardCurrent: return Current();
    default: return {0, -1, -1};
    }
}

std::string TTelnetEx::CardAddress(int level, int shelf, int slot) {
    // The name or address given to rlogin, also used in status texts. Levels 3 and 4 shift the
    // slot into the second part: slot 1 on level 3 gives 13, slot 13 on level 4 gives 5. Level 2
    // costs an SNMP request, and an unknown level gives an empty string.
    switch (level) {
    case 1: return "10.16.0.1";
    case 2: return IsActive({level, shelf, slot}) ? "MCP-A" : "MCP-RED";
    case 3: return Format("10.%i.0.1", slot + 12);
    case 4: return Format("10.%i.0.1", slot - 8);
    case 5: return Format("10.%i.64.0", shelf);
    case 6: return Format("10.%i.%i.64", shelf, slot);
    default: return {};
    }
}

// ---- logins -----------------------------------------------------------------

int TTelnetEx::m_fnShellLogin(const std::string& user, const std::string& password, std::string& out) {
    // Answers the login dialogue of the shell in front, whether it was reached by Telnet or by
    // rlogin. It does not touch the current card; m_fnLoginTo sets that after success. Text is
    // added to out at each step.
    if (!m_fnIsConnected() && m_fnConnect(nullptr) != kTelnetSuccess) return kTelnetNotResponding;
    int index = -1;
    if (const int e = m_fnWaitForAny({"VxWorks login: ", "Sorry, this system is engaged by user: ",
                                      "Sorry, this system is engaged."},
                                     kLoginWait, &index, out))
        return e;
    // The two refusals are told apart by their wording alone, and index follows the order of the
    // list above. After the greeting, each failure is reported as the general login error.
    if (index == 1) return kTelnetMcpInUse;
    if (index == 2) return kTelnetNmpInUse;
    if (Send(user, false) != kTelnetSuccess) return kTelnetLoginFailed;
    if (m_fnWaitFor("Password: ", kLoginWait, out) != kTelnetSuccess) return kTelnetLoginFailed;
    if (Send(password, true) != kTelnetSuccess) return kTelnetLoginFailed;
    // A shell prompt is the only sign that the password was accepted.
    if (m_fnWaitForPrompt(kStep, out) != kTelnetSuccess) return kTelnetLoginFailed;
    return kTelnetSuccess;
}

int TTelnetEx::m_fnLoginTo(int level, int shelf, int slot, const char* user, const char* password,
                           std::string& out) {
    // Null means the stored value, while an empty string is used as given.
    const std::string u = user != nullptr ? std::string(user) : user_;
    const std::string p = password != nullptr ? std::string(password) : password_;
    const Card target{level, shelf, slot};
    if (m_fnIsConnected()) {
        // Goes back first, to a card from which the target can be reached. From one card behind
        // the active MCP to another, for example, this leaves the session on the active MCP and
        // only the last hop below is needed.
        if (const int e = m_fnLogoutTo(level, shelf, slot, out)) return e;
    }
    return Guard([&] {
        // NMP
        if (Current() != target && level > 0 && level_ == 0) {
            TraceStatus("Login to NMP");
            if (!m_fnIsConnected()) {
                if (const int e = m_fnConnect(nullptr)) throw e;
            }
            if (const int e = m_fnShellLogin(u, p, out)) throw e;
            SetCurrent({1, 0, 4});
        }
        // Active MCP
        if (Current() != target && level > 1 && level_ < 2) {
            TraceStatus("Login to Active MCP");
            if (m_fnWaitForPrompt(kStep, out) != kTelnetSuccess || m_fnSend("rlogin \"MCP-A\"") != kTelnetSuccess)
                throw static_cast<int>(kTelnetActiveMcpLoginFailed);
            if (const int e = m_fnShellLogin(u, p, out)) {
                // After a refused login the session should fall back to the shell that issued
                // rlogin. Waiting for its prompt gets it ready for the next command; the result is
                // ignored because the login error matters more.
                m_fnWaitForPrompt(kStep, out);
                throw e;
            }
            SetCurrent({2, 0, ActiveSlot()});
        }
        // Any other card, the standby MCP included
        if (Current() != target && level != 1 && !IsActive(target)) {
            if (m_fnWaitForPrompt(kStep, out) != kTelnetSuccess) throw static_cast<int>(kTelnetLoginFailed);
            const std::string address = CardAddress(level, shelf, slot);
            TraceStatus("Login to " + address);
            if (m_fnSend("rlogin \"" + address + "\"") != kTelnetSuccess)
                throw static_cast<int>(kTelnetLoginFailed);
            if (const int e = m_fnShellLogin(u, p, out)) {
                m_fnWaitForPrompt(kStep, out);
                throw e;
            }
            SetCurrent(target);
        }
    });
}

int TTelnetEx::m_fnLogin(int selector, const char* user, const char* password, std::string& out) {
    Card card{};
    // Resolved before any Telnet traffic, so a failed lookup leaves the session where it was.
    if (const int e = Guard([&] { card = Resolve(selector); })) return e;
    return m_fnLoginTo(card.level, card.shelf, card.slot, user, password, out);
}

int TTelnetEx::m_fnLogoutTo(int level, int shelf, int slot, std::string& out) {
    if (!m_fnIsConnected()) return level == 0 ? kTelnetSuccess : kTelnetNotConnected;
    const Card target{level, shelf, slot};
    // Below the target and not yet on an MCP there is nothing to leave: on the NMP with a level 2
    // target this returns. The test for level 2 matters on the standby MCP, which must be left
    // even for a higher level, as other cards are reached through the active one. On the active
    // MCP with a level 3 target no step below applies.
    if (Current() == target || !(level_ >= level || level_ >= 2)) return kTelnetSuccess;
    return Guard([&] {
        // A card reached from the active MCP (or the standby MCP)
        if (level_ > 2 || (level_ == 2 && !IsActive(Current()))) {
            TraceStatus("Logout of " + CardAddress(level_, shelf_, slot_));
            if (const int e = m_fnWaitForPrompt(kLogoutPrompt, out)) throw e;
            if (const int e = m_fnSend("logout")) throw e;
            // Set as soon as the logout has been sent, before the closing text is awaited. If that
            // text never comes, the next login does not count on a card that has been left.
            SetCurrent({2, 0, ActiveSlot()});
            if (const int e = m_fnWaitFor(kReplyClosed, kStep, out)) throw e;
        }
        if (level <= 1 && level_ == 2 && IsActive(Current())) {
            TraceStatus("Logout of Active MCP");
            if (const int e = m_fnWaitForPrompt(kLogoutPrompt, out)) throw e;
            if (const int e = m_fnSend("logout")) throw e;
            SetCurrent({1, 0, 4});
            if (const int e = m_fnWaitFor(kReplyClosed, kStep, out)) throw e;
        }
        if (level == 0 && level_ == 1) {
            TraceStatus("Logout of NMP");
            if (const int e = m_fnWaitForPrompt(kLogoutPrompt, out)) throw e;
            if (const int e = m_fnSend("logout")) throw e;
            SetCurrent({0, -1, -1});
            // No closing text is awaited for this last logout, only a fixed pause before the
            // session is closed.
            Sleep(kLogoutPauseMs);
        }
        if (level_ == 0) CloseSession();
    });
}

int TTelnetEx::m_fnLogout(int selector, std::string& out) {
    Card card{};
    if (const int e = Guard([&] { card = Resolve(selector); })) return e;
    const int result = m_fnLogoutTo(card.level, card.shelf, card.slot, out);
    // A full logout must end the session even when one of its steps failed. The result of the
    // failed step is still returned.
    if (card.level == 0 && m_fnIsConnected()) CloseSession();
    return result;
}

int TTelnetEx::m_fnTestLogin(int selector, std::string& out) {
    // A successful test leaves the session logged in on that card.
    const int e = m_fnLogin(selector, nullptr, nullptr, out);
    if (e != kTelnetSuccess) TraceError(e);
    return e;
}

// ---- commands ------------------------------------------------------------------

void TTelnetEx::Run(const std::string& command, const std::vector<std::string>& replies, uint32_t timeoutMs,
                    const Card& card, int* index, std::string& out) {
    // Does nothing when the session is already on the card, so several Run calls in a row share
    // one shell and its current folder. Run throws on each failure and therefore belongs inside
    // Guard. What the node sends is appended to out, including the text of logins made on the way.
    if (const int e = m_fnLoginTo(card.level, card.shelf, card.slot, nullptr, nullptr, out)) throw e;
    if (const int e = m_fnSend(command)) throw e;
    if (const int e = m_fnWaitForAny(replies, timeoutMs, index, out)) throw e;
}

int TTelnetEx::m_fnExecute(const std::string& command, const std::vector<std::string>& replies, uint32_t timeoutMs,
                           int level, int shelf, int slot, int* index, std::string& out) {
    return Guard([&] { Run(command, replies, timeoutMs, {level, shelf, slot}, index, out); });
}

int TTelnetEx::m_fnCommand(const std::string& command, const std::vector<std::string>& replies, uint32_t timeoutMs,
                           int selector, int* index, std::string& out) {
    // Resolve is called inside the guarded body because it throws as well.
    return Guard([&] { Run(command, replies, timeoutMs, Resolve(selector), index, out); });
}

void TTelnetEx::CheckName(const std::string& name) {
    // The file methods call this before their first command, so a refused name sends nothing to
    // the node. It throws and needs Guard around it.
    if (!IsSafeName(name)) {
        TraceStatus("Refused name: " + Masked(name.substr(0, kMaxName)));
        throw static_cast<int>(kTelnetGenericError);
    }
}

void TTelnetEx::ChangeFolder(const Card& card, const std::string& folder, std::string& out) {
    // Going to the device's root first makes the second cd independent of the folder an earlier
    // command left behind. The folder stays set in that shell, which is why the following commands
    // can use bare file names.
    Run("cd \"FLASH_FS:\"", {kReplyOk}, kStep, card, nullptr, out);
    Run("cd \"" + folder + "\"", {kReplyOk}, kStep, card, nullptr, out);
}

int TTelnetEx::m_fnCreateUploadDevice(std::string& out) {
    return Guard([&] {
        // This first cd runs on the active MCP. The next Run is for the NMP and so logs the
        // session out of the MCP again.
        Run("cd \"FLASH_FS:\"", {kReplyOk}, kStep, Resolve(kCardActiveMcp), nullptr, out);
        const Card nmp = Resolve(kCardNmp);
        int index = -1;
        Run("netDevCreate \"upgrade:\", \"MCP-A\",1", {kReplyFailed, kReplyOk}, kStep, nmp, &index, out);
        // Index 0 is the failure text, listed first. Any such failure is reported as an existing
        // device, so m_fnDeleteUploadDevice is the step to take before another attempt.
        if (index == 0) throw static_cast<int>(kTelnetNetDevExists);
        Run("cd \"upgrade:\"", {kReplyOk}, kStep, nmp, nullptr, out);
    });
}

int TTelnetEx::m_fnDeleteUploadDevice(std::string& out) {
    return Guard([&] {
        const Card nmp = Resolve(kCardNmp);
        // Kept apart from out, which may hold older text that mentions the device and would make
        // the search below succeed wrongly. A device that is not listed needs no deletion, and the
        // call succeeds.
        std::string listing;
        Run("devs", {kReplyDevs}, kStep, nmp, nullptr, listing);
        out += listing;
        if (listing.find("upgrade:") != std::string::npos)
            Run("iosDevDelete(iosDevFind(\"upgrade:\"))", {kReplyOk}, kStep, nmp, nullptr, out);
    });
}

int TTelnetEx::m_fnSuspendSnmpAgent(std::string& out) {
    // The task stays suspended until m_fnResumeSnmpAgent is called; nothing in this class does
    // that by itself.
    return Guard([&] { Run("taskSuspend(taskNameToId(\"tSnmpd\"))", {kReplyOk}, kStep, Resolve(kCardNmp), nullptr, out); });
}

int TTelnetEx::m_fnResumeSnmpAgent(std::string& out) {
    // The NMP's position is fixed, so on a session that is already there neither Resolve nor the
    // login needs an SNMP request.
    return Guard([&] { Run("taskResume(taskNameToId(\"tSnmpd\"))", {kReplyOk}, kStep, Resolve(kCardNmp), nullptr, out); });
}

int TTelnetEx::m_fnSetReclaimPriority(std::string& out) {
    return Guard([&] {
        // 255 is the lowest priority of a VxWorks task. The command goes to the NMP and then to
        // the active MCP; a failure on the first leaves the second unchanged.
        const std::string command = "taskPrioritySet(taskNameToId(\"tFfsRecl\"),255)";
        Run(command, {kReplyOk}, kStep, Resolve(kCardNmp), nullptr, out);
        Run(command, {kReplyOk}, kStep, Resolve(kCardActiveMcp), nullptr, out);
    });
}

int TTelnetEx::m_fnListDir(int selector, const std::string& name, const std::string& folder, bool* found,
                           std::string& out) {
    // The selector is resolved once and the position passed on, so the commands of one operation
    // all aim at the same card. The other methods that take a selector do the same.
    Card card{};
    if (const int e = Guard([&] { card = Resolve(selector); })) return e;
    return m_fnListDir(card.level, card.shelf, card.slot, name, folder, found, out);
}

int TTelnetEx::m_fnListDir(int level, int shelf, int slot, const std::string& name, const std::string& folder,
                           bool* found, std::string& out) {
    // Cleared before anything can fail, so an error never reads as a hit.
    if (found != nullptr) *found = false;
    return Guard([&] {
        CheckName(folder);
        const Card card{level, shelf, slot};
        std::string ignored;
        ChangeFolder(card, folder, ignored);
        std::string listing;
        Run("ls", {kReplyOk}, kStep, card, nullptr, listing);
        // A substring search without regard to case over the whole listing: "app.z" is also found
        // in "APP.Z.OLD". The name is not part of a command, so only the folder is checked.
        if (found != nullptr) *found = Upper(listing).find(Upper(name)) != std::string::npos;
        // Replaces out instead of adding to it, and only on success.
        out = listing;
    });
}

int TTelnetEx::m_fnRemoveFile(int selector, const std::string& folder, const std::string& name, std::string& out) {
    Card card{};
    if (const int e = Guard([&] { card = Resolve(selector); })) return e;
    return m_fnRemoveFile(card.level, card.shelf, card.slot, folder, name, out);
}

int TTelnetEx::m_fnRemoveFile(int level, int shelf, int slot, const std::string& folder, const std::string& name,
                              std::string& out) {
    return Guard([&] {
        CheckName(folder);
        CheckName(name);
        const Card card{level, shelf, slot};
        ChangeFolder(card, folder, out);
        int index = -1;
        // The bare name works because ChangeFolder has just made the folder current in the same
        // shell.
        Run("remove \"" + name + "\"", {kReplyFailed, kReplyOk}, kStep, card, &index, out);
        if (index == 0) throw static_cast<int>(kTelnetDeleteFileFailed);
    });
}

int TTelnetEx::m_fnRenameFile(int selector, const std::string& from, const std::string& to, const std::string& folder,
                              std::string& out) {
    Card card{};
    if (const int e = Guard([&] { card = Resolve(selector); })) return e;
    return m_fnRenameFile(card.level, card.shelf, card.slot, from, to, folder, out);
}

int TTelnetEx::m_fnRenameFile(int level, int shelf, int slot, const std::string& from, const std::string& to,
                              const std::string& folder, std::string& out) {
    return Guard([&] {
        CheckName(folder);
        CheckName(from);
        CheckName(to);
        const Card card{level, shelf, slot};
        ChangeFolder(card, folder, out);
        int index = -1;
        // The source is relative to the current folder, while the target is given as a full path
        // with device and folder. This gets five minutes instead of the usual one.
        Run("rename \"" + from + "\",\"FLASH_FS://" + folder + "/" + to + "\"", {kReplyFailed, kReplyOk}, kLongStep,
            card, &index, out);
        if (index == 0) throw static_cast<int>(kTelnetRenameFailed);
    });
}

int TTelnetEx::m_fnCopyFile(int selector, const std::string& from, const std::string& to, const std::string& folder,
                            bool removeSource, bool noCompress, std::string& out) {
    Card card{};
    if (const int e = Guard([&] { card = Resolve(selector); })) return e;
    return m_fnCopyFile(card.level, card.shelf, card.slot, from, to, folder, removeSource, noCompress, out);
}

int TTelnetEx::m_fnCopyFile(int level, int shelf, int slot, const std::string& from, const std::string& to,
                            const std::string& folder, bool removeSource, bool noCompress, std::string& out) {
    return Guard([&] {
        CheckName(folder);
        CheckName(from);
        CheckName(to);
        const Card card{level, shelf, slot};
        ChangeFolder(card, folder, out);
        // The order gives the index its meaning below: 0 failed, 1 command unknown to the card, 2
        // copied.
        const std::vector<std::string> replies = {kReplyFailed, kReplyUndefined, kReplyCopied};
        const std::string args = "(\"" + from + "\", \"" + to + "\", 1)";
        bool copied = false;
        // The uncompressed copy is tried first. A card that lacks the command falls through to
        // ffsCopy; a real failure ends the operation here.
        if (noCompress) {
            int index = -1;
            Run("ffsCreateNoCompress" + args, replies, kLongStep, card, &index, out);
            if (index == 0) throw static_cast<int>(kTelnetCopyFailed);
            copied = index == 2;  // 1: this card has no such command
        }
        if (!copied) {
            int index = -1;
            Run("ffsCopy" + args, replies, kLongStep, card, &index, out);
            if (index == 0) throw static_cast<int>(kTelnetCopyFailed);
        }
        if (removeSource) {
            int index = -1;
            Run("remove \"" + from + "\"", {kReplyFailed, kReplyOk}, kStep, card, &index, out);
            if (index == 0) throw static_cast<int>(kTelnetDeleteFileFailed);
        }
    });
}

int TTelnetEx::m_fnPrintAttributes(int selector, std::string& out) {
    Card card{};
    if (const int e = Guard([&] { card = Resolve(selector); })) return e;
    return m_fnPrintAttributes(card.level, card.shelf, card.slot, out);
}

int TTelnetEx::m_fnPrintAttributes(int level, int shelf, int slot, std::string& out) {
    // A separate string, so the trimming sees this command's text and nothing that out held
    // before. On failure the untrimmed text is returned, which shows how far the node got.
    std::string reply;
    const int e = Guard([&] { Run("attrLibPrintAll", {kReplyOk}, kStep, {level, shelf, slot}, nullptr, reply); });
    out = e == kTelnetSuccess ? TrimReply(reply, "attrLibPrintAll") : reply;
    return e;
}

std::string TTelnetEx::m_fnShowBootProm(int selector) {
    std::string command;
    // Only these two selectors have a command; for others nothing is sent. An empty result also
    // stands for a failed command or one the card does not know.
    if (selector == kCardActiveMcp)
        command = "showBpProm";
    else if (selector == kCardLcsShelf0)
        command = "sysDispLcsBpRom(0,512,&spiDev)";
    else
        return {};
    std::string reply;
    int index = -1;
    if (m_fnCommand(command, {kReplyUndefined, kReplyOk}, kStep, selector, &index, reply) != kTelnetSuccess ||
        index != 1)
        return {};
    // The command doubles as the echo to cut off.
    return TrimReply(reply, command);
}

int TTelnetEx::m_fnReboot(int selector, std::string& out) {
    Card card{};
    if (const int e = Guard([&] { card = Resolve(selector); })) return e;
    return m_fnReboot(card.level, card.shelf, card.slot, out);
}

int TTelnetEx::m_fnReboot(int level, int shelf, int slot, std::string& out) {
    return Guard([&] {
        // The empty reply list makes Run return right after sending.
        Run("reboot 0", {}, kStep, {level, shelf, slot}, nullptr, out);
        if (level_ == 0) return;
        if (level_ == 1) {
            TraceStatus("Set Card to None");
            // The NMP took the connection down with it.
            CloseSession();
            return;
        }
        // The rebooting card drops its rlogin connection, so the prompt expected here is that of
        // the shell it was reached from. The error is held back until the current card has been
        // updated; thrown at once, it would leave the session booked on the card that went away.
        const int e = m_fnWaitForPrompt(kRebootPrompt, out);
        const int active = ActiveSlot();
        if (level_ == 2 && slot_ == active) {
            TraceStatus("Set Card to NMP");
            SetCurrent({1, 0, 4});
        } else {
            TraceStatus("Set Card to Active MCP");
            SetCurrent({2, 0, active});
        }
        if (e != kTelnetSuccess) throw e;
    });
}

int TTelnetEx::m_fnListFlashDir(int level, int shelf, int slot, const std::string& folder,
                                std::vector<std::string>& names, std::vector<std::string>& firstColumns,
                                std::vector<std::string>& middleColumns, std::string* reply) {
    // Emptied before the first command, so after a failure the lists hold nothing from an earlier
    // call.
    names.clear();
    firstColumns.clear();
    middleColumns.clear();
    return Guard([&] {
        CheckName(folder);
        const Card card{level, shelf, slot};
        std::string ignored;
        ChangeFolder(card, folder, ignored);
        std::string listing;
        Run("ll", {kReplyOk}, kStep, card, nullptr, listing);
        // Stored before parsing and only after the command succeeded; on an error the caller's
        // string keeps its old content.
        if (reply != nullptr) *reply = listing;
        sm_fnParseFlashListing(listing, names, firstColumns, middleColumns);
    });
}

void TTelnetEx::sm_fnParseFlashListing(const std::string& listing, std::vector<std::string>& names,
                                       std::vector<std::string>& firstColumns,
                                       std::vector<std::string>& middleColumns) {
    names.clear();
    firstColumns.clear();
    middleColumns.clear();
    // The names come out in upper case as a result, and the comparisons below are written in upper
    // case to match.
    std::string text = Upper(listing);
    // Everything up to and including the "--------" line (or the first line).
    const size_t rule = text.find("--------");
    // If there is no rule line, the search starts at 0 and only the first line is dropped. A
    // listing without any line end has no entries.
    const size_t eol = text.find('\n', rule == std::string::npos ? 0 : rule);
    text = eol == std::string::npos ? std::string() : text.substr(eol + 1);
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(pos, end - pos);
        // Steps over the line end. After an unfinished last line this lies one past the text,
        // which ends the loop.
        pos = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // This is the shell's return value and marks the end of the listing.
        if (line.find("VALUE = ") != std::string::npos) break;
        if (line.find("<DIR>") != std::string::npos) continue;
        // Fixed columns: 0 to 9 the first, 10 to 34 the middle, the name from 35 on. A line of 41
        // characters thus has up to 6 for the name. The length test also keeps the two substr
        // calls below within range.
        const std::string name = line.size() > 35 ? Trim(line.substr(35)) : std::string();
        if (name.empty()) continue;  // a blank or short line names no file
        // The three lists grow together, so the same index refers to one file in each of them.
        firstColumns.push_back(Trim(line.substr(0, 10)));
        middleColumns.push_back(Trim(line.substr(10, 25)));
        names.push_back(name);
    }
}

}  // namespace zt
