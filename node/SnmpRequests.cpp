/*
 * Carries the SNMP traffic with the node: it opens a read and a write session, turns the
 * attributes of an object into GET and SET requests, and passes the answers back to the object.
 * Requests go through one helper that notices when a silent node answers again, and failures end
 * in one report function that updates the object and writes the error line. Settings and sessions
 * are shared between threads, each under its own lock, while flags and the time-out are atomic.
 * OpenSessions must come before a request; without a session, requests return at once.
 */
#include "node/SnmpRequests.h"

#include <atomic>
#include <chrono>
#include <ctime>
#include <memory>
#include <mutex>
#include <thread>

#include "node/AttributeName.h"
#include "node/SnmpThread.h"
#include "node/UiHost.h"
#include "platform/net/Socket.h"
#include "platform/winmsg/Commands.h"

namespace k71q::node {
namespace {

std::mutex g_settingsLock;
RequestSettings g_settings;
std::atomic<int> g_timeoutSeconds{10};
// Zero, or kStatusTimeout from the report of a time-out until the next answer, a new connection or
// an explicit reset.
std::atomic<int> g_notResponding{0};
std::atomic<bool> g_unsaved{false};

// Only the request thread sends, but start and stop run elsewhere.
std::mutex g_sessionLock;
// Kept when the sessions close, so OpenSessions with an empty address goes back to the last one
// given.
std::string g_agentAddress;
std::shared_ptr<snmp::Session> g_readSession;
std::shared_ptr<snmp::Session> g_writeSession;

// Hands out a shared reference, so a request under way keeps its session object alive when
// CloseSessions drops the global one.
std::shared_ptr<snmp::Session> ReadSession() {
    std::lock_guard lock(g_sessionLock);
    return g_readSession;
}

std::shared_ptr<snmp::Session> WriteSession() {
    std::lock_guard lock(g_sessionLock);
    return g_writeSession;
}

bool IsHostLabelChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
}

// The reply names the requested variables, in order.
bool BindingsMatch(const snmp::VarBindList& request, const snmp::VarBindList& reply) {
    if (request.size() != reply.size()) return false;
    for (std::size_t i = 0; i < request.size(); ++i) {
        if (request[i].name != reply[i].name) return false;
    }
    return true;
}

// SNMP counts error positions from 1, so index 3 names ids[2]. Index 0, or one past the list,
// names no attribute.
std::optional<std::uint32_t> AttributeAtErrorIndex(const std::uint32_t* ids, int count, int errorIndex) {
    if (ids == nullptr || errorIndex < 1 || errorIndex > count) return std::nullopt;
    return ids[errorIndex - 1];
}

// The compare and exchange clears the marker and tells in one step whether it was set, so one
// time-out brings one message, not one per answer.
void NoteResponding() {
    int expected = kStatusTimeout;
    if (g_notResponding.compare_exchange_strong(expected, 0)) PostErrorText("System Responding");
}

// Every request to the node goes through here. Its first answer after a
// time-out says the node responds again, whatever the error status, so
// "System Responding" comes before any line the caller makes of the answer.
snmp::RequestResult Ask(snmp::Session& session, snmp::PduType type, const snmp::VarBindList& bindings) {
    snmp::RequestResult result = session.Request(type, bindings);
    if (result.answered) NoteResponding();
    return result;
}

}  // namespace

void SetRequestSettings(const RequestSettings& settings) {
    bool intervalChanged = false;
    {
        std::lock_guard lock(g_settingsLock);
        // Compared before the assignment below overwrites the old interval.
        intervalChanged = g_settings.pollingIntervalSeconds != settings.pollingIntervalSeconds;
        g_settings = settings;
    }
    // The idle request thread sleeps until the next poll by the old interval.
    if (intervalChanged) WakeSnmpThread();
}

RequestSettings GetRequestSettings() {
    std::lock_guard lock(g_settingsLock);
    return g_settings;
}

int GetSnmpTimeoutSeconds() { return g_timeoutSeconds.load(); }
void SetSnmpTimeoutSeconds(int seconds) { g_timeoutSeconds = seconds; }

int GetNotRespondingMarker() { return g_notResponding.load(); }
void ResetNotRespondingMarker() { g_notResponding = 0; }

bool HasUnsavedChanges() { return g_unsaved.load(); }
void SetUnsavedChanges(bool unsaved) { g_unsaved = unsaved; }

