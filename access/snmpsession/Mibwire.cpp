// Mibwire: SNMP session exports over platform/snmp manager sessions.
#include "MibwireInternal.h"

#include <Mibwire.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <random>
#include <string>
#include <unordered_map>

#include "platform/snmp/Session.h"
#include "platform/winmsg/WinMsg.h"

namespace k71q::mibwire {
namespace {

// What SNMPStartSession records. Nothing is opened at that point: a request copies the record and
// opens a fresh platform session from it for each attempt.
struct SessionInfo {
    std::string agent;
    std::string community;
    int timeoutMs = 0;
    int retries = 0;
};

// Guards both g_sessions and g_nextSession. Request holds it just long enough to copy one record,
// so a slow agent on one thread does not block the others.
std::mutex g_mapLock;
std::unordered_map<std::uint32_t, SessionInfo> g_sessions;
std::uint32_t g_nextSession = 1;

// Per thread, so a worker never reads another worker's error.
thread_local int t_lastError = 0;

// Every attempt opens and closes its own platform session, but a session
// whose traffic is over hands its socket to the thread's next one: a new
// socket per request costs about as much as the round trip itself.
thread_local net::UdpSocket t_spareSocket;

// Hook and context are set as a pair and are per thread. The context is kept as a bare pointer, so
// it must stay valid for as long as the hook is installed.
thread_local MibwireAttemptHook t_attemptHook = nullptr;
thread_local void* t_attemptContext = nullptr;

std::atomic<sync::Clock*> g_sleeper{nullptr};

// std::mt19937 changes its state with each draw and has no locking of its own, so threads that
// pause at the same time must take turns.
std::mutex g_randomLock;
std::mt19937 g_random{std::random_device{}()};

sync::Clock& Sleeper()
{
    // Loaded once into a local, so a SetSleeper(nullptr) between the test and the dereference
    // cannot yield a null reference.
    sync::Clock* clock = g_sleeper.load();
    return clock != nullptr ? *clock : sync::DefaultClock();
}

// --- conversion between the C records and platform values -------------

bool ToOid(const MibwireOid& in, snmp::Oid& out)
{
    // An empty OID may come with null ids; a null pointer is refused when arcs are claimed, for
    // example idLength 3 with ids null.
    if (in.idLength > 0 && in.ids == nullptr)
        return false;
    if (in.idLength > snmp::kMaxOidArcs)
        return false;
    out.assign(in.ids, in.ids + in.idLength);
    return true;
}

bool ToValue(const MibwireValue& in, snmp::Value& out)
{
    // Copies by the stated length, so zero bytes inside the string survive. Length 0 with a null
    // stream counts as a valid empty string.
    auto bytes = [&](std::vector<std::uint8_t>& v) {
        if (in.asnValue.string.length > 0 && in.asnValue.string.stream == nullptr)
            return false;
        v.assign(in.asnValue.string.stream, in.asnValue.string.stream + in.asnValue.string.length);
        return true;
    };
    switch (in.asnType) {
    case MIBWIRE_ASN_NULL: out = snmp::Null{}; return true;
    case MIBWIRE_ASN_INTEGER: out = snmp::Integer{in.asnValue.number}; return true;
    case MIBWIRE_ASN_COUNTER32: out = snmp::Counter32{in.asnValue.unsigned32}; return true;
    case MIBWIRE_ASN_GAUGE32: out = snmp::Gauge32{in.asnValue.unsigned32}; return true;
    case MIBWIRE_ASN_TIMETICKS: out = snmp::TimeTicks{in.asnValue.unsigned32}; return true;
    case MIBWIRE_ASN_OBJECTIDENTIFIER: {
        snmp::ObjectId id;
        if (!ToOid(in.asnValue.object, id.arcs))
            return false;
        out = std::move(id);
        return true;
    }
    case MIBWIRE_ASN_IPADDRESS: {
        // The copy below reads exactly four octets, so any other length is refused first.
        if (in.asnValue.string.length != 4 || in.asnValue.string.stream == nullptr)
            return false;
        snmp::IpAddress ip;
        std::memcpy(ip.octets.data(), in.asnValue.string.stream, 4);
        out = ip;
        return true;
    }
    case MIBWIRE_ASN_OCTETSTRING: {
        snmp::OctetString s;
        if (!bytes(s.bytes))
            return false;
        out = std::move(s);
        return true;
    }
    case MIBWIRE_ASN_OPAQUE: {
        snmp::Opaque s;
        if (!bytes(s.bytes))
            return false;
        out = std::move(s);
        return true;
    }
    // A tag without a case of its own travels as raw bytes under that same tag. The caller must
    // therefore have filled asnValue.string for it.
    default: {
        snmp::RawValue raw;
        raw.tag = in.asnType;
        if (!bytes(raw.bytes))
            return false;
        out = std::move(raw);
        return true;
    }
    }
}

// The memory is zeroed and is released with std::free. Null means either no memory or a request
// for zero bytes, which is why FromOid and FromBytes settle the empty case before they read null
// as a failure.
void* Alloc(std::size_t bytes)
{
    return bytes == 0 ? nullptr : std::calloc(1, bytes);
}

bool FromOid(const snmp::Oid& in, MibwireOid& out)
{
    out = MibwireOid{};
    if (in.empty())
        return true;
    auto* ids = static_cast<std::uint32_t*>(Alloc(in.size() * sizeof(std::uint32_t)));
    if (ids == nullptr)
        return false;
    std::memcpy(ids, in.data(), in.size() * sizeof(std::uint32_t));
    out.ids = ids;
    out.idLength = static_cast<std::uint32_t>(in.size());
    return true;
}

bool FromBytes(const std::uint8_t* data, std::size_t size, MibwireOctets& out)
{
    out = MibwireOctets{};
    // Marks the octets as owned by the value, so that FreeValue releases them. For an empty string
    // the stream stays null, and freeing null does nothing.
    out.dynamic = 1;
    if (size == 0)
        return true;
    auto* stream = static_cast<std::uint8_t*>(Alloc(size));
    if (stream == nullptr)
        return false;
    std::memcpy(stream, data, size);
    out.stream = stream;
    out.length = static_cast<std::uint32_t>(size);
    return true;
}

bool FromValue(const snmp::Value& in, MibwireValue& out)
{
    out = MibwireValue{};
    // FreeValue chooses what to release by this tag, so it has to match the member filled below.
    // Being set before the visit, it also lets a value whose allocation failed be freed normally.
    out.asnType = snmp::TagOf(in);
    return std::visit(
        [&](const auto& v) -> bool {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, snmp::Null>) {
                return true;
            } else if constexpr (std::is_same_v<T, snmp::Integer>) {
                out.asnValue.number = v.value;
                return true;
            } else if constexpr (std::is_same_v<T, snmp::Counter32> || std::is_same_v<T, snmp::Gauge32> ||
                                 std::is_same_v<T, snmp::TimeTicks>) {
                out.asnValue.unsigned32 = v.value;
                return true;
            } else if constexpr (std::is_same_v<T, snmp::ObjectId>) {
                return FromOid(v.arcs, out.asnValue.object);
            } else if constexpr (std::is_same_v<T, snmp::IpAddress>) {
                return FromBytes(v.octets.data(), v.octets.size(), out.asnValue.string);
            } else {
                // Octet strings, opaque and raw values end up here; each has a bytes member. A new
                // alternative without one would fail to compile at this line.
                return FromBytes(v.bytes.data(), v.bytes.size(), out.asnValue.string);
            }
        },
        in);
}

// An OID's arcs are freed unconditionally, a string only if its dynamic flag is set, so a buffer
// the caller kept for itself is left alone. The value ends as a NULL that owns nothing, and a
// second call frees nothing.
void FreeValue(MibwireValue& value)
{
    switch (value.asnType) {
    case MIBWIRE_ASN_INTEGER:
    case MIBWIRE_ASN_NULL:
    case MIBWIRE_ASN_COUNTER32:
    case MIBWIRE_ASN_GAUGE32:
    case MIBWIRE_ASN_TIMETICKS:
        break;
    case MIBWIRE_ASN_OBJECTIDENTIFIER:
        std::free(value.asnValue.object.ids);
        break;
    default:
        if (value.asnValue.string.dynamic)
            std::free(value.asnValue.string.stream);
        break;
    }
    value = MibwireValue{};
    value.asnType = MIBWIRE_ASN_NULL;
}

void FreeVarBind(MibwireVarBind& vb)
{
    std::free(vb.name.ids);
    vb.name = MibwireOid{};
    FreeValue(vb.value);
}

// Replaces the caller's bindings with the answer's; false (list untouched)
// when memory runs out.
bool ReplaceBindings(MibwireVarBindList& list, const snmp::VarBindList& answer)
{
    auto* fresh = static_cast<MibwireVarBind*>(Alloc(answer.size() * sizeof(MibwireVarBind)));
    if (!answer.empty() && fresh == nullptr)
        return false;
    for (std::size_t i = 0; i < answer.size(); ++i) {
        if (!FromOid(answer[i].name, fresh[i].name) || !FromValue(answer[i].value, fresh[i].value)) {
            // If binding 2 fails, bindings 0, 1 and the half-filled 2 are released. That works for
            // 2 because Alloc zeroed the array and the converters reset their target before they
            // allocate.
            for (std::size_t j = 0; j <= i; ++j)
                FreeVarBind(fresh[j]);
            std::free(fresh);
            return false;
        }
    }
    // Nothing can fail from here on. The old arcs and the array go to std::free, so they must come
    // from SNMPAlloc, SNMPCopyOid or an earlier answer. Pointers the caller kept into the old list
    // dangle afterwards.
    for (std::uint32_t i = 0; i < list.len; ++i)
        FreeVarBind(list.list[i]);
    std::free(list.list);
    list.list = fresh;
    list.len = static_cast<std::uint32_t>(answer.size());
    return true;
}

// Shared body of get, get-next and set: returns 1 for an answer without error, otherwise 0 with
// the reason in t_lastError. The bindings are converted once, then sent in up to kMaxAttempts
// attempts. An answer ends the loop even if it reports an error; a failed open or a missing answer
// leads to the next attempt.
int Request(std::uint32_t sessionNumber, MibwireVarBindList* list, snmp::PduType type)
{
    SessionInfo info;
    {
        std::lock_guard lock(g_mapLock);
        auto it = g_sessions.find(sessionNumber);
        if (it == g_sessions.end()) {
            // Nothing to send to: trying eight times with empty settings
            // would only block the caller for a minute.
            t_lastError = snmp::kErrInvalidSession;
            return 0;
        }
        // Working on a copy lets SNMPEndSession remove the entry while this request is still
        // running.
        info = it->second;
    }

    snmp::VarBindList bindings;
    if (list == nullptr || (list->len > 0 && list->list == nullptr)) {
        t_lastError = snmp::kErrInvalidBuffer;
        return 0;
    }
    bindings.reserve(list->len);
    for (std::uint32_t i = 0; i < list->len; ++i) {
        snmp::VarBind vb;
        // One binding that cannot be converted rejects the whole request before anything is sent.
        if (!ToOid(list->list[i].name, vb.name) || !ToValue(list->list[i].value, vb.value)) {
            t_lastError = snmp::kErrInvalidBuffer;
            return 0;
        }
        bindings.push_back(std::move(vb));
    }

    snmp::SessionConfig config;
    config.address = info.agent;
    config.community = info.community;
    // The stored time-out is doubled, so 20 becomes 40 ms. The arithmetic is done in long long
    // because doubling a large int would overflow, and a negative setting counts as 0.
    config.timeout = std::chrono::milliseconds(2LL * std::max(info.timeoutMs, 0));
    config.retries = info.retries;

    for (int attempt = 1; attempt <= kMaxAttempts; ++attempt) {
        int openError = 0;
        // Moving the spare socket out leaves the thread without one until an answered attempt puts
        // it back.
        auto session = snmp::Session::Open(config, std::move(t_spareSocket), openError);
        if (session) {
            // With a hook the caller may also give up while an attempt waits.
            bool gaveUp = false;
            snmp::RequestResult result =
                t_attemptHook != nullptr
                    ? session->Request(type, bindings,
                                       [&gaveUp] {
                                           // A pause of 0 tells the hook that an attempt is still
                                           // waiting. Its return value is remembered in gaveUp,
                                           // because the result alone would not show that the
                                           // caller ended the wait.
                                           gaveUp = t_attemptHook(t_attemptContext, 0) == 0;
                                           return !gaveUp;
                                       })
                    : session->Request(type, bindings);
            if (gaveUp) {
                t_lastError = result.lastError;
                return 0;
            }

            // Must come before session.reset(), which ends the session. After an unanswered
            // attempt the socket goes with its session, since a late answer could still arrive on
            // it.
            if (result.answered)
                t_spareSocket = session->TakeQuietSocket();
            session.reset();
            if (result.answered) {
                t_lastError = result.errorStatus;
                // The answer's bindings replace the caller's even when the agent reports an error;
                // the return value below then is 0 and t_lastError holds the agent's status.
                if (!ReplaceBindings(*list, result.bindings)) {
                    t_lastError = snmp::kErrInvalidBuffer;
                    return 0;
                }
                return result.errorStatus == snmp::kNoError ? 1 : 0;
            }
            t_lastError = result.lastError;
        } else {
            // A failure must never leave an earlier success code behind.
            t_lastError = openError;
        }
        // Drawn after the eighth failure as well, so a silent agent costs eight pauses, between 8
        // 000 and 79 992 ms in total on top of the time-outs.
        const std::uint32_t pause = GetRandomPause(1000, 10000);
        if (t_attemptHook != nullptr) {
            if (t_attemptHook(t_attemptContext, pause) == 0)
                return 0;
        } else {
            Sleeper().SleepMs(pause);
        }
    }
    // All attempts failed. t_lastError still holds the error of the last one, and the caller's
    // list is unchanged.
    return 0;
}

// Turns an exception, such as std::bad_alloc, into the export's failure value, because none may
// unwind into a C caller. Being noexcept, a throw from outside the try would end the process.
template <typename F>
auto Guard(F&& f, decltype(f()) failure) noexcept -> decltype(f())
{
    try {
        return f();
    } catch (...) {
        return failure;
    }
}

} // namespace

