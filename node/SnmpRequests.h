#pragma once
// The terminal's SNMP request engine: the read and write sessions, GETs in
// batches of at most 40 variables, SETs, and the error and status lines.
// Requests run on the request thread only.
#include <cstdint>
#include <optional>
#include <string>

#include "node/ManagedObject.h"
#include "platform/snmp/Message.h"
#include "platform/snmp/Session.h"

namespace k71q::node {

// Request status: 0 success, 1 no request possible, 2-5 the agent's error
// status, any other value the management API's error of an unanswered
// request (40 the time-out).
constexpr int kStatusOk = 0;
constexpr int kStatusNoRequest = 1;
constexpr int kStatusNoSuchName = 2;
constexpr int kStatusBadValue = 3;
constexpr int kStatusGenErr = 5;
constexpr int kStatusTimeout = 40;

// Most variables in one GET.
constexpr int kMaxGetBindings = 40;

// What the request engine and the request thread take from the terminal's
// settings; the defaults are the terminal's.
struct RequestSettings {
    int pollingIntervalSeconds = 300;     // "PollingInterval"; 0: no periodic polling
    int timeoutSeconds = 4;               // "Timeout"
    int retryCount = 2;                   // "RetryCount"
    std::string readCommunity = "kestra";  // secret: never logged
    std::string writeCommunity = "harlowe";
    // Agent port; nullopt: the "snmp" entry of the process port map.
    std::optional<std::uint16_t> agentPort;
};

void SetRequestSettings(const RequestSettings& settings);
RequestSettings GetRequestSettings();

// SNMP time-out used by OpenSessions when it is given 0 (10 s until the
// request thread stores the "Timeout" setting).
int GetSnmpTimeoutSeconds();
void SetSnmpTimeoutSeconds(int seconds);

// True for a dotted IPv4 address or a syntactically valid host name.
bool IsValidNodeAddress(const std::string& address);

// Opens both sessions unless one is open. A node address that is neither a
// dotted IPv4 address nor a host name is refused with an error line.
void OpenSessions(const std::string& address, int timeoutSeconds, int retries);
void CloseSessions();
bool SessionsOpen();
// The resolved address of the open read session (host byte order).
std::optional<std::uint32_t> AgentAddress();

// One request on the read (GET, GETNEXT) or write (SET) session; nullopt when
// that session is closed. For table walks and display-data fetches. As every
// request here, the node's first answer after a time-out, whatever its error
// status, posts "System Responding" before the caller sees it.
std::optional<snmp::RequestResult> RequestOnReadSession(snmp::PduType type, const snmp::VarBindList& bindings);

int RequestDataFromAgent(CManagedObject& object);
// The bodies of CManagedObject::Get and CManagedObject::SendSet.
int GetRequest(CManagedObject& object, const std::uint32_t* ids, int count);
int SendSetRequest(CManagedObject& object, const SetItem* items, int count, bool reportErrors);

// Makes the error line and its side effects. attributeId: the attribute at
// the agent's error index, nullopt when the error names none.
void ReportSnmpError(CManagedObject& object, bool answered, int& errorStatus, int lastError,
                     std::optional<std::uint32_t> attributeId, bool report);

// The line "HH:MM:SS, <object>, <text>." (no second full stop when the text
// already ends with one).
std::string FormatErrorLine(const std::string& objectName, const std::string& text);

void PostErrorText(const std::string& text);
void PostStatusText(const std::string& text);
void WaitWhileUiBusy();

// 40 from a time-out until the node next answers, else 0.
int GetNotRespondingMarker();
void ResetNotRespondingMarker();

// Values were SET since the node last saved its configuration.
bool HasUnsavedChanges();
void SetUnsavedChanges(bool unsaved);

}  // namespace k71q::node