bool IsValidNodeAddress(const std::string& address) {
    // The longest host name DNS allows in text form is 253 characters, and 63 for one label.
    if (address.empty() || address.size() > 253) return false;
    if (net::ParseIpv4(address)) return true;
    // Host name: dot-separated labels of letters, digits and inner hyphens;
    // an all-numeric name is a malformed dotted address, not a host.
    bool allNumeric = true;
    std::size_t labelStart = 0;
    // Runs one step past the end, so the last label is checked by the same branch as those that
    // end in a dot.
    for (std::size_t i = 0; i <= address.size(); ++i) {
        if (i == address.size() || address[i] == '.') {
            std::size_t length = i - labelStart;
            // Refuses "a..b" and a trailing dot, and must come first: with an empty label, the two
            // character reads below would miss the label.
            if (length == 0 || length > 63) return false;
            if (address[labelStart] == '-' || address[i - 1] == '-') return false;
            labelStart = i + 1;
            continue;
        }
        char c = address[i];
        if (!IsHostLabelChar(c)) return false;
        if (!(c >= '0' && c <= '9')) allNumeric = false;
    }
    return !allNumeric;
}

// Zero for the time-out or the retries means the stored default. If a session is open already the
// call changes nothing, so a new address needs CloseSessions first.
void OpenSessions(const std::string& address, int timeoutSeconds, int retries) {
    RequestSettings settings = GetRequestSettings();
    if (timeoutSeconds == 0) timeoutSeconds = GetSnmpTimeoutSeconds();
    if (retries == 0) retries = settings.retryCount;
    std::string agent;
    {
        std::lock_guard lock(g_sessionLock);
        if (g_readSession || g_writeSession) return;
        // A new connection to the node starts with no time-out on record.
        g_notResponding = 0;
        if (!address.empty()) g_agentAddress = address;
        agent = g_agentAddress;
    }
    if (agent.empty()) return;  // no link: every request then fails quickly
    if (!IsValidNodeAddress(agent)) {
        PostErrorText("Invalid node address \"" + agent + "\": not an IPv4 address or host name.");
        return;
    }
    snmp::SessionConfig config;
    config.address = agent;
    // Widened to 64 bits before the multiplication, so a large number of seconds does not overflow
    // an int.
    config.timeout = std::chrono::milliseconds(std::int64_t{timeoutSeconds} * 1000);
    config.retries = retries;
    config.port = settings.agentPort;
    int lastError = 0;
    // The two sessions differ just in their community; the rest of the configuration is shared.
    config.community = settings.readCommunity;
    std::shared_ptr<snmp::Session> read = snmp::Session::Open(config, lastError);
    config.community = settings.writeCommunity;
    std::shared_ptr<snmp::Session> write = snmp::Session::Open(config, lastError);
    std::lock_guard lock(g_sessionLock);
    g_readSession = std::move(read);
    g_writeSession = std::move(write);
}

// The sessions are taken out under the lock but closed after it is released, so other threads that
// ask for a session find none at once instead of waiting for the close.
void CloseSessions() {
    std::shared_ptr<snmp::Session> read, write;
    {
        std::lock_guard lock(g_sessionLock);
        read = std::move(g_readSession);
        write = std::move(g_writeSession);
        g_readSession.reset();
        g_writeSession.reset();
    }
    if (read) read->Close();
    if (write) write->Close();
}

// True with one session alone, so a GET or a SET must still check for its own.
bool SessionsOpen() {
    std::lock_guard lock(g_sessionLock);
    return g_readSession || g_writeSession;
}

std::optional<std::uint32_t> AgentAddress() {
    std::lock_guard lock(g_sessionLock);
    if (g_readSession) return g_readSession->Agent().address;
    if (g_writeSession) return g_writeSession->Agent().address;
    return std::nullopt;
}

// No value means that nothing was sent for lack of a session; a request that got no answer still
// returns a result, with answered false.
std::optional<snmp::RequestResult> RequestOnReadSession(snmp::PduType type, const snmp::VarBindList& bindings) {
    auto session = type == snmp::PduType::Set ? WriteSession() : ReadSession();
    if (!session) return std::nullopt;
    return Ask(*session, type, bindings);
}