void SetSleeper(sync::Clock* clock)
{
    g_sleeper.store(clock);
}

std::uint32_t GetRandomPause(std::uint32_t min, std::uint32_t max)
{
    std::uint32_t pause;
    {
        std::lock_guard lock(g_randomLock);
        // std::uniform_int_distribution includes both ends, hence max - 1: 1000 and 10000 give
        // 1000 to 9999. Requires min < max.
        pause = std::uniform_int_distribution<std::uint32_t>(min, max - 1)(g_random);
    }
    // The longest text is 14 characters, ten digits, a line end of two and the terminator, 27
    // bytes in all.
    char text[48];
    std::snprintf(text, sizeof text, "Timout Value: %u\r\n", static_cast<unsigned>(pause));
    winmsg::OutputDebugString(text);
    return pause;
}

} // namespace k71q::mibwire

using namespace k71q;
using namespace k71q::mibwire;

extern "C" {

void MibwireSetThreadAttemptHook(MibwireAttemptHook hook, void* context)
{
    t_attemptHook = hook;
    t_attemptContext = context;
}

// Stores the settings without contacting the agent, so a wrong address shows up at the first
// request. Null strings become empty. A return of 0 means failure, as numbering starts at 1.
uint32_t SNMPStartSession(const char* agent, const char* community, int timeoutMs, int retries)
{
    return Guard(
        [&]() -> uint32_t {
            SessionInfo info{agent ? agent : "", community ? community : "", timeoutMs, retries};
            std::lock_guard lock(g_mapLock);
            const std::uint32_t number = g_nextSession++;
            g_sessions[number] = std::move(info);
            return number;
        },
        0u);
}

// Returns the number the next session will get, not a success flag. An unknown or already ended
// number changes nothing and gives the same kind of result.
uint32_t SNMPEndSession(uint32_t session)
{
    return Guard(
        [&]() -> uint32_t {
            std::lock_guard lock(g_mapLock);
            g_sessions.erase(session);
            return g_nextSession;
        },
        0u);
}

int SNMPGetObject(uint32_t session, MibwireVarBindList* list)
{
    return Guard([&] { return Request(session, list, snmp::PduType::Get); }, 0);
}

int SNMPGetNextObject(uint32_t session, MibwireVarBindList* list)
{
    return Guard([&] { return Request(session, list, snmp::PduType::GetNext); }, 0);
}

int SNMPSetObject(uint32_t session, MibwireVarBindList* list)
{
    return Guard([&] { return Request(session, list, snmp::PduType::Set); }, 0);
}

// Reports on the calling thread's latest request, so it has to be called on the thread that made
// it. After a success it is 0.
int SNMPGetLastError(void)
{
    return t_lastError;
}

void* SNMPAlloc(uint32_t bytes)
{
    return Alloc(bytes);
}

// Overwrites dst without freeing what it held, so dst must not own arcs at the time of the call.
// On failure with both pointers given, dst is left empty.
int SNMPCopyOid(MibwireOid* dst, const MibwireOid* src)
{
    if (dst == nullptr || src == nullptr)
        return 0;
    *dst = MibwireOid{};
    if (src->idLength > 0 && src->ids == nullptr)
        return 0;
    if (src->idLength == 0)
        return 1;
    auto* ids = static_cast<std::uint32_t*>(Alloc(src->idLength * sizeof(std::uint32_t)));
    if (ids == nullptr)
        return 0;
    std::memcpy(ids, src->ids, src->idLength * sizeof(std::uint32_t));
    dst->ids = ids;
    dst->idLength = src->idLength;
    return 1;
}

int SNMPCompareOid(const MibwireOid* a, const MibwireOid* b, uint32_t n)
{
    if (a == nullptr || b == nullptr)
        return (a != nullptr) - (b != nullptr);
    const std::uint32_t la = std::min(a->idLength, n);
    const std::uint32_t lb = std::min(b->idLength, n);
    const std::uint32_t common = std::min(la, lb);
    for (std::uint32_t i = 0; i < common; ++i) {
        if (a->ids[i] != b->ids[i])
            return a->ids[i] < b->ids[i] ? -1 : 1;
    }
    return la == lb ? 0 : (la < lb ? -1 : 1);
}

int SNMPFreeOid(MibwireOid* oid)
{
    if (oid != nullptr) {
        std::free(oid->ids);
        *oid = MibwireOid{};
    }
    return 1;
}

// Makes a deep copy by converting to platform values and back, which also applies the same checks
// as a request. Strings in the copy are marked dynamic whatever the source's flag says. Like
// SNMPCopyOid, it does not free what dst held.
int SNMPCopyVarBind(MibwireVarBind* dst, const MibwireVarBind* src)
{
    return Guard(
        [&]() -> int {
            if (dst == nullptr || src == nullptr)
                return 0;
            *dst = MibwireVarBind{};
            snmp::Oid name;
            snmp::Value value;
            if (!ToOid(src->name, name) || !ToValue(src->value, value))
                return 0;
            // Built aside and handed over when complete, so a failed allocation leaves dst empty
            // instead of half filled.
            MibwireVarBind copy{};
            if (!FromOid(name, copy.name) || !FromValue(value, copy.value)) {
                FreeVarBind(copy);
                return 0;
            }
            *dst = copy;
            return 1;
        },
        0);
}

int SNMPFreeVarBind(MibwireVarBind* vb)
{
    if (vb != nullptr)
        FreeVarBind(*vb);
    return 1;
}

// Releases the bindings and their array but not the list record itself, which stays the caller's.
// Cleared fields make a second call harmless.
int SNMPFreeVarBindList(MibwireVarBindList* list)
{
    if (list != nullptr) {
        for (uint32_t i = 0; i < list->len && list->list != nullptr; ++i)
            FreeVarBind(list->list[i]);
        std::free(list->list);
        list->list = nullptr;
        list->len = 0;
    }
    return 1;
}

} // extern "C"
