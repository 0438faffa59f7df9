// Dial-up PPP links in place of the Remote Access Service.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace k71q::dialup {

// Opaque link handle, unique within one provider; 0 = no link.
using LinkHandle = uint64_t;
inline constexpr LinkHandle kNoLink = 0;

struct LinkInfo {
    LinkHandle handle = kNoLink;
    std::string entry;         // phone-book entry (pppd link name)
    std::string interfaceName; // e.g. "ppp0"; may be empty while coming up
    pid_t pid = 0;             // pppd daemon
};

class DialUpProvider {
public:
    virtual ~DialUpProvider() = default;

    // False: the dial-up service is missing ("library not installed").
    virtual bool IsAvailable() const = 0;
    // Every active link, or nothing when the enumeration failed.
    virtual std::optional<std::vector<LinkInfo>> EnumerateLinks() = 0;
    // Brings the entry's link up and waits until it is up or has failed;
    // kNoLink on failure.
    virtual LinkHandle Dial(const std::string& entry) = 0;
    // The far end's (server's) IPv4 address in dotted form, "" when unknown.
    virtual std::string GetServerAddress(LinkHandle link) = 0;
    // Hangs up a link that this provider dialled; false for any other link.
    virtual bool HangUp(LinkHandle link) = 0;
};

// Entry names are used as file and peer names: letters, digits, '_', '-',
// '.', not starting with '.' or '-', at most 64 characters.
bool IsValidEntryName(const std::string& entry);

// A unicast IPv4 address text usable as a peer (not 0/8, 127/8, 224/3).
bool IsUsablePeerAddress(const std::string& dotted);

struct PppdOptions {
    // pppd program; empty: $K71Q_PPPD, else /usr/sbin/pppd.
    std::string pppdPath;
    // Folder of the ppp-<entry>.pid files; empty: /run.
    std::string runDir;
    // Longest wait for one dial.
    uint32_t dialTimeoutMs = 120000;
    // Point-to-point peer address of an interface ("" when none); empty
    // function: read from the system (getifaddrs).
    std::function<std::string(const std::string& interfaceName)> peerAddressOf;
};

// pppd run as `call <entry> linkname <entry> updetach` (fixed argv, no shell).
std::unique_ptr<DialUpProvider> MakePppdProvider(PppdOptions options = {});
// The service is missing.
std::unique_ptr<DialUpProvider> MakeUnavailableProvider();
// pppd when its program exists and is executable, else the missing one.
std::unique_ptr<DialUpProvider> MakeDefaultProvider();

// The system's point-to-point peer of an interface, "" when none.
std::string SystemPeerAddress(const std::string& interfaceName);

} // namespace k71q::dialup