// Reads all attributes of an object in batches of at most kMaxGetBindings. With three ids more
// than twice that limit there are three batches, and the last holds 3. With no ids there is one
// batch of size 0, and an exact multiple of the limit also ends with a batch of size 0.
int RequestDataFromAgent(CManagedObject& object) {
    int n = std::max(0, object.GetValueCount());
    // Never empty, so that a read of no attributes still sends its one GET.
    std::vector<std::uint32_t> ids(static_cast<std::size_t>(n) + 1, 0);
    int filled = object.GetAttributeIds(ids.data());
    // The object may deliver fewer ids than it counted; the batches then cover just those filled
    // in.
    if (filled >= 0 && filled < n) n = filled;
    int batches = n / kMaxGetBindings + 1;
    int status = kStatusOk;
    // The first batch replaces the old values and later ones are added to it. The flag has to be
    // right before each Get.
    object.SetReplaceOnNextGet(true);
    for (int batch = 0; batch < batches; ++batch) {
        int size = batch < batches - 1 ? kMaxGetBindings : n % kMaxGetBindings;
        if (batch > 0) object.SetReplaceOnNextGet(false);
        status = object.Get(ids.data() + static_cast<std::ptrdiff_t>(batch) * kMaxGetBindings, size);
        // Later batches would be appended after a gap: stop at the first failure.
        if (status != kStatusOk) break;
    }
    return status;
}

// Sends one GET and gives the outcome to the object. The result is kStatusNoRequest without a
// session, the error status of an answer, or the last error of the session when no answer came.
int GetRequest(CManagedObject& object, const std::uint32_t* ids, int count) {
    PostStatusText("Getting data for " + object.GetName() + "...");
    int status = kStatusNoRequest;
    auto session = ReadSession();
    if (session && ids != nullptr && count >= 0) {
        snmp::VarBindList request(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            OidArcs arcs{};
            int n = object.BuildVarBindOid(ids[i], arcs);
            // An attribute without an OID keeps its place with an empty name, so that error
            // positions still match ids.
            if (n >= 1) request[static_cast<std::size_t>(i)].name.assign(arcs.begin(), arcs.begin() + n);
            request[static_cast<std::size_t>(i)].value = snmp::Null{};
        }
        snmp::RequestResult result = Ask(*session, snmp::PduType::Get, request);
        // The error status has a meaning only in an answer, which is why it is not read otherwise.
        status = result.answered ? result.errorStatus : result.lastError;
        if (result.answered && status == kStatusOk && !BindingsMatch(request, result.bindings)) {
            status = kStatusGenErr;  // not an answer to this request: never stored
            result.errorIndex = 0;
        }
        if (result.answered && status == kStatusOk) {
            object.MarkValid();
            object.SetExists(true);
            object.StoreAnswer(result.bindings);
        } else {
            ReportSnmpError(object, result.answered, status, result.lastError,
                            AttributeAtErrorIndex(ids, count, result.errorIndex), true);
            // No such name is a definite answer, so the object counts as valid although it has no
            // data. Other failures leave its validity as it was.
            if (status == kStatusNoSuchName) {
                object.MarkValid();
                object.AllocValues();
            }
        }
    }
    PostStatusText("Ready");
    return status;
}

int SendSetRequest(CManagedObject& object, const SetItem* items, int count, bool reportErrors) {
    // An empty set counts as done and sends nothing.
    if (items == nullptr || count <= 0) return kStatusOk;
    auto session = WriteSession();
    if (!session) return kStatusNoRequest;
    snmp::VarBindList request(static_cast<std::size_t>(count));
    std::vector<std::uint32_t> ids(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const SetItem& item = items[i];
        auto& binding = request[static_cast<std::size_t>(i)];
        ids[static_cast<std::size_t>(i)] = item.attributeId;
        OidArcs arcs{};
        int n = object.BuildVarBindOid(item.attributeId, arcs);
        if (n >= 1) binding.name.assign(arcs.begin(), arcs.begin() + n);
        switch (item.type) {
            case kAsnOctetString:
                binding.value = snmp::OctetString{item.bytes};
                break;
            case kAsnIpAddress: {
                snmp::IpAddress ip;
                // Bounded on both sides: a longer byte string is cut to the size of the address,
                // and a shorter one is not read past its end.
                for (std::size_t k = 0; k < ip.octets.size() && k < item.bytes.size(); ++k) ip.octets[k] = item.bytes[k];
                binding.value = ip;
                break;
            }
            default:
                binding.value = snmp::Integer{item.value};
                break;
        }
    }
    snmp::RequestResult result = Ask(*session, snmp::PduType::Set, request);
    int status = result.answered ? result.errorStatus : result.lastError;
    if (result.answered && status == kStatusOk && !BindingsMatch(request, result.bindings)) {
        status = kStatusGenErr;
        // The index belongs to an answer that did not match the request, so it must not name one
        // of our attributes.
        result.errorIndex = 0;
    }
    if (result.answered && status == kStatusOk) {
        // Only an accepted set changes the node, so a refused one leaves the flag alone.
        SetUnsavedChanges(true);
    } else {
        ReportSnmpError(object, result.answered, status, result.lastError,
                        AttributeAtErrorIndex(ids.data(), count, result.errorIndex), reportErrors);
    }
    // Done after a failed set too, so the windows go back to what the node really holds. It must
    // follow ReportSnmpError, which purges the refresh queue on a time-out and could take this
    // entry with it.
    if (object.GetNotify()) {
        if (CManagedObject* target = object.GetRefreshTarget()) target->QueueRefresh();
    }
    return status;
}

std::string FormatErrorLine(const std::string& objectName, const std::string& text) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    // The reentrant form is used because localtime shares one buffer between threads.
    localtime_r(&now, &local);
    char clock[16] = {};
    std::strftime(clock, sizeof clock, "%H:%M:%S", &local);
    std::string line = std::string(clock) + ", " + objectName + ", " + text;
    // Texts that already end in a full stop do not get a second one: "No such name" gains one, the
    // time-out text does not.
    if (line.empty() || line.back() != '.') line += '.';
    return line;
}

// Turns a failure into its effects on the object, the queue and the error list. The status is both
// input and output: without an answer it is replaced by the last error, which callers test
// afterwards. The report flag governs just the error line; the other effects happen regardless.
void ReportSnmpError(CManagedObject& object, bool answered, int& errorStatus, int lastError,
                     std::optional<std::uint32_t> attributeId, bool report) {
    std::string text;
    if (answered) {
        if (errorStatus == kStatusNoSuchName) {
            object.SetExists(false);
            text = "No such name";
            // A missing row is an ordinary finding, so no line is written even if the caller
            // wanted one. Its windows close only if the object can be removed, is not permanent
            // and is not being probed.
            report = false;
            if (object.IsRemovable() && !object.IsPermanent() && !object.IsProbing()) object.PostCloseToWindows();
        } else if (errorStatus == kStatusBadValue) {
            std::string name = attributeId ? std::string(AttributeName(static_cast<int>(*attributeId))) : "";
            text = "Bad value: " + name;
        } else {
            text = "Unexpected error";
        }
    } else {
        errorStatus = lastError;
        if (errorStatus == kStatusTimeout) {
            text = "Timeout error, System not responding.";
            g_notResponding = kStatusTimeout;
            // Refreshes still waiting would each run into the same time-out. Request tasks in the
            // queue are kept.
            if (CSNMPThread* thread = GetSnmpThread()) thread->PurgeRefreshQueue();
        } else {
            text = "SNMP error";
        }
    }
    // An answer cleared the marker on its way in; a request that got no
    // answer for another reason says nothing of whether the node responds.
    if (report) PostErrorText(FormatErrorLine(object.GetName(), text));
}

// Blocks the calling thread in steps of half a second while the frame is busy. The frame is
// fetched anew each round, so the wait also ends when it or its window has gone. GetRequest posts
// a status text first, so even its sending waits here.
void WaitWhileUiBusy() {
    for (;;) {
        std::shared_ptr<IMainFrame> frame = GetMainFrame();
        if (!frame || !winmsg::IsWindow(frame->MainWindow()) || !frame->IsBusy()) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
}

void PostErrorText(const std::string& text) {
    WaitWhileUiBusy();
    // Fetched after the wait, during which the frame may have gone.
    std::shared_ptr<IMainFrame> frame = GetMainFrame();
    if (!frame) return;
    winmsg::WindowHandle window = frame->MainWindow();
    if (!winmsg::IsWindow(window)) return;
    // Stored before the command is posted, so the text is there when the window handles it.
    frame->AddErrorText(text);
    winmsg::PostCommand(window, winmsg::ID_MESSAGES_CHANGED, 0);
}

// Works like PostErrorText and posts the same command, but sets the status text instead of adding
// an error.
void PostStatusText(const std::string& text) {
    WaitWhileUiBusy();
    std::shared_ptr<IMainFrame> frame = GetMainFrame();
    if (!frame) return;
    winmsg::WindowHandle window = frame->MainWindow();
    if (!winmsg::IsWindow(window)) return;
    frame->SetStatusText(text);
    winmsg::PostCommand(window, winmsg::ID_MESSAGES_CHANGED, 0);
}

}  // namespace k71q::node
